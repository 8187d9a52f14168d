/*
 * Puts a waitlist entry's stored codes, weekday JSON and time texts into Persian words, orders the
 * active list and applies the entry form's rules. The two summary lines share small part builders
 * that return nothing for an absent preference, so a joined line has no empty pieces. One day-part
 * table serves both directions: the form turns chosen parts into a start and an end time, and the
 * summaries turn such a pair back into part names. Changing a window therefore changes how entries
 * saved with the earlier hours read. Apart from the form state and the list sorted in place, the
 * functions only read what they are given.
 */
#include "features/waitlist/domain/waitlist_entry.h"

#include "core/l10n/bidi_text.h"
#include "core/l10n/persian_numerals.h"
#include "core/time/persian_date_time.h"
#include "features/waitlist/waitlist_texts.h"
#include "foundation/json/json.h"
#include "foundation/json/json_int64.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace navira {

namespace texts = waitlist_texts;

namespace {

struct CodeLabel
{
    // Both members only point at constants, so building a table on each call copies no text; a
    // label is copied only when its row matches.
    const char *code;
    const QString *label;
};

QString labelFrom(std::initializer_list<CodeLabel> table, const QString &code)
{
    // The comparison is exact, case included. A code the table lacks is returned as it stands, so
    // it shows raw instead of leaving a blank.
    for (const CodeLabel &row : table) {
        if (code == QLatin1String(row.code))
            return *row.label;
    }
    return code;
}

QString trimmedOrEmpty(const std::optional<QString> &text)
{
    // Missing and blank text both end up empty, which leaves the callers a single test.
    return text ? text->trimmed() : QString();
}

// The words of the day's parts when the hours are exactly the span of some following one
// another ("صبح", "ظهر، عصر"): the form stores a part as its window, and "ساعت ۰۰:۰۰–۱۲:۰۰" is
// not what the receptionist chose.
std::optional<QString> dayPartWords(const QString &start, const QString &end)
{
    QStringList words;
    QString reached;
    // Collects windows from the one that starts at the given hour, each beginning where the last
    // ended. 12:00–23:59 skips the morning, takes midday (reached 16:00), then evening (reached
    // 23:59) and returns both names. 12:00–15:00 also takes both, but no window ends at 15:00, so
    // the words are dropped and the caller prints the hours.
    for (const WaitlistDayPartWindow &window : waitlistDayParts()) {
        const QString from = waitlistTimeText(window.start);
        if (words.isEmpty() ? from != start : from != reached)
            continue;
        words << window.label;
        reached = waitlistTimeText(window.end);
        if (reached == end)
            return words.join(texts::kListSeparator);
    }
    return std::nullopt;
}

// The day's parts by name when the hours are theirs, else "ساعت" and the span, both read in
// Persian digits, when both ends are set.
std::optional<QString> hoursPart(const WaitlistEntry &entry)
{
    if (!entry.preferredTimeStart || !entry.preferredTimeEnd)
        return std::nullopt;
    // The day-part table is written in Latin digits, so hours stored in Persian digits must be
    // converted before they can equal its texts.
    const QString start = PersianNumerals::toLatin(entry.preferredTimeStart->trimmed());
    const QString end = PersianNumerals::toLatin(entry.preferredTimeEnd->trimmed());
    // Five characters cover "HH:mm", so "12:00:00" still matches the window text "12:00". The
    // fallback below gets the whole text.
    if (const std::optional<QString> words = dayPartWords(start.left(5), end.left(5)))
        return words;
    return texts::kHoursPrefix + BidiText::timeRange(start, end);
}

std::optional<QString> daysPart(const WaitlistEntry &entry)
{
    // Numbers without a row in the weekday table give no label, so an entry holding only such
    // numbers reads as having no preferred days.
    const QStringList labels = waitlistWeekdayLabels(waitlistPreferredWeekdays(entry));
    if (labels.isEmpty())
        return std::nullopt;
    return texts::kDaysPrefix + labels.join(texts::kListSeparator);
}

std::optional<QString> wantedUntilPart(const WaitlistEntry &entry)
{
    if (!entry.wantedUntil)
        return std::nullopt;
    return texts::kUntilPrefix + PersianDateTime::jalaliDate(*entry.wantedUntil);
}

}  // namespace

int waitlistPriorityRank(const QString &priority)
{
    // A lower rank sorts earlier. The codes are compared exactly, so "urgent" in lower case falls
    // through to 2, the rank of "NORMAL".
    if (priority == u"URGENT")
        return 0;
    if (priority == u"HIGH")
        return 1;
    if (priority == u"LOW")
        return 3;
    return 2;
}

QString waitlistPriorityLabelFa(const QString &priority)
{
    return labelFrom({{"URGENT", &texts::kPriorityUrgent},
                      {"HIGH", &texts::kPriorityHigh},
                      {"NORMAL", &texts::kPriorityNormal},
                      {"LOW", &texts::kPriorityLow}},
                     priority);
}

