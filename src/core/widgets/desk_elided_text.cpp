/*
 * Paints one line of text that is cut to the widget's width at paint time, while m_text keeps the
 * whole string. A change of text or width passes through updateToolTip(), so the tooltip follows
 * what is visibly cut. The colour is looked up at each paint, from a theme tone if one is set,
 * else from m_color.
 */
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_tooltip.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace navira {

DeskElidedText::DeskElidedText(const QString &text,
                               const DeskTextStyle &style,
                               const QColor &color,
                               QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(style.font())
    , m_color(color)
    , m_lineHeight(style.lineHeight)
{
    setFont(m_font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Text inside a row or a button: the row takes the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
}

DeskElidedText::DeskElidedText(const QString &text,
                               const DeskTextStyle &style,
                               DeskTone tone,
                               QWidget *parent)
    : DeskElidedText(text, style, QColor(), parent)
{
    m_tone = tone;
}

void DeskElidedText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateToolTip();
    updateGeometry();
    update();
}

void DeskElidedText::setColor(const QColor &color)
{
    // The tone goes first, since color() prefers it and would ignore the fixed colour.
    m_tone = nullptr;
    m_color = color;
    update();
}

QColor DeskElidedText::color() const
{
    // The tone is a DeskColors member function, called on a fresh DeskColors so that a repaint
    // picks up the current theme.
    return m_tone ? (DeskColors(this).*m_tone)() : m_color;
}

QString DeskElidedText::shownText() const
{
    return QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width());
}

QSize DeskElidedText::sizeHint() const
{
    const QFontMetrics metrics(m_font);
    // One spare pixel keeps the text whole when the widget gets exactly its hinted width.
    return {metrics.horizontalAdvance(m_text) + 1, std::max(m_lineHeight, metrics.height())};
}

QSize DeskElidedText::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void DeskElidedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(color());
    // Not absolute: the line starts at the start side of the layout, also when it begins with
    // digits or Latin letters.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
}

void DeskElidedText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void DeskElidedText::updateToolTip()
{
    // Before the first layout the width may be 0; nothing counts as cut then.
    setToolTip(deskPlainToolTip(width() > 0 && shownText() != m_text ? m_text : QString()));
}

}  // namespace navira
