#include "core/printing/private_print_service.h"

#include "core/errors/desk_exception.h"
#include "foundation/crypto/base64.h"
#include "foundation/crypto/secure_random.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <stdexcept>

namespace navira {

namespace {

constexpr qsizetype kPrintTokenBytes = 32;
// A browser's request head is far smaller; anything longer is not one of ours.
constexpr qsizetype kMaxPrintRequestHead = 16 * 1024;

const QByteArray kPrintNotFound
    = QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

struct PrintRequestHead
{
    QByteArray method;
    QByteArray target;
    std::optional<QByteArray> host;
    bool hostRepeated = false;
};

std::optional<PrintRequestHead> parsePrintRequestHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return std::nullopt;
    PrintRequestHead parsed{requestLine[0], requestLine[1], std::nullopt, false};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        if (line.left(colon).trimmed().toLower() != "host")
            continue;
        if (parsed.host)
            parsed.hostRepeated = true;
        parsed.host = line.mid(colon + 1).trimmed();
    }
    return parsed;
}

}  // namespace

// The launcher: a page of the job's private folder that sends the browser on to the address.
// The address carries the job's one-time token; a program's command line is readable by other
// users of the machine, a file of this user's own folder is not, so the browser is handed the
// file. The address holds an IP, a port and a base64url token; it is escaped all the same.
QByteArray launcherHtml(const QUrl &address)
{
    const QByteArray target = address.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8();
    return QByteArrayLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"referrer\" content=\"no-referrer\">"
               "<meta http-equiv=\"refresh\" content=\"0;url=")
           + target + QByteArrayLiteral("\"></head><body><script>location.replace(\"") + target
           + QByteArrayLiteral("\");</script></body></html>");
}

struct PrintJob
{
    QString folder;
    QString file;
    // What the browser is given: the launcher file in the job's folder, owner-only.
    QUrl launcher;
    QByteArray path;       // "/" + token
    QByteArray authority;  // "127.0.0.1:" + port
    // The page itself stays in memory: it carries patients' names and payments, and nothing of
    // that is written to the disk in clear.
    QByteArray page;
    std::unique_ptr<QTcpServer> server;
    ScopedTimer expiry;
    ScopedTimer openCheck;
    bool closed = false;
};

struct PrivatePrintService::Impl : std::enable_shared_from_this<Impl>
{
    PrivatePrintOptions options;
    std::map<QString, std::shared_ptr<PrintJob>> activeJobs;  // by page file
    std::set<QString> printRoots;

    QString registerRoot(const QString &supportFolder)
    {
        const QString root = QFileInfo(QDir(supportFolder).filePath(QLatin1String(kJobsFolderName)))
                                 .absoluteFilePath();
        printRoots.insert(root);
        return root;
    }

    // Dispose: the first close of a job; later ones find it closed.
    void close(const std::shared_ptr<PrintJob> &job)
    {
        if (job->closed)
            return;
        job->closed = true;
        job->expiry.cancel();
        job->openCheck.cancel();
        if (job->server) {
            // Connections still waiting belong to the server and go with it.
            job->server->close();
            job->server.reset();
        }
        if (!job->folder.isEmpty())
            QDir(job->folder).removeRecursively();
        const auto found = activeJobs.find(job->file);
        if (found != activeJobs.end() && found->second == job)
            activeJobs.erase(found);
    }

    std::shared_ptr<PrintJob> create(const QString &html, QUrl &address)
    {
        const QString root = registerRoot(options.supportFolder());
        if (!QDir().mkpath(root))
            throw std::runtime_error("the print jobs folder could not be created");
        QFile::setPermissions(
            root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        auto job = std::make_shared<PrintJob>();
        QTemporaryDir folder(QDir(root).filePath(QLatin1String(platform::kPrintJobFolderPrefix)
                                                 + QStringLiteral("XXXXXX")));
        if (!folder.isValid())
            throw std::runtime_error("a print job folder could not be created");
        folder.setAutoRemove(false);
        job->folder = folder.path();
        job->file = QDir(job->folder).filePath(QLatin1String(kPageFileName));
        activeJobs[job->file] = job;
        try {
            // The job's file marks the job on the disk (start-up clears what an ended process
            // left) and holds nothing of the page.
            QFile file(job->file);
            if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw std::runtime_error("the print page could not be written");
            file.close();
            job->page = withPrintScript(html).toUtf8();

            job->server = std::make_unique<QTcpServer>();
            if (!job->server->listen(QHostAddress::LocalHost, 0))
                throw std::runtime_error("the print server could not be started");
            const QString token = crypto::toBase64Url(crypto::secureRandomBytes(kPrintTokenBytes),
                                                      crypto::Base64Padding::Keep);
            job->path = "/" + token.toLatin1();
            job->authority = "127.0.0.1:" + QByteArray::number(job->server->serverPort());
            address = QUrl(QStringLiteral("http://") + QString::fromLatin1(job->authority)
                           + QString::fromLatin1(job->path));
            const QString launcherPath
                = QDir(job->folder).filePath(QLatin1String(kLauncherFileName));
            QFile launcher(launcherPath);
            if (!launcher.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                || launcher.write(launcherHtml(address)) < 0 || !launcher.flush())
                throw std::runtime_error("the print launcher could not be written");
            launcher.close();
            job->launcher = QUrl::fromLocalFile(launcherPath);

            std::weak_ptr<Impl> weakSelf = weak_from_this();
            std::weak_ptr<PrintJob> weakJob = job;
            QObject::connect(job->server.get(),
                             &QTcpServer::newConnection,
                             job->server.get(),
                             [weakSelf, weakJob] {
                                 auto self = weakSelf.lock();
                                 auto current = weakJob.lock();
                                 if (self && current)
                                     self->accept(current);
                             });
            job->expiry = ScopedTimer(*options.timers,
                                      options.timers->singleShot(kJobLifetime, [weakSelf, weakJob] {
                                          auto self = weakSelf.lock();
                                          auto current = weakJob.lock();
                                          if (self && current)
                                              self->close(current);
                                      }));
        } catch (...) {
            close(job);
            throw;
        }
        return job;
    }

    void accept(const std::shared_ptr<PrintJob> &job)
    {
        while (job->server && job->server->hasPendingConnections()) {
            QTcpSocket *socket = job->server->nextPendingConnection();
            std::weak_ptr<Impl> weakSelf = weak_from_this();
            std::weak_ptr<PrintJob> weakJob = job;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [weakSelf, weakJob, socket] {
                auto self = weakSelf.lock();
                auto current = weakJob.lock();
                if (self && current && !current->closed)
                    self->read(current, socket);
            });
        }
    }

