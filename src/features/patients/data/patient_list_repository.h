#pragma once

#include "core/db/local_database.h"
#include "features/patients/domain/patient_list.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace navira {

// The patients list of the active clinic, queried in SQL: the filters, the search, the sort and
// the page run in one statement, and only the page's rows are read. It gives what
// applyPatientListQuery gives over every listable patient (the order of equal sort keys aside,
// which here is by identifier).
class PatientListRepository
{
public:
    explicit PatientListRepository(std::shared_ptr<db::LocalDatabase> database);

    QCoro::Task<PatientListPage> page(PatientListQuery query) const;
    static PatientListPage pageIn(sql::Connection &c, const PatientListQuery &query);

    // The statement pageIn runs for a query, and its parameters, for the benchmark's bare run.
    struct Statement
    {
        QString sql;
        QString searchKey;
        QString phoneTerm;
    };
    static Statement statementFor(const PatientListQuery &query);
    // Binds the query's values to a prepared statementFor(query).
    static void bindQuery(sql::Statement &statement,
                          const Statement &text,
                          const PatientListQuery &query,
                          int page);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
