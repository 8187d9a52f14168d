#pragma once

// The desk's two themes.
//
// Qt Widgets has no declarative theme object, so a theme is applied in one way only: a QPalette
// for the colour roles plus one application style sheet generated from the same AppThemeData
// (text sizes, inputs, buttons, the 2 px focus ring). Widgets choose a button look with the
// dynamic property "deskVariant" ("filled", "outlined" - the default for QPushButton - or
// "text"); QToolButton is the icon button. The style sheet styles controls only (inputs and
// buttons, whose label font it sets); plain text takes the application font and palette, and a
// view gives a label one of the text styles with DeskTextStyle::applyTo. Custom-painted views
// read DeskColors. Nothing else sets style sheets on these controls.
//
// The UI font is the bundled Vazirmatn, loaded by the engine at start-up. Qt has no
// variable-font axis API, so each text style uses its nominal weight (the "wght" axis value is
// kept in the data for reference). Style sheet border widths are whole pixels: the 1.5 px focused
// input outline is drawn 2 px wide, with the padding reduced so the text does not move.

#include "core/theme/nv_field_tokens.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace navira {

enum class DeskBrightness { Light, Dark };

struct DeskColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
};

struct DeskTextStyle
{
    int pixelSize = 13;
    int lineHeight = 20;
    int weight = 400;      // nominal weight, the one used here
    int axisWeight = 380;  // the variable-font "wght" value of the recipe
    QColor color;

    QFont font() const;
    // Gives `widget` this style's font and colour (window text and text).
    void applyTo(QWidget *widget) const;
};

struct DeskBorderSide
{
    double width = 0;
    QColor color;
    bool operator==(const DeskBorderSide &) const = default;
};

struct AppThemeData
{
    DeskBrightness brightness = DeskBrightness::Light;
    DeskColorScheme scheme;

    QColor bodyText;
    QColor pageBackground;
    QColor displayText;
    QColor divider;
    QColor icon;
    QColor border;
    QColor inputFill;
    QColor outlinedButtonForeground;
    QColor primaryOnDark;  // filled-button foreground

    DeskTextStyle titleLarge;
    DeskTextStyle titleMedium;
    DeskTextStyle bodyLarge;
    DeskTextStyle bodyMedium;
    DeskTextStyle bodySmall;
    DeskTextStyle labelLarge;
    DeskTextStyle labelMedium;

    int dividerThickness = 1;
    int iconSize = 16;
    int inputPaddingH = 12;
    int inputPaddingV = 8;
    int radius = 8;
    DeskBorderSide inputBorder;
    DeskBorderSide inputFocusedBorder;
    QColor hintColor;

    // Set by nvFieldTheme: the richer field look used inside form cards.
    std::optional<NvFieldTokens> fieldTokens;
    QColor cursorColor;

    bool isDark() const { return brightness == DeskBrightness::Dark; }
};

// The border side of a focusable button: 2 px in the primary colour while focused, else the
// fallback (none when not given).
std::optional<DeskBorderSide> focusRingSide(const QColor &primary,
                                            bool focused,
                                            std::optional<DeskBorderSide> fallback = {});

class AppTheme
{
public:
    static QString fontFamily();  // "Vazirmatn"
    // The UI font, then the bundled marks font for the few characters it lacks.
    static QStringList fontFamilies();

    static AppThemeData light();
    static AppThemeData dark();

    static QPalette palette(const AppThemeData &theme);
    static QString styleSheet(const AppThemeData &theme);

    // Installs the theme on the application (palette, style sheet, default font) and makes it
    // the theme in force for DeskColors.
    static void apply(const AppThemeData &theme);
    static const AppThemeData &current();
};

// A copy of `theme` with the form-field look of its brightness.
AppThemeData nvFieldTheme(const AppThemeData &theme);

}  // namespace navira
