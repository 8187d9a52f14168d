/*
 * Reads the clinic connection from the local database and reduces its row to the few fields the
 * settings page needs.
 */
#include "features/settings/data/settings_clinic_repository.h"

#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"

namespace navira {

SettingsClinicRepository::SettingsClinicRepository(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<std::optional<SettingsClinic>> SettingsClinicRepository::load() const
{
    // The coroutine frame holds its own share of the database, so the read can finish even if this
    // repository is destroyed while it is suspended.
    auto database = m_database;
    co_return co_await database->read(
        [](sql::Connection &connection) { return loadIn(connection); });
}

std::optional<SettingsClinic> SettingsClinicRepository::loadIn(sql::Connection &connection)
{
    using Connections = db::ClinicConnectionsTable;
    const auto rows
        = db::select<Connections>(connection, std::nullopt, {{Connections::isActive, true}}, 1);
    if (rows.empty())
        return std::nullopt;
    const auto &row = rows.front();
    return SettingsClinic{row.clinicName, row.locationName, row.role, row.isActive};
}

}  // namespace navira
