/*
 * Carries out one sync run between the local outbox and the server: rows still marked as pushing
 * are settled, changes are pulled, batches are claimed, pushed and stored, and marked records are
 * read again. The steps are coroutines sharing one stop flag, which the transport also reads
 * through a callback. Errors are caught into an exception_ptr and sorted after the handler,
 * because C++ forbids co_await inside a catch block. A revocation is tested first, then a
 * hand-over, then offline where the step tells it apart. reconcileNow stops the engine for a
 * revocation alone.
 */
#include "core/sync_engine/sync_engine.h"

#include "core/network/desktop_connection_exceptions.h"
#include "core/platform/type_name.h"
#include "foundation/json/json.h"

#include <QHash>

#include <memory>
#include <optional>
#include <typeinfo>

namespace navira {

namespace {

const QString kNetworkUnavailable = QStringLiteral("network_unavailable");
const QString kMissingPushResult = QStringLiteral("missing_push_result");

// The unqualified name of the error's type, as a person reading the outbox would want it.
QString engineErrorTypeName(const std::exception_ptr &error)
{
    // The error must not be null, since rethrowing a null exception_ptr is undefined. typeid on
    // the reference gives the dynamic type, and type_info objects live until the program ends, so
    // the pointer stays valid after the handler.
    const std::type_info *type = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        type = &typeid(e);
    } catch (...) {
        return QStringLiteral("unknown");
    }
    const QString name = QString::fromStdString(platform::readableTypeName(*type));
    // For a readable name navira::Foo the last separator is at 6, so mid(8) leaves Foo; a name
    // without a scope is returned whole.
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

QString engineErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}

SyncPushResult revokedVerdictFor(const db::SyncOutboxData &row, bool wipeRequired)
{
    // Built locally when a whole push fails with a revocation, so each claimed row is stored
    // through the same applyPushBatch path as a verdict the server sent.
    SyncPushResult verdict;
    verdict.clientActionId = row.clientActionId;
    verdict.status = SyncPushStatus::rejectedDeviceRevoked;
    verdict.entityType = row.entityType;
    verdict.entityId = row.entityId;
    verdict.rawJson = QString::fromUtf8(DesktopDeviceRevokedException(wipeRequired).what());
    return verdict;
}

bool wipeFlagIn(const json::Json &object)
{
    if (!object.is_object())
        return false;
    const auto details = object.find("details");
    if (details == object.end() || !details->is_object())
        return false;
    const auto wipe = details->find("wipe_required");
    // The type is tested before the value is taken, so a wipe_required of 1 or "true" counts as no
    // wipe.
    return wipe != details->end() && wipe->is_boolean() && wipe->get<bool>();
}

}  // namespace

std::optional<DesktopDeviceRevokedException> deviceRevocationOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DesktopDeviceRevokedException &revoked) {
        return revoked;
    } catch (...) {
        return std::nullopt;
    }
}

