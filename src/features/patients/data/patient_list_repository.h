#pragma once

#include "core/db/local_database.h"
#include "features/patients/domain/patient_list.h"
#include "foundation/sql/connection.h"
#include "foundation/sql/read_stop.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace navira {

// The patients list of the active clinic, queried in SQL: the filters, the search, the sort and
// the page run in one statement, and only the page's rows are read. It gives what
// applyPatientListQuery gives over every listable patient (the order of equal sort keys aside,
// which here is by identifier).
class PatientListRepository
{
public:
    explicit PatientListRepository(std::shared_ptr<db::LocalDatabase> database);

    // The page with its count.
    QCoro::Task<PatientListPage> page(PatientListQuery query) const;
    static PatientListPage pageIn(sql::Connection &c, const PatientListQuery &query);
    // The page alone, walked in its order and stopped at its last row. It is counted only when
    // the read tells the count by itself: a page that ends short is the last one, and a page past
    // the end is counted to find the last page, which it shows instead. A full page is left
    // uncounted (counted false): count() gives its total apart, so the page need not wait for it.
    // A read given a stop is let go once the stop is set (see sql::ReadStop): not started when it
    // has not started, stopped between steps when it has, failing with sql::ReadStopped.
    QCoro::Task<PatientListPage> pageAhead(PatientListQuery query,
                                           std::shared_ptr<const sql::ReadStop> stop = {}) const;
    static PatientListPage pageAheadIn(sql::Connection &c, const PatientListQuery &query);
    // How many patients pass the query's filters and search (its order and page aside).
    QCoro::Task<int> count(PatientListQuery query,
                           std::shared_ptr<const sql::ReadStop> stop = {}) const;
    static int countIn(sql::Connection &c, const PatientListQuery &query);

    // The listable patients among `ids`, as the list shows them (the slide-over's patient, the
    // file numbers of a selection across pages); an identifier not listed is left out. In no
    // particular order.
    QCoro::Task<std::vector<PatientListItem>> itemsWithIds(QStringList ids) const;
    static std::vector<PatientListItem> itemsWithIdsIn(sql::Connection &c, const QStringList &ids);

    // The statement pageIn runs for a query, and its parameters, for the benchmark's bare run.
    struct Statement
    {
        QString sql;
        // The number of rows the query matches, with the same filter values.
        QString countSql;
        QString searchKey;
        // The key as one phrase of the substring index; empty when the index is not asked.
        QString phrase;
        QString phoneTerm;
        // The phone term as one phrase of the numbers' substring index; empty when the term is
        // too short for it (or there is none).
        QString phonePhrase;
        // The same page read by walking the name order's index, for a fragment that matches
        // many patients; empty when the query cannot be read so.
        QString walkSql;
        // The same walk when no referral label holds the key (and no phone term is tested): it
        // reads from the table only the rows it shows. Empty when the query cannot be read so.
        QString walkByRowidSql;
    };
    static Statement statementFor(const PatientListQuery &query);
    // The page statement pageIn runs for `text` on this mirror: sql, walkSql or walkByRowidSql.
    static const QString &pageStatement(sql::Connection &c, const Statement &text);
    // Binds the query's values to a prepared statementFor(query).
    static void bindQuery(sql::Statement &statement,
                          const Statement &text,
                          const PatientListQuery &query,
                          int page);
    // Binds the filter's values alone, as the count statement takes them.
    static void bindFilters(sql::Statement &statement,
                            const Statement &text,
                            const PatientListQuery &query);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
