/*
 * Tests the palette's search over a local database, its list of recent searches and the session
 * that keeps results between keys. One fixture opens a database with an active and an inactive
 * clinic, and the tests write rows through it and compare the ids, titles and subtitles that come
 * back. Its search helper runs a query along two paths that must agree, one reading payments
 * itself and one using a payment window read beforehand. A derived fixture puts a session on top
 * of the same database and counts its searches and payment reads. There the order of writing,
 * delivering pending events and watching matters, because commits are announced through the event
 * loop.
 */
#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/time/server_time.h"
#include "features/shell/application/palette_search_session.h"
#include "features/shell/data/palette_search_repository.h"
#include "features/shell/data/search_recents_store.h"
#include "features/shell/shell_texts.h"
#include "palette_test_rows.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace navira {
namespace {

using namespace navira::testing;

// Keeps the order of the hits, which the tests rely on to check sorting. A hit without a record id
// becomes an empty string instead of being skipped, so the list is as long as the hits and such a
// hit shows up as a mismatch.
QStringList idsOf(const std::vector<PaletteHit> &hits)
{
    QStringList ids;
    for (const PaletteHit &hit : hits)
        ids.push_back(hit.recordId.value_or(QString()));
    return ids;
}

// Gives a whole hour in December 2026, in UTC: paletteDay(3) is 2026-12-03T09:00:00Z. Both numbers
// are padded to two digits because the ISO form needs them. The day must be 1 to 31 and the hour a
// valid one, since the parsed value is taken without a check.
Instant paletteDay(int day, int hour = 9)
{
    return Instant::parseIso(QStringLiteral("2026-12-%1T%2:00:00Z")
                                 .arg(day, 2, 10, QLatin1Char('0'))
                                 .arg(hour, 2, 10, QLatin1Char('0')))
        .value();
}

// Owns the server time, the provider container and the database that the tests share. Rows go in
// through write(), and queries run through search(), which also cross-checks the two ways of
// matching payments.
class PaletteSearchTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        // The zone decides the dates and times expected in subtitles: Tehran is 3:30 ahead of UTC,
        // so 06:00Z must be shown as 09:30.
        m_serverTime.configureServerTime(QStringLiteral("Asia/Tehran"));
        m_serverTime.install();
        // The override has to come before the first read of the database provider, so that the
        // database is built on this fixture's environment.
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        database = container.read(db::localDatabaseProvider);
        // One active and one inactive clinic. Rows that a test puts in clinic-2 must stay out of
        // the results, and the recents test later swaps which of the two is active.
        write([](sql::Connection &c) {
            insertPaletteConnection(c, kPaletteClinic, QStringLiteral("کلینیک آوا"), true);
            insertPaletteConnection(
                c, QStringLiteral("clinic-2"), QStringLiteral("کلینیک دوم"), false);
        });
    }
    void TearDown() override
    {
        await(database->close());
        // Undoes the install in SetUp before the fixture, which owns this object, is destroyed.
        m_serverTime.uninstall();
    }

    // Runs fn on the write connection and waits for it to finish, so callers may capture their
    // locals by reference. The wrapper returns a dummy 0, which lets fn return nothing. fn is
    // copied into a lambda that is not mutable, so it must be callable as const.
    template<typename Fn>
    void write(Fn fn)
    {
        await(database->write([fn](sql::Connection &c) {
            fn(c);
            return 0;
        }));
    }
    // Searches as the first key of an opening does (payments read by the search) and as later
    // keys do (payments matched in the window read at the opening); both must find the same.
    PaletteEntityResults search(const QString &query, PaymentMethodLabel methodLabel = {})
    {
        // One repository serves both searches, so they share the method labels and can differ only
        // in where the payments come from. A mismatch is reported with the query, and the result
        // of the first path is what the test goes on with.
        PaletteSearchRepository repository(database, std::move(methodLabel));
        const PaletteEntityResults read = await(repository.search(query));
        const PaletteEntityResults fromWindow
            = await(repository.search(query, await(repository.readPaymentWindow())));
        EXPECT_EQ(read, fromWindow) << "query " << query.toStdString();
        return read;
    }
    // A new store is built for each load and push, so what recents() returns must have come from
    // the database and not from a list held in memory.
    QStringList recents() { return await(SearchRecentsStore(database, clock()).load()); }
    QStringList push(const QString &query)
    {
        return await(SearchRecentsStore(database, clock()).push(query));
    }
    std::shared_ptr<const Clock> clock()
    {
        // The aliasing constructor with an empty owner gives a pointer that owns nothing: it
        // points at the clock inside the fixture and never deletes it. It is valid only while the
        // fixture lives. The qualified name is needed because this method hides the base member of
        // the same name.
        return std::shared_ptr<const Clock>(std::shared_ptr<void>(),
                                            &this->LocalDatabaseFixture::clock);
    }

    ServerTime m_serverTime;
    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
};

