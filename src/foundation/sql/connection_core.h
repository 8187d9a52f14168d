#pragma once

// Internal to this module: the state behind a Connection, shared with Statement. Includes the
// SQLite header, so nothing outside src/foundation/sql may include it.

#include "foundation/sql/committed_changes.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace navira::sql::detail {

// The idle statements prepared from one SQL text.
struct StatementSlot
{
    std::vector<sqlite3_stmt *> idle;
};

struct SqlTextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};

class ConnectionCore
{
public:
    ConnectionCore(sqlite3 *db, QString path);
    ~ConnectionCore();
    ConnectionCore(const ConnectionCore &) = delete;
    ConnectionCore &operator=(const ConnectionCore &) = delete;

    sqlite3 *db() const noexcept { return m_db; }
    const QString &path() const noexcept { return m_path; }

    // A statement for this SQL text: an idle one from the cache or a newly prepared one. slot is
    // set when the statement goes back to the cache on release.
    sqlite3_stmt *acquire(std::string_view sql, StatementSlot *&slot);
    void release(sqlite3_stmt *stmt, StatementSlot *slot) noexcept;

    // `ranWithBoundValues`: the failure came from running a statement with parameters, whose
    // values SQLite's own message might repeat.
    [[noreturn]] void throwError(int rc, const QString &sql, bool ranWithBoundValues = false) const;
    // Runs one statement without parameters to the end.
    void run(const char *sql);
    void close() noexcept;

    // Changed-table bookkeeping, driven by SQLite's hooks.
    // What is pending has the shape of what commits; a savepoint keeps a copy to go back to.
    CommittedChanges pendingChanges() const { return {m_pending, m_pendingKeys}; }
    void restorePendingChanges(CommittedChanges changes);
    CommittedChanges takeCommittedChanges();
    // See Connection::followKeys.
    void followKeys(const QString &table, const QStringList &columns);

    int transactionDepth = 0;
    int outstandingStatements = 0;
    // See Connection::setCommitGate.
    std::function<bool()> commitGate;

private:
    static void onUpdate(
        void *self, int op, const char *database, const char *table, sqlite3_int64);
    static int onCommit(void *self);
    static void onRollback(void *self);
    static void onPreupdate(void *self,
                            sqlite3 *db,
                            int op,
                            const char *database,
                            const char *table,
                            sqlite3_int64,
                            sqlite3_int64);
    static int onAuthorize(
        void *self, int action, const char *, const char *, const char *, const char *);

    // The slot last found for a text at one address. Callers that run one statement per row
    // hand the same text object every time (the typed layer builds each statement text once and
    // keeps it), so the text is found by its address and length and only confirmed by a compare,
    // instead of hashing hundreds of bytes of SQL for every row. A text that moved or changed
    // fails the compare and is looked up by its content.
    struct RecentText
    {
        const char *data = nullptr;
        std::size_t size = 0;
        const std::string *text = nullptr;
        StatementSlot *slot = nullptr;
    };

    StatementSlot *findSlot(std::string_view sql);

    static constexpr std::size_t kMaxCachedTexts = 256;
    static constexpr std::size_t kMaxIdlePerText = 4;
    static constexpr std::size_t kRecentTexts = 16;

    sqlite3 *m_db;
    QString m_path;
    std::unordered_map<std::string, StatementSlot, SqlTextHash, std::equal_to<>> m_cache;
    std::array<RecentText, kRecentTexts> m_recent{};
    QSet<QString> m_pending;
    QSet<QString> m_committed;
    // The followed tables by name: their column names and those columns' places in the table
    // (empty when a column was not found, and then every change of the table touches all keys).
    struct FollowedTable
    {
        QString name;
        QStringList columns;
        std::vector<int> places;
    };
    std::unordered_map<std::string, FollowedTable, SqlTextHash, std::equal_to<>> m_followed;
    QHash<QString, TableKeys> m_pendingKeys;
    QHash<QString, TableKeys> m_committedKeys;
    QByteArray m_dropping;    // the table whose DROP was just authorized
    QByteArray m_lastMarked;  // the table marked last, so a run of rows costs one compare each
};

}  // namespace navira::sql::detail