bool isSyncHandOverError(const std::exception_ptr &error)
{
    // Each caller tests deviceRevocationOf before this, so a revocation reaches its handler first.
    if (isSignInRequired(error))
        return true;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopAccessChangedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

SyncEngine::SyncEngine(std::shared_ptr<OutboxRepository> outbox,
                       std::shared_ptr<SyncPushResultWriter> results,
                       std::shared_ptr<DesktopSyncTransport> transport,
                       std::shared_ptr<const Clock> clock,
                       DeviceRevokedHandler onDeviceRevoked)
    : m_outbox(std::move(outbox))
    , m_results(std::move(results))
    , m_transport(std::move(transport))
    , m_clock(std::move(clock))
    , m_onDeviceRevoked(std::move(onDeviceRevoked))
{
    // The callback holds its own share of the flag, not a pointer to the engine, so a transport
    // that outlives the engine can still ask it. The flag exists by now, as members are
    // initialised before the constructor body runs.
    if (m_transport)
        m_transport->setStopCheck([stopped = m_stopped] { return *stopped; });
}

QCoro::Task<> SyncEngine::handleRevocation(bool wipeRequired)
{
    // Set before the handler is awaited, so a check made while the handler is suspended already
    // sees the engine stopped.
    stop();
    if (m_onDeviceRevoked)
        co_await m_onDeviceRevoked(wipeRequired);
}

QCoro::Task<> SyncEngine::recoverInterruptedPushes()
{
    const std::vector<db::SyncOutboxData> pushing = co_await m_outbox->pushingActions();
    if (pushing.empty())
        co_return;
    for (const db::SyncOutboxData &row : pushing) {
        std::exception_ptr failure;
        try {
            const auto verdict = co_await m_transport->recoverActionResult(
                row.clientActionId, row.clinicId, row.deviceId);
            // With no verdict the row is left as it is for the outbox's own recovery after the
            // loop.
            if (verdict)
                co_await m_results->applyPushResult(*verdict);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            continue;
        if (const auto revoked = deviceRevocationOf(failure)) {
            co_await handleRevocation(revoked->wipeRequired());
            std::rethrow_exception(failure);
        }
        if (isSyncHandOverError(failure)) {
            stop();
            std::rethrow_exception(failure);
        }
        // The server unreachable or failing: the row is pushed again below with its own key.
    }
    // Reached only when no lookup met a revocation or a hand-over; after one of those, the rows
    // not yet settled stay marked as pushing for a later run.
    co_await m_outbox->recoverInterruptedPushes();
}

QCoro::Task<SyncRunSummary> SyncEngine::syncNow()
{
    SyncRunSummary summary;
    if (isStopped())
        co_return summary;
    co_await recoverInterruptedPushes();

    std::exception_ptr pullFailure;
    try {
        summary.pulled = co_await m_transport->pullLatest();
    } catch (...) {
        pullFailure = std::current_exception();
    }
    if (pullFailure) {
        if (const auto revoked = deviceRevocationOf(pullFailure)) {
            co_await handleRevocation(revoked->wipeRequired());
            // In field order this is one rejected, not offline and nothing pulled: the revocation
            // is reported as a result here, whereas one met while settling interrupted pushes is
            // raised.
            co_return SyncRunSummary{0, 0, 0, 1, false, 0};
        }
        if (isSyncHandOverError(pullFailure)) {
            stop();
            std::rethrow_exception(pullFailure);
        }
        // Offline ends the run before the outbox is touched, so no row is claimed or given a retry
        // for a server that could not be reached.
        if (isOfflineError(pullFailure))
            co_return SyncRunSummary{0, 0, 0, 0, true, 0};
        std::rethrow_exception(pullFailure);
    }

    const SyncRunSummary pushed = co_await pushOutbox();
    summary.accepted = pushed.accepted;
    summary.adjusted = pushed.adjusted;
    summary.conflicted = pushed.conflicted;
    summary.rejected = pushed.rejected;
    summary.offline = pushed.offline;
    // An offline push or a stop skips the re-read, which would need the server again.
    if (!isStopped() && !summary.offline)
        co_await rereadMarkedRecords();
    co_return summary;
}

QCoro::Task<SyncRunSummary> SyncEngine::pushOutbox(bool heedStop)
{
    SyncRunSummary summary;
    // At most 40 batches are claimed in one call; rows still due after that wait for another one.
    // With heedStop false the stop flag is ignored here and in the checks below.
    for (int batches = 0; !(heedStop && isStopped()) && batches < kMaxBatchesPerRun; ++batches) {
        // Selected and claimed in one transaction: after a stop the batch is wholly claimed (and
        // looked up by the next run) or not at all.
        const std::vector<db::SyncOutboxData> claimed = co_await m_outbox->claimPushBatch();
        if (claimed.empty() || (heedStop && isStopped()))
            break;

        QList<SyncPushResult> verdicts;
        std::exception_ptr pushFailure;
        try {
            verdicts = co_await m_transport->pushActions(claimed);
        } catch (...) {
            pushFailure = std::current_exception();
        }
        if (pushFailure) {
            if (const auto revoked = deviceRevocationOf(pushFailure)) {
                // Every claimed row gets its rejection stored before the handler runs, so none is
                // left marked as pushing. A batch of three adds 3 to rejected.
                SyncPushBatchOutcome outcome;
                for (const db::SyncOutboxData &row : claimed)
                    outcome.verdicts.append(revokedVerdictFor(row, revoked->wipeRequired()));
                co_await m_results->applyPushBatch(std::move(outcome));
                co_await handleRevocation(revoked->wipeRequired());
                summary.rejected += qint64(claimed.size());
                break;
            }
            if (isSyncHandOverError(pushFailure)) {
                // The claimed rows stay "pushing" until the next run looks them up.
                stop();
                std::rethrow_exception(pushFailure);
            }
            const bool offline = isOfflineError(pushFailure);
            const QString reason
                = offline ? kNetworkUnavailable : transportErrorReason(pushFailure);
            SyncPushBatchOutcome outcome;
            // All claimed rows share the one reason, because the failure concerns the request and
            // not a single action.
            for (const db::SyncOutboxData &row : claimed)
                outcome.retries.append({row.clientActionId, row.attemptCount, reason});
            co_await m_results->applyPushBatch(std::move(outcome));
            if (offline) {
                summary.offline = true;
                break;
            }
            // Unlike offline, another transport failure does not end the loop: the next batch is
            // claimed, within the batch limit.
            continue;
        }

        // Verdicts are matched by action id, not by position. If an id comes twice the later
        // verdict wins, and one for an id outside the batch is ignored, since the loop below walks
        // the claimed rows.
        QHash<QString, SyncPushResult> byAction;
        for (const SyncPushResult &verdict : verdicts)
            byAction.insert(verdict.clientActionId, verdict);
        SyncPushBatchOutcome outcome;
        // Empty means no row was refused for a revoked device; false means revoked without a wipe,
        // true with one.
        std::optional<bool> revokedWipe;
        for (const db::SyncOutboxData &row : claimed) {
            const auto found = byAction.constFind(row.clientActionId);
            if (found == byAction.constEnd()) {
                outcome.retries.append({row.clientActionId, row.attemptCount, kMissingPushResult});
                continue;
            }
            const SyncPushResult &verdict = *found;
            if (verdict.status == SyncPushStatus::retryLater) {
                outcome.retries.append({row.clientActionId, row.attemptCount, verdict.rawJson});
                continue;
            }
            outcome.verdicts.append(verdict);
            switch (verdict.status) {
                case SyncPushStatus::accepted:
                case SyncPushStatus::duplicateReplay:
                    ++summary.accepted;
                    break;
                case SyncPushStatus::adjusted:
                    ++summary.adjusted;
                    break;
                case SyncPushStatus::conflict:
                    ++summary.conflicted;
                    break;
                case SyncPushStatus::rejectedDeviceRevoked:
                    // One request for a wipe is enough: verdicts saying false, true, false leave
                    // true, whatever their order.
                    revokedWipe = revokedWipe.value_or(false) || wipeRequiredOf(verdict.rawJson);
                    ++summary.rejected;
                    break;
                case SyncPushStatus::rejectedValidation:
                case SyncPushStatus::rejectedPermission:
                    ++summary.rejected;
                    break;
                // Such rows have already left the loop as retries; the case keeps the switch
                // complete over the statuses it names.
                case SyncPushStatus::retryLater:
                    break;
            }
        }
        // Read before the outcome is moved into the call below, after which its lists can no
        // longer be relied on.
        const bool retryDue = !outcome.retries.isEmpty();
        // The whole batch in one transaction; the revocation is handled once it is stored.
        co_await m_results->applyPushBatch(std::move(outcome));
        if (revokedWipe)
            co_await handleRevocation(*revokedWipe);
        // One retry in the batch ends the push, even if the other rows were accepted. The
        // revocation is tested by itself because with heedStop false the stop it caused would not
        // end the loop.
        if (retryDue || (heedStop && isStopped()) || revokedWipe)
            break;
    }
    co_return summary;
}

// A wipe nobody pressed, met while the session may still send: whatever the outbox could send
// goes first, held back by no undo window and no retry time, so a payment taken offline reaches
// the server rather than going with the mirror. The wipe of an unlock's download comes while
// sync is off, so a stopped engine pushes too: a stop keeps the next run from starting, not the
// money from leaving.
QCoro::Task<> SyncEngine::pushBeforeWipe()
{
    co_await recoverInterruptedPushes();
    // Comes after the recovery, so rows that it puts back to be sent are covered as well.
    const qint64 released = co_await m_outbox->dueEveryUnsentAction();
    static_cast<void>(released);
    // The push still ends early when offline, on a due retry or at the batch limit, so returning
    // from here does not mean that the outbox is empty.
    const SyncRunSummary pushed = co_await pushOutbox(false);
    static_cast<void>(pushed);
}

QCoro::Task<> SyncEngine::rereadMarkedRecords()
{
    const bool marked = co_await m_outbox->recordsAwaitReread();
    if (!marked)
        co_return;
    std::exception_ptr failure;
    try {
        co_await m_transport->reread();
    } catch (...) {
        failure = std::current_exception();
    }
    // The re-read clears the marks it reached itself.
    if (!failure)
        co_return;
    // Not raised, so the run still returns the counts of the pushes already stored.
    if (const auto revoked = deviceRevocationOf(failure)) {
        co_await handleRevocation(revoked->wipeRequired());
        co_return;
    }
    if (isSyncHandOverError(failure)) {
        stop();
        std::rethrow_exception(failure);
    }
    // Unreachable now: the marks stay for the next run.
    if (isOfflineError(failure))
        co_return;
    std::rethrow_exception(failure);
}

QCoro::Task<qint64> SyncEngine::reconcileNow()
{
    if (isStopped())
        co_return 0;
    std::exception_ptr failure;
    try {
        co_return co_await m_transport->reconcile();
    } catch (...) {
        failure = std::current_exception();
    }
    // Every failure is raised from here, offline and hand-over included; a revocation only has its
    // handler awaited first.
    if (const auto revoked = deviceRevocationOf(failure))
        co_await handleRevocation(revoked->wipeRequired());
    std::rethrow_exception(failure);
}

QString SyncEngine::transportErrorReason(const std::exception_ptr &error)
{
    QString text = engineErrorText(error);
    // The pair goes first: replaced singly, a CR LF would leave two spaces instead of one.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // A text of 250 characters becomes 200 plus the ellipsis, so 201; the prefix and the type name
    // are not counted.
    if (text.size() > kReasonTextLimit)
        text = text.left(kReasonTextLimit) + QChar(0x2026);
    return QStringLiteral("transport_error:") + engineErrorTypeName(error) + u':' + text;
}

bool SyncEngine::wipeRequiredOf(const QString &rawJson)
{
    const auto decoded = json::tryParse(rawJson.toUtf8());
    if (!decoded || !decoded->is_object())
        return false;
    // The flag is accepted at the top, as in {"details":{"wipe_required":true}}, or with the same
    // object nested under "error". Text that does not parse to an object means no wipe.
    if (wipeFlagIn(*decoded))
        return true;
    const auto error = decoded->find("error");
    return error != decoded->end() && wipeFlagIn(*error);
}

}  // namespace navira
