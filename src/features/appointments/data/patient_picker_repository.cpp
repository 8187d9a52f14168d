#include "features/appointments/data/patient_picker_repository.h"

#include "core/db/schema/search_schema.h"
#include "core/l10n/persian_search_normalizer.h"
#include "core/l10n/phone_format.h"

namespace navira {

namespace {

constexpr const char *kPickerColumns
    = "SELECT p.id, p.display_name, p.file_number, p.phone, p.is_minor FROM patients p ";
// The clinics of the active connection; rows the server or the desk deleted never show. The
// clinic is tested with "+" so that the index of the listable patients, which holds them all,
// never takes the place of the name order or of the search's matches in the plan.
constexpr const char *kPickerScope
    = "WHERE +p.clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
      "AND p.server_deleted_at IS NULL AND p.sync_state <> 'deleted' ";
// The stored search text holds the name, phone, file and national numbers as search keys with
// their digit variants; the stored phone is E.164, which a typed "0912..." reaches through its
// phone term.
constexpr const char *kPickerMatch = "AND (instr(p.search_text, :key) > 0";
// A key of three characters or more is first looked up in the substring index (patients_match
// holds the key of each search text with the names and numbers), so a name that matches nobody
// reads no patient row; the rows it finds are still held to the stored search text.
constexpr const char *kPickerIndexedMatch
    = "AND ((p.rowid IN (SELECT rowid FROM patients_match WHERE patients_match MATCH :phrase) "
      "AND instr(p.search_text, :key) > 0)";
// The same test kept off the substring index's rows ("+"): the rows are then read by walking
// the name order's index, each tested against the matches, until the list is full.
constexpr const char *kPickerIndexedMatchWalk
    = "AND ((+p.rowid IN (SELECT rowid FROM patients_match WHERE patients_match MATCH :phrase) "
      "AND instr(p.search_text, :key) > 0)";
constexpr const char *kPickerPhoneMatch
    = " OR (p.phone IS NOT NULL AND instr(p.phone, :phone) > 0)";

PatientOption pickerOptionOf(const sql::Statement &row)
{
    PatientOption option;
    option.id = row.text(0);
    option.displayName = row.text(1);
    option.fileNumber = row.text(2);
    if (!row.isNull(3))
        option.phone = row.text(3);
    option.isMinor = row.int64(4) != 0;
    return option;
}

}  // namespace

PatientPickerRepository::PatientPickerRepository(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::vector<PatientOption>> PatientPickerRepository::search(QString query) const
{
    return m_database->read([query](sql::Connection &c) { return searchIn(c, query); });
}

QCoro::Task<std::optional<PatientOption>> PatientPickerRepository::option(QString patientId) const
{
    return m_database->read([patientId](sql::Connection &c) { return optionIn(c, patientId); });
}

PatientPickerRepository::Statement PatientPickerRepository::statementFor(const QString &query)
{
    Statement out;
    out.searchKey = PersianSearchNormalizer::normalize(query.trimmed());
    QString sql = QLatin1String(kPickerColumns) + QLatin1String(kPickerScope);
    if (out.searchKey.isEmpty()) {
        sql += QStringLiteral("ORDER BY p.local_updated_at DESC, p.id ");
    } else {
        out.phoneTerm = PhoneFormat::searchTerm(query);
        QString walk;
        if (std::optional<QString> phrase = db::matchIndexPhrase(out.searchKey)) {
            out.phrase = std::move(*phrase);
            walk = sql + QLatin1String(kPickerIndexedMatchWalk);
            sql += QLatin1String(kPickerIndexedMatch);
        } else {
            sql += QLatin1String(kPickerMatch);
        }
        // Persian alphabetical order, as every list of names at the desk.
        const QString tail
            = (out.phoneTerm.isEmpty() ? QString() : QLatin1String(kPickerPhoneMatch))
              + QStringLiteral(") ORDER BY desk_collation_key(p.display_name), p.id ");
        sql += tail;
        if (!walk.isEmpty())
            out.walkSql = walk + tail + QStringLiteral("LIMIT %1").arg(kPatientPickerLimit);
    }
    out.sql = sql + QStringLiteral("LIMIT %1").arg(kPatientPickerLimit);
    return out;
}

const QString &PatientPickerRepository::statementIn(sql::Connection &c, const Statement &text)
{
    // A fragment that many patients match has its first names found by walking the name order;
    // the few matches of a rare one are gathered and ordered.
    if (!text.walkSql.isEmpty()
        && db::patientMatchesAtLeast(c, text.phrase, db::kCommonPatientMatches))
        return text.walkSql;
    return text.sql;
}

void PatientPickerRepository::bindQuery(sql::Statement &statement, const Statement &text)
{
    if (!text.searchKey.isEmpty())
        statement.bind(":key", text.searchKey);
    if (!text.phrase.isEmpty())
        statement.bind(":phrase", text.phrase);
    if (!text.phoneTerm.isEmpty())
        statement.bind(":phone", text.phoneTerm);
}

std::vector<PatientOption> PatientPickerRepository::searchIn(sql::Connection &c,
                                                             const QString &query)
{
    const Statement text = statementFor(query);
    sql::Statement statement = c.prepare(statementIn(c, text));
    bindQuery(statement, text);
    std::vector<PatientOption> options;
    while (statement.step())
        options.push_back(pickerOptionOf(statement));
    return options;
}

std::optional<PatientOption> PatientPickerRepository::optionIn(sql::Connection &c,
                                                               const QString &patientId)
{
    sql::Statement statement = c.prepare(QLatin1String(kPickerColumns) + QLatin1String(kPickerScope)
                                         + QStringLiteral("AND p.id = :id LIMIT 1"));
    statement.bind(":id", patientId);
    if (!statement.step())
        return std::nullopt;
    return pickerOptionOf(statement);
}

}  // namespace navira
