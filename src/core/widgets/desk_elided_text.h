#pragma once

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace navira {

// One line of plain text in a text style, cut with an ellipsis at its end when it does not fit;
// text() stays whole, and the whole text is the accessible name and, while cut, the tooltip. It
// lets the pointer through to the row or button it sits in.
// The one elided label of the desk: bars, menus, cards, table headers and page titles use it.
class DeskElidedText : public QWidget
{
    Q_OBJECT
public:
    DeskElidedText(const QString &text,
                   const DeskTextStyle &style,
                   const QColor &color,
                   QWidget *parent = nullptr);
    // The same in the theme's `tone`, which it keeps through a live theme switch.
    DeskElidedText(const QString &text,
                   const DeskTextStyle &style,
                   DeskTone tone,
                   QWidget *parent = nullptr);
    void setText(const QString &text);
    void setColor(const QColor &color);
    QString text() const { return m_text; }
    QColor color() const;
    // The text as it is drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();

    QString m_text;
    QFont m_font;
    QColor m_color;
    // Until a colour is given, the text is drawn in this tone of the theme in force.
    DeskTone m_tone = nullptr;
    int m_lineHeight = 20;
};

}  // namespace navira
