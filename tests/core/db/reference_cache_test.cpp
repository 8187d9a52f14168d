/*
 * Checks the cache of reference data in the local database, where each row has a key, a clinic, a
 * location and a payload. The key alone decides which row is written, while clinic and location
 * decide who may read or delete it. The tests write through ReferenceCacheRepository and then read
 * the table with SQL of their own, so they see rows that a scoped read would hide.
 */
#include "core/db/local_database.h"
#include "core/db/reference_cache_repository.h"
#include "local_database_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace navira::db {
namespace {

const QString kClinicA = QStringLiteral("clinic-a");
const QString kClinicB = QStringLiteral("clinic-b");
const QString kLocation1 = QStringLiteral("location-1");
const QString kLocation2 = QStringLiteral("location-2");

class ReferenceCacheTest : public LocalDatabaseFixture
{
public:
    // The repository is built on the database, so the database has to be made first.
    void SetUp() override
    {
        db = makeDatabase();
        cache = std::make_unique<ReferenceCacheRepository>(*db);
    }
    // Closing is asynchronous and is waited for here, while the database and the fixture still
    // exist.
    void TearDown() override { await(db->close()); }

    void upsert(const QString &key,
                const QString &clinic,
                const QString &location,
                const QString &payload)
    {
        // The time is taken from the clock at each call, so advancing the clock between two writes
        // shows which of them set updated_at.
        await(cache->upsert(key, clinic, location, payload, clock.now()));
    }
    std::optional<QString> readCache(const QString &key,
                                     const QString &clinic,
                                     const QString &location)
    {
        return await(cache->read(key, clinic, location));
    }
    // Every row as "key clinic location".
    QStringList rows()
    {
        // Sorted by key, so expected lists must be in alphabetical order whatever the order of
        // insertion. A row without a scope appears as its key followed by two spaces.
        return await(db->read([](sql::Connection &c) {
            QStringList out;
            sql::Statement s = c.query(
                "SELECT cache_key, clinic_id, location_id FROM desktop_reference_cache "
                "ORDER BY cache_key");
            while (s.step())
                out << s.text(0) + QLatin1Char(' ') + s.text(1) + QLatin1Char(' ') + s.text(2);
            return out;
        }));
    }

    std::unique_ptr<LocalDatabase> db;
    std::unique_ptr<ReferenceCacheRepository> cache;
};

TEST_F(ReferenceCacheTest, AKeyHoldsOneRowForTheWholeWorkstation)
{
    upsert(QStringLiteral("therapists"), kClinicA, kLocation1, QStringLiteral("[1]"));
    clock.advance(std::chrono::milliseconds(1500));
    // Same key, other clinic: the row is replaced, not joined by a second one, so the first clinic
    // loses its cached entry.
    upsert(QStringLiteral("therapists"), kClinicB, kLocation1, QStringLiteral("[2]"));

    EXPECT_EQ(rows(), QStringList{QStringLiteral("therapists clinic-b location-1")});
    struct Case
    {
        const char *name;
        QString clinic;
        QString location;
        std::optional<QString> expected;
    };
    // An empty scope is compared like any other and is no wildcard, so it does not find the row of
    // clinic-b.
    const Case cases[] = {
        {"the row's scope", kClinicB, kLocation1, QStringLiteral("[2]")},
        {"the replaced clinic", kClinicA, kLocation1, std::nullopt},
        {"another location", kClinicB, kLocation2, std::nullopt},
        {"no scope", QString(), QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readCache(QStringLiteral("therapists"), c.clinic, c.location), c.expected);
    }
    EXPECT_EQ(readCache(QStringLiteral("clinic"), kClinicB, kLocation1), std::nullopt);
    // The 1500 ms advance turns 20:26:40.000 into 20:26:41.500, so the replaced row carries the
    // time of the second write.
    EXPECT_EQ(await(db->read([](sql::Connection &c) {
                  return c.queryValue("SELECT updated_at FROM desktop_reference_cache")->toText();
              })),
              QStringLiteral("2026-05-28T20:26:41.500Z"));
}

TEST_F(ReferenceCacheTest, DeletesAndClearsReachOnlyTheirScope)
{
    struct Case
    {
        const char *name;
        std::function<QCoro::Task<>(ReferenceCacheRepository &)> operation;
        QStringList left;
    };
    const QString clinicRow = QStringLiteral("clinic clinic-a location-1");
    const QString locationRow = QStringLiteral("location clinic-a location-2");
    const QString recentsRow = QStringLiteral("search_recents  ");
    const QString settingsRow = QStringLiteral("settings clinic-b location-1");
    const QString therapistsRow = QStringLiteral("therapists clinic-a location-1");
    // Clearing the empty scope removes only the row stored without clinic and location, unlike
    // clear(), which empties the table. Deleting a key under the wrong location removes nothing
    // and raises no error.
    const Case cases[] = {
        {"delete a key in its scope",
         [&](ReferenceCacheRepository &d) {
             return d.deleteByKey(QStringLiteral("therapists"), kClinicA, kLocation1);
         },
         {clinicRow, locationRow, recentsRow, settingsRow}},
        {"delete a key in another location",
         [&](ReferenceCacheRepository &d) {
             return d.deleteByKey(QStringLiteral("therapists"), kClinicA, kLocation2);
         },
         {clinicRow, locationRow, recentsRow, settingsRow, therapistsRow}},
        {"clear a scope",
         [&](ReferenceCacheRepository &d) { return d.clearScope(kClinicA, kLocation1); },
         {locationRow, recentsRow, settingsRow}},
        {"clear the empty scope",
         [&](ReferenceCacheRepository &d) { return d.clearScope(QString(), QString()); },
         {clinicRow, locationRow, settingsRow, therapistsRow}},
        {"clear everything", [&](ReferenceCacheRepository &d) { return d.clear(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same five rows; without this the deletions of one case would
        // carry over into the next.
        await(cache->clear());
        upsert(QStringLiteral("clinic"), kClinicA, kLocation1, QStringLiteral("{}"));
        upsert(QStringLiteral("therapists"), kClinicA, kLocation1, QStringLiteral("[]"));
        upsert(QStringLiteral("location"), kClinicA, kLocation2, QStringLiteral("{}"));
        upsert(QStringLiteral("settings"), kClinicB, kLocation1, QStringLiteral("{}"));
        upsert(QStringLiteral("search_recents"), QString(), QString(), QStringLiteral("[]"));

        await(c.operation(*cache));
        EXPECT_EQ(rows(), c.left);
    }
}

TEST_F(ReferenceCacheTest, KeysAndPayloadsAreStoredAsGiven)
{
    // Quotes and SQL words in the key must be matched as plain characters. Pasted into the
    // statement, this text would end the literal early and change the condition.
    const QString key = QStringLiteral("data:patient_guardians' OR '1'='1");
    // Covers non-Latin text as well as quotes; the payload has to come back character for
    // character.
    const QString payload
        = QStringLiteral(R"({"name":"ناویرا","note":"'); DROP TABLE sync_outbox; --"})");
    upsert(key, kClinicA, kLocation1, payload);

    EXPECT_EQ(readCache(key, kClinicA, kLocation1), payload);
    EXPECT_EQ(readCache(QStringLiteral("data:patient_guardians"), kClinicA, kLocation1),
              std::nullopt);
    // The count also proves that the table still exists, because the query would fail on a dropped
    // one.
    EXPECT_EQ(await(db->read([](sql::Connection &c) {
                  return c.queryValue("SELECT count(*) FROM sync_outbox")->toInt64();
              })),
              0);
}

}  // namespace
}  // namespace navira::db
