#pragma once

#include "core/updates/desktop_update_service.h"
#include "foundation/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace navira {

enum class UpdateStatus { idle, checking, upToDate, available, downloading, installing, error };

struct UpdateUiState
{
    UpdateStatus status = UpdateStatus::idle;
    std::optional<UpdateInfo> manifest;
    std::optional<QString> message;

    friend bool operator==(const UpdateUiState &, const UpdateUiState &) = default;
};

// The state behind the settings screen's update control: runs the check and the installation
// and holds the texts the control shows. Only the newest operation's result is applied.
class UpdateController : public state::StateNotifier<UpdateUiState>
{
public:
    static constexpr const char *kCheckFailed = "به\u200Cروزرسانی بررسی نشد.";
    static constexpr const char *kVerificationFailed = "فایل به\u200Cروزرسانی سالم نبود و نصب نشد.";
    static constexpr const char *kInvalidManifest = "اطلاعات به\u200Cروزرسانی ناقص است.";
    static constexpr const char *kDownloadFailed = "به\u200Cروزرسانی دریافت نشد.";

    // `quitForUpdate` ends the process once the hand-off has started.
    UpdateController(std::shared_ptr<DesktopUpdateService> service,
                     std::function<QCoro::Task<>()> quitForUpdate);

    QCoro::Task<> check();
    // Does nothing without a manifest in the state.
    QCoro::Task<> installNow();

private:
    std::shared_ptr<DesktopUpdateService> m_service;
    std::function<QCoro::Task<>()> m_quitForUpdate;
    quint64 m_generation = 0;
};

}  // namespace navira
