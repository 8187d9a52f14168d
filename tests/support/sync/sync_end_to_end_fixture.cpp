/*
 * Runs the real sync objects against the fake clinic server. The constructor aligns the clock with
 * the server and builds the stack; SetUp then downloads a bootstrap package, remembers identifiers
 * from it and fills the mirror. The queue helpers write through the inherited outbox while the
 * engine reads through realOutbox, and the two meet in the shared database. Bookings take the
 * remembered identifiers, so they can be queued only after SetUp.
 */
#include "support/sync/sync_end_to_end_fixture.h"

#include "core/db/typed/table_operations.h"

#include <QDateTime>
#include <QUrl>

#include <utility>

namespace navira {

SyncEndToEndFixture::SyncEndToEndFixture()
{
    // The demo clinic's snapshots are dated by the server's own clock.
    clock->set(Instant::fromUnixSeconds(
        std::chrono::duration_cast<std::chrono::seconds>(serverClock.now().time_since_epoch())
            .count()));
    // Uses the database and clock that the base fixtures have already made.
    buildSyncStack();
}

// Built from the bottom up: the writers wrap the repository and the outbox, the transport takes
// the writers, and the engine takes the transport. All four members are renewed together, since
// one left over would still hold the previous database object. The inherited outbox behind enqueue
// is not touched here; remakeOutbox renews that one.
void SyncEndToEndFixture::buildSyncStack()
{
    repository = std::make_shared<DesktopBootstrapRepository>(database, clock);
    realOutbox = std::make_shared<OutboxRepository>(database, clock);
    realTransport = std::make_shared<DesktopSyncApiTransport>(
        client,
        database,
        std::make_shared<BootstrapSyncMirrorWriter>(repository),
        std::make_shared<OutboxSyncPushResultWriter>(realOutbox),
        QByteArrayLiteral("2.0.0+8"),
        clock);
    // The engine has a result writer of its own, but over the same realOutbox as the transport's.
    // The callback at the end ignores its flag and finishes at once.
    engine = std::make_shared<SyncEngine>(realOutbox,
                                          std::make_shared<OutboxSyncPushResultWriter>(realOutbox),
                                          realTransport,
                                          clock,
                                          [](bool) -> QCoro::Task<> { co_return; });
}

void SyncEndToEndFixture::SetUp()
{
    DesktopConnectionApi api(client, QByteArrayLiteral("2.0.0+8"), clock);
    DesktopBootstrapPackage package = await(
        api.bootstrap(QString::fromStdString(workstation.accessToken),
                      deviceId(),
                      DesktopBootstrapRequest::defaultReception(clinicId(), locationId(), *clock)));
    // The first elements are read below, so an empty list has to end SetUp here.
    ASSERT_FALSE(package.data["patients"].empty());
    ASSERT_FALSE(package.data["appointments"].empty());
    // Everything a test needs later is copied out now, because applyBootstrap takes the package by
    // move.
    patientId = package.data["patients"][0]["id"];
    appointmentId = package.data["appointments"][0]["id"];
    therapistId = package.data["appointments"][0]["therapist_profile_id"];
    bootstrappedAppointments = package.data["appointments"];
    await(repository->applyBootstrap(std::move(package), deviceId(), locationId()));
    // Forgets the bootstrap request, so that requestsTo and pushCount see only what the test
    // itself causes.
    server.clearRequests();
}

QString SyncEndToEndFixture::queueBooking(const char *localId,
                                          const std::string &patient,
                                          const QStringList &dependsOn,
                                          const std::string &startAt,
                                          const std::string &endAt)
{
    OutboxDraft d = draft("CreateAppointment", "appointment", localId, "{}", deskScope());
    // Replaces the placeholder payload. An empty patient means the bootstrapped one; the default
    // times give a booking of 45 minutes, 05:30 to 06:15.
    d.payload = json::Json{{"therapist_profile_id", therapistId},
                           {"patient_id", patient.empty() ? patientId : patient},
                           {"start_at", startAt},
                           {"end_at", endAt},
                           {"type", "IN_PERSON"}};
    d.dependsOnActionIds = dependsOn;
    return enqueue(d);
}

// The parameter hides the member of the same name: the bootstrapped appointment is confirmed only
// if the caller passes its id.
QString SyncEndToEndFixture::queueConfirmation(const char *appointmentId)
{
    return enqueue(draft("ConfirmAppointment", "appointment", appointmentId, "{}", deskScope()));
}

QString SyncEndToEndFixture::queuePatient(const char *localId, const char *phone)
{
    OutboxDraft d = draft("CreatePatient", "patient", localId, "{}", deskScope());
    d.payload = json::Json{{"first_name", "Offline"}, {"last_name", "Patient"}, {"phone", phone}};
    return enqueue(d);
}

std::optional<db::SyncIdMap> SyncEndToEndFixture::idMapOf(const QString &localId)
{
    using Maps = db::SyncIdMapsTable;
    return await(database->read([=](sql::Connection &c) {
        return db::selectOne<Maps>(c, db::Where<Maps>::eq(Maps::localId, localId));
    }));
}

void SyncEndToEndFixture::addLocalRow(const char *table,
                                      const std::string &fromId,
                                      const QString &localId)
{
    const QString from = QString::fromStdString(fromId);
    const QString name = QString::fromLatin1(table);
    await(database->write([=](sql::Connection &c) {
        // Copying through a temporary table avoids naming the columns, so this works for any table
        // that has id, sync_state and server_revision. The table name is put into the text because
        // SQL cannot bind identifiers. If no row has fromId, the copy is empty and nothing is
        // inserted.
        c.execute(QStringLiteral("CREATE TEMP TABLE local_copy AS SELECT * FROM %1 WHERE id = ?")
                      .arg(name),
                  from);
        c.execute("UPDATE local_copy SET id = ?, sync_state = 'dirty', server_revision = NULL",
                  localId);
        c.execute(QStringLiteral("INSERT INTO %1 SELECT * FROM local_copy").arg(name));
        // The name is fixed, so the table must go before the next call on this connection can
        // create it again.
        c.execute("DROP TABLE local_copy");
    }));
}

std::optional<QString> SyncEndToEndFixture::mirrorValue(const char *table,
                                                        const char *column,
                                                        const QString &id)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                            .arg(QString::fromLatin1(column), QString::fromLatin1(table));
    return await(database->read([=](sql::Connection &c) -> std::optional<QString> {
        const auto value = c.queryValue(sql, id);
        if (!value || value->isNull())
            return std::nullopt;
        return value->toText();
    }));
}

void SyncEndToEndFixture::provideServices(state::ProviderContainer &container,
                                          std::shared_ptr<TimerSource> timers)
{
    container.overrideWithValue(db::localDatabaseProvider, database);
    db::LocalDatabaseEnvironment environment;
    // Captures a copy of the path, so the function does not reach back into the fixture.
    environment.supportFolder = [path = folder.path()] {
        return path;
    };
    environment.clock = clock;
    container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment);
    container.overrideWithValue(apiClientProvider, client);
    container.overrideWithValue(
        apiClientSettingsProvider,
        ApiClientSettings{QUrl(QString::fromStdString(server.baseUrl() + "/v1")),
                          QByteArrayLiteral("2.0.0+8"),
                          QStringLiteral("desk-test")});
    // The container sees the same clock object through a const pointer, so a test that moves the
    // fixture's clock moves time for the providers too.
    container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
    container.overrideWithValue(timerSourceProvider, std::move(timers));
    // Only the address is handed over, so the fixture must outlive the container's use of the
    // channels.
    container.overrideWithValue(platformChannelsProvider, &channels);
}

}  // namespace navira
