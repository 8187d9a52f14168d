/*
 * Builds one list of foreground and background colours per theme, each with the contrast it must
 * reach, and measures every pair of the light and the dark list. The colours come from the desk
 * colours, the app theme, the field tokens and the palette constants, all picked by the same dark
 * flag. The ratio works on opaque colours only, so translucent tints are flattened first: tone
 * tints over the desk surface while the list is built, and backgrounds once more over black when
 * they are measured. A separate test pins the formula to known ratios, since the theme test only
 * looks at minimums.
 */
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/theme/nv_field_tokens.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <vector>

namespace navira {
namespace {

// WCAG 2 relative luminance of an opaque colour.
double contrastLuminance(const QColor &color)
{
    // Undoes the sRGB encoding of one channel in 0..1: linear near black, a power curve above
    // that. For example 0x10 is 16 / 255 = 0.063, above the threshold, and becomes about 0.005.
    // The weights below sum to 1, so white has luminance 1 and black 0.
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF())
           + 0.0722 * channel(color.blueF());
}

// A translucent colour as it shows over an opaque one.
QColor contrastOver(const QColor &top, const QColor &under)
{
    // The mix is made on the encoded channel values, not on linear light: black at alpha 0.5 over
    // white gives 0.5 in each channel. The alpha of the lower colour is not read and the result is
    // opaque, so several layers have to be flattened from the bottom up.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                            float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

// Symmetric in its arguments, because the lighter colour goes on top of the fraction whichever
// comes first. Alpha is ignored here, so a translucent colour must go through contrastOver before
// it is passed in.
double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = contrastLuminance(a);
    const double lb = contrastLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// WCAG AA: body text and controls' labels 4.5:1, focus rings against what is around them 3:1.
constexpr double kTextContrast = 4.5;
// Also the minimum for toast glyphs, which are shapes and not text.
constexpr double kRingContrast = 3.0;

// One check: front is measured as it stands, without blending, while back may still be
// translucent. The minimum is inclusive, and what is the text that names the pair in a failure
// message.
struct ContrastPair
{
    QString what;
    QColor front;
    QColor back;
    double minimum;
};

// Adding a pair here is enough to have it checked in both themes, since the test walks whatever is
// returned.
std::vector<ContrastPair> themeContrastPairs(bool dark)
{
    std::vector<ContrastPair> pairs;
    const DeskColors c = DeskColors::forDarkMode(dark);
    const QString texts[] = {"deskTextStrong",
                             "deskTextBody",
                             "deskTextLabel",
                             "deskTextSubtle",
                             "deskTextMuted",
                             "deskTextDim",
                             "deskAccent",
                             "deskSuccess",
                             "deskWarn",
                             "deskCaution",
                             "deskDanger"};
    const QString surfaces[] = {"deskBg", "deskSurface", "deskSurfaceSubtle", "deskSurfaceMuted"};
    // The full product, 11 texts by 4 surfaces, gives 44 pairs: a text colour has to stay readable
    // on the least favourable surface, not just on the one it is mostly used on.
    for (const QString &text : texts) {
        for (const QString &surface : surfaces)
            pairs.push_back(
                {text + " on " + surface, c.byName(text), c.byName(surface), kTextContrast});
    }
    // Tone on its own tint (badges, banners), the tint laid over the surface.
    const std::pair<const char *, const char *> tones[] = {{"deskAccent", "deskAccentBg"},
                                                           {"deskSuccess", "deskSuccessBg"},
                                                           {"deskWarn", "deskWarnBg"},
                                                           {"deskCaution", "deskCautionBg"},
                                                           {"deskDanger", "deskDangerBg"}};
    for (const auto &[tone, tint] : tones) {
        // The tint is flattened over the surface here because the test would otherwise lay it over
        // black and measure a colour that is not the one on screen. The fromLatin1 on the tone
        // also makes the concatenation a QString one; two char pointers cannot be added.
        pairs.push_back({QString::fromLatin1(tone) + " on " + tint,
                         c.byName(QString::fromLatin1(tone)),
                         contrastOver(c.byName(QString::fromLatin1(tint)), c.deskSurface()),
                         kTextContrast});
    }

    const AppThemeData t = dark ? AppTheme::dark() : AppTheme::light();
    const DeskColorScheme &s = t.scheme;
    pairs.push_back({"body text on the page", t.bodyText, t.pageBackground, kTextContrast});
    pairs.push_back({"small text on the page", t.displayText, t.pageBackground, kTextContrast});
    pairs.push_back({"text on the surface", s.onSurface, s.surface, kTextContrast});
    pairs.push_back({"links on the page", s.primary, t.pageBackground, kTextContrast});
    pairs.push_back({"links on the surface", s.primary, s.surface, kTextContrast});
    // The primary colour is the background here but the foreground for links, focus rings and
    // toast actions, so a change of its shade has to satisfy both directions.
    pairs.push_back({"filled button label", t.primaryOnDark, s.primary, kTextContrast});
    pairs.push_back(
        {"outlined button label", t.outlinedButtonForeground, s.surface, kTextContrast});
    pairs.push_back({"input text", s.onSurface, t.inputFill, kTextContrast});
    pairs.push_back({"input hint", t.hintColor, t.inputFill, kTextContrast});
    pairs.push_back({"focus ring on the page", s.primary, t.pageBackground, kRingContrast});
    pairs.push_back(
        {"filled button focus ring on the page", s.onSurface, t.pageBackground, kRingContrast});

    const NvFieldTokens &f = dark ? NvFieldTokens::dark() : NvFieldTokens::light();
    pairs.push_back({"field label", f.label, f.normal.fill, kTextContrast});
    pairs.push_back({"field text", f.typedText, f.normal.fill, kTextContrast});
    pairs.push_back({"field hint", f.hint, f.normal.fill, kTextContrast});
    // The hint is measured against both fills, as the field can have another fill once it is
    // focused.
    pairs.push_back({"field hint, focused", f.hint, f.focused.fill, kTextContrast});
    pairs.push_back({"focused field label", f.focusedLabel, f.focused.fill, kTextContrast});
    pairs.push_back({"field error label", f.errorLabel, f.error.fill, kTextContrast});
    pairs.push_back({"field error text", f.errorText, f.error.fill, kTextContrast});

    // Toasts: title, message and tracking id on the card; the variant's glyph beside them.
    namespace P = DeskPalette;
    const QColor toast = P::kToastBackground.pick(dark);
    pairs.push_back({"toast title", P::kToastTitle.pick(dark), toast, kTextContrast});
    pairs.push_back({"toast message", P::kToastMessage.pick(dark), toast, kTextContrast});
    pairs.push_back({"toast tracking id", c.deskTextMuted(), toast, kTextContrast});
    pairs.push_back({"toast action", s.primary, toast, kTextContrast});
    pairs.push_back({"toast close glyph", c.deskTextMuted(), toast, kRingContrast});
    // The four glyphs share one name; a failure is told apart by the colour values printed after
    // it.
    for (const DeskToneColor &accent :
         {P::kToastSuccess, P::kToastInfo, P::kToastWarning, P::kToastError})
        pairs.push_back({"toast glyph", accent.pick(dark), toast, kRingContrast});

    // Confirmations: the title and description on the dialog, the details on their inset, the
    // warnings on the caution tint (the confirm button's label: on the widget, desk_contrast_test).
    const QColor details = c.deskSurfaceSubtle();
    const QColor warnings = contrastOver(c.deskCautionBg(), c.deskSurface());
    pairs.push_back({"confirm title", c.deskTextStrong(), c.deskSurface(), kTextContrast});
    pairs.push_back({"confirm description", c.deskTextMuted(), c.deskSurface(), kTextContrast});
    pairs.push_back(
        {"confirm detail label", P::kConfirmDetailLabel.pick(dark), details, kTextContrast});
    pairs.push_back(
        {"confirm detail value", P::kConfirmDetailValue.pick(dark), details, kTextContrast});
    pairs.push_back({"confirm warnings heading", c.deskCaution(), warnings, kTextContrast});
    pairs.push_back(
        {"confirm warning", P::kConfirmWarningText.pick(dark), warnings, kTextContrast});
    pairs.push_back(
        {"confirm warning bullet", P::kConfirmBullet.pick(dark), warnings, kTextContrast});
    pairs.push_back({"confirm cancel", c.deskTextSubtle(), c.deskSurface(), kTextContrast});
    return pairs;
}

TEST(ThemeContrastTest, EveryTextOnSurfacePairReachesWcagAa)
{
    for (const bool dark : {false, true}) {
        for (const ContrastPair &pair : themeContrastPairs(dark)) {
            // An invalid QColor reads as black and could pass on a light surface, so validity
            // comes first. The assert ends the whole test, while the ratio check below lets the
            // remaining pairs be reported too.
            ASSERT_TRUE(pair.front.isValid() && pair.back.isValid()) << pair.what.toStdString();
            // An opaque background passes through this unchanged; only a translucent one is
            // darkened by the black beneath it.
            const double ratio = contrastRatio(pair.front, contrastOver(pair.back, Qt::black));
            EXPECT_GE(ratio, pair.minimum)
                << (dark ? "dark: " : "light: ") << pair.what.toStdString() << " "
                << pair.front.name().toStdString() << " on " << pair.back.name().toStdString();
        }
    }
}

// Black on white is (1 + 0.05) / (0 + 0.05) = 21, the largest possible ratio, and equal colours
// give 1, the smallest. The teal case exercises the power curve and the channel weights, which the
// two extremes would not reveal if they were wrong.
TEST(ThemeContrastTest, TheRatioIsTheWcagOne)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // The light theme's former filled button: white on the brand teal.
    EXPECT_NEAR(contrastRatio(QColor(0xFE, 0xFE, 0xFE), QColor(0x10, 0x93, 0x85)), 3.76, 0.01);
}

}  // namespace
}  // namespace navira
