#pragma once

// Fixed colours of the shared components that are not colour tokens: the same value in both
// themes, or a light/dark pair that belongs to one component only. Components take every colour
// from DeskColors or from here, so no widget writes a colour of its own.

#include <QColor>
#include <QRgb>

namespace navira {

// A light/dark pair of one component colour.
struct DeskToneColor
{
    QRgb light;
    QRgb dark;
    QColor pick(bool dark_) const { return QColor::fromRgba(dark_ ? dark : light); }
};

namespace DeskPalette {

// The brand primary of the light theme: selected days, the brand tone, the primary confirm.
inline constexpr QRgb kBrand = 0xFF109385;
inline constexpr QRgb kBrandRing = 0xFF43C6B8;  // today's ring in the date picker
inline constexpr QRgb kDangerStrong = 0xFFBF3636;
inline constexpr QRgb kDangerBright = 0xFFEF4444;  // the compact table error glyph
inline constexpr QRgb kDisabledText = 0xFFA2ACB9;  // grey days, compact empty glyph
inline constexpr QRgb kFridayFaded = 0xFFF58F8F;   // a Friday outside the month on show
inline constexpr QRgb kCopiedCheck = 0xFF1B9E4B;   // the phone text's copied mark
inline constexpr QRgb kShadowNear = 0x0A0F172A;    // card and segment shadows
inline constexpr QRgb kShadowFar = 0x080F172A;
inline constexpr QRgb kPanelBarrier = 0x66101828;
inline constexpr QRgb kPanelShadow = 0x40101828;

// Modal barriers: black at these opacities.
inline constexpr double kDialogBarrierOpacity = 0.54;
inline constexpr double kConfirmBarrierOpacity = 0.32;

// Toast cards.
inline constexpr DeskToneColor kToastSuccess{0xFF147638, 0xFF22C55E};
inline constexpr DeskToneColor kToastInfo{0xFF197E92, 0xFF2AD2F4};
inline constexpr DeskToneColor kToastWarning{0xFFA35F1B, 0xFFFEE440};
inline constexpr DeskToneColor kToastError{0xFFBF3636, 0xFFEF4444};
inline constexpr DeskToneColor kToastBackground{0xFFFEFEFE, 0xFF282E38};
inline constexpr DeskToneColor kToastBorder{0xFFE4E9EF, 0xFF3C4653};
inline constexpr DeskToneColor kToastTitle{0xFF14171C, 0xFFFEFEFE};
inline constexpr DeskToneColor kToastMessage{0xFF64748B, 0xFFA2ACB9};

// The confirmation dialog's details and warnings.
inline constexpr DeskToneColor kConfirmDivider{0xFFEEF2F5, 0xFF282E38};
// 4.5:1 on the details' inset (the subtle surface) in both themes.
inline constexpr DeskToneColor kConfirmDetailLabel{0xFF5A687C, 0xFF929DAE};
inline constexpr DeskToneColor kConfirmDetailValue{0xFF282E38, 0xFFC1C7D1};
inline constexpr DeskToneColor kConfirmBullet{0xFFA35F1B, 0xFFFEE966};
inline constexpr DeskToneColor kConfirmWarningText{0xFF3C4653, 0xFFC1C7D1};

// The calendar-system toggle.
inline constexpr QRgb kToggleFrameDark = 0xFF1E2632;
inline constexpr QRgb kToggleBorderDark = 0xFF282E38;
inline constexpr QRgb kToggleSelectedDark = 0xFF181F2A;
inline constexpr QRgb kToggleTextDark = 0xFF8390A2;

// The skeleton's moving highlight: white at these opacities.
inline constexpr double kShimmerLightOpacity = 0.55;
inline constexpr double kShimmerDarkOpacity = 0.05;

}  // namespace DeskPalette

}  // namespace navira