TEST_F(PaletteSearchTest, FewerThanTwoNormalisedCharactersFindNothing)
{
    // The name holds the very letter that is typed below, so a one-character search that was let
    // through would find this patient and fail the test.
    write([](sql::Connection &c) {
        insertPalettePatient(
            c, {QStringLiteral("p1"), QStringLiteral("ی ی"), std::nullopt, QStringLiteral("1")});
    });
    // An Arabic yeh with a diacritic and blanks is still one character once normalised.
    for (const QString &query :
         {QStringLiteral("ی"), QStringLiteral("  ي  "), QStringLiteral("يِ"), QStringLiteral(" ")}) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_TRUE(search(query).isEmpty());
    }
}

// The desk warms the mirror after unlock: on a file opened afresh and warmed, the palette's first
// searches (two letters tested in every indexed text, a name shared by hundreds walked in name
// order, a phone fragment that scans the stored numbers and walks every payment, naming each
// payer) find every page in the page cache, where without the warm-up they read the tables and
// indexes they go through.
TEST_F(PaletteSearchTest, AWarmedMirrorAnswersTheFirstSearchWithoutReadingTheFile)
{
    // The base class must be named here, because plain clock means the fixture's method, which
    // hides the member.
    const Instant now = LocalDatabaseFixture::clock.now();
    write([now](sql::Connection &c) {
        // Of the 600 rows, 200 get the first name and 400 the second, so both name searches match
        // hundreds. The phones end in 1000000 + i * 37. The fragment 0912100 fits those up to
        // 1009990, that is i from 0 to 270, so 271 patients match it. Appointments spread from 14
        // days before the clock's time to 13 days after, and payments over days 1 to 28.
        for (int i = 0; i < 600; ++i) {
            const QString name
                = (i % 3 == 0 ? QStringLiteral("سارا رضایی ") : QStringLiteral("علی محمدی "))
                  + QString::number(i);
            insertPalettePatient(c,
                                 {QStringLiteral("p-%1").arg(i),
                                  name,
                                  QStringLiteral("+98912%1").arg(1'000'000 + i * 37),
                                  QStringLiteral("F-%1").arg(i)});
            insertPaletteAppointment(c,
                                     {QStringLiteral("a-%1").arg(i),
                                      name,
                                      QStringLiteral("دکتر نرگس صالحی"),
                                      now + std::chrono::hours(24 * (i % 28 - 14))});
            insertPalettePayment(c,
                                 {QStringLiteral("r-%1").arg(i),
                                  QStringLiteral("p-%1").arg(i),
                                  150'000,
                                  paletteDay(1 + i % 28)});
        }
    });
    // Closed so that the databases opened below start with a page cache of their own, without the
    // pages these writes left behind. From here on this test must go through those databases and
    // not through search().
    await(database->close());

    // The pages each search had to read from the file, on a database opened afresh.
    const auto filePagesOfSearches = [this](bool warm) {
        auto fresh = makeDatabase(environment());
        if (warm) {
            EXPECT_GT(await(fresh->warmMirror()).pagesRead, 0);
        }
        // The misses are counted as a difference within a single read, so pages fetched while
        // opening or warming are not charged to the searches. The three queries share the cache: a
        // page that the first one loads is not counted again for the next.
        const qint64 read = await(fresh->read([](sql::Connection &c) {
            const qint64 before = c.pageCacheMisses();
            for (const QString &query :
                 {QStringLiteral("رض"), QStringLiteral("علی محم"), QStringLiteral("0912100")})
                PaletteSearchRepository::searchIn(c, query);
            return c.pageCacheMisses() - before;
        }));
        await(fresh->close());
        return read;
    };
    const qint64 cold = filePagesOfSearches(false);
    const qint64 warmed = filePagesOfSearches(true);
    // Shows that the data is large enough for the check after it to mean something. With a handful
    // of pages, zero misses after warming would prove little.
    EXPECT_GT(cold, 100) << "a cold search reads the tables it goes through";
    EXPECT_EQ(warmed, 0) << "a warmed search read an index or table the warm-up left on disk";
}

