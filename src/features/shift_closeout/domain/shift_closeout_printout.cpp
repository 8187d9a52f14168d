/*
 * Turns one shift report into a complete HTML page for paper, taking its figures and names from
 * that report alone. buildShiftCloseoutHtml collects fragments in a list from top to bottom: head
 * with inline style, title lines, verdict band, receipts, open work, hand-off notes and footer.
 * Fixed wording enters through u() without escaping, while texts and numbers of the report pass
 * through esc(), data() or printedCount(). The band's colour, label and disclosure all derive from
 * the same verdict, so they cannot disagree. The fragments become lines of text only at the very
 * end.
 */
#include "features/shift_closeout/domain/shift_closeout_printout.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/printing/print_page.h"
#include "core/time/persian_date_time.h"
#include "features/shift_closeout/shift_closeout_texts.h"

#include <QStringList>

namespace navira {

namespace {

namespace t = shift_closeout_texts;

// Kept inline so that the page needs no other file when it is printed. The class names are a
// contract with the markup below: "band" is combined with the word from shiftCloseoutBandClass,
// and "num" sets left-to-right direction so that times and amounts keep their order inside the
// right-to-left page. The last brace closes the print media block.
constexpr const char *kShiftReportStyle
    = "body{font-family:Tahoma,\"Ravi\",sans-serif;color:#111;margin:24px;}h1{font-size:17px;"
      "margin:0 0 2px;} .sub{font-size:11px;color:#555;margin:0 0 14px;}h2{font-size:13px;"
      "margin:18px 0 6px;border-bottom:1px solid #999;padding-bottom:3px;}table{width:100%;"
      "border-collapse:collapse;font-size:11px;}th,td{border:1px solid #ccc;padding:4px 6px;"
      "text-align:right;}th{background:#f2f2f2;font-weight:700;}.num{direction:ltr;text-align:"
      "center;white-space:nowrap;}.muted{color:#777;} .total{font-weight:700;font-size:13px;}"
      ".band{border:1px solid #999;border-radius:4px;padding:8px 10px;font-size:11px;margin:0 0 "
      "14px;line-height:1.7;}.band.ok{background:#f1f8f2;border-color:#8fbf95;}.band.warn{"
      "background:#fdf7e8;border-color:#d8bb6a;}.band.bad{background:#fdf0ef;border-color:"
      "#d09490;}.verdict{font-weight:700;font-size:12px;}@media print{body{margin:8mm;}}";

// The result goes into the markup as it is, so only the fixed texts and the style belong here; a
// value from the report must take esc() or data() instead.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QString esc(const QString &text)
{
    return PrintPage::escape(text);
}

// Names and notes: whatever direction marks they carry stay inside them.
QString data(const QString &text)
{
    return PrintPage::isolated(text);
}

// Counts as people read them on paper too: Persian digits.
QString printedCount(qint64 value)
{
    return PersianNumerals::toPersian(value);
}

// Appends a heading and a two-column table to the page, with the rows in the order given. An empty
// list would still print the heading and the column titles, so the callers test for that first.
void appointmentRows(QStringList &page,
                     const char *heading,
                     const std::vector<AppointmentDemo> &rows,
                     const QString &zone)
{
    page << QStringLiteral("<h2>") + u(heading) + QStringLiteral("</h2>")
         << QStringLiteral("<table><tr><th class=\"num\">") + u(t::kColumnTime)
                + QStringLiteral("</th><th>") + u(t::kColumnPatient) + QStringLiteral("</th></tr>");
    for (const AppointmentDemo &row : rows) {
        // The start is shown as the clinic's time in the given zone, not the workstation's; an
        // appointment without one gets the fixed no-time text, so the row keeps both cells.
        page << QStringLiteral("<tr><td class=\"num\">")
                    + esc(row.clinicStartHm(zone).value_or(u(t::kNoTime)))
                    + QStringLiteral("</td><td>") + data(row.patientName)
                    + QStringLiteral("</td></tr>");
    }
    page << QStringLiteral("</table>");
}

}  // namespace

// The words must match the ".band.ok", ".band.warn" and ".band.bad" rules of the style. The switch
// has no default, which lets a compiler warn when a new state is added; until it gets its own
// case, such a state would come out as "ok".
QString shiftCloseoutBandClass(CloseoutSyncState verdict)
{
    switch (verdict) {
        case CloseoutSyncState::conflicted:
            return QStringLiteral("bad");
        case CloseoutSyncState::pending:
            return QStringLiteral("warn");
        case CloseoutSyncState::settled:
            break;
    }
    return QStringLiteral("ok");
}

QString buildShiftCloseoutHtml(const ShiftCloseoutReport &report)
{
    const QString dayText = PersianDateTime::jalaliDate(report.day);
    // Each item streamed into this list ends up on its own line, while parts joined with + stay
    // together on one line.
    QStringList page;
    page << QStringLiteral("<!doctype html><html dir=\"rtl\" lang=\"fa\"><head>")
         << QStringLiteral("<meta charset=\"utf-8\">")
         << QStringLiteral("<title>") + u(t::kReportTitle) + QStringLiteral(" — ") + esc(dayText)
                + QStringLiteral("</title>")
         << QStringLiteral("<style>") << u(kShiftReportStyle)
         << QStringLiteral("</style></head><body>")
         << QStringLiteral("<h1>") + u(t::kReportTitle) + QStringLiteral("</h1>");

    // Clinic and date are printed in every case; location and operator bring their own separator
    // or label with them, so an empty one leaves no stray dash behind.
    QString subtitle = data(report.clinicName);
    if (!report.locationName.isEmpty())
        subtitle += QStringLiteral(" — ") + data(report.locationName);
    subtitle += l10n_texts::kJoin + esc(dayText);
    if (!report.operatorName.isEmpty())
        subtitle += l10n_texts::kJoin + u(t::kHandedOverBy) + data(report.operatorName);
    page << QStringLiteral("<p class=\"sub\">") + subtitle + QStringLiteral("</p>");

    // With 3 queued changes and no conflict or rejection the band is "warn"; a single rejected
    // action makes it "bad", however many are queued.
    page << QStringLiteral("<div class=\"band ") + shiftCloseoutBandClass(report.verdict())
                + QStringLiteral("\">")
         << QStringLiteral("<div class=\"verdict\">") + u(t::kVerdictPrefix)
                + esc(report.verdictLabel()) + QStringLiteral("</div>")
         << QStringLiteral("<div>") + esc(report.syncDisclosure()) + QStringLiteral("</div>")
         << QStringLiteral("<div class=\"muted\">") + u(t::kPrintQueued)
                + printedCount(report.queuedCount) + l10n_texts::kJoin + u(t::kPrintConflicts)
                + printedCount(report.conflictCount) + l10n_texts::kJoin + u(t::kPrintRejected)
                + printedCount(report.rejectedCount) + l10n_texts::kJoin + u(t::kPrintLastSync)
                + esc(report.lastSyncLabel) + QStringLiteral("</div>")
         << QStringLiteral("</div>");

    page << QStringLiteral("<h2>") + u(t::kReceiptsToday) + QStringLiteral("</h2>")
         << QStringLiteral("<table><tr><th>") + u(t::kColumnMethod)
                + QStringLiteral("</th><th class=\"num\">") + u(t::kColumnAmount)
                + QStringLiteral("</th></tr>");
    // A method's total is none when its sum left the integer range; it is handed to tomanSum as an
    // optional, not replaced by zero here.
    for (const auto &[method, total] : report.payments.methodTotals) {
        page << QStringLiteral("<tr><td>") + esc(paymentMethodLabel(method))
                    + QStringLiteral("</td><td class=\"num\">") + esc(MoneyFormat::tomanSum(total))
                    + QStringLiteral("</td></tr>");
    }
    // The filler row spans both columns. The grand total row follows either way, so the table is
    // never without a figure.
    if (report.payments.methodTotals.empty()) {
        page << QStringLiteral("<tr><td colspan=\"2\" class=\"muted\">") + u(t::kPrintNoReceipts)
                    + QStringLiteral("</td></tr>");
    }
    page << QStringLiteral("<tr><td class=\"total\">") + u(t::kGrandTotal)
                + QStringLiteral("</td><td class=\"num total\">")
                + esc(MoneyFormat::tomanSum(report.payments.grandTotal))
                + QStringLiteral("</td></tr>")
         << QStringLiteral("</table>");
    // Tells the reader that the figures above may still change with a sync; left out when no
    // receipt is pending.
    if (report.payments.pendingCount > 0) {
        page << QStringLiteral("<p class=\"sub\">") + printedCount(report.payments.pendingCount)
                    + u(t::kPrintUnsyncedReceipts) + QStringLiteral("</p>");
    }

    page << QStringLiteral("<h2>") + u(t::kOpenWork) + QStringLiteral("</h2>");
    const DayAttention &attention = report.attention;
    // The opposite of isClean(), so the sentence about nothing being open appears just when the
    // report is clean. With no open item but 7 of 8 appointments decided, the table is still
    // printed, with zeros in its four fixed rows.
    if (report.openItemCount() > 0 || attention.decided != attention.total) {
        const auto countRow = [](const char *label, qint64 count) {
            return QStringLiteral("<tr><td>") + u(label) + QStringLiteral("</td><td class=\"num\">")
                   + printedCount(count) + QStringLiteral("</td></tr>");
        };
        page << QStringLiteral("<table><tr><th>") + u(t::kColumnItem)
                    + QStringLiteral("</th><th class=\"num\">") + u(t::kColumnCount)
                    + QStringLiteral("</th></tr>")
                    + countRow(t::kRowOverdue, qint64(attention.overdue.size()))
                    + countRow(t::kRowUnpaid, qint64(attention.unpaid.size()))
                    + countRow(t::kRowConflicts, report.conflictCount)
                    + countRow(t::kRowRejected, report.rejectedCount)
                    // Rare, so told only when there is any.
                    + (report.payments.toReturnCount > 0
                           ? countRow(t::kRowMoneyToReturn, report.payments.toReturnCount)
                           : QString())
                    + QStringLiteral("</table>");
        // The table above gives only the counts; these lists name the patients behind them, and a
        // list without entries gets no heading.
        if (!attention.overdue.empty())
            appointmentRows(page, t::kOverdueHeading, attention.overdue, report.timeZone);
        if (!attention.unpaid.empty())
            appointmentRows(page, t::kUnpaidHeading, attention.unpaid, report.timeZone);
    } else {
        page << QStringLiteral("<p>") + u(t::kNothingOpen) + QStringLiteral("</p>");
    }

    page << QStringLiteral("<h2>") + u(t::kHandoff) + QStringLiteral("</h2>");
    if (!report.handoffNotes.isEmpty()) {
        page << QStringLiteral("<ul>");
        // The notes arrive trimmed and without blank ones from closeoutHandoffNotes, so no empty
        // bullet can come from them.
        for (const QString &note : report.handoffNotes)
            page << QStringLiteral("<li>") + data(note) + QStringLiteral("</li>");
        page << QStringLiteral("</ul>");
    } else {
        page << QStringLiteral("<p class=\"muted\">") + u(t::kPrintNoNotes)
                    + QStringLiteral("</p>");
    }
    // The time is that of the report, not of printing, so printing the same report again later
    // gives the same page. The disclosure is repeated from the band.
    page << QStringLiteral("<p class=\"sub\">") + u(t::kPreparedAt)
                + esc(PersianDateTime::jalaliDateTime(report.generatedAt)) + l10n_texts::kJoin
                + esc(report.syncDisclosure()) + QStringLiteral("</p>")
         << QStringLiteral("</body></html>");
    // join() puts line breaks only between items, so the last one is added by hand.
    return page.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace navira
