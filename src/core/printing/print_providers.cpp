#include "core/printing/print_providers.h"

#include "core/config/secret_store.h"
#include "core/time/clinic_time_providers.h"
#include "foundation/platform/url_launcher.h"

#include <QStandardPaths>

namespace navira {

namespace {

QCoro::Task<bool> openPrintAddress(platform::PlatformChannels *channels, QUrl address)
{
    if (!channels)
        co_return false;
    platform::UrlLauncher launcher(*channels);
    co_return co_await launcher.launch(std::move(address));
}

}  // namespace

const state::Provider<std::shared_ptr<PrivatePrintService>> privatePrintServiceProvider{
    "privatePrintServiceProvider", [](state::Ref &ref) {
        PrivatePrintOptions options;
        options.supportFolder = [] {
            return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        };
        options.timers = ref.read(timerSourceProvider);
        platform::PlatformChannels *channels = ref.read(platformChannelsProvider);
        options.openBrowser = [channels](QUrl address) {
            return openPrintAddress(channels, std::move(address));
        };
        return std::make_shared<PrivatePrintService>(std::move(options));
    }};

}  // namespace navira
