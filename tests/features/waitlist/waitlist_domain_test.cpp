// The waitlist's pure rules: which cached slots suit an entry on the clinic's wall clock (its
// boundaries, weekdays numbered from Monday, appointment types, ranking and the cap), the entries
// ahead that a slot suits too, the offer deadline, the entry form's day parts and weekdays, and
// the summaries of an entry's preferences.

#include "features/waitlist/domain/waitlist_entry.h"
#include "features/waitlist/domain/waitlist_matching.h"
#include "features/waitlist/waitlist_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace navira {
namespace {

namespace texts = waitlist_texts;

// Monday 2 March 2026, 08:30 in Tehran (UTC+03:30).
const Instant kMatchNow = *Instant::parseIso(QStringLiteral("2026-03-02T05:00:00Z"));
// The zone comes from its IANA name and not from the workstation's settings. A slot at 05:30 UTC
// below therefore reads as 09:00.
const QTimeZone kTehran("Asia/Tehran");

// The text has to be a valid ISO time, because the parsed result is read without a check.
Instant at(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// The defaults describe a free, in-person slot of 45 minutes with therapist-1, so a case spells
// out only what it is about. The length matters where an end time is checked.
BookableSlot slot(const char *id,
                  const char *startIso,
                  SlotStatus status = SlotStatus::free,
                  const char *therapist = "therapist-1",
                  const char *type = "IN_PERSON")
{
    BookableSlot s;
    s.id = QString::fromLatin1(id);
    s.therapistProfileId = QString::fromLatin1(therapist);
    s.startAt = at(startIso);
    s.durationMinutes = 45;
    s.status = status;
    s.appointmentType = QString::fromLatin1(type);
    return s;
}

// An entry without any preference: the empty weekday list checks no day, so each free slot ahead
// is an exact match until a test adds a wish.
WaitlistEntry entry(const char *id = "entry-1")
{
    WaitlistEntry e;
    e.id = QString::fromLatin1(id);
    e.status = QStringLiteral("ACTIVE");
    e.priority = QStringLiteral("NORMAL");
    e.preferredWeekdaysJson = QStringLiteral("[]");
    return e;
}

std::vector<QString> ids(const std::vector<WaitlistCandidate> &candidates)
{
    std::vector<QString> out;
    for (const WaitlistCandidate &c : candidates)
        out.push_back(c.slot.id);
    return out;
}

std::vector<WaitlistMismatch> missesOf(const WaitlistEntry &e, const BookableSlot &s)
{
    const std::vector<WaitlistCandidate> found
        = matchWaitlistCandidates(e, kMatchNow, {s}, kTehran);
    // An empty result means the slot was no candidate at all, while an empty list of misses means
    // a perfect fit. The value -1, which is no real mismatch, keeps the two apart, so a dropped
    // slot cannot pass for a fitting one.
    return found.empty() ? std::vector<WaitlistMismatch>{WaitlistMismatch(-1)}
                         : found.front().mismatches;
}

using M = WaitlistMismatch;

TEST(WaitlistMatching, EachPreferenceIsJudgedOnTheClinicsWallClock)
{
    struct Case
    {
        const char *name;
        std::function<void(WaitlistEntry &)> prefer;
        BookableSlot slot;
        std::vector<M> misses;
    };
    const auto hours = [](const char *from, const char *to) {
        return [from, to](WaitlistEntry &e) {
            if (from)
                e.preferredTimeStart = QString::fromLatin1(from);
            if (to)
                e.preferredTimeEnd = QString::fromLatin1(to);
        };
    };
    const auto days = [](const char *json) {
        return [json](WaitlistEntry &e) {
            e.preferredWeekdaysJson = QString::fromLatin1(json);
        };
    };
    const auto wants = [](const char *type) {
        return [type](WaitlistEntry &e) {
            e.preferredType = QString::fromLatin1(type);
        };
    };
    // The time window includes its start and excludes its end: 05:30 UTC is 09:00 and fits, 08:29
    // is 11:59 and fits, 08:30 is 12:00 and misses. Only the start of the slot counts, since the
    // one at 11:59 runs on until 12:44. Both the slot's type and the wanted type are compared
    // regardless of case, and the wanted one is trimmed too.
    const Case cases[] = {
        {"09:00 fits 09..12", hours("09:00", "12:00"), slot("a", "2026-03-02T05:30:00Z"), {}},
        {"11:59 fits 09..12", hours("09:00", "12:00"), slot("b", "2026-03-02T08:29:00Z"), {}},
        {"12:00 is past the end",
         hours("09:00", "12:00"),
         slot("c", "2026-03-02T08:30:00Z"),
         {M::timeWindow}},
        {"08:59 is before the start",
         hours("09:00", nullptr),
         slot("d", "2026-03-02T05:29:00Z"),
         {M::timeWindow}},
        {"a start alone lets every later hour in",
         hours("09:00", nullptr),
         slot("e", "2026-03-02T16:00:00Z"),
         {}},
        {"Saturday and Sunday miss a Monday",
         days("[5, 6]"),
         slot("f", "2026-03-02T05:30:00Z"),
         {M::weekday}},
        {"0 is Monday", days("[0]"), slot("g", "2026-03-02T05:30:00Z"), {}},
        // 21:00 UTC on Sunday is 00:30 on Monday in Tehran.
        {"the clinic's date decides the weekday",
         days("[0]"),
         slot("h", "2026-03-08T21:00:00Z"),
         {}},
        {"an empty list checks no day", days("[]"), slot("i", "2026-03-02T05:30:00Z"), {}},
        {"text that is not JSON checks no day", days("Mon"), slot("j", "2026-03-02T05:30:00Z"), {}},
        {"BOTH fits every type",
         wants("ONLINE"),
         slot("k", "2026-03-02T05:30:00Z", SlotStatus::free, "therapist-1", "both"),
         {}},
        {"the wanted type is read upper-cased",
         wants(" online "),
         slot("l", "2026-03-02T05:30:00Z", SlotStatus::free, "therapist-1", "ONLINE"),
         {}},
        {"another type misses",
         wants("ONLINE"),
         slot("m", "2026-03-02T05:30:00Z"),
         {M::appointmentType}},
        {"another therapist misses, found before the type",
         [](WaitlistEntry &e) {
             // Three wishes fail at once, because the order of the misses is part of the result:
             // therapist, then type, then weekday. Weekday 4 is Friday and the slot is on a
             // Monday. Reordering the checks would break this comparison.
             e.preferredTherapistProfileId = QStringLiteral("therapist-2");
             e.preferredType = QStringLiteral("ONLINE");
             e.preferredWeekdaysJson = QStringLiteral("[4]");
         },
         slot("n", "2026-03-02T05:30:00Z"),
         {M::therapist, M::appointmentType, M::weekday}},
        {"an empty therapist preference is none",
         [](WaitlistEntry &e) { e.preferredTherapistProfileId = QString(); },
         slot("o", "2026-03-02T05:30:00Z"),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaitlistEntry e = entry();
        c.prefer(e);
        EXPECT_EQ(missesOf(e, c.slot), c.misses);
    }

    // Judged on the workstation's UTC clock the same slot would be a Sunday.
    WaitlistEntry monday = entry();
    monday.preferredWeekdaysJson = QStringLiteral("[0]");
    const BookableSlot lateSunday = slot("h", "2026-03-08T21:00:00Z");
    // In UTC the slot starts on Sunday at 21:00, weekday 6, and misses the wish for Monday. It is
    // still returned, since a missed preference marks a candidate and does not remove it.
    const std::vector<WaitlistCandidate> inUtc
        = matchWaitlistCandidates(monday, kMatchNow, {lateSunday}, QTimeZone::utc());
    ASSERT_EQ(inUtc.size(), 1u);
    EXPECT_EQ(inUtc[0].mismatches, std::vector<M>{M::weekday});
    const WaitlistCandidate inClinic
        = matchWaitlistCandidates(monday, kMatchNow, {lateSunday}, kTehran).front();
    EXPECT_EQ(inClinic.startAtLocal.instant(), lateSunday.startAt) << "the real start instant";
    EXPECT_EQ(inClinic.startAtLocal.hour(), 0);
    // The local start is 00:30, minute 30 of the day; 45 minutes more give 75, which is 01:15.
    EXPECT_EQ(inClinic.endAtLocal().minuteOfDay(), 75);
}

// Status, start time and wanted dates are hard limits that remove a slot, unlike the preferences,
// which only add misses. Both ends of the wanted dates belong to the range: 05:30 on either day
// stays, while one minute before the first or after the second is out.
TEST(WaitlistMatching, OnlyFreeFutureSlotsInsideTheWantedDatesAreCandidates)
{
    WaitlistEntry e = entry();
    e.wantedFrom = at("2026-03-03T05:30:00Z");
    e.wantedUntil = at("2026-03-05T05:30:00Z");
    const std::vector<BookableSlot> cachedSlots{
        slot("held", "2026-03-04T05:30:00Z", SlotStatus::held),
        slot("booked", "2026-03-04T05:30:00Z", SlotStatus::booked),
        slot("blocked", "2026-03-04T05:30:00Z", SlotStatus::blocked),
        slot("too-early", "2026-03-03T05:29:00Z"),
        slot("from", "2026-03-03T05:30:00Z"),
        slot("until", "2026-03-05T05:30:00Z"),
        slot("too-late", "2026-03-05T05:31:00Z"),
    };
    EXPECT_EQ(ids(matchWaitlistCandidates(e, kMatchNow, cachedSlots, kTehran)),
              (std::vector<QString>{QStringLiteral("from"), QStringLiteral("until")}));
    // The start equals the current time to the second, so the comparison with now has to be
    // strict.
    EXPECT_TRUE(
        matchWaitlistCandidates(entry(), kMatchNow, {slot("now", "2026-03-02T05:00:00Z")}, kTehran)
            .empty())
        << "a slot that starts now is gone";
}

TEST(WaitlistMatching, FewerMissesComeFirstThenEarlierStartsThenIdentifiersCappedAt24)
{
    WaitlistEntry e = entry();
    e.preferredTherapistProfileId = QStringLiteral("therapist-1");
    e.preferredWeekdaysJson = QStringLiteral("[0]");
    // The earliest slot is a Tuesday with another therapist and misses twice, so it comes last.
    // The one on Monday 16 March misses only the therapist and comes before it, although it starts
    // 13 days later. The two exact ones share a start and are given as b before a, which leaves
    // the identifier to settle their order.
    const std::vector<BookableSlot> cachedSlots{
        slot("two-misses-early", "2026-03-03T04:00:00Z", SlotStatus::free, "therapist-9"),
        slot("one-miss-late", "2026-03-16T04:00:00Z", SlotStatus::free, "therapist-9"),
        slot("exact-b", "2026-03-09T05:30:00Z"),
        slot("exact-a", "2026-03-09T05:30:00Z"),
    };
    EXPECT_EQ(ids(matchWaitlistCandidates(e, kMatchNow, cachedSlots, kTehran)),
              (std::vector<QString>{QStringLiteral("exact-a"),
                                    QStringLiteral("exact-b"),
                                    QStringLiteral("one-miss-late"),
                                    QStringLiteral("two-misses-early")}));
    // The last argument, when false, drops the candidates with any miss instead of ranking them
    // last.
    EXPECT_EQ(ids(matchWaitlistCandidates(e, kMatchNow, cachedSlots, kTehran, false)),
              (std::vector<QString>{QStringLiteral("exact-a"), QStringLiteral("exact-b")}));

    std::vector<BookableSlot> thirty;
    for (int i = 0; i < 30; ++i) {
        BookableSlot s = slot("s", "2026-03-09T05:30:00Z");
        // Two digits with a leading zero make the text order of the identifiers equal to the order
        // of the starts. The slots run hourly from slot-00, so a cap of 24 ends at slot-23.
        s.id = QStringLiteral("slot-%1").arg(i, 2, 10, QLatin1Char('0'));
        s.startAt += std::chrono::hours(i);
        thirty.push_back(s);
    }
    const std::vector<WaitlistCandidate> capped
        = matchWaitlistCandidates(entry(), kMatchNow, thirty, kTehran);
    ASSERT_EQ(capped.size(), std::size_t(kWaitlistMaxCandidates));
    EXPECT_EQ(capped.back().slot.id, QStringLiteral("slot-23"));
}

// One call over many slots (types in mixed case, several therapists, hours and days, given in
// no order) ranks and caps what each slot judged alone says of it.
TEST(WaitlistMatching, ACallOverManySlotsKeepsWhatEachSlotJudgedAloneSays)
{
    WaitlistEntry e = entry();
    e.preferredTherapistProfileId = QStringLiteral("therapist-1");
    e.preferredWeekdaysJson = QStringLiteral("[0, 5]");
    e.preferredTimeStart = QStringLiteral("09:00");
    e.preferredTimeEnd = QStringLiteral("12:00");
    e.preferredType = QStringLiteral("online");
    const char *types[] = {"ONLINE", "in_person", "Both", "online", "IN_PERSON"};
    const char *therapists[] = {"therapist-1", "therapist-2"};
    std::vector<BookableSlot> cachedSlots;
    for (int i = 0; i < 90; ++i) {
        // 37 is prime to 90: the starts come in no order.
        const int step = (i * 37) % 90;
        // The remainders by 2 and by 5 pair up independently, so all ten combinations of therapist
        // and type occur among the 90 slots.
        BookableSlot s = slot(
            "s", "2026-03-02T04:00:00Z", SlotStatus::free, therapists[step % 2], types[step % 5]);
        s.id = QStringLiteral("slot-%1").arg(step, 2, 10, QLatin1Char('0'));
        // The 1 added to the step keeps the first slot in the future: at step 0 it would start at
        // 04:00 UTC, an hour before now, and be dropped. With it the start is 06:30 UTC, 10:00 in
        // Tehran, and the steps of 150 minutes spread the others over hours and weekdays.
        s.startAt += std::chrono::minutes((step + 1) * 150);
        cachedSlots.push_back(s);
    }
    std::vector<std::pair<std::size_t, QString>> alone;
    for (const BookableSlot &s : cachedSlots)
        alone.emplace_back(missesOf(e, s).size(), s.id);
    // Rebuilds the expected ranking from single calls: fewer misses first, then the earlier start,
    // read here from the identifier. The order of the input cannot leak into it, as no two
    // identifiers are equal.
    std::sort(alone.begin(), alone.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second < b.second;  // the ids follow the starts
    });
    const std::vector<WaitlistCandidate> found
        = matchWaitlistCandidates(e, kMatchNow, cachedSlots, kTehran);
    ASSERT_EQ(found.size(), std::size_t(kWaitlistMaxCandidates));
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].slot.id, alone[i].second) << i;
        EXPECT_EQ(found[i].mismatches, missesOf(e, found[i].slot)) << i;
        EXPECT_EQ(found[i].startAtLocal, ZonedDateTime(found[i].slot.startAt, kTehran)) << i;
    }
    // Guards the test itself: without an exact match it would compare only slots that miss
    // something. slot-00 is one, on Monday at 10:00 with therapist-1 and type ONLINE.
    EXPECT_GT(
        std::count_if(found.begin(), found.end(), [](const auto &c) { return c.isExactMatch(); }),
        0);
}

