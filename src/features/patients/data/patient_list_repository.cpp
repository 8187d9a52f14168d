#include "features/patients/data/patient_list_repository.h"

#include "core/db/schema/search_schema.h"
#include "features/patients/domain/patient_registration.h"
#include "foundation/json/json.h"

#include <QStringList>

#include <limits>

namespace navira {

namespace {

// The receivable summaries of the active clinic, summed per patient. SQLite's sum() fails the
// whole query when an integer sum overflows; the sums of the parts above and below 10^9 cannot,
// and joined again an overflow becomes a real number, which the reader shows as "—".
constexpr const char *kSummariesJoin
    = "LEFT JOIN (SELECT patient_id, "
      "sum(open_balance / 1000000000) * 1000000000 + sum(open_balance % 1000000000) "
      "AS open_total, "
      "sum(overdue_balance / 1000000000) * 1000000000 + sum(overdue_balance % 1000000000) "
      "AS overdue_total FROM receivable_summaries "
      "WHERE server_deleted_at IS NULL AND clinic_id IN "
      "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
      "GROUP BY patient_id) s ON s.patient_id = p.id ";
// The summaries' open total when there are any, else the row's balance due, else 0.
constexpr const char *kBalance
    = "(CASE WHEN s.patient_id IS NOT NULL THEN s.open_total ELSE coalesce(p.balance_due, 0) END)";
constexpr const char *kOverdue = "coalesce(s.overdue_total, 0)";

// The same sums for one patient, looked up by its identifier: a page that neither sorts nor
// filters by balance reads the summaries of its own rows only, where the join above sums those
// of the whole clinic before the first row.
constexpr const char *kBalanceOfRow
    = "(CASE WHEN EXISTS (SELECT 1 FROM receivable_summaries r WHERE r.patient_id = p.id "
      "AND r.server_deleted_at IS NULL AND r.clinic_id IN "
      "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1)) "
      "THEN (SELECT sum(r.open_balance / 1000000000) * 1000000000 "
      "+ sum(r.open_balance % 1000000000) FROM receivable_summaries r WHERE r.patient_id = p.id "
      "AND r.server_deleted_at IS NULL AND r.clinic_id IN "
      "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1)) "
      "ELSE coalesce(p.balance_due, 0) END)";
constexpr const char *kOverdueOfRow
    = "coalesce((SELECT sum(r.overdue_balance / 1000000000) * 1000000000 "
      "+ sum(r.overdue_balance % 1000000000) FROM receivable_summaries r WHERE r.patient_id = p.id "
      "AND r.server_deleted_at IS NULL AND r.clinic_id IN "
      "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1)), 0)";

// When the file was opened: the server's time for a patient it has sent, the time the row was
// written here for one registered at this desk and not yet synced.
constexpr const char *kRegisteredAt = "coalesce(p.server_created_at, p.local_created_at)";

constexpr const char *kColumns
    = "SELECT p.id, p.file_number, p.display_name, p.first_name, p.last_name, p.phone, "
      "p.status, p.is_minor, p.child_birth_date, p.primary_therapist_profile_id, "
      "p.primary_therapist_name, p.referral_source, p.source_label_fa, p.referral_note, "
      "p.guardian_summary_json, p.notes_preview, %1 AS balance, %3, "
      "p.last_appointment_at, p.next_appointment_at, %2, p.sync_state, "
      "p.search_text ";

// The patients of the active clinic that are not deleted. The clinic is tested with "+", which
// keeps patients_listable_idx (which holds exactly these patients) out of the page's plan: a
// page is read in its order from the index of its sort or from the search's matches, and
// stops at its last row.
constexpr const char *kListable
    = "+p.clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
      "AND p.server_deleted_at IS NULL AND p.sync_state <> 'deleted'";
// The same patients as the count of the whole clinic reads them: from that index alone.
constexpr const char *kListableCounted
    = "p.clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
      "AND p.server_deleted_at IS NULL AND p.sync_state <> 'deleted'";

// A query without a space cannot run from one part of the matched text into the next, so each
// part may be tested on its own. The substring index (patients_match, kept by the schema's
// triggers) holds the key of the search text, name, file number and phone of every patient:
// its trigram MATCH finds a query of three characters or more anywhere in them, a shorter one
// is tested in each indexed text. The referral label is tested once per distinct label. Every
// test is answered before the rows are walked, so no row's key is computed here.
constexpr const char *kSearchByIndex
    = "(p.rowid IN (SELECT rowid FROM patients_match WHERE patients_match MATCH :phrase) OR ";
constexpr const char *kSearchByIndexShort
    = "(p.rowid IN (SELECT rowid FROM patients_match WHERE instr(match_text, :key) > 0) OR ";
// The same tests kept off any index ("+"): the page is then read by walking the index of the
// name order, each row tested against the matches, and stops at its last row.
constexpr const char *kSearchByIndexWalk
    = "(+p.rowid IN (SELECT rowid FROM patients_match WHERE patients_match MATCH :phrase) OR +";
// The distinct labels are listed by hopping from one to the next in patients_source_label_idx,
// a few seeks each, where a DISTINCT read every patient's entry of the index at every search.
#define NAVIRA_PATIENT_LABELS_HOLDING_KEY                                          \
    "(WITH RECURSIVE labels(label) AS (SELECT min(source_label_fa) FROM "          \
    "patients UNION ALL SELECT (SELECT min(source_label_fa) FROM patients WHERE "  \
    "source_label_fa > labels.label) FROM labels WHERE labels.label IS NOT NULL) " \
    "SELECT label FROM labels WHERE instr(desk_search_key(label), :key) > 0)"
constexpr const char *kSearchLabel = "p.source_label_fa IN " NAVIRA_PATIENT_LABELS_HOLDING_KEY;
constexpr const char *kLabelHoldsKey = "SELECT EXISTS " NAVIRA_PATIENT_LABELS_HOLDING_KEY;
#undef NAVIRA_PATIENT_LABELS_HOLDING_KEY
// The walk when no referral label holds the key: the one test left is of the rowid the name
// index holds, and it comes first (SQLite tests the terms in their order; the label's list,
// made by a correlated hop, would be tested after the row is read), so a passed row is never
// read from the table. The rows a walk passes lie scattered over the file (the names in order
// are not the rows in order), and a walk to a common name's matches passes thousands of them.
constexpr const char *kSearchByRowidWalk
    = "+p.rowid IN (SELECT rowid FROM patients_match WHERE patients_match MATCH :phrase)";
// A query with a space is matched against the key of the whole joined text, after the quick
// test on the stored search text (a hit there is a hit in the joined text as well).
constexpr const char *kSearchWhole
    = "(instr(p.search_text, :key) > 0 "
      "OR instr(desk_search_key(p.search_text || ' ' || p.display_name || ' ' || p.file_number "
      "|| ' ' || coalesce(p.phone, '') || ' ' || coalesce(p.source_label_fa, '')), :key) > 0";
// The stored number holds the typed digits (any digit set, brought to the phone term). A term
// of three characters or more is found in the numbers' substring index (patients_phone_match,
// the stored numbers as they are): with every other test of the search answered from an index
// too, the matches are gathered without reading each patient. A shorter term, which no trigram
// holds, is tested in each row's number, as a walk in name order tests every term.
constexpr const char *kSearchPhone = " OR (p.phone IS NOT NULL AND instr(p.phone, :phone) > 0)";
constexpr const char *kSearchPhoneByIndex
    = " OR p.rowid IN (SELECT rowid FROM patients_phone_match "
      "WHERE patients_phone_match MATCH :phonePhrase)";

QString orderOf(const std::optional<PatientSort> &sort)
{
    if (!sort)
        return QStringLiteral("ORDER BY desk_collation_key(p.display_name), p.id");
    const QString direction
        = sort->direction == SortDirection::desc ? QStringLiteral("DESC") : QStringLiteral("ASC");
    switch (sort->field) {
        case PatientSortField::createdAt:
            return QStringLiteral("ORDER BY %1 %2, p.id")
                .arg(QLatin1String(kRegisteredAt), direction);
        case PatientSortField::lastAppointment:
            // Patients without one come last in either direction.
            return QStringLiteral(
                       "ORDER BY p.last_appointment_at IS NULL, p.last_appointment_at %1, p.id")
                .arg(direction);
        case PatientSortField::nextAppointment:
            return QStringLiteral(
                       "ORDER BY p.next_appointment_at IS NULL, p.next_appointment_at %1, p.id")
                .arg(direction);
        case PatientSortField::balance:
            return QStringLiteral("ORDER BY balance %1, p.id").arg(direction);
    }
    return QString();
}

// A summed balance: an integer as it is; a real number is a sum that overflowed, held at the end
// of the range it passed, with `overflowed` set.
qint64 summedMoney(const sql::Value &value, bool *overflowed)
{
    *overflowed = false;
    if (value.type() == sql::Value::Type::Integer)
        return value.toInt64();
    if (value.type() != sql::Value::Type::Real)
        return 0;
    *overflowed = true;
    return value.toDouble() < 0 ? std::numeric_limits<qint64>::min()
                                : std::numeric_limits<qint64>::max();
}

std::optional<QString> optionalText(const sql::Statement &row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return row.text(column);
}

std::optional<Instant> optionalInstant(const sql::Statement &row, int column)
{
    if (row.isNull(column))
        return std::nullopt;
    return Instant::fromUnixSeconds(row.int64(column));
}

PatientListItem itemOf(const sql::Statement &row)
{
    PatientListItem item;
    item.id = row.text(0);
    item.fileNumber = row.text(1);
    item.displayName = row.text(2);
    item.firstName = row.text(3);
    item.lastName = row.text(4);
    item.phone = optionalText(row, 5);
    item.status = row.text(6);
    item.isMinor = row.int64(7) != 0;
    if (const std::optional<Instant> birth = optionalInstant(row, 8))
        item.childBirthDate = birthDateOf(*birth);
    item.primaryTherapistProfileId = optionalText(row, 9);
    item.primaryTherapistName = optionalText(row, 10);
    item.referralSource = optionalText(row, 11);
    item.sourceLabelFa = optionalText(row, 12);
    item.referralNote = optionalText(row, 13);
    item.guardianSummaryJson = row.text(14);
    item.notesPreview = optionalText(row, 15);
    item.balance = summedMoney(row.value(16), &item.balanceOverflowed);
    bool overdueOverflowed = false;
    item.overdue = summedMoney(row.value(17), &overdueOverflowed);
    item.lastAppointmentAt = optionalInstant(row, 18);
    item.nextAppointmentAt = optionalInstant(row, 19);
    item.createdAt = Instant::fromUnixSeconds(row.int64(20));
    item.syncState = row.text(21);
    item.searchText = row.text(22);
    return item;
}

}  // namespace

PatientListRepository::PatientListRepository(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<PatientListPage> PatientListRepository::page(PatientListQuery query) const
{
    return m_database->read([query](sql::Connection &c) { return pageIn(c, query); });
}

QCoro::Task<std::vector<PatientListItem>> PatientListRepository::itemsWithIds(QStringList ids) const
{
    return m_database->read([ids](sql::Connection &c) { return itemsWithIdsIn(c, ids); });
}

std::vector<PatientListItem> PatientListRepository::itemsWithIdsIn(sql::Connection &c,
                                                                   const QStringList &ids)
{
    std::vector<PatientListItem> items;
    if (ids.isEmpty())
        return items;
    json::Json list = json::Json::array();
    for (const QString &id : ids)
        list.push_back(json::utf8(id));
    sql::Statement statement
        = c.query(QString::fromLatin1(kColumns).arg(QLatin1String(kBalanceOfRow),
                                                    QLatin1String(kRegisteredAt),
                                                    QLatin1String(kOverdueOfRow))
                      + QStringLiteral("FROM patients p ")
                      + QStringLiteral("WHERE p.id IN (SELECT value FROM json_each(?1)) AND ")
                      + QLatin1String(kListable),
                  QString::fromStdString(json::dump(list)));
    while (statement.step())
        items.push_back(itemOf(statement));
    return items;
}

PatientListRepository::Statement PatientListRepository::statementFor(const PatientListQuery &query)
{
    Statement out;
    out.searchKey = patientListSearchKey(query.search);
    out.phoneTerm = out.searchKey.isEmpty() ? QString() : patientListPhoneTerm(query.search);
    if (!out.phoneTerm.isEmpty())
        out.phonePhrase = db::matchIndexPhrase(out.phoneTerm).value_or(QString());

    QStringList where{QLatin1String(kListable)};
    QString walk;
    if (query.status)
        where << QStringLiteral("p.status = :status");
    if (query.age == PatientAgeFilter::adult)
        where << QStringLiteral("p.is_minor = 0");
    if (query.age == PatientAgeFilter::minor)
        where << QStringLiteral("p.is_minor <> 0");
    if (query.therapistId)
        where << QStringLiteral("p.primary_therapist_profile_id = :therapist");
    if (query.referralSource)
        where << QStringLiteral("p.referral_source = :referral");
    switch (query.balance) {
        case PatientBalanceFilter::all:
            break;
        case PatientBalanceFilter::hasBalance:
            where << QStringLiteral("%1 > 0").arg(QLatin1String(kBalance));
            break;
        case PatientBalanceFilter::overdue:
            where << QStringLiteral("coalesce(s.overdue_total, 0) > 0");
            break;
        case PatientBalanceFilter::settled:
            where << QStringLiteral("%1 <= 0").arg(QLatin1String(kBalance));
            break;
    }
    if (!out.searchKey.isEmpty()) {
        QString search;
        if (out.searchKey.contains(QLatin1Char(' '))) {
            search = QLatin1String(kSearchWhole);
        } else if (std::optional<QString> phrase = db::matchIndexPhrase(out.searchKey)) {
            search = QLatin1String(kSearchByIndex) + QLatin1String(kSearchLabel);
            walk = QLatin1String(kSearchByIndexWalk) + QLatin1String(kSearchLabel);
            out.phrase = std::move(*phrase);
        } else {
            search = QLatin1String(kSearchByIndexShort) + QLatin1String(kSearchLabel);
        }
        if (!out.phoneTerm.isEmpty()) {
            search += QLatin1String(out.phonePhrase.isEmpty() ? kSearchPhone : kSearchPhoneByIndex);
            walk += QLatin1String(kSearchPhone);
        }
        where << search + QLatin1Char(')');
    }
    const QString filter = QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
    // Only a balance filter or order needs every patient's sums: the join makes them in one pass.
    // Any other page sums its own rows' summaries (the same values), so the ordered page can be
    // read from the index of its order and stop at its last row.
    const bool everyBalance = query.balance != PatientBalanceFilter::all
                              || (query.sort && query.sort->field == PatientSortField::balance);
    const QString columns
        = QString::fromLatin1(kColumns).arg(QLatin1String(everyBalance ? kBalance : kBalanceOfRow),
                                            QLatin1String(kRegisteredAt),
                                            QLatin1String(everyBalance ? kOverdue : kOverdueOfRow))
          + QStringLiteral("FROM patients p ")
          + (everyBalance ? QLatin1String(kSummariesJoin) : QLatin1String());
    const QString tail
        = QLatin1Char(' ') + orderOf(query.sort) + QStringLiteral(" LIMIT :limit OFFSET :offset");
    out.sql = columns + filter + tail;
    // Only the name order has an index to walk, and only a page that does not need every
    // patient's sums can be read that way.
    if (!walk.isEmpty() && !query.sort && !everyBalance) {
        QStringList walked = where;
        walked.last() = walk + QLatin1Char(')');
        out.walkSql
            = columns + QStringLiteral("WHERE ") + walked.join(QStringLiteral(" AND ")) + tail;
        // A phone term is tested in the row itself: such a walk reads every row it passes.
        if (out.phoneTerm.isEmpty()) {
            walked.removeLast();
            walked.prepend(QLatin1String(kSearchByRowidWalk));
            out.walkByRowidSql
                = columns + QStringLiteral("WHERE ") + walked.join(QStringLiteral(" AND ")) + tail;
        }
    }
    // Counted apart from the page: a count over the page's own rows made every page gather all
    // the matches (the whole clinic, on opening) before its first row. The summaries are joined
    // only when the balance filters on them; at most one summary row joins each patient. The
    // whole clinic's count (no filter, no search: the list as it opens) reads the index of the
    // listable patients instead of every patient row.
    const bool wholeClinic = where.size() == 1;
    out.countSql
        = QStringLiteral("SELECT count(*) FROM patients p ")
          + (query.balance == PatientBalanceFilter::all ? QString() : QLatin1String(kSummariesJoin))
          + (wholeClinic ? QStringLiteral("WHERE ") + QLatin1String(kListableCounted) : filter);
    return out;
}

void PatientListRepository::bindQuery(sql::Statement &statement,
                                      const Statement &text,
                                      const PatientListQuery &query,
                                      int page)
{
    bindFilters(statement, text, query);
    const int size = patientListPageSize(query);
    statement.bind(":limit", size);
    statement.bind(":offset", qint64(page - 1) * size);
}

void PatientListRepository::bindFilters(sql::Statement &statement,
                                        const Statement &text,
                                        const PatientListQuery &query)
{
    if (query.status)
        statement.bind(":status", *query.status);
    if (query.therapistId)
        statement.bind(":therapist", *query.therapistId);
    if (query.referralSource)
        statement.bind(":referral", *query.referralSource);
    // The walk by rowid alone names no key.
    if (!text.searchKey.isEmpty() && statement.sql() != text.walkByRowidSql)
        statement.bind(":key", text.searchKey);
    if (!text.phrase.isEmpty())
        statement.bind(":phrase", text.phrase);
    // The walk tests the number in each row it passes; the other statements ask the numbers'
    // index when the term is long enough for it.
    if (!text.phoneTerm.isEmpty()
        && (text.phonePhrase.isEmpty() || statement.sql() == text.walkSql))
        statement.bind(":phone", text.phoneTerm);
    else if (!text.phonePhrase.isEmpty())
        statement.bind(":phonePhrase", text.phonePhrase);
}

const QString &PatientListRepository::pageStatement(sql::Connection &c, const Statement &text)
{
    if (text.walkSql.isEmpty())
        return text.sql;
    // A fragment with many matches has its page walked in name order; a rare one has its few
    // matches gathered and ordered.
    if (!db::patientMatchesAtLeast(c, text.phrase, db::kCommonPatientMatches)
        && (text.phonePhrase.isEmpty()
            || !db::patientPhonesMatchAtLeast(c, text.phonePhrase, db::kCommonPatientMatches)))
        return text.sql;
    if (!text.walkByRowidSql.isEmpty()
        && !c.queryValue(kLabelHoldsKey, text.searchKey).value_or(sql::Value(0)).toInt64())
        return text.walkByRowidSql;
    return text.walkSql;
}

namespace {

int countWith(sql::Connection &c,
              const PatientListRepository::Statement &text,
              const PatientListQuery &query)
{
    sql::Statement count = c.prepare(text.countSql);
    PatientListRepository::bindFilters(count, text, query);
    return count.step() ? int(std::min<qint64>(count.int64(0), std::numeric_limits<int>::max()))
                        : 0;
}

}  // namespace

QCoro::Task<PatientListPage> PatientListRepository::pageAhead(
    PatientListQuery query, std::shared_ptr<const sql::ReadStop> stop) const
{
    return m_database->read([query, stop = std::move(stop)](sql::Connection &c) {
        const auto read = [&query](sql::Connection &s) {
            return pageAheadIn(s, query);
        };
        if (!stop)
            return read(c);
        return stop->run(c, read);
    });
}

QCoro::Task<int> PatientListRepository::count(PatientListQuery query,
                                              std::shared_ptr<const sql::ReadStop> stop) const
{
    return m_database->read([query, stop = std::move(stop)](sql::Connection &c) {
        const auto read = [&query](sql::Connection &s) {
            return countIn(s, query);
        };
        if (!stop)
            return read(c);
        return stop->run(c, read);
    });
}

int PatientListRepository::countIn(sql::Connection &c, const PatientListQuery &query)
{
    return countWith(c, statementFor(query), query);
}

PatientListPage PatientListRepository::pageIn(sql::Connection &c, const PatientListQuery &query)
{
    PatientListPage out = pageAheadIn(c, query);
    if (!out.counted)
        out = patientListPageCounted(std::move(out), countIn(c, query), patientListPageSize(query));
    return out;
}

PatientListPage PatientListRepository::pageAheadIn(sql::Connection &c,
                                                   const PatientListQuery &query)
{
    const Statement text = statementFor(query);
    const int size = patientListPageSize(query);
    const int wanted = std::max(query.page, 1);
    const QString &pageSql = pageStatement(c, text);
    PatientListPage out;
    const auto readPage = [&](int page) {
        out.items.clear();
        sql::Statement statement = c.prepare(pageSql);
        bindQuery(statement, text, query, page);
        while (statement.step())
            out.items.push_back(itemOf(statement));
    };
    // Walked in its order and stopped at its last row. A page that ends short is the last one
    // and gives the count itself, so a search that matches a few patients is never counted; an
    // empty first page is a count of none.
    readPage(wanted);
    out.page = wanted;
    if (!out.items.empty() && qsizetype(out.items.size()) < size) {
        out.total = int(std::min<qint64>(qint64(wanted - 1) * size + qint64(out.items.size()),
                                         std::numeric_limits<int>::max()));
    } else if (out.items.empty() && wanted == 1) {
        out.total = 0;
    } else if (!out.items.empty()) {
        // A full page: its count is read apart.
        out.counted = false;
        return out;
    } else {
        // Past the last page, the last page is shown: the count tells which it is.
        out.total = countWith(c, text, query);
    }
    out.pageCount = patientListPageCount(out.total, size);
    out.page = patientListClampedPage(wanted, out.pageCount);
    if (out.page != wanted)
        readPage(out.page);
    return out;
}

}  // namespace navira
