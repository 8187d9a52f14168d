/*
 * Pins the light and dark themes to literal colours and text metrics, then checks that real
 * widgets come out that way. The table tests hold pointers to data members, so one row reads the
 * same field from both themes. The widget tests install a theme with AppTheme::apply and inspect
 * polished widgets or pixels from grabbed images. An installed theme outlives the widgets it was
 * tried on, so those tests put the light theme back, either in their last line or through the
 * fixture's TearDown.
 */
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace navira {
namespace {

// One row per scheme colour; the member pointer picks the field. QRgb is laid out 0xAARRGGBB, so a
// row written without its leading FF would ask for a fully transparent colour and fail.
struct SchemeCase
{
    const char *role;
    QColor DeskColorScheme::*member;
    QRgb light;
    QRgb dark;
};

const SchemeCase kSchemeCases[] = {
    {"primary", &DeskColorScheme::primary, 0xFF0D7A6F, 0xFF14B8A6},
    {"onPrimary", &DeskColorScheme::onPrimary, 0xFFFEFEFE, 0xFF14171C},
    {"secondary", &DeskColorScheme::secondary, 0xFF64748B, 0xFF8390A2},
    {"onSecondary", &DeskColorScheme::onSecondary, 0xFFFEFEFE, 0xFF14171C},
    {"error", &DeskColorScheme::error, 0xFFBF3636, 0xFFF26969},
    {"onError", &DeskColorScheme::onError, 0xFFFEFEFE, 0xFF14171C},
    {"surface", &DeskColorScheme::surface, 0xFFFEFEFE, 0xFF14171C},
    {"onSurface", &DeskColorScheme::onSurface, 0xFF282E38, 0xFFC1C7D1},
    {"surfaceContainer", &DeskColorScheme::surfaceContainer, 0xFFF8FAFB, 0xFF282E38},
    {"surfaceContainerHigh", &DeskColorScheme::surfaceContainerHigh, 0xFFF3F7F8, 0xFF1E2632},
    {"surfaceContainerHighest", &DeskColorScheme::surfaceContainerHighest, 0xFFF6F7F8, 0xFF181F2A},
    {"outline", &DeskColorScheme::outline, 0xFFD4DDE7, 0xFF3C4653},
    {"outlineVariant", &DeskColorScheme::outlineVariant, 0xFFEEF2F5, 0xFF282E38},
    {"inverseSurface", &DeskColorScheme::inverseSurface, 0xFF14171C, 0xFFFEFEFE},
    {"onInverseSurface", &DeskColorScheme::onInverseSurface, 0xFFFEFEFE, 0xFF14171C},
};

TEST(AppThemeTest, ColourSchemesOfBothThemes)
{
    const AppThemeData light = AppTheme::light();
    const AppThemeData dark = AppTheme::dark();
    EXPECT_FALSE(light.isDark());
    EXPECT_TRUE(dark.isDark());
    for (const SchemeCase &c : kSchemeCases) {
        SCOPED_TRACE(c.role);
        // The parentheses are needed because a call binds tighter than .*. rgba() keeps the alpha,
        // where rgb() would report any colour as opaque.
        EXPECT_EQ((light.scheme.*c.member).rgba(), c.light);
        EXPECT_EQ((dark.scheme.*c.member).rgba(), c.dark);
    }
}

TEST(AppThemeTest, RecipeColoursOfBothThemes)
{
    struct Case
    {
        const char *name;
        QColor AppThemeData::*member;
        QRgb light;
        QRgb dark;
    };
    const Case cases[] = {
        {"body text", &AppThemeData::bodyText, 0xFF282E38, 0xFFC1C7D1},
        {"page background", &AppThemeData::pageBackground, 0xFFF6F7F8, 0xFF14171C},
        {"display text", &AppThemeData::displayText, 0xFF14171C, 0xFFFEFEFE},
        {"divider", &AppThemeData::divider, 0xFFE4E9EF, 0xFF282E38},
        {"icon", &AppThemeData::icon, 0xFF505D6F, 0xFF8390A2},
        {"border", &AppThemeData::border, 0xFFD4DDE7, 0xFF3C4653},
        {"input fill", &AppThemeData::inputFill, 0xFFF3F7F8, 0xFF1E2632},
        {"outlined fg", &AppThemeData::outlinedButtonForeground, 0xFF3C4653, 0xFFC1C7D1},
        {"filled fg", &AppThemeData::primaryOnDark, 0xFFFEFEFE, 0xFF14171C},
    };
    const AppThemeData light = AppTheme::light();
    const AppThemeData dark = AppTheme::dark();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((light.*c.member).rgba(), c.light);
        EXPECT_EQ((dark.*c.member).rgba(), c.dark);
    }
}

TEST(AppThemeTest, TextStylesAndTheirColourSplit)
{
    struct Case
    {
        const char *name;
        DeskTextStyle AppThemeData::*member;
        // The axis value can't be worked out from the weight alone: weight 400 goes with 380 at 13
        // px but 410 at 11 px, and weight 600 with 595 at 12 px but 610 at 11 px. Both are
        // therefore pinned.
        int size, lineHeight, weight, axis;
        bool displayColour;
    };
    const Case cases[] = {
        {"title large", &AppThemeData::titleLarge, 20, 28, 700, 650, false},
        {"title medium", &AppThemeData::titleMedium, 14, 20, 700, 650, false},
        {"body large", &AppThemeData::bodyLarge, 13, 20, 400, 380, false},
        {"body medium", &AppThemeData::bodyMedium, 13, 20, 400, 380, false},
        {"body small", &AppThemeData::bodySmall, 11, 16, 400, 410, true},
        {"label large", &AppThemeData::labelLarge, 12, 16, 600, 595, false},
        {"label medium", &AppThemeData::labelMedium, 11, 16, 600, 610, false},
    };
    for (const AppThemeData &theme : {AppTheme::light(), AppTheme::dark()}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const DeskTextStyle &s = theme.*c.member;
            EXPECT_EQ(s.pixelSize, c.size);
            EXPECT_EQ(s.lineHeight, c.lineHeight);
            EXPECT_EQ(s.weight, c.weight);
            EXPECT_EQ(s.axisWeight, c.axis);
            EXPECT_EQ(s.color, c.displayColour ? theme.displayText : theme.bodyText);
            // QFont::family() returns the requested name, so this passes without the font
            // installed. QFont::pixelSize() is -1 for a font sized in points, so font() must set
            // its size in pixels.
            const QFont f = s.font();
            EXPECT_EQ(f.family(), QStringLiteral("Vazirmatn"));
            EXPECT_EQ(f.pixelSize(), c.size);
        }
    }
}