TEST_F(PaletteSearchTest, PatientsByNamePrefixFileNumberOrAnyFormOfTheirPhone)
{
    // The two live patients both have a word starting with رض, one as the family name and one as
    // the second word. The deleted row and the one in clinic-2 start with the same letters, so a
    // missing filter would add them to the first case.
    write([](sql::Connection &c) {
        insertPalettePatient(c,
                             {QStringLiteral("p-rez"),
                              QStringLiteral("سارا رضایی"),
                              QStringLiteral("+989121234567"),
                              QStringLiteral("F-1042")});
        insertPalettePatient(c,
                             {QStringLiteral("p-ali"),
                              QStringLiteral("علی رضا"),
                              QStringLiteral("+989351110000"),
                              QStringLiteral("F-7")});
        insertPalettePatient(c,
                             {QStringLiteral("p-del"),
                              QStringLiteral("رضا حذفی"),
                              std::nullopt,
                              QStringLiteral("F-8"),
                              kPaletteClinic,
                              true});
        insertPalettePatient(c,
                             {QStringLiteral("p-other"),
                              QStringLiteral("رضا دیگری"),
                              std::nullopt,
                              QStringLiteral("F-9"),
                              QStringLiteral("clinic-2")});
    });
    // The first case also fixes the order: سارا sorts before علی. The phone cases type one stored
    // number, +989121234567, in national form, in Persian digits and as ten spaced digits without
    // the leading zero. Two hyphens are long enough to be searched but must find nobody, even
    // though the file numbers contain a hyphen.
    const struct
    {
        const char *name;
        QString query;
        QStringList ids;
    } cases[] = {
        // Live rows of the active clinic only, by display name.
        {"name_prefix", QStringLiteral("رض"), {QStringLiteral("p-rez"), QStringLiteral("p-ali")}},
        {"two_words", QStringLiteral("سارا رضا"), {QStringLiteral("p-rez")}},
        {"arabic_yeh", QStringLiteral("رضاي"), {QStringLiteral("p-rez")}},
        {"file_number", QStringLiteral("f-1042"), {QStringLiteral("p-rez")}},
        {"national_form", QStringLiteral("09121234567"), {QStringLiteral("p-rez")}},
        {"persian_digits", QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), {QStringLiteral("p-rez")}},
        {"spaced_ten_digits", QStringLiteral("912 123 4567"), {QStringLiteral("p-rez")}},
        {"phone_fragment", QStringLiteral("0935111"), {QStringLiteral("p-ali")}},
        {"no_match", QStringLiteral("ژاله"), {}},
        {"punctuation_only", QStringLiteral("--"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(search(c.query).patients), c.ids);
    }
    // The stored values differ from what is shown. F-1042 keeps its Latin letter but gets Persian
    // digits, and +989121234567 is turned into the national form that starts with a zero. The key
    // joins the kind and the record id.
    const PaletteHit hit = search(QStringLiteral("سارا")).patients.at(0);
    EXPECT_EQ(hit.key, QStringLiteral("patient:p-rez"));
    EXPECT_EQ(hit.title, QStringLiteral("سارا رضایی"));
    // The file number as the desk writes it everywhere: Persian digits, left to right.
    // Only left-to-right runs: a right-to-left mark leads the line, so the file number stands
    // at its right, first.
    EXPECT_EQ(hit.subtitle, QStringLiteral("\u200F\u2066F-۱۰۴۲\u2069، \u2066۰۹۱۲۱۲۳۴۵۶۷\u2069"));
    EXPECT_EQ(hit.glyph, NvGlyphId::Patients);
}