QString waitlistStatusLabelFa(const QString &status)
{
    return labelFrom({{"ACTIVE", &texts::kStatusActive},
                      {"CONTACTED", &texts::kStatusContacted},
                      {"OFFERED", &texts::kStatusOffered},
                      {"BOOKED", &texts::kStatusBooked},
                      {"DECLINED", &texts::kStatusDeclined},
                      {"EXPIRED", &texts::kStatusExpired},
                      {"CANCELLED", &texts::kStatusCancelled}},
                     status);
}

QString waitlistSourceLabelFa(const QString &source)
{
    return labelFrom({{"PHONE", &texts::kSourcePhone},
                      {"WEBSITE", &texts::kSourceWebsite},
                      {"IN_PERSON", &texts::kSourceInPerson},
                      {"REFERRAL", &texts::kSourceReferral},
                      {"SOCIAL_MEDIA", &texts::kSourceSocial},
                      {"OTHER", &texts::kSourceOther}},
                     source);
}

QString waitlistContactChannelLabelFa(const QString &channel)
{
    // The screens offer phone, SMS and email only; the in-app and push rows let attempts that
    // carry those codes read in words too.
    return labelFrom({{"PHONE", &texts::kChannelPhone},
                      {"SMS", &texts::kChannelSms},
                      {"EMAIL", &texts::kChannelEmail},
                      {"IN_APP", &texts::kChannelInApp},
                      {"PUSH", &texts::kChannelPush}},
                     channel);
}

QString waitlistContactOutcomeLabelFa(const QString &outcome)
{
    return labelFrom({{"REACHED", &texts::kOutcomeReached},
                      {"NO_ANSWER", &texts::kOutcomeNoAnswer},
                      {"VOICEMAIL", &texts::kOutcomeVoicemail},
                      {"CALLBACK_REQUESTED", &texts::kOutcomeCallback},
                      {"WRONG_NUMBER", &texts::kOutcomeWrongNumber},
                      {"DECLINED", &texts::kOutcomeDeclined}},
                     outcome);
}

bool isWaitlistStatusActive(const QString &status)
{
    // A status not named here, unknown ones included, counts as off the list. Slot matching for
    // entries ahead in the queue uses a narrower test that leaves out "OFFERED".
    return status == u"ACTIVE" || status == u"CONTACTED" || status == u"OFFERED";
}

void sortWaitlistEntries(std::vector<WaitlistEntry> &entries)
{
    // Position only decides within one rank: a "HIGH" entry at position 9 still comes before a
    // "NORMAL" one at position 1. Entries equal on all three keys keep their incoming order, so
    // sorting again does not shuffle them.
    std::stable_sort(
        entries.begin(), entries.end(), [](const WaitlistEntry &a, const WaitlistEntry &b) {
            const int rankA = waitlistPriorityRank(a.priority);
            const int rankB = waitlistPriorityRank(b.priority);
            if (rankA != rankB)
                return rankA < rankB;
            if (a.position != b.position)
                return a.position < b.position;
            return a.localCreatedAt < b.localCreatedAt;
        });
}

const std::array<WaitlistWeekday, 7> &waitlistWeekdaysFromSaturday()
{
    // Built on the first call and shared by reference afterwards. The row order is the display
    // order, while the numbers keep Monday as 0, so Saturday's 5 comes first.
    static const std::array<WaitlistWeekday, 7> days{{{5, texts::kSaturday},
                                                      {6, texts::kSunday},
                                                      {0, texts::kMonday},
                                                      {1, texts::kTuesday},
                                                      {2, texts::kWednesday},
                                                      {3, texts::kThursday},
                                                      {4, texts::kFriday}}};
    return days;
}

QStringList waitlistWeekdayLabels(const std::set<int> &days)
{
    QStringList labels;
    // Walks the table and not the set, because the set is ordered by number: {0, 5} must read
    // Saturday, then Monday.
    for (const WaitlistWeekday &day : waitlistWeekdaysFromSaturday()) {
        if (days.count(day.number) > 0)
            labels << day.label;
    }
    return labels;
}

std::set<int> waitlistWeekdaysOfJson(const QString &text)
{
    std::set<int> days;
    const std::optional<json::Json> parsed = json::tryParse(text.toUtf8());
    if (!parsed || !parsed->is_array())
        return days;
    for (const json::Json &item : *parsed) {
        // A weekday is 0..6 (or 1..7): anything far outside is no day at all.
        const std::optional<qint64> day = json::int64Of(item);
        // The bound is checked before the cast, so narrowing to int cannot change the value.
        // Repeated days collapse in the set, and an item that yields no integer is skipped without
        // losing the others.
        if (day && *day >= -1000 && *day <= 1000)
            days.insert(int(*day));
    }
    return days;
}

std::set<int> waitlistPreferredWeekdays(const WaitlistEntry &entry)
{
    return waitlistWeekdaysOfJson(entry.preferredWeekdaysJson);
}

