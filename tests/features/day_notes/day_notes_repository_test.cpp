// The day notes on a real encrypted mirror: what a day lists (whose private notes, which clinic,
// the clinic day's true length across clock changes) and the three changes with their undo.

#include "features/day_notes/application/day_notes_repository.h"
#include "core/actions/desk_action_fixture.h"
#include "core/db/tables/calendar_tables.h"
#include "core/sync/desktop_action_contract.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using Notes = db::DayNotesTable;

const QDate kDay(2026, 3, 1);

// Each test starts as user-1 of clinic-1 in the Tehran zone. The repository and the tests share
// one `time` object, so a zone set later in a test applies to both.
class DayNotesRepositoryTest : public DeskActionFixture
{
public:
    DayNotesRepositoryTest()
    {
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        time->configureServerTime(QStringLiteral("Asia/Tehran"));
        makeRepository();
    }

    void makeRepository()
    {
        // The lambda counts in its own copy of `next`, so ids run note-1, note-2 and so on, and a
        // newly made repository starts at note-1 again.
        int next = 0;
        notes = std::make_shared<DayNotesRepository>(
            database,
            std::make_shared<DeskActorRepository>(database, clock),
            pipeline,
            clock,
            time,
            [next]() mutable { return QStringLiteral("note-%1").arg(++next); });
    }

    std::vector<DayNote> listed(QDate day = kDay) { return await(notes->notesOfDay(day)); }
    // Keeps the order of the list, so comparing with it checks the sorting as well as the content.
    std::vector<QString> listedIds(QDate day = kDay)
    {
        std::vector<QString> ids;
        for (const DayNote &note : listed(day))
            ids.push_back(note.id);
        return ids;
    }

    // A note as the server's copy arrives: `at` is its note date.
    void insertNote(const char *id,
                    Instant at,
                    const std::function<void(db::DayNote &)> &change = {})
    {
        // Goes straight into the table and past the repository, so it queues no action and leaves
        // no undo ticket; the outbox counts in the tests rely on that.
        db::DayNote row;
        row.id = QString::fromLatin1(id);
        row.clinicId = QStringLiteral("clinic-1");
        row.locationId = QStringLiteral("loc-clinic-1");
        row.noteDate = at;
        row.body = QStringLiteral("متن");
        row.visibility = QStringLiteral("LOCATION");
        row.localCreatedAt = clock->now();
        row.localUpdatedAt = clock->now();
        row.syncState = QStringLiteral("clean");
        // Runs last, so a test can override any of the defaults above.
        if (change)
            change(row);
        await(database->write([row](sql::Connection &c) { db::insert<Notes>(c, row); }));
    }

    // Reads the row itself, without the rules for listing, so archived notes are found too;
    // nullopt means there is no such row.
    std::optional<db::DayNote> note(const QString &id)
    {
        return await(database->read([id](sql::Connection &c) {
            return db::selectOne<Notes>(c, db::Where<Notes>::eq(Notes::id, id));
        }));
    }

    // Undoes the newest change only, and needs at least one change before it, as back() on an
    // empty vector is undefined.
    bool undoLast() { return await(coordinator->undo(tickets.back())); }

    std::shared_ptr<ServerTime> time = std::make_shared<ServerTime>(clock);
    std::shared_ptr<DayNotesRepository> notes;
};

TEST_F(DayNotesRepositoryTest, ANewNoteIsListedAtOnceQueuedOnceAndGoneAfterItsUndo)
{
    insertNote("older", time->serverMidnight(kDay).instant());
    // Both notes get the same note date, the clinic midnight of the day. The minute gives the new
    // one a later creation time, and it is listed first.
    clock->advance(std::chrono::minutes(1));

    const QString id = await(notes->addDayNote(QStringLiteral("  برق ساعت ۱۴ قطع است  "), kDay));
    EXPECT_EQ(listedIds(), (std::vector<QString>{id, QStringLiteral("older")}));
    EXPECT_EQ(listed().front().body, QStringLiteral("برق ساعت ۱۴ قطع است"));

    const std::vector<db::SyncOutboxData> queued = rows();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].actionType, QStringLiteral("CreateDayNote"));
    // The note's id doubles as the id of the action that creates it.
    EXPECT_EQ(queued[0].clientActionId, id);
    // Compared as parsed JSON, so the order of keys does not matter. The body is already trimmed
    // in the payload, just as in the list.
    EXPECT_EQ(json::parse(std::string_view(queued[0].payloadJson.toStdString())),
              json::parse(std::string_view(R"({"date":"2026-03-01","body":"برق ساعت ۱۴ قطع است",)"
                                           R"("visibility":"LOCATION"})")));
    EXPECT_EQ(note(id)->syncState, QStringLiteral("dirty"));
    EXPECT_EQ(syncRequests, 1);
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].label, QStringLiteral("ثبت یادداشت روز"));

    EXPECT_TRUE(undoLast());
    EXPECT_EQ(listedIds(), (std::vector<QString>{QStringLiteral("older")}));
    // The undo takes back the queued action along with the note, so nothing remains to be sent.
    EXPECT_TRUE(rows().empty());
}

