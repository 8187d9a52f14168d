/*
 * Works out where the text of labels and push buttons stands, and which pixels inside a given box
 * change when a widget takes the keyboard focus. A text box can be passed straight to
 * focusMarksWithin() if it is in that widget's coordinates.
 */
#include "support/focus_marks.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace navira::testing {

QRect textBoxIn(const QRect &area, int flags, const QString &text, const QFont &font)
{
    return QFontMetrics(font).boundingRect(area, flags | Qt::TextSingleLine, text);
}

QRect labelTextBox(const QWidget *owner, const QLabel *label)
{
    // Mirrors the alignment for right-to-left labels: AlignLeft then stands for the right edge,
    // unless AlignAbsolute is set.
    const Qt::Alignment align
        = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    const QRect box = textBoxIn(label->contentsRect(), int(align), label->text(), label->font());
    return box.translated(label->mapTo(owner, QPoint(0, 0)));
}

QRect pushButtonTextBox(const QWidget *button)
{
    QStyleOptionButton option;
    // initFrom() copies state, rectangle and font but no text, so the text is set separately; a
    // widget that is not a QPushButton is measured with an empty one.
    option.initFrom(button);
    if (const auto *push = qobject_cast<const QPushButton *>(button))
        option.text = push->text();
    const QRect contents
        = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return textBoxIn(contents, Qt::AlignCenter, option.text, button->font());
}

namespace {

QImage renderOf(QWidget *widget)
{
    // The style sheet's focus look follows a repolish, as a real focus change gives it.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

QRect focusMarksWithin(QWidget *widget, const QRect &box)
{
    QWidget *window = widget->window();
    // Takes the focus off the widget first, so `before` shows it unfocused.
    window->setFocus(Qt::OtherFocusReason);
    widget->clearFocus();
    const QImage before = renderOf(widget);
    // Moved by Tab: styles draw their focus marks for the keyboard only.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    widget->setFocus(Qt::TabFocusReason);
    const QImage after = renderOf(widget);
    QRect marks;
    // Clipped to the image so that pixel() stays in range; a box outside it gives an empty result.
    const QRect inside = box.intersected(QRect(QPoint(0, 0), after.size()));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Grows the result to enclose each changed pixel: changes at (3, 4) and (10, 4) give a
            // box 8 wide and 1 high.
            if (before.pixel(x, y) != after.pixel(x, y))
                marks |= QRect(x, y, 1, 1);
        }
    }
    return marks;
}

}  // namespace navira::testing
