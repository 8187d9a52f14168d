#pragma once

#include "core/db/local_database.h"
#include "features/settings/domain/settings_rules.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace navira {

// The one clinic connection the settings page shows: the active one when there is one, else any
// row, else none.
class SettingsClinicRepository
{
public:
    explicit SettingsClinicRepository(std::shared_ptr<db::LocalDatabase> database);

    QCoro::Task<std::optional<SettingsClinic>> load() const;
    static std::optional<SettingsClinic> loadIn(sql::Connection &connection);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