TEST(WaitlistMatching, ContendersAreTheActiveEntriesAheadThatTheSlotSuitsExactly)
{
    const BookableSlot free = slot("slot-1", "2026-03-02T06:30:00Z");
    WaitlistEntry offered = entry("offered");
    offered.status = QStringLiteral("OFFERED");
    WaitlistEntry ahead = entry("ahead");
    ahead.patientDisplayName = QStringLiteral("مهسا نوری");
    WaitlistEntry contacted = entry("contacted");
    contacted.status = QStringLiteral("CONTACTED");
    WaitlistEntry otherTherapist = entry("other-therapist");
    otherTherapist.preferredTherapistProfileId = QStringLiteral("therapist-5");
    WaitlistEntry self = entry("self");
    WaitlistEntry behind = entry("behind");
    // The entries share one priority, so their place in this list decides who is ahead of self. Of
    // the four before it, one already has an offer and one wants another therapist than the
    // slot's, which leaves ahead and contacted. The entry behind would suit the slot too but comes
    // after self.
    const std::vector<WaitlistEntry> list{offered, ahead, contacted, otherTherapist, self, behind};
    const WaitlistCandidate candidate
        = matchWaitlistCandidates(self, kMatchNow, {free}, kTehran).front();

    std::vector<QString> found;
    for (const WaitlistEntry &e :
         waitlistHigherPriorityContenders(candidate, self, kMatchNow, list, kTehran))
        found.push_back(e.id);
    EXPECT_EQ(found, (std::vector<QString>{QStringLiteral("ahead"), QStringLiteral("contacted")}));
    // An entry that is not in the list has nobody ahead of it; the whole list must not count as
    // its contenders.
    EXPECT_TRUE(
        waitlistHigherPriorityContenders(candidate, entry("absent"), kMatchNow, list, kTehran)
            .empty());
}

