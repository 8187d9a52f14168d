/*
 * Keeps a small JSON file of sync facts, with every read and write running as a job on a pool of
 * one thread. A write resolves the folder, fills in a missing last sync time from the stored file,
 * writes a sibling file and renames it over the real one; the store then signals the facts as
 * written. A watcher gets those signals plus one initial read. Failures travel as empty optionals,
 * so a caller of write() is not told whether the file changed.
 */
#include "core/sync_engine/sync_facts_store.h"

#include "core/db/utc_iso_text.h"
#include "core/platform/file_sync.h"
#include "core/platform/private_files.h"
#include "foundation/json/json.h"
#include "foundation/state/guarded_task.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>

namespace navira {

namespace {

// Appended to the full path, so the temporary file sits in the same folder as the real one and the
// rename never has to cross file systems.
constexpr char kNextSuffix[] = ".next";

// The resolver is the caller's code and runs inside a writer job; whatever it throws becomes an
// empty result here, so the job ends normally and the awaiting coroutine sees no exception.
std::optional<QString> factsFolderOf(const std::function<QString()> &supportFolder)
{
    try {
        return supportFolder();
    } catch (...) {
        return std::nullopt;
    }
}

QString factsPathIn(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(SyncFactsStore::kFileName));
}

// A missing file, a failed read and text that does not decode all give the same empty result.
std::optional<SyncFacts> readFactsFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // readAll() returns the bytes it got even when it stopped on an error, so the error state is
    // checked before a partial text can be decoded.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return SyncFactsStore::decode(text);
}

bool syncToDisk(QFile &file)
{
    // QFile keeps its own buffer; without the flush, syncing the handle would miss the bytes still
    // held there.
    if (!file.flush())
        return false;
    return platform::syncFileToDisk(file.handle());
}

std::filesystem::path factsFsPath(const QString &path)
{
    // Going through UTF-16 lets the path class convert to the platform's own encoding, so a folder
    // name outside Latin letters survives.
    return std::filesystem::path(path.toStdU16String());
}

// One write, on the writer's thread: the facts as written, or none when any step failed.
std::optional<SyncFacts> writeFactsFile(const std::function<QString()> &supportFolder,
                                        SyncFacts facts)
{
    const auto folder = factsFolderOf(supportFolder);
    if (!folder || !platform::makePrivateFolder(*folder))
        return std::nullopt;
    const QString path = factsPathIn(*folder);
    // Reading the old file here cannot race with another write, because both steps belong to one
    // job on the single writer thread.
    if (!facts.lastSyncAt) {
        // A missing time never erases a stored one.
        if (const auto stored = readFactsFile(path))
            facts.lastSyncAt = stored->lastSyncAt;
    }
    const QString next = path + QLatin1String(kNextSuffix);
    {
        // The inner scope closes the file before the rename. Truncate discards what an interrupted
        // earlier write may have left under this name.
        QFile file(next);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        // Done before the text goes in, so the facts are not written to a file that still has
        // default permissions.
        platform::keepFilePrivate(file);
        const QByteArray text = SyncFactsStore::encode(facts);
        // A short write or a failed sync returns ahead of the rename, which leaves the real file
        // untouched.
        if (file.write(text) != text.size() || !syncToDisk(file))
            return std::nullopt;
    }
    std::error_code error;
    // This rename replaces an existing target, which QFile::rename refuses to do; the error_code
    // form reports failure without throwing.
    std::filesystem::rename(factsFsPath(next), factsFsPath(path), error);
    if (error)
        return std::nullopt;
    return facts;
}

// Text that parses as a date-time: with a zone or "Z" as given, without one as local time.
std::optional<Instant> factsInstantOf(const QString &text)
{
    if (const auto instant = Instant::parseIso(text))
        return instant;
    const QDateTime local = QDateTime::fromString(text, Qt::ISODateWithMs);
    return Instant::fromDateTime(local);
}

// A missing or null count is 0, and a fraction is cut towards zero: 3.9 gives 3. Text, booleans,
// arrays and objects give none, which the caller can tell from 0.
std::optional<qint64> factsCountOf(const json::Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return 0;
    if (found->is_number_integer())
        return found->get<qint64>();
    if (found->is_number_float()) {
        const double value = std::trunc(found->get<double>());
        if (!std::isfinite(value))
            return std::nullopt;
        return qint64(value);
    }
    return std::nullopt;
}

std::optional<SyncFacts> readFactsIn(const std::function<QString()> &supportFolder)
{
    const auto folder = factsFolderOf(supportFolder);
    if (!folder)
        return std::nullopt;
    return readFactsFile(factsPathIn(*folder));
}

