/*
 * Compares the desk colours with a literal table in both modes, then uses lookup by name as the
 * yardstick for the named accessors. Literal values are thus written out for the whole set once,
 * and the accessor test only shows that a getter returns the token of its name. The remaining
 * tests cover relations between tokens and how a DeskColors built from a widget chooses its mode.
 * The test of that choice changes the application's theme and puts the light one back at its end.
 */
#include "core/theme/desk_colors.h"
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace navira {
namespace {

// The name serves both as the key for byName and as the expected name at the same index of
// tokens(), so rows must keep the order of that list.
struct TokenCase
{
    const char *name;
    QRgb light;
    QRgb dark;
};

// The whole token table: a typo in any value shows up here.
const TokenCase kTokenCases[] = {
    {"deskBg", 0xFFF6F7F8, 0xFF14171C},
    {"deskSurface", 0xFFFEFEFE, 0xFF14171C},
    {"deskSurfaceSubtle", 0xFFF3F7F8, 0xFF1E2632},
    {"deskSurfaceMuted", 0xFFF8FAFB, 0xFF282E38},
    {"deskHover", 0xFFF0F1F3, 0xFF282E38},
    {"deskTextStrong", 0xFF14171C, 0xFFFEFEFE},
    {"deskTextBody", 0xFF282E38, 0xFFC1C7D1},
    {"deskTextLabel", 0xFF3C4653, 0xFFC1C7D1},
    {"deskTextSubtle", 0xFF505D6F, 0xFF98A3B3},
    {"deskTextMuted", 0xFF5A687C, 0xFF929DAE},
    {"deskTextDim", 0xFF617084, 0xFF8D99AB},
    {"deskBorderStrong", 0xFFD4DDE7, 0xFF3C4653},
    {"deskBorder", 0xFFE0E3E8, 0xFF282E38},
    {"deskBorderSoft", 0xFFE4E9EF, 0xFF282E38},
    {"deskBorderFaint", 0xFFEEF2F5, 0xFF282E38},
    {"deskOutlineSoft", 0x144B5B6E, 0x14FFFFFF},
    {"deskAccent", 0xFF0C6E64, 0xFF43C6B8},
    {"deskAccentBg", 0xFFE8F8F6, 0x2414B8A6},      // 0.14 * 255 = 35.7 -> 36
    {"deskAccentBorder", 0xFFD0F1ED, 0x5914B8A6},  // 0.35 * 255 = 89.25 -> 89
    {"deskSuccess", 0xFF147638, 0xFF4ED17E},
    {"deskSuccessBg", 0xFFE9F9EF, 0x2422C55E},
    {"deskWarn", 0xFF95450D, 0xFFF97316},
    {"deskWarnBg", 0xFFFEF1E8, 0x24F97316},
    {"deskCaution", 0xFFA35F1B, 0xFFFEE966},
    {"deskCautionBg", 0xFFFFFAD9, 0x1FFEE440},  // 0.12 * 255 = 30.6 -> 31
    {"deskDanger", 0xFF8F2929, 0xFFF26969},
    {"deskDangerBg", 0xFFFDECEC, 0x24EF4444},
    {"deskDangerBorder", 0xFFFCDADA, 0x59EF4444},
};

TEST(DeskColorsTest, EveryTokenHasItsLightAndDarkValue)
{
    // Has to come before the loop and be fatal: tokens()[i] would run past the end if the list
    // were shorter. It also fails when a token is added without a row here.
    ASSERT_EQ(DeskColors::tokens().size(), std::size(kTokenCases));
    const DeskColors light = DeskColors::forDarkMode(false);
    const DeskColors dark = DeskColors::forDarkMode(true);
    for (size_t i = 0; i < std::size(kTokenCases); ++i) {
        const TokenCase &c = kTokenCases[i];
        SCOPED_TRACE(c.name);
        // Compares the characters; EXPECT_EQ on two const char pointers would compare addresses.
        EXPECT_STREQ(DeskColors::tokens()[i].name, c.name);
        EXPECT_EQ(light.byName(c.name).rgba(), c.light);
        EXPECT_EQ(dark.byName(c.name).rgba(), c.dark);
    }
}

TEST(DeskColorsTest, NamedAccessorsMatchTheTable)
{
    struct Accessor
    {
        const char *name;
        QColor (DeskColors::*get)() const;
    };
    const Accessor accessors[] = {
        {"deskBg", &DeskColors::deskBg},
        {"deskSurface", &DeskColors::deskSurface},
        {"deskSurfaceSubtle", &DeskColors::deskSurfaceSubtle},
        {"deskSurfaceMuted", &DeskColors::deskSurfaceMuted},
        {"deskHover", &DeskColors::deskHover},
        {"deskTextStrong", &DeskColors::deskTextStrong},
        {"deskTextBody", &DeskColors::deskTextBody},
        {"deskTextLabel", &DeskColors::deskTextLabel},
        {"deskTextSubtle", &DeskColors::deskTextSubtle},
        {"deskTextMuted", &DeskColors::deskTextMuted},
        {"deskTextDim", &DeskColors::deskTextDim},
        {"deskBorderStrong", &DeskColors::deskBorderStrong},
        {"deskBorder", &DeskColors::deskBorder},
        {"deskBorderSoft", &DeskColors::deskBorderSoft},
        {"deskBorderFaint", &DeskColors::deskBorderFaint},
        {"deskOutlineSoft", &DeskColors::deskOutlineSoft},
        {"deskAccent", &DeskColors::deskAccent},
        {"deskAccentBg", &DeskColors::deskAccentBg},
        {"deskAccentBorder", &DeskColors::deskAccentBorder},
        {"deskSuccess", &DeskColors::deskSuccess},
        {"deskSuccessBg", &DeskColors::deskSuccessBg},
        {"deskWarn", &DeskColors::deskWarn},
        {"deskWarnBg", &DeskColors::deskWarnBg},
        {"deskCaution", &DeskColors::deskCaution},
        {"deskCautionBg", &DeskColors::deskCautionBg},
        {"deskDanger", &DeskColors::deskDanger},
        {"deskDangerBg", &DeskColors::deskDangerBg},
        {"deskDangerBorder", &DeskColors::deskDangerBorder},
    };
    ASSERT_EQ(std::size(accessors), DeskColors::tokens().size());
    for (bool darkMode : {false, true}) {
        const DeskColors colors = DeskColors::forDarkMode(darkMode);
        for (const Accessor &a : accessors) {
            SCOPED_TRACE(a.name);
            EXPECT_EQ((colors.*a.get)().rgba(), colors.byName(a.name).rgba());
        }
    }
}

TEST(DeskColorsTest, DimIsTheLeastProminentTextInBothThemes)
{
    // In light, dim is lighter than muted; in dark the values swap so dim stays faintest.
    const DeskColors light = DeskColors::forDarkMode(false);
    const DeskColors dark = DeskColors::forDarkMode(true);
    // lightness() is the HSL value, the mean of the largest and smallest channel. In light, dim
    // 0x617084 gives about 114 against 107 for muted 0x5A687C; in dark, dim 0x8D99AB gives 156
    // against 160 for muted 0x929DAE.
    EXPECT_GT(light.deskTextDim().lightness(), light.deskTextMuted().lightness());
    EXPECT_LT(dark.deskTextDim().lightness(), dark.deskTextMuted().lightness());
}

TEST(DeskColorsTest, TheThemeInForceDecidesWithoutOtherState)
{
    QWidget root;
    QWidget child(&root);
    AppTheme::apply(AppTheme::light());
    // DeskColors is built anew for each check, so it reads the theme in force at that moment.
    EXPECT_FALSE(DeskColors(&child).isDarkMode());
    EXPECT_EQ(DeskColors(&child).deskBg().rgba(), 0xFFF6F7F8u);

    AppTheme::apply(AppTheme::dark());
    EXPECT_TRUE(DeskColors(&child).isDarkMode());
    EXPECT_EQ(DeskColors(&child).deskBg().rgba(), 0xFF14171Cu);

    // A subtree may be shown in the other theme (a preview, for instance).
    root.setProperty("deskDark", false);
    // The application is still dark and child has no property of its own, so the false set on its
    // parent wins over the application's theme.
    EXPECT_FALSE(DeskColors(&child).isDarkMode());
    AppTheme::apply(AppTheme::light());
}

TEST(DeskColorsTest, TranslucentDarkTokensCompositeOverWhatLiesBeneath)
{
    const QColor tint = DeskColors::forDarkMode(true).deskDangerBg();
    EXPECT_LT(tint.alpha(), 255);
    // rgb() reports alpha as FF, so the mask removes it before the comparison. The token's alpha
    // is 0x24, or 36 of 255: over the dark page's red of 0x14, the tint's 0xEF gives 20 + 219 * 36
    // / 255, about 51.
    EXPECT_EQ(tint.rgb() & 0xFFFFFF, 0xEF4444u);
}

}  // namespace
}  // namespace navira