    void read(const std::shared_ptr<PrintJob> &job, QTcpSocket *socket)
    {
        QByteArray buffered = socket->property("navira_head").toByteArray() + socket->readAll();
        const qsizetype end = buffered.indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffered.size() > kMaxPrintRequestHead) {
                socket->disconnect();
                socket->write(kPrintNotFound);
                socket->disconnectFromHost();
                return;
            }
            socket->setProperty("navira_head", buffered);
            return;
        }
        socket->disconnect();
        const auto head = parsePrintRequestHead(buffered.left(end));
        const bool ours = head && !head->hostRepeated && head->method == "GET"
                          && head->target == job->path && head->host == job->authority;
        if (!ours) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(kPrintNotFound);
            socket->disconnectFromHost();
            return;
        }
        // The answer outlives the job's server, which goes right after it.
        socket->setParent(nullptr);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (!job->page.isEmpty()) {
            const QByteArray page = job->page;
            socket->write(QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                                            "Content-Type: text/html; charset=utf-8\r\n"
                                            "Cache-Control: no-store\r\n"
                                            "Referrer-Policy: no-referrer\r\n"
                                            "Connection: close\r\n"
                                            "Content-Length: ")
                          + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            socket->disconnectFromHost();
        } else {
            socket->abort();
            socket->deleteLater();
        }
        // Served once: a reload or a second tab finds nothing.
        close(job);
    }
};

PrivatePrintService::PrivatePrintService(PrivatePrintOptions options)
    : m_impl(std::make_shared<Impl>())
{
    m_impl->options = std::move(options);
}

PrivatePrintService::~PrivatePrintService()
{
    // Folders of jobs still open stay for the next start-up's clearing, like after a crash;
    // their servers stop with the process's state here.
    for (const auto &[file, job] : m_impl->activeJobs) {
        job->expiry.cancel();
        job->server.reset();
    }
}

QString PrivatePrintService::withPrintScript(const QString &html)
{
    static const QString kBodyEnd = QStringLiteral("</body>");
    QString out = html;
    const qsizetype at = out.indexOf(kBodyEnd);
    if (at >= 0)
        out.insert(
            at,
            QStringLiteral(
                "<script>window.addEventListener(\"load\",window.print,{once:true});</script>"));
    return out;
}

QCoro::Task<QString> PrivatePrintService::openPrivatePrintHtml(QString html)
{
    const std::shared_ptr<Impl> impl = m_impl;
    QUrl address;
    const std::shared_ptr<PrintJob> job = impl->create(html, address);
    bool opened = false;
    try {
        opened = co_await impl->options.openBrowser(job->launcher);
    } catch (...) {
        opened = false;
    }
    if (!opened && !impl->options.notOpened) {
        impl->close(job);
        throw DeskStateException(QString::fromUtf8(kOpenFailedMessage));
    }
    if (!opened) {
        impl->options.notOpened(address);
    } else if (impl->options.notOpened && impl->options.timers) {
        // A system without a browser still takes the address; the page not being asked for
        // tells.
        const std::weak_ptr<PrintJob> weakJob = job;
        const std::weak_ptr<Impl> weakImpl = impl;
        job->openCheck = ScopedTimer(
            *impl->options.timers,
            impl->options.timers->singleShot(kOpenGrace, [weakImpl, weakJob, address] {
                const auto self = weakImpl.lock();
                const auto current = weakJob.lock();
                if (self && current && !current->closed && self->options.notOpened)
                    self->options.notOpened(address);
            }));
    }
    // A copy: the job keeps its own path until it closes.
    const QString file = job->file;
    co_return file;
}

void PrivatePrintService::clearPrivatePrintJobs(const std::optional<QString> &supportFolder)
{
    if (supportFolder)
        m_impl->registerRoot(*supportFolder);
    std::vector<std::shared_ptr<PrintJob>> snapshot;
    for (const auto &[file, job] : m_impl->activeJobs)
        snapshot.push_back(job);
    for (const auto &job : snapshot)
        m_impl->close(job);
    for (const QString &root : m_impl->printRoots) {
        QDir folder(root);
        if (folder.exists())
            folder.removeRecursively();
    }
}

std::size_t PrivatePrintService::activeJobCount() const
{
    return m_impl->activeJobs.size();
}

}  // namespace navira
