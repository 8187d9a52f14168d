#pragma once

// Buttons whose colours come from a component rather than the theme's button kinds: a filled
// button in a tone's colour, and a text button with a glyph. Both draw the theme's 2 px focus
// ring in the primary colour while they have the keyboard focus.

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/nv_glyphs.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QPainter;

namespace navira {

class NvIcon;
class NvHost;

// The theme's kinds of push button; its style sheet draws each.
enum class DeskButtonKind { filled, outlined, text };

// The one way to make a push button of the theme: its kind's look, the pointing hand, and never
// a dialog's default button (Enter belongs to the form, not to whichever button came first).
QPushButton *deskButton(const QString &text, DeskButtonKind kind, QWidget *parent = nullptr);

// Gives a checkable outlined `chip` the accent fill and the surface's text while checked, in the
// theme in force and again after every live theme switch.
void deskAccentCheckedChip(QPushButton *chip);

// A filled button: the label in `foreground` on `background`, radius 8, in the label-large style.
class DeskFilledButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DeskFilledButton(const QString &text, QWidget *parent = nullptr);

    void setColors(const QColor &background, const QColor &foreground);
    void setPadding(int horizontal, int vertical);
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_background;
    QColor m_foreground;
    bool m_themePrimary = true;
    int m_padH = 16;
    int m_padV = 8;
};

// A text button with an optional glyph before its optional text, in one colour. Put it inside an
// NvHost (hostedGlyphButton) so its glyph plays while the button is in use.
class DeskGlyphButton : public QAbstractButton
{
    Q_OBJECT
public:
    DeskGlyphButton(std::optional<NvGlyphId> glyph,
                    const QString &text,
                    double glyphSize,
                    QWidget *parent = nullptr);

    void setGlyph(NvGlyphId glyph);
    void setLabel(const QString &text);
    void setColor(const QColor &color);
    // The glyph and label in the theme's `tone`, taken again after a live theme switch.
    void setTone(DeskTone tone);
    void setTextStyle(const DeskTextStyle &style);
    QString label() const { return text(); }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColor(const QColor &color);
    NvIcon *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QColor m_color;
    // Until a colour is given, the theme's primary, which follows a live switch.
    bool m_themePrimary = true;
    DeskTone m_tone = nullptr;
};

// `button` inside a new NvHost, so its glyph plays while it is in use; the host is the widget to
// place (and to hide).
NvHost *hostedGlyphButton(QAbstractButton *button);

// The pixel size and weight of a text style changed to `pixelSize` (a style enlarged or reduced
// for one use, as the components ask for).
DeskTextStyle deskStyleAt(DeskTextStyle style, int pixelSize, std::optional<int> weight = {});

// The 2 px focus ring in the primary colour, drawn inside `area`.
void deskPaintFocusRing(QPainter &painter, const QRectF &area, double radius);

// Calls `restyle` whenever the theme in force for `widget` switches between light and dark while
// it lives (the settings switch it live): colours a widget was handed when it was made follow
// the switch. `restyle` runs after the new theme is installed; it belongs to `widget`.
void deskFollowTheme(QWidget *widget, std::function<void()> restyle);

// Gives `icon` the theme's `tone` now and again after every live theme switch.
void deskSetIconTone(NvIcon *icon, DeskTone tone);

// Fills `widget`'s background with the theme's `tone` now and again after every live theme
// switch: a rule, a divider or a plain surface.
void deskFillInTone(QWidget *widget, DeskTone tone);

// Gives `label` the style in `color`.
// Also makes the label plain text: the one helper a label may get its text format from.
void deskStyleLabel(QLabel *label, const DeskTextStyle &style, const QColor &color);

// Gives `label` the style in the theme's `tone` now and again after every live theme switch.
// A label whose colour changes with its content is given its tone again each time: the last
// style given, in a tone or a colour, is the one a switch keeps.
void deskStyleLabel(QLabel *label, const DeskTextStyle &style, DeskTone tone);

// A plain-text label in the style and colour (texts from the data are never read as markup).
QLabel *deskPlainLabel(const QString &text,
                       const DeskTextStyle &style,
                       const QColor &color,
                       QWidget *parent = nullptr);
// The same in the theme's `tone`, which it keeps through a live theme switch.
QLabel *deskPlainLabel(const QString &text,
                       const DeskTextStyle &style,
                       DeskTone tone,
                       QWidget *parent = nullptr);

}  // namespace navira
