/*
 * Turns an unlock with a workstation set-up into a run that ends with sync enabled, and a lock
 * into sync switched off. Control passes from onLockStateChanged through unlockWithSetup, which
 * keeps runs one at a time, down to registerBootstrapAndEnable, where device, download, payment
 * recovery, write and enabling follow in that order. Failures come back up as exceptions to
 * unlockWithSetup, which hands them to reactToFailure and may time another try. A run keeps the
 * generation it began with and drops its remaining steps once a lock or pauseAndDrain has raised
 * the counter.
 */
#include "features/auth/application/desktop_startup_sync_coordinator.h"

#include "core/bootstrap/desktop_bootstrap_providers.h"
#include "core/db/local_database_providers.h"
#include "core/db/schema/schema_migrator.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/errors/desk_error_message.h"
#include "core/network/api_client_providers.h"
#include "core/network/desktop_connection_exceptions.h"
#include "core/session/session_providers.h"
#include "core/session/session_time.h"
#include "core/sync_engine/desktop_sync_transport.h"
#include "core/sync_engine/sync_mirror_adapters.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/crypto/base64.h"
#include "foundation/crypto/sha256.h"
#include "foundation/uuid/uuid_v7_generator.h"

#include <QtGlobal>

#include <utility>

namespace navira {

// Named, not anonymous: coroutine frames hold them.
namespace startup_sync {

// What the registration and the bootstrap need of the set-up's connection row.
struct StartupConnectionRow
{
    // Serves as the device id of the bootstrap request when the row exists; without a row the id
    // comes from the registration.
    QString id;
    bool isActive = false;
};

// How far an earlier bootstrap got for this clinic and location. If either flag is false, the run
// is shown as a visible pull.
struct StartupBootstrapState
{
    bool hasConnection = false;
    bool hasCursor = false;
};

// Each value picks one branch of reactToFailure. Only the first two go on to the bootstrap
// repository's revocation or wipe; the last two leave it alone.
enum class StartupFailureKind { deviceRevoked, accessChanged, signInRequired, other };

// The outcome of classifyStartupFailure. The wipe flag is taken from the exception for a revoked
// device and stays false for the other kinds.
struct StartupFailure
{
    StartupFailureKind kind = StartupFailureKind::other;
    bool wipeRequired = false;
};

}  // namespace startup_sync

namespace {

using startup_sync::StartupBootstrapState;
using startup_sync::StartupConnectionRow;
using startup_sync::StartupFailure;
using startup_sync::StartupFailureKind;

using Installations = db::DeskInstallationsTable;
using Connections = db::ClinicConnectionsTable;
using Cursors = db::SyncCursorsTable;

// Goes into both the installation record and the text that hostUserIdHash hashes, so another value
// here changes the hash of the same user. A record already stored keeps its old hash, because
// touchInstallationJob does not write that column.
constexpr const char *kInstallationPlatform = "windows";
constexpr const char *kUnknownHostUser = "unknown";

// Not coroutines: GCC mishandles coroutine frames that hold a lambda.
QCoro::Task<std::optional<StartupConnectionRow>> readStartupConnection(db::LocalDatabase &database,
                                                                       const QString &clinicId,
                                                                       const QString &locationId)
{
    // The job captures copies, so it does not depend on the caller's strings once this function
    // has returned.
    return database.read([=](sql::Connection &c) -> std::optional<StartupConnectionRow> {
        const auto row = db::selectOne<Connections>(
            c,
            db::Where<Connections>::eq(Connections::clinicId, clinicId)
                && db::Where<Connections>::eq(Connections::locationId, locationId));
        // No row and an inactive row are different answers: the first leads to a registration, the
        // second is treated as a revoked device. Filtering on isActive in the query would merge
        // them.
        if (!row)
            return std::nullopt;
        return StartupConnectionRow{row->id, row->isActive};
    });
}

QCoro::Task<StartupBootstrapState> readStartupBootstrapState(db::LocalDatabase &database,
                                                             const QString &clinicId,
                                                             const QString &locationId)
{
    return database.read([=](sql::Connection &c) {
        StartupBootstrapState state;
        state.hasConnection
            = db::selectOne<Connections>(
                  c,
                  db::Where<Connections>::eq(Connections::clinicId, clinicId)
                      && db::Where<Connections>::eq(Connections::locationId, locationId))
                  .has_value();
        // The cursor row is looked up by scope as well as by clinic and location, so a cursor of
        // another scope does not count as a finished bootstrap.
        const auto cursor = db::selectOne<Cursors>(
            c,
            db::Where<Cursors>::eq(Cursors::scopeKey, QStringLiteral("bootstrap"))
                && db::Where<Cursors>::eq(Cursors::clinicId, clinicId)
                && db::Where<Cursors>::eq(Cursors::locationId, locationId));
        // A row alone is not enough: a null cursor or one of blanks only, such as "  ", counts as
        // none and keeps the pull visible.
        state.hasCursor = cursor && cursor->cursor && !cursor->cursor->trimmed().isEmpty();
        return state;
    });
}

// The first row's identifier; `fresh` is inserted when the table is empty. One transaction, so a
// second record is never made.
QCoro::Task<QString> ensureInstallationJob(db::LocalDatabase &database,
                                           db::DeskInstallationsCompanion fresh,
                                           QString freshId)
{
    return database.write([fresh = std::move(fresh), freshId](sql::Connection &c) {
        // The limit of one row suffices, since the table is meant to hold a single record. An
        // existing identifier wins and the prepared record is dropped unused.
        const auto rows = db::select<Installations>(c, std::nullopt, {}, 1);
        if (!rows.empty())
            return rows.front().installationId;
        db::insert<Installations>(c, fresh);
        return freshId;
    });
}

// Refreshes what changes from start to start: time, application version and schema version. The
// creation time, machine name and user hash stay as first inserted. An identifier that matches no
// row changes nothing.
QCoro::Task<> touchInstallationJob(db::LocalDatabase &database,
                                   const QString &installationId,
                                   Instant now,
                                   const QString &appVersion)
{
    return database.write([=](sql::Connection &c) {
        db::DeskInstallationsCompanion change;
        change.lastStartedAt = now;
        change.appVersion = appVersion;
        change.dbSchemaVersion = qint64(db::kSchemaVersion);
        db::update<Installations>(
            c, change, db::Where<Installations>::eq(Installations::installationId, installationId));
    });
}

// Only what the recovery of counter payments reads, so the package's data is not copied.
json::Json counterPaymentCollections(const json::Json &data)
{
    // Data that is not an object, or that has no payment records, gives an empty object rather
    // than a null value.
    json::Json collections = json::Json::object();
    if (data.is_object()) {
        const auto found = data.find("payment_records");
        if (found != data.end())
            collections["payment_records"] = *found;
    }
    return collections;
}

// Rethrows the failure to sort it by its type. The pointer must hold an exception, as
// std::rethrow_exception requires. The sign-in test comes last, so a revocation or changed access
// is never reported as a mere need to sign in.
StartupFailure classifyStartupFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DesktopDeviceRevokedException &revoked) {
        return {StartupFailureKind::deviceRevoked, revoked.wipeRequired()};
    } catch (const DesktopAccessChangedException &) {
        return {StartupFailureKind::accessChanged};
    } catch (...) {
    }
    if (isSignInRequired(failure))
        return {StartupFailureKind::signInRequired};
    return {};
}