TEST_F(DayNotesRepositoryTest, ABodyTheServerWouldRefuseLeavesNoNoteAndNoAction)
{
    // Exactly at the limit and still accepted; one more letter below is refused.
    const QString longest(kDayNoteBodyMaxLength, QChar(u'ن'));
    EXPECT_FALSE(await(notes->addDayNote(longest, kDay)).isEmpty());
    for (const QString &body : {longest + QStringLiteral("ن"), QStringLiteral("  \n ")}) {
        EXPECT_THROW(await(notes->addDayNote(body, kDay)), DesktopActionContractError);
    }
    // Only the longest note remains, so the refused bodies left neither a row nor an action.
    EXPECT_EQ(listed().size(), 1u);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(DayNotesRepositoryTest, EditingReplacesTheBodyAndABlankEditChangesNothing)
{
    const QString id = await(notes->addDayNote(QStringLiteral("اول"), kDay));
    // A blank edit is passed over quietly, whereas adding a blank note throws.
    await(notes->editDayNote(QStringLiteral(" \t "), id));
    EXPECT_EQ(rows().size(), 1u) << "a blank edit queues nothing";

    // Moves the clock on so that the new update time differs from the creation time.
    clock->advance(std::chrono::minutes(2));
    await(notes->editDayNote(QStringLiteral(" دوم "), id));
    EXPECT_EQ(note(id)->body, QStringLiteral("دوم"));
    EXPECT_EQ(note(id)->localUpdatedAt, clock->now());
    const std::vector<db::SyncOutboxData> queued = rows();
    // The edit is queued as an action of its own after the creation and is not merged into it.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].actionType, QStringLiteral("UpdateDayNote"));
    EXPECT_EQ(queued[1].entityId, id);
    EXPECT_EQ(tickets.back().label, QStringLiteral("ویرایش یادداشت روز"));

    EXPECT_TRUE(undoLast());
    EXPECT_EQ(note(id)->body, QStringLiteral("اول"));
}

TEST_F(DayNotesRepositoryTest, ArchivingHidesTheNoteAndItsUndoBringsItBack)
{
    insertNote("server-note", time->serverMidnight(kDay).instant());
    await(notes->archiveDayNote(QStringLiteral("server-note")));
    EXPECT_TRUE(listed().empty());
    // Archiving only stamps the row; the list leaves it out, and the undo clears the stamp again.
    EXPECT_EQ(note(QStringLiteral("server-note"))->archivedAt, clock->now());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].actionType, QStringLiteral("ArchiveDayNote"));
    EXPECT_EQ(tickets.back().label, QStringLiteral("بایگانی یادداشت روز"));

    EXPECT_TRUE(undoLast());
    EXPECT_EQ(listedIds(), (std::vector<QString>{QStringLiteral("server-note")}));
    EXPECT_FALSE(note(QStringLiteral("server-note"))->archivedAt);
}

TEST_F(DayNotesRepositoryTest, APrivateNoteIsListedOnlyForItsAuthorWhileTheGrantsHold)
{
    const QString mine
        = await(notes->addDayNote(QStringLiteral("فقط من"), kDay, kDayNoteVisibleToAuthor));
    insertNote("theirs", time->serverMidnight(kDay).instant(), [](db::DayNote &n) {
        n.visibility = QStringLiteral("PRIVATE");
        n.authorUserId = QStringLiteral("user-2");
    });
    // A private note without an author id belongs to nobody known, so it is hidden rather than
    // shown to everyone.
    insertNote("unknown author", time->serverMidnight(kDay).instant(), [](db::DayNote &n) {
        n.visibility = QStringLiteral("PRIVATE");
    });
    EXPECT_EQ(listedIds(), (std::vector<QString>{mine}));
    EXPECT_TRUE(listed().front().isPrivate());

    // The grants end an hour after the fixture's now.
    advance(2 * 3600);
    // Without valid grants even the user's own note is no longer listed; reading yields an empty
    // list, while adding throws.
    EXPECT_TRUE(listed().empty());
    EXPECT_THROW(await(notes->addDayNote(QStringLiteral("دیر"), kDay)),
                 DeskActorGrantsMissingException);
}

