/*
 * Resolves the desk's colour tokens for one theme and does the contrast arithmetic for them. Each
 * accessor, and byName, goes through pick, which takes the light or dark column of one static
 * table according to the brightness stored when the DeskColors was built. That brightness comes
 * from the nearest "deskDark" property up the widget chain, or else from the theme AppTheme holds
 * as current. The table and the index enum must keep the same order, since nothing but position
 * ties them together.
 */
#include "core/theme/desk_colors.h"

#include "core/theme/app_theme.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace navira {

namespace {

// Keeps the alpha byte, which QColor's own QRgb constructor would drop: 0x144B5B6E stays at alpha
// 20 of 255 instead of turning opaque.
QColor argbColor(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// The alpha byte of `rgb` is overwritten, so the leading FF in the callers' values has no effect;
// 0.14 gives an alpha of about 36 of 255.
QColor atOpacity(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(opacity));
    return c;
}

// Row numbers of the table in tokens(). A new token needs its row and its enumerator at the same
// position, and the array size raised; a slip in order compiles and silently hands out a
// neighbour's colour.
enum TokenIndex {
    kBg,
    kSurface,
    kSurfaceSubtle,
    kSurfaceMuted,
    kHover,
    kTextStrong,
    kTextBody,
    kTextLabel,
    kTextSubtle,
    kTextMuted,
    kTextDim,
    kBorderStrong,
    kBorder,
    kBorderSoft,
    kBorderFaint,
    kOutlineSoft,
    kAccent,
    kAccentBg,
    kAccentBorder,
    kSuccess,
    kSuccessBg,
    kWarn,
    kWarnBg,
    kCaution,
    kCautionBg,
    kDanger,
    kDangerBg,
    kDangerBorder,
};

}  // namespace

const std::array<DeskColorToken, 28> &DeskColors::tokens()
{
    // Built once, on the first call, and shared by every DeskColors; callers get a reference that
    // stays valid for the rest of the program.
    static const std::array<DeskColorToken, 28> table = {{
        {"deskBg", argbColor(0xFFF6F7F8), argbColor(0xFF14171C)},
        {"deskSurface", argbColor(0xFFFEFEFE), argbColor(0xFF14171C)},
        {"deskSurfaceSubtle", argbColor(0xFFF3F7F8), argbColor(0xFF1E2632)},
        {"deskSurfaceMuted", argbColor(0xFFF8FAFB), argbColor(0xFF282E38)},
        {"deskHover", argbColor(0xFFF0F1F3), argbColor(0xFF282E38)},
        {"deskTextStrong", argbColor(0xFF14171C), argbColor(0xFFFEFEFE)},
        {"deskTextBody", argbColor(0xFF282E38), argbColor(0xFFC1C7D1)},
        {"deskTextLabel", argbColor(0xFF3C4653), argbColor(0xFFC1C7D1)},
        // Text tokens, the dimmest included, reach 4.5:1 on every surface token of their theme.
        {"deskTextSubtle", argbColor(0xFF505D6F), argbColor(0xFF98A3B3)},
        {"deskTextMuted", argbColor(0xFF5A687C), argbColor(0xFF929DAE)},
        {"deskTextDim", argbColor(0xFF617084), argbColor(0xFF8D99AB)},
        {"deskBorderStrong", argbColor(0xFFD4DDE7), argbColor(0xFF3C4653)},
        {"deskBorder", argbColor(0xFFE0E3E8), argbColor(0xFF282E38)},
        {"deskBorderSoft", argbColor(0xFFE4E9EF), argbColor(0xFF282E38)},
        {"deskBorderFaint", argbColor(0xFFEEF2F5), argbColor(0xFF282E38)},
        {"deskOutlineSoft", argbColor(0x144B5B6E), argbColor(0x14FFFFFF)},
        {"deskAccent", argbColor(0xFF0C6E64), argbColor(0xFF43C6B8)},
        {"deskAccentBg", argbColor(0xFFE8F8F6), atOpacity(0xFF14B8A6, 0.14)},
        {"deskAccentBorder", argbColor(0xFFD0F1ED), atOpacity(0xFF14B8A6, 0.35)},
        {"deskSuccess", argbColor(0xFF147638), argbColor(0xFF4ED17E)},
        {"deskSuccessBg", argbColor(0xFFE9F9EF), atOpacity(0xFF22C55E, 0.14)},
        {"deskWarn", argbColor(0xFF95450D), argbColor(0xFFF97316)},
        {"deskWarnBg", argbColor(0xFFFEF1E8), atOpacity(0xFFF97316, 0.14)},
        {"deskCaution", argbColor(0xFFA35F1B), argbColor(0xFFFEE966)},
        {"deskCautionBg", argbColor(0xFFFFFAD9), atOpacity(0xFFFEE440, 0.12)},
        {"deskDanger", argbColor(0xFF8F2929), argbColor(0xFFF26969)},
        {"deskDangerBg", argbColor(0xFFFDECEC), atOpacity(0xFFEF4444, 0.14)},
        {"deskDangerBorder", argbColor(0xFFFCDADA), atOpacity(0xFFEF4444, 0.35)},
    }};
    return table;
}

