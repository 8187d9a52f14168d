/*
 * Exercises the path from a draft to a stored outbox row: what enqueue writes, when it refuses,
 * and which earlier actions the new row must wait for. Most tests build a draft, enqueue it, read
 * the row back by the returned id and compare its columns, with the fixture supplying the
 * database, the clock and a fixed scope. The dependency tests change the status of an earlier
 * create and enqueue again, since the stored list reflects the outbox at the moment of enqueueing.
 * The remaining tests cover joining a caller's transaction and the payloads built by the
 * OutboxDraft factories.
 */
#include "support/sync/outbox_fixture.h"

#include "core/db/tables/calendar_tables.h"
#include "core/sync/desktop_action_contract.h"

#include <QRegularExpression>

namespace navira {
namespace {

using namespace std::chrono_literals;

class OutboxEnqueueTest : public OutboxFixture
{
protected:
    // A booking made at the desk for the patient, queued.
    QString enqueueBooking(const char *appointmentId, const char *patientId)
    {
        // recordId makes appointmentId the action id as well, so the returned id equals it and
        // later drafts can name the booking by either. The patient appears only in the payload,
        // which lets tests tell a dependency found there from one found through the entity.
        return enqueue(OutboxDraftBuilder(scope(), "CreateAppointment", QStringLiteral("نوبت"))
                           .recordId(QString::fromLatin1(appointmentId))
                           .text("patient_id", QString::fromLatin1(patientId))
                           .text("therapist_profile_id", QStringLiteral("t-1"))
                           .text("type", QStringLiteral("IN_PERSON"))
                           .instant("start_at", clock->now() + 1h)
                           .instant("end_at", clock->now() + 2h)
                           .build());
    }
};

TEST_F(OutboxEnqueueTest, StoresOneQueuedRowWithAFixedIdentity)
{
    OutboxDraft d = draft(
        "CancelAppointment", "appointment", "appt-1", R"({"actor":"CLINIC","reason":"sick"})");
    d.priority = 7;
    d.baseServerRevision = 12;
    d.baseServerUpdatedAt = clock->now() - 3600s;
    // A revert that undoes the creation of a row in the conflicts table. The test needs just some
    // revert whose encoded form can be compared with the stored column.
    const DeskRevert revert = DeskRevert::created<db::SyncConflictsTable>(QStringLiteral("c-1"));

    const QString id = enqueue(d, {30s, revert});

    // Without a client action id in the draft, enqueue generates one. The pattern asks for a
    // lowercase UUID of version 7: the third group starts with 7 and the fourth with 8, 9, a or b,
    // the variant bits of the standard layout.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    const auto stored = row(id);
    // Stops the test here when the row is absent, because the checks below dereference it.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, u"queued");
    EXPECT_EQ(stored->priority, 100);
    EXPECT_EQ(stored->attemptCount, 0);
    // The key joins clinic, device and action id with colons, so it is derived from the row's
    // identity and does not change between attempts.
    EXPECT_EQ(stored->idempotencyKey, QStringLiteral("clinic-1:device-1:") + id);
    // The 30 s window is added to the time of enqueueing. Exact equality with clock->now() works
    // because the fixture's clock moves only when a test advances it.
    EXPECT_EQ(stored->notBeforeAt, clock->now() + 30s);
    EXPECT_EQ(stored->createdAtLocal, clock->now());
    EXPECT_EQ(stored->updatedAtLocal, clock->now());
    // One check for three optionals: it fails if any of the times that belong to an attempt or a
    // retry is already set.
    EXPECT_FALSE(stored->nextRetryAt || stored->firstAttemptedAt || stored->lastAttemptedAt);
    EXPECT_EQ(stored->payloadJson, QStringLiteral(R"({"actor":"CLINIC","reason":"sick"})"));
    EXPECT_EQ(stored->dependsOnActionIdsJson, u"[]");
    EXPECT_EQ(stored->baseServerRevision, 12);
    EXPECT_EQ(stored->entityId, u"appt-1");
    EXPECT_EQ(stored->localSummary, u"label");
    EXPECT_EQ(stored->revertJson, revert.encode());
    EXPECT_FALSE(stored->serverResponseJson);
}

// A zero window is stored as no time at all, not as the current time, so both rows look the same
// to whoever picks up due actions.
TEST_F(OutboxEnqueueTest, WithoutOrWithAZeroWindowTheRowIsDueAtOnce)
{
    const QString none = enqueue(confirm("a-1"));
    const QString zero = enqueue(confirm("a-2"), {0s, std::nullopt});
    EXPECT_FALSE(row(none)->notBeforeAt);
    EXPECT_FALSE(row(zero)->notBeforeAt);
    EXPECT_FALSE(row(none)->revertJson);
}

TEST_F(OutboxEnqueueTest, ARecordIdServesAsActionIdEntityAndKey)
{
    // An absent visibility is written as an explicit null, which the contract accepts for day
    // notes, so the key stays in the payload.
    const OutboxDraft d = OutboxDraft::createDayNote(
        scope(), QStringLiteral("note-1"), QDate(2026, 3, 1), QStringLiteral("body"), std::nullopt);
    const QString id = enqueue(d);
    EXPECT_EQ(id, u"note-1");
    const auto stored = row(id);
    EXPECT_EQ(stored->entityId, u"note-1");
    EXPECT_EQ(stored->idempotencyKey, u"clinic-1:device-1:note-1");
    EXPECT_EQ(stored->payloadJson,
              QStringLiteral(R"({"date":"2026-03-01","body":"body","visibility":null})"));
    EXPECT_EQ(stored->localSummary, QStringLiteral("ثبت یادداشت روز"));
}

TEST_F(OutboxEnqueueTest, ARefusedDraftWritesNothing)
{
    // The null body leaves the update with nothing to change. Building such a draft succeeds; the
    // refusal comes when it is enqueued, and the count below shows that nothing was written before
    // the check.
    const OutboxDraft empty = OutboxDraft::updateDayNote(scope(), QStringLiteral("n"), QString());
    try {
        enqueue(empty);
        ADD_FAILURE() << "accepted";
    } catch (const DesktopActionContractError &e) {
        EXPECT_STREQ(e.what(), "day note update must change at least one field");
    }
    EXPECT_EQ(outboxCount(), 0);
}

TEST_F(OutboxEnqueueTest, ADuplicateActionIdFailsAndLeavesTheFirstRow)
{
    enqueue(confirm("a-1", "action-1"));
    const auto first = row(QStringLiteral("action-1"));
    // Moves the clock so that a rewrite of the first row would show in its timestamps. The second
    // draft also differs in action type and payload, so the comparison of whole rows below catches
    // a partial overwrite too.
    advance(5);
    OutboxDraft again
        = draft("CancelAppointment", "appointment", "a-1", R"({"actor":"CLINIC","reason":"x"})");
    again.clientActionId = QStringLiteral("action-1");
    // Any exception will do: the rule is that a second use of an action id fails, not which layer
    // reports it.
    EXPECT_ANY_THROW(enqueue(again));
    EXPECT_EQ(row(QStringLiteral("action-1")), first);
    EXPECT_EQ(outboxCount(), 1);
}

TEST_F(OutboxEnqueueTest, LaterActionsWaitForTheUnacceptedCreateOfTheirEntity)
{
    // The lambda captures nothing and is called on the spot, just to set the action id before the
    // draft becomes const input. Entity and action id are both "p-1" here, as for a record created
    // at the desk.
    const QString create = enqueue([] {
        OutboxDraft d = draft("CreatePatient", "patient", "p-1", R"({"phone":"09120000000"})");
        d.clientActionId = QStringLiteral("p-1");
        return d;
    }());
    const OutboxDraft update
        = OutboxDraftBuilder(scope(), "UpdatePatient", QStringLiteral("ویرایش"))
              .entity(QStringLiteral("p-1"))
              .text("first_name", QStringLiteral("a"))
              .build();
    const QString firstUpdate = enqueue(update);
    EXPECT_EQ(row(firstUpdate)->dependsOnActionIdsJson, u"[\"p-1\"]");

    // An explicit dependency also found implicitly is stored once, explicit order first.
    OutboxDraft withExplicit = update;
    // "other" has no row in the outbox and is stored all the same: explicit ids are kept as given.
    // The earlier update of p-1 is not in the list, because only creates hold later actions back.
    withExplicit.dependsOnActionIds = {QStringLiteral("other"), create};
    EXPECT_EQ(row(enqueue(withExplicit))->dependsOnActionIdsJson, u"[\"other\",\"p-1\"]");

    // A patient call is a create on the patient: it waits for the registration of the patient it
    // names, as every action naming a record not yet on the server does, and later updates of the
    // patient wait for it too.
    const OutboxDraft call
        = OutboxDraftBuilder(scope(), "CreatePatientCall", QStringLiteral("تماس"))
              .entity(QStringLiteral("p-1"))
              .clientActionId(QStringLiteral("call-1"))
              .text("outcome", QStringLiteral("ANSWERED"))
              .instant("called_at", clock->now())
              .build();
    EXPECT_EQ(row(enqueue(call))->dependsOnActionIdsJson, u"[\"p-1\"]");
    // The call now joins the registration as a create on this patient, and the ids appear in the
    // order in which the two were queued.
    EXPECT_EQ(row(enqueue(update))->dependsOnActionIdsJson, u"[\"p-1\",\"call-1\"]");

    // Accepted or adjusted creates are no longer waited for; a blocked one still is.
    setStatus(create, "accepted");
    setStatus(QStringLiteral("call-1"), "blocked");
    EXPECT_EQ(row(enqueue(update))->dependsOnActionIdsJson, u"[\"call-1\"]");
    setStatus(QStringLiteral("call-1"), "adjusted");
    EXPECT_EQ(row(enqueue(update))->dependsOnActionIdsJson, u"[]");
}

// Only a create that can still reach the server is waited for: one waiting, being sent, failed
// for now, or stopped where the review or the next sign-in puts it back in the queue. A refused
// or closed one never goes: an action waiting for it would be blocked for good. Among the closed
// ones, a registration the receptionist linked to the server's duplicate, whose entity now names
// the server's patient: every booking, edit or payment for that patient goes out on its own.
struct WaitCase
{
    const char *status;
    // True when a create in this status must hold back later actions on its record.
    bool waited;
};

// The fixture already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base and make the class ambiguous.
class OutboxEnqueueWaitTest :
    public OutboxEnqueueTest,
    public ::testing::WithParamInterface<WaitCase>
{};

TEST_P(OutboxEnqueueWaitTest, AnActionWaitsOnlyForACreateThatCanStillReachTheServer)
{
    const WaitCase c = GetParam();
    // The registration's entity is the server's patient, as linking a duplicate leaves it.
    const QString registration = enqueue([] {
        // Entity and action id differ on purpose. When they are equal, as for "p-1" above, a test
        // cannot tell which of the two is stored; here the list must hold "registration", not
        // "p-server".
        OutboxDraft d = draft("CreatePatient", "patient", "p-server", R"({"phone":"0912"})");
        d.clientActionId = QStringLiteral("registration");
        return d;
    }());
    setStatus(registration, c.status);
    const QString waits = c.waited ? QStringLiteral("[\"registration\"]") : QStringLiteral("[]");

    // Named as the action's entity, and only in its payload.
    const OutboxDraft edit = OutboxDraftBuilder(scope(), "UpdatePatient", QStringLiteral("ویرایش"))
                                 .entity(QStringLiteral("p-server"))
                                 .text("first_name", QStringLiteral("a"))
                                 .build();
    EXPECT_EQ(row(enqueue(edit))->dependsOnActionIdsJson, waits);
    // The edit queued just before names the same patient and is still queued, yet the expected
    // list does not change, since an update holds nothing back.
    EXPECT_EQ(row(enqueueBooking("a-1", "p-server"))->dependsOnActionIdsJson, waits);
}

// The status doubles as the test name, so each must be unique and made of characters gtest allows.
// A new status belongs here with its own verdict, or whether it holds later actions goes
// unchecked.
INSTANTIATE_TEST_SUITE_P(Statuses,
                         OutboxEnqueueWaitTest,
                         ::testing::Values(WaitCase{"queued", true},
                                           WaitCase{"pushing", true},
                                           WaitCase{"failed", true},
                                           WaitCase{"blocked", true},
                                           WaitCase{"conflicted", true},
                                           WaitCase{"accepted", false},
                                           WaitCase{"adjusted", false},
                                           WaitCase{"rejected", false},
                                           WaitCase{"discarded", false}),
                         [](const auto &info) { return std::string(info.param.status); });

// A record the desk created and the server has not accepted yet, named anywhere in another
// action's payload (a booking's patient, a shift's list of appointments), holds that action
// behind its create, whichever screen queued it; once accepted it holds nothing.
TEST_F(OutboxEnqueueTest, AnActionWaitsForTheUnacceptedCreateOfEveryRecordItNames)
{
    const QString patient = enqueue([] {
        OutboxDraft d = draft("CreatePatient", "patient", "p-9", R"({"phone":"09120000009"})");
        d.clientActionId = QStringLiteral("p-9");
        return d;
    }());
    const QString booking = enqueueBooking("a-9", "p-9");
    EXPECT_EQ(row(booking)->dependsOnActionIdsJson, u"[\"p-9\"]");
    // The shift has no single entity, hence the null id, and its appointments are named only
    // inside an array. "a-0" has no create in the outbox and adds nothing; "a-9" leads to the
    // booking. The booking's own wait for "p-9" is not copied, so the list holds direct
    // dependencies only.
    OutboxDraft shift
        = draft("BulkShiftAppointments",
                "appointment",
                nullptr,
                R"({"appointment_ids":["a-0","a-9"],"shift_minutes":15,"reason":"r"})");
    EXPECT_EQ(row(enqueue(shift))->dependsOnActionIdsJson, QStringLiteral("[\"%1\"]").arg(booking));

    setStatus(patient, "accepted");
    setStatus(booking, "adjusted");
    // The same draft is enqueued again after both creates were settled, and a fresh row with an
    // empty list results: dependencies are worked out per enqueue, not kept in the draft.
    EXPECT_EQ(row(enqueue(shift))->dependsOnActionIdsJson, u"[]");
}

TEST_F(OutboxEnqueueTest, JoinsTheCallersTransaction)
{
    using Cursors = db::SyncCursorsTable;
    // Writes a cursor and an action in one transaction, then fails on request. The throw comes
    // after enqueueWithin has returned, so the row it wrote has to disappear through the caller's
    // rollback.
    const auto writeCursorAndEnqueue = [this](bool fail) {
        return database->transaction([this, fail](sql::Connection &c) {
            db::SyncCursorsCompanion cursor;
            cursor.scopeKey = QStringLiteral("scope");
            cursor.clinicId = QStringLiteral("clinic-1");
            db::insert<Cursors>(c, cursor);
            outbox->enqueueWithin(c, confirm("a-1", "action-1"));
            if (fail)
                throw std::runtime_error("the caller's later step failed");
        });
    };
    EXPECT_ANY_THROW(await(writeCursorAndEnqueue(true)));
    EXPECT_EQ(outboxCount(), 0);
    // The cursor must be gone as well, which shows that both writes belonged to one transaction
    // rather than the outbox row having been undone separately.
    EXPECT_TRUE(
        await(database->read([](sql::Connection &c) { return db::select<Cursors>(c); })).empty());

    // Uses the same scope key and action id as the failed run. A leftover outbox row would make
    // this a duplicate action id, which enqueue refuses.
    await(writeCursorAndEnqueue(false));
    EXPECT_EQ(outboxCount(), 1);
}

struct FactoryCase
{
    const char *label;
    OutboxDraft draft;
    const char *actionType;
    const char *payload;
    // Whether the factory also uses the entity id as the client action id. It is true for the rows
    // that create a record under an id chosen by the desk and false for actions on an existing
    // one, whose id is left unset.
    bool recordId;
};

TEST_F(OutboxEnqueueTest, FactoriesBuildConformingDrafts)
{
    const OutboxDraftScope s = scope();
    const QString e = QStringLiteral("e-1");
    const Instant at = Instant::parseIso(u"2026-03-01T10:00:00Z").value();
    // Beyond the field names, the rows fix what the factories leave out or tidy up. Empty optional
    // texts lose their key, as do the blank requeue reason and the missing end time; "  n " is
    // trimmed to "n". A full day off drops the start time "09:00" even though it was passed. The
    // instant was parsed without a fraction and is written with one, as 10:00:00.000Z.
    const FactoryCase cases[] = {
        {"update note",
         OutboxDraft::updateDayNote(s, e, QStringLiteral("b")),
         "UpdateDayNote",
         R"({"body":"b"})",
         false},
        {"archive note", OutboxDraft::archiveDayNote(s, e), "ArchiveDayNote", "{}", false},
        {"waitlist entry",
         OutboxDraft::createWaitlistEntry(s,
                                          e,
                                          QStringLiteral("p"),
                                          QString(),
                                          {1, 3},
                                          QStringLiteral("09:00"),
                                          QString(),
                                          2,
                                          QStringLiteral("DESK"),
                                          at,
                                          QStringLiteral("  n ")),
         "CreateWaitlistEntry",
         R"({"patient_id":"p","preferred_weekdays":[1,3],"preferred_time_start":"09:00",)"
         R"("priority":2,"source":"DESK","wanted_until":"2026-03-01T10:00:00.000Z","notes":"n"})",
         true},
        {"cancel waitlist",
         OutboxDraft::cancelWaitlistEntry(s, e, QStringLiteral(" r ")),
         "CancelWaitlistEntry",
         R"({"reason":"r"})",
         false},
        {"decline waitlist",
         OutboxDraft::declineWaitlistEntry(s, e, QStringLiteral("r")),
         "DeclineWaitlistEntry",
         R"({"reason":"r"})",
         false},
        {"requeue blank",
         OutboxDraft::requeueWaitlistEntry(s, e, QStringLiteral("  ")),
         "RequeueWaitlistEntry",
         "{}",
         false},
        {"convert", OutboxDraft::convertWaitlistEntry(s, e), "ConvertWaitlistEntry", "{}", false},
        {"contact",
         OutboxDraft::logWaitlistContact(
             s, e, QStringLiteral("SMS"), QStringLiteral("REACHED"), at, QString()),
         "LogWaitlistContact",
         R"({"channel":"SMS","outcome":"REACHED","attempted_at":"2026-03-01T10:00:00.000Z"})",
         false},
        {"offer",
         OutboxDraft::offerWaitlistSlot(s, e, QStringLiteral("slot"), at),
         "OfferWaitlistSlot",
         R"({"slot_id":"slot","offer_expires_at":"2026-03-01T10:00:00.000Z"})",
         false},
        {"full day off",
         OutboxDraft::createAvailabilityException(s,
                                                  e,
                                                  QStringLiteral("t"),
                                                  QStringLiteral("2026-03-02"),
                                                  true,
                                                  QStringLiteral("09:00"),
                                                  std::nullopt,
                                                  QString()),
         "CreateAvailabilityException",
         R"({"therapist_profile_id":"t","exception_date":"2026-03-02","full_day_off":true})",
         true},
        {"file",
         OutboxDraft::registerPatientFile(s,
                                          e,
                                          QStringLiteral("p"),
                                          QStringLiteral("tk"),
                                          QStringLiteral("a.pdf"),
                                          QStringLiteral("application/pdf"),
                                          10,
                                          QStringLiteral("OTHER"),
                                          QString(),
                                          QStringLiteral("ثبت سند a.pdf")),
         "RegisterPatientFile",
         R"({"patient_id":"p","upload_ticket":"tk","file_name":"a.pdf",)"
         R"("content_type":"application/pdf","file_size_bytes":10,"category":"OTHER"})",
         true},
    };
    for (const FactoryCase &c : cases) {
        // Adds the label to a failure message, since all rows run within one test and share the
        // same source lines.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.draft.actionType, QString::fromLatin1(c.actionType));
        EXPECT_EQ(json::dump(c.draft.payload), c.payload);
        EXPECT_EQ(c.draft.entityId, e);
        // Checks presence only: has_value() is compared with the row's flag, so this line does not
        // look at the id itself.
        EXPECT_EQ(c.draft.clientActionId.has_value(), c.recordId);
        EXPECT_EQ(c.draft.actorUserId, u"user-1");
        EXPECT_FALSE(c.draft.localSummary.isEmpty());
        // Ties the factories to the contract: a draft with the expected text would still fail here
        // if its entity type or a value broke a rule.
        EXPECT_NO_THROW(DesktopActionContract::validate(
            c.draft.actionType, c.draft.entityType, c.draft.payload));
    }
}

}  // namespace
}  // namespace navira