// Runs a task to its end with nobody waiting; its failures end in their reactions.
QCoro::Task<> runCoordinatorTaskDetached(QCoro::Task<> task)
{
    // The task is a by-value parameter, so this coroutine's own frame keeps it for as long as it
    // runs, though the caller drops what it gets back.
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// The server answered that it cannot serve for now (down for maintenance, or a gateway in front of
// it lost it): as good as not reached, it is tried again the same way.
bool serverUnavailable(const std::exception_ptr &failure)
{
    // A failure without an HTTP status compares unequal to all three codes and gives false; the
    // caller tests for being offline separately. A 500 is not in the list either, so it is not
    // tried again by timer.
    const std::optional<int> status = httpStatusOf(failure);
    return status == 502 || status == 503 || status == 504;
}

// Tells a refresh token the server turned down from a refresh that merely failed. Without a
// status, as when the server was not reached, the answer is false, so being offline does not cost
// the person the stored session.
bool refusedRefresh(const std::exception_ptr &failure)
{
    const std::optional<int> status = httpStatusOf(failure);
    return status == 400 || status == 401 || status == 403;
}

}  // namespace

QString processEnvironmentValue(const char *name)
{
    return qEnvironmentVariable(name);
}

QString hostUserIdHash(const EnvironmentReader &environment)
{
    QString user = environment("USERNAME");
    if (user.isEmpty())
        user = environment("USER");
    if (user.isEmpty())
        user = QString::fromLatin1(kUnknownHostUser);
    // For the user name "desk1" the hashed text is "windows:desk1". The digest has 32 bytes, which
    // Base64url with padding turns into 44 characters, the last one "=".
    const QString text = QString::fromLatin1(kInstallationPlatform) + u':' + user;
    return crypto::toBase64Url(crypto::sha256(text.toUtf8()), crypto::Base64Padding::Keep);
}

