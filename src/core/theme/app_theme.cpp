/*
 * Builds the light and dark themes from fixed colours and hands one to the Qt application as a
 * palette, a font and a style sheet. light() and dark() each fill a recipe, which buildTheme()
 * expands into full theme data; apply() stores that data as the process-wide theme and derives the
 * Qt settings from it. The stored theme starts as light, so it can be read before apply(), and a
 * reference taken from current() shows the new values after the next apply(). The field tokens
 * stand apart: nvFieldTheme() lays them over a copy and leaves the stored theme alone.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QWidget>

namespace navira {

namespace {

// The value is laid out as 0xAARRGGBB. fromRgba keeps the alpha byte, which the plain QColor(QRgb)
// constructor ignores: 0x3D0C4A48 stays a colour with alpha 61.
QColor themeArgb(QRgb argb)
{
    return QColor::fromRgba(argb);
}

// Rounds down to one of four Qt weights: 650 gives DemiBold, 595 gives Medium and 410 gives
// Normal. The tests must run from heavy to light, since a heavy weight passes the lighter ones as
// well.
QFont::Weight qtWeightOf(int weight)
{
    if (weight >= 700)
        return QFont::Bold;
    if (weight >= 600)
        return QFont::DemiBold;
    if (weight >= 500)
        return QFont::Medium;
    return QFont::Normal;
}

// Qt style sheets accept alpha as a number up to 255, unlike the 0 to 1 fraction of web CSS, so an
// ink at 0.38 opacity is written with 97.
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Filled by position in light() and dark(). The colours share one type, so a field added or moved
// in the middle shifts the values after it without a compile error.
struct ThemeRecipe
{
    DeskBrightness brightness;
    DeskColorScheme scheme;
    QRgb bodyText, pageBackground, displayText, divider, icon, border, inputFill, outlinedFg;
    // Used when a recipe stops one value short, as the one in light() does.
    QRgb primaryOnDark = 0xFFFEFEFE;
};

// The recipe's colours are copied first because the text styles, borders and hint below read them
// back from the theme. Members not assigned here, such as the radius and the input padding, keep
// the values AppThemeData starts with.
AppThemeData buildTheme(const ThemeRecipe &r)
{
    AppThemeData t;
    t.brightness = r.brightness;
    t.scheme = r.scheme;
    t.bodyText = themeArgb(r.bodyText);
    t.pageBackground = themeArgb(r.pageBackground);
    t.displayText = themeArgb(r.displayText);
    t.divider = themeArgb(r.divider);
    t.icon = themeArgb(r.icon);
    t.border = themeArgb(r.border);
    t.inputFill = themeArgb(r.inputFill);
    t.outlinedButtonForeground = themeArgb(r.outlinedFg);
    t.primaryOnDark = themeArgb(r.primaryOnDark);

    // The toolkit's colour split: body colour for titles, body and labels; display colour for
    // the small body style.
    t.titleLarge = {20, 28, 700, 650, t.bodyText};
    t.titleMedium = {14, 20, 700, 650, t.bodyText};
    t.bodyLarge = {13, 20, 400, 380, t.bodyText};
    t.bodyMedium = {13, 20, 400, 380, t.bodyText};
    t.bodySmall = {11, 16, 400, 410, t.displayText};
    t.labelLarge = {12, 16, 600, 595, t.bodyText};
    t.labelMedium = {11, 16, 600, 610, t.bodyText};

    t.inputBorder = {1, t.border};
    t.inputFocusedBorder = {1.5, t.scheme.primary};
    // Neither scheme sets on-surface-variant, so hints fall back to on-surface.
    t.hintColor = t.scheme.onSurface;
    t.cursorColor = t.scheme.primary;
    return t;
}

// Gives apply() a writable reference to the one stored theme; being local to the function, it is
// built on first use and not at some unordered moment of start-up.
AppThemeData &currentTheme()
{
    static AppThemeData theme = AppTheme::light();
    return theme;
}

}  // namespace

void DeskTextStyle::applyTo(QWidget *widget) const
{
    widget->setFont(font());
    // Starting from the widget's own palette keeps its other roles. Both text roles are set
    // because labels draw with WindowText and input fields with Text; each call covers the
    // disabled group too.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

QFont DeskTextStyle::font() const
{
    QFont f;
    f.setFamilies(AppTheme::fontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(qtWeightOf(weight));
    return f;
}

// The result holds a value whenever `focused` is true or a fallback is given. styleSheet() relies
// on this when it reads the width straight from the result.
std::optional<DeskBorderSide> focusRingSide(const QColor &primary,
                                            bool focused,
                                            std::optional<DeskBorderSide> fallback)
{
    if (focused)
        return DeskBorderSide{2, primary};
    return fallback;
}

QString AppTheme::fontFamily()
{
    return QStringLiteral("Vazirmatn");
}

// The order is the order of fallback: Qt turns to the second family for characters the first has
// no glyph for.
QStringList AppTheme::fontFamilies()
{
    return {fontFamily(), QStringLiteral("Navira Marks")};
}

AppThemeData AppTheme::light()
{
    // The primary is the brand teal darkened until white text on it, and it as text on the
    // page, reach 4.5:1.
    ThemeRecipe r{DeskBrightness::Light,
                  {themeArgb(0xFF0D7A6F),
                   themeArgb(0xFFFEFEFE),
                   themeArgb(0xFF64748B),
                   themeArgb(0xFFFEFEFE),
                   themeArgb(0xFFBF3636),
                   themeArgb(0xFFFEFEFE),
                   themeArgb(0xFFFEFEFE),
                   themeArgb(0xFF282E38),
                   themeArgb(0xFFF8FAFB),
                   themeArgb(0xFFF3F7F8),
                   themeArgb(0xFFF6F7F8),
                   themeArgb(0xFFD4DDE7),
                   themeArgb(0xFFEEF2F5),
                   themeArgb(0xFF14171C),
                   themeArgb(0xFFFEFEFE)},
                  0xFF282E38,
                  0xFFF6F7F8,
                  0xFF14171C,
                  0xFFE4E9EF,
                  0xFF505D6F,
                  0xFFD4DDE7,
                  0xFFF3F7F8,
                  0xFF3C4653};
    return buildTheme(r);
}

AppThemeData AppTheme::dark()
{
    // Unlike the light recipe, this one gives the last value, so text on the bright primary is
    // dark and not the default near-white.
    ThemeRecipe r{DeskBrightness::Dark,
                  {themeArgb(0xFF14B8A6),
                   themeArgb(0xFF14171C),
                   themeArgb(0xFF8390A2),
                   themeArgb(0xFF14171C),
                   themeArgb(0xFFF26969),
                   themeArgb(0xFF14171C),
                   themeArgb(0xFF14171C),
                   themeArgb(0xFFC1C7D1),
                   themeArgb(0xFF282E38),
                   themeArgb(0xFF1E2632),
                   themeArgb(0xFF181F2A),
                   themeArgb(0xFF3C4653),
                   themeArgb(0xFF282E38),
                   themeArgb(0xFFFEFEFE),
                   themeArgb(0xFF14171C)},
                  0xFFC1C7D1,
                  0xFF14171C,
                  0xFFFEFEFE,
                  0xFF282E38,
                  0xFF8390A2,
                  0xFF3C4653,
                  0xFF1E2632,
                  0xFFC1C7D1,
                  0xFF14171C};
    return buildTheme(r);
}

QPalette AppTheme::palette(const AppThemeData &t)
{
    QPalette p;
    // QPalette::All covers the active, inactive and disabled groups, so a window that loses focus
    // keeps its colours.
    const auto set = [&p](QPalette::ColorRole role, const QColor &c) {
        p.setColor(QPalette::All, role, c);
    };
    set(QPalette::Window, t.pageBackground);
    set(QPalette::WindowText, t.bodyText);
    set(QPalette::Base, t.scheme.surface);
    set(QPalette::AlternateBase, t.scheme.surfaceContainer);
    set(QPalette::Text, t.scheme.onSurface);
    set(QPalette::PlaceholderText, t.hintColor);
    set(QPalette::Button, t.scheme.surface);
    set(QPalette::ButtonText, t.outlinedButtonForeground);
    set(QPalette::BrightText, t.scheme.error);
    set(QPalette::Highlight, t.scheme.primary);
    set(QPalette::HighlightedText, t.scheme.onPrimary);
    set(QPalette::Link, t.scheme.primary);
    set(QPalette::ToolTipBase, t.scheme.inverseSurface);
    set(QPalette::ToolTipText, t.scheme.onInverseSurface);
    set(QPalette::Light, t.scheme.surfaceContainerHigh);
    set(QPalette::Midlight, t.scheme.outlineVariant);
    set(QPalette::Mid, t.scheme.outline);
    set(QPalette::Dark, t.scheme.outline);
    set(QPalette::Shadow, t.scheme.inverseSurface);
    // Has to follow the calls above, which also write the disabled group and would undo the fade.
    // Only the three text roles fade; backgrounds stay as they are.
    QColor disabled = t.bodyText;
    disabled.setAlphaF(0.38f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

// Builds one sheet for the whole application. Between rules of equal weight the later one wins,
// and in a selector an attribute such as deskVariant weighs as much as a state such as :focus, so
// the order of the blocks below is part of the result.
QString AppTheme::styleSheet(const AppThemeData &t)
{
    const DeskColorScheme &s = t.scheme;
    // The ring's width comes from the same function that gives the focused side, so the padding
    // sums below follow if that width changes.
    const int ring = int(focusRingSide(s.primary, true)->width);
    const DeskBorderSide outlinedSide{1, t.border};
    const int outlinedWidth = int(focusRingSide(s.primary, false, outlinedSide)->width);
    // The sheet works in whole pixels here: adding 0.5 before the cut rounds a 1.5 border to 2,
    // while the resting border stays at 1.
    const int focusedInput = int(t.inputFocusedBorder.width + 0.5);
    const int baseInput = int(t.inputBorder.width);

    QString css;
    // No rule for plain QWidget: the default font and text colour come from the application
    // font and palette, so a view may still set a text style on its own labels.
    css += QStringLiteral("QMainWindow, QDialog { background: %1; }\n")
               .arg(cssColor(t.pageBackground));
    // Chained arg() calls fill the lowest placeholder still open, so the values must come in the
    // order of their numbers.
    css += QStringLiteral(
               "QToolTip { background: %1; color: %2; border: none; padding: 4px 8px;"
               " border-radius: 4px; font-size: %3px; }\n")
               .arg(cssColor(s.inverseSurface), cssColor(s.onInverseSurface))
               .arg(t.bodySmall.pixelSize);
    css += QStringLiteral(
               "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1;"
               " background: %1; border: none; max-height: %2px; }\n")
               .arg(cssColor(t.divider))
               .arg(t.dividerThickness);

    // Inputs: dense, filled, radius 8; 1 px border colour outline, primary outline on focus.
    css += QStringLiteral(
               "QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {"
               " background: %1; color: %2; border: %3px solid %4; border-radius: %5px;"
               " padding: %6px %7px; selection-background-color: %8; selection-color: %9; }\n")
               .arg(cssColor(t.inputFill), cssColor(s.onSurface))
               .arg(baseInput)
               .arg(cssColor(t.inputBorder.color))
               .arg(t.radius)
               .arg(t.inputPaddingV)
               .arg(t.inputPaddingH)
               .arg(cssColor(s.primary), cssColor(s.onPrimary));
    // The padding gives up what the border gains. With a border going from 1 to 2, each side loses
    // 1 px of padding, so the text does not jump when the field takes focus.
    css += QStringLiteral(
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus,"
               " QAbstractSpinBox:focus, QComboBox:focus {"
               " border: %1px solid %2; padding: %3px %4px; }\n")
               .arg(focusedInput)
               .arg(cssColor(s.primary))
               .arg(t.inputPaddingV - (focusedInput - baseInput))
               .arg(t.inputPaddingH - (focusedInput - baseInput));
    // A field whose value was refused (the form kit sets "deskError") keeps the danger colour
    // around it, focused or not.
    css += QStringLiteral(
               "QLineEdit[deskError=\"true\"], QLineEdit[deskError=\"true\"]:focus,"
               " QPlainTextEdit[deskError=\"true\"], QPlainTextEdit[deskError=\"true\"]:focus {"
               " border-color: %1; }\n")
               .arg(cssColor(s.error));

    // Buttons. Padding shrinks by the ring's extra width on focus so the label stays put.
    const QString label = QStringLiteral("font-size: %1px; font-weight: %2;")
                              .arg(t.labelLarge.pixelSize)
                              .arg(t.labelLarge.weight);
    // These paddings belong to a border as wide as the ring; a variant with a thinner border adds
    // the difference.
    const int padV = 8;
    const int padH = 16;
    // With a ring of 2 and an outline of 1 the padding is 9 by 17, so border and padding together
    // take 10 by 18. That equals the focused state, 2 plus 8 by 2 plus 16.
    css += QStringLiteral(
               "QPushButton { background: transparent; color: %1; %2"
               " border: %3px solid %4; border-radius: %5px; padding: %6px %7px; }\n")
               .arg(cssColor(t.outlinedButtonForeground), label)
               .arg(outlinedWidth)
               .arg(cssColor(outlinedSide.color))
               .arg(t.radius)
               .arg(padV + ring - outlinedWidth)
               .arg(padH + ring - outlinedWidth);
    css += QStringLiteral("QPushButton:hover { background: %1; }\n")
               .arg(cssColor(s.surfaceContainer));
    // The transparent border holds the ring's place, so gaining focus only has to colour it. Label
    // font and corner radius still come from the plain QPushButton rule.
    css += QStringLiteral(
               "QPushButton[deskVariant=\"filled\"] { background: %1; color: %2;"
               " border: %3px solid transparent; padding: %4px %5px; }\n")
               .arg(cssColor(s.primary), cssColor(t.primaryOnDark))
               .arg(ring)
               .arg(padV)
               .arg(padH);
    // A factor of 110 changes the brightness by about a tenth. The dark theme goes lighter and the
    // light theme darker, so the hovered fill moves away from the page in both.
    QColor primaryHover = s.primary;
    primaryHover = t.isDark() ? primaryHover.lighter(110) : primaryHover.darker(110);
    css += QStringLiteral("QPushButton[deskVariant=\"filled\"]:hover { background: %1; }\n")
               .arg(cssColor(primaryHover));
    // Half the side padding of the other variants, 8 instead of 16, which the focus rule for this
    // variant has to repeat.
    css += QStringLiteral(
               "QPushButton[deskVariant=\"text\"] { background: transparent; color: %1;"
               " border: %2px solid transparent; padding: %3px %4px; }\n")
               .arg(cssColor(s.primary))
               .arg(ring)
               .arg(padV)
               .arg(padH / 2);
    css += QStringLiteral(
               "QToolButton { background: transparent; border: %1px solid transparent;"
               " border-radius: %2px; padding: 4px; }\n")
               .arg(ring)
               .arg(t.radius);
    css += QStringLiteral("QToolButton:hover { background: %1; }\n")
               .arg(cssColor(s.surfaceContainer));
    // Focus: the ring takes the place of the transparent (or outlined) border, each variant
    // keeping its own padding, so neither the label moves nor a button sized to its label clips
    // it. On a filled button a ring in the fill's colour would not show: it takes the text colour
    // of the page, which stands out against the page as well as against the fill.
    css += QStringLiteral(
               "QPushButton:focus, QToolButton:focus { border: %1px solid %2; padding: %3px %4px; "
               "}\n")
               .arg(ring)
               .arg(cssColor(s.primary))
               .arg(padV)
               .arg(padH);
    // The general focus rule weighs as much as the resting rule of the text variant and comes
    // later, so its side padding of 16 would win; this puts back 8.
    css += QStringLiteral("QPushButton[deskVariant=\"text\"]:focus { padding: %1px %2px; }\n")
               .arg(padV)
               .arg(padH / 2);
    css += QStringLiteral("QPushButton[deskVariant=\"filled\"]:focus { border-color: %1; }\n")
               .arg(cssColor(s.onSurface));
    // Restores the resting padding for the same reason: the shared focus rule would give a tool
    // button the padding of a push button.
    css += QStringLiteral("QToolButton:focus { padding: 4px; }\n");
    // The ring above is the only focus mark: the style's own focus frame would be drawn at the
    // edge of the label, across its letters.
    css += QStringLiteral("QPushButton, QToolButton { outline: none; }\n");
    // A check box takes the same ring, around its box and its label, with room to keep off the
    // letters.
    css += QStringLiteral(
               "QCheckBox, QRadioButton { outline: none; border: %1px solid transparent;"
               " border-radius: %2px; padding: 2px 4px; }\n"
               "QCheckBox:focus, QRadioButton:focus { border-color: %3; }\n")
               .arg(ring)
               .arg(t.radius)
               .arg(cssColor(s.primary));
    // A disabled button reads as out of use at a glance: its label and outline fade (an
    // outlined one would otherwise look as pressable as ever), a filled one loses its fill.
    QColor disabledInk = s.onSurface;
    // Both shades derive from the on-surface colour, so they suit either theme: 0.38 for the ink
    // and a fainter 0.12 for the fill.
    disabledInk.setAlphaF(0.38f);
    QColor disabledFill = s.onSurface;
    disabledFill.setAlphaF(0.12f);
    // These stand after the hover and focus rules so that they win at equal weight. The filled and
    // text variants reset the border colour because the general disabled rule would otherwise draw
    // an outline around them.
    css += QStringLiteral(
               "QPushButton:disabled { color: %1; border-color: %2; background: transparent; }\n"
               "QPushButton[deskVariant=\"filled\"]:disabled { background: %3;"
               " border-color: transparent; }\n"
               "QPushButton[deskVariant=\"text\"]:disabled { border-color: transparent; }\n"
               "QToolButton:disabled { color: %1; }\n")
               .arg(cssColor(disabledInk), cssColor(s.outlineVariant), cssColor(disabledFill));
    return css;
}

// The theme is stored before the application is looked up, so current() is right even when there
// is nothing to style.
void AppTheme::apply(const AppThemeData &theme)
{
    currentTheme() = theme;
    // The cast gives null when no application object exists or when it is not a QApplication; then
    // the palette, font and sheet are skipped.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        app->setPalette(palette(theme));
        app->setFont(theme.bodyMedium.font());
        app->setStyleSheet(styleSheet(theme));
    }
}

const AppThemeData &AppTheme::current()
{
    return currentTheme();
}

const NvFieldTokens &NvFieldTokens::light()
{
    // Filled by position: three groups of four colours and two numbers, then seven single colours.
    // Some values repeat literals from AppTheme::light(), such as 0xFF0D7A6F, and do not follow a
    // change made there.
    static const NvFieldTokens tokens{{themeArgb(0xFFFFFFFF),
                                       themeArgb(0xFFF6F8FA),
                                       themeArgb(0x3D0C4A48),
                                       themeArgb(0x140C4A48),
                                       3,
                                       1},
                                      {themeArgb(0xFFFFFFFF),
                                       themeArgb(0xFFF1F8F7),
                                       themeArgb(0x610D7A6F),
                                       themeArgb(0x1C0C4A48),
                                       6,
                                       2},
                                      {themeArgb(0xFFFFFFFF),
                                       themeArgb(0xFFFCF1F1),
                                       themeArgb(0xE6BF3636),
                                       themeArgb(0x1FBF3636),
                                       3,
                                       1},
                                      themeArgb(0xFF475467),
                                      themeArgb(0xFF44716C),
                                      themeArgb(0xFF8F2929),
                                      themeArgb(0xFF14171C),
                                      themeArgb(0xFF617084),
                                      themeArgb(0xFF0D7A6F),
                                      themeArgb(0xFFBF3636)};
    return tokens;
}

const NvFieldTokens &NvFieldTokens::dark()
{
    // Listed in the same order as the light set. Several colours are translucent, so what lies
    // beneath shows through: 0x73000000 is black at 115 of 255, about 45 percent.
    static const NvFieldTokens tokens{{themeArgb(0xFF222A36),
                                       themeArgb(0xFF262F3C),
                                       themeArgb(0x5CFFFFFF),
                                       themeArgb(0x73000000),
                                       2,
                                       1},
                                      {themeArgb(0xFF222A36),
                                       themeArgb(0xFF1F3538),
                                       themeArgb(0xB343C6B8),
                                       themeArgb(0x2943C6B8),
                                       5,
                                       0},
                                      {themeArgb(0xFF222A36),
                                       themeArgb(0xFF3A2227),
                                       themeArgb(0xD9F26969),
                                       themeArgb(0x24F26969),
                                       4,
                                       0},
                                      themeArgb(0xFF929DAE),
                                      themeArgb(0xFF7FC4BB),
                                      themeArgb(0xFFF58F8F),
                                      themeArgb(0xFFE6EAF0),
                                      themeArgb(0xFF929DAE),
                                      themeArgb(0xFF43C6B8),
                                      themeArgb(0xFFF26969)};
    return tokens;
}

// The set is chosen by the brightness of the theme passed in, not by the stored one. The copy
// carries the whole token set, and only the two larger body styles, the medium label, the cursor
// and the hint change colour; the scheme and the borders stay as given.
AppThemeData nvFieldTheme(const AppThemeData &theme)
{
    AppThemeData t = theme;
    const NvFieldTokens &tokens = t.isDark() ? NvFieldTokens::dark() : NvFieldTokens::light();
    t.fieldTokens = tokens;
    t.bodyLarge.color = tokens.typedText;
    t.bodyMedium.color = tokens.typedText;
    t.cursorColor = tokens.cursor;
    t.hintColor = tokens.hint;
    t.labelMedium.color = tokens.label;
    return t;
}

}  // namespace navira
