#pragma once

// The waitlist's vocabularies (priorities, statuses, sources, contact channels and outcomes) with
// their Persian labels, the order of the active list, the weekday and day-part tables the screens
// offer, and the one-line summaries of an entry's preferences.

#include "core/db/tables/waitlist_tables.h"
#include "foundation/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace navira {

using WaitlistEntry = db::WaitlistEntry;
using WaitlistContactAttempt = db::WaitlistContactAttempt;

inline constexpr const char *kWaitlistEntityType = "waitlist_entry";

// Place in the active list: "URGENT" 0, "HIGH" 1, "NORMAL" 2, "LOW" 3, any other code 2.
int waitlistPriorityRank(const QString &priority);
QString waitlistPriorityLabelFa(const QString &priority);
QString waitlistStatusLabelFa(const QString &status);
QString waitlistSourceLabelFa(const QString &source);
QString waitlistContactChannelLabelFa(const QString &channel);
QString waitlistContactOutcomeLabelFa(const QString &outcome);

// "ACTIVE", "CONTACTED" and "OFFERED": the entry is on the list.
bool isWaitlistStatusActive(const QString &status);

// Priority rank, then position, then local creation (oldest first); stable.
void sortWaitlistEntries(std::vector<WaitlistEntry> &entries);

// What the screens offer, in their order.
inline const QStringList kWaitlistPriorities = {QStringLiteral("URGENT"),
                                                QStringLiteral("HIGH"),
                                                QStringLiteral("NORMAL"),
                                                QStringLiteral("LOW")};
inline const QStringList kWaitlistSources = {QStringLiteral("PHONE"),
                                             QStringLiteral("WEBSITE"),
                                             QStringLiteral("IN_PERSON"),
                                             QStringLiteral("REFERRAL"),
                                             QStringLiteral("SOCIAL_MEDIA"),
                                             QStringLiteral("OTHER")};
inline const QStringList kWaitlistContactChannels
    = {QStringLiteral("PHONE"), QStringLiteral("SMS"), QStringLiteral("EMAIL")};
inline const QStringList kWaitlistContactOutcomes = {QStringLiteral("NO_ANSWER"),
                                                     QStringLiteral("REACHED"),
                                                     QStringLiteral("VOICEMAIL"),
                                                     QStringLiteral("CALLBACK_REQUESTED"),
                                                     QStringLiteral("WRONG_NUMBER"),
                                                     QStringLiteral("DECLINED")};
inline const QString kWaitlistDefaultSource = QStringLiteral("IN_PERSON");
inline const QString kWaitlistDefaultPriority = QStringLiteral("NORMAL");
inline const QString kWaitlistDeclinedOutcome = QStringLiteral("DECLINED");

// Weekday numbers run 0 = Monday .. 6 = Sunday; the screens show them from Saturday.
struct WaitlistWeekday
{
    int number;
    QString label;
};
const std::array<WaitlistWeekday, 7> &waitlistWeekdaysFromSaturday();
// The labels of `days` in the order from Saturday.
QStringList waitlistWeekdayLabels(const std::set<int> &days);

// The preferred weekdays of `preferred_weekdays_json`: the numeric items of a JSON list, each
// truncated to an integer; anything else (not a list, not JSON) gives none.
std::set<int> waitlistPreferredWeekdays(const WaitlistEntry &entry);
std::set<int> waitlistWeekdaysOfJson(const QString &json);

// The parts of the day the entry form offers, each a window from a start to an end time.
enum class WaitlistDayPart { morning, midday, evening };
struct WaitlistDayPartWindow
{
    WaitlistDayPart part;
    QString label;
    QTime start;
    QTime end;
};
const std::array<WaitlistDayPartWindow, 3> &waitlistDayParts();
// One continuous span over the chosen parts: the earliest start to the latest end; none when no
// part is chosen.
std::optional<std::pair<QTime, QTime>> waitlistDayPartsSpan(const std::set<WaitlistDayPart> &parts);
// "HH:mm" with two Latin digits each.
QString waitlistTimeText(QTime time);

// The row summary of the list, its parts joined by "، ": the standing offer, the therapist, the
// days, the hours, the last wanted date and the notes. Dates and times in the clinic zone.
QString waitlistRowSummary(const WaitlistEntry &entry);
// The preferences line of the detail header: the therapist (or none preferred), the days, the
// hours and the last wanted date.
QString waitlistHeaderPreferences(const WaitlistEntry &entry);

// What the log-contact dialog returns.
struct WaitlistContactDraft
{
    QString channel;
    QString outcome;
    QString note;
    bool operator==(const WaitlistContactDraft &) const = default;
};
// A "DECLINED" contact needs a note that is not blank.
bool waitlistContactNeedsNote(const WaitlistContactDraft &draft);

// The entry form's state and its rules (the day parts, exact mode, the weekdays), kept apart from
// the widgets so that the rules are plain values.
struct WaitlistFormState
{
    std::optional<QString> therapistId;
    QString source = kWaitlistDefaultSource;
    QString priority = kWaitlistDefaultPriority;
    std::set<int> weekdays;
    std::set<WaitlistDayPart> parts;
    bool exactRange = false;
    std::optional<QTime> timeFrom;
    std::optional<QTime> timeTo;
    std::optional<Instant> wantedUntil;

    // Adds or removes the part, leaves exact mode and sets both times from the chosen parts.
    void togglePart(WaitlistDayPart part);
    // Exact mode keeps the times the parts had set and forgets the parts.
    void enterExactRange();
    // Back to the parts: no part chosen and both times empty.
    void leaveExactRange();
    void toggleWeekday(int number);
    // Ascending, as the payload carries them.
    QList<int> sortedWeekdays() const;

    bool operator==(const WaitlistFormState &) const = default;
};

}  // namespace navira