// The outbox is built from m_deps, not from the parameter, which has been moved from by then. This
// relies on m_deps being declared before m_outbox in the class.
DesktopStartupSyncCoordinator::DesktopStartupSyncCoordinator(DesktopStartupSyncDeps deps)
    : m_deps(std::move(deps))
    , m_outbox(std::make_shared<OutboxRepository>(m_deps.database, m_deps.clock))
{}

QCoro::Task<> DesktopStartupSyncCoordinator::onLockStateChanged(const LockState &state,
                                                                SyncController &sync,
                                                                std::function<void()> grantsWritten)
{
    // Read before anything suspends: the caller does not wait, and its state may be gone.
    const bool locked = state.isLocked;
    std::optional<WorkstationSetup> setup = state.setup;
    if (locked) {
        // Raised before the first suspension, so a run in flight sees the lock at its next check
        // however long switching sync off takes. The waiting retry and the callback belong to the
        // unlock that has just ended and go with it.
        ++m_generation;
        m_retry = {};
        m_grantsWritten = {};
        co_await sync.setSyncEnabled(false);
        co_return;
    }
    // Kept in a member rather than passed down the run, so that a later try of the same unlock,
    // started by the timer, can call it too.
    m_grantsWritten = std::move(grantsWritten);
    // Without a set-up there is no clinic or location to bootstrap for: no run starts and the
    // callback is not called.
    if (!setup) {
        co_await sync.setSyncEnabled(false);
        co_return;
    }
    // The pages of the first search and the first day view are read on the database worker while
    // the sequence below waits on the server; a cold first search decrypts them one by one.
    QCoro::Task<db::MirrorWarmUp> warming = m_deps.database->warmMirror();
    co_await unlockWithSetup(std::move(*setup), sync);
    try {
        co_await std::move(warming);
    } catch (const std::exception &) {
        // Only speed is lost: the search reads what it needs itself.
    }
}

QCoro::Task<> DesktopStartupSyncCoordinator::pauseAndDrain()
{
    // A retry already timed is not cancelled here, but it carries the old generation and does
    // nothing when it fires. The completion's failure is not looked at, so this wait ends the same
    // way for a good and a failed run.
    ++m_generation;
    // The local pointer keeps the completion alive, since the run may reset m_running while this
    // call is suspended.
    if (const std::shared_ptr<SyncRunCompletion> running = m_running)
        co_await awaitRunCompletion(running);
}

