/*
 * Builds the printed day schedule as one HTML string, without touching files or the printer.
 * Appointments are grouped by therapist id, each group is sorted by start and the groups by
 * therapist name; then come the heading, a summary line and one table per group. Text from the
 * data goes through the escaping or isolating helpers on its way into the markup, while fixed
 * labels are inserted as they are.
 */
#include "features/front_desk/domain/daily_schedule_page.h"

#include "core/domain/appointment_status_ui.h"

#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/printing/print_page.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "features/front_desk/front_desk_texts.h"

#include <algorithm>

namespace navira {

namespace texts = front_desk_texts;

namespace {

QString escaped(const QString &text)
{
    return PrintPage::escape(text);
}

// Names, file numbers and goals: whatever direction marks they carry stay inside them.
QString data(const QString &text)
{
    return PrintPage::isolated(text);
}

// Embedded in the page, so the printout needs no separate style file. Time cells run left to right
// to keep the start before the end on a right-to-left page. Keep the text within Latin-1, since it
// is read with fromLatin1.
const char *const kStyleSheet
    = "body{font-family:Tahoma,\"Ravi\",sans-serif;margin:24px;color:#111;}"
      "@media print{body{margin:8mm;}}"
      "h1{font-size:20px;margin:0 0 4px;}"
      ".sub{font-size:12px;color:#666;margin:0 0 16px;}"
      "h2{font-size:15px;margin:18px 0 6px;padding-bottom:4px;border-bottom:1px solid #999;}"
      "table{width:100%;border-collapse:collapse;font-size:12px;}"
      "th,td{border:1px solid #bbb;padding:4px 6px;text-align:right;}"
      "th{background:#eee;font-weight:bold;}"
      "td.time,th.time{direction:ltr;text-align:center;white-space:nowrap;}"
      "td.muted{color:#777;}";

QString hmIn(Instant instant, const QString &zone)
{
    return zonedWallParts(instant, zone).time;
}

// "HH:MM–HH:MM" in the clinic zone, Persian digits; "—" when the start cannot be placed.
QString timeSpan(const AppointmentDemo &appointment, const QString &zone)
{
    const std::optional<Instant> start = appointment.startInstant();
    if (!start)
        return texts::kNoValue;
    QString span = hmIn(*start, zone);
    // Without a usable end the start stands alone: "09:30" rather than "09:30–10:15", before the
    // digits are converted.
    if (const std::optional<Instant> end = appointment.endInstant())
        span += QStringLiteral("–") + hmIn(*end, zone);
    return PersianNumerals::toPersian(span);
}

QString rowOf(const AppointmentDemo &a, const QString &zone)
{
    // The six cells follow the header row written in dailyScheduleHtml, so a column added or moved
    // here must change there too. Payment shows a label for paid and the dash for every other
    // state.
    return QStringLiteral("<tr><td class=\"time\">") + escaped(timeSpan(a, zone))
           + QStringLiteral("</td><td>") + data(a.patientName)
           + QStringLiteral("</td><td class=\"muted\">") + data(a.fileNumber)
           + QStringLiteral("</td><td>") + data(a.sessionGoal) + QStringLiteral("</td><td>")
           + escaped(printedStatusLabel(a.rawStatus)) + QStringLiteral("</td><td>")
           + (a.payment == PaymentStateDemo::paid ? texts::kPrintPaid : texts::kNoValue)
           + QStringLiteral("</td></tr>");
}

}  // namespace

QString printedStatusLabel(const QString &rawStatus)
{
    // The result is plain text, not markup; rowOf escapes it, which matters for an unknown code
    // that comes through unchanged.
    return rawStatus.isEmpty() ? texts::kNoValue : statusCodeLabel(rawStatus);
}

QString dailyScheduleHtml(const std::vector<AppointmentDemo> &appointments,
                          const QString &zone,
                          QDate day,
                          const QString &locationName,
                          const std::map<QString, QString> &therapistNames)
{
    // Groups in the order of first appearance, then each by start (UTC ISO text of one form,
    // so text order is time order), then the groups by name as plain text.
    std::vector<std::pair<QString, std::vector<AppointmentDemo>>> groups;
    // Therapist ids T2, T1, T2 give two groups: T2 with two appointments, then T1 with one.
    for (const AppointmentDemo &appointment : appointments) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
            return g.first == appointment.therapistId;
        });
        // Growing the vector can invalidate iterators, so the one returned by insert is used from
        // here on.
        if (group == groups.end())
            group = groups.insert(groups.end(), {appointment.therapistId, {}});
        group->second.push_back(appointment);
    }
    const auto nameOf = [&](const QString &id) {
        const auto found = therapistNames.find(id);
        // An empty optional means the id is not in the map, which the heading shows as a dash; a
        // known therapist with an empty name keeps that empty name.
        return found == therapistNames.end() ? std::optional<QString>() : found->second;
    };
    for (auto &group : groups) {
        // Stable, so appointments with the same start keep the order they came in.
        std::stable_sort(group.second.begin(),
                         group.second.end(),
                         [](const auto &a, const auto &b) { return a.startAt < b.startAt; });
    }
    // A missing name compares as empty text and so comes before any non-empty one: "B", missing,
    // "A" becomes missing, "A", "B". Groups with equal names stay in order of first appearance.
    std::stable_sort(groups.begin(), groups.end(), [&](const auto &a, const auto &b) {
        return nameOf(a.first).value_or(QString()) < nameOf(b.first).value_or(QString());
    });

    const QString dayText = escaped(PersianDateTime::jalaliDate(day));
    QString html;
    html += QStringLiteral("<!doctype html><html dir=\"rtl\" lang=\"fa\"><head>\n");
    html += QStringLiteral("<meta charset=\"utf-8\">\n");
    html += QStringLiteral("<title>") + texts::kPrintTitle + QStringLiteral(" — ") + dayText
            + QStringLiteral("</title>\n");
    html += QStringLiteral("<style>") + QString::fromLatin1(kStyleSheet)
            + QStringLiteral("</style></head><body>\n");
    html += QStringLiteral("<h1>") + texts::kPrintTitle + QStringLiteral("</h1>\n");
    // The count is that of the whole list and equals the rows of all tables together, since each
    // appointment lands in exactly one group.
    html += QStringLiteral("<p class=\"sub\">") + dayText + l10n_texts::kJoin + data(locationName)
            + l10n_texts::kJoin + PersianNumerals::toPersian(qint64(appointments.size()))
            + QStringLiteral(" ") + texts::kPrintAppointments + QStringLiteral("</p>\n");
    // An empty list has no groups, so the page would hold the heading and a count of zero;
    // printDailySchedule returns before asking for such a page.
    for (const auto &[therapistId, rows] : groups) {
        html += QStringLiteral("<h2>") + data(nameOf(therapistId).value_or(texts::kNoValue))
                + QStringLiteral("</h2>\n");
        html += QStringLiteral("<table><tr><th class=\"time\">") + texts::kPrintTime
                + QStringLiteral("</th><th>") + texts::kPrintPatient + QStringLiteral("</th><th>")
                + texts::kPrintFile + QStringLiteral("</th><th>") + texts::kPrintGoal
                + QStringLiteral("</th><th>") + texts::kPrintStatus + QStringLiteral("</th><th>")
                + texts::kPrintPayment + QStringLiteral("</th></tr>\n");
        for (const AppointmentDemo &appointment : rows)
            html += rowOf(appointment, zone) + QStringLiteral("\n");
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

}  // namespace navira
