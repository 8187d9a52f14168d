#pragma once

#include "foundation/state/subscription.h"
#include "foundation/time/instant.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace navira {

// Facts about the workstation's sync kept outside the encrypted mirror, for the lock
// screen, the settings and the rebuild of a lost mirror.
struct SyncFacts
{
    std::optional<Instant> lastSyncAt;
    qint64 pendingCount = 0;
    qint64 conflictCount = 0;
    // Actions the server refused, still to be reviewed; 0 in a file written before it was kept.
    qint64 rejectedCount = 0;

    friend bool operator==(const SyncFacts &, const SyncFacts &) = default;
};

// Owns "desk_sync_facts_v1.json" in the application support folder. Writes run one at a time in
// the order requested, off the UI thread; each replaces the file whole (the text goes to a
// ".next" file, flushed to disk, then renamed over the file), so a reader sees the old or the new
// facts, never a mix. Neither writes nor reads ever fail: a write that cannot finish leaves the
// previous file, a file that cannot be read reads as none.
class SyncFactsStore : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kFileName = "desk_sync_facts_v1.json";

    using Listener = std::function<void(const std::optional<SyncFacts> &)>;

    // `supportFolder` resolves the application support folder; what it throws counts as a
    // failed write or an unreadable file.
    explicit SyncFactsStore(std::function<QString()> supportFolder, QObject *parent = nullptr);
    // Waits for the writes already queued.
    ~SyncFactsStore() override;

    // Queues one write behind the others and completes when it has ended, written or not. Facts
    // without a last sync keep the time the file already holds.
    QCoro::Task<> write(SyncFacts facts);
    // Runs after the writes already requested, so it sees the file they leave.
    QCoro::Task<std::optional<SyncFacts>> read();
    // Completes once the writes already requested have ended and their writers have heard so.
    QCoro::Task<> drain();
    // Every written value from now on, and the file's value unless a written one came first (a
    // stale stored value never follows a fresher written one). Dropping the subscription stops
    // the deliveries.
    state::Subscription watch(Listener listener);
    // Ends the deliveries of written facts; later writes still replace the file.
    void dispose();

    // The file's text for the facts: compact JSON, keys in a fixed order.
    static QByteArray encode(const SyncFacts &facts);
    // None for text that is not a JSON object or holds a count that is not a number.
    static std::optional<SyncFacts> decode(const QByteArray &text);

signals:
    void factsWritten(const navira::SyncFacts &facts);

private:
    std::function<QString()> m_supportFolder;
    QThreadPool m_writer;
    bool m_disposed = false;
};

}  // namespace navira