QCoro::Task<> DesktopStartupSyncCoordinator::unlockWithSetup(WorkstationSetup setup,
                                                             SyncController &sync)
{
    // Several unlocks may wait for the same run; the first to resume starts the next run and the
    // others wait for that one in turn.
    while (const std::shared_ptr<SyncRunCompletion> running = m_running) {
        // The run waited for is marked finished before its reaction, so m_running may still name
        // it on resuming. The loop must then be left, or it would wait on the same ended run
        // again. If m_running names another run by now, the loop waits for that one.
        co_await awaitRunCompletion(running);
        if (running->failure)
            std::rethrow_exception(running->failure);
        if (m_running == running)
            break;
    }

    const auto completion = std::make_shared<SyncRunCompletion>();
    m_running = completion;
    const qint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        co_await bootstrapAndEnableSync(setup, sync);
    } catch (...) {
        failure = std::current_exception();
    }
    // Waiters are released with the run's own failure; a failure of the reaction below does not
    // reach them.
    finishRunCompletion(*completion, failure);

    // Held back instead of thrown at once, so that m_running is released and the next try is timed
    // even when the reaction fails. A co_await is also not allowed inside a catch handler, which
    // is why the run's failure was stored first.
    std::exception_ptr reactionFailure;
    if (failure) {
        try {
            co_await reactToFailure(failure, sync);
        } catch (...) {
            reactionFailure = std::current_exception();
        }
    }
    // A waiting unlock may have put its own completion here during the reaction. Resetting without
    // this test would let a third run start beside that one.
    if (m_running == completion)
        m_running.reset();
    // The server was not reached, or could not serve: sync stays off until a later try of the
    // same unlock gets through, without waiting for the next lock and unlock.
    if (failure && (isOfflineError(failure) || serverUnavailable(failure)) && m_deps.timers
        && !overtaken(generation)) {
        // Assigning replaces an earlier timer. With a 503 at 10:00:00 the next try starts 10
        // seconds after the reaction ends, and it times another one if it fails the same way. The
        // callback refers to the sync controller, which must therefore still exist when it fires.
        m_retry = ScopedTimer(
            *m_deps.timers,
            m_deps.timers->singleShot(kUnreachedRetry, [this, setup, &sync, generation] {
                if (!overtaken(generation))
                    runCoordinatorTaskDetached(unlockWithSetup(setup, sync));
            }));
    }
    if (reactionFailure)
        std::rethrow_exception(reactionFailure);
}