TEST(WaitlistMatching, TheOfferDeadlineNeverPassesTheSlotsStart)
{
    const Instant start = kMatchNow + std::chrono::hours(5);
    // The flag tells whether the deadline was cut short. The slot starts 5 hours from now: 24
    // hours are cut to that start and set the flag, 2 hours stay as asked, and exactly 5 hours end
    // at the start without counting as cut.
    EXPECT_EQ(resolveWaitlistOfferExpiry(24, kMatchNow, start), (WaitlistOfferExpiry{true, start}));
    EXPECT_EQ(resolveWaitlistOfferExpiry(2, kMatchNow, start),
              (WaitlistOfferExpiry{false, kMatchNow + std::chrono::hours(2)}));
    EXPECT_EQ(resolveWaitlistOfferExpiry(5, kMatchNow, start), (WaitlistOfferExpiry{false, start}));
}

TEST(WaitlistMatching, MinutesOfDayReadsOnlyHoursAndMinutes)
{
    EXPECT_EQ(minutesOfDay(QStringLiteral("07:05")), 425);
    EXPECT_EQ(minutesOfDay(QStringLiteral("23:59")), 1439);
    // Both parts need two digits and a colon between them, so 7:5 is refused and not read as
    // 07:05.
    for (const char *bad : {"7:5", "0900", "ab:cd", ""})
        EXPECT_EQ(minutesOfDay(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(minutesOfDay(std::nullopt), std::nullopt);
}

TEST(WaitlistForm, DayPartsMergeIntoOneSpanAndExactModeKeepsTheirTimes)
{
    WaitlistFormState form;
    const auto span = [&form] {
        return std::make_pair(form.timeFrom, form.timeTo);
    };
    using Span = std::pair<std::optional<QTime>, std::optional<QTime>>;
    form.togglePart(WaitlistDayPart::morning);
    EXPECT_EQ(span(), Span(QTime(0, 0), QTime(12, 0)));
    form.togglePart(WaitlistDayPart::midday);
    EXPECT_EQ(span(), Span(QTime(0, 0), QTime(16, 0)));
    form.togglePart(WaitlistDayPart::morning);
    EXPECT_EQ(span(), Span(QTime(12, 0), QTime(16, 0)));
    form.togglePart(WaitlistDayPart::midday);
    EXPECT_EQ(span(), Span(std::nullopt, std::nullopt));
    form.togglePart(WaitlistDayPart::morning);
    // One entry holds a single span, so two parts with a gap between them also cover the gap:
    // 00:00 to 12:00 and 16:00 to 23:59 become 00:00 to 23:59.
    form.togglePart(WaitlistDayPart::evening);
    EXPECT_EQ(span(), Span(QTime(0, 0), QTime(23, 59))) << "midday included";

    WaitlistFormState exact;
    exact.togglePart(WaitlistDayPart::evening);
    // Entering exact mode keeps the times as a starting point but clears the parts they came from.
    // Leaving it clears the times as well and does not bring the evening back.
    exact.enterExactRange();
    EXPECT_TRUE(exact.exactRange);
    EXPECT_TRUE(exact.parts.empty());
    EXPECT_EQ(exact.timeFrom, QTime(16, 0));
    EXPECT_EQ(exact.timeTo, QTime(23, 59));
    exact.leaveExactRange();
    EXPECT_FALSE(exact.exactRange);
    EXPECT_EQ(exact.timeFrom, std::nullopt);
    EXPECT_EQ(exact.timeTo, std::nullopt);
    EXPECT_TRUE(exact.parts.empty());
}

TEST(WaitlistForm, WeekdaysGoOutAscending)
{
    WaitlistFormState form;
    form.toggleWeekday(5);
    form.toggleWeekday(0);
    form.toggleWeekday(3);
    form.toggleWeekday(3);
    // Day 3 was toggled twice and is out again; 5 was chosen before 0 but goes out after it.
    EXPECT_EQ(form.sortedWeekdays(), (QList<int>{0, 5}));
    EXPECT_EQ(waitlistTimeText(QTime(9, 5)), QStringLiteral("09:05"));
}

TEST(WaitlistSummary, TheRowAndTheHeaderListOnlyWhatApplies)
{
    WaitlistEntry e = entry();
    e.status = QStringLiteral("OFFERED");
    e.offeredSlotStartAt = at("2026-03-04T13:30:00Z");  // 17:00 in Tehran
    e.preferredTherapistName = QStringLiteral("  دکتر سارا احمدی ");
    e.preferredWeekdaysJson = QStringLiteral("[0, 5]");
    e.preferredTimeStart = QStringLiteral("16:00");
    e.preferredTimeEnd = QStringLiteral("19:00");
    e.notes = QStringLiteral(" فقط عصرها ");
    const QString sep = texts::kSummarySeparator;
    // The stored days 0 and 5 are shown with Saturday before Monday, in the order of the Iranian
    // week and not of the numbers. The date is in the Solar Hijri calendar with Persian digits.
    // U+2066 and U+2069 isolate the hours, so the span reads left to right inside right-to-left
    // text.
    EXPECT_EQ(waitlistRowSummary(e),
              QStringLiteral("پیشنهاد: ۱۴۰۴/۱۲/۱۳ ۱۷:۰۰") + sep
                  + QStringLiteral("درمانگر: دکتر سارا احمدی") + sep
                  + QStringLiteral("روزها: ش، دو") + sep
                  + QStringLiteral("ساعت \u2066۱۶:۰۰–۱۹:۰۰\u2069") + sep
                  + QStringLiteral("فقط عصرها"));

    WaitlistEntry plain = entry();
    plain.status = QStringLiteral("OFFERED");
    plain.preferredTimeStart = QStringLiteral("09:00");
    EXPECT_EQ(waitlistRowSummary(plain), QString()) << "no slot start, no end time";
    // The header states that no therapist is preferred, where the row says nothing about it.
    EXPECT_EQ(waitlistHeaderPreferences(plain), texts::kNoPreferredTherapist);
}

// Hours chosen as parts of the day read as those parts; any other hours as their span, start
// first and read left to right.
TEST(WaitlistSummary, HoursThatAreTheDaysPartsReadAsTheirNames)
{
    // A name is used only when both ends fall on the borders of parts. 00:00 to 11:00 starts like
    // the morning but ends inside it, so it is shown as a span. Times with seconds are understood
    // as well.
    const struct
    {
        const char *from;
        const char *to;
        QString shown;
    } cases[] = {
        {"00:00", "12:00", QStringLiteral("صبح")},
        {"12:00", "16:00", QStringLiteral("ظهر")},
        {"16:00", "23:59", QStringLiteral("عصر")},
        {"00:00", "16:00", QStringLiteral("صبح، ظهر")},
        {"00:00", "23:59", QStringLiteral("صبح، ظهر، عصر")},
        {"09:00", "12:00", QStringLiteral("ساعت \u2066۰۹:۰۰–۱۲:۰۰\u2069")},
        {"00:00", "11:00", QStringLiteral("ساعت \u2066۰۰:۰۰–۱۱:۰۰\u2069")},
        {"00:00:00", "12:00:00", QStringLiteral("صبح")},
    };
    for (const auto &c : cases) {
        WaitlistEntry e = entry();
        e.preferredTimeStart = QString::fromLatin1(c.from);
        e.preferredTimeEnd = QString::fromLatin1(c.to);
        EXPECT_EQ(waitlistHeaderPreferences(e),
                  texts::kNoPreferredTherapist + texts::kSummarySeparator + c.shown)
            << c.from << "-" << c.to;
    }
}

TEST(WaitlistVocabulary, LabelsFallBackToTheCode)
{
    EXPECT_EQ(waitlistPriorityLabelFa(QStringLiteral("URGENT")), QStringLiteral("فوری"));
    EXPECT_EQ(waitlistStatusLabelFa(QStringLiteral("BOOKED")), QStringLiteral("رزرو شده"));
    EXPECT_EQ(waitlistSourceLabelFa(QStringLiteral("SOCIAL_MEDIA")),
              QStringLiteral("شبکه اجتماعی"));
    EXPECT_EQ(waitlistContactChannelLabelFa(QStringLiteral("IN_APP")), QStringLiteral("در برنامه"));
    EXPECT_EQ(waitlistContactOutcomeLabelFa(QStringLiteral("DECLINED")), QStringLiteral("رد کرد"));
    // A code without a label is shown as it is, so a new one stays readable and does not turn into
    // an empty text.
    for (const auto label : {waitlistPriorityLabelFa,
                             waitlistStatusLabelFa,
                             waitlistSourceLabelFa,
                             waitlistContactChannelLabelFa,
                             waitlistContactOutcomeLabelFa})
        EXPECT_EQ(label(QStringLiteral("NEW_CODE")), QStringLiteral("NEW_CODE"));
    // An unknown priority still gets a rank, so entries that carry one can be ordered.
    EXPECT_EQ(waitlistPriorityRank(QStringLiteral("NEW_CODE")), 2);
}

}  // namespace
}  // namespace navira
