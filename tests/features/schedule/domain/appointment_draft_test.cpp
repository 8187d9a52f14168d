// The booking form's draft: what each kind of time pick (a server slot, a start from a weekly
// window, a free time) and each price situation give, and when saving is allowed per mode.

#include "features/schedule/domain/appointment_draft.h"
#include "features/schedule/domain/series_summaries.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

const QString kDraftZone = QStringLiteral("Asia/Tehran");

// The order matters: the first therapist is the one in effect when none is chosen, and the item
// text checks pick therapists by index.
const std::vector<TherapistDemo> kDraftTherapists = {
    {QStringLiteral("t-priced"), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0},
    {QStringLiteral("t-free-of-charge"), QStringLiteral("سارا کریمی"), std::nullopt, 0},
    {QStringLiteral("t-plain"), QStringLiteral("امیر حسینی"), std::nullopt, 0},
};

// "t-plain" is left out on purpose, so the tests can tell a therapist without defaults from one
// whose default price is 0.
BookingDefaultsMap draftDefaults()
{
    BookingDefaultsMap defaults;
    defaults[QStringLiteral("t-priced")]
        = {QStringLiteral("t-priced"), 60, {{QStringLiteral("IN_PERSON"), 350'000}}};
    defaults[QStringLiteral("t-free-of-charge")]
        = {QStringLiteral("t-free-of-charge"), 45, {{QStringLiteral("IN_PERSON"), 0}}};
    return defaults;
}

const PatientOption kDraftPatient{QStringLiteral("p-1"),
                                  QStringLiteral("علی رضایی"),
                                  QStringLiteral("1203"),
                                  QStringLiteral("+989121112233"),
                                  false};

// The kinds differ in what the selection carries: a server slot has a start, an id and a version,
// a window start has just the start, and a free time has none of the three.
enum class Pick { serverSlot, windowStart, freeTime };

BookingTimeSelection selectionOf(Pick pick)
{
    BookingTimeSelection s;
    s.day = QDate(2026, 12, 23);
    s.time = QTime(10, 30);
    s.minutes = 45;
    s.clinicTz = kDraftZone;
    // A server slot and a window start share the slot mode, so the missing slot id is what marks
    // the second as generated by the client.
    s.mode = pick == Pick::freeTime ? BookingTimeMode::free : BookingTimeMode::slot;
    // The same instant as 10:30 on that day in the clinic's zone, so each kind of pick must lead
    // to one start time.
    if (pick != Pick::freeTime)
        s.slotStart = *Instant::parseIso(QStringLiteral("2026-12-23T07:00:00Z"));
    if (pick == Pick::serverSlot) {
        s.slotId = QStringLiteral("slot-7");
        s.slotVersion = QStringLiteral("3");
    }
    return s;
}

// Runs each pick through the form state, the draft and the booking handed to the service, so a
// value lost or changed at either conversion shows up.
TEST(AppointmentDraftTest, EachKindOfPickAndEachPriceSituationGiveTheirDraft)
{
    const struct
    {
        Pick pick;
        const char *therapist;  // empty: none chosen, the first in effect
        bool useDefaultPrice;
        std::optional<QString> slotId;
        bool clientGenerated;
        qint64 basePrice;
        // True when the switch is on or the therapist has no price at all. With "t-plain" the
        // switch is off in two rows and the price is still left to the sync, while
        // "t-free-of-charge" with the switch off keeps its 0.
        bool priceAtSync;
    } cases[] = {
        // The therapist's price goes into the draft in both switch positions.
        {Pick::serverSlot, "", true, QStringLiteral("slot-7"), false, 350'000, true},
        {Pick::serverSlot, "t-priced", false, QStringLiteral("slot-7"), false, 350'000, false},
        {Pick::windowStart, "", true, std::nullopt, true, 350'000, true},
        {Pick::windowStart, "t-priced", false, std::nullopt, true, 350'000, false},
        {Pick::freeTime, "", true, std::nullopt, false, 350'000, true},
        {Pick::freeTime, "t-priced", false, std::nullopt, false, 350'000, false},
        // A default price of 0 is a price: the switch still decides.
        {Pick::serverSlot, "t-free-of-charge", false, QStringLiteral("slot-7"), false, 0, false},
        {Pick::freeTime, "t-free-of-charge", true, std::nullopt, false, 0, true},
        // Without defaults the server prices it, whatever the hidden switch says.
        {Pick::serverSlot, "t-plain", false, QStringLiteral("slot-7"), false, 0, true},
        {Pick::windowStart, "t-plain", true, std::nullopt, true, 0, true},
        {Pick::freeTime, "t-plain", false, std::nullopt, false, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.pick) << " " << c.therapist << " " << c.useDefaultPrice);
        BookingFormState state
            = initialBookingFormState(kDraftTherapists, std::nullopt, kDraftPatient);
        // Tests the first character, so a row without a therapist leaves the choice unset and the
        // draft has to fall back to the first in the list.
        if (*c.therapist)
            state.chosenTherapistId = QString::fromLatin1(c.therapist);
        state.useDefaultPrice = c.useDefaultPrice;
        state.time = selectionOf(c.pick);
        // Text of spaces alone must become no goal at all, not a blank one.
        state.sessionGoal = QStringLiteral("   ");
        // Trimming may take the outer spaces only; the zero-width non-joiner inside the word has
        // to survive into the draft.
        state.notes = QStringLiteral("  پیگیری تمرین\u200Cهای خانگی ");
        const std::optional<AppointmentDraft> draft
            = bookingDraftOf(state, kDraftTherapists, draftDefaults());
        ASSERT_TRUE(draft);
        EXPECT_EQ(draft->therapistId,
                  *c.therapist ? QString::fromLatin1(c.therapist) : QStringLiteral("t-priced"));
        EXPECT_EQ(draft->slotId, c.slotId);
        // The version goes with the slot id: a pick without an id must not carry one.
        EXPECT_EQ(draft->slotVersion,
                  c.slotId ? std::optional<QString>(QStringLiteral("3")) : std::nullopt);
        EXPECT_EQ(draft->clientGeneratedSlot, c.clientGenerated);
        EXPECT_EQ(draft->basePrice, c.basePrice);
        EXPECT_EQ(draft->priceAtSync, c.priceAtSync);
        // 10:30 in Tehran is 07:00 UTC; the slot's own start is the same instant.
        EXPECT_EQ(draft->startAt, *Instant::parseIso(QStringLiteral("2026-12-23T07:00:00Z")));
        // The length comes from the time pick, not from the therapist: "t-priced" has a default of
        // 60 minutes and the draft still says 45.
        EXPECT_EQ(draft->durationMinutes, 45);
        EXPECT_EQ(draft->sessionGoal, std::nullopt);
        EXPECT_EQ(draft->notes, QStringLiteral("پیگیری تمرین\u200Cهای خانگی"));

        // What the action service is given.
        const AppointmentBooking booking = appointmentBookingOf(*draft);
        EXPECT_EQ(booking.patientId, kDraftPatient.id);
        EXPECT_EQ(booking.patientFileNumber, kDraftPatient.fileNumber);
        EXPECT_EQ(booking.slotId, c.slotId);
        // The booking holds the version as a plain string, so a draft without one turns into an
        // empty QString here.
        EXPECT_EQ(booking.slotVersion, c.slotId ? QStringLiteral("3") : QString());
        EXPECT_EQ(booking.clientGeneratedSlot, c.clientGenerated);
        EXPECT_EQ(booking.priceLeftToServer, c.priceAtSync);
        EXPECT_EQ(booking.basePrice, c.basePrice);
    }
}

// A patient and a time are needed in each mode. A series also needs its preview to be ready, and a
// family booking needs at least one listed member; a single booking needs neither.
TEST(AppointmentDraftTest, SavingNeedsAPatientATimeAndPerModeAPreviewOrAMember)
{
    const PatientOption member{
        QStringLiteral("p-2"), QStringLiteral("مریم رضایی"), QStringLiteral("1204"), {}, true};
    const struct
    {
        AppointmentBookingMode mode;
        bool patient;
        bool time;
        bool preview;
        bool memberListed;
        bool canSave;
    } cases[] = {
        {AppointmentBookingMode::single, true, true, false, false, true},
        {AppointmentBookingMode::single, false, true, false, false, false},
        {AppointmentBookingMode::single, true, false, false, false, false},
        {AppointmentBookingMode::series, true, true, false, false, false},
        {AppointmentBookingMode::series, true, true, true, false, true},
        {AppointmentBookingMode::series, true, false, true, false, false},
        {AppointmentBookingMode::linkedFamily, true, true, false, false, false},
        {AppointmentBookingMode::linkedFamily, true, true, false, true, true},
        {AppointmentBookingMode::linkedFamily, false, true, false, true, false},
    };
    for (const auto &c : cases) {
        // A fresh state per row, so a patient, time or member set for one case can't make the next
        // one pass.
        BookingFormState state;
        state.mode = c.mode;
        if (c.patient)
            state.patient = kDraftPatient;
        if (c.time)
            state.time = selectionOf(Pick::freeTime);
        state.seriesPreviewReady = c.preview;
        if (c.memberListed)
            state.familyMembers = {member};
        EXPECT_EQ(bookingCanSave(state), c.canSave) << int(c.mode) << c.patient << c.time;
        // The draft must exist exactly when saving is allowed, so the two functions can't drift
        // apart. The defaults are empty here, which shows that a missing price doesn't block
        // saving.
        EXPECT_EQ(bookingDraftOf(state, kDraftTherapists, {}).has_value(), c.canSave);
    }
}

// An id that isn't in the list is dropped when the form opens instead of being kept as a choice,
// and the effective therapist then falls back to the first one.
TEST(AppointmentDraftTest, TheFormOpensOnAKnownTherapistOnlyAndTheSkipDatesAreSortedOnce)
{
    EXPECT_EQ(initialBookingFormState(kDraftTherapists, QStringLiteral("t-plain"), std::nullopt)
                  .chosenTherapistId,
              QStringLiteral("t-plain"));
    const BookingFormState unknown
        = initialBookingFormState(kDraftTherapists, QStringLiteral("t-gone"), std::nullopt);
    EXPECT_EQ(unknown.chosenTherapistId, std::nullopt);
    EXPECT_EQ(effectiveTherapistId(unknown, kDraftTherapists), QStringLiteral("t-priced"));

    // 6 January is given twice and before the December date; the payload has each date once, in
    // ascending order, as ISO text.
    EXPECT_EQ(seriesSkipDatePayload({QDate(2027, 1, 6), QDate(2026, 12, 30), QDate(2027, 1, 6)}),
              (QStringList{QStringLiteral("2026-12-30"), QStringLiteral("2027-01-06")}));

    // The default session length is added in Persian digits, 60 for this therapist. One without
    // defaults shows the bare name.
    EXPECT_EQ(bookingTherapistItemText(kDraftTherapists[0], draftDefaults()),
              QStringLiteral("دکتر نرگس صالحی (۶۰د)"));
    EXPECT_EQ(bookingTherapistItemText(kDraftTherapists[2], draftDefaults()),
              QStringLiteral("امیر حسینی"));
    EXPECT_EQ(appointmentTypeLabelFa(QStringLiteral("HOME_VISIT")), QStringLiteral("در منزل"));
    // An unknown type falls through as its own code, so it stays visible instead of turning blank.
    EXPECT_EQ(appointmentTypeLabelFa(QStringLiteral("WORKSHOP")), QStringLiteral("WORKSHOP"));
}

// The lines leave out what doesn't apply. 10 saved of 12 names the 2 that failed, while 12 of 12
// drops that clause, as does a cancellation that left 0 sessions untouched. The prompt trims the
// patient's name, and with a blank name and no therapist it drops both.
TEST(SeriesSummariesTest, TheLinesOfTheSeriesToastsAndTheReminder)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        {seriesCommitSummary(10, 12),
         QStringLiteral("۱۰ جلسه ثبت شد، ۲ جلسه از ۱۲ جلسهٔ درخواستی ثبت نشد")},
        {seriesCommitSummary(12, 12), QStringLiteral("۱۲ جلسه ثبت شد")},
        {seriesCancelSummary(5, 0), QStringLiteral("۵ جلسه لغو شد")},
        {seriesCancelSummary(5, 2),
         QStringLiteral("۵ جلسه لغو شد، ۲ جلسهٔ انجام\u200Cشده یا نهایی دست\u200Cنخورده ماند")},
        {seriesDraftPrompt(12, QStringLiteral(" علی رضایی "), QStringLiteral("دکتر نرگس صالحی")),
         QStringLiteral("دورهٔ ذخیره\u200Cشدهٔ ۱۲ جلسه\u200Cای برای علی رضایی با دکتر نرگس صالحی"
                        " حالا یک\u200Cجا ثبت می\u200Cشود.")},
        {seriesDraftPrompt(8, QStringLiteral("  "), QString()),
         QStringLiteral("دورهٔ ذخیره\u200Cشدهٔ ۸ جلسه\u200Cای حالا یک\u200Cجا ثبت می\u200Cشود.")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace navira