QCoro::Task<> DesktopStartupSyncCoordinator::bootstrapAndEnableSync(WorkstationSetup setup,
                                                                    SyncController &sync)
{
    // Taken before the first suspension, so it equals the value unlockWithSetup has just noted for
    // its retry.
    const qint64 generation = m_generation;
    const StartupBootstrapState stored
        = co_await readStartupBootstrapState(*m_deps.database, setup.clinicId, setup.locationId);
    const bool visible = !stored.hasConnection || !stored.hasCursor;
    if (visible)
        sync.beginVisiblePull();

    // The failure is stored so that the visible activity begun above is ended on both outcomes;
    // otherwise a failed first pull would keep showing as under way.
    std::exception_ptr failure;
    try {
        co_await sessionAndSequence(std::move(setup), generation, sync);
    } catch (...) {
        failure = std::current_exception();
    }
    if (visible)
        sync.endVisibleActivity();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> DesktopStartupSyncCoordinator::sessionAndSequence(WorkstationSetup setup,
                                                                qint64 generation,
                                                                SyncController &sync)
{
    const std::optional<AuthSession> session = co_await ensureFreshSession(setup);
    // Nobody can be authenticated, so the run stops here without an exception: no reaction follows
    // and no retry is timed.
    if (!session || session->accessToken.isEmpty()) {
        co_await sync.setSyncEnabled(false);
        sync.markPausedOffline();
        co_return;
    }

    std::exception_ptr refused;
    try {
        co_await registerBootstrapAndEnable(setup, session->accessToken, generation, sync);
        co_return;
    } catch (...) {
        refused = std::current_exception();
    }
    // Still refused after the client's own refresh and replay: renew the stored session once
    // and run the whole sequence once more.
    if (httpStatusOf(refused) != 401)
        std::rethrow_exception(refused);
    const std::optional<AuthSession> renewed = co_await refreshStoredSession(setup);
    if (!renewed || renewed->accessToken.isEmpty())
        std::rethrow_exception(refused);
    co_await registerBootstrapAndEnable(setup, renewed->accessToken, generation, sync);
}

QCoro::Task<std::optional<AuthSession>> DesktopStartupSyncCoordinator::ensureFreshSession(
    WorkstationSetup setup)
{
    std::optional<AuthSession> stored = co_await m_deps.sessions->read();
    if (!stored || stored->refreshToken.isEmpty())
        co_return stored;
    // Without a readable expiry time the token is used as it is; if the server then refuses it
    // with a 401, sessionAndSequence renews it.
    if (!stored->accessExpiresAt || stored->accessExpiresAt->isEmpty())
        co_return stored;
    const std::optional<Instant> expires = parseRecordDateTime(*stored->accessExpiresAt);
    // At 10:00:00 the limit is 10:02:00: a token that expires at 10:01:59 is renewed, one that
    // expires at exactly 10:02:00 is still used.
    if (!expires || !(*expires < m_deps.clock->now() + kRefreshMargin))
        co_return stored;
    co_return co_await refreshStoredSession(std::move(setup));
}

QCoro::Task<std::optional<AuthSession>> DesktopStartupSyncCoordinator::refreshStoredSession(
    WorkstationSetup setup)
{
    // The store is read again instead of taking the caller's copy, so the refresh token sent is
    // the one stored now. With none stored the answer is empty, not an exception.
    const std::optional<AuthSession> stored = co_await m_deps.sessions->read();
    if (!stored || stored->refreshToken.isEmpty())
        co_return std::nullopt;

    std::optional<AuthLoginResult> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_deps.auth->refreshSession(stored->refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Only a refused token clears the stored session and asks for a sign-in. Other failures
        // leave it in place, so a later try can use the same refresh token.
        if (!refusedRefresh(failure))
            std::rethrow_exception(failure);
        co_await m_deps.sessions->clear();
        throw DesktopSignInRequiredException();
    }

    // The stored session is carried over with new tokens and tied to this set-up's clinic and
    // location. It is saved before it is returned, so the next reader finds the renewed tokens.
    AuthSession renewed = stored->withTokens(answer->tokens());
    renewed.activeClinicId = setup.clinicId;
    renewed.activeLocationId = setup.locationId;
    co_await m_deps.sessions->save(renewed);
    co_return renewed;
}

// May run twice in one unlock, when the first pass ends in a 401. The installation step bears
// this: the second pass finds the record of the first and gets the same identifier.
QCoro::Task<> DesktopStartupSyncCoordinator::registerBootstrapAndEnable(WorkstationSetup setup,
                                                                        QString accessToken,
                                                                        qint64 generation,
                                                                        SyncController &sync)
{
    const QString installationId = co_await ensureInstallationRecord();

    const std::optional<StartupConnectionRow> row
        = co_await readStartupConnection(*m_deps.database, setup.clinicId, setup.locationId);
    // An inactive row counts as a revocation without asking the server. It carries no demand to
    // wipe, so reactToFailure passes false on.
    if (row && !row->isActive)
        throw DesktopDeviceRevokedException(false);
    QString deviceId;
    if (row) {
        deviceId = row->id;
    } else {
        const RegisteredDesktopDevice device = co_await m_deps.connection->registerDevice(
            defaultDeviceRegistrationRequest(installationId, m_deps.deviceLabel, m_deps.appVersion),
            accessToken);
        deviceId = device.id;
    }

    DesktopBootstrapPackage package = co_await m_deps.connection->bootstrap(
        accessToken,
        deviceId,
        DesktopBootstrapRequest::defaultReception(setup.clinicId, setup.locationId, *m_deps.clock));
    // Being overtaken is a plain return, not a failure: no reaction runs and no retry is timed.
    // Nothing of the package has been written at this point.
    if (overtaken(generation))
        co_return;

    DesktopSyncApiTransport transport(m_deps.client,
                                      m_deps.database,
                                      std::make_shared<BootstrapSyncMirrorWriter>(m_deps.bootstrap),
                                      std::make_shared<OutboxSyncPushResultWriter>(m_outbox),
                                      m_deps.appVersion,
                                      m_deps.clock);
    // Must stay ahead of applyBootstrap, which takes the package by move: the payment records are
    // copied out while the package still holds them.
    co_await transport.recoverCounterPayments(
        setup.clinicId, counterPaymentCollections(package.data), deviceId, accessToken);
    if (overtaken(generation))
        co_return;

    co_await m_deps.bootstrap->applyBootstrap(std::move(package), deviceId, setup.locationId);
    // The person's grants are in force from here: whoever waits for them need not wait for the
    // first sync run.
    if (!overtaken(generation) && m_grantsWritten)
        m_grantsWritten();
    // Done even if a lock came during the write, because the start did take place; only the
    // enabling of sync is withheld.
    co_await touchInstallationJob(*m_deps.database,
                                  installationId,
                                  m_deps.clock->now(),
                                  QString::fromUtf8(m_deps.appVersion));
    if (overtaken(generation))
        co_return;
    // Nothing suspends between the check above and this call, so on the one event loop no lock can
    // slip in between them.
    co_await sync.setSyncEnabled(true);
}

QCoro::Task<QString> DesktopStartupSyncCoordinator::ensureInstallationRecord()
{
    // One reading of the clock serves both times, so a new record starts with equal creation and
    // start times.
    const Instant now = m_deps.clock->now();
    const QString freshId = UuidV7Generator::shared().generate();
    db::DeskInstallationsCompanion fresh;
    fresh.installationId = freshId;
    fresh.hostPlatform = QString::fromLatin1(kInstallationPlatform);
    fresh.machineName = m_deps.deviceLabel;
    fresh.hostUserIdHash = hostUserIdHash(m_deps.environment);
    fresh.createdAt = now;
    fresh.lastStartedAt = now;
    fresh.appVersion = QString::fromUtf8(m_deps.appVersion);
    fresh.dbSchemaVersion = qint64(db::kSchemaVersion);
    // The record is prepared on every run, but the returned identifier is the fresh one only if
    // the table was empty.
    co_return co_await ensureInstallationJob(*m_deps.database, std::move(fresh), freshId);
}

QCoro::Task<> DesktopStartupSyncCoordinator::reactToFailure(std::exception_ptr failure,
                                                            SyncController &sync)
{
    const StartupFailure kind = classifyStartupFailure(failure);
    // Sync stays paused: the desk is not online, whatever the last run said.
    sync.markPausedOffline();
    switch (kind.kind) {
        // Sync is off and the hook has finished before the repository is told, so the desk is
        // already locked when its data is dealt with. If an earlier step throws, the later ones
        // are skipped and the exception reaches unlockWithSetup.
        case StartupFailureKind::deviceRevoked:
            co_await sync.setSyncEnabled(false);
            co_await runHook(m_deps.hooks.markDeviceRevoked);
            co_await m_deps.bootstrap->markDeviceRevoked(kind.wipeRequired);
            break;
        case StartupFailureKind::accessChanged:
            co_await sync.setSyncEnabled(false);
            co_await runHook(m_deps.hooks.requireSignIn);
            co_await m_deps.bootstrap->wipeUnasked();
            break;
        // The stored session needs no clearing here when the refresh was refused, as
        // refreshStoredSession has done that before throwing.
        case StartupFailureKind::signInRequired:
            co_await runHook(m_deps.hooks.requireSignIn);
            co_await sync.setSyncEnabled(false);
            break;
        case StartupFailureKind::other:
            co_await sync.setSyncEnabled(false);
            break;
    }
}

QCoro::Task<> DesktopStartupSyncCoordinator::runHook(const StartupSyncLockHooks::Step &hook)
{
    // Calling an empty std::function would throw std::bad_function_call, and the default hooks are
    // empty.
    if (hook)
        co_await hook();
}

const state::Provider<StartupSyncLockHooks> startupSyncLockHooksProvider{
    "startupSyncLockHooksProvider", [](state::Ref &) {
        return StartupSyncLockHooks{};
    }};

const state::Provider<std::shared_ptr<DesktopStartupSyncCoordinator>>
    desktopStartupSyncCoordinatorProvider{
        "desktopStartupSyncCoordinatorProvider", [](state::Ref &ref) {
            const ApiClientSettings settings = ref.read(apiClientSettingsProvider);
            // The environment reader is not set below, so it keeps its default, the variables of
            // the process itself.
            DesktopStartupSyncDeps deps;
            deps.database = ref.watch(db::localDatabaseProvider);
            deps.sessions = ref.watch(authSessionStoreProvider);
            deps.auth = ref.watch(authRepositoryProvider);
            deps.client = ref.read(apiClientProvider);
            deps.clock = ref.read(clockProvider);
            deps.timers = ref.read(timerSourceProvider);
            // Its own connection API over the shared client, with the application version.
            deps.connection = std::make_shared<DesktopConnectionApi>(
                deps.client, settings.appVersion, deps.clock);
            deps.bootstrap = ref.watch(desktopBootstrapRepositoryProvider);
            deps.appVersion = settings.appVersion;
            deps.deviceLabel = settings.deviceLabel;
            deps.hooks = ref.watch(startupSyncLockHooksProvider);
            return std::make_shared<DesktopStartupSyncCoordinator>(std::move(deps));
        }};

}  // namespace navira
