#pragma once

// Small pieces the shell's bars are made of: the 34 by 34 icon button with its optional outline
// and corner badge, and the text button.

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/nv_glyphs.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace navira {

class NvHost;
class NvIcon;

class ShellIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSize = 34;

    ShellIconButton(NvGlyphId glyph, double glyphSize, bool outlined, QWidget *parent = nullptr);
    void setGlyphColor(const QColor &color);
    // A red pill over the top end corner; none to take it away.
    void setBadge(const std::optional<QString> &badge);
    std::optional<QString> badge() const { return m_badge; }
    // The tooltip and the accessible name.
    void setLabel(const QString &label);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NvIcon *m_icon = nullptr;
    // Until a colour is given, the glyph is in the muted tone, which follows a live switch.
    bool m_glyphColorGiven = false;
    bool m_outlined = false;
    std::optional<QString> m_badge;
};

// A text button drawn in one theme tone, semi-bold, with the hover tint and the focus ring.
class ShellTextButton : public QAbstractButton
{
    Q_OBJECT
public:
    ShellTextButton(const QString &text, DeskTone tone, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DeskTone m_tone;
};

// The ground of a pressable row or button: the hover tint while pointed at or pressed, an
// optional outline, and the focus ring.
void paintShellPressable(QAbstractButton *button, double radius, bool outlined = false);

// The surface of an open menu: outlined, radius 10.
void paintShellMenuSurface(QWidget *menu);

// A frameless popup of `anchor` that deletes itself when closed, laid out in `direction`, with an
// empty margin-less column for its panel. A press on the anchor that closes it is not replayed to
// the anchor to open it again.
QWidget *newShellPopup(QWidget *anchor, Qt::LayoutDirection direction);

}  // namespace navira
