// The patients list as its repository queries it in SQL, held to the in-memory rule
// (applyPatientListQuery) over the same rows: filters, search, sorts, balances and paging.

#include "core/db/local_database_providers.h"
#include "core/db/schema/search_schema.h"
#include "core/session/desk_actor_fixture.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/data/patient_list_repository.h"
#include "features/patients/domain/patient_registration.h"
#include "support/database/row_builders.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <mutex>

#include <QCoreApplication>
#include <QEventLoop>

namespace navira {
namespace {

using Patients = db::PatientsTable;

// Fixture for the list tests: it opens a connection for clinic-1, fills the mirror through small
// seeding helpers and reads it back through the repository. Tests write rows first and query
// after, and each wait ends before the next step begins, so a query sees all the rows seeded
// before it. The helpers write clinic-1 rows; a test that needs another clinic inserts that row
// itself.
class PatientListTest : public DeskActorFixture
{
public:
    PatientListTest()
    {
        addConnection(QStringLiteral("device-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
    }

    // The database pages `read` takes from the file, from an empty page cache.
    qint64 pagesRead(const std::function<void(sql::Connection &)> &read)
    {
        // The work runs as one job on the database's connection, and the result is the growth of
        // that connection's miss counter over `read`. Whatever runs outside the callback is not
        // counted, so a test must do its query inside it, on the connection it is handed.
        return await(database->read([read](sql::Connection &c) {
            c.execute("PRAGMA shrink_memory");  // an empty page cache
            const qint64 before = c.pageCacheMisses();
            read(c);
            return c.pageCacheMisses() - before;
        }));
    }

    // One patient in short form, filled by position, so a new field belongs at the end or every
    // brace list shifts. The char pointers own nothing: the texts must live until seed() returns.
    // Times are hours after one fixed instant, and an empty optional is stored as no value, which
    // differs from 0.
    struct Seed
    {
        const char *id;
        const char *first;
        const char *last;
        std::optional<QString> phone;
        const char *file;
        const char *status = "ACTIVE";
        bool minor = false;
        std::optional<QString> therapist = std::nullopt;
        std::optional<QString> referral = std::nullopt;
        std::optional<qint64> balanceDue = std::nullopt;
        std::optional<qint64> lastAt = std::nullopt;
        std::optional<qint64> nextAt = std::nullopt;
        qint64 createdAt = 0;
    };

    // One transaction of rows made here: the job owns them, since a wait that gives up leaves
    // it running while the caller's texts go.
    void seed(const std::vector<Seed> &seeds)
    {
        std::vector<Patients::Row> rows;
        rows.reserve(seeds.size());
        for (const Seed &s : seeds) {
            const QString first = QString::fromUtf8(s.first);
            const QString last = QString::fromUtf8(s.last);
            // The same made name goes into the display name and into the search text below, so a
            // search and the order of names work on one spelling.
            const QString name = patientDisplayName(first, last);
            const QString file = QString::fromUtf8(s.file);
            // Turns an hour offset into an instant and keeps a missing time missing, which the
            // tests of dates sorted last depend on.
            const auto at = [](std::optional<qint64> t) -> std::optional<Instant> {
                if (!t)
                    return std::nullopt;
                // An offset of 5 gives 1,700,000,000 + 5 * 3600 = 1,700,018,000 seconds. The fixed
                // base keeps runs alike whatever the clock says.
                return Instant::fromUnixSeconds(1'700'000'000 + *t * 3600);
            };
            rows.push_back(
                testing::PatientRowBuilder{}
                    .id(QString::fromLatin1(s.id))
                    .clinicId(QStringLiteral("clinic-1"))
                    .firstName(first)
                    .lastName(last)
                    .displayName(name)
                    .phone(s.phone)
                    .fileNumber(file)
                    .status(QString::fromLatin1(s.status))
                    .isMinor(s.minor)
                    .primaryTherapistProfileId(s.therapist)
                    .referralSource(s.referral)
                    .sourceLabelFa(s.referral
                                       ? std::optional<QString>(patientReferralLabelFa(*s.referral))
                                       : std::nullopt)
                    .balanceDue(s.balanceDue)
                    .lastAppointmentAt(at(s.lastAt))
                    .nextAppointmentAt(at(s.nextAt))
                    .localCreatedAt(*at(s.createdAt))
                    .searchText(patientSearchText(name, s.phone.value_or(QString()), file, {}))
                    .build());
        }
        await(database->transaction([rows = std::move(rows)](sql::Connection &c) {
            for (const Patients::Row &row : rows)
                db::insert<Patients>(c, row);
        }));
    }

    // `count` patients "w00000" on, named alike, the i-th numbered +98912 and 1,000,000 + 37i,
    // each with `notes` (a long text makes each row take a good part of a page).
    void seedNumbered(int count, const QString &notes = {})
    {
        // Count and notes are captured by value for the reason seed() owns its rows: the job may
        // outlast the caller's wait.
        await(database->transaction([count, notes](sql::Connection &c) {
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("رضا نمونه %1").arg(i);
                // The step of 37 gives each patient a number of its own: i = 2 gives 1,000,074,
                // stored as +989121000074. With the counts used here the tail stays seven digits
                // long (i = 3999 gives 1,147,963), so a whole typed number matches one patient.
                const QString phone = QStringLiteral("+98912%1").arg(1'000'000 + i * 37);
                testing::PatientRowBuilder{}
                    .id(QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')))
                    .clinicId(QStringLiteral("clinic-1"))
                    .displayName(name)
                    .phone(phone)
                    .fileNumber(QString::number(10'000 + i))
                    .notesPreview(notes.isEmpty() ? std::nullopt : std::optional<QString>(notes))
                    .searchText(patientSearchText(name, phone, QString::number(10'000 + i), {}))
                    .insertInto(c);
            }
        }));
    }

    // Adds one balance summary row. A patient may be given several under different ids, and the
    // list is expected to sum them; negative amounts are allowed.
    void summary(const char *id, const char *patient, qint64 open, qint64 overdue)
    {
        await(database->write([=](sql::Connection &c) {
            testing::ReceivableSummaryRowBuilder{}
                .id(QString::fromLatin1(id))
                .clinicId(QStringLiteral("clinic-1"))
                .patientId(QString::fromLatin1(patient))
                .openBalance(open)
                .overdueBalance(overdue)
                .insertInto(c);
        }));
    }

    // Every listable patient as the in-memory rule reads them: the page of one huge page.
    std::vector<PatientListItem> everything()
    {
        // These items come through the repository too, so a test that hands them to the in-memory
        // rule compares filtering, search, order and paging, while the values of the fields need
        // literal expectations of their own. The page size must exceed the number of seeded rows,
        // or the rule would be given a cut list.
        PatientListQuery all;
        all.perPage = 100'000;
        return await(repository().page(all)).items;
    }

    PatientListRepository repository() { return PatientListRepository(database); }

    static std::vector<QString> idsOf(const PatientListPage &page)
    {
        std::vector<QString> ids;
        for (const PatientListItem &item : page.items)
            ids.push_back(item.id);
        return ids;
    }

    // Five patients chosen so that each filter splits them. The name searched for most is p1's
    // first name, the end of p2's and the start of p3's last name. p3 has no phone and a file
    // number with letters, p2 and p5 have no last visit, p3 and p5 no next one. Balances come from
    // the summaries at the end, which disagree with the balance due on purpose.
    void seedClinic()
    {
        seed({
            {"p1",
             "رضا",
             "احمدی",
             QStringLiteral("+989121110001"),
             "1001",
             "ACTIVE",
             false,
             QStringLiteral("t-1"),
             QStringLiteral("INSTAGRAM"),
             500,
             5,
             30,
             1},
            {"p2",
             "علیرضا",
             "کریمی",
             QStringLiteral("+989351110002"),
             "1002",
             "ON_HOLD",
             true,
             QStringLiteral("t-2"),
             QStringLiteral("WALK_IN"),
             std::nullopt,
             std::nullopt,
             10,
             2},
            {"p3",
             "مریم",
             "رضایی",
             std::nullopt,
             "W-0abc",
             "ACTIVE",
             false,
             QStringLiteral("t-1"),
             QStringLiteral("GOOGLE"),
             std::nullopt,
             8,
             std::nullopt,
             3},
            {"p4",
             "سارا",
             "یکتا",
             QStringLiteral("+989121119912"),
             "2001",
             "ARCHIVED",
             true,
             std::nullopt,
             std::nullopt,
             0,
             2,
             20,
             4},
            {"p5",
             "آرش",
             "کیانی",
             QStringLiteral("+989121110005"),
             "1005",
             "ACTIVE",
             false,
             QStringLiteral("t-2"),
             QStringLiteral("FRIEND_FAMILY"),
             -50,
             std::nullopt,
             std::nullopt,
             5},
        });
        // p1's two summaries give an open balance of 300 - 100 = 200 and an overdue one of 100 + 0
        // = 100, neither of which is its balance due of 500.
        summary("s1", "p1", 300, 100);
        summary("s2", "p1", -100, 0);
        // A summary of zero is not the same as no summary: it must hide p5's balance due of -50.
        summary("s3", "p5", 0, 0);
        summary("s4", "p3", 900, 900);
    }
};

// Asking for page 3 of nothing gives page 1 of 1 with a total of 0, so a screen has a valid page
// to show even with no rows.
TEST_F(PatientListTest, AnEmptyMirrorGivesOneEmptyPage)
{
    PatientListQuery query;
    query.page = 3;
    const PatientListPage page = await(repository().page(query));
    EXPECT_EQ(page, (PatientListPage{{}, 0, 1, 1}));
}

// Three rows must stay out, each for one reason alone: a server deletion time, a local deleted
// state, and another clinic. Since each is hidden by a single condition, dropping any one of the
// conditions from the statement shows up as an extra patient.
TEST_F(PatientListTest, OnlyLivePatientsOfTheActiveClinicAreListedWithTheirBalances)
{
    seedClinic();
    seed({{"gone", "x", "y", std::nullopt, "9"}, {"dead", "x", "y", std::nullopt, "8"}});
    // Both rows go in as ordinary live patients and are marked afterwards, so nothing but the mark
    // can explain why they are missing.
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE patients SET server_deleted_at = 5 WHERE id = 'gone'");
        c.execute("UPDATE patients SET sync_state = 'deleted' WHERE id = 'dead'");
        testing::PatientRowBuilder{}
            .id(QStringLiteral("other"))
            .clinicId(QStringLiteral("clinic-2"))
            .insertInto(c);
    }));
    // Keyed by id, the map compares the whole set of listed patients as well as their amounts,
    // without depending on the order of the list.
    std::map<QString, std::pair<qint64, qint64>> balances;
    for (const PatientListItem &item : everything())
        balances[item.id] = {item.balance, item.overdue};
    EXPECT_EQ(balances,
              (std::map<QString, std::pair<qint64, qint64>>{
                  {"p1", {200, 100}},  // two summaries, summed
                  {"p2", {0, 0}},      // no summary, no balance due
                  {"p3", {900, 900}},
                  {"p4", {0, 0}},
                  {"p5", {0, 0}},  // summaries win over the balance due
              }));
}

// Sums beyond 64 bits are expected to come back clamped to the nearest limit with a flag set,
// instead of failing the statement and with it the whole list.
TEST_F(PatientListTest, ABalanceSumThatOverflowsIsMarkedAndTheListStillLoads)
{
    // One patient for each outcome: "rich" sums past the upper limit, "owes" past the lower one,
    // and "plain" comes near the upper limit without passing it.
    seed({{"rich", "x", "y", std::nullopt, "1"},
          {"owes", "x", "z", std::nullopt, "2"},
          {"plain", "x", "w", std::nullopt, "3"}});
    // Stored before the server's amounts were checked: sums that no 64-bit integer holds.
    summary("r1", "rich", 5'000'000'000'000'000'000, 5'000'000'000'000'000'000);
    // 5 * 10^18 twice is 10^19, above the largest signed 64-bit value of about 9.22 * 10^18. The
    // overdue amounts go over in the same way.
    summary("r2", "rich", 5'000'000'000'000'000'000, 5'000'000'000'000'000'000);
    summary("o1", "owes", -5'000'000'000'000'000'000, 0);
    summary("o2", "owes", -5'000'000'000'000'000'000, 0);
    summary("p1", "plain", 4'000'000'000'000'000'000, 0);
    // Together with the row before, this sums to 7,999,999,999,999,999,999, which fits. A double
    // cannot hold that number exactly, so a sum taken through floating point would fail the
    // comparison below.
    summary("p2", "plain", 3'999'999'999'999'999'999, 0);
    std::map<QString, std::pair<qint64, bool>> balances;
    for (const PatientListItem &item : everything())
        balances[item.id] = {item.balance, item.balanceOverflowed};
    EXPECT_EQ(balances,
              (std::map<QString, std::pair<qint64, bool>>{
                  {"owes", {std::numeric_limits<qint64>::min(), true}},
                  {"plain", {7'999'999'999'999'999'999, false}},
                  {"rich", {std::numeric_limits<qint64>::max(), true}},
              }));
    // Sorted and filtered by balance, in the statement as well.
    PatientListQuery query;
    query.sort = PatientSort{PatientSortField::balance, SortDirection::desc};
    // The clamped values must still sort and filter by sign: "rich" at the upper limit comes
    // before "plain", and "owes" at the lower limit is negative and so has no balance to collect.
    query.balance = PatientBalanceFilter::hasBalance;
    EXPECT_EQ(idsOf(await(repository().page(query))),
              (std::vector<QString>{QStringLiteral("rich"), QStringLiteral("plain")}));
    // Only "rich" was given overdue amounts. Their sum overflows as well and must still count as
    // more than zero.
    query.balance = PatientBalanceFilter::overdue;
    EXPECT_EQ(idsOf(await(repository().page(query))),
              (std::vector<QString>{QStringLiteral("rich")}));
}

// Each query runs twice, once as SQL and once through the in-memory rule over the same five items,
// and both are held to a list of ids written by hand.
TEST_F(PatientListTest, TheStatementGivesWhatTheRuleGivesForEveryQuery)
{
    seedClinic();
    // In identifier order, so that the rule's stable sort breaks ties as the statement does.
    std::vector<PatientListItem> items = everything();
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    // A missing patient would be missing from the rule's input as well, and the two sides could
    // then agree on a wrong answer. Checking the size first rules that out.
    ASSERT_EQ(items.size(), 5u);
    struct Case
    {
        // A case changes a default query in place, so a field it does not touch keeps its default:
        // order by name, first page, 25 rows.
        const char *name;
        std::function<void(PatientListQuery &)> query;
        std::vector<QString> ids;
    };
    // The inner lambda copies the field and direction, since it is called after the parameters of
    // this one are gone.
    const auto sorted = [](PatientSortField field, SortDirection direction) {
        return [=](PatientListQuery &q) {
            q.sort = PatientSort{field, direction};
        };
    };
    // By name the five stand p5, p1, p4, p2, p3. Patients without a date come last in both
    // directions, so p2 and p5 close both lists of last visits. Ties fall back to the id: by
    // balance, p3 has 900 and p1 200, then p2, p4 and p5 share 0 and follow in id order.
    const Case cases[] = {
        {"names in Persian order", [](auto &) {}, {"p5", "p1", "p4", "p2", "p3"}},
        {"status", [](auto &q) { q.status = QStringLiteral("ACTIVE"); }, {"p5", "p1", "p3"}},
        {"adults", [](auto &q) { q.age = PatientAgeFilter::adult; }, {"p5", "p1", "p3"}},
        {"minors", [](auto &q) { q.age = PatientAgeFilter::minor; }, {"p4", "p2"}},
        {"therapist", [](auto &q) { q.therapistId = QStringLiteral("t-2"); }, {"p5", "p2"}},
        {"referral", [](auto &q) { q.referralSource = QStringLiteral("GOOGLE"); }, {"p3"}},
        {"has balance",
         [](auto &q) { q.balance = PatientBalanceFilter::hasBalance; },
         {"p1", "p3"}},
        {"overdue", [](auto &q) { q.balance = PatientBalanceFilter::overdue; }, {"p1", "p3"}},
        {"settled", [](auto &q) { q.balance = PatientBalanceFilter::settled; }, {"p5", "p4", "p2"}},
        {"a name inside a word",
         [](auto &q) { q.search = QStringLiteral("رضا"); },
         {"p1", "p2", "p3"}},
        {"Arabic yeh and kaf", [](auto &q) { q.search = QStringLiteral("كريمي"); }, {"p2"}},
        {"two words in order", [](auto &q) { q.search = QStringLiteral("رضا احمدی"); }, {"p1"}},
        {"words out of order", [](auto &q) { q.search = QStringLiteral("احمدی رضا"); }, {}},
        {"name then file number", [](auto &q) { q.search = QStringLiteral("احمدی 1001"); }, {"p1"}},
        {"Persian digits of a file number",
         [](auto &q) { q.search = QStringLiteral("۱۰۰۲"); },
         {"p2"}},
        {"Arabic-Indic digits", [](auto &q) { q.search = QStringLiteral("١٠٠٥"); }, {"p5"}},
        {"the referral label", [](auto &q) { q.search = QStringLiteral("اینستا"); }, {"p1"}},
        {"a label with alef madda", [](auto &q) { q.search = QStringLiteral("اشنا"); }, {"p5"}},
        {"a phone fragment",
         [](auto &q) { q.search = QStringLiteral("0912"); },
         {"p5", "p1", "p4"}},
        {"a whole phone in another form",
         [](auto &q) { q.search = QStringLiteral("0935 111 0002"); },
         {"p2"}},
        {"a LIKE wildcard is a plain character",
         [](auto &q) { q.search = QStringLiteral("%"); },
         {}},
        {"an underscore too", [](auto &q) { q.search = QStringLiteral("_"); }, {}},
        {"upper case", [](auto &q) { q.search = QStringLiteral("W-0ABC"); }, {"p3"}},
        {"created, newest first",
         sorted(PatientSortField::createdAt, SortDirection::desc),
         {"p5", "p4", "p3", "p2", "p1"}},
        {"last visit, earliest first",
         sorted(PatientSortField::lastAppointment, SortDirection::asc),
         {"p4", "p1", "p3", "p2", "p5"}},
        {"last visit, latest first",
         sorted(PatientSortField::lastAppointment, SortDirection::desc),
         {"p3", "p1", "p4", "p2", "p5"}},
        {"next visit, latest first, none last",
         sorted(PatientSortField::nextAppointment, SortDirection::desc),
         {"p1", "p4", "p2", "p3", "p5"}},
        {"balance, largest first",
         sorted(PatientSortField::balance, SortDirection::desc),
         {"p3", "p1", "p2", "p4", "p5"}},
        {"filter, search and sort together",
         [](auto &q) {
             // The fragment matches p1, p4 and p5, the age filter drops p4 as a minor, and
             // creation order puts p1 (hour 1) before p5 (hour 5).
             q.search = QStringLiteral("0912");
             q.age = PatientAgeFilter::adult;
             q.sort = PatientSort{PatientSortField::createdAt, SortDirection::asc};
         },
         {"p1", "p5"}},
        {"the second page of two",
         [](auto &q) {
             // Two to a page, the names split into p5 p1, then p4 p2, then p3.
             q.perPage = 2;
             q.page = 2;
         },
         {"p4", "p2"}},
        {"a page past the end shows the last",
         [](auto &q) {
             // Five rows at two a page make three pages, so page 9 is brought back to page 3,
             // which holds p3 alone.
             q.perPage = 2;
             q.page = 9;
         },
         {"p3"}},
    };
    for (const Case &c : cases) {
        PatientListQuery query;
        c.query(query);
        const PatientListPage fromSql = await(repository().page(query));
        const PatientListPage inMemory = applyPatientListQuery(items, query);
        // The literal ids catch a mistake that the statement and the rule share. The comparison
        // after it covers the rest of the page: its items in full, its total and its page numbers.
        EXPECT_EQ(idsOf(fromSql), c.ids) << c.name;
        EXPECT_EQ(fromSql, inMemory) << c.name;
    }
}

// A phone query finds the patients whose stored number holds its digits, as the rule finds
// them, however the number was stored and however much of it was typed: from the numbers'
// index when three digits or more are typed, by testing each number when fewer are.
TEST_F(PatientListTest, APhoneQueryFindsTheNumbersThatHoldItsDigitsFromTheIndexAsTheRuleDoes)
{
    // The stored forms differ: international numbers of two countries, a landline with its leading
    // zero, a mobile with spaces, an empty text and no number at all. The last two must match none
    // of the typed numbers.
    seed({
        {"n1", "رضا", "احمدی", QStringLiteral("+989121110001"), "1001"},
        {"n2", "علی", "کریمی", QStringLiteral("+989351110002"), "1002"},
        {"n3", "مریم", "رضایی", std::nullopt, "1003"},
        {"n4", "سارا", "یکتا", QStringLiteral("+4915112345678"), "1004"},
        {"n5", "آرش", "کیانی", QStringLiteral("02188776655"), "1005"},
        {"n6", "نگار", "امینی", QStringLiteral(""), "1006"},
        {"n7", "کاوه", "مرادی", QStringLiteral("0912 111 0007"), "1007"},
        {"n8", "هدی", "نوری", QStringLiteral("+989121119912"), "1008"},
    });
    std::vector<PatientListItem> items = everything();
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    ASSERT_EQ(items.size(), 8u);
    struct Case
    {
        // What is typed, in forms with Persian digits, spaces, dashes, a leading 00 or a plus
        // sign, and the patients expected.
        const char *typed;
        std::vector<QString> ids;  // in the order of names
    };
    const Case cases[] = {
        {"0912", {"n1", "n7", "n8"}},
        {"۰۹۱۲", {"n1", "n7", "n8"}},
        {"912", {"n1", "n8", "n7"}},
        {"09121110001", {"n1"}},
        {"+98 912 111 0001", {"n1"}},
        {"00989121110001", {"n1"}},
        {"۰۹۳۵-۱۱۱-۰۰۰۲", {"n2"}},
        {"4915", {"n4"}},
        {"+49 151 1234 5678", {"n4"}},
        {"021 8877", {"n5"}},
        {"88776655", {"n5"}},
        {"111", {"n1", "n2", "n8", "n7"}},
        {"99", {"n8"}},
        {"7", {"n4", "n5", "n7"}},
        {"123456789", {}},
    };
    for (const Case &c : cases) {
        PatientListQuery query;
        query.search = QString::fromUtf8(c.typed);
        // The statement's text is checked as well as its result, because a query that tests every
        // number gives the same rows and would hide a lost index.
        const PatientListRepository::Statement text = PatientListRepository::statementFor(query);
        // The length that counts is that of the term taken from the typed text, not of the text
        // itself. "99" and "7" fall short of three and are the cases that must not use the index.
        const bool byIndex = patientListPhoneTerm(query.search).size() >= 3;
        EXPECT_EQ(text.sql.contains(QLatin1String("patients_phone_match")), byIndex) << c.typed;
        // Page and count are separate statements, and each could lose the index without the other.
        EXPECT_EQ(text.countSql.contains(QLatin1String("patients_phone_match")), byIndex)
            << c.typed;
        const PatientListPage fromSql = await(repository().page(query));
        EXPECT_EQ(fromSql, applyPatientListQuery(items, query)) << c.typed;
        EXPECT_EQ(await(repository().count(query)), int(c.ids.size())) << c.typed;
        // Both lists are sorted, so this compares which patients were found. Their order is
        // already held by the comparison with the rule above.
        std::vector<QString> expected = c.ids;
        std::vector<QString> found = idsOf(fromSql);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << c.typed;
    }
    // The index follows a number written later, and forgets one taken away.
    await(database->write([](sql::Connection &c) {
        // n3 gains a number it did not have and n1 loses the one it had, so the index has to
        // handle an entry that appears and one that goes.
        c.execute("UPDATE patients SET phone = '+989121110003' WHERE id = 'n3'");
        c.execute("UPDATE patients SET phone = NULL WHERE id = 'n1'");
    }));
    PatientListQuery query;
    // These ten digits begin n3's new number and also began n1's old one. The single answer n3
    // therefore shows both changes at once: a missed insert would lose it and a stale entry could
    // bring n1 back.
    query.search = QStringLiteral("0912111000");
    EXPECT_EQ(idsOf(await(repository().page(query))), (std::vector<QString>{"n3"}));
}

// A whole number matches one patient: its page and its count find that patient through the
// indexes, reading a small share of the pages a read of the whole table takes, where testing
// each patient's number read them all.
TEST_F(PatientListTest, AWholeNumbersPageAndCountReadOnlyItsOwnRowFromTheTable)
{
    // The note is about 900 bytes in UTF-8 (60 times 15), so 3000 rows hold some 2.7 MB of text.
    // At SQLite's default page size of 4096 bytes that alone is over 650 pages, enough for a full
    // read and a lookup to differ clearly.
    seedNumbered(3000, QStringLiteral("یادداشت ").repeated(60));
    PatientListQuery query;
    query.search = QStringLiteral("09121000074");  // the third patient's, 1,000,000 + 2 * 37
    const qint64 table = pagesRead([](sql::Connection &c) {
        // NOT INDEXED makes SQLite go through the table itself, and counting a column keeps it
        // from answering out of a smaller index. This is the measure the two reads below are held
        // against.
        c.queryValue("SELECT count(notes_preview) FROM patients NOT INDEXED");
    });
    const qint64 page = pagesRead([query](sql::Connection &c) {
        // The static form runs on the connection it is given, inside the measured callback, so its
        // page reads are the ones counted.
        const PatientListPage found = PatientListRepository::pageAheadIn(c, query);
        // A failed ASSERT returns from this lambda, not from the test. That is enough here: it
        // keeps front() from being called on an empty list.
        ASSERT_EQ(found.items.size(), 1u);
        EXPECT_EQ(found.items.front().id, QStringLiteral("w00002"));
    });
    const qint64 count = pagesRead(
        [query](sql::Connection &c) { EXPECT_EQ(PatientListRepository::countIn(c, query), 1); });
    // Guards the comparisons below: against a small table, a quarter of its pages would say little
    // about how the rows were found.
    EXPECT_GT(table, 500);
    EXPECT_LT(page * 4, table) << "the page read " << page << " of the table's " << table;
    EXPECT_LT(count * 4, table) << "the count read " << count << " of the table's " << table;
}

// The desk warms the mirror at unlock; the patients page's phone searches go through the stored
// numbers' substring index, which the warm-up reads with the rest: after it, a number typed in
// full and a fragment thousands of numbers share (every entry of its trigram) find each page of
// that index in the page cache, where on a cold cache they read it from the file.
TEST_F(PatientListTest, TheWarmUpReadsTheNumbersIndexEveryPhoneSearchGoesThrough)
{
    // All 4000 numbers begin with +98912, so the fragment searched for below matches every one of
    // them, while the whole number matches one.
    seedNumbered(4000);
    // Every match of the numbers' index for each typed number, as the page and count ask it.
    const auto readIndex = [](sql::Connection &c) {
        // Each typed text with the matches it must have. The two ends matter: one match touches
        // few entries, 4000 touch the whole list of a trigram.
        const std::pair<const char *, qint64> searches[] = {{"09121000074", 1}, {"0912", 4000}};
        for (const auto &[typed, found] : searches) {
            PatientListQuery query;
            query.search = QString::fromLatin1(typed);
            // The phrase is taken from the statement the repository builds, so the test keeps
            // asking the index what the page asks it, even if the way a number becomes a phrase
            // changes.
            const PatientListRepository::Statement text
                = PatientListRepository::statementFor(query);
            // An empty phrase would mean that the search does not go through the index, and the
            // page counts would then measure nothing of interest.
            ASSERT_FALSE(text.phonePhrase.isEmpty()) << typed;
            const qint64 matches = c.queryValue(
                                        "SELECT count(*) FROM patients_phone_match "
                                        "WHERE patients_phone_match MATCH ?",
                                        text.phonePhrase)
                                       ->toInt64();
            EXPECT_EQ(matches, found) << typed;
        }
    };
    // The cost on an empty cache. Both later checks lean on it: it shows that there are pages to
    // warm and gives the warm-up a number to exceed.
    const qint64 cold = pagesRead(readIndex);
    EXPECT_GT(cold, 10) << "the index is many pages";
    // Drops the pages that the cold read has just brought in. Without this, the zero expected at
    // the end could be owed to that read and not to the warm-up.
    await(database->write([](sql::Connection &c) { c.execute("PRAGMA shrink_memory"); }));
    // The warm-up reads other parts of the mirror besides this index, so it must take more pages
    // than the index searches did.
    EXPECT_GT(await(database->warmMirror()).pagesRead, cold);
    // Counts by hand and not through pagesRead(), which empties the cache first and would throw
    // away what the warm-up loaded.
    const qint64 warmed = await(database->read([&readIndex](sql::Connection &c) {
        const qint64 before = c.pageCacheMisses();
        readIndex(c);
        return c.pageCacheMisses() - before;
    }));
    EXPECT_EQ(warmed, 0) << "a phone search read pages of the numbers' index the warm-up left";
}

// The 26 patients are one more than a default page holds, so the second page has a single row. A
// page below 1 becomes 1, one past the end becomes the last, and a page size of 0 or less becomes
// 25.
TEST_F(PatientListTest, PagesClampAndDefaultTo25)
{
    std::vector<Seed> seeds;
    // Owns the texts that the seeds point to, and so must outlive the call to seed().
    std::vector<std::string> ids;
    for (int i = 0; i < 26; ++i) {
        ids.push_back(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    }
    // A second loop on purpose: pointers are taken once all the ids are in place. Growing the
    // vector moves its strings, and a short string keeps its characters inside itself, so a
    // pointer taken earlier could be left dangling.
    for (int i = 0; i < 26; ++i)
        seeds.push_back({ids[std::size_t(i)].c_str(), "بیمار", "نمونه", std::nullopt, "1"});
    seed(seeds);
    struct Case
    {
        int page;
        int perPage;
        int shownPage;
        // For example page 3 at 10 a page shows 26 - 20 = 6 rows, and page 2 at a size of -1 is
        // read as 25 a page and shows 26 - 25 = 1.
        int count;
    } cases[] = {{1, 25, 1, 25},
                 {2, 25, 2, 1},
                 {7, 25, 2, 1},
                 {0, 25, 1, 25},
                 {1, 0, 1, 25},
                 {2, -1, 2, 1},
                 {3, 10, 3, 6}};
    for (const Case &c : cases) {
        PatientListQuery query;
        query.page = c.page;
        query.perPage = c.perPage;
        const PatientListPage page = await(repository().page(query));
        EXPECT_EQ(page.total, 26);
        EXPECT_EQ(page.page, c.shownPage) << c.page << "/" << c.perPage;
        EXPECT_EQ(int(page.items.size()), c.count) << c.page << "/" << c.perPage;
    }
}

// A page that comes back short reveals the total: the rows before it plus its own. A full page
// cannot tell whether more follow, so it is returned uncounted and the count is read separately.
TEST_F(PatientListTest, AFullPageIsReadAheadOfItsCountAndAShortOneCountsItself)
{
    std::vector<Seed> seeds;
    std::vector<std::string> ids;
    for (int i = 0; i < 26; ++i)
        ids.push_back(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
    // The first 13 share the searched name and the other 13 do not, so a search can exactly fill a
    // page of 13 or leave a page of 25 short. Pointers are again taken after the ids are complete.
    for (int i = 0; i < 26; ++i)
        seeds.push_back(
            {ids[std::size_t(i)].c_str(), i < 13 ? "رضا" : "بیمار", "نمونه", std::nullopt, "1"});
    seed(seeds);
    struct Case
    {
        const char *name;
        QString search;
        int page;
        int perPage;
        // True when the read could settle the total by itself. Page 2 at 25 a page with one row
        // gives 25 + 1 = 26. Page 2 at 13 a page is full, and although it is the last one the read
        // cannot know that.
        bool counted;
        // What the page alone knows: its total and page count when counted, the page shown.
        int total;
        // While a page is uncounted, its total is 0 and its page count 1. These are placeholders
        // and must not be shown as facts: the first case has 26 patients on two pages.
        int pageCount;
        int shownPage;
        int rows;
        // The count read apart.
        int count;
    } cases[] = {
        {"a full first page", {}, 1, 25, false, 0, 1, 1, 25, 26},
        {"a short last page", {}, 2, 25, true, 26, 2, 2, 1, 26},
        {"a page past the end, counted to find the last", {}, 7, 25, true, 26, 2, 2, 1, 26},
        {"a last page just full", {}, 2, 13, false, 0, 1, 2, 13, 26},
        {"a search that fills a page", QStringLiteral("رضا"), 1, 13, false, 0, 1, 1, 13, 13},
        {"a search on one short page", QStringLiteral("رضا"), 1, 25, true, 13, 1, 1, 13, 13},
        {"a search with no match", QStringLiteral("کیمیا"), 1, 25, true, 0, 1, 1, 0, 0},
    };
    for (const Case &c : cases) {
        PatientListQuery query;
        query.search = c.search;
        query.page = c.page;
        query.perPage = c.perPage;
        const PatientListPage ahead = await(repository().pageAhead(query));
        EXPECT_EQ(ahead.counted, c.counted) << c.name;
        EXPECT_EQ(ahead.total, c.total) << c.name;
        EXPECT_EQ(ahead.pageCount, c.pageCount) << c.name;
        EXPECT_EQ(ahead.page, c.shownPage) << c.name;
        EXPECT_EQ(int(ahead.items.size()), c.rows) << c.name;
        // The count apart, joined to the page, gives the page with its count.
        const PatientListPage counted = await(repository().page(query));
        // The rows must be the same whether or not a count came with them, so that a screen which
        // shows the early page does not change its rows when the count arrives.
        EXPECT_EQ(ahead.items, counted.items) << c.name;
        EXPECT_EQ(counted.total, c.count) << c.name;
        EXPECT_EQ(await(repository().count(query)), c.count) << c.name;
        if (!ahead.counted) {
            // Joining the early page with the separate count must equal the page read in one go.
            // In the first case a count of 26 at 25 a page turns the placeholder page count of 1
            // into 2.
            EXPECT_EQ(patientListPageCounted(ahead, c.count, patientListPageSize(query)), counted)
                << c.name;
        }
    }
}

TEST_F(PatientListTest, AFragmentManyPatientsShareIsPagedInNameOrderAsAFewAre)
{
    // Enough namesakes that the page is read by walking the name order, and others between
    // them in that order that the walk passes over.
    const int namesakes = db::kCommonPatientMatches + 30;
    std::vector<std::string> ids;
    std::vector<std::string> lasts;
    for (int i = 0; i < namesakes + 40; ++i) {
        ids.push_back(QStringLiteral("m%1").arg(i, 5, 10, QLatin1Char('0')).toStdString());
        // Scatters the last names so that name order differs from id order: i = 1 gives 7919 and i
        // = 2 gives 15,838 - 10,007 = 5831. As 10,007 is prime, the values do not repeat while i
        // stays below it, so names are not tied.
        lasts.push_back(QStringLiteral("نمونه %1").arg((i * 7919) % 10007).toStdString());
    }
    std::vector<Seed> seeds;
    for (int i = 0; i < int(ids.size()); ++i)
        seeds.push_back({ids[std::size_t(i)].c_str(),
                         i < namesakes ? "رضا" : "سارا",
                         lasts[std::size_t(i)].c_str(),
                         std::nullopt,
                         "1"});
    seed(seeds);
    // Checks the premise. If the fragment did not count as common, the pages below might be read
    // in another way and the test would pass without touching the case it is for.
    ASSERT_TRUE(await(database->read([](sql::Connection &c) {
        return db::patientMatchesAtLeast(
            c, *db::matchIndexPhrase(QStringLiteral("رضا")), db::kCommonPatientMatches);
    })));
    std::vector<PatientListItem> items = everything();
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    // Early pages and deep ones: at 25 a page, page 82 begins after 2025 rows. A page beyond the
    // last must be brought back in the same way by the statement and by the rule.
    for (const int page : {1, 2, 82, 83, 90}) {
        PatientListQuery query;
        query.search = QStringLiteral("رضا");
        query.page = page;
        const PatientListPage fromSql = await(repository().page(query));
        EXPECT_EQ(fromSql, applyPatientListQuery(items, query)) << page;
        EXPECT_EQ(fromSql.total, namesakes) << page;
    }
}

// A common fragment's page walks the name order past the names that do not match; those rows
// lie all over the file (the names in order are not the rows in order). The walk tests each by
// its rowid, so of the table it reads only the matching rows it shows: a small share of the pages
// a read of the whole table takes, where testing each passed row in the table read nearly all.
TEST_F(PatientListTest, ACommonFragmentsPageReadsOnlyItsMatchingRowsFromTheTable)
{
    // A constant expression, so the lambda below can use it without capturing it.
    constexpr int namesakes = db::kCommonPatientMatches + 30;
    await(database->transaction([](sql::Connection &c) {
        // The namesakes sort after the others ("آ" leads the alphabet); both kinds alternate
        // in the table, and each row is large enough to take a good part of a page.
        for (int i = 0; i < 2 * namesakes; ++i) {
            // Even rows are namesakes. The others come first in name order, so the walk to the
            // first page has to pass all of them before it meets a match, the costliest case for a
            // walk that would open each passed row in the table.
            const bool namesake = i % 2 == 0;
            const QString name = namesake ? QStringLiteral("رضا نمونه %1").arg(i)
                                          : QStringLiteral("آرش نمونه %1").arg(i);
            testing::PatientRowBuilder{}
                .id(QStringLiteral("w%1").arg(i, 5, 10, QLatin1Char('0')))
                .clinicId(QStringLiteral("clinic-1"))
                .displayName(name)
                .fileNumber(QString::number(i))
                .notesPreview(QStringLiteral("یادداشت ").repeated(60))
                .searchText(patientSearchText(name, QString(), QString::number(i), {}))
                .insertInto(c);
        }
    }));
    PatientListQuery query;
    query.search = QStringLiteral("رضا");
    const qint64 table = pagesRead([](sql::Connection &c) {
        c.queryValue("SELECT count(notes_preview) FROM patients NOT INDEXED");
    });
    const qint64 page = pagesRead([query](sql::Connection &c) {
        // A full page of 25 shows that the cheap read did find its rows, and did not come out
        // cheap by stopping early.
        EXPECT_EQ(PatientListRepository::pageAheadIn(c, query).items.size(), 25u);
    });
    EXPECT_GT(table, 500);
    EXPECT_LT(page * 4, table) << "the page read " << page << " of the table's " << table;
}

// The providers the patient screens read, over the same mirror: each loads, and loads again only
// after a write that may change what it shows.
class PatientListProvidersTest : public PatientListTest
{
public:
    // Puts the fixture's database in place of the default one, before any provider is read, so
    // that the writes of a test and the loads of the providers meet in the same mirror.
    PatientListProvidersTest() { container.overrideWithValue(db::localDatabaseProvider, database); }

    // The member's value once no load is running, followed for as long as the test runs.
    template<typename Member>
    auto settled(const Member &member)
    {
        // Keeps the subscription until the fixture goes. Without a listener the member could be
        // let go between two calls, and a later call would then see a fresh load and not a reload
        // caused by a write.
        m_kept.push_back(container.listen(member, [](const auto &) {}));
        auto &notifier = container.notifier(member);
        // Both conditions are needed: a value may still be the one from before a write while its
        // reload runs. The wait sleeps until an event comes, and handling events is what lets the
        // load finish. After a write, the reload must have begun by the time this looks, or the
        // old value is returned.
        while (notifier.state().isLoading() || !notifier.state().hasValue())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *notifier.state().value();
    }

    // The generation stands for the number of loads. Tests compare it before and after a write and
    // do not rely on its absolute value.
    template<typename Member>
    std::uint64_t loads(const Member &member)
    {
        return container.notifier(member).generation();
    }

    // Declared before the subscriptions, so it is destroyed after them. As a member of the derived
    // class, it also goes before the database held by the base.
    state::ProviderContainer container;

protected:
    // The listener of the newest search, held here so that it outlives the inner block in which a
    // test makes it.
    state::Subscription m_typed;

private:
    std::vector<state::Subscription> m_kept;
};

// The page joins two tables, so it has to reload for a write to either. The first change here
// touches the summaries alone, the second the patients alone.
TEST_F(PatientListProvidersTest, TheListPageFollowsWritesToPatientsAndTheirBalances)
{
    seedClinic();
    PatientListQuery query;
    query.search = QStringLiteral("رضا");
    query.balance = PatientBalanceFilter::hasBalance;
    const auto member = patientsListProvider(query);
    // The name matches p1, p2 and p3, but p2 has no balance yet and is filtered out.
    EXPECT_EQ(idsOf(settled(member)), (std::vector<QString>{"p1", "p3"}));

    summary("s5", "p2", 40, 0);
    EXPECT_EQ(idsOf(settled(member)), (std::vector<QString>{"p1", "p2", "p3"}))
        << "a new balance lists the patient, in the order of names";
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE patients SET server_deleted_at = 9 WHERE id = 'p3'");
    }));
    EXPECT_EQ(idsOf(settled(member)), (std::vector<QString>{"p1", "p2"}));
}

TEST_F(PatientListProvidersTest, ThePageComesAheadOfTheCountAndBothFollowANewPatient)
{
    seedClinic();
    PatientListQuery query;
    query.perPage = 2;
    const auto page = patientsListProvider(query);
    // The count is a provider of its own, keyed by a query derived from the page's, so it loads
    // and reloads apart from the page.
    const auto count = patientsCountProvider(patientListCountQuery(query));
    const PatientListPage first = settled(page);
    EXPECT_FALSE(first.counted) << "a full page";
    EXPECT_EQ(idsOf(first), (std::vector<QString>{"p5", "p1"}));
    EXPECT_EQ(settled(count), 5);

    // The new patient sorts first and pushes p1 off a page of two. The total goes from 5 to 6, and
    // both members must notice the same write.
    seed({{"p6", "آ", "آ", std::nullopt, "6"}});
    EXPECT_EQ(settled(count), 6);
    EXPECT_EQ(idsOf(settled(page)), (std::vector<QString>{"p6", "p5"}))
        << "the new patient comes first in the order of names";
    summary("s5", "p2", 40, 0);
    PatientListQuery owing = query;
    owing.balance = PatientBalanceFilter::hasBalance;
    const auto owingCount = patientsCountProvider(patientListCountQuery(owing));
    // p1 and p3 had balances from the start and p2 has just gained 40, which makes three. p5's
    // summary is zero and does not count.
    EXPECT_EQ(settled(owingCount), 3);
    summary("s6", "p4", 10, 0);
    EXPECT_EQ(settled(owingCount), 4) << "a balance written later counts the patient";
}

// The statements the mirror's connection runs from now on until the test ends, with their
// bound values.
class StatementLog
{
public:
    explicit StatementLog(db::LocalDatabase &database) : m_database(database)
    {
        // Installed by a job on the worker, so it is in force once the constructor returns. SQLite
        // keeps one trace callback per connection: a second log or hold on the same database would
        // replace this one, and whichever is destroyed first would clear it. The callback holds a
        // bare pointer to this object, which therefore must not move.
        testing::waitForTask(m_database.read([this](sql::Connection &c) {
            sqlite3_trace_v2(c.nativeHandle(), SQLITE_TRACE_STMT, &StatementLog::traced, this);
        }));
    }
    ~StatementLog()
    {
        // Waits until the callback is removed, so that no statement can reach the object after it
        // is gone.
        testing::waitForTask(m_database.read(
            [](sql::Connection &c) { sqlite3_trace_v2(c.nativeHandle(), 0, nullptr, nullptr); }));
    }

    // The statements that ran holding `text`.
    int holding(const QString &text) const
    {
        // The list is filled on the database worker and read on the test's thread.
        const std::lock_guard lock(m_mutex);
        return int(std::count_if(m_statements.begin(),
                                 m_statements.end(),
                                 [&text](const QString &s) { return s.contains(text); }));
    }

private:
    static int traced(unsigned, void *self, void *statement, void *)
    {
        auto *log = static_cast<StatementLog *>(self);
        // The SQL with its bound values written in, which lets a test look for one typed number.
        // SQLite allocates the text, so it is released with sqlite3_free, and it can be null,
        // which is logged as an empty statement.
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const std::lock_guard lock(log->m_mutex);
        log->m_statements << QString::fromUtf8(expanded ? expanded : "");
        sqlite3_free(expanded);
        return 0;
    }

    db::LocalDatabase &m_database;
    mutable std::mutex m_mutex;
    QStringList m_statements;
};

// Holds the database worker until the test lets it go (or leaves): the reads asked for meanwhile
// queue behind it.
class HeldWorker
{
public:
    // The blocking job is queued while the members are being initialised. It uses the gate, so the
    // gate has to be declared, and thus built, before the task.
    explicit HeldWorker(db::LocalDatabase &database)
        : m_held(database.read([this](sql::Connection &) {
            m_gate.wait();
            return 0;
        }))
    {}
    ~HeldWorker() { release(); }
    void release()
    {
        // The exchange lets this run once, whether the test calls it, the destructor does, or
        // both. A second pass would count the latch below zero and await a task already moved
        // from.
        if (!m_released.exchange(true)) {
            m_gate.count_down();
            // Waits for the job to end, so the lambda no longer uses the gate when the object is
            // destroyed.
            testing::waitForTask(std::move(m_held));
        }
    }

private:
    std::latch m_gate{1};
    std::atomic<bool> m_released{false};
    QCoro::Task<int> m_held;
};

// A search typed key by key: each key's page and count are their own members, let go when the
// page follows the next key. Their reads, queued on the one database worker behind whatever
// runs there, never run: the newest key's page runs next.
TEST_F(PatientListProvidersTest, APageAndCountOfAKeyTypedOverAreLetGoUnread)
{
    seedClinic();
    // Must come before the worker is held: installing the trace waits for a job on that same
    // worker and would hang behind the gate. Being declared first, it is also destroyed last, when
    // the worker is free again for the removal.
    const StatementLog log(*database);
    PatientListQuery typedOver;
    typedOver.search = QStringLiteral("0912");
    PatientListQuery last = typedOver;
    last.search = QStringLiteral("09121110001");
    HeldWorker worker(*database);
    {
        auto page = container.listen(patientsListProvider(typedOver), [](const auto &) {});
        auto count = container.listen(patientsCountProvider(patientListCountQuery(typedOver)),
                                      [](const auto &) {});
        bool pageGone = false;
        bool countGone = false;
        // The notifier's destruction is the sign that the member was let go. The flags live in
        // this block, and the loop below does not leave it until both are set, so neither lambda
        // outlives its flag.
        QObject::connect(&container.notifier(patientsListProvider(typedOver)),
                         &QObject::destroyed,
                         [&pageGone] { pageGone = true; });
        QObject::connect(
            &container.notifier(patientsCountProvider(patientListCountQuery(typedOver))),
            &QObject::destroyed,
            [&countGone] { countGone = true; });
        // Assigning an empty subscription drops the listener, as a page does when it moves on to
        // the next key.
        page = state::Subscription();
        count = state::Subscription();
        const auto lastPage = patientsListProvider(last);
        m_typed = container.listen(lastPage, [](const auto &) {});
        // The members have to be gone before the worker is released. Otherwise their queued reads
        // might start first, and the test would depend on timing.
        while (!pageGone || !countGone)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.release();
    EXPECT_EQ(idsOf(settled(patientsListProvider(last))), (std::vector<QString>{"p1"}));
    // The quotes are part of the text sought: without them the newest number, which begins with
    // the same digits, would match too.
    EXPECT_EQ(log.holding(QStringLiteral("'0912'")), 0)
        << "the page or count of the key typed over ran";
    // Proves that the log does see typed numbers bound in this form. Without it, the zero above
    // could mean no more than that the log caught nothing.
    EXPECT_GT(log.holding(QStringLiteral("'09121110001'")), 0);
}

// Holds the first statement of the connection that runs holding `text` at its start, on the
// worker, until the test lets it go (or leaves): the statement has begun, none of its rows read.
class StatementHold
{
public:
    StatementHold(db::LocalDatabase &database, QByteArray text)
        : m_database(database), m_text(std::move(text))
    {
        // Takes the connection's single trace callback, so it cannot share a connection with a
        // StatementLog. It must also be installed while the worker is free, as it waits for its
        // own job there.
        testing::waitForTask(m_database.read([this](sql::Connection &c) {
            sqlite3_trace_v2(c.nativeHandle(), SQLITE_TRACE_STMT, &StatementHold::traced, this);
        }));
    }
    ~StatementHold()
    {
        // Release comes first: if a statement is still held, the worker is blocked and the job
        // that removes the callback would wait forever.
        release();
        testing::waitForTask(m_database.read(
            [](sql::Connection &c) { sqlite3_trace_v2(c.nativeHandle(), 0, nullptr, nullptr); }));
    }
    bool holding() const { return m_holding.load(); }
    void release()
    {
        // Opens the gate once however often it is called, as the latch must not be counted below
        // zero. The gate stays open from then on.
        if (!m_released.exchange(true))
            m_gate.count_down();
    }

private:
    static int traced(unsigned, void *self, void *statement, void *)
    {
        auto *hold = static_cast<StatementHold *>(self);
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        // The text may stand anywhere in the expanded SQL. The exchange is reached only by a
        // statement that matches, so the first match sets the flag and is held, while later
        // matches find it set and run through.
        const bool held = expanded && std::strstr(expanded, hold->m_text.constData())
                          && !hold->m_holding.exchange(true);
        sqlite3_free(expanded);
        if (held)
            hold->m_gate.wait();
        return 0;
    }

    db::LocalDatabase &m_database;
    QByteArray m_text;
    std::latch m_gate{1};
    // Set on the worker and polled from the test's thread, hence atomic. It stays true after the
    // release.
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
};

// A number typed key by key: the count of a fragment thousands of patients share is under way,
// its statement stepping, when the next key comes. Its stop cuts it there (it fails, its
// thousands of rows uncounted) and the newest key's page, queued behind it, runs at once.
TEST_F(PatientListTest, ACountUnderWayWhenTheNextKeyComesIsCutAndTheNewestPageFollows)
{
    seedNumbered(3000);
    PatientListQuery typedOver;
    typedOver.search = QStringLiteral("0912");
    PatientListQuery last;
    last.search = QStringLiteral("09121000074");  // the third patient's, 1,000,000 + 2 * 37
    // Runs before the hold is installed, since it would otherwise be the statement held, with
    // nobody left to release it. It also shows that the count completes when no one stops it.
    ASSERT_EQ(await(repository().count(typedOver)), 3000) << "the count runs through every row";

    StatementHold hold(*database, QByteArrayLiteral("SELECT count(*) FROM patients p"));
    auto countStop = std::make_shared<sql::ReadStop>();
    QCoro::Task<int> counting = repository().count(typedOver, countStop);
    // Setting the flag on the worker posts no event to this thread, so the loop looks again at
    // short intervals and does not wait for an event that may not come.
    while (!hold.holding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Asked for while the count still blocks the worker, so it is queued behind it, as the next
    // key's page would be.
    QCoro::Task<PatientListPage> newest
        = repository().pageAhead(last, std::make_shared<sql::ReadStop>());
    // The stop is given before the gate opens. The other way round, the count might finish its
    // 3000 rows before the stop was seen, and the exception expected below would depend on luck.
    countStop->stop();
    hold.release();
    EXPECT_THROW(await(std::move(counting)), sql::ReadStopped)
        << "the count ran to its end after its key was typed over";
    // The page must still load, with its own stop untouched: cutting the count may not disturb the
    // connection for the job that follows.
    EXPECT_EQ(idsOf(await(std::move(newest))), (std::vector<QString>{"w00002"}));
}

// A member for a single patient must stay quiet when other patients change, yet follow its own
// row, its summaries and its removal from the list.
TEST_F(PatientListProvidersTest, OnePatientReloadsOnlyForWritesThatMayTouchIt)
{
    seedClinic();
    const auto member = patientListItemProvider(QStringLiteral("p1"));
    const std::optional<PatientListItem> p1 = settled(member);
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->displayName, QStringLiteral("رضا احمدی"));
    EXPECT_EQ(p1->balance, 200);
    // No such patient is a finished load with an empty value, not an error or an endless wait, so
    // settled() returns.
    EXPECT_FALSE(settled(patientListItemProvider(QStringLiteral("nobody"))));

    // Taken after the first load has settled, so any rise is due to the write that follows.
    const std::uint64_t before = loads(member);
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE patients SET notes_preview = 'x' WHERE id = 'p2'");
    }));
    settled(member);
    EXPECT_EQ(loads(member), before) << "another patient's change";

    await(database->write([](sql::Connection &c) {
        c.execute(
            "UPDATE patients SET first_name = 'رضا', display_name = 'رضا احمدیان' "
            "WHERE id = 'p1'");
    }));
    EXPECT_EQ(settled(member)->displayName, QStringLiteral("رضا احمدیان"));
    // The balance moves from 200 to 250 through a row in the summaries alone, without any write to
    // the patient.
    summary("s6", "p1", 50, 0);
    EXPECT_EQ(settled(member)->balance, 250);
    await(database->write([](sql::Connection &c) {
        c.execute("UPDATE patients SET sync_state = 'deleted' WHERE id = 'p1'");
    }));
    EXPECT_FALSE(settled(member)) << "no longer listable";
}

// Until a map row exists, an identifier stands for itself. Once the server's id is written, the
// member reloads and gives that one, so a screen opened on the local id can go on to the same
// patient.
TEST_F(PatientListProvidersTest, AnIdentifierMadeHereFollowsItsMapToTheServersId)
{
    const auto member = canonicalPatientIdProvider(QStringLiteral("local-7"));
    EXPECT_EQ(settled(member), QStringLiteral("local-7"));
    await(database->write([](sql::Connection &c) {
        testing::SyncIdMapRowBuilder{}
            .localId(QStringLiteral("local-7"))
            .serverId(QStringLiteral("server-7"))
            .entityType(QStringLiteral("patient"))
            .clientActionId(QStringLiteral("action-7"))
            .insertInto(c);
    }));
    EXPECT_EQ(settled(member), QStringLiteral("server-7"));
}

TEST(PatientTherapistRosterTest, EachTherapistOnceInTheSchedulesOrder)
{
    // t-2 has two columns with different rooms. The first is kept with its room left empty, and
    // the third column is dropped.
    const std::vector<TherapistDemo> columns
        = {{"t-2", "دکتر سارا رحیمی", std::nullopt, 1},
           {"t-1", "دکتر کاوه مرادی", QStringLiteral("اتاق ۲"), 2},
           {"t-2", "دکتر سارا رحیمی", QStringLiteral("اتاق ۳"), 3}};
    // The result keeps the order of first appearance, t-2 before t-1, so it is not sorted by id.
    EXPECT_EQ(patientTherapistRoster(columns),
              (std::vector<TherapistDemo>{columns[0], columns[1]}));
    EXPECT_TRUE(patientTherapistRoster({}).empty());
}

}  // namespace
}  // namespace navira