TEST_F(PaletteSearchTest, FragmentsFromAnywhereInNamesNumbersAndPhonesWithoutSearchText)
{
    // Two rows would match if the filters failed: F-2052 is deleted and F-2053 belongs to
    // clinic-2, so the fragment 205 must find F-2051 alone. The appointments follow the same plan,
    // with three identical names of which only a-naderi is live and in the active clinic.
    write([](sql::Connection &c) {
        insertPalettePatient(c,
                             {QStringLiteral("p-ahmadi"),
                              QStringLiteral("مریم احمدی"),
                              QStringLiteral("+989121234567"),
                              QStringLiteral("F-2051")});
        insertPalettePatient(c,
                             {QStringLiteral("p-kaveh"),
                              QStringLiteral("کاوه یزدانی"),
                              std::nullopt,
                              QStringLiteral("F-9")});
        insertPalettePatient(c,
                             {QStringLiteral("p-deleted"),
                              QStringLiteral("احمد حذفی"),
                              std::nullopt,
                              QStringLiteral("F-2052"),
                              kPaletteClinic,
                              true});
        insertPalettePatient(c,
                             {QStringLiteral("p-other"),
                              QStringLiteral("احمدی دیگر"),
                              std::nullopt,
                              QStringLiteral("F-2053"),
                              QStringLiteral("clinic-2")});
        insertPaletteAppointment(c,
                                 {QStringLiteral("a-naderi"),
                                  QStringLiteral("سارا نادری"),
                                  QStringLiteral("دکتر کاظمی"),
                                  paletteDay(3)});
        insertPaletteAppointment(c,
                                 {QStringLiteral("a-deleted"),
                                  QStringLiteral("سارا نادری"),
                                  QStringLiteral("دکتر کاظمی"),
                                  paletteDay(4)});
        // The insert helper is given no deleted flag for appointments here, so the mark is set
        // afterwards by SQL.
        c.execute("UPDATE appointments SET server_deleted_at = 1 WHERE id = 'a-deleted'");
        insertPaletteAppointment(c,
                                 {QStringLiteral("a-other"),
                                  QStringLiteral("سارا نادری"),
                                  QStringLiteral("دکتر کاظمی"),
                                  paletteDay(5),
                                  QStringLiteral("clinic-2")});
        // The search texts as some writers leave them: empty, or without the names.
        c.execute("UPDATE patients SET search_text = ''");
        // These updates must follow the inserts so that they cover all the rows. With the search
        // texts emptied or overwritten, a hit can only come from the names, numbers and phones
        // themselves.
        c.execute("UPDATE appointments SET search_text = 'x'");
    });
    // The queries mix lengths and positions on purpose: two letters and longer pieces, from inside
    // a word and across the blank between two words. Digits are typed in Latin, Persian and Arabic
    // forms, and Arabic kaf and yeh stand in for the Persian letters. Both lists are compared in
    // each case, so a patient fragment that also hit an appointment would fail.
    const struct
    {
        const char *name;
        QString query;
        QStringList patients;
        QStringList appointments;
    } cases[] = {
        {"display_name", QStringLiteral("مریم"), {"p-ahmadi"}, {}},
        {"inner_three_letters", QStringLiteral("حمدی"), {"p-ahmadi"}, {}},
        {"inner_two_letters", QStringLiteral("مد"), {"p-ahmadi"}, {}},
        {"across_words", QStringLiteral("ریم اح"), {"p-ahmadi"}, {}},
        {"arabic_kaf_and_yeh", QStringLiteral("كاوه يزدان"), {"p-kaveh"}, {}},
        {"file_number_fragment", QStringLiteral("205"), {"p-ahmadi"}, {}},
        {"file_number_persian_digits", QStringLiteral("۲۰۵۱"), {"p-ahmadi"}, {}},
        {"file_number_arabic_digits", QStringLiteral("٢٠٥١"), {"p-ahmadi"}, {}},
        {"stored_phone", QStringLiteral("+98912123"), {"p-ahmadi"}, {}},
        {"appointment_patient", QStringLiteral("نادری"), {}, {"a-naderi"}},
        {"appointment_inner", QStringLiteral("ادر"), {}, {"a-naderi"}},
        {"appointment_therapist_two_letters", QStringLiteral("اظ"), {}, {"a-naderi"}},
        {"no_match", QStringLiteral("ژاله"), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteEntityResults results = search(c.query);
        EXPECT_EQ(idsOf(results.patients), c.patients);
        EXPECT_EQ(idsOf(results.appointments), c.appointments);
    }
}

TEST_F(PaletteSearchTest, FirstPatientsByNameWhetherFragmentMatchesAreFewOrMany)
{
    // One size stays small and the other passes kPaletteManyMatches by 40. The expected list is
    // the same for both, so the result must not depend on how many rows match.
    const int counts[] = {12, int(kPaletteManyMatches) + 40};
    for (const int matching : counts) {
        SCOPED_TRACE(matching);
        write([matching](sql::Connection &c) {
            // The second round uses the same ids again, so the rows of the first one have to go.
            c.execute("DELETE FROM patients");
            // Written last-name first so that rowid order is not name order; the first names
            // in order are a deleted row and another clinic's.
            for (int i = matching - 1; i >= 0; --i)
                insertPalettePatient(c,
                                     {QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')),
                                      QStringLiteral("نرگس %1").arg(i, 3, 10, QLatin1Char('0')),
                                      std::nullopt,
                                      QStringLiteral("F-%1").arg(i)});
            insertPalettePatient(c,
                                 {QStringLiteral("deleted"),
                                  QStringLiteral("انرگس"),
                                  std::nullopt,
                                  QStringLiteral("F-x"),
                                  kPaletteClinic,
                                  true});
            insertPalettePatient(c,
                                 {QStringLiteral("other"),
                                  QStringLiteral("انرگس"),
                                  std::nullopt,
                                  QStringLiteral("F-y"),
                                  QStringLiteral("clinic-2")});
            // A row can also be deleted by its sync state alone, without the deleted flag of the
            // helper. It is the second name in order, so it must be missing from the first eight
            // while p008 moves up.
            c.execute("UPDATE patients SET sync_state = 'deleted' WHERE id = 'p001'");
        });
        const QStringList expected
            = {"p000", "p002", "p003", "p004", "p005", "p006", "p007", "p008"};
        // A fragment of three letters and one of two, both from inside the name, must give the
        // same list.
        for (const QString &query : {QStringLiteral("رگس"), QStringLiteral("رگ")}) {
            SCOPED_TRACE(query.toStdString());
            EXPECT_EQ(idsOf(search(query).patients), expected);
        }
    }
}

TEST_F(PaletteSearchTest, AtMostEightOfEachKindTheNewestPaymentsFirst)
{
    write([](sql::Connection &c) {
        // Ten of each kind against a limit of eight. The patients drop the last two names, p8 and
        // p9, while the dated kinds drop the two oldest: a9 and r9 fall on day 10 and come first,
        // and days 1 and 2 are left out. The payments carry no name of their own and are found
        // through their patient.
        for (int i = 0; i < 10; ++i) {
            const QString n = QString::number(i);
            insertPalettePatient(c,
                                 {QStringLiteral("p") + n,
                                  QStringLiteral("نرگس ") + n,
                                  std::nullopt,
                                  QStringLiteral("F-") + n});
            insertPaletteAppointment(c,
                                     {QStringLiteral("a") + n,
                                      QStringLiteral("نرگس ") + n,
                                      QStringLiteral("دکتر کاظمی"),
                                      paletteDay(1 + i)});
            insertPalettePayment(
                c, {QStringLiteral("r") + n, QStringLiteral("p") + n, 150000, paletteDay(1 + i)});
        }
    });
    const PaletteEntityResults results = search(QStringLiteral("نرگس"));
    EXPECT_EQ(idsOf(results.patients),
              (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
    EXPECT_EQ(idsOf(results.appointments),
              (QStringList{"a9", "a8", "a7", "a6", "a5", "a4", "a3", "a2"}));
    EXPECT_EQ(idsOf(results.payments),
              (QStringList{"r9", "r8", "r7", "r6", "r5", "r4", "r3", "r2"}));
}

// Sorting by time and filtering out rows must hold before the limit of eight is applied. The rows
// to be left out are therefore placed at the newest end, where they would take places in the list
// if they were dropped too late.
TEST_F(PaletteSearchTest, NewestLiveAppointmentsOfTheActiveClinicWhetherMatchesAreFewOrMany)
{
    const struct
    {
        const char *name;
        int matching;
    } cases[] = {
        {"few", 12},
        {"many", int(kPaletteManyMatches) + 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write([&c](sql::Connection &conn) {
            conn.execute("DELETE FROM appointments");
            // Matching rows on days 1.., written newest first so that rowid order is not time
            // order; among the newest, rows of another clinic, deleted ones and others' names.
            for (int i = c.matching - 1; i >= 0; --i)
                insertPaletteAppointment(conn,
                                         {QStringLiteral("a%1").arg(i),
                                          QStringLiteral("نرگس صالحی"),
                                          QStringLiteral("دکتر کاظمی"),
                                          paletteDay(1) + std::chrono::hours(i)});
            // Ten hours or more after the last matching row, so both rows below would lead the
            // list if the clinic or the name were not checked.
            const Instant newest = paletteDay(1) + std::chrono::hours(c.matching + 10);
            insertPaletteAppointment(conn,
                                     {QStringLiteral("other-clinic"),
                                      QStringLiteral("نرگس صالحی"),
                                      QStringLiteral("دکتر کاظمی"),
                                      newest,
                                      QStringLiteral("clinic-2")});
            insertPaletteAppointment(conn,
                                     {QStringLiteral("someone-else"),
                                      QStringLiteral("سارا رضایی"),
                                      QStringLiteral("دکتر کاظمی"),
                                      newest});
            // Two kinds of deletion among the newest rows. With 12 matches, a11 is marked deleted
            // by the server and a9 by its sync state.
            conn.execute(QStringLiteral("UPDATE appointments SET server_deleted_at = 1 WHERE id "
                                        "= 'a%1'")
                             .arg(c.matching - 1));
            conn.execute(QStringLiteral("UPDATE appointments SET sync_state = 'deleted' WHERE "
                                        "id = 'a%1'")
                             .arg(c.matching - 3));
        });
        QStringList expected;
        // Counts down from the newest live row and steps over the one deleted by sync state. With
        // 12 matches this gives a10, a8, a7, a6, a5, a4, a3, a2. It needs at least ten matching
        // rows to reach eight without running below a0.
        for (int i = c.matching - 2; expected.size() < 8; --i)
            if (i != c.matching - 3)
                expected << QStringLiteral("a%1").arg(i);
        for (const QString &query : {QStringLiteral("نرگس"), QStringLiteral("رگ")}) {
            SCOPED_TRACE(query.toStdString());
            EXPECT_EQ(idsOf(search(query).appointments), expected);
        }
    }
}

// A payment is matched on its payer's name, amount, reference and card digits, and its title falls
// back when there is no payer to name.
TEST_F(PaletteSearchTest, PaymentsByAmountReferenceOrCardAndTheirTitles)
{
    write([](sql::Connection &c) {
        insertPalettePatient(c,
                             {QStringLiteral("p-gone"),
                              QStringLiteral("مینا حذفی"),
                              std::nullopt,
                              QStringLiteral("F-1"),
                              kPaletteClinic,
                              true});
        // No patient with this id is written, so the payment has no name to match or to show and
        // can be found only by its own values.
        insertPalettePayment(c,
                             {QStringLiteral("r-orphan"),
                              QStringLiteral("p-missing"),
                              1250000,
                              paletteDay(10),
                              QStringLiteral("CARD"),
                              QStringLiteral("REF-88231"),
                              QStringLiteral("4417")});
        insertPalettePayment(c,
                             {QStringLiteral("r-gone"),
                              QStringLiteral("p-gone"),
                              300000,
                              paletteDay(11),
                              QStringLiteral("ZARINPAL")});
        // The digits in this name are Persian, and 27 appears in none of the amounts, references
        // or cards above and below. The query 27 can therefore succeed only through the name.
        insertPalettePatient(c,
                             {QStringLiteral("p-digits"),
                              QStringLiteral("کیان ۲۷"),
                              std::nullopt,
                              QStringLiteral("F-2")});
        insertPalettePayment(c,
                             {QStringLiteral("r-digits"),
                              QStringLiteral("p-digits"),
                              450000,
                              paletteDay(12),
                              QStringLiteral("CASH")});
    });
    // The last two cases cross from one part into another: the end of the family name followed by
    // the start of 300000, and the end of REF-88231 followed by the card digits. They depend on
    // the order in which the parts are joined, so reordering the match text would break them. The
    // reference case also shows that letter case is ignored.
    const struct
    {
        const char *name;
        QString query;
        QStringList ids;
    } cases[] = {
        {"plain_amount", QStringLiteral("1250000"), {QStringLiteral("r-orphan")}},
        {"grouped_persian", QStringLiteral("۱٬۲۵۰٬۰۰۰"), {QStringLiteral("r-orphan")}},
        {"reference", QStringLiteral("ref-882"), {QStringLiteral("r-orphan")}},
        {"card_last_four", QStringLiteral("4417"), {QStringLiteral("r-orphan")}},
        // A deleted patient's name still labels the payment.
        {"deleted_payer", QStringLiteral("مینا"), {QStringLiteral("r-gone")}},
        // Digits in the payer's name count as the name, whichever digits are typed.
        {"digits_in_name", QStringLiteral("27"), {QStringLiteral("r-digits")}},
        // The match text is one text: a query may run from one part into the next.
        {"name_into_amount", QStringLiteral("حذفي ۳۰۰"), {QStringLiteral("r-gone")}},
        {"reference_into_card", QStringLiteral("88231 4417"), {QStringLiteral("r-orphan")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(search(c.query).payments), c.ids);
    }
    // The label function knows only CARD and returns nothing for other codes. Without a payer the
    // title is the amount, and the subtitle lists method, amount and date: 10 December 2026 is
    // 1405/09/19.
    const PaletteEntityResults orphan
        = search(QStringLiteral("4417"), [](const QString &code) -> std::optional<QString> {
              if (code == QStringLiteral("CARD"))
                  return QStringLiteral("کارت\u200Cخوان");
              return std::nullopt;
          });
    ASSERT_EQ(orphan.payments.size(), 1U);
    EXPECT_EQ(orphan.payments[0].title, QStringLiteral("۱٬۲۵۰٬۰۰۰ تومان"));
    EXPECT_EQ(orphan.payments[0].subtitle,
              QStringLiteral("کارت\u200Cخوان، ۱٬۲۵۰٬۰۰۰ تومان، ۱۴۰۵/۰۹/۱۹"));
    // A method the vocabulary does not know is never shown as its code.
    EXPECT_TRUE(search(QStringLiteral("مینا"))
                    .payments.at(0)
                    .subtitle.startsWith(QStringLiteral("نامشخص، ")));
    // The patient is deleted but still present, so the title is the name and not the amount that
    // r-orphan falls back to.
    EXPECT_EQ(search(QStringLiteral("مینا")).payments.at(0).title, QStringLiteral("مینا حذفی"));
}

TEST_F(PaletteSearchTest, AppointmentTitlesAndSubtitles)
{
    // Both start at 06:00Z, which is 09:30 in Tehran, and 21 December 2026 is 1405/09/30. The
    // second row has no patient name, so it can be found only through its therapist and must show
    // the fallback title.
    write([](sql::Connection &c) {
        insertPaletteAppointment(c,
                                 {QStringLiteral("a-named"),
                                  QStringLiteral("کیان نوری"),
                                  QStringLiteral("دکتر کاظمی"),
                                  paletteDay(21, 6)});
        insertPaletteAppointment(c,
                                 {QStringLiteral("a-blank"),
                                  std::nullopt,
                                  QStringLiteral("دکتر کامرانی"),
                                  paletteDay(22, 6)});
    });
    const auto named = search(QStringLiteral("کیان")).appointments;
    ASSERT_EQ(named.size(), 1U);
    EXPECT_EQ(named[0].title, QStringLiteral("کیان نوری"));
    EXPECT_EQ(named[0].subtitle, QStringLiteral("دکتر کاظمی، \u2066۱۴۰۵/۰۹/۳۰ - ۰۹:۳۰\u2069"));
    const auto blank = search(QStringLiteral("کامرانی")).appointments;
    ASSERT_EQ(blank.size(), 1U);
    EXPECT_EQ(blank[0].title, shell_texts::kAppointmentFallbackTitle);
}

TEST_F(PaletteSearchTest, RecentSearchesKeepEightNewestWithoutDuplicates)
{
    // The steps build on one another, so their order matters: each expected list is the previous
    // one with the new text in front. Ref and ref count as two entries because the comparison
    // keeps case. By the eighth step the list is full, so q5 pushes out 0912, the entry at the
    // end.
    const struct
    {
        const char *name;
        QString push;
        QStringList after;
    } steps[] = {
        {"trimmed", QStringLiteral("  سارا "), {"سارا"}},
        {"blank_changes_nothing", QStringLiteral("   "), {"سارا"}},
        {"newest_first", QStringLiteral("0912"), {"0912", "سارا"}},
        {"existing_moves_to_front", QStringLiteral("سارا"), {"سارا", "0912"}},
        {"case_sensitive", QStringLiteral("Ref"), {"Ref", "سارا", "0912"}},
        {"fill_1", QStringLiteral("q1"), {"q1", "Ref", "سارا", "0912"}},
        {"fill_2", QStringLiteral("q2"), {"q2", "q1", "Ref", "سارا", "0912"}},
        {"fill_3", QStringLiteral("q3"), {"q3", "q2", "q1", "Ref", "سارا", "0912"}},
        {"fill_4", QStringLiteral("q4"), {"q4", "q3", "q2", "q1", "Ref", "سارا", "0912"}},
        {"eighth", QStringLiteral("ref"), {"ref", "q4", "q3", "q2", "q1", "Ref", "سارا", "0912"}},
        {"ninth_drops_oldest",
         QStringLiteral("q5"),
         {"q5", "ref", "q4", "q3", "q2", "q1", "Ref", "سارا"}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        // The list returned by the push and the one loaded afterwards must agree, which shows that
        // the push stored what it returned.
        EXPECT_EQ(push(s.push), s.after);
        EXPECT_EQ(recents(), s.after);
    }
}

TEST_F(PaletteSearchTest, DamagedRecentsReadAsTheirStringsOrNothing)
{
    // Valid JSON that is not an array, text that is not JSON and an empty payload all read as an
    // empty list. From an array, the strings are kept in order and the number, null and object are
    // skipped. The mixed case must stay last, because the push after the loop builds on its two
    // strings.
    const struct
    {
        const char *name;
        const char *payload;
        QStringList recents;
    } cases[] = {
        {"object", R"({"q":"a"})", {}},
        {"not_json", "recent", {}},
        {"empty", "", {}},
        {"mixed_array", R"([1,"سارا",null,"0912",{"a":1}])", {"سارا", "0912"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the row directly, past the store, since a push would not produce such payloads.
        // Replacing the row lets the cases follow one another under the same key.
        write([&](sql::Connection &conn) {
            conn.execute(
                "INSERT OR REPLACE INTO desktop_reference_cache VALUES "
                "('search_recents', 'x', 'y', ?, '2026-01-01T00:00:00Z')",
                QString::fromUtf8(c.payload));
        });
        EXPECT_EQ(recents(), c.recents);
    }
    // The next push replaces a damaged list.
    EXPECT_EQ(push(QStringLiteral("نو")), (QStringList{"نو", "سارا", "0912"}));
}

TEST_F(PaletteSearchTest, RecentsBelongToTheWorkstationNotTheClinic)
{
    push(QStringLiteral("سارا"));
    write([](sql::Connection &c) {
        // One statement moves the active mark: the comparison gives 1 for clinic-2 and 0 for the
        // other clinic.
        c.execute("UPDATE clinic_connections SET is_active = (clinic_id = 'clinic-2')");
    });
    EXPECT_EQ(recents(), QStringList{"سارا"});
    push(QStringLiteral("کیان"));
    // The second push was made while clinic-2 was active, so the row would name clinic-2 if the
    // push had rewritten the scope along with the list.
    const auto scope = await(database->read([](sql::Connection &c) {
        auto row = c.query(
            "SELECT clinic_id, location_id FROM desktop_reference_cache "
            "WHERE cache_key = 'search_recents'");
        row.step();
        return row.text(0) + QLatin1Char('/') + row.text(1);
    }));
    // The first write's clinic stays.
    EXPECT_EQ(scope, kPaletteClinic + QLatin1Char('/') + kPaletteLocation);
}

// ---- the palette's session: results kept only for the data they were read from ----

class PaletteSessionTest : public PaletteSearchTest
{
protected:
    void SetUp() override
    {
        PaletteSearchTest::SetUp();
        write([](sql::Connection &c) {
            insertPalettePatient(c,
                                 {QStringLiteral("p1"),
                                  QStringLiteral("سارا رضایی"),
                                  std::nullopt,
                                  QStringLiteral("F-1")});
        });
        auto repository = std::make_shared<PaletteSearchRepository>(database);
        // The session gets functions instead of the repository itself: one to search, one to read
        // the sync counter and one to read the payment window. The two that need the repository
        // hold a shared pointer to it, so it lives as long as they do. They also use this fixture,
        // so the session must not outlive it.
        session = std::make_unique<PaletteSearchSession>(
            [repository](QString q, std::shared_ptr<const PalettePaymentWindow> payments) {
                return repository->search(std::move(q), std::move(payments));
            },
            [this] { return container.read(syncRefreshCounterProvider); },
            [this, repository] {
                // Counted when the read is asked for, not when it finishes, so a test can check
                // the number straight after watch().
                ++paymentReads;
                return repository->readPaymentWindow();
            });
        // Deliver the announcement of the row above before the session starts listening.
        QCoreApplication::processEvents();
        session->watch(container, *database);
    }
    void TearDown() override
    {
        // The session goes first, because it watches the container and the database that the base
        // class is about to close.
        session.reset();
        PaletteSearchTest::TearDown();
    }
    // Runs the event loop until the current text has its lines (and, when given, they are these
    // patients: a commit is announced after it returns).
    PaletteEntityResults settled(std::optional<QStringList> patients = std::nullopt)
    {
        const auto done = [&] {
            const auto state = session->current();
            return state && !state->loading
                   && (!patients || idsOf(state->results.patients) == *patients);
        };
        // Sleeps until an event arrives instead of spinning. The results and announcements are
        // delivered by this loop, so nothing would change without running it.
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return session->current()->results;
    }

    std::unique_ptr<PaletteSearchSession> session;
    int paymentReads = 0;
};

TEST_F(PaletteSessionTest, ATextIsSearchedOncePerEpoch)
{
    session->setQuery(QStringLiteral("سارا"));
    EXPECT_EQ(idsOf(settled().patients), QStringList{"p1"});
    session->setQuery(QStringLiteral("سار"));
    settled();
    // Going back to the first text must show its lines at once, without loading, and leave the
    // count at the two searches already made.
    session->setQuery(QStringLiteral("سارا"));
    EXPECT_FALSE(session->current()->loading);
    EXPECT_EQ(session->searchesStarted(), 2);
    // A sync run makes every kept result stale.
    raiseSyncRefresh(container);
    settled();
    EXPECT_EQ(session->searchesStarted(), 3);
    session->setQuery(QStringLiteral("سار"));
    settled();
    EXPECT_EQ(session->searchesStarted(), 4);
}

TEST_F(PaletteSessionTest, ResultsFollowDataChangesAndAreEmptyAfterSignOut)
{
    session->setQuery(QStringLiteral("رضا"));
    EXPECT_EQ(idsOf(settled().patients), QStringList{"p1"});
    // The new name begins with آ and sorts before سارا, so p0 must come first. Waiting for both
    // ids keeps the check from passing on the earlier lines.
    write([](sql::Connection &c) {
        insertPalettePatient(c,
                             {QStringLiteral("p0"),
                              QStringLiteral("آرش رضایی"),
                              std::nullopt,
                              QStringLiteral("F-0")});
    });
    // The change is announced after the commit; the earlier lines show while it is read again.
    EXPECT_EQ(idsOf(settled(QStringList{"p0", "p1"}).patients), (QStringList{"p0", "p1"}));
    // With no active clinic there is nothing to search in, so the lines must vanish although the
    // patients are still stored.
    write([](sql::Connection &c) { c.execute("UPDATE clinic_connections SET is_active = 0"); });
    EXPECT_TRUE(settled(QStringList{}).isEmpty());
}

TEST_F(PaletteSessionTest, PaymentsAreReadOncePerEpochAndFollowDataChanges)
{
    write([](sql::Connection &c) {
        insertPalettePayment(c,
                             {QStringLiteral("r1"), QStringLiteral("p1"), 250000, paletteDay(3)});
    });
    // An opening after the write: its announcement goes before anyone listens.
    session->close();
    QCoreApplication::processEvents();
    // Counts are compared with this value because SetUp already called watch() once and so asked
    // for the payments before.
    const int before = paymentReads;
    session->watch(container, *database);
    EXPECT_EQ(paymentReads, before + 1);

    // The first key may come before the payments: that search reads its own.
    session->setQuery(QStringLiteral("سارا"));
    EXPECT_EQ(idsOf(settled().payments), QStringList{"r1"});
    // Reads run in order, so the payments are in by now: later keys match them in memory.
    const int given = session->searchesGivenPayments();
    session->setQuery(QStringLiteral("250"));
    EXPECT_EQ(idsOf(settled().payments), QStringList{"r1"});
    EXPECT_EQ(session->searchesGivenPayments(), given + 1);
    EXPECT_EQ(paymentReads, before + 1);

    // A new payment starts an epoch: the payments are read again and it is found.
    write([](sql::Connection &c) {
        insertPalettePayment(c,
                             {QStringLiteral("r2"), QStringLiteral("p1"), 250000, paletteDay(4)});
    });
    // settled() can wait only for patients, and those do not change here, so the payments need a
    // condition of their own. The query is still 250, which both amounts of 250000 contain.
    const auto bothFound = [&] {
        const auto state = session->current();
        return state && !state->loading && idsOf(state->results.payments).size() == 2;
    };
    while (!bothFound())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The payment of day 4 comes before the one of day 3, as newest first requires.
    EXPECT_EQ(idsOf(session->current()->results.payments), (QStringList{"r2", "r1"}));
    EXPECT_EQ(paymentReads, before + 2);

    // A sync run raises the counter without a table change: read again.
    raiseSyncRefresh(container);
    // The longer text still matches 250000, but what counts is the third payment read since the
    // base value: one for the opening, one for the new row and one for the sync run.
    session->setQuery(QStringLiteral("2500"));
    settled();
    EXPECT_EQ(paymentReads, before + 3);
}

TEST_F(PaletteSessionTest, ClosingDropsEverything)
{
    session->setQuery(QStringLiteral("سارا"));
    settled();
    // Closing must forget the kept results, so the same text starts out loading again. The count
    // of searches is not reset by it, which is why the repeat makes it 2.
    session->close();
    session->setQuery(QStringLiteral("سارا"));
    EXPECT_TRUE(session->current()->loading);
    settled();
    EXPECT_EQ(session->searchesStarted(), 2);
}

}  // namespace
}  // namespace navira