// A null context skips the loop and takes the application's theme, so code without a widget can
// still ask.
bool isDarkMode(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property("deskDark");
        // The presence of the property decides, not its truth: a widget with "deskDark" set to
        // false ends the search and stays light even inside a dark parent.
        if (v.isValid())
            return v.toBool();
    }
    return AppTheme::current().brightness == DeskBrightness::Dark;
}

// The brightness is read once here. An object kept across a theme change goes on giving the old
// colours, so build a new one when painting. The navira:: prefix is needed because the member
// isDarkMode() hides the free function.
DeskColors::DeskColors(const QWidget *context) : m_dark(navira::isDarkMode(context)) {}

DeskColors DeskColors::forDarkMode(bool dark)
{
    return DeskColors(dark);
}

QColor DeskColors::pick(int index) const
{
    // The index is not range-checked; callers pass a TokenIndex or a position already bounded by
    // the table size.
    const DeskColorToken &t = tokens()[size_t(index)];
    return m_dark ? t.dark : t.light;
}

// Compares names exactly, case included, row by row, then resolves the match through pick so it
// follows the same brightness as the accessors.
QColor DeskColors::byName(const QString &name) const
{
    const auto &all = tokens();
    for (size_t i = 0; i < all.size(); ++i) {
        if (name == QLatin1String(all[i].name))
            return pick(int(i));
    }
    return {};
}

// clang-format off
QColor DeskColors::deskBg() const { return pick(kBg); }
QColor DeskColors::deskSurface() const { return pick(kSurface); }
QColor DeskColors::deskSurfaceSubtle() const { return pick(kSurfaceSubtle); }
QColor DeskColors::deskSurfaceMuted() const { return pick(kSurfaceMuted); }
QColor DeskColors::deskHover() const { return pick(kHover); }
QColor DeskColors::deskTextStrong() const { return pick(kTextStrong); }
QColor DeskColors::deskTextBody() const { return pick(kTextBody); }
QColor DeskColors::deskTextLabel() const { return pick(kTextLabel); }
QColor DeskColors::deskTextSubtle() const { return pick(kTextSubtle); }
QColor DeskColors::deskTextMuted() const { return pick(kTextMuted); }
QColor DeskColors::deskTextDim() const { return pick(kTextDim); }
QColor DeskColors::deskBorderStrong() const { return pick(kBorderStrong); }
QColor DeskColors::deskBorder() const { return pick(kBorder); }
QColor DeskColors::deskBorderSoft() const { return pick(kBorderSoft); }
QColor DeskColors::deskBorderFaint() const { return pick(kBorderFaint); }
QColor DeskColors::deskOutlineSoft() const { return pick(kOutlineSoft); }
QColor DeskColors::deskAccent() const { return pick(kAccent); }
QColor DeskColors::deskAccentBg() const { return pick(kAccentBg); }
QColor DeskColors::deskAccentBorder() const { return pick(kAccentBorder); }
QColor DeskColors::deskSuccess() const { return pick(kSuccess); }
QColor DeskColors::deskSuccessBg() const { return pick(kSuccessBg); }
QColor DeskColors::deskWarn() const { return pick(kWarn); }
QColor DeskColors::deskWarnBg() const { return pick(kWarnBg); }
QColor DeskColors::deskCaution() const { return pick(kCaution); }
QColor DeskColors::deskCautionBg() const { return pick(kCautionBg); }
QColor DeskColors::deskDanger() const { return pick(kDanger); }
QColor DeskColors::deskDangerBg() const { return pick(kDangerBg); }
QColor DeskColors::deskDangerBorder() const { return pick(kDangerBorder); }
// clang-format on

QColor deskColorOver(const QColor &top, const QColor &under)
{
    // Plain source-over blending per channel. The alpha of `under` is ignored and the result is
    // opaque, so `under` has to be opaque itself. White at alpha 0.08 over black gives 0.08 in
    // each channel.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

namespace {

// Expects an opaque colour, since alpha is not looked at; deskContrastRatio flattens its arguments
// first.
double deskRelativeLuminance(const QColor &color)
{
    const auto channel = [](double c) {
        // Undoes the sRGB encoding so the weights below apply to linear light; the short straight
        // segment covers the darkest values. An encoded 0.5 becomes about 0.214.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
           + 0.0722 * channel(color.blueF());
}

}  // namespace

double deskContrastRatio(const QColor &a, const QColor &b)
{
    const double la = deskRelativeLuminance(deskColorOver(a, Qt::black));
    const double lb = deskRelativeLuminance(deskColorOver(b, Qt::black));
    // Taking the larger luminance as numerator makes the order of arguments irrelevant. White on
    // black gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace navira