TEST(AppThemeTest, TextStyleOnALabelSurvivesTheApplicationStyleSheet)
{
    const AppThemeData theme = AppTheme::dark();
    AppTheme::apply(theme);
    QWidget label;
    theme.titleLarge.applyTo(&label);
    // Qt polishes a widget when it is first shown, and this one never is, so polishing is forced.
    // That is the moment a style sheet could overwrite the font and palette set by applyTo.
    label.ensurePolished();
    EXPECT_EQ(label.font().pixelSize(), 20);
    EXPECT_EQ(label.font().weight(), QFont::Bold);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), theme.bodyText);
    // No fixture cleans up here. The checks above are EXPECTs, which carry on after a failure, so
    // this line is still reached.
    AppTheme::apply(AppTheme::light());
}

// A focused side is 2 wide in the given colour, whatever the fallback. An unfocused one is the
// fallback unchanged, or an empty optional when none was passed.
TEST(AppThemeTest, FocusRingSide)
{
    const QColor primary(0xFF109385);
    const DeskBorderSide fallback{1, QColor(0xFFD4DDE7)};
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(focusRingSide(primary, true), (DeskBorderSide{2, primary}));
    EXPECT_EQ(focusRingSide(primary, true, fallback), (DeskBorderSide{2, primary}));
    EXPECT_EQ(focusRingSide(primary, false, fallback), fallback);
    EXPECT_FALSE(focusRingSide(primary, false).has_value());
}

