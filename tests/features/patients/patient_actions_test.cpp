// Registration, corrections and the call log through the action pipeline on a real encrypted
// mirror: what each writes, what it queues, what a refusal leaves and what undo puts back.

#include "features/patients/application/patient_actions.h"
#include "core/actions/desk_action_fixture.h"
#include "core/errors/desk_exception.h"
#include "core/sync/desktop_action_contract.h"
#include "features/patients/data/patient_list_repository.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using Patients = db::PatientsTable;
using Calls = db::PatientCallsTable;

// The stored form of the number that newPatient() types as "0912 123 4567": spaces dropped and the
// leading 0 replaced by +98. Reuse is matched against this form.
constexpr const char *kMobile = "+989121234567";

// Tests act through the actions object and then read the tables back, so they check stored rows
// and not only return values. The undo tickets, the sync request count, the clock and the
// coordinator come from the base fixture.
class PatientActionsTest : public DeskActionFixture
{
public:
    // These ids reappear in the expectations: device-1 on queued actions, clinic-1 on new patients
    // and user-1 as the one who logged a call.
    PatientActionsTest()
    {
        // The workstation's connection: its id is the device, its clinic the actions' clinic.
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        // Over the gated database that replaced the base fixture's.
        actions = std::make_shared<PatientActions>(
            database, std::make_shared<DeskActorRepository>(database, clock), pipeline, clock);
    }

    // The input is untidy on purpose: a padded first name, a spaced phone, and a national id in
    // Persian digits with a dash. Tests that expect "رضا کریمی" or "0012345678" rely on it being
    // tidied on the way in. The phone is read as UTF-8 because one caller passes Persian digits.
    static PatientRegistrationInput newPatient(const char *phone = "0912 123 4567")
    {
        PatientRegistrationInput input;
        input.firstName = QStringLiteral(" رضا ");
        input.lastName = QStringLiteral("کریمی");
        input.phone = QString::fromUtf8(phone);
        input.nationalId = QStringLiteral("۰۰۱-۲۳۴۵۶۷۸");
        return input;
    }

    // Waits for the result. A refusal surfaces here as an exception, which the refused-draft test
    // relies on.
    PatientRegistrationResult registerPatient(const PatientRegistrationInput &input)
    {
        return await(actions->registerPatient(input));
    }

    // Writes patient "old-1" straight into the mirror, bypassing the actions, so it leaves no
    // queued action, ticket or sync request. The change runs after the defaults are built and can
    // therefore override any of them, the clinic and phone included.
    void insertPatient(const std::function<void(db::Patient &)> &change)
    {
        await(database->write([change](sql::Connection &c) {
            db::Patient row = testing::PatientRowBuilder{}
                                  .id(QStringLiteral("old-1"))
                                  .clinicId(QStringLiteral("clinic-1"))
                                  .phone(QString::fromLatin1(kMobile))
                                  .build();
            change(row);
            db::insert<Patients>(c, row);
        }));
    }

    std::vector<db::Patient> patients()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Patients>(c); }));
    }
    // Gives nullopt when no row has the id, so callers that go on to .value() or -> expect the row
    // to be there.
    std::optional<db::Patient> patient(const QString &id)
    {
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Patients>(c, db::Where<Patients>::eq(Patients::id, id));
        }));
    }
    std::vector<db::PatientCall> calls()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Calls>(c); }));
    }
    std::vector<db::SyncOutboxData> actionsQueued()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Outbox>(c); }));
    }
    static json::Json payloadOf(const db::SyncOutboxData &row)
    {
        // The temporary std::string lives until the end of this full expression, which covers the
        // parse. Keeping the string_view in a variable of its own would leave it dangling.
        return json::parse(std::string_view(row.payloadJson.toStdString()));
    }
    // Whether the list finds the patient by the typed text.
    bool listFinds(const QString &typed, const QString &id)
    {
        PatientListQuery query;
        query.search = typed;
        // Looks at one page of an otherwise default query, which is enough while a test holds a
        // single patient. The temporary repository lives until await() has returned.
        const PatientListPage page = await(PatientListRepository(database).page(std::move(query)));
        return std::any_of(page.items.begin(), page.items.end(), [&](const PatientListItem &i) {
            return i.id == id;
        });
    }

    std::shared_ptr<PatientActions> actions;
};

