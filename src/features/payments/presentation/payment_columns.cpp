/*
 * Turns a payment into what a desk table shows: a badge for its save state, a badge for its
 * method, and a list of columns whose cell functions each read one PaymentListItem. Both badges go
 * through one helper that maps a colour role to the tones of the light or dark theme. The badge
 * cells keep the `context` pointer and ask it for the theme whenever a cell is built, so that
 * widget has to outlive the returned columns.
 */
#include "features/payments/presentation/payment_columns.h"

#include "core/l10n/money_format.h"
#include "core/l10n/money_words.h"
#include "core/theme/desk_colors.h"
#include "core/time/persian_date_time.h"
#include "features/payments/payments_texts.h"

namespace navira {

namespace {

DeskBadge::Look lookOfRole(StatusColorRole role, const QString &label, const QWidget *context)
{
    const StatusTone tone = statusToneFor(role, isDarkMode(context));
    DeskBadge::Look look;
    look.label = label;
    // fromRgba keeps the alpha of the tone; the QColor constructor that takes a QRgb would make it
    // opaque.
    look.color = QColor::fromRgba(tone.foreground);
    look.background = QColor::fromRgba(tone.background);
    return look;
}

// Only an absent value becomes the placeholder. A string that is present but empty passes through
// as it is.
QString orDash(const std::optional<QString> &text)
{
    return text ? *text : QString::fromUtf8(payments_texts::kNone);
}

}  // namespace

DeskBadge::Look paymentSaveBadge(const PaymentSaveState &state, const QWidget *context)
{
    DeskBadge::Look look = lookOfRole(state.tone, state.label, context);
    look.dot = true;
    // The visible label is the state alone; the spoken one puts a prefix before the same text, so
    // that it makes sense without the column header.
    look.semanticLabel = QString::fromUtf8(payments_texts::kStateSpokenPrefix) + state.label;
    return look;
}

DeskBadge::Look paymentMethodBadge(const std::optional<QString> &code,
                                   bool dot,
                                   const QWidget *context)
{
    DeskBadge::Look look = lookOfRole(paymentMethodRole(code), paymentMethodLabel(code), context);
    look.dot = dot;
    return look;
}

std::vector<DeskColumn<PaymentListItem>> buildPaymentColumns(bool compact,
                                                             const QString &currency,
                                                             const QWidget *context)
{
    // Compact cells hold the bare number, so the unit moves into the header, between the opening
    // and closing texts. In full form the unit stands in each cell instead.
    const QString amountHeader
        = compact ? QString::fromUtf8(payments_texts::kColumnAmountOpen) + moneyUnitWord(currency)
                        + QString::fromUtf8(payments_texts::kColumnAmountClose)
                  : QString::fromUtf8(payments_texts::kColumnAmount);
    return {
        {.label = QString::fromUtf8(payments_texts::kColumnReference),
         .cell = [](const PaymentListItem &p) { return DeskListCell(orDash(p.reference)); },
         .width = 108,
         .ltr = true},
        {.label = QString::fromUtf8(payments_texts::kColumnTime),
         .cell =
             [compact](const PaymentListItem &p) {
                 return DeskListCell(compact
                                         ? PersianDateTime::timeHm(p.receivedAt)
                                         : PersianDateTime::jalaliDateTimeIsolated(p.receivedAt));
             },
         .flex = 2,
         .ltr = true},
        {.label = QString::fromUtf8(payments_texts::kColumnMethod),
         .cell =
             [context](const PaymentListItem &p) {
                 return DeskListCell::badge(paymentMethodBadge(p.displayMethod(), false, context));
             },
         .width = 128},
        {.label = amountHeader,
         .cell =
             [compact, currency](const PaymentListItem &p) {
                 // The lambda holds its own copies of `compact` and `currency`, because it runs
                 // after this function has returned.
                 return DeskListCell(compact ? MoneyFormat::grouped(p.amount)
                                             : MoneyFormat::format(p.amount, currency));
             },
         .width = 156,
         .ltr = true},
        {.label = QString::fromUtf8(payments_texts::kColumnState),
         .cell =
             [context](const PaymentListItem &p) {
                 return DeskListCell::badge(paymentSaveBadge(p.saveState, context));
             },
         .width = 120},
        {.label = QString::fromUtf8(payments_texts::kColumnReceiver),
         .cell = [](const PaymentListItem &p) { return DeskListCell(orDash(p.receivedByName)); },
         .flex = 1},
        // Money to return names whom it goes back to.
        {.label = QString::fromUtf8(payments_texts::kColumnLinked),
         .cell =
             [](const PaymentListItem &p) {
                 // A name of blanks alone trims to nothing and falls through to the ordinary link
                 // label, so the cell does not look empty.
                 if (p.saveState.kind == PaymentSaveKind::toReturn && p.patientName
                     && !p.patientName->trimmed().isEmpty())
                     return DeskListCell(*p.patientName);
                 return DeskListCell(p.linkedToLabel());
             },
         .flex = 1},
    };
}

}  // namespace navira
