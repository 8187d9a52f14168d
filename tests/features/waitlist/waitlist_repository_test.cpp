// The waitlist on a real encrypted mirror: the order of the active list, what each action writes
// and queues (payload keys left out when empty), cancelling before and after the create left the
// workstation (with the decisions queued on the entry), intents that leave the row alone, each
// undo, and reads that follow the server's identifier once sync has mapped it.

#include "features/waitlist/application/waitlist_repository.h"
#include "core/actions/desk_action_fixture.h"
#include "core/db/utc_iso_text.h"
#include "core/sync/desktop_action_contract.h"
#include "core/sync/id_map_repository.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using Entries = db::WaitlistEntriesTable;

// Each test acts through the repository and then compares up to three traces of the action: the
// entry's row, the rows of the outbox and the undo tickets. Database, clock, pipeline, coordinator
// and tickets come from the fixture, and every repository call is awaited, so an expectation sees
// settled state.
class WaitlistRepositoryTest : public DeskActionFixture
{
public:
    WaitlistRepositoryTest()
    {
        // This connects the desk to clinic-1. The default clinic of insertEntry must stay the
        // same, or its rows would vanish from every read below.
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        // The lambda captures a copy of the counter and raises that copy, hence mutable.
        // Identifiers run entry-1, entry-2 and so on, starting again for each test.
        int next = 0;
        waitlist = std::make_shared<WaitlistRepository>(
            database,
            std::make_shared<DeskActorRepository>(database, clock),
            pipeline,
            clock,
            [next]() mutable { return QStringLiteral("entry-%1").arg(++next); });
    }

    // A row as the server's copy arrives.
    void insertEntry(const char *id,
                     const char *priority,
                     qint64 position,
                     Instant created,
                     const char *status = "ACTIVE",
                     const char *clinic = "clinic-1")
    {
        // The row goes straight into the table, past the repository, so it leaves no outbox row
        // and no undo ticket behind. Status and clinic default to values that put it on the active
        // list.
        const db::WaitlistEntry row = testing::WaitlistEntryRowBuilder{}
                                          .id(QString::fromLatin1(id))
                                          .clinicId(QString::fromLatin1(clinic))
                                          .priority(QString::fromLatin1(priority))
                                          .position(position)
                                          .status(QString::fromLatin1(status))
                                          .localCreatedAt(created)
                                          .syncState(QStringLiteral("clean"))
                                          .build();
        await(database->write([row](sql::Connection &c) { db::insert<Entries>(c, row); }));
    }

    // This reads through the repository rather than the table, so the clinic limit and the mapping
    // of identifiers apply to what tests see here.
    std::optional<db::WaitlistEntry> entry(const QString &id) { return await(waitlist->entry(id)); }

    // The repository's order is kept as it came, so comparing with a written list checks both the
    // sorting and the filtering.
    std::vector<QString> activeIds()
    {
        std::vector<QString> ids;
        for (const WaitlistEntry &e : await(waitlist->activeEntries()))
            ids.push_back(e.id);
        return ids;
    }

    // Joins type and status into one string, such as "CreateWaitlistEntry:queued", so a single
    // comparison covers what is queued, in which state and in which order.
    std::vector<QString> queuedTypes()
    {
        std::vector<QString> types;
        for (const db::SyncOutboxData &r : rows())
            types.push_back(r.actionType + QLatin1Char(':') + r.status);
        return types;
    }

    static json::Json payloadOf(const db::SyncOutboxData &row)
    {
        return json::parse(row.payloadJson);
    }

    // Fills in the patient's id and name only when the test left them empty, so a bare call is
    // enough where the patient does not matter. The returned id names the entry and is also the
    // key under which row() and setStatus() find its create in the outbox.
    QString add(WaitlistNewEntry input = {})
    {
        if (input.patientId.isEmpty())
            input.patientId = QStringLiteral("patient-1");
        if (input.patientDisplayName.isEmpty())
            input.patientDisplayName = QStringLiteral("نیلوفر رضایی");
        return await(waitlist->addEntry(input));
    }