// All four spellings come down to +989121234567: a leading 0, +98 with spaces, the 0098 prefix and
// Persian digits. Each must lead back to the first row.
TEST_F(PatientActionsTest, RegisteringTheSameMobileInAnySpellingReturnsTheFirstPatient)
{
    const PatientRegistrationResult first = registerPatient(newPatient());
    EXPECT_FALSE(first.reusedExisting);
    EXPECT_FALSE(first.actionId.isEmpty());
    for (const char *again : {"09121234567", "+98 912 123 4567", "00989121234567", "۰۹۱۲۱۲۳۴۵۶۷"}) {
        // Taken inside the loop because the first registration has already asked for a sync; only
        // the change made by the reuse matters.
        const int requestsBefore = syncRequests;
        const PatientRegistrationResult second = registerPatient(newPatient(again));
        // A reuse returns the first patient's id and file number with an empty action id, since
        // nothing was queued that could be tracked or undone.
        EXPECT_EQ(second,
                  (PatientRegistrationResult{first.patientId, QString(), first.fileNumber, true}))
            << again;
        EXPECT_EQ(syncRequests, requestsBefore) << "a reuse asks for no sync";
    }
    // Five registrations have run by now, and the totals must still be those of the first one.
    EXPECT_EQ(patients().size(), 1u);
    EXPECT_EQ(actionsQueued().size(), 1u);
    EXPECT_EQ(tickets.size(), 1u) << "a reuse offers no undo";
}

// Each case changes one thing about a stored patient who has the same mobile, then registers that
// mobile again. Hold and unsent states still count as the same person, while archived, deleted or
// foreign rows must lead to a new patient.
TEST_F(PatientActionsTest, OnlyAnActivePatientOfThisClinicIsReused)
{
    struct Case
    {
        const char *name;
        std::function<void(db::Patient &)> change;
        bool reused;
    };
    // The last case shows that the comparison is exact on the stored text: a row holding
    // "09121234567" is not matched by +989121234567.
    const Case cases[] = {
        {"active", [](db::Patient &) {}, true},
        {"on hold", [](db::Patient &p) { p.status = QStringLiteral("ON_HOLD"); }, true},
        {"not yet sent", [](db::Patient &p) { p.syncState = QStringLiteral("dirty"); }, true},
        {"archived", [](db::Patient &p) { p.status = QStringLiteral("ARCHIVED"); }, false},
        {"deleted on the server",
         [](db::Patient &p) { p.serverDeletedAt = Instant::fromUnixSeconds(1); },
         false},
        {"deleted here", [](db::Patient &p) { p.syncState = QStringLiteral("deleted"); }, false},
        {"of another clinic",
         [](db::Patient &p) { p.clinicId = QStringLiteral("clinic-2"); },
         false},
        {"stored without the country code",
         [](db::Patient &p) { p.phone = QStringLiteral("09121234567"); },
         false},
    };
    for (const Case &c : cases) {
        // Clears both tables before every case, because insertPatient() uses the same id each time
        // and the queue count below has to start from zero.
        await(database->write([](sql::Connection &c) {
            db::deleteWhere<Patients>(c);
            db::deleteWhere<Outbox>(c);
        }));
        insertPatient(c.change);
        const PatientRegistrationResult result = registerPatient(newPatient());
        EXPECT_EQ(result.reusedExisting, c.reused) << c.name;
        // Compares two booleans: the returned id must be "old-1" exactly when reuse is expected,
        // so a new patient must have got another id.
        EXPECT_EQ(result.patientId == QStringLiteral("old-1"), c.reused) << c.name;
        EXPECT_EQ(actionsQueued().size(), c.reused ? 0u : 1u) << c.name;
    }
}

