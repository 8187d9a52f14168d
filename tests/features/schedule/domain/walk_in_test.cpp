// The rules of a walk-in and of a blocked time: the mobile in every digit set, what registration
// gets of the typed fields, whose name and child flag a booking carries (the stored patient's
// when one was reused), the walk-in booking's price and dependency, and the block dialog's
// start, range, sentence and last check in the clinic's zone.

#include "features/schedule/domain/walk_in.h"
#include "core/time/time_errors.h"
#include "features/schedule/domain/block_time_form.h"
#include "features/schedule/walk_in_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace t = walk_in_texts;

// Persian and Arabic digits count like Latin ones, spaces around and inside the number are
// ignored, and the country code may be written with + or 00. Blank, short and lettered inputs
// share a single error text.
TEST(WalkInRulesTest, TheMobileIsAPhoneNumberInAnyDigitSet)
{
    struct Case
    {
        const char *typed;
        bool accepted;
    };
    const Case cases[] = {
        {"09121234567", true},
        {"۰۹۱۲۱۲۳۴۵۶۷", true},
        {"٠٩١٢١٢٣٤٥٦٧", true},
        {" 0912 123 4567 ", true},
        {"+989121234567", true},
        {"۰۰۹۸۹۱۲۱۲۳۴۵۶۷", true},
        {"", false},
        {"   ", false},
        {"0912", false},
        {"abc", false},
        {"۰۹۱۲-۱۲۳-abcd", false},
    };
    for (const Case &c : cases) {
        const std::optional<QString> error = walkInMobileError(QString::fromUtf8(c.typed));
        EXPECT_EQ(!error.has_value(), c.accepted) << c.typed;
        if (error) {
            EXPECT_EQ(*error, t::kMobileInvalid);
        }
    }
}

