#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/l10n/persian_search_normalizer.h"
#include "foundation/sql/connection.h"
#include "support/database/temp_encrypted_database.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>

namespace {

using namespace navira::db;
using navira::PersianSearchNormalizer;
using navira::sql::Connection;

// The stored search text of a patient, as the writers build it.
QString patientSearchText(const QStringList &parts)
{
    return PersianSearchNormalizer::normalizeWithDigitVariants(parts.join(QLatin1Char(' ')));
}

// A typed fragment as a full-text prefix query: normalised like the stored text, quoted as one
// phrase so that no character of it acts as query syntax.
QString prefixQuery(const QString &typed)
{
    QString key = PersianSearchNormalizer::normalize(typed);
    key.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + key + QLatin1String("\"*");
}

class PatientFullText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        openSchema(m_db);
        const auto at = navira::Instant::fromUnixSeconds(1'742'500'000);
        PatientsCompanion patient;
        patient.id = QStringLiteral("p1");
        patient.clinicId = QStringLiteral("c1");
        patient.localCreatedAt = at;
        patient.localUpdatedAt = at;
        patient.userId = QStringLiteral("walkin-local");
        patient.firstName = QStringLiteral("علي");
        patient.lastName = QStringLiteral("رضايي");
        patient.displayName = QStringLiteral("علي رضايي");
        patient.phone = QStringLiteral("09121234567");
        patient.fileNumber = QStringLiteral("W-0042");
        patient.status = QStringLiteral("ACTIVE");
        patient.isMinor = false;
        patient.guardianSummaryJson = QStringLiteral("[]");
        patient.openFlagsJson = QStringLiteral("[]");
        // Typed with Arabic yeh, as pasted text often is; the key holds the Persian letter.
        patient.searchText = patientSearchText({"علي رضايي", "09121234567", "W-0042"});
        insert<PatientsTable>(m_db, patient);
    }

    QStringList found(const QString &query)
    {
        QStringList ids;
        auto rows = m_db.query("SELECT id FROM patients_fts WHERE patients_fts MATCH ? ORDER BY id",
                               query);
        while (rows.step())
            ids << rows.text(0);
        return ids;
    }

    qint64 update(const QString &id, const PatientsCompanion &companion)
    {
        return navira::db::update<PatientsTable>(
            m_db, companion, Where<PatientsTable>::eq(PatientsTable::id, id));
    }

    Connection m_db{Connection::kInMemory};
};

struct FragmentCase
{
    const char *typed;
    bool found;
};

TEST_F(PatientFullText, FindsAPatientByNameFragmentOrDigitsInEitherScript)
{
    const FragmentCase cases[] = {
        {"رضا", true},    // start of the family name
        {"رضاي", true},   // Arabic yeh folds to the stored Persian one
        {"علی", true},    // the given name, Persian yeh
        {"0912", true},   // phone in ASCII digits
        {"۰۹۱۲", true},   // the same in Persian digits
        {"٠٩١٢", true},   // and in Arabic-Indic digits
        {"w-00", true},   // file number
        {"حسین", false},  // someone else
        {"۰۹۳۵", false},  // another number
    };
    for (const FragmentCase &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(found(prefixQuery(QString::fromUtf8(c.typed))),
                  c.found ? QStringList{"p1"} : QStringList{});
    }
    // The stored Persian-digit variant also answers a query that was not normalised.
    EXPECT_EQ(found(QStringLiteral("\"۰۹۱۲\"*")), QStringList{"p1"});
}