// Follows one full form into both places it ends up, the local row and the queued CreatePatient,
// which do not hold the same fields.
TEST_F(PatientActionsTest, ANewPatientsRowAndActionCarryTheFormsValues)
{
    PatientRegistrationInput input = newPatient();
    input.isMinor = true;
    // The guardian's phone is only trimmed, to "0935" in the summary JSON, and not turned into a
    // +98 number. The missing guardian name is stored as an empty string.
    input.guardianPhone = QStringLiteral(" 0935 ");
    input.referralSource = QStringLiteral("FRIEND_FAMILY");
    // A note of blanks counts as no note, so the column is null and not an empty string.
    input.referralNote = QStringLiteral("  ");
    input.childBirthDate = QDate(2016, 4, 2);
    input.primaryTherapistName = QStringLiteral("دکتر صالحی");
    const PatientRegistrationResult result = registerPatient(input);

    const db::Patient row = patient(result.patientId).value();
    // The local file number is "W-" and the first ten hex digits of the patient id without dashes.
    // An id starting 3f2a91c0-7b4d would give W-3f2a91c07b.
    QString hex = result.patientId;
    hex.remove(QLatin1Char('-'));
    EXPECT_EQ(row.fileNumber, "W-" + hex.left(10));
    EXPECT_EQ(result.fileNumber, row.fileNumber);
    EXPECT_EQ(row.displayName, "رضا کریمی");
    EXPECT_EQ(row.phone, QString::fromLatin1(kMobile));
    EXPECT_EQ(row.userId, "walkin-local");
    EXPECT_EQ(row.syncState, "dirty");
    EXPECT_EQ(row.status, "ACTIVE");
    EXPECT_EQ(row.clinicId, "clinic-1");
    // Registration derives this Persian label from the FRIEND_FAMILY code; the form never supplied
    // it.
    EXPECT_EQ(row.sourceLabelFa, "دوست و آشنا");
    EXPECT_EQ(row.referralNote, std::nullopt);
    EXPECT_EQ(row.guardianSummaryJson, R"([{"name":"","phone":"0935"}])");
    // The column holds an instant, so it is turned back into a calendar date before comparing.
    EXPECT_EQ(birthDateOf(row.childBirthDate.value()), QDate(2016, 4, 2));
    EXPECT_EQ(row.primaryTherapistName, "دکتر صالحی");

    const std::vector<db::SyncOutboxData> queued = actionsQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].clientActionId, result.actionId);
    EXPECT_EQ(queued[0].actionType, "CreatePatient");
    EXPECT_EQ(queued[0].entityId, result.patientId);
    EXPECT_EQ(queued[0].deviceId, "device-1");
    EXPECT_EQ(queued[0].localSummary, "ثبت مراجع");
    const json::Json payload = payloadOf(queued[0]);
    EXPECT_FALSE(payload.contains("file_number")) << "the placeholder stays here";
    // "۰۰۱-۲۳۴۵۶۷۸" is sent without the dash and in Latin digits.
    EXPECT_EQ(payload["national_id"], "0012345678");
    EXPECT_EQ(syncRequests, 1);
    // The search is typed in Persian digits although the number was sent in Latin ones, so both
    // spellings have to meet in the list's search.
    EXPECT_TRUE(listFinds(QStringLiteral("۰۰۱۲۳۴۵۶۷۸"), result.patientId));
}

// Rows, queue, tickets and sync requests are checked separately, because a successful registration
// touches all four and a refusal must touch none.
TEST_F(PatientActionsTest, ARefusedDraftWritesNothing)
{
    // Without a mobile the contract refuses the CreatePatient before any row is written.
    EXPECT_THROW(registerPatient(newPatient("  ")), DesktopActionContractError);
    EXPECT_TRUE(patients().empty());
    EXPECT_TRUE(actionsQueued().empty());
    EXPECT_TRUE(tickets.empty());
    EXPECT_EQ(syncRequests, 0);
}

// The ticket is tied to the registration by its action id. Undo has to remove the patient and the
// queued action together: a row left behind would be reused by the next registration, and an
// action left behind would still be queued for a patient who is gone.
TEST_F(PatientActionsTest, UndoingARegistrationDeletesTheRowAndWithdrawsTheAction)
{
    const PatientRegistrationResult result = registerPatient(newPatient());
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].clientActionId, result.actionId);
    EXPECT_TRUE(await(coordinator->undo(tickets[0])));
    EXPECT_TRUE(patients().empty());
    EXPECT_TRUE(actionsQueued().empty());
    // The number is free again.
    EXPECT_FALSE(registerPatient(newPatient()).reusedExisting);
}