const std::array<WaitlistDayPartWindow, 3> &waitlistDayParts()
{
    // Each window must start exactly where the one before it ends, because the summaries recognise
    // neighbouring parts by that equality. The last ends at 23:59 since QTime cannot hold 24:00.
    static const std::array<WaitlistDayPartWindow, 3> parts{
        {{WaitlistDayPart::morning, texts::kMorning, QTime(0, 0), QTime(12, 0)},
         {WaitlistDayPart::midday, texts::kMidday, QTime(12, 0), QTime(16, 0)},
         {WaitlistDayPart::evening, texts::kEvening, QTime(16, 0), QTime(23, 59)}}};
    return parts;
}

std::optional<std::pair<QTime, QTime>> waitlistDayPartsSpan(const std::set<WaitlistDayPart> &parts)
{
    // A gap between chosen parts is filled: morning and evening give 00:00–23:59, which the
    // summaries then name as all three parts.
    std::optional<std::pair<QTime, QTime>> span;
    for (const WaitlistDayPartWindow &window : waitlistDayParts()) {
        if (parts.count(window.part) == 0)
            continue;
        if (!span) {
            span = std::make_pair(window.start, window.end);
            continue;
        }
        span->first = std::min(span->first, window.start);
        span->second = std::max(span->second, window.end);
    }
    return span;
}

QString waitlistTimeText(QTime time)
{
    // Fixed width matters, as these texts are compared with the first five characters of the
    // stored hours: 9:05 must become "09:05". A plain "%1" keeps the digits Latin in every locale.
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString waitlistRowSummary(const WaitlistEntry &entry)
{
    QStringList parts;
    // Both conditions are needed: a slot start still present on an entry in another status is not
    // shown as a standing offer.
    if (entry.status == u"OFFERED" && entry.offeredSlotStartAt) {
        parts << texts::kOfferPrefix + PersianDateTime::jalaliDate(*entry.offeredSlotStartAt)
                     + QLatin1Char(' ') + PersianDateTime::timeHm(*entry.offeredSlotStartAt);
    }
    if (const QString therapist = trimmedOrEmpty(entry.preferredTherapistName);
        !therapist.isEmpty()) {
        parts << texts::kTherapistPrefix + therapist;
    }
    if (const std::optional<QString> days = daysPart(entry))
        parts << *days;
    if (const std::optional<QString> hours = hoursPart(entry))
        parts << *hours;
    if (const std::optional<QString> until = wantedUntilPart(entry))
        parts << *until;
    if (const QString notes = trimmedOrEmpty(entry.notes); !notes.isEmpty())
        parts << notes;
    return parts.join(texts::kSummarySeparator);
}

QString waitlistHeaderPreferences(const WaitlistEntry &entry)
{
    QStringList parts;
    const QString therapist = trimmedOrEmpty(entry.preferredTherapistName);
    // The therapist piece is written even when nobody is preferred, so unlike the row summary this
    // line has a piece for every entry. The offer and the notes are left out.
    parts << (therapist.isEmpty() ? texts::kNoPreferredTherapist
                                  : texts::kTherapistPrefix + therapist);
    if (const std::optional<QString> days = daysPart(entry))
        parts << *days;
    if (const std::optional<QString> hours = hoursPart(entry))
        parts << *hours;
    if (const std::optional<QString> until = wantedUntilPart(entry))
        parts << *until;
    return parts.join(texts::kSummarySeparator);
}

bool waitlistContactNeedsNote(const WaitlistContactDraft &draft)
{
    return draft.outcome == kWaitlistDeclinedOutcome && draft.note.trimmed().isEmpty();
}

void WaitlistFormState::togglePart(WaitlistDayPart part)
{
    // Hours typed in exact mode are overwritten below: with 09:00–10:30 entered, toggling midday
    // sets 12:00–16:00.
    exactRange = false;
    if (parts.count(part) > 0)
        parts.erase(part);
    else
        parts.insert(part);
    // The span is worked out again from the whole set, so removing a part shrinks it, and removing
    // the last one empties both times together.
    const std::optional<std::pair<QTime, QTime>> span = waitlistDayPartsSpan(parts);
    timeFrom = span ? std::optional<QTime>(span->first) : std::nullopt;
    timeTo = span ? std::optional<QTime>(span->second) : std::nullopt;
}

void WaitlistFormState::enterExactRange()
{
    exactRange = true;
    // A part left in the set would be merged into the span at the next toggle, although the exact
    // hours had replaced it.
    parts.clear();
}

void WaitlistFormState::leaveExactRange()
{
    exactRange = false;
    parts.clear();
    // With no part chosen the times must be empty too, the same state that toggling the last part
    // off leaves.
    timeFrom.reset();
    timeTo.reset();
}

void WaitlistFormState::toggleWeekday(int number)
{
    if (weekdays.count(number) > 0)
        weekdays.erase(number);
    else
        weekdays.insert(number);
}

QList<int> WaitlistFormState::sortedWeekdays() const
{
    QList<int> sorted;
    // std::set iterates in ascending order without duplicates, so copying is enough: Saturday (5)
    // ticked before Monday (0) still gives 0, 5.
    for (const int day : weekdays)
        sorted << day;
    return sorted;
}

}  // namespace navira