// One subscription's state. The Subscription holds the sole lasting owner and the callbacks hold
// weak pointers, so dropping the Subscription runs the destructor and cuts the connection.
struct FactsWatch
{
    SyncFactsStore::Listener listener;
    QMetaObject::Connection connection;
    bool delivered = false;

    ~FactsWatch() { QObject::disconnect(connection); }
};

// Queued behind the writes, it does nothing but mark their end.
void writerQueueMark() {}

}  // namespace

SyncFactsStore::SyncFactsStore(std::function<QString()> supportFolder, QObject *parent)
    : QObject(parent), m_supportFolder(std::move(supportFolder))

{
    m_writer.setMaxThreadCount(1);
}

SyncFactsStore::~SyncFactsStore()
{
    // Jobs run the store's queued work, so the pool is emptied before the members go.
    m_writer.waitForDone();
}

QCoro::Task<> SyncFactsStore::write(SyncFacts facts)
{
    // One writer thread takes the jobs in the order they were queued, each after the one before
    // it has finished, whatever became of it.
    QFuture<std::optional<SyncFacts>> written
        = QtConcurrent::run(&m_writer, writeFactsFile, m_supportFolder, facts);
    // The store may be destroyed or disposed of while the write runs, so both are checked after
    // the wait and not before it.
    QPointer<SyncFactsStore> self(this);
    const std::optional<SyncFacts> result = co_await written;
    if (self && result && !self->m_disposed)
        emit self->factsWritten(*result);
}

QCoro::Task<std::optional<SyncFacts>> SyncFactsStore::read()
{
    co_return co_await QtConcurrent::run(&m_writer, readFactsIn, m_supportFolder);
}

QCoro::Task<> SyncFactsStore::drain()
{
    // The writer's one thread ends the jobs in order, and each end is heard on this thread in
    // the order it came: an empty job queued last is heard after every write before it.
    QFuture<void> last = QtConcurrent::run(&m_writer, writerQueueMark);
    co_await last;
}

state::Subscription SyncFactsStore::watch(Listener listener)
{
    auto watch = std::make_shared<FactsWatch>();
    watch->listener = std::move(listener);
    std::weak_ptr<FactsWatch> weak = watch;
    // Connected before the read is queued, so a write that ends while the read is pending is still
    // heard.
    watch->connection
        = connect(this, &SyncFactsStore::factsWritten, this, [weak](const SyncFacts &f) {
              if (const auto alive = weak.lock()) {
                  alive->delivered = true;
                  alive->listener(f);
              }
          });
    // The stored value is passed on even when it is none, which tells the listener that there is
    // no readable file.
    state::runGuarded(this, read(), [weak](std::optional<SyncFacts> stored) {
        const auto alive = weak.lock();
        if (alive && !alive->delivered) {
            alive->delivered = true;
            alive->listener(stored);
        }
    });
    return state::Subscription(std::shared_ptr<void>(watch));
}

void SyncFactsStore::dispose()
{
    // write() looks at this flag once its job has ended, so a write already under way goes
    // unannounced too.
    m_disposed = true;
}

QByteArray SyncFactsStore::encode(const SyncFacts &facts)
{
    json::Json object = json::Json::object();
    object["last_sync_at"] = facts.lastSyncAt
                                 ? json::Json(json::utf8(db::utcIsoText(*facts.lastSyncAt)))
                                 : json::Json();
    object["pending_count"] = facts.pendingCount;
    object["conflict_count"] = facts.conflictCount;
    object["rejected_count"] = facts.rejectedCount;
    return json::dumpBytes(object);
}

std::optional<SyncFacts> SyncFactsStore::decode(const QByteArray &text)
{
    const auto parsed = json::tryParse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto pending = factsCountOf(*parsed, "pending_count");
    const auto conflicts = factsCountOf(*parsed, "conflict_count");
    const auto rejected = factsCountOf(*parsed, "rejected_count");
    // A malformed pending or conflict count rejects the whole file, while a malformed rejected
    // count just reads as 0.
    if (!pending || !conflicts)
        return std::nullopt;
    SyncFacts facts;
    facts.pendingCount = *pending;
    facts.conflictCount = *conflicts;
    facts.rejectedCount = rejected.value_or(0);
    // encode() writes null when there is no last sync; null is not a string, so the time stays
    // empty.
    const auto last = parsed->find("last_sync_at");
    if (last != parsed->end() && last->is_string())
        facts.lastSyncAt = factsInstantOf(json::qstring(last->get<std::string>()));
    return facts;
}

}  // namespace navira
