// The close-out's rules without the database: the verdict and its label and disclosure, the open
// items, the hand-off notes, the money and its pending count, the save identifier, the row a save
// writes and how a stored row reads back (another person, broken or odd JSON).

#include "features/shift_closeout/closeout_samples.h"

#include "features/payments/domain/payment_mirror.h"
#include "features/shift_closeout/domain/shift_closeout_printout.h"
#include "features/shift_closeout/shift_closeout_texts.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using testing::closeoutAppointment;
using testing::quietCloseoutInputs;
using testing::troubledCloseoutInputs;
namespace texts = shift_closeout_texts;

// The expected texts are UTF-8 bytes; read as Latin-1, a letter outside ASCII would turn into
// several and the comparison would fail.
QString reportText(const char *text)
{
    return QString::fromUtf8(text);
}

// Conflicted or rejected work decides the verdict first, then a queue or a degraded sync, and the
// day is settled when none of them is present. The label also looks at the appointments, so a
// settled day with an undecided one still asks for attention, while the disclosure follows the
// verdict alone.
TEST(ShiftCloseoutReportTest, VerdictLabelAndDisclosureFollowOneRule)
{
    struct Case
    {
        const char *name;
        qint64 queued;
        qint64 conflicts;
        qint64 rejected;
        bool degraded;
        bool undecidedAppointment;
        CloseoutSyncState verdict;
        const char *label;
        const char *disclosure;
    };
    const Case cases[] = {
        {"settled clean",
         0,
         0,
         0,
         false,
         false,
         CloseoutSyncState::settled,
         texts::kLabelReady,
         texts::kDisclosureSettled},
        {"settled, a future appointment undecided",
         0,
         0,
         0,
         false,
         true,
         CloseoutSyncState::settled,
         texts::kLabelNeedsAttention,
         texts::kDisclosureSettled},
        {"one queued, clean",
         1,
         0,
         0,
         false,
         false,
         CloseoutSyncState::pending,
         texts::kLabelReadyAwaitingSync,
         texts::kDisclosurePending},
        {"queued, not clean",
         1,
         0,
         0,
         false,
         true,
         CloseoutSyncState::pending,
         texts::kLabelNeedsAttention,
         texts::kDisclosurePending},
        {"offline with nothing queued",
         0,
         0,
         0,
         true,
         false,
         CloseoutSyncState::pending,
         texts::kLabelReadyAwaitingSync,
         texts::kDisclosurePending},
        {"a conflict beats the queue",
         3,
         1,
         0,
         true,
         false,
         CloseoutSyncState::conflicted,
         texts::kLabelNeedsAttention,
         texts::kDisclosureConflicted},
        {"one rejected action, whatever else",
         0,
         0,
         1,
         false,
         false,
         CloseoutSyncState::conflicted,
         texts::kLabelNeedsAttention,
         texts::kDisclosureConflicted},
    };
    for (const Case &c : cases) {
        // Fresh inputs for each case: the undecided appointment is appended to a list and would
        // otherwise carry over into the cases after it.
        CloseoutInputs inputs = quietCloseoutInputs();
        inputs.queuedCount = c.queued;
        inputs.conflictCount = c.conflicts;
        inputs.rejectedCount = c.rejected;
        inputs.syncDegraded = c.degraded;
        // The appointment still lies ahead, so it keeps the day from being clean without being
        // overdue, and the open item count below stays at conflicts plus rejected.
        if (c.undecidedAppointment) {
            inputs.appointments.push_back(closeoutAppointment(
                "2026-03-01T17:00:00.000Z", QStringLiteral("کاوه شریفی"), "SCHEDULED"));
        }
        const ShiftCloseoutReport report = ShiftCloseoutReport::of(inputs);
        EXPECT_EQ(report.verdict(), c.verdict) << c.name;
        EXPECT_EQ(report.verdictLabel(), reportText(c.label)) << c.name;
        EXPECT_EQ(report.syncDisclosure(), reportText(c.disclosure)) << c.name;
        // Queued actions are no open items: with 3 queued and 1 conflict the count is 1.
        EXPECT_EQ(report.openItemCount(), c.conflicts + c.rejected) << c.name;
        EXPECT_EQ(report.generatedAt, inputs.now) << c.name;
    }
}