// Fields of an edit are optional, and one left unset means no change. Two edits run in a row to
// show that the search text is kept complete each time, not just after the first.
TEST_F(PatientActionsTest, AnEditRewritesTheRowAndKeepsThePatientFindableByEveryPart)
{
    const PatientRegistrationResult registered = registerPatient(newPatient());
    PatientEditInput edit;
    edit.isMinor = true;
    const std::optional<QString> id = await(actions->updatePatient(registered.patientId, edit));
    ASSERT_TRUE(id.has_value());
    const std::vector<db::SyncOutboxData> queued = actionsQueued();
    // The CreatePatient is still waiting at index 0; the edit is added after it and not merged
    // into it.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].clientActionId, *id);
    EXPECT_EQ(queued[1].actionType, "UpdatePatient");
    EXPECT_EQ(queued[1].localSummary, "ویرایش مراجع");
    // Comparing the whole text proves that untouched fields are absent, not sent as null, which
    // could be read as clearing them.
    EXPECT_EQ(payloadOf(queued[1]).dump(), R"({"is_minor":true})");
    db::Patient row = patient(registered.patientId).value();
    EXPECT_TRUE(row.isMinor);
    EXPECT_EQ(row.displayName, "رضا کریمی");
    // Registration put the national identity number into the search text; an edit keeps it.
    EXPECT_TRUE(listFinds(QStringLiteral("0012345678"), registered.patientId));

    PatientEditInput renumber;
    // The number is trimmed to "7731". Only the first name is given, so the display name is
    // rebuilt from "علی" and the stored last name "کریمی".
    renumber.fileNumber = QStringLiteral(" 7731 ");
    renumber.firstName = QStringLiteral("علی");
    await(actions->updatePatient(registered.patientId, renumber));
    row = patient(registered.patientId).value();
    EXPECT_EQ(row.fileNumber, "7731");
    EXPECT_EQ(row.displayName, "علی کریمی");
    EXPECT_TRUE(listFinds(QStringLiteral("۷۷۳۱"), registered.patientId));
    // This edit never mentions the national id, yet the patient must still be found by it after
    // the name and file number changed.
    EXPECT_TRUE(listFinds(QStringLiteral("0012345678"), registered.patientId));
    EXPECT_TRUE(listFinds(QStringLiteral("علی کریمی"), registered.patientId));
}

// A field set to an empty string means clear it, unlike a field left unset. The therapist's name
// and the source label are display copies and keep their old values when the id or code beside
// them changes.
TEST_F(PatientActionsTest, EditsClearWhatTheyClearAndLeaveTheDisplayCopies)
{
    insertPatient([](db::Patient &p) {
        p.primaryTherapistProfileId = QStringLiteral("t-1");
        p.primaryTherapistName = QStringLiteral("دکتر صالحی");
        p.referralNote = QStringLiteral("قدیمی");
        p.notesPreview = QStringLiteral("یادداشت");
        p.sourceLabelFa = QStringLiteral("گوگل");
    });
    PatientEditInput edit;
    edit.primaryTherapistProfileId = QString();
    edit.referralNote = QString();
    // Blanks are trimmed to nothing and then treated as a clear, so the preview becomes null.
    edit.notes = QStringLiteral("  ");
    edit.referralSource = QStringLiteral("OTHER");
    ASSERT_TRUE(await(actions->updatePatient(QStringLiteral("old-1"), edit)).has_value());
    const db::Patient row = patient(QStringLiteral("old-1")).value();
    EXPECT_EQ(row.primaryTherapistProfileId, std::nullopt);
    EXPECT_EQ(row.primaryTherapistName, "دکتر صالحی");
    EXPECT_EQ(row.referralNote, std::nullopt);
    EXPECT_EQ(row.notesPreview, std::nullopt);
    EXPECT_EQ(row.referralSource, "OTHER");
    EXPECT_EQ(row.sourceLabelFa, "گوگل");
    EXPECT_EQ(row.syncState, "dirty");
    // The row stores null for all three cleared fields, but the payload differs: the therapist id
    // goes out as null, the two notes as empty strings.
    EXPECT_EQ(
        payloadOf(actionsQueued().back()).dump(),
        R"({"primary_therapist_profile_id":null,"referral_source":"OTHER","referral_note":"","notes":""})");
}

TEST_F(PatientActionsTest, AnEditThatSendsNothingOrFindsNoPatientWritesNothing)
{
    insertPatient([](db::Patient &) {});
    PatientEditInput cleared;
    // Clearing the file number leaves nothing to send, so the edit ends like the empty one below:
    // no action id and no queued action.
    cleared.fileNumber = QString();
    EXPECT_EQ(await(actions->updatePatient(QStringLiteral("old-1"), cleared)), std::nullopt);
    EXPECT_EQ(await(actions->updatePatient(QStringLiteral("old-1"), PatientEditInput{})),
              std::nullopt);

    PatientEditInput rename;
    rename.firstName = QStringLiteral("نیما");
    // A try block is used instead of EXPECT_THROW because the message shown to the user is checked
    // too. FAIL() is reached only if nothing was thrown.
    try {
        await(actions->updatePatient(QStringLiteral("missing"), rename));
        FAIL() << "a patient that is not here is refused";
    } catch (const DeskStateException &error) {
        EXPECT_EQ(error.message(), "این مراجع روی این دستگاه پیدا نشد.");
    }
    EXPECT_TRUE(actionsQueued().empty());
    EXPECT_TRUE(tickets.empty());
    // Neither empty edit may mark the row dirty, as no queued action would stand behind that
    // state.
    EXPECT_EQ(patient(QStringLiteral("old-1"))->syncState, "clean");
}

