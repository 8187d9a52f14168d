/*
 * Runs the update check and the installation as coroutines and turns each outcome or exception
 * into one UI state. An operation takes a new generation number, shows its progress state, awaits
 * the service and publishes its result if no later operation has begun. A successful hand-off is
 * the exception: it is always published, and then the process is asked to quit.
 */
#include "core/updates/update_controller.h"

#include <QPointer>

namespace navira {

namespace {

UpdateUiState updateErrorState(std::optional<UpdateInfo> manifest, const char *message)
{
    return {UpdateStatus::error, std::move(manifest), QString::fromUtf8(message)};
}

}  // namespace

UpdateController::UpdateController(std::shared_ptr<DesktopUpdateService> service,
                                   std::function<QCoro::Task<>()> quitForUpdate)
    : StateNotifier<UpdateUiState>(UpdateUiState{})
    , m_service(std::move(service))
    , m_quitForUpdate(std::move(quitForUpdate))
{}

QCoro::Task<> UpdateController::check()
{
    // If check() takes 1 and installNow() then takes 2, the check finds 1 != 2 on finishing and
    // drops its result.
    const quint64 generation = ++m_generation;
    QPointer<UpdateController> self(this);
    // The local copy keeps the service alive during the await, even if this controller is
    // destroyed meanwhile.
    auto service = m_service;
    setState({UpdateStatus::checking, std::nullopt, std::nullopt});
    UpdateUiState next;
    try {
        UpdateInfo info = co_await service->checkForUpdate();
        if (info.updateAvailable && info.isInstallable())
            next = {UpdateStatus::available, std::move(info), std::nullopt};
        else
            next = {UpdateStatus::upToDate, std::nullopt, std::nullopt};
    } catch (...) {
        next = updateErrorState(std::nullopt, kCheckFailed);
    }
    // The pointer is tested first, because m_generation may only be read while the controller
    // still exists.
    if (self && generation == m_generation)
        setState(std::move(next));
}

QCoro::Task<> UpdateController::installNow()
{
    if (!state().manifest)
        co_return;
    // Copied, because setState below replaces the state that holds it. Error states keep the
    // manifest too, so the installation can be tried again without a new check.
    const UpdateInfo manifest = *state().manifest;
    const quint64 generation = ++m_generation;
    QPointer<UpdateController> self(this);
    auto service = m_service;
    setState({UpdateStatus::downloading, manifest, std::nullopt});
    UpdateUiState next;
    try {
        const UpdateInstallOutcome outcome = co_await service->downloadVerifyAndInstall(manifest);
        switch (outcome) {
            case UpdateInstallOutcome::installing:
                next = {UpdateStatus::installing, manifest, std::nullopt};
                break;
            case UpdateInstallOutcome::verificationFailed:
                next = updateErrorState(manifest, kVerificationFailed);
                break;
            case UpdateInstallOutcome::invalidManifest:
                next = updateErrorState(manifest, kInvalidManifest);
                break;
        }
    } catch (const UpdateInstallUnsupportedException &unsupported) {
        next = {UpdateStatus::error, manifest, unsupported.message()};
    } catch (...) {
        next = updateErrorState(manifest, kDownloadFailed);
    }
    if (!self)
        co_return;
    // Once the hand-off runs, its script waits for this process to end, whatever was asked
    // meanwhile.
    const bool quit = next.status == UpdateStatus::installing;
    if (quit || generation == m_generation)
        setState(std::move(next));
    if (quit && m_quitForUpdate)
        co_await m_quitForUpdate();
}

}  // namespace navira