// The troubled sample holds 1 overdue appointment, 1 unpaid, 1 conflict and 1 rejected action,
// which makes 4 open items. Its 2 queued actions stay out of the sum.
TEST(ShiftCloseoutReportTest, OpenItemsCountOverdueUnpaidConflictsAndRejected)
{
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(troubledCloseoutInputs());
    ASSERT_EQ(report.attention.overdue.size(), 1u);
    // The report holds the name raw, with its ampersand and angle brackets, so escaping belongs to
    // the code that builds HTML from it.
    EXPECT_EQ(report.attention.overdue[0].patientName, QStringLiteral("علی & <رضایی>"));
    ASSERT_EQ(report.attention.unpaid.size(), 1u);
    EXPECT_EQ(report.attention.unpaid[0].patientName, QStringLiteral("نرگس صالحی"));
    EXPECT_EQ(report.attention.decided, 1);
    EXPECT_EQ(report.attention.total, 3);
    EXPECT_EQ(report.openItemCount(), 4);
    EXPECT_FALSE(report.isClean());
}

// Notes pass through as plain text: their ends are trimmed, but an entity or a tag inside a note
// is neither decoded nor removed, so the second one keeps its markup characters.
TEST(ShiftCloseoutReportTest, HandoffNotesAreTrimmedAndBlankOnesLeftOut)
{
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(troubledCloseoutInputs());
    EXPECT_EQ(report.handoffNotes,
              (QStringList{QStringLiteral("کلید اتاق ۳ نزد نگهبان است"),
                           QStringLiteral("قبض &amp; <b>برق</b>")}));
    EXPECT_TRUE(closeoutHandoffNotes({testing::closeoutNote(QStringLiteral(" \n\t "))}).isEmpty());
}

