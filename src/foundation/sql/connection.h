#pragma once

#include "foundation/sql/committed_changes.h"
#include "foundation/sql/sql_error.h"
#include "foundation/sql/statement.h"
#include "foundation/sql/value.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

struct sqlite3;

namespace navira::sql {

namespace detail {
class ConnectionCore;
}

// SQL text handed to a connection: a UTF-8 literal, a std::string / std::string_view or a QString.
class SqlText
{
public:
    SqlText(const char *utf8) : m_view(utf8) {}
    SqlText(std::string_view utf8) : m_view(utf8) {}
    SqlText(const std::string &utf8) : m_view(utf8) {}
    SqlText(const QString &text)
        : m_owned(text.toUtf8())
        , m_view(m_owned.constData(), static_cast<std::size_t>(m_owned.size()))
    {}
    SqlText(const SqlText &) = delete;
    SqlText &operator=(const SqlText &) = delete;

    std::string_view view() const noexcept { return m_view; }

private:
    QByteArray m_owned;
    std::string_view m_view;
};

// One open SQLite database (the cipher build). Not thread-safe: one thread at a time uses it; in
// the application that is the database worker's thread.
//
// Changed tables: every row written to a table (by a statement or by a trigger) marks the table;
// the marks of a transaction (or of a statement run outside one) move to the committed set when it
// commits and are dropped when it rolls back, and a rolled-back savepoint drops the marks made
// since it began. Writes to a full-text table show up as its shadow tables ("notes_fts_data",
// "notes_fts_content", ...), not as the virtual table itself: callers that watch tables filter or
// map those names. Tables named "sqlite_..." are left out. Tables declared WITHOUT ROWID are never
// marked (SQLite reports no row changes for them).
class Connection
{
public:
    static constexpr const char *kInMemory = ":memory:";

    // Opens the file, creating it when missing; ":memory:" opens a private in-memory database.
    explicit Connection(const QString &path);
    // Opens the file and keys it with a passphrase (see applyKey).
    Connection(const QString &path, const QString &key);
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    // Keys the database with "PRAGMA key" and proves the key with a read of the schema: a wrong
    // key fails here with SQLITE_NOTADB instead of at some later statement. Neither the key nor
    // the statement that carries it is kept or appears in an error.
    void applyKey(const QString &key);

    // Finalizes cached statements and closes the file; nothing is left open. Idempotent.
    void close() noexcept;
    bool isOpen() const noexcept;
    QString path() const;

    // A prepared statement for one SQL statement, taken from a small cache keyed by its text.
    Statement prepare(const SqlText &sql);
    // prepare() with the arguments bound to parameters 1, 2, ...; step it to read rows.
    template<typename... Args>
    Statement query(const SqlText &sql, const Args &...args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        return statement;
    }
    // Runs one statement to the end, skipping rows. Returns the rows it changed when it is an
    // INSERT, UPDATE or DELETE.
    template<typename... Args>
    qint64 execute(const SqlText &sql, const Args &...args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        statement.run();
        return changes();
    }
    // The first column of the first row, or nothing when there is no row (for example
    // "PRAGMA journal_mode = WAL" answers Value("wal")).
    template<typename... Args>
    std::optional<Value> queryValue(const SqlText &sql, const Args &...args)
    {
        Statement statement = prepare(sql);
        statement.bindAll(args...);
        if (!statement.step())
            return std::nullopt;
        return statement.value(0);
    }
    // Runs a script of statements without parameters (DDL), one after the other.
    void exec(const SqlText &script);

    // Runs fn(*this) in a transaction: BEGIN IMMEDIATE at the outermost level, a SAVEPOINT when
    // nested. Commits (or releases) when fn returns; rolls back (or back to the savepoint) when fn
    // throws, and rethrows. A caught failure of a nested call undoes only the nested part. At the
    // outermost level a transaction opened some other way (exec("BEGIN ...")) is not joined:
    // SqlError (SQLITE_MISUSE) instead.
    template<typename Fn>
    auto transaction(Fn &&fn) -> std::invoke_result_t<Fn &, Connection &>;

    // Asked before every commit, of a transaction or of a statement run outside one; false
    // turns that commit into a rollback and the statement fails (SQLITE_CONSTRAINT_COMMITHOOK).
    // Lets a test end a writer at a chosen commit as if the process had stopped there. Unset
    // (always, in the application) every commit goes ahead. Called on the connection's thread.
    void setCommitGate(std::function<bool()> gate);

    // A deterministic SQL function of one text argument for this connection (NULL gives NULL),
    // so a statement can compare texts in a form only our own code knows how to make (a search
    // key, a collation key). A function of the same name is replaced. `text` returns text,
    // `bytes` a blob: blobs order byte by byte, so a collation key sorts with ORDER BY.
    void defineTextFunction(const char *name, std::function<QString(QStringView)> text);
    void defineBlobFunction(const char *name, std::function<QByteArray(QStringView)> bytes);

    // Pages this connection had to read from the file because its page cache lacked them, and
    // the bytes its page cache holds now (sqlite3_db_status).
    qint64 pageCacheMisses() const noexcept;
    qint64 pageCacheBytes() const noexcept;

    // The bare SQLite handle, for benchmarks that run the same SQL through the bare interface on
    // the same connection as their floor. Nothing else uses it: every statement of the desk goes
    // through this class.
    sqlite3 *nativeHandle() const noexcept;

    bool inTransaction() const noexcept;
    // Rolls back whatever transaction is open, however it was begun; true when there was one.
    bool rollbackOpenTransaction();
    qint64 lastInsertRowId() const noexcept;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    qint64 changes() const noexcept;

    // The tables changed by transactions committed since the last call; empties the set.
    QSet<QString> takeCommittedTables();
    // The same with the keys touched in followed tables; empties both.
    CommittedChanges takeCommittedChanges();

    // From now on, every row that a change of `table` inserts, updates or deletes adds the values
    // that `columns` held before and after the change to the pending keys of the table (see
    // CommittedChanges); they commit and roll back with the table marks. Every writer is covered
    // (typed writes, plain SQL, triggers), so no writer has to report keys. Call it once the
    // table exists; a column the table lacks makes every change of the table touch all keys.
    void followKeys(const QString &table, const QStringList &columns);

private:
    class Scope
    {
    public:
        explicit Scope(Connection &connection);
        ~Scope();
        void commit();

    private:
        detail::ConnectionCore *m_core;
        bool m_outermost = false;
        bool m_done = false;
        int m_savepoint = 0;
        CommittedChanges m_changedBefore;  // what was pending when the savepoint began
    };

    detail::ConnectionCore &core() const;

    std::unique_ptr<detail::ConnectionCore> m_core;
};

template<typename Fn>
auto Connection::transaction(Fn &&fn) -> std::invoke_result_t<Fn &, Connection &>
{
    Scope scope(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn &, Connection &>>) {
        std::invoke(fn, *this);
        scope.commit();
    } else {
        auto result = std::invoke(fn, *this);
        scope.commit();
        return result;
    }
}

}  // namespace navira::sql
