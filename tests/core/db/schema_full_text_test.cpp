#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/l10n/persian_search_normalizer.h"
#include "foundation/sql/connection.h"

#include <gtest/gtest.h>

#include <QStringList>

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

}  // namespace
