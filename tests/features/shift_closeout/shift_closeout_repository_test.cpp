// The saves of a day on a real encrypted mirror: one row per clinic, location and day with the
// last save winning, the location left empty in the identifier, the notes kept for their author,
// and the clinic followed as the active connection changes.

#include "core/session/desk_actor_fixture.h"
#include "features/shift_closeout/closeout_samples.h"

#include "features/shift_closeout/data/shift_closeout_repository.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

using Saves = db::ShiftCloseoutSavesTable;

class ShiftCloseoutRepositoryTest : public DeskActorFixture
{
public:
    ShiftCloseoutRepositoryTest()
    {
        addConnection(QStringLiteral("conn-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot("s1", 1, "2026-03-01T12:00:00Z"));
        time->configureServerTime(QStringLiteral("Asia/Tehran"));
        saves = std::make_shared<ShiftCloseoutRepository>(database, repository, time);
    }

    std::vector<db::ShiftCloseoutSave> rows()
    {
        return await(database->read([](sql::Connection &c) { return db::select<Saves>(c); }));
    }

    ShiftCloseoutReport report(std::function<void(CloseoutInputs &)> change = {})
    {
        CloseoutInputs inputs = testing::troubledCloseoutInputs();
        if (change)
            change(inputs);
        return ShiftCloseoutReport::of(inputs);
    }

    void setConnection(const QString &column, const QString &value)
    {
        await(database->write([column, value](sql::Connection &c) {
            c.execute(QStringLiteral("UPDATE clinic_connections SET %1 = ?").arg(column), value);
        }));
    }

    std::shared_ptr<ServerTime> time = std::make_shared<ServerTime>(clock);
    std::shared_ptr<ShiftCloseoutRepository> saves;
};

TEST_F(ShiftCloseoutRepositoryTest, TwoSavesOfADayMakeOneRowHoldingTheSecond)
{
    const CloseoutClinicIds ids = await(saves->activeClinicIds());
    EXPECT_EQ(ids, (CloseoutClinicIds{QStringLiteral("clinic-1"), QStringLiteral("loc-clinic-1")}));

    const SavedShiftCloseout first = await(saves->save(report(), ids));
    EXPECT_TRUE(first.isProvisional);
    advance(60);
    const SavedShiftCloseout second = await(saves->save(report([](CloseoutInputs &in) {
                                                            in.queuedCount = in.conflictCount
                                                                = in.rejectedCount = 0;
                                                            in.appointments.clear();
                                                        }),
                                                        ids));
    EXPECT_FALSE(second.isProvisional);
    EXPECT_EQ(second.syncState, CloseoutSyncState::settled);
    EXPECT_EQ(second.savedAt, first.savedAt + std::chrono::seconds(60));

    const std::vector<db::ShiftCloseoutSave> stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, QStringLiteral("clinic-1:loc-clinic-1:2026-03-01"));
    EXPECT_EQ(stored[0].syncStateAtSave, QStringLiteral("settled"));
    EXPECT_EQ(await(saves->forDay(ids, QDate(2026, 3, 1))), second);

    // The next clinic day adds a row of its own.
    await(saves->save(report([](CloseoutInputs &in) { in.day = QDate(2026, 3, 2); }), ids));
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(await(saves->forDay(ids, QDate(2026, 3, 3))), std::nullopt);
}

TEST_F(ShiftCloseoutRepositoryTest, AConnectionWithoutALocationLeavesTheMiddleEmpty)
{
    setConnection(QStringLiteral("location_id"), QString());
    const CloseoutClinicIds ids = await(saves->activeClinicIds());
    EXPECT_EQ(ids.locationId, std::nullopt);
    await(saves->save(report(), ids));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].id, QStringLiteral("clinic-1::2026-03-01"));
    EXPECT_EQ(rows()[0].locationId, std::nullopt);
}

TEST_F(ShiftCloseoutRepositoryTest, NotesAreReadOnlyByTheirAuthorWhileTheirGrantsHold)
{
    const CloseoutClinicIds ids = await(saves->activeClinicIds());
    const SavedShiftCloseout saved = await(saves->save(report(), ids));
    EXPECT_EQ(saved.handoffNotes.size(), 2);
    // The grants expire: the author reads the save without the notes.
    advance(4 * 3600);
    EXPECT_TRUE(await(saves->forDay(ids, QDate(2026, 3, 1)))->handoffNotes.isEmpty());
    // Another person at the desk never reads them.
    clock->set(Instant::parseIso(QString::fromLatin1(kNow)).value());
    EXPECT_EQ(await(saves->forDay(ids, QDate(2026, 3, 1)))->handoffNotes.size(), 2);
    setConnection(QStringLiteral("user_id"), QStringLiteral("user-2"));
    EXPECT_TRUE(await(saves->forDay(ids, QDate(2026, 3, 1)))->handoffNotes.isEmpty());
}

TEST_F(ShiftCloseoutRepositoryTest, ASaveFollowsTheActiveClinicAndWritesNothingWithoutOne)
{
    const CloseoutClinicIds before = await(saves->activeClinicIds());
    // The desk moves to another clinic: the identifiers read now are the new clinic's, and a
    // save with the old ones is refused before it writes.
    await(database->write(
        [](sql::Connection &c) { c.exec("UPDATE clinic_connections SET is_active = 0"); }));
    addConnection(QStringLiteral("conn-2"),
                  QStringLiteral("clinic-2"),
                  QStringLiteral("user-1"),
                  snapshot("s1", 1, "2026-03-01T12:00:00Z"));
    EXPECT_THROW(await(saves->save(report(), before)), std::exception);
    EXPECT_TRUE(rows().empty());
    const CloseoutClinicIds after = await(saves->activeClinicIds());
    EXPECT_EQ(after.clinicId, QStringLiteral("clinic-2"));
    await(saves->save(report(), after));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].clinicId, QStringLiteral("clinic-2"));
    // The old clinic's day reads as no save.
    EXPECT_EQ(await(saves->forDay(before, QDate(2026, 3, 1))), std::nullopt);

    // No active connection: no identifiers, and a save fails without writing.
    await(database->write(
        [](sql::Connection &c) { c.exec("UPDATE clinic_connections SET is_active = 0"); }));
    const CloseoutClinicIds none = await(saves->activeClinicIds());
    EXPECT_TRUE(none.clinicId.isEmpty());
    EXPECT_THROW(await(saves->save(report(), none)), std::logic_error);
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace navira