TEST_F(PatientFullText, FollowsUpdatesOfTheSearchTextAndDeletes)
{
    PatientsCompanion edit;
    edit.displayName = QStringLiteral("حسین کاظمی");
    edit.searchText = patientSearchText({"حسین کاظمی", "09351112233", "W-0042"});
    ASSERT_EQ(update(QStringLiteral("p1"), edit), 1);

    EXPECT_EQ(found(prefixQuery(QStringLiteral("رضا"))), QStringList{});
    EXPECT_EQ(found(prefixQuery(QStringLiteral("کاظ"))), QStringList{"p1"});
    EXPECT_EQ(found(prefixQuery(QStringLiteral("۰۹۳۵"))), QStringList{"p1"});
    EXPECT_EQ(found(QStringLiteral("\"۰۹۳۵\"*")), QStringList{"p1"});
    EXPECT_EQ(m_db.queryValue("SELECT count(*) FROM patients_fts")->toInt64(), 1);

    // A write that leaves the search text alone leaves the full-text row alone.
    PatientsCompanion call;
    call.lastCallAt = navira::Instant::fromUnixSeconds(1'742'600'000);
    call.syncState = QStringLiteral("dirty");
    ASSERT_EQ(update(QStringLiteral("p1"), call), 1);
    EXPECT_EQ(found(prefixQuery(QStringLiteral("کاظ"))), QStringList{"p1"});

    deleteWhere<PatientsTable>(m_db, Where<PatientsTable>::eq(PatientsTable::id, "p1"));
    EXPECT_EQ(found(prefixQuery(QStringLiteral("کاظ"))), QStringList{});
    EXPECT_EQ(m_db.queryValue("SELECT count(*) FROM patients_fts")->toInt64(), 0);
}

// The full-text objects an earlier build wrote: rows keyed by the text id only, so a full-text
// row's rowid says nothing about its base row.
constexpr std::array<const char *, 4> kTextKeyedPatientFts = {
    "CREATE VIRTUAL TABLE patients_fts USING fts5(id UNINDEXED, search_text)",
    "CREATE TRIGGER patients_fts_ai AFTER INSERT ON patients BEGIN "
    "INSERT INTO patients_fts(id, search_text) VALUES (new.id, new.search_text); END",
    "CREATE TRIGGER patients_fts_au AFTER UPDATE OF search_text ON patients BEGIN "
    "DELETE FROM patients_fts WHERE id = old.id; "
    "INSERT INTO patients_fts(id, search_text) VALUES (new.id, new.search_text); END",
    "CREATE TRIGGER patients_fts_ad AFTER DELETE ON patients BEGIN "
    "DELETE FROM patients_fts WHERE id = old.id; END",
};

PatientsCompanion sampleFullTextPatient(const QString &id, const QString &name)
{
    const auto at = navira::Instant::fromUnixSeconds(1'742'500'000);
    PatientsCompanion patient;
    patient.id = id;
    patient.clinicId = QStringLiteral("c1");
    patient.localCreatedAt = at;
    patient.localUpdatedAt = at;
    patient.userId = id;
    patient.firstName = name.section(QLatin1Char(' '), 0, 0);
    patient.lastName = name.section(QLatin1Char(' '), 1);
    patient.displayName = name;
    patient.fileNumber = QStringLiteral("F-") + id;
    patient.status = QStringLiteral("ACTIVE");
    patient.isMinor = false;
    patient.guardianSummaryJson = QStringLiteral("[]");
    patient.openFlagsJson = QStringLiteral("[]");
    patient.searchText = patientSearchText({name});
    return patient;
}

// The ids that a match reaches through the rowid join the searches use.
QStringList joinedMatches(Connection &db, const QString &typed)
{
    QStringList ids;
    auto rows = db.query(
        "SELECT p.id FROM patients_fts JOIN patients p ON p.rowid = patients_fts.rowid "
        "WHERE patients_fts MATCH ? ORDER BY p.id",
        prefixQuery(typed));
    while (rows.step())
        ids << rows.text(0);
    return ids;
}

TEST(FullTextKeying, AFileWithTextKeyedRowsIsRekeyedByRowidOnOpen)
{
    navira::testing::TempEncryptedDatabase file;
    {
        Connection &db = file.connection();
        openSchema(db);
        // Back to the earlier form, with rows whose full-text rowids differ from their base
        // rowids: p3 is written last to the base table but first to the full-text table.
        for (const char *drop : {"DROP TRIGGER patients_fts_ai",
                                 "DROP TRIGGER patients_fts_au",
                                 "DROP TRIGGER patients_fts_ad",
                                 "DROP TABLE patients_fts"})
            db.execute(drop);
        insert<PatientsTable>(db, sampleFullTextPatient("p1", "علی رضایی"));
        insert<PatientsTable>(db, sampleFullTextPatient("p2", "سارا کاظمی"));
        for (const char *statement : kTextKeyedPatientFts)
            db.execute(statement);
        insert<PatientsTable>(db, sampleFullTextPatient("p3", "رضا محمدی"));
        db.execute(
            "INSERT INTO patients_fts(id, search_text) SELECT id, search_text FROM patients "
            "WHERE id <> 'p3' ORDER BY id");
        ASSERT_NE(joinedMatches(db, QStringLiteral("رضا")), (QStringList{"p1", "p3"}));
    }

    Connection &db = file.reopen();
    const SchemaOpenResult opened = openSchema(db);
    EXPECT_EQ(opened.path, SchemaOpenResult::Path::Current);

    for (const char *trigger : {"patients_fts_ai", "patients_fts_au", "patients_fts_ad"}) {
        SCOPED_TRACE(trigger);
        EXPECT_TRUE(db.queryValue("SELECT sql FROM sqlite_master WHERE name = ?", trigger)
                        ->toText()
                        .contains(QLatin1String("rowid")));
    }
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM patients_fts")->toInt64(), 3);
    EXPECT_EQ(joinedMatches(db, QStringLiteral("رضا")), (QStringList{"p1", "p3"}));
    EXPECT_EQ(joinedMatches(db, QStringLiteral("کاظ")), QStringList{"p2"});

    // The triggers now follow the rowid: a new row, a new search text and a delete.
    insert<PatientsTable>(db, sampleFullTextPatient("p4", "رضوان نوری"));
    PatientsCompanion edit;
    edit.searchText = patientSearchText({"سارا رضوی"});
    navira::db::update<PatientsTable>(db, edit, Where<PatientsTable>::eq(PatientsTable::id, "p2"));
    deleteWhere<PatientsTable>(db, Where<PatientsTable>::eq(PatientsTable::id, "p1"));
    EXPECT_EQ(joinedMatches(db, QStringLiteral("رض")), (QStringList{"p2", "p3", "p4"}));
    EXPECT_EQ(db.queryValue("SELECT count(*) FROM patients_fts")->toInt64(), 3);

    // A second open finds the table current and leaves it as it is.
    const auto before = db.queryValue("SELECT group_concat(rowid) FROM patients_fts")->toText();
    openSchema(file.reopen());
    EXPECT_EQ(
        file.connection().queryValue("SELECT group_concat(rowid) FROM patients_fts")->toText(),
        before);
}

TEST_F(PatientFullText, ARowWhoseIdChangesStaysFoundAndItsDeleteClearsItsFullTextRow)
{
    // Identifier maps rename a locally made row without touching its search text.
    m_db.execute("UPDATE patients SET id = 'server-p1' WHERE id = 'p1'");
    auto rows = m_db.query(
        "SELECT p.id FROM patients_fts JOIN patients p ON p.rowid = patients_fts.rowid "
        "WHERE patients_fts MATCH ?",
        prefixQuery(QStringLiteral("رضا")));
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.text(0), QStringLiteral("server-p1"));
    rows.reset();

    deleteWhere<PatientsTable>(m_db, Where<PatientsTable>::eq(PatientsTable::id, "server-p1"));
    EXPECT_EQ(m_db.queryValue("SELECT count(*) FROM patients_fts")->toInt64(), 0);
}

}  // namespace
