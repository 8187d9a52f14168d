/*
 * Turns payments into two printable HTML pages: a sheet for one payment and a report over a list.
 * Both builders append to a PageLines, start with writeHead, which leaves the body open, and write
 * the closing tags themselves before they return the text. The receipt takes its table from
 * paymentReceiptRows and its credit note from paymentReceiptCreditSentence; both give plain text,
 * so escaping is left to the place where the builder puts them into the page. The report takes its
 * sums and its rows from the items passed in, and nothing is kept between calls.
 */
#include "features/payments/domain/payment_printouts.h"

#include "core/errors/desk_exception.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/money_words.h"
#include "core/l10n/persian_numerals.h"
#include "core/printing/print_page.h"
#include "core/time/persian_date_time.h"
#include "features/payments/domain/payment_mirror.h"
#include "features/payments/payments_texts.h"

namespace navira {

namespace {

// Goes into both pages ahead of the page's own style, so a rule of equal weight in the own style
// wins over one here. Cells align right for the right-to-left page; .num turns a cell left to
// right and keeps it on one line, so figures and times are neither reordered nor wrapped.
constexpr const char *kCommonStyle
    = "body{font-family:Tahoma,\"Ravi\",sans-serif;color:#111;margin:24px;}h1{font-size:17px;"
      "margin:0 0 2px;} .sub{font-size:11px;color:#555;margin:0 0 6px;}h2{font-size:13px;"
      "margin:18px 0 6px;border-bottom:1px solid #999;padding-bottom:3px;}table{width:100%;"
      "border-collapse:collapse;font-size:11px;margin-top:6px;}th,td{border:1px solid #ccc;"
      "padding:4px 6px;text-align:right;}th{background:#f2f2f2;font-weight:700;}.num{direction:"
      "ltr;text-align:center;white-space:nowrap;}.muted{color:#777;}.head{display:flex;"
      "justify-content:space-between;align-items:flex-end;}@media print{body{margin:8mm;}}";
// The .section h2 rule takes back the border and padding that the shared h2 sets, since the note
// and proof headings are smaller than the report's.
constexpr const char *kReceiptStyle
    = ".amount{text-align:center;margin:20px 0;}.amount .v{font-size:26px;font-weight:800;"
      "direction:ltr;}.amount .l{font-size:11px;color:#555;}.credit-note{text-align:center;"
      "font-size:11px;color:#555;margin:6px 0 0;}.rows{margin-top:12px;}.rows tr "
      "td:first-child{color:#555;width:130px;}.section{margin-top:16px;}.section h2{font-size:"
      "12px;border:0;padding:0;margin:0 0 6px;}";
constexpr const char *kReconciliationStyle
    = ".total{font-weight:700;font-size:13px;}.band{border:1px solid #d8bb6a;background:#fdf7e8;"
      "border-radius:4px;padding:8px 10px;font-size:11px;margin:0 0 14px;}";

// The text constants are narrow UTF-8 strings, so they have to be decoded as UTF-8 before they are
// joined with other text.
QString t(const char *text)
{
    return QString::fromUtf8(text);
}

QString esc(const QString &text)
{
    return PrintPage::escape(text);
}

// Names, notes and references: whatever direction marks they carry stay inside them.
QString data(const QString &text)
{
    return PrintPage::isolated(text);
}

// A page written line by line, each line ending in a line feed.
class PageLines
{
public:
    // Each << ends a line, so pieces that belong on one line are joined with + first; + binds
    // tighter than <<, which lets the builders write this without parentheses.
    PageLines &operator<<(const QString &line)
    {
        m_text += line;
        m_text += QLatin1Char('\n');
        return *this;
    }
    PageLines &operator<<(const char *line) { return *this << QString::fromUtf8(line); }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Expects a plain title and escapes it here, so a caller must not pass one already escaped. The
// body tag stays open for the caller to close.
void writeHead(PageLines &page, const QString &title, const char *ownStyle)
{
    page << "<!doctype html><html dir=\"rtl\" lang=\"fa\"><head>"
         << "<meta charset=\"utf-8\">"
         << QStringLiteral("<title>") + esc(title) + QStringLiteral("</title>") << "<style>"
         << kCommonStyle << ownStyle << "</style></head><body>";
}

// The amount with the clinic's unit: "۱۲٬۰۰۰ تومان".
QString moneyText(qint64 amount, const QString &currency)
{
    return MoneyFormat::format(amount, currency);
}

// For counts and the list limit, which are not money and so bypass MoneyFormat.
QString withoutSeparator(qint64 value)
{
    return PersianNumerals::toPersian(value);
}

}  // namespace

// Method and time are present for each payment; the other rows appear when their value is known,
// so the table has two to five rows. Values are unescaped, and a caller that writes HTML has to
// escape them.
PaymentReceiptRows paymentReceiptRows(const PaymentListItem &item)
{
    PaymentReceiptRows rows;
    rows.emplace_back(t(payments_texts::kRowMethod), paymentMethodLabel(item.displayMethod()));
    rows.emplace_back(t(payments_texts::kRowReceivedAt),
                      PersianDateTime::jalaliDateTimeIsolated(item.receivedAt));
    if (item.receivedByName)
        rows.emplace_back(t(payments_texts::kRowReceiver), *item.receivedByName);
    if (item.patientName)
        rows.emplace_back(t(payments_texts::kRowPatient), *item.patientName);
    // One link row at most: a payment that has both an appointment and an invoice is shown as
    // linked to the appointment.
    if (item.appointmentId)
        rows.emplace_back(t(payments_texts::kRowLinked), t(payments_texts::kLinkedAppointment));
    else if (item.invoiceId)
        rows.emplace_back(t(payments_texts::kRowLinked), t(payments_texts::kLinkedInvoice));
    return rows;
}

// Has three outcomes: empty without credit, a fixed sentence when credit covers the whole amount,
// and otherwise a split. With amount 12,000 and credit 3,000 it names 3,000 as credit and 12,000 -
// 3,000 = 9,000 as received by the payment's method.
QString paymentReceiptCreditSentence(const PaymentListItem &item, const QString &currency)
{
    if (item.creditAmount <= 0)
        return {};
    if (item.creditAmount == item.amount)
        return t(payments_texts::kCreditWhole);
    // Uses method rather than displayMethod, because this part names how the remainder beside the
    // credit was paid. The pieces bring their own spaces, except the one added between the unit
    // and the method.
    return t(payments_texts::kCreditPartStart) + moneyText(item.creditAmount, currency)
           + t(payments_texts::kCreditPartMiddle)
           + moneyText(item.amount - item.creditAmount, currency) + QLatin1Char(' ')
           + paymentMethodLabel(item.method) + t(payments_texts::kCreditPartEnd);
}

QString buildPaymentReceiptHtml(const PaymentListItem &item,
                                const QString &clinicName,
                                const QString &currency,
                                Instant printedAt)
{
    // Checked before anything is built, so a refused item gives the caller an exception and no
    // partial page.
    if (!item.canPrint())
        throw DeskStateException(t(payments_texts::kNotPrintable));
    // The item itself chooses its title, reference, reference label and disclosure, so the same
    // layout serves the provisional sheet and the final receipt.
    const QString title = item.printTitle();
    const QString reference = item.printReference();
    PageLines page;
    writeHead(page, title + QStringLiteral(" — ") + reference, kReceiptStyle);
    // Two columns: title and print time, then clinic and reference. An empty clinic name writes an
    // empty line in place of its div, which leaves the nesting of the divs unchanged.
    page << "<div class=\"head\">" << QStringLiteral("<div><h1>") + esc(title) + "</h1>"
         << QStringLiteral("<div class=\"sub\">") + esc(t(payments_texts::kPrintedAt))
                + esc(PersianDateTime::jalaliDateTimeIsolated(printedAt)) + "</div></div>"
         << "<div style=\"text-align:left\">"
         << (clinicName.isEmpty() ? QString()
                                  : QStringLiteral("<div class=\"sub\">") + data(clinicName)
                                        + QStringLiteral("</div>"))
         << QStringLiteral("<div class=\"sub\">") + esc(item.referenceLabel())
                + QStringLiteral(": ") + data(reference) + QStringLiteral("</div></div>")
         << "</div><hr>";
    // The figure and its unit are separate lines of the block here, so the figure is grouped
    // without a unit instead of going through moneyText. The block stays open until after the
    // credit note.
    page << "<div class=\"amount\">"
         << QStringLiteral("<div class=\"l\">") + t(payments_texts::kAmountReceived) + "</div>"
         << QStringLiteral("<div class=\"v\">") + esc(MoneyFormat::grouped(item.amount)) + "</div>"
         << QStringLiteral("<div class=\"l\">") + esc(moneyUnitWord(currency)) + "</div>";
    // The same condition under which the sentence is not empty, so no empty note is written.
    if (item.creditAmount > 0) {
        page << QStringLiteral("<div class=\"credit-note\">")
                    + esc(paymentReceiptCreditSentence(item, currency)) + "</div>";
    }
    page << "</div>";
    page << "<table class=\"rows\">";
    for (const auto &[label, value] : paymentReceiptRows(item))
        page << QStringLiteral("<tr><td>") + esc(label) + "</td><td>" + data(value) + "</td></tr>";
    page << "</table>";
    if (item.note) {
        page << QStringLiteral("<div class=\"section\"><h2>") + t(payments_texts::kNoteSection)
                    + "</h2>"
             << QStringLiteral("<div>") + data(*item.note) + "</div></div>";
    }
    // Either value opens the section and each line is then tested by itself, so the heading never
    // stands without a line below it.
    if (item.referenceCode || item.cardLastFour) {
        page << QStringLiteral("<div class=\"section\"><h2>") + t(payments_texts::kProofSection)
                    + "</h2>";
        const QString proofLine
            = QStringLiteral("<div class=\"sub\" style=\"direction:ltr;text-align:right\">");
        // A code is copied and read out as it stands: its own digits, in its own order.
        if (item.referenceCode) {
            page << QStringLiteral("<div class=\"sub\">") + t(payments_texts::kTrackingCode)
                        + data(*item.referenceCode) + "</div>";
        }
        // The whole line is set left to right so that the mask and the digits keep their order;
        // the digits are shown in Persian, unlike the tracking code above.
        if (item.cardLastFour) {
            page << proofLine + t(payments_texts::kCardPrefix)
                        + esc(PersianNumerals::toPersian(*item.cardLastFour)) + "</div>";
        }
        page << "</div>";
    }
    page << "<hr>" << QStringLiteral("<p class=\"sub\">") + esc(item.printDisclosure()) + "</p>"
         << "</body></html>";
    return page.text();
}

QString buildPaymentReconciliationHtml(const std::vector<PaymentListItem> &items,
                                       const QString &clinicName,
                                       qint64 totalCount,
                                       bool truncated,
                                       const QString &currency,
                                       Instant preparedAt)
{
    // Formatted once, so the document title and the subtitle show the same moment in the same
    // form.
    const QString prepared = PersianDateTime::jalaliDateTimeIsolated(preparedAt);
    PageLines page;
    writeHead(page,
              t(payments_texts::kReconciliationTitle) + QStringLiteral(" — ") + prepared,
              kReconciliationStyle);
    page << QStringLiteral("<h1>") + t(payments_texts::kReconciliationTitle) + "</h1>";
    QString subtitle;
    if (!clinicName.isEmpty())
        subtitle = data(clinicName) + l10n_texts::kJoin;
    // Counts the items on this page, not totalCount. For 40 filtered items from a clinic with
    // 12,500 payments this says 40, and the 12,500 appears in the band alone, when the list is
    // truncated.
    subtitle += t(payments_texts::kPreparedAt) + esc(prepared) + l10n_texts::kJoin
                + withoutSeparator(qint64(items.size())) + t(payments_texts::kPaymentsUnit);
    // The subtitle was escaped piece by piece above; escaping it again would show an ampersand in
    // a clinic name as its entity.
    page << QStringLiteral("<p class=\"sub\">") + subtitle + "</p>";
    if (truncated) {
        page << QStringLiteral("<div class=\"band\">") + t(payments_texts::kBandStart)
                    + withoutSeparator(kPaymentListLimit) + t(payments_texts::kBandMiddle)
                    + withoutSeparator(totalCount) + t(payments_texts::kBandEnd) + "</div>";
    }
    // The %1 is the column span, filled in for each table: 2 for the totals, 6 for the details. It
    // must match the number of header cells, or the row will not span its table.
    const QString emptyRow = QStringLiteral("<tr><td colspan=\"%1\" class=\"muted\">")
                             + t(payments_texts::kNoPayments) + QStringLiteral("</td></tr>");
    page << QStringLiteral("<h2>") + t(payments_texts::kByMethod) + "</h2>"
         << QStringLiteral("<table><tr><th>") + t(payments_texts::kColumnMethod)
                + "</th><th class=\"num\">" + t(payments_texts::kColumnAmount) + "</th></tr>";
    // Totals and grand total are computed from the same items as the rows, so on a truncated list
    // they cover the listed part, as the band says.
    const PaymentMethodTotals totals = paymentsMethodTotals(items);
    for (const auto &[method, total] : totals) {
        page << QStringLiteral("<tr><td>") + esc(paymentMethodLabel(method))
                    + "</td><td class=\"num\">" + esc(MoneyFormat::sum(total, currency))
                    + "</td></tr>";
    }
    if (totals.empty())
        page << emptyRow.arg(2);
    // Written even when there are no method rows, so an empty report still ends its first table
    // with a total.
    page << QStringLiteral("<tr><td class=\"total\">") + t(payments_texts::kGrandTotal)
                + "</td><td class=\"num total\">"
                + esc(MoneyFormat::sum(paymentsGrandTotal(items), currency)) + "</td></tr>"
         << "</table>";
    page << QStringLiteral("<h2>") + t(payments_texts::kDetails) + "</h2>"
         << QStringLiteral("<table><tr><th>") + t(payments_texts::kColumnTime) + "</th><th>"
                + t(payments_texts::kColumnPatient) + "</th><th>" + t(payments_texts::kColumnMethod)
                + "</th><th class=\"num\">" + t(payments_texts::kColumnAmount) + "</th><th>"
                + t(payments_texts::kColumnState) + "</th><th>" + t(payments_texts::kColumnLinked)
                + "</th></tr>";
    // Rows keep the order of the items passed in; nothing is sorted here. The time uses the form
    // without isolation because the .num cell already sets its direction, and a missing patient
    // name becomes a dash.
    for (const PaymentListItem &item : items) {
        page << QStringLiteral("<tr><td class=\"num\">")
                    + esc(PersianDateTime::jalaliDateTime(item.receivedAt)) + "</td><td>"
                    + data(item.patientName.value_or(t(payments_texts::kNone))) + "</td><td>"
                    + esc(paymentMethodLabel(item.displayMethod())) + "</td><td class=\"num\">"
                    + esc(moneyText(item.amount, currency)) + "</td><td>"
                    + esc(item.saveState.label) + "</td><td>" + esc(item.linkedToLabel())
                    + "</td></tr>";
    }
    if (items.empty())
        page << emptyRow.arg(6);
    page << "</table>"
         << QStringLiteral("<p class=\"sub\">") + t(payments_texts::kReconciliationFooter) + "</p>"
         << "</body></html>";
    return page.text();
}

}  // namespace navira