TEST(AppThemeTest, FieldThemeTakesTheTokensOfItsBrightness)
{
    const AppThemeData light = nvFieldTheme(AppTheme::light());
    const AppThemeData dark = nvFieldTheme(AppTheme::dark());
    // Fatal, since the lines below dereference fieldTokens.
    ASSERT_TRUE(light.fieldTokens && dark.fieldTokens);
    // 0x610D7A6F is the light primary 0x0D7A6F at alpha 0x61, 97 of 255 or about 38%. The u suffix
    // keeps the comparison unsigned, as this value would otherwise be an int.
    EXPECT_EQ(light.fieldTokens->focused.border.rgba(), 0x610D7A6Fu);
    EXPECT_EQ(dark.fieldTokens->normal.shadow.rgba(), 0x73000000u);
    // nvFieldTheme replaces this colour: the plain light theme has 0xFF282E38 for body large, the
    // plain dark one 0xFFC1C7D1.
    EXPECT_EQ(light.bodyLarge.color.rgba(), 0xFF14171Cu);
    EXPECT_EQ(dark.bodyLarge.color.rgba(), 0xFFE6EAF0u);
    EXPECT_EQ(light.cursorColor.rgba(), 0xFF0D7A6Fu);
    EXPECT_EQ(dark.cursorColor.rgba(), 0xFF43C6B8u);
    EXPECT_EQ(light.hintColor.rgba(), 0xFF617084u);
    // The other settings stay as they were.
    EXPECT_EQ(light.scheme.primary, AppTheme::light().scheme.primary);
}

// Renders a button through the installed theme and samples its edge.
class ThemedButtonTest : public ::testing::TestWithParam<bool>
{
protected:
    // TearDown runs even when an ASSERT ends the test early, so the next test doesn't inherit a
    // dark theme.
    void TearDown() override { AppTheme::apply(AppTheme::light()); }
};

TEST_P(ThemedButtonTest, FilledButtonColoursAndFocusRing)
{
    const AppThemeData theme = GetParam() ? AppTheme::dark() : AppTheme::light();
    AppTheme::apply(theme);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *filled = new QPushButton(QStringLiteral("ذخیره"));
    filled->setProperty("deskVariant", "filled");
    // No deskVariant is set here: the test expects a button without one to look outlined.
    auto *outlined = new QPushButton(QStringLiteral("انصراف"));
    layout->addWidget(filled);
    layout->addWidget(outlined);
    window.resize(200, 120);
    window.show();
    // hasFocus() is true only inside the active window, so the focus checks below depend on this
    // call.
    QApplication::setActiveWindow(&window);

    const auto edgeOf = [](QWidget *w) {
        const QImage img = w->grab().toImage();
        return img.pixelColor(img.width() / 2, 0).rgba();
    };
    // Reads 4 pixels in from the left at half height: past a 2-pixel ring, yet left of the centred
    // label, so it sees the fill.
    const auto centreOf = [](QWidget *w) {
        const QImage img = w->grab().toImage();
        return img.pixelColor(4, img.height() / 2).rgba();
    };
    EXPECT_EQ(centreOf(filled), theme.scheme.primary.rgba());
    EXPECT_EQ(edgeOf(outlined), theme.border.rgba());

    outlined->setFocus(Qt::TabFocusReason);
    // Polishing again makes the style work out its rules for the button's new focus state before
    // the grab.
    outlined->style()->unpolish(outlined);
    outlined->style()->polish(outlined);
    ASSERT_TRUE(outlined->hasFocus());
    const QImage focused = outlined->grab().toImage();
    EXPECT_EQ(focused.pixelColor(focused.width() / 2, 0).rgba(), theme.scheme.primary.rgba());
    // Row 1 matters as well as row 0: the ring is 2 wide, so a 1-pixel border merely recoloured
    // would fail here.
    EXPECT_EQ(focused.pixelColor(focused.width() / 2, 1).rgba(), theme.scheme.primary.rgba());

    filled->setFocus(Qt::TabFocusReason);
    outlined->style()->unpolish(outlined);
    outlined->style()->polish(outlined);
    EXPECT_EQ(edgeOf(outlined), theme.border.rgba());
    // A filled button's ring is not the fill's colour: it shows.
    filled->style()->unpolish(filled);
    filled->style()->polish(filled);
    ASSERT_TRUE(filled->hasFocus());
    EXPECT_EQ(edgeOf(filled), theme.scheme.onSurface.rgba());
    EXPECT_EQ(centreOf(filled), theme.scheme.primary.rgba());
}

