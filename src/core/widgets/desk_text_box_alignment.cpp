#include "core/widgets/desk_text_box_alignment.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

namespace navira {

namespace {

QPointer<DeskTextBoxAlignment> &installedFilter()
{
    static QPointer<DeskTextBoxAlignment> filter;
    return filter;
}

QTextDocument *documentOf(QObject *widget)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return plain->document();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return rich->document();
    return nullptr;
}

}  // namespace

void DeskTextBoxAlignment::install()
{
    if (installedFilter() || !qApp)
        return;
    auto *filter = new DeskTextBoxAlignment(qApp);
    qApp->installEventFilter(filter);
    installedFilter() = filter;
    // Boxes made before the filter came.
    for (QWidget *widget : QApplication::allWidgets())
        align(widget);
}

namespace {

// The alignment this filter gives a one-line field of the right-to-left desk.
constexpr Qt::Alignment kFieldStart = Qt::AlignAbsolute | Qt::AlignRight;

// A one-line field follows the direction of its text, and with no text the keyboard's language:
// an empty reason box in the right-to-left desk held its caret at the left. Its start is fixed
// instead: the right in the desk. A field that chose its own side (a centred cell, a number laid
// out left to right) keeps it; so do the fields inside spin boxes and drop-downs, which their
// owners place.
void alignField(QLineEdit *field)
{
    const QWidget *owner = field->parentWidget();
    if (qobject_cast<const QAbstractSpinBox *>(owner) || qobject_cast<const QComboBox *>(owner))
        return;
    const Qt::Alignment horizontal = field->alignment() & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vertical = field->alignment() & Qt::AlignVertical_Mask;
    if (field->layoutDirection() == Qt::RightToLeft) {
        if (horizontal == Qt::AlignLeading)
            field->setAlignment(kFieldStart | vertical);
    } else if (horizontal == kFieldStart) {
        field->setAlignment(Qt::AlignLeading | vertical);
    }
}

}  // namespace

void DeskTextBoxAlignment::align(QWidget *box)
{
    if (auto *field = qobject_cast<QLineEdit *>(box)) {
        alignField(field);
        return;
    }
    QTextDocument *document = documentOf(box);
    if (!document)
        return;
    // Absolute: the plain-text layout does not turn a leading alignment by the direction.
    const Qt::Alignment start
        = Qt::AlignAbsolute
          | (box->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    QTextOption option = document->defaultTextOption();
    if (option.alignment() == start)
        return;
    option.setAlignment(start);
    document->setDefaultTextOption(option);
}

bool DeskTextBoxAlignment::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::LayoutDirectionChange) {
        if (watched->isWidgetType())
            align(static_cast<QWidget *>(watched));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace navira