    // Undoes the newest ticket only. At least one action must have offered a ticket, and no later
    // action may have offered another, or the wrong one is undone.
    bool undoLast() { return await(coordinator->undo(tickets.back())); }

    std::shared_ptr<WaitlistRepository> waitlist;
};

TEST_F(WaitlistRepositoryTest, TheActiveListRunsByPriorityThenPositionThenAge)
{
    const Instant t0 = clock->now();
    const auto at = [t0](int minutes) {
        return t0 + std::chrono::minutes(minutes);
    };
    // Rows go in out of order on purpose. This one is inserted first, is the oldest and has
    // position 0, yet must come last, because priority outweighs both position and age.
    insertEntry("low", "LOW", 0, at(0));
    insertEntry("normal-2-old", "NORMAL", 2, at(1));
    // An unknown priority ranks as NORMAL. With position 1 and minute 9 it falls after the two
    // normal-1 rows (minutes 2 and 8) and before normal-2-old at position 2.
    insertEntry("odd-code", "SOMEDAY", 1, at(9));
    insertEntry("normal-1-new", "NORMAL", 1, at(8));
    insertEntry("normal-1-old", "NORMAL", 1, at(2));
    // Position 5 is the highest number here, and the entry still leads the list: position only
    // counts between entries of equal rank.
    insertEntry("urgent", "URGENT", 5, at(7));
    insertEntry("high", "HIGH", 0, at(6));
    // Offered and contacted entries are still waiting, so they stay listed. Both have minute 3,
    // which leaves position 3 against 4 to order them.
    insertEntry("offered", "NORMAL", 3, at(3), "OFFERED");
    insertEntry("contacted", "NORMAL", 4, at(3), "CONTACTED");
    // Urgent, position 0 and the oldest: a finished entry that slipped through the status filter
    // would show up at the very top.
    for (const char *status : {"BOOKED", "DECLINED", "EXPIRED", "CANCELLED"})
        insertEntry(status, "URGENT", 0, at(0), status);
    insertEntry("other-clinic", "URGENT", 0, at(0), "ACTIVE", "clinic-2");
    insertEntry("deleted", "URGENT", 0, at(0));
    // insertEntry has no parameter for a deletion, so the mark is set afterwards. The row itself
    // stays in the table, which the lookup by id below relies on.
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE waitlist_entries SET server_deleted_at = 1 WHERE id = 'deleted'");
    }));

    EXPECT_EQ(activeIds(),
              (std::vector<QString>{QStringLiteral("urgent"),
                                    QStringLiteral("high"),
                                    QStringLiteral("normal-1-old"),
                                    QStringLiteral("normal-1-new"),
                                    QStringLiteral("odd-code"),
                                    QStringLiteral("normal-2-old"),
                                    QStringLiteral("offered"),
                                    QStringLiteral("contacted"),
                                    QStringLiteral("low")}));
    // Off the list, still there for the panel.
    for (const char *id : {"BOOKED", "CANCELLED", "deleted"})
        EXPECT_TRUE(entry(QString::fromLatin1(id))) << id;
    // Unlike finished or deleted entries, a row of another clinic cannot be read even by its id.
    EXPECT_FALSE(entry(QStringLiteral("other-clinic")));
}

