/*
 * Builds checkable outlined buttons whose chosen look is set by hand. The caller decides which
 * button is chosen and tells styleBookingChoice, which sets check state and stylesheet together,
 * so the theme callback can later restyle from the check state alone.
 */
#include "features/schedule/presentation/booking_choice.h"

#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"

#include <QLabel>
#include <QPushButton>

namespace navira {

QPushButton *bookingChoiceButton(const QString &text, QWidget *parent)
{
    QPushButton *button = deskButton(text, DeskButtonKind::outlined, parent);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::StrongFocus);
    // Chosen or not, the colours are the theme's in force, also after a live switch.
    deskFollowTheme(button, [button] { styleBookingChoice(button, button->isChecked()); });
    return button;
}

void styleBookingChoice(QAbstractButton *button, bool chosen)
{
    const DeskColors colors(button);
    // A click has already toggled the button by itself, so pressing the chosen one again would
    // leave it unchecked; this puts back what the caller decided.
    button->setChecked(chosen);
    // One arg() fills both %1 places of the chosen style, which keeps border and fill equal.
    button->setStyleSheet(
        chosen ? QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; "
                                "border-radius: 8px; padding: 6px 14px; }")
                     .arg(colors.deskAccent().name(QColor::HexArgb))
               : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                "border-radius: 8px; padding: 6px 14px; }")
                     .arg(colors.deskSurface().name(QColor::HexArgb),
                          colors.deskTextBody().name(QColor::HexArgb),
                          colors.deskBorder().name(QColor::HexArgb)));
}

QLabel *bookingMutedLabel(const QString &text, QWidget *parent)
{
    const AppThemeData &theme = AppTheme::current();
    return deskPlainLabel(
        text, deskStyleAt(theme.labelMedium, 12, 600), &DeskColors::deskTextMuted, parent);
}

}  // namespace navira