TEST_F(PatientActionsTest, ACallIsLoggedOnThePatientAndItsUndoPutsThePatientBack)
{
    // An earlier call time is set so that undo has a real value to restore; with none, putting
    // back the old time and merely clearing it would look alike.
    insertPatient([](db::Patient &p) { p.lastCallAt = Instant::fromUnixSeconds(1000); });
    PatientCallInput call;
    call.outcome = PatientCallOutcome::callbackRequested;
    call.note = QStringLiteral(" بعداً ");
    call.durationSec = 0;
    call.followUpNote = QStringLiteral(" فردا ");
    const QString id = await(actions->logCall(QStringLiteral("old-1"), call));

    const std::vector<db::PatientCall> logged = calls();
    ASSERT_EQ(logged.size(), 1u);
    // One id serves as the returned value, the call row's key and the queued action's id, which
    // ties the three together.
    EXPECT_EQ(logged[0].id, id);
    EXPECT_EQ(logged[0].outcome, "CALLBACK_REQUESTED");
    EXPECT_EQ(logged[0].durationSec, 0) << "a zero duration is kept on the row";
    EXPECT_EQ(logged[0].note, "بعداً");
    EXPECT_EQ(logged[0].loggedByUserId, "user-1");
    EXPECT_EQ(patient(QStringLiteral("old-1"))->lastCallAt, clock->now());
    const db::SyncOutboxData queued = actionsQueued().at(0);
    EXPECT_EQ(queued.clientActionId, id);
    // The action is filed under the patient, not under the new call row.
    EXPECT_EQ(queued.entityId, "old-1");
    EXPECT_EQ(queued.localSummary, "ثبت تماس، درخواست تماس مجدد");
    const json::Json payload = payloadOf(queued);
    EXPECT_FALSE(payload.contains("duration_sec")) << "nor is it sent";
    EXPECT_EQ(payload["follow_up_note"], "فردا");
    EXPECT_FALSE(payload.contains("follow_up_at"));

    // Undo has three things to reverse: the call row, the last-call time, back to second 1000, and
    // the sync state, back to "clean".
    ASSERT_TRUE(await(coordinator->undo(tickets.at(0))));
    EXPECT_TRUE(calls().empty());
    const db::Patient restored = patient(QStringLiteral("old-1")).value();
    EXPECT_EQ(restored.lastCallAt, Instant::fromUnixSeconds(1000));
    EXPECT_EQ(restored.syncState, "clean");
}

// Two kinds of refusal are covered. A negative duration raises DeskStateException with a message
// for the user, while a note over the contract's limit raises DesktopActionContractError. Neither
// may leave a trace.
TEST_F(PatientActionsTest, CallRulesRefuseBeforeAnythingIsWritten)
{
    insertPatient([](db::Patient &) {});
    PatientCallInput negative;
    negative.durationSec = -1;
    try {
        await(actions->logCall(QStringLiteral("old-1"), negative));
        FAIL() << "a negative duration is refused";
    } catch (const DeskStateException &error) {
        EXPECT_EQ(error.message(), "مدت تماس نمی\u200Cتواند منفی باشد.");
    }
    // The contract's limit on the follow-up note: a refusal leaves no call and no last-call time.
    PatientCallInput tooLong;
    tooLong.followUpNote = QString(501, QLatin1Char('x'));
    EXPECT_THROW(await(actions->logCall(QStringLiteral("old-1"), tooLong)),
                 DesktopActionContractError);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(actionsQueued().empty());
    // The last-call time belongs to the patient row, so it is checked apart from the calls table;
    // insertPatient() left it unset.
    EXPECT_EQ(patient(QStringLiteral("old-1"))->lastCallAt, std::nullopt);

    PatientCallInput timed;
    timed.durationSec = 95;
    timed.followUpAt = Instant::parseIso(u"2026-03-02T06:00:00Z");
    await(actions->logCall(QStringLiteral("old-1"), timed));
    // Index 0 is the timed call only because the two refused ones queued nothing. Its 95 seconds
    // are sent, unlike the zero duration in the test above.
    const json::Json payload = payloadOf(actionsQueued().at(0));
    EXPECT_EQ(payload["duration_sec"], 95);
    // Times go out with milliseconds, so 06:00:00Z becomes 06:00:00.000Z.
    EXPECT_EQ(payload["follow_up_at"], "2026-03-02T06:00:00.000Z");
}

}  // namespace
}  // namespace navira