// Compares size hints before and after the focus ring is styled in. A ring one pixel thicker on
// each side adds 2 to width and height unless the padding shrinks to match.
TEST_P(ThemedButtonTest, FocusKeepsEveryButtonsSizeAndLabelInPlace)
{
    const AppThemeData theme = GetParam() ? AppTheme::dark() : AppTheme::light();
    AppTheme::apply(theme);
    for (const char *variant : {"filled", "outlined", "text"}) {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("ثبت\u200Cنام"));
        button->setProperty("deskVariant", variant);
        auto *other = new QPushButton(QStringLiteral("x"));
        layout->addWidget(button, 0, Qt::AlignHCenter);
        layout->addWidget(other);
        window.show();
        QApplication::setActiveWindow(&window);
        const QSize before = button->sizeHint();
        button->setFocus(Qt::TabFocusReason);
        button->style()->unpolish(button);
        button->style()->polish(button);
        ASSERT_TRUE(button->hasFocus()) << variant;
        // The same size asked for, so a button laid out unfocused still holds its whole label.
        EXPECT_EQ(button->sizeHint(), before) << variant;
    }
}

// A disabled button is drawn out of use: an outlined one («چاپ موقت» waiting for review) keeps
// no full outline nor full-strength label, a filled one no fill, so none reads as pressable.
TEST_P(ThemedButtonTest, ADisabledButtonIsDrawnOutOfUse)
{
    const AppThemeData theme = GetParam() ? AppTheme::dark() : AppTheme::light();
    AppTheme::apply(theme);
    for (const char *variant : {"outlined", "filled", "text"}) {
        SCOPED_TRACE(variant);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *enabled = new QPushButton(QStringLiteral("چاپ موقت"));
        auto *disabled = new QPushButton(QStringLiteral("چاپ موقت"));
        for (QPushButton *button : {enabled, disabled}) {
            button->setProperty("deskVariant", variant);
            layout->addWidget(button);
        }
        disabled->setEnabled(false);
        window.resize(220, 120);
        window.show();
        // Drawn on the window, as they are seen.
        const QImage on = window.grab(enabled->geometry()).toImage();
        // geometry() is in the window's coordinates, as grab() expects. Grabbing the button itself
        // would not paint the window behind its translucent parts.
        const QImage off = window.grab(disabled->geometry()).toImage();
        ASSERT_EQ(on.size(), off.size());
        const QColor ground = window.palette().color(QPalette::Window);
        // How far the strongest ink of the button stands from the page around it.
        const auto strongest = [&](const QImage &image) {
            int most = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Sums the channel differences, from 0 to 765. On a ground of 0xF6F7F8 the
                    // light primary 0x0D7A6F scores 233 + 125 + 137 = 495.
                    most = std::max(most,
                                    std::abs(c.red() - ground.red())
                                        + std::abs(c.green() - ground.green())
                                        + std::abs(c.blue() - ground.blue()));
                }
            return most;
        };
        EXPECT_LT(strongest(off), strongest(on)) << "the disabled button fades";
        // variant is a const char pointer, so comparing it directly with the literal would compare
        // addresses.
        if (std::string(variant) == "outlined") {
            const QColor edge = off.pixelColor(off.width() / 2, 0);
            EXPECT_NE(edge.rgba(), theme.border.rgba()) << "the outline of a live button";
        }
    }
}

// false is light and true is dark. GoogleTest numbers them in this order, so a test name ending in
// /0 is the light run and /1 the dark one.
INSTANTIATE_TEST_SUITE_P(BothThemes, ThemedButtonTest, ::testing::Values(false, true));

}  // namespace
}  // namespace navira