TEST_F(WaitlistRepositoryTest, AnAddWritesTheRowQueuesItsCreateWithOnlyTheGivenKeysAndUndoes)
{
    // One add and its expected traces: payload is the complete JSON of the action, weekdaysJson
    // the text kept in the row, and notes the row's value, where nullopt means absent rather than
    // an empty string.
    struct Case
    {
        const char *name;
        WaitlistNewEntry input;
        const char *payload;
        const char *weekdaysJson;
        std::optional<QString> notes;
    };
    WaitlistNewEntry full;
    full.patientId = QStringLiteral("patient-7");
    full.patientDisplayName = QStringLiteral("آرش کریمی");
    full.patientPhone = QStringLiteral("+989121234567");
    full.preferredTherapistId = QStringLiteral("therapist-2");
    full.preferredTherapistName = QStringLiteral("دکتر سارا احمدی");
    // The weekdays are stored twice in different forms: as the text "[0,5]" in the row and as a
    // real array in the payload.
    full.preferredWeekdays = {0, 5};
    full.preferredTimeStart = QStringLiteral("09:00");
    full.preferredTimeEnd = QStringLiteral("12:00");
    full.priority = QStringLiteral("URGENT");
    full.source = QStringLiteral("PHONE");
    // Given without milliseconds, the instant is still queued with three digits, as 06:30:00.000Z.
    full.wantedUntil = *Instant::parseIso(QStringLiteral("2025-03-01T06:30:00Z"));
    // The padding is there to be trimmed, in the row as well as in the payload.
    full.notes = QStringLiteral("  فقط صبح زود  ");
    WaitlistNewEntry bare;
    bare.patientId = QStringLiteral("patient-8");
    // A null therapist and notes made of spaces count as not given, so neither key reaches the
    // payload. The row then holds no notes at all.
    bare.preferredTherapistId = QString();
    bare.notes = QStringLiteral("   ");
    // In the second case priority and source appear although the test never set them, because
    // NORMAL and IN_PERSON are the defaults. Empty weekdays are left out of the payload, yet the
    // row stores them as "[]".
    const Case cases[] = {
        {"every field",
         full,
         R"({"patient_id":"patient-7","preferred_therapist_profile_id":"therapist-2",)"
         R"("preferred_weekdays":[0,5],"preferred_time_start":"09:00",)"
         R"("preferred_time_end":"12:00","priority":"URGENT","source":"PHONE",)"
         R"("wanted_until":"2025-03-01T06:30:00.000Z","notes":"فقط صبح زود"})",
         "[0,5]",
         QStringLiteral("فقط صبح زود")},
        {"nothing optional",
         bare,
         R"({"patient_id":"patient-8","priority":"NORMAL","source":"IN_PERSON"})",
         "[]",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted afresh in each pass, so the check below proves that this add offered exactly one
        // ticket, whatever the earlier case left in the list.
        const int offered = int(tickets.size());
        const QString id = add(c.input);
        const std::optional<db::WaitlistEntry> row = entry(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, QStringLiteral("ACTIVE"));
        EXPECT_EQ(row->syncState, QStringLiteral("dirty"));
        EXPECT_EQ(row->preferredWeekdaysJson, QString::fromLatin1(c.weekdaysJson));
        EXPECT_EQ(row->notes, c.notes);
        EXPECT_EQ(row->source, std::nullopt) << "the source travels in the action only";
        // The local variable row hides the fixture's function of that name, so this-> is needed.
        // The create is found under the entry's own id.
        const std::optional<db::SyncOutboxData> queued = this->row(id);
        ASSERT_TRUE(queued);
        EXPECT_EQ(queued->actionType, QStringLiteral("CreateWaitlistEntry"));
        EXPECT_EQ(queued->entityId, id);
        // The whole payload is compared, so an extra key with an empty value fails just as a
        // missing one does.
        EXPECT_EQ(payloadOf(*queued).dump(), json::parse(std::string_view(c.payload)).dump());
        ASSERT_EQ(int(tickets.size()), offered + 1);
        EXPECT_EQ(queued->localSummary, QStringLiteral("افزودن به لیست انتظار"));
        EXPECT_EQ(tickets.back().label, QStringLiteral("ثبت در لیست انتظار")) << "the undo's title";
        // Undoing an add removes both the entry and its queued create, so nothing of it is left to
        // send and the next case starts clean.
        EXPECT_TRUE(undoLast());
        EXPECT_FALSE(entry(id));
        EXPECT_FALSE(this->row(id));
    }
}

TEST_F(WaitlistRepositoryTest, CancellingBeforeTheCreateLeftTakesTheEntryAndEverythingQueuedOnIt)
{
    const QString id = add();
    // The offer and the conversion are queued behind a create that has not been sent. They are
    // decisions about an entry the server has never seen, so they mean nothing without it.
    await(waitlist->offerSlot(id, clock->now() + std::chrono::hours(2), QStringLiteral("slot-1")));
    await(waitlist->convertEntry(id));
    // Taken after the setup, because only the cancel is being measured: it must ask for no sync
    // and offer no undo, as there is nothing left to send or to restore.
    const int syncs = syncRequests;
    const std::size_t offers = tickets.size();

    await(waitlist->cancelEntry(id, QStringLiteral("منصرف شد")));

    EXPECT_TRUE(rows().empty()) << "no create, no intent left blocked on it, no cancel";
    EXPECT_FALSE(entry(id));
    EXPECT_EQ(syncRequests, syncs);
    EXPECT_EQ(tickets.size(), offers);
}

// A logged call records what happened: the entry goes to the server with it after all, and the
// cancel follows them there.
TEST_F(WaitlistRepositoryTest, CancellingBeforeTheCreateLeftKeepsALoggedContact)
{
    const QString id = add();
    // The contact is DECLINED and so carries a note, since the contract refuses a declined contact
    // with a blank one.
    await(waitlist->logContact(id,
                               {QStringLiteral("PHONE"),
                                QStringLiteral("DECLINED"),
                                QStringLiteral("فقط صبح‌ها")}));

    await(waitlist->cancelEntry(id, QStringLiteral("منصرف شد")));

    // The order matters as much as the content: the server has to know the entry before it can
    // take the contact, and the cancel comes last.
    EXPECT_EQ(queuedTypes(),
              (std::vector<QString>{QStringLiteral("CreateWaitlistEntry:queued"),
                                    QStringLiteral("LogWaitlistContact:queued"),
                                    QStringLiteral("CancelWaitlistEntry:queued")}));
    // Here the row survives with a new status, where the cancel without a logged contact removes
    // it altogether.
    ASSERT_TRUE(entry(id));
    EXPECT_EQ(entry(id)->status, QStringLiteral("CANCELLED"));
}

TEST_F(WaitlistRepositoryTest, CancellingAfterTheCreateWasSentLeavesTheIntentsAndUndoesWholly)
{
    // A failed create is treated like an accepted one: it was tried, so the server may have the
    // entry and the cancel has to be sent.
    for (const char *createStatus : {"accepted", "failed"}) {
        SCOPED_TRACE(createStatus);
        const QString id = add();
        setStatus(id, createStatus);
        await(waitlist->offerSlot(id, clock->now() + std::chrono::hours(2), QStringLiteral("s")));
        // The newest outbox row is the action just queued, so its id must be read before anything
        // else is queued.
        const QString offerId = rows().back().clientActionId;
        await(waitlist->logContact(id,
                                   {QStringLiteral("PHONE"),
                                    QStringLiteral("DECLINED"),
                                    QStringLiteral("فقط صبح‌ها")}));
        const QString contactId = rows().back().clientActionId;
        // The contact went out once and its answer was lost: the server may hold it.
        db::SyncOutboxCompanion tried;
        // The status and the attempt count together describe a contact that was sent at least
        // once, unlike the never-tried one in the test above.
        tried.status = QStringLiteral("failed");
        tried.attemptCount = 1;
        setRow(contactId, tried);
        // Whole rows are kept, not just their status, so any change the cancel or its undo makes
        // to them is caught.
        const std::optional<db::SyncOutboxData> offerBefore = row(offerId);
        const std::optional<db::SyncOutboxData> contactBefore = row(contactId);

        await(waitlist->cancelEntry(id, QStringLiteral("  بیمار منصرف شد  ")));

        EXPECT_EQ(row(offerId), offerBefore) << "the standing offer is the server's to answer";
        EXPECT_EQ(row(contactId), contactBefore) << "a logged call is never dropped";
        const db::SyncOutboxData cancel = rows().back();
        EXPECT_EQ(cancel.actionType, QStringLiteral("CancelWaitlistEntry"));
        EXPECT_EQ(payloadOf(cancel).dump(), R"({"reason":"بیمار منصرف شد"})");
        EXPECT_EQ(entry(id)->status, QStringLiteral("CANCELLED"));
        EXPECT_EQ(entry(id)->syncState, QStringLiteral("dirty"));
        EXPECT_TRUE(activeIds().empty());

        // The row is turned clean behind the repository's back. If undo only put the status back,
        // clean would remain; the dirty expected below shows that the sync state is restored with
        // it.
        await(database->write([id](sql::Connection &c) {
            c.execute("UPDATE waitlist_entries SET sync_state = 'clean' WHERE id = ?1", id);
        }));
        // The revert captured the row before the cancel; the intents are where they were.
        EXPECT_TRUE(undoLast());
        EXPECT_EQ(entry(id)->status, QStringLiteral("ACTIVE"));
        EXPECT_EQ(entry(id)->syncState, QStringLiteral("dirty"));
        EXPECT_EQ(activeIds(), std::vector<QString>{id});
        // Undo withdraws the queued cancel, so the server never hears of it.
        EXPECT_FALSE(row(cancel.clientActionId));
        EXPECT_EQ(row(offerId), offerBefore);
        EXPECT_EQ(row(contactId), contactBefore);
        // Both passes share one database. The first leaves an active entry, which would break the
        // second pass where it expects an empty active list.
        await(database->write([](sql::Connection &c) {
            c.execute("DELETE FROM sync_outbox");
            c.execute("DELETE FROM waitlist_entries");
        }));
    }
}

TEST_F(WaitlistRepositoryTest, IntentsQueueTheirPayloadsLeaveTheRowAloneAndUndoToNothing)
{
    const QString id = add();
    setStatus(id, "pushing");  // sent, its answer not in yet
    // The complete row is the yardstick: an intent may not change its status, its sync state or
    // anything else in it.
    const std::optional<db::WaitlistEntry> before = entry(id);
    // The quarter second shows that milliseconds survive into the payload, beside the whole-second
    // instant in the add test.
    const Instant deadline = *Instant::parseIso(QStringLiteral("2025-03-01T06:30:00.250Z"));
    struct Case
    {
        const char *name;
        // Wrapped in a function so that each action starts only when its pass runs. The lambdas
        // capture by reference, so the locals they use must outlive the loop.
        std::function<QCoro::Task<>()> run;
        const char *type;
        const char *label;
        // The undo toast's own wording, apart from the outbox label where the two differ.
        const char *undoTitle;
        // An owning string, unlike the other fields, because the contact's payload is put together
        // at run time from the current time.
        std::string payload;
    };
    // Read once, before the loop. The match with the contact's payload depends on the clock
    // standing still until that case has run.
    const std::string attemptedAt = db::utcIsoText(clock->now()).toStdString();
    const Case cases[] = {
        {"offer",
         [&] { return waitlist->offerSlot(id, deadline, QStringLiteral("slot-9")); },
         "OfferWaitlistSlot",
         "پیشنهاد نوبت به لیست انتظار",
         "پیشنهاد نوبت به مراجع",
         R"({"slot_id":"slot-9","offer_expires_at":"2025-03-01T06:30:00.250Z"})"},
        {"requeue with a blank reason",
         [&] { return waitlist->requeueEntry(id, QStringLiteral("   ")); },
         "RequeueWaitlistEntry",
         "بازگرداندن به لیست انتظار",
         "بازگرداندن به لیست انتظار",
         "{}"},
        {"requeue with a reason",
         [&] { return waitlist->requeueEntry(id, QStringLiteral(" زمان دیگر ")); },
         "RequeueWaitlistEntry",
         "بازگرداندن به لیست انتظار",
         "بازگرداندن به لیست انتظار",
         R"({"reason":"زمان دیگر"})"},
        {"decline",
         [&] { return waitlist->declineEntry(id, QStringLiteral(" دور است ")); },
         "DeclineWaitlistEntry",
         "رد پیشنهاد لیست انتظار",
         "رد پیشنهاد نوبت",
         R"({"reason":"دور است"})"},
        {"convert",
         [&] { return waitlist->convertEntry(id); },
         "ConvertWaitlistEntry",
         "تبدیل لیست انتظار به نوبت",
         "تبدیل لیست انتظار به نوبت",
         "{}"},
        {"contact without notes",
         [&] {
             // Blank notes are fine for NO_ANSWER, and the notes key is then left out. Only the
             // outcome differs in kind from the refused DECLINED contact further down.
             return waitlist->logContact(
                 id, {QStringLiteral("PHONE"), QStringLiteral("NO_ANSWER"), QStringLiteral("  ")});
         },
         "LogWaitlistContact",
         "ثبت تماس لیست انتظار",
         "ثبت تماس لیست انتظار",
         R"({"channel":"PHONE","outcome":"NO_ANSWER","attempted_at":")" + attemptedAt + "\"}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        await(c.run());
        EXPECT_EQ(entry(id), before) << "the row waits for the server's copy";
        const std::vector<db::SyncOutboxData> pending = await(waitlist->pendingIntents(id));
        // Index 0 is the create and index 1 the intent, so the checks that follow read the second
        // element. ASSERT stops the test before that access if it is not there.
        ASSERT_EQ(pending.size(), 2u) << "the sent create is still unanswered, then the intent";
        EXPECT_EQ(pending[1].actionType, QString::fromLatin1(c.type));
        EXPECT_EQ(pending[1].localSummary, QString::fromUtf8(c.label));
        EXPECT_EQ(tickets.back().label, QString::fromUtf8(c.undoTitle));
        EXPECT_EQ(pending[1].status, QStringLiteral("queued"));
        EXPECT_EQ(payloadOf(pending[1]).dump(), json::parse(std::string_view(c.payload)).dump());
        // The undo is also what resets the loop: without it the next pass would find three pending
        // actions instead of two.
        EXPECT_TRUE(undoLast());
        EXPECT_EQ(await(waitlist->pendingIntents(id)).size(), 1u);
        EXPECT_EQ(entry(id), before);
    }
}

TEST_F(WaitlistRepositoryTest, PayloadsTheContractRefusesLeaveNothing)
{
    const QString id = add();
    // With the create accepted, a cancel has to be queued and so must meet the contract. A create
    // still waiting would take the path that removes the entry without queuing a cancel.
    setStatus(id, "accepted");
    const std::size_t before = rows().size();
    EXPECT_THROW(await(waitlist->declineEntry(id, QStringLiteral("  "))),
                 DesktopActionContractError);
    // A null reason is refused just as the reason made of spaces is.
    EXPECT_THROW(await(waitlist->cancelEntry(id, QString())), DesktopActionContractError);
    EXPECT_THROW(
        await(waitlist->logContact(
            id, {QStringLiteral("PHONE"), QStringLiteral("DECLINED"), QStringLiteral(" ")})),
        DesktopActionContractError);
    // A refused cancel may leave neither half of its work: no new outbox row, and no CANCELLED
    // status on the entry.
    EXPECT_EQ(rows().size(), before);
    EXPECT_EQ(entry(id)->status, QStringLiteral("ACTIVE"));
}

TEST_F(WaitlistRepositoryTest, ReadsFollowTheServersIdentifierOnceSyncMappedIt)
{
    const QString id = add();
    await(waitlist->offerSlot(id, clock->now() + std::chrono::hours(6), QStringLiteral("slot-1")));
    // The mapping ties the local id to server-entry-1. From here on the test keeps asking with the
    // local id, as a panel that was already open would.
    await(IdMapRepository(database).applyMappings(
        id,
        clock->now(),
        {{id, QStringLiteral("server-entry-1"), QStringLiteral("waitlist_entry")}}));
    const std::optional<db::WaitlistEntry> mapped = entry(id);
    ASSERT_TRUE(mapped) << "the panel opened with the local id keeps its entry";
    EXPECT_EQ(mapped->id, QStringLiteral("server-entry-1"));
    // The create and the offer were both queued under the local id, and both are still found
    // through it after the mapping.
    EXPECT_EQ(await(waitlist->pendingIntents(id)).size(), 2u);
}

}  // namespace
}  // namespace navira
