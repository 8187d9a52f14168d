#pragma once

#include "foundation/platform/channel_names.h"
#include "foundation/time/timer_source.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace navira {

struct PrivatePrintOptions
{
    // The application support folder; jobs live under its "print_jobs".
    std::function<QString()> supportFolder;
    // Runs each job's expiry.
    std::shared_ptr<TimerSource> timers;
    // Opens the job's launcher file (a file:// address) in the default browser: true when the
    // system took it.
    std::function<QCoro::Task<bool>(QUrl)> openBrowser;
    // Told the page's address when no browser fetched the page: the system refused the address,
    // or took it and nothing asked for the page within kOpenGrace (no browser installed). The
    // job then stays until its lifetime ends, so the address can be opened by hand. Without
    // it, a refused address fails the print and removes the job.
    std::function<void(QUrl)> notOpened;
};

// Prints a feature's HTML page without a print engine of our own: the page is held in memory
// (its job folder on the disk holds an empty marker file, never the page), served exactly once
// from 127.0.0.1 behind an unguessable address and opened in the default browser, where a script
// added to the page opens the print dialog. The browser is handed a launcher file of the job's
// owner-only folder that sends it on to the address: the address never passes through a command
// line, which other users of the machine can read. The launcher goes with the job's folder.
//
// A job ends at the first of: its page served once, kJobLifetime passed, its browser not
// opened, clearPrivatePrintJobs. Everything runs on the owning thread's event loop; creation and
// clearing finish without waiting, so neither can see the other half done.
class PrivatePrintService
{
public:
    static constexpr const char *kOpenFailedMessage = "پنجرهٔ چاپ باز نشد.";
    static constexpr const char *kOpenByHand = "این نشانی را در یک مرورگر باز کنید:";
    static constexpr const char *kCopyAddress = "کپی نشانی";
    static constexpr std::chrono::seconds kJobLifetime{900};
    static constexpr std::chrono::seconds kOpenGrace{20};
    // The URL launcher opens the launcher page only where these names put it.
    static constexpr const char *kJobsFolderName = platform::kPrintJobsFolderName;
    static constexpr const char *kPageFileName = "print.html";
    static constexpr const char *kLauncherFileName = platform::kPrintLauncherFileName;

    explicit PrivatePrintService(PrivatePrintOptions options);
    ~PrivatePrintService();

    PrivatePrintService(const PrivatePrintService &) = delete;
    PrivatePrintService &operator=(const PrivatePrintService &) = delete;

    // The job's marker file. Fails with DeskStateException(kOpenFailedMessage) when the browser
    // could not be opened (the job is gone then); folder, file and server failures pass through
    // with whatever of the job existed removed.
    QCoro::Task<QString> openPrivatePrintHtml(QString html);

    // Closes every job and deletes every "print_jobs" folder in use, plus the one under
    // `supportFolder` when given (start-up passes it, so folders of an ended process go too).
    void clearPrivatePrintJobs(const std::optional<QString> &supportFolder = std::nullopt);

    std::size_t activeJobCount() const;

    // The page with the print script before its first "</body>"; unchanged without one.
    static QString withPrintScript(const QString &html);

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace navira
