#pragma once

// What the patient picker reads of the mirror: up to 20 patients of the active clinic that match
// a typed query (or the most recently changed ones for an empty query), and one patient by id.

#include "core/db/local_database.h"
#include "features/appointments/domain/patient_option.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace navira {

inline constexpr int kPatientPickerLimit = 20;

class PatientPickerRepository
{
public:
    explicit PatientPickerRepository(std::shared_ptr<db::LocalDatabase> database);
    virtual ~PatientPickerRepository() = default;

    // Virtual for stand-ins that show the picker without a mirror (the gallery).
    virtual QCoro::Task<std::vector<PatientOption>> search(QString query) const;
    // The patient of the active clinic with that id; none when there is no such row.
    virtual QCoro::Task<std::optional<PatientOption>> option(QString patientId) const;

    static std::vector<PatientOption> searchIn(sql::Connection &c, const QString &query);
    static std::optional<PatientOption> optionIn(sql::Connection &c, const QString &patientId);

    // The statement searchIn runs for a query and the values it binds, for the benchmark's bare
    // run. The typed text is never part of the statement: it is normalised as the stored search
    // text is (digits of every set to ASCII, Arabic letters to Persian) and matched with instr,
    // so "%" and "_" are plain characters.
    struct Statement
    {
        QString sql;
        QString searchKey;
        // The key as one phrase of the substring index; empty when the index is not asked.
        QString phrase;
        QString phoneTerm;
        // The same rows read by walking the name order's index, for a fragment that matches
        // many patients; empty when the substring index is not asked.
        QString walkSql;
    };
    static Statement statementFor(const QString &query);
    // The statement searchIn runs for `text` on this mirror: sql or walkSql.
    static const QString &statementIn(sql::Connection &c, const Statement &text);
    static void bindQuery(sql::Statement &statement, const Statement &text);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
