#include "core/widgets/desk_text_box_alignment.h"

#include <QApplication>
#include <QEvent>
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

void DeskTextBoxAlignment::align(QWidget *box)
{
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