TEST_F(DayNotesRepositoryTest, OnlyTheActiveClinicsLiveBranchNotesAreListed)
{
    const Instant start = time->serverMidnight(kDay).instant();
    // The rows share one instant and each of the next three differs from this one in a single
    // field, so a row that is wrongly listed points to the rule that failed.
    insertNote("kept", start);
    insertNote("other clinic", start, [](db::DayNote &n) { n.clinicId = QStringLiteral("c-2"); });
    insertNote("deleted", start, [](db::DayNote &n) { n.serverDeletedAt = n.noteDate; });
    insertNote("odd visibility", start, [](db::DayNote &n) { n.visibility = QStringLiteral("X"); });
    EXPECT_EQ(listedIds(), (std::vector<QString>{QStringLiteral("kept")}));

    // Without an active connection there is no clinic to list for: the list is empty, but a change
    // is refused with an exception.
    await(database->write(
        [](sql::Connection &c) { c.execute("UPDATE clinic_connections SET is_active = 0"); }));
    EXPECT_TRUE(listed().empty());
    EXPECT_THROW(await(notes->addDayNote(QStringLiteral("بدون اتصال"), kDay)), DeskStateException);
}

// A clinic day runs from its midnight to the next one in the clinic zone, also on the days the
// clocks change (23 and 25 hours long), whatever zone the workstation is in.
TEST_F(DayNotesRepositoryTest, AClinicDayEndsAtTheNextClinicMidnightAcrossClockChanges)
{
    time->configureServerTime(QStringLiteral("Europe/Berlin"));
    const auto at = [](const char *iso) {
        return Instant::parseIso(QString::fromLatin1(iso)).value();
    };
    struct Case
    {
        const char *id;
        const char *noteDate;
        QDate listedOn;
    };
    // Berlin is one hour ahead of UTC in winter and two in summer. 29 March thus runs from 23:00Z
    // to 22:00Z and 25 October from 22:00Z to 23:00Z. Counting a flat 24 hours would put the note
    // at 29 March 22:00Z on two days and lose the one at 25 October 22:30Z from its day.
    const Case cases[] = {
        // 29 March 2026: clocks go forward, the day has 23 hours.
        {"spring start", "2026-03-28T23:00:00Z", QDate(2026, 3, 29)},
        {"spring late", "2026-03-29T21:30:00Z", QDate(2026, 3, 29)},
        {"spring next midnight", "2026-03-29T22:00:00Z", QDate(2026, 3, 30)},
        // 25 October 2026: clocks go back, the day has 25 hours.
        {"autumn start", "2026-10-24T22:00:00Z", QDate(2026, 10, 25)},
        {"autumn late", "2026-10-25T22:30:00Z", QDate(2026, 10, 25)},
        {"autumn next midnight", "2026-10-25T23:00:00Z", QDate(2026, 10, 26)},
    };
    // All notes go in before the first lookup, so each day is listed with its neighbours' notes
    // present.
    for (const Case &c : cases)
        insertNote(c.id, at(c.noteDate));
    for (const Case &c : cases) {
        // The days before and after are asked too, so a note listed twice fails just like one that
        // is missing.
        for (const QDate day : {c.listedOn.addDays(-1), c.listedOn, c.listedOn.addDays(1)}) {
            const std::vector<QString> ids = listedIds(day);
            const bool found
                = std::find(ids.begin(), ids.end(), QString::fromLatin1(c.id)) != ids.end();
            EXPECT_EQ(found, day == c.listedOn) << c.id << " on " << day.toString().toStdString();
        }
    }

    // A new note is stored at the clinic midnight of its date, so it is listed on that date.
    const QString id = await(notes->addDayNote(QStringLiteral("تغییر ساعت"), QDate(2026, 10, 25)));
    // Midnight of 25 October still falls in summer time, two hours ahead, which makes it 22:00Z on
    // the 24th.
    EXPECT_EQ(note(id)->noteDate, at("2026-10-24T22:00:00Z"));
}

}  // namespace
}  // namespace navira