TEST(ShiftCloseoutReportTest, MoneyLeavesOutReviewAndCountsWhatIsNotSynced)
{
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(troubledCloseoutInputs());
    EXPECT_EQ(report.payments.count(), 4);
    // Card 1,250,000 less 250,000 credit, cash 750,000; the transfer needing review is left out.
    EXPECT_EQ(report.payments.grandTotal, 1'750'000);
    // Credit has a line of its own here but is not part of the grand total. The three lines add up
    // to 2,000,000, while the grand total is the card and cash lines alone, 1,750,000.
    EXPECT_EQ(report.payments.methodTotals,
              (PaymentMethodTotals{{QStringLiteral("CARD_TERMINAL"), 1'000'000},
                                   {QStringLiteral("CASH"), 750'000},
                                   {QStringLiteral("CREDIT"), 250'000}}));
    EXPECT_EQ(report.payments.pendingCount, 3);
}

// A counter payment the server refused, or one whose sending stopped, is no takings and no
// receipt still to sync: the printout tells no unsynced receipt for it.
TEST(ShiftCloseoutReportTest, ARefusedOrStoppedCounterPaymentIsNoTakingsNorAnUnsyncedReceipt)
{
    for (const char *status : {"rejected", "blocked"}) {
        SCOPED_TRACE(status);
        CloseoutInputs inputs = troubledCloseoutInputs();
        PaymentListItem refused
            = testing::closeoutPayment("p-refused", 1'500'000, "CASH", PaymentSaveKind::pending);
        refused.clientActionId = QStringLiteral("act-refused");
        // Replaces the pending state given above with the one the status text maps to, so that
        // mapping is tested together with the report.
        refused.saveState = counterPaymentSaveState(QString::fromLatin1(status));
        // The sample's own payments are replaced, which leaves one kept payment to count. The
        // refused one is cash as well: taken in, it would raise the cash line and the grand total
        // from 300,000 to 1,800,000.
        inputs.payments = {
            testing::closeoutPayment("p-kept", 300'000, "CASH", PaymentSaveKind::synced), refused};
        const ShiftCloseoutReport report = ShiftCloseoutReport::of(inputs);
        EXPECT_EQ(report.payments.grandTotal, 300'000);
        EXPECT_EQ(report.payments.methodTotals,
                  (PaymentMethodTotals{{QStringLiteral("CASH"), 300'000}}));
        EXPECT_EQ(report.payments.pendingCount, 0);
        EXPECT_FALSE(buildShiftCloseoutHtml(report).contains(
            QString::fromUtf8(shift_closeout_texts::kPrintUnsyncedReceipts)));
    }
}

// Cash taken for a payment the server refused is still in the drawer: it is open work until given
// back, and never part of the takings.
TEST(ShiftCloseoutReportTest, MoneyToReturnIsOpenWorkAndNoTakings)
{
    CloseoutInputs inputs = troubledCloseoutInputs();
    // The same inputs are reported without and then with the payment to return, so most
    // expectations below need no figures from the sample.
    const ShiftCloseoutReport before = ShiftCloseoutReport::of(inputs);
    inputs.payments.push_back(
        testing::closeoutPayment("p-owed", 1'500'000, "CASH", PaymentSaveKind::toReturn));
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(inputs);
    EXPECT_EQ(report.payments.toReturnCount, 1);
    EXPECT_EQ(report.openItemCount(), before.openItemCount() + 1);
    EXPECT_EQ(report.payments.grandTotal, before.payments.grandTotal);
    EXPECT_EQ(report.payments.methodTotals, before.payments.methodTotals);
    // Counted beside the day's takings, it would be one receipt more than the total holds.
    EXPECT_EQ(report.payments.count(), before.payments.count());
    // The row has to take its count from the report and not from the length of the input list,
    // which holds one payment more here.
    EXPECT_EQ(shiftCloseoutSaveRow(report,
                                   CloseoutClinicIds{QStringLiteral("c1"), std::nullopt},
                                   testing::closeoutAt("2026-03-01T15:00:00Z"),
                                   std::nullopt)
                  .paymentsCount,
              before.payments.count());
    ASSERT_EQ(report.payments.toReturn.size(), 1u);
    EXPECT_EQ(report.payments.toReturn.front().id, QStringLiteral("p-owed"));
    EXPECT_TRUE(buildShiftCloseoutHtml(report).contains(
        QString::fromUtf8(shift_closeout_texts::kRowMoneyToReturn)));
}

// A payment to return was refused for good: nothing of it waits for the server, so it is no
// unsynced receipt, on the screen's line or the printout's, and it has its own line instead.
TEST(ShiftCloseoutReportTest, MoneyToReturnIsNoUnsyncedReceipt)
{
    CloseoutInputs inputs = troubledCloseoutInputs();
    inputs.payments = {
        testing::closeoutPayment("p-owed", 500'000, "CASH", PaymentSaveKind::toReturn),
        testing::closeoutPayment("p-kept", 300'000, "CASH", PaymentSaveKind::synced),
    };
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(inputs);
    EXPECT_EQ(report.payments.pendingCount, 0);
    EXPECT_EQ(report.payments.toReturnCount, 1);
    const QString html = buildShiftCloseoutHtml(report);
    EXPECT_FALSE(html.contains(QString::fromUtf8(shift_closeout_texts::kPrintUnsyncedReceipts)));
    EXPECT_TRUE(html.contains(QString::fromUtf8(shift_closeout_texts::kRowMoneyToReturn)));
}

// The parts are joined by colons in a fixed order. A clinic without a location leaves the middle
// part empty but keeps both colons, so the result cannot be mistaken for one that names a
// location. The same clinic, location and day give the same identifier, which lets a later save
// take the place of an earlier one.
TEST(ShiftCloseoutReportTest, TheSaveIdentifierNamesClinicLocationAndDay)
{
    EXPECT_EQ(shiftCloseoutSaveId(QStringLiteral("c1"), QDate(2026, 5, 5), std::nullopt),
              QStringLiteral("c1::2026-05-05"));
    EXPECT_EQ(shiftCloseoutSaveId(QStringLiteral("c1"), QDate(2026, 5, 5), QStringLiteral("l9")),
              QStringLiteral("c1:l9:2026-05-05"));
    // The year is padded to four digits, 987 becoming 0987, which keeps the date part at ten
    // characters.
    EXPECT_EQ(shiftCloseoutSaveId(QStringLiteral("c1"), QDate(987, 12, 31), QStringLiteral("l9")),
              QStringLiteral("c1:l9:0987-12-31"));
}

TEST(ShiftCloseoutReportTest, TheSavedRowHoldsTheReportAndReadsBackForItsAuthorOnly)
{
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(troubledCloseoutInputs());
    const Instant savedAt = testing::closeoutAt("2026-03-01T15:00:00Z");
    const db::ShiftCloseoutSave row = shiftCloseoutSaveRow(
        report, {QStringLiteral("c1"), QStringLiteral("l9")}, savedAt, QStringLiteral("user-1"));
    EXPECT_EQ(row.id, QStringLiteral("c1:l9:2026-03-01"));
    EXPECT_EQ(row.syncStateAtSave, QStringLiteral("conflicted"));
    EXPECT_TRUE(row.isProvisional);
    EXPECT_FALSE(row.isClean);
    // The column holds the instant of the day's local midnight, not a date text, so a lookup by
    // day needs the same conversion.
    EXPECT_EQ(row.day, closeoutLocalMidnight(QDate(2026, 3, 1)));
    // The text is compared character by character: method before total, no spaces, whole numbers,
    // and the methods in this order. Other spacing or key order would mean the same JSON and still
    // fail here.
    EXPECT_EQ(
        row.methodTotalsJson,
        QStringLiteral(R"([{"method":"CARD_TERMINAL","total":1000000},)"
                       R"({"method":"CASH","total":750000},{"method":"CREDIT","total":250000}])"));
    EXPECT_EQ(row.pendingPaymentsCount, 3);
    EXPECT_EQ(row.openItemCount, 4);

    const SavedShiftCloseout mine = SavedShiftCloseout::fromRow(row, QStringLiteral("user-1"));
    EXPECT_EQ(mine.savedAt, savedAt);
    EXPECT_EQ(mine.syncState, CloseoutSyncState::conflicted);
    EXPECT_EQ(mine.methodTotals, report.payments.methodTotals);
    EXPECT_EQ(mine.handoffNotes, report.handoffNotes);
    EXPECT_EQ(mine.grandTotal, 1'750'000);
    EXPECT_EQ(mine.paymentsCount, 4);
    EXPECT_EQ(mine.queuedCount, 2);
    EXPECT_EQ(mine.conflictCount, 1);
    EXPECT_EQ(mine.rejectedCount, 1);
    // Another person, or nobody, reads the same save without the notes.
    EXPECT_TRUE(SavedShiftCloseout::fromRow(row, QStringLiteral("user-2")).handoffNotes.isEmpty());
    EXPECT_TRUE(SavedShiftCloseout::fromRow(row, std::nullopt).handoffNotes.isEmpty());
    // A save made with nobody acting keeps its notes from everyone.
    const db::ShiftCloseoutSave anonymous
        = shiftCloseoutSaveRow(report, {QStringLiteral("c1"), std::nullopt}, savedAt, std::nullopt);
    // The author is written inside the notes' own JSON, as an explicit null when nobody acts. The
    // 22 characters run from the opening brace to the comma after null.
    EXPECT_EQ(anonymous.handoffNotesJson.left(22), QStringLiteral(R"({"actor_user_id":null,)"));
    EXPECT_TRUE(
        SavedShiftCloseout::fromRow(anonymous, QStringLiteral("user-1")).handoffNotes.isEmpty());
}

TEST(ShiftCloseoutReportTest, TotalsThatLeaveTheRangeShowADashAndSurviveTheSave)
{
    CloseoutInputs inputs = quietCloseoutInputs();
    // Each amount fits in a signed 64-bit number, whose limit is 9,223,372,036,854,775,807, but
    // the two cash payments add up to 10,000,000,000,000,000,000 and do not.
    inputs.payments = {
        testing::closeoutPayment("p-1", 5'000'000'000'000'000'000, "CASH", PaymentSaveKind::synced),
        testing::closeoutPayment("p-2", 5'000'000'000'000'000'000, "CASH", PaymentSaveKind::synced),
        testing::closeoutPayment("p-3", 20'000, "TRANSFER", PaymentSaveKind::synced),
    };
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(inputs);
    EXPECT_EQ(report.payments.grandTotal, std::nullopt);
    // An overflow takes away only the sums it is part of: the transfer line keeps its 20,000.
    EXPECT_EQ(report.payments.methodTotals,
              (PaymentMethodTotals{{QStringLiteral("CASH"), std::nullopt},
                                   {QStringLiteral("TRANSFER"), 20'000}}));
    const QString page = buildShiftCloseoutHtml(report);
    // U+2212 is the minus sign. Wrapped to 64 bits, the cash sum would be
    // -8,446,744,073,709,551,616, so a minus on the page would give such a total away.
    EXPECT_FALSE(page.contains(QStringLiteral("\u2212"))) << "no wrapped, negative total";
    // At least 2 and not exactly 2, which leaves room for other cells that show a dash.
    EXPECT_GE(page.count(QStringLiteral("—</td>")), 2) << "the method total and the grand total";

    const db::ShiftCloseoutSave row = shiftCloseoutSaveRow(
        report, {QStringLiteral("c1"), std::nullopt}, report.generatedAt, QStringLiteral("u"));
    const SavedShiftCloseout saved = SavedShiftCloseout::fromRow(row, QStringLiteral("u"));
    EXPECT_EQ(saved.grandTotal, std::nullopt);
    EXPECT_EQ(saved.methodTotals, report.payments.methodTotals);
}

// A wrong outer shape reads as empty, a null member as a default, and a stray element is skipped.
// Text that is not JSON, or a member of the wrong type, makes the whole read throw.
TEST(ShiftCloseoutReportTest, StoredJsonReadsLenientlyUnlessItIsBroken)
{
    const ShiftCloseoutReport report = ShiftCloseoutReport::of(quietCloseoutInputs());
    const db::ShiftCloseoutSave base = shiftCloseoutSaveRow(
        report, {QStringLiteral("c1"), std::nullopt}, report.generatedAt, QStringLiteral("u"));
    struct Case
    {
        const char *name;
        const char *totals;
        const char *notes;
        const char *state;
        bool fails;
        PaymentMethodTotals methodTotals;
        QStringList handoff;
        CloseoutSyncState syncState;
    };
    // In the second case 12.9 is cut to 12 and not rounded to 13, a null method becomes an empty
    // string, a null total becomes 0 and the bare 7 is skipped, which leaves two lines. Of its
    // notes only the texts a and b stay. An unknown state reads as pending rather than as settled.
    const Case cases[] = {
        {"an object instead of an array",
         R"({"method":"CASH","total":5})",
         R"({"actor_user_id":"u","notes":["a"]})",
         "settled",
         false,
         {},
         {QStringLiteral("a")},
         CloseoutSyncState::settled},
        {"nulls, reals and strays",
         R"([{"method":null,"total":12.9},7,{"total":null,"method":"CASH"}])",
         R"({"actor_user_id":"u","notes":["a",3,null,"b"]})",
         "conflicted",
         false,
         {{QString(), 12}, {QStringLiteral("CASH"), 0}},
         {QStringLiteral("a"), QStringLiteral("b")},
         CloseoutSyncState::conflicted},
        {"notes not a list, an unknown state",
         "[]",
         R"({"actor_user_id":"u","notes":"a"})",
         "finished",
         false,
         {},
         {},
         CloseoutSyncState::pending},
        {"notes without an object",
         "[]",
         R"(["a"])",
         "pending",
         false,
         {},
         {},
         CloseoutSyncState::pending},
        {"totals that are not JSON", "[{", "{}", "settled", true, {}, {}, {}},
        {"notes that are not JSON", "[]", "notes", "settled", true, {}, {}, {}},
        {"a method that is a number",
         R"([{"method":4,"total":1}])",
         "{}",
         "settled",
         true,
         {},
         {},
         {}},
        {"a total that is text",
         R"([{"method":"CASH","total":"1"}])",
         "{}",
         "settled",
         true,
         {},
         {},
         {}},
    };
    for (const Case &c : cases) {
        db::ShiftCloseoutSave row = base;
        row.methodTotalsJson = QString::fromUtf8(c.totals);
        row.handoffNotesJson = QString::fromUtf8(c.notes);
        row.syncStateAtSave = QString::fromUtf8(c.state);
        if (c.fails) {
            EXPECT_THROW(SavedShiftCloseout::fromRow(row, QStringLiteral("u")), std::exception)
                << c.name;
            continue;
        }
        // Where a case names an actor it is u as well, so notes missing there come from the shape
        // of the JSON and not from the check on the reader.
        const SavedShiftCloseout saved = SavedShiftCloseout::fromRow(row, QStringLiteral("u"));
        EXPECT_EQ(saved.methodTotals, c.methodTotals) << c.name;
        EXPECT_EQ(saved.handoffNotes, c.handoff) << c.name;
        EXPECT_EQ(saved.syncState, c.syncState) << c.name;
    }
}

}  // namespace
}  // namespace navira