// Cleans the typed fields for registration: texts are trimmed, and a text that is blank after
// trimming becomes no value, so that empty strings are not stored as data.
TEST(WalkInRulesTest, RegistrationGetsTrimmedTextsBlanksAsNoneAndGuardiansOnlyForAChild)
{
    WalkInPatientFields fields;
    fields.firstName = QStringLiteral("  مریم ");
    fields.lastName = QStringLiteral(" کاظمی");
    fields.phone = QStringLiteral(" ۰۹۱۲۱۲۳۴۵۶۷ ");
    fields.nationalId = QStringLiteral("   ");
    fields.fileNumber = QStringLiteral(" 1404-17 ");
    fields.birthDate = QStringLiteral("۱۳۸۵/۰۱/۰۱");
    fields.guardianName = QStringLiteral("رضا کاظمی");
    fields.guardianPhone = QStringLiteral("09351112233");
    fields.referralSource = QString();
    fields.notes = QStringLiteral("  ");
    PatientRegistrationInput adult = walkInRegistrationInput(fields);
    EXPECT_EQ(adult.firstName, QStringLiteral("مریم"));
    EXPECT_EQ(adult.lastName, QStringLiteral("کاظمی"));
    // Only the spaces go; the Persian digits are passed on as typed.
    EXPECT_EQ(adult.phone, QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"));
    EXPECT_EQ(adult.nationalId, std::nullopt);
    EXPECT_EQ(adult.fileNumber, QStringLiteral("1404-17"));
    EXPECT_EQ(adult.referralSource, QStringLiteral("WALK_IN")) << "an empty choice is a walk-in";
    EXPECT_EQ(adult.notes, std::nullopt);
    // The date is typed in the Solar Hijri calendar: the first day of 1385 is 21 March 2006. It is
    // converted even though the child switch is off.
    EXPECT_EQ(adult.childBirthDate, QDate(2006, 3, 21));
    EXPECT_EQ(adult.primaryTherapistProfileId, std::nullopt);
    EXPECT_EQ(adult.guardianName, std::nullopt) << "typed before the child switch went off";
    EXPECT_EQ(adult.guardianPhone, std::nullopt);

    // The guardian texts stayed in the fields all along, so turning the switch on is enough to
    // bring them back into the input.
    fields.isMinor = true;
    const PatientRegistrationInput child = walkInRegistrationInput(fields);
    EXPECT_TRUE(child.isMinor);
    EXPECT_EQ(child.guardianName, QStringLiteral("رضا کاظمی"));
    EXPECT_EQ(child.guardianPhone, QStringLiteral("09351112233"));
}

// The typed data says the patient is a child and the stored row says not. When an existing patient
// is reused the stored row wins, so a booking does not carry a name or flag that disagrees with
// the record.
TEST(WalkInRulesTest, AReusedPatientIsBookedUnderTheStoredNameAndChildFlag)
{
    PatientRegistrationInput typed;
    typed.firstName = QStringLiteral("مریم");
    typed.lastName = QStringLiteral("کاظمی");
    typed.phone = QStringLiteral("09121234567");
    typed.isMinor = true;
    const PatientOption stored{QStringLiteral("p-7"),
                               QStringLiteral("مریم السادات کاظمی"),
                               QStringLiteral("1188"),
                               QStringLiteral("+989121234567"),
                               false};

    struct Case
    {
        const char *name;
        PatientRegistrationResult result;
        std::optional<PatientOption> stored;
        QString displayName;
        bool isMinor;
        QString fileNumber;
        QString dependency;
    };
    // In the last case no stored row could be read, so the typed name and flag are the fallback.
    // The id and file number still come from the registration result. A reused patient has no
    // registration action of its own, hence the empty dependency.
    const Case cases[] = {
        {"new",
         {QStringLiteral("p-new"), QStringLiteral("act-1"), QStringLiteral("W-0193a1"), false},
         std::nullopt,
         QStringLiteral("مریم کاظمی"),
         true,
         QStringLiteral("W-0193a1"),
         QStringLiteral("act-1")},
        {"reused",
         {QStringLiteral("p-7"), QString(), QStringLiteral("1188"), true},
         stored,
         stored.displayName,
         false,
         QStringLiteral("1188"),
         QString()},
        {"reused, row unreadable",
         {QStringLiteral("p-7"), QString(), QStringLiteral("1188"), true},
         std::nullopt,
         QStringLiteral("مریم کاظمی"),
         true,
         QStringLiteral("1188"),
         QString()},
    };
    for (const Case &c : cases) {
        const WalkInPatient patient = walkInPatientOf(c.result, typed, c.stored);
        EXPECT_EQ(patient.patient.id, c.result.patientId) << c.name;
        EXPECT_EQ(patient.patient.displayName, c.displayName) << c.name;
        EXPECT_EQ(patient.patient.isMinor, c.isMinor) << c.name;
        EXPECT_EQ(patient.patient.fileNumber, c.fileNumber) << c.name;
        EXPECT_EQ(patient.registrationActionId, c.dependency) << c.name;
        EXPECT_EQ(patient.reused, c.result.reusedExisting) << c.name;
        // An empty action id must give an empty list, not a list that holds an empty string, which
        // would be a dependency on nothing.
        EXPECT_EQ(walkInDependencies(patient),
                  c.dependency.isEmpty() ? QStringList() : QStringList{c.dependency})
            << c.name;
    }

    // A reused patient whose own registration has not reached the server yet is waited for; a
    // new walk-in waits only for its own.
    const QStringList waiting{QStringLiteral("act-0")};
    // The checks below pick cases by position: 1 is the reused patient and 0 the new one, so the
    // array cannot be reordered without changing them.
    EXPECT_EQ(walkInDependencies(walkInPatientOf(cases[1].result, typed, stored, waiting)),
              waiting);
    EXPECT_EQ(walkInDependencies(walkInPatientOf(cases[0].result, typed, std::nullopt, waiting)),
              QStringList{QStringLiteral("act-1")});
}

TEST(WalkInRulesTest, TheBookingIsPricedAtSyncAndWaitsForTheRegistration)
{
    WalkInPatient patient;
    patient.patient = {QStringLiteral("p-new"),
                       QStringLiteral("مریم کاظمی"),
                       QStringLiteral("W-0193a1"),
                       std::nullopt,
                       true};
    patient.registrationActionId = QStringLiteral("act-1");
    WalkInBookingChoice choice;
    choice.therapistId = QStringLiteral("t-1");
    choice.notes = QStringLiteral("  اولین جلسه  ");
    choice.time.day = QDate(2026, 12, 24);
    choice.time.time = QTime(10, 30);
    choice.time.minutes = 45;
    choice.time.mode = BookingTimeMode::slot;
    choice.time.clinicTz = QStringLiteral("Asia/Tehran");

    // The ids passed in hold a blank and a duplicate; the booking keeps a single "act-1".
    const AppointmentBooking fromWindow = walkInBookingOf(patient, choice, {"act-1", "", "act-1"});
    EXPECT_EQ(fromWindow.dependsOnActionIds, QStringList{QStringLiteral("act-1")});
    EXPECT_TRUE(fromWindow.priceLeftToServer);
    // The zero is not a price. It goes together with priceLeftToServer, which tells that the
    // amount is still to be set.
    EXPECT_EQ(fromWindow.basePrice, 0);
    EXPECT_TRUE(fromWindow.isEvaluation) << "on unless switched off";
    EXPECT_EQ(fromWindow.notes, QStringLiteral("اولین جلسه"));
    EXPECT_EQ(fromWindow.sessionGoal, std::nullopt);
    EXPECT_TRUE(fromWindow.clientGeneratedSlot) << "a slot-mode start without a server slot";
    EXPECT_TRUE(fromWindow.patientIsMinor);
    EXPECT_EQ(fromWindow.patientDisplayName, QStringLiteral("مریم کاظمی"));
    EXPECT_EQ(fromWindow.durationMinutes, 45);

    choice.time.slotId = QStringLiteral("slot-9");
    choice.time.slotVersion = QStringLiteral("4");
    // This instant is 10:03:20 in Tehran, not the 10:30 chosen above, so the check on startAt
    // below shows that a server slot's own start wins over the wall time.
    choice.time.slotStart = Instant::fromUnixSeconds(1'798'094'000);
    choice.isEvaluation = false;
    choice.notes = QStringLiteral("   ");
    // The patient still has its registration action, yet the booking gets no dependency. Only the
    // list passed in counts, so a caller has to hand over the ids itself.
    const AppointmentBooking onSlot = walkInBookingOf(patient, choice, {});
    EXPECT_TRUE(onSlot.dependsOnActionIds.isEmpty());
    EXPECT_FALSE(onSlot.clientGeneratedSlot);
    EXPECT_EQ(onSlot.slotId, QStringLiteral("slot-9"));
    EXPECT_EQ(onSlot.startAt, *choice.time.slotStart);
    EXPECT_FALSE(onSlot.isEvaluation);
    // A note of spaces becomes no note, as in registration.
    EXPECT_EQ(onSlot.notes, std::nullopt);

    // A free time the clinic's clock skips cannot be booked.
    choice.time = {};
    // The reset above also clears the slot and its start, so the instant has to be worked out from
    // the wall time. Berlin goes from 02:00 straight to 03:00 on this day and 02:30 does not
    // exist. It throws instead of moving the visit to another hour without telling anyone.
    choice.time.day = QDate(2026, 3, 29);
    choice.time.time = QTime(2, 30);
    choice.time.minutes = 30;
    choice.time.mode = BookingTimeMode::free;
    choice.time.clinicTz = QStringLiteral("Europe/Berlin");
    EXPECT_THROW(walkInBookingOf(patient, choice, {}), TimeFormatException);
}

const std::vector<TherapistDemo> kBlockTherapists = {
    {QStringLiteral("t-1"), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0},
    {QStringLiteral("t-2"), QStringLiteral("سارا کریمی"), std::nullopt, 0},
};

// Without a preset the dialog takes the first listed therapist, today and 09:00. The end is one
// hour after the start.
TEST(BlockTimeRulesTest, TheDialogStartsFromWhatItWasOpenedFor)
{
    const QDate today(2026, 12, 15);
    struct Case
    {
        const char *name;
        std::optional<QString> therapist;
        std::optional<QDate> day;
        std::optional<QTime> time;
        QString therapistId;
        QDate date;
        QTime start;
        QTime end;
        bool valid;
    };
    // The end may not cross midnight, so it is capped at 23:59: a start at 23:30 gives 29 minutes.
    // A start at 23:59 then has an end equal to it, and that empty range is invalid. A therapist
    // who is not in the list is kept as given and not replaced by the first one.
    const Case cases[] = {
        {"quick create", {}, {}, {}, "t-1", today, QTime(9, 0), QTime(10, 0), true},
        {"empty slot",
         "t-2",
         QDate(2026, 12, 20),
         QTime(14, 15),
         "t-2",
         QDate(2026, 12, 20),
         QTime(14, 15),
         QTime(15, 15),
         true},
        {"23:30", "t-1", today, QTime(23, 30), "t-1", today, QTime(23, 30), QTime(23, 59), true},
        {"23:59", "t-1", today, QTime(23, 59), "t-1", today, QTime(23, 59), QTime(23, 59), false},
        {"unlisted therapist",
         "t-gone",
         today,
         {},
         "t-gone",
         today,
         QTime(9, 0),
         QTime(10, 0),
         true},
    };
    for (const Case &c : cases) {
        const BlockTimeFormState state
            = initialBlockTimeState(kBlockTherapists, c.therapist, c.day, c.time, today);
        EXPECT_EQ(state.therapistId, c.therapistId) << c.name;
        EXPECT_EQ(state.date, c.date) << c.name;
        EXPECT_EQ(state.start, c.start) << c.name;
        EXPECT_EQ(state.end, c.end) << c.name;
        EXPECT_FALSE(state.allDay) << c.name;
        EXPECT_EQ(blockRangeValid(state), c.valid) << c.name;
    }
    BlockTimeFormState late
        = initialBlockTimeState(kBlockTherapists, {}, today, QTime(23, 59), today);
    // The range is the same empty 23:59 to 23:59 that was refused above; the switch alone makes it
    // valid.
    late.allDay = true;
    EXPECT_TRUE(blockRangeValid(late)) << "all day needs no range";
}

// At 21:38 on the clinic's clock: what of a range has already gone by.
TEST(BlockTimeRulesTest, ARangeThatHasGoneByIsToldWhollyOrInPart)
{
    const QDate today(2026, 12, 17);
    const QTime now(21, 38);
    struct Case
    {
        const char *name;
        QDate date;
        QTime start;
        QTime end;
        bool allDay;
        BlockTimePast past;
    };
    // An end at or before now is wholly past, so 20:38 to 21:38 is gone at 21:38. A start before
    // now with a later end is partly past, and a start equal to now is not past at all. An all-day
    // block is judged by its date alone, so today's still counts as ahead although most of the day
    // is over.
    const std::vector<Case> cases{
        {"this morning", today, QTime(9, 0), QTime(10, 0), false, BlockTimePast::wholly},
        {"ending now", today, QTime(20, 38), QTime(21, 38), false, BlockTimePast::wholly},
        {"under way", today, QTime(21, 0), QTime(22, 0), false, BlockTimePast::partly},
        {"starting now", today, QTime(21, 38), QTime(22, 0), false, BlockTimePast::none},
        {"tonight", today, QTime(22, 0), QTime(23, 0), false, BlockTimePast::none},
        {"yesterday", today.addDays(-1), QTime(22, 0), QTime(23, 0), false, BlockTimePast::wholly},
        {"yesterday all day", today.addDays(-1), {}, {}, true, BlockTimePast::wholly},
        {"the rest of today", today, {}, {}, true, BlockTimePast::none},
        {"tomorrow morning",
         today.addDays(1),
         QTime(9, 0),
         QTime(10, 0),
         false,
         BlockTimePast::none},
    };
    for (const Case &c : cases) {
        BlockTimeFormState state;
        state.date = c.date;
        state.start = c.start;
        state.end = c.end;
        state.allDay = c.allDay;
        EXPECT_EQ(blockTimePast(state, today, now), c.past) << c.name;
    }
}

TEST(BlockTimeRulesTest, TheSentenceNamesTheListedTherapistTheDateAndTheRange)
{
    // The last argument is a null date. That is fine here because a day is given, and today is
    // only the fallback for a missing one.
    BlockTimeFormState state = initialBlockTimeState(
        kBlockTherapists, QStringLiteral("t-1"), QDate(2026, 12, 24), QTime(10, 0), {});
    // 24 December 2026 is 1405/10/03 in the Solar Hijri calendar, and 11:00 is the default end.
    // The characters U+2066 and U+2069 isolate the range, so that it reads from left to right
    // inside the Persian sentence.
    EXPECT_EQ(blockConsequenceLine(state, kBlockTherapists),
              QStringLiteral("دکتر نرگس صالحی، ۱۴۰۵/۱۰/۰۳ \u2066۱۰:۰۰–۱۱:۰۰\u2069 بسته "
                             "می\u200Cشود و نوبت تازه نمی\u200Cپذیرد."));
    // With all day on, the words for the whole day replace the range. A therapist who is not
    // listed has no name to show, so the name is left out together with its comma.
    state.allDay = true;
    state.therapistId = QStringLiteral("t-gone");
    EXPECT_EQ(blockConsequenceLine(state, kBlockTherapists),
              QStringLiteral("۱۴۰۵/۱۰/۰۳ کل روز بسته می\u200Cشود و نوبت تازه نمی\u200Cپذیرد."));

    state.reason = QStringLiteral("   ");
    const BlockTimeInput input = blockTimeInputOf(state);
    EXPECT_EQ(input.reason, QString()) << "spaces are no reason";
    // The clock texts are filled even though the state is still set to all day; whoever reads the
    // input has to look at allDay first. They use Latin digits with leading zeros, unlike the
    // sentence shown to the user.
    EXPECT_EQ(input.start, QStringLiteral("10:00"));
    EXPECT_EQ(input.end, QStringLiteral("11:00"));
    EXPECT_EQ(blockClockText(QTime(9, 5)), QStringLiteral("09:05"));
}

// The last check before a block is saved works on the texts and the clinic's zone. An empty result
// means accepted; otherwise it holds the text to show.
TEST(BlockTimeRulesTest, ARangeTheClinicClockSkipsOrThatEndsTooEarlyIsRefusedWithItsReason)
{
    struct Case
    {
        const char *name;
        const char *zone;
        QDate date;
        const char *start;
        const char *end;
        bool allDay;
        std::optional<QString> refusal;
    };
    const QDate springForward(2026, 3, 29);  // 02:00 to 03:00 does not exist in Berlin
    // Only the two ends have to exist on the clock. From 01:30 to 03:30 is accepted across the
    // gap, although just one hour passes, while an end inside the gap is refused like a start. An
    // all-day block ignores its texts, so equal times and even empty ones pass.
    const Case cases[] = {
        {"ordinary", "Asia/Tehran", QDate(2026, 12, 24), "10:00", "11:00", false, {}},
        {"23:30 to 23:59", "Asia/Tehran", QDate(2026, 12, 24), "23:30", "23:59", false, {}},
        {"all day", "Asia/Tehran", QDate(2026, 12, 24), "09:00", "09:00", true, {}},
        {"start in the gap",
         "Europe/Berlin",
         springForward,
         "02:15",
         "04:00",
         false,
         t::kBlockWallTimeMissing},
        {"end in the gap",
         "Europe/Berlin",
         springForward,
         "01:00",
         "02:30",
         false,
         t::kBlockWallTimeMissing},
        {"around the gap", "Europe/Berlin", springForward, "01:30", "03:30", false, {}},
        {"all day over the gap", "Europe/Berlin", springForward, "", "", true, {}},
        {"end not after start",
         "Asia/Tehran",
         QDate(2026, 12, 24),
         "23:59",
         "23:59",
         false,
         t::kBlockRangeInvalid},
    };
    for (const Case &c : cases) {
        const BlockTimeInput input{QStringLiteral("t-1"),
                                   c.date,
                                   QString::fromLatin1(c.start),
                                   QString::fromLatin1(c.end),
                                   c.allDay,
                                   QString()};
        EXPECT_EQ(blockTimeRefusal(input, QString::fromLatin1(c.zone)), c.refusal) << c.name;
    }
}

}  // namespace
}  // namespace navira
