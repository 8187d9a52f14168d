#pragma once

#include "core/bootstrap/desktop_bootstrap_repository.h"
#include "core/config/secret_store.h"
#include "core/connection/desktop_connection_api.h"
#include "core/db/local_database_providers.h"
#include "core/network/api_client_providers.h"
#include "core/sync_engine/sync_engine.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time_providers.h"
#include "support/sync/sync_transport_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace navira {

// The demo clinic's workstation with its mirror bootstrapped from the fake server, and the real
// sync stack over it: the mirror writer, the outbox, the transport and the engine.
class SyncEndToEndFixture : public SyncTransportFixture
{
public:
    SyncEndToEndFixture();

    // The sync objects over the fixture's current database object; called again after the
    // database object was replaced, they start from what the files hold.
    void buildSyncStack();

    void SetUp() override;

    QString queueBooking(const char *localId,
                         const std::string &patient = {},
                         const QStringList &dependsOn = {},
                         const std::string &startAt = "2031-02-03T05:30:00Z",
                         const std::string &endAt = "2031-02-03T06:15:00Z");
    QString queueConfirmation(const char *appointmentId);

    QString queuePatient(const char *localId, const char *phone = "09120000777");

    std::optional<db::SyncIdMap> idMapOf(const QString &localId);

    // A mirror row as a desk form writes it before its action is sent: a copy of a stored row
    // under a new identifier, not yet synced.
    void addLocalRow(const char *table, const std::string &fromId, const QString &localId);

    // One column of a mirror row as text; none when the row is missing or the value null.
    std::optional<QString> mirrorValue(const char *table, const char *column, const QString &id);

    // The application's providers in `container` over this fixture's mirror, client, clock and
    // platform channels, and `timers`.
    void provideServices(state::ProviderContainer &container, std::shared_ptr<TimerSource> timers);

    std::shared_ptr<DesktopBootstrapRepository> repository;
    std::shared_ptr<OutboxRepository> realOutbox;
    std::shared_ptr<DesktopSyncApiTransport> realTransport;
    std::shared_ptr<SyncEngine> engine;
    std::string patientId;
    std::string appointmentId;
    std::string therapistId;
    // The appointments the bootstrap brought.
    json::Json bootstrappedAppointments;
};

}  // namespace navira
