/*
 * Supplies the process's print service with its outside parts: a folder, timers, a way to open the
 * browser and a message for when that fails. The service hands its launcher file to the URL
 * launcher; a false answer, or a true one after which the page is not fetched in time, brings up
 * the toast with the page's address.
 */
#include "core/printing/print_providers.h"

#include "core/config/secret_store.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_toast.h"
#include "foundation/platform/url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStandardPaths>

namespace navira {

namespace {

// A free coroutine keeps its parameters in its own frame, so the pointer and the address outlast
// the lambda call that starts it.
QCoro::Task<bool> openPrintAddress(platform::PlatformChannels *channels, QUrl address)
{
    // False makes the service show the toast at once and keep the job open.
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
        // No browser took the page: say so, with the address to open by hand.
        options.notOpened = [](const QUrl &address) {
            const QString text = address.toString(QUrl::FullyEncoded);
            DeskToastOptions toast;
            toast.title = QString::fromUtf8(PrivatePrintService::kOpenFailedMessage);
            toast.selectableMessage = true;
            // The address opens the printout to whoever reads it: never over the lock screen.
            toast.goesOnLock = true;
            // The toast may stay as long as the job can: 900 s, given as 900000 ms.
            toast.duration = std::chrono::duration_cast<std::chrono::milliseconds>(
                PrivatePrintService::kJobLifetime);
            toast.actions.push_back({QString::fromUtf8(PrivatePrintService::kCopyAddress), [text] {
                                         QGuiApplication::clipboard()->setText(text);
                                     }});
            // U+2066 and U+2069 keep the address left to right inside the Persian text; the copy
            // action takes it without them.
            DeskToastController::app().show(QString::fromUtf8(PrivatePrintService::kOpenByHand)
                                                + QLatin1Char('\n') + QChar(0x2066) + text
                                                + QChar(0x2069),
                                            DeskToastVariant::error,
                                            std::move(toast));
        };
        return std::make_shared<PrivatePrintService>(std::move(options));
    }};

}  // namespace navira
