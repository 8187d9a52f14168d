#include "plugins/linux/web_address_opener.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>

#include <QCoroFuture>

#include <memory>

namespace navira::plugins {

namespace {

enum class OpenerOutcome { failed, opened, stillRunning };

// The first of: the opener's exit, its failure to start, the end of the patience. Told through a
// future: the process object may outlive the wait, and nothing of the wait outlives the answer.
QFuture<OpenerOutcome> firstOutcome(QProcess *process, std::chrono::milliseconds patience)
{
    auto promise = std::make_shared<QPromise<OpenerOutcome>>();
    promise->start();
    const auto answer = [promise](OpenerOutcome outcome) {
        if (promise->isCanceled() || promise->future().isFinished())
            return;
        promise->addResult(outcome);
        promise->finish();
    };
    QObject::connect(
        process, &QProcess::finished, process, [answer](int exitCode, QProcess::ExitStatus status) {
            answer(status == QProcess::NormalExit && exitCode == 0 ? OpenerOutcome::opened
                                                                   : OpenerOutcome::failed);
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [answer](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                answer(OpenerOutcome::failed);
        });
    QTimer::singleShot(patience, process, [answer] { answer(OpenerOutcome::stillRunning); });
    return promise->future();
}

}  // namespace

QCoro::Task<bool> openWebAddress(QUrl url, QString opener, std::chrono::milliseconds patience)
{
    if (opener.isEmpty())
        opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        co_return QDesktopServices::openUrl(url);
    // Parented to the application: a browser in the opener's foreground outlives this call, and
    // the process object goes once it ends.
    auto *process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const QFuture<OpenerOutcome> outcome = firstOutcome(process, patience);
    process->start();
    const QPointer<QProcess> guard(process);
    const OpenerOutcome result = co_await outcome;
    // An opener that never started emits no "finished" to take it away.
    if (guard && guard->state() == QProcess::NotRunning)
        guard->deleteLater();
    co_return result != OpenerOutcome::failed;
}

}  // namespace navira::plugins
