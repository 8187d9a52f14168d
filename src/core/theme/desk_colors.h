#pragma once

#include <QColor>
#include <QString>

#include <array>

class QWidget;

namespace navira {

// One named colour of the desk with its value in each theme. A dark value given "at opacity"
// is stored with that alpha already applied.
struct DeskColorToken
{
    const char *name;
    QColor light;
    QColor dark;
};

// The colour tokens of the desk. A view asks for a token through the context it is drawn in;
// the brightness of the theme in force there decides the value, so no view tests brightness
// itself. Values are built on each request.
class DeskColors
{
public:
    // The theme in force for `context`: the nearest widget up the parent chain (itself
    // included) carrying the dynamic property "deskDark" decides; otherwise the theme that
    // AppTheme installed on the application.
    explicit DeskColors(const QWidget *context);
    static DeskColors forDarkMode(bool dark);

    bool isDarkMode() const { return m_dark; }

    QColor deskBg() const;
    QColor deskSurface() const;
    QColor deskSurfaceSubtle() const;
    QColor deskSurfaceMuted() const;
    QColor deskHover() const;
    QColor deskTextStrong() const;
    QColor deskTextBody() const;
    QColor deskTextLabel() const;
    QColor deskTextSubtle() const;
    QColor deskTextMuted() const;
    QColor deskTextDim() const;
    QColor deskBorderStrong() const;
    QColor deskBorder() const;
    QColor deskBorderSoft() const;
    QColor deskBorderFaint() const;
    QColor deskOutlineSoft() const;
    QColor deskAccent() const;
    QColor deskAccentBg() const;
    QColor deskAccentBorder() const;
    QColor deskSuccess() const;
    QColor deskSuccessBg() const;
    QColor deskWarn() const;
    QColor deskWarnBg() const;
    QColor deskCaution() const;
    QColor deskCautionBg() const;
    QColor deskDanger() const;
    QColor deskDangerBg() const;
    QColor deskDangerBorder() const;

    // Every token in declaration order, for tools that show or check the whole set.
    static const std::array<DeskColorToken, 28> &tokens();
    // The token of that name in the theme in force; an invalid colour for an unknown name.
    QColor byName(const QString &name) const;

private:
    explicit DeskColors(bool dark) : m_dark(dark) {}
    QColor pick(int index) const;

    bool m_dark = false;
};

// A token named by its accessor (&DeskColors::deskTextMuted): a colour a widget can take again
// in whichever theme is in force.
using DeskTone = QColor (DeskColors::*)() const;

// Whether the theme in force for `context` is dark (see DeskColors).
bool isDarkMode(const QWidget *context);

// WCAG 2 contrast: text at least 4.5:1 against what is behind it, large text (18 pt, or 14 pt
// bold) and the lines of controls 3:1.
inline constexpr double kDeskTextContrast = 4.5;
inline constexpr double kDeskLargeTextContrast = 3.0;
// A translucent colour as it shows over an opaque one.
QColor deskColorOver(const QColor &top, const QColor &under);
// The WCAG 2 contrast ratio of two colours (each laid over black when translucent), 1 to 21.
double deskContrastRatio(const QColor &a, const QColor &b);

}  // namespace navira
