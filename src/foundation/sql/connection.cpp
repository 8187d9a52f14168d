/*
 * Wraps a SQLite handle in a core that caches prepared statements and records which tables and
 * followed keys each transaction changed. Connection is the public face: it opens the file,
 * applies the key, runs scripts and defines SQL functions through that core. Row hooks collect
 * changes as pending, the commit hook moves them to the committed set, and a rollback drops them,
 * until takeCommittedChanges() empties the committed set. Scope builds transactions on top, with
 * BEGIN for the outermost and savepoints for nested ones. A key must be applied before the first
 * read of the file.
 */
#include "foundation/sql/connection.h"

#include "foundation/sql/connection_core.h"
#include "foundation/sql/text_functions.h"

#include <QDebug>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace navira::sql {

namespace detail {

namespace {

// Overwrites a buffer that held a secret; volatile keeps the compiler from dropping the stores.
void wipeSecretBytes(QByteArray &bytes) noexcept
{
    if (bytes.isEmpty())
        return;
    // The non-const data() detaches a shared array, so the caller must hold the sole reference, or
    // a copy would be overwritten instead of the original.
    volatile char *p = bytes.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

bool isInternalTable(const char *table) noexcept
{
    return std::strncmp(table, "sqlite_", 7) == 0;
}

}  // namespace

// Takes ownership of an open handle; close() or the destructor gives it back to SQLite.
ConnectionCore::ConnectionCore(sqlite3 *db, QString path) : m_db(db), m_path(std::move(path))
{
    sqlite3_extended_result_codes(m_db, 1);
    // Statements are cached and bound again for every row. Without the planner's stability
    // guarantee SQLite expires a statement whenever a parameter that could change its plan (a
    // bound LIMIT, a LIKE pattern) is bound again, so every use of it would be prepared anew.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    // The hooks keep this as a raw pointer, so the core must stay at one address for as long as
    // the handle is open; openCore() allocates it on the heap.
    sqlite3_update_hook(m_db, &ConnectionCore::onUpdate, this);
    sqlite3_commit_hook(m_db, &ConnectionCore::onCommit, this);
    sqlite3_rollback_hook(m_db, &ConnectionCore::onRollback, this);
    sqlite3_set_authorizer(m_db, &ConnectionCore::onAuthorize, this);
}

ConnectionCore::~ConnectionCore()
{
    close();
}

void ConnectionCore::close() noexcept
{
    // A null handle marks a closed core, which lets the destructor call close() again after an
    // explicit one.
    if (!m_db)
        return;
    Q_ASSERT_X(
        outstandingStatements == 0, "Connection::close", "a statement outlives its connection");
    for (auto &entry : m_cache) {
        // Idle statements belong to the cache and are finalized here. Those handed out by
        // acquire() are not in these lists; release() finalizes them later, once it sees the null
        // handle.
        for (sqlite3_stmt *stmt : entry.second.idle)
            sqlite3_finalize(stmt);
    }
    m_cache.clear();
    // These entries point into m_cache, so they must go when it is cleared.
    m_recent.fill({});
    // close_v2 never fails with SQLITE_BUSY: anything still unfinalized keeps the handle as a
    // zombie until it is finalized, instead of leaking the file.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

StatementSlot *ConnectionCore::findSlot(std::string_view sql)
{
    // A small table in front of the map, indexed by the address of the text. SQL written as a
    // literal keeps its address, so repeated calls from the same place skip the map search. The
    // shift drops the low four address bits, which spreads neighbouring texts less densely over
    // the table.
    RecentText &recent
        = m_recent[(reinterpret_cast<std::uintptr_t>(sql.data()) >> 4) % kRecentTexts];
    // Address and length alone are not enough: a temporary buffer can be reused for other SQL of
    // the same length, so the text itself is compared last.
    if (recent.data == sql.data() && recent.size == sql.size() && *recent.text == sql)
        return recent.slot;
    const auto found = m_cache.find(sql);
    if (found == m_cache.end())
        return nullptr;
    recent = {sql.data(), sql.size(), &found->first, &found->second};
    return &found->second;
}

sqlite3_stmt *ConnectionCore::acquire(std::string_view sql, StatementSlot *&slot)
{
    // Hands out a statement for the text, idle from the cache or newly prepared, and sets slot to
    // where it should return. The caller gives both back through release().
    if (!m_db)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("the database is closed"));
    StatementSlot *const found = findSlot(sql);
    if (found && !found->idle.empty()) {
        slot = found;
        // Taken off the idle list while in use, so a nested query with the same text gets a
        // statement of its own and cannot disturb the outer one's rows.
        sqlite3_stmt *stmt = slot->idle.back();
        slot->idle.pop_back();
        return stmt;
    }

    const QString sqlText = QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size()));
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw SqlError(SQLITE_TOOBIG, QStringLiteral("statement text too long"));
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(
        m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK)
        throwError(rc, sqlText);
    // Empty text or a lone comment prepares without an error but yields no statement.
    if (!stmt)
        throw SqlError(SQLITE_MISUSE, QStringLiteral("no statement in the text"), sqlText);

    // Only one statement per prepare: a second one would be silently ignored. Trailing comments
    // and semicolons are fine.
    const char *end = sql.data() + sql.size();
    if (tail && tail < end) {
        sqlite3_stmt *extra = nullptr;
        const int extraRc
            = sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &extra, nullptr);
        // Preparing the rest shows what it is. In "SELECT 1; -- done" it yields nothing and the
        // text is accepted; in "SELECT 1; SELECT 2" it yields a statement and the text is refused.
        // A rest that does not even parse counts as more, too.
        const bool hasMore = extraRc != SQLITE_OK || extra != nullptr;
        sqlite3_finalize(extra);
        if (hasMore) {
            sqlite3_finalize(stmt);
            throw SqlError(SQLITE_MISUSE,
                           QStringLiteral("more than one statement; run scripts with exec"),
                           sqlText);
        }
    }

    if (found) {
        slot = found;
    } else if (m_cache.size() < kMaxCachedTexts) {
        // Texts are not evicted. Once the cache is full, a new text gets a null slot, and
        // release() then finalizes its statement instead of keeping it.
        slot = &m_cache.emplace(std::string(sql), StatementSlot{}).first->second;
    } else {
        slot = nullptr;
    }
    return stmt;
}

void ConnectionCore::release(sqlite3_stmt *stmt, StatementSlot *slot) noexcept
{
    // Reset has to come first, since SQLite refuses new bindings on a statement that is still
    // running. Clearing the bindings keeps one caller's values from showing up in the next use and
    // frees their memory.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // m_db is tested before the slot is touched, because close() destroys the cache the slot lives
    // in.
    if (slot && m_db && slot->idle.size() < kMaxIdlePerText)
        slot->idle.push_back(stmt);
    else
        sqlite3_finalize(stmt);
}

void ConnectionCore::throwError(int rc, const QString &sql, bool ranWithBoundValues) const
{
    // The extended code is used when its low byte agrees with rc. For example, rc 19 with extended
    // code 2067 reports 2067, as 2067 & 0xff is 19; if the connection holds an unrelated code, rc
    // itself is reported.
    int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    // The connection's last error may belong to an earlier call when rc came from elsewhere.
    code = (code & 0xff) == (rc & 0xff) ? code : rc;
    // SQLite's own text can quote what a statement read from its parameters (a full-text query
    // "patient:…" fails with "no such column: patient"). Constraint texts name only the
    // constraint and its columns; for anything else a run with bound values gets the generic
    // text of its code.
    const bool ownTextIsSafe = !ranWithBoundValues || (code & 0xff) == SQLITE_CONSTRAINT;
    const QString message = m_db && ownTextIsSafe ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                                  : QString::fromUtf8(sqlite3_errstr(code));
    throw SqlError(code, message, sql);
}

void ConnectionCore::run(const char *sql)
{
    StatementSlot *slot = nullptr;
    sqlite3_stmt *stmt = acquire(sql, slot);
    int rc;
    // Rows are stepped over and discarded, so a statement that returns some still runs to its end.
    do {
        rc = sqlite3_step(stmt);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
        const QString text = QString::fromUtf8(sql);
        // The error is built before release(), because resetting the statement and later calls may
        // change the message the connection holds.
        try {
            throwError(rc, text);
        } catch (const SqlError &) {
            release(stmt, slot);
            throw;
        }
    }
    release(stmt, slot);
}

void ConnectionCore::restorePendingChanges(CommittedChanges changes)
{
    // Puts back the marks saved when a savepoint began. m_lastMarked must be cleared as well: it
    // may name a table whose mark has just been removed, and onUpdate() would then skip marking it
    // again.
    m_pending = std::move(changes.tables);
    m_pendingKeys = std::move(changes.keys);
    m_lastMarked.clear();
}

CommittedChanges ConnectionCore::takeCommittedChanges()
{
    // Exchanging with empty sets hands each change out once; the next call reports only what was
    // committed since.
    return CommittedChanges{std::exchange(m_committed, {}), std::exchange(m_committedKeys, {})};
}

void ConnectionCore::followKeys(const QString &table, const QStringList &columns)
{
    FollowedTable followed{table, columns, {}};
    // Maps column names to their positions, since the pre-update hook reads values by number. For
    // a table with columns id, name, ward, following ward stores place 2.
    QHash<QString, int> places;
    {
        StatementSlot *slot = nullptr;
        sqlite3_stmt *stmt = acquire("SELECT name FROM pragma_table_info(?1)", slot);
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int place = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            places.insert(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
                place++);
        }
        release(stmt, slot);
    }
    for (const QString &column : columns) {
        const auto found = places.constFind(column);
        if (found == places.constEnd()) {
            // One unknown column, or a missing table, empties the whole list; onPreupdate() reads
            // an empty list as "every key touched" rather than missing a change.
            followed.places.clear();
            break;
        }
        followed.places.push_back(*found);
    }
    m_followed[table.toStdString()] = std::move(followed);
    // SQLite holds one pre-update hook per connection, so following another table just sets the
    // same one again.
    sqlite3_preupdate_hook(m_db, &ConnectionCore::onPreupdate, this);
}

namespace {

void noteFollowedValue(QSet<QString> &values, sqlite3_value *value)
{
    if (!value)
        return;
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            values.insert(QString::number(sqlite3_value_int64(value)));
            break;
        case SQLITE_FLOAT:
            // 17 significant digits are enough to tell any two doubles apart, so 0.1 is noted as
            // "0.10000000000000001", while the real 1.0 becomes "1", the same text as the integer.
            values.insert(QString::number(sqlite3_value_double(value), 'g', 17));
            break;
        case SQLITE_TEXT:
            values.insert(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                  sqlite3_value_bytes(value)));
            break;
        // NULL and blob values add nothing to the set.
        default:
            break;
    }
}

}  // namespace

void ConnectionCore::onPreupdate(void *self,
                                 sqlite3 *db,
                                 int op,
                                 const char *database,
                                 const char *table,
                                 sqlite3_int64,
                                 sqlite3_int64)
{
    auto *core = static_cast<ConnectionCore *>(self);
    // Tables in temporary or attached databases are not followed, even under a followed name.
    if (std::strcmp(database, "main") != 0)
        return;
    const auto found = core->m_followed.find(std::string_view(table));
    if (found == core->m_followed.end())
        return;
    const FollowedTable &followed = found->second;
    TableKeys &keys = core->m_pendingKeys[followed.name];
    // Once every key counts as touched, further rows of the transaction cost no more than the
    // lookup.
    if (keys.all)
        return;
    const int count = sqlite3_preupdate_count(db);
    if (followed.places.empty()) {
        keys.all = true;
        return;
    }
    for (std::size_t i = 0; i < followed.places.size(); ++i) {
        const int place = followed.places[i];
        // The place was looked up when following began; a row with fewer columns means the table
        // has changed since, so the stored places no longer hold.
        if (place >= count) {
            keys = TableKeys{true, {}};
            return;
        }
        QSet<QString> &values = keys.values[followed.columns[int(i)]];
        sqlite3_value *value = nullptr;
        // An insert has no old row and a delete no new one, while an update has both. Moving a row
        // from ward 3 to ward 5 therefore notes "3" and "5", so watchers of either ward hear of
        // it.
        if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, place, &value) == SQLITE_OK)
            noteFollowedValue(values, value);
        value = nullptr;
        if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, place, &value) == SQLITE_OK)
            noteFollowedValue(values, value);
        // Checked after each row, so the set cannot grow far past the limit during one large
        // statement.
        if (values.size() > kMostFollowedKeyValues) {
            keys = TableKeys{true, {}};
            return;
        }
    }
}

void ConnectionCore::onUpdate(void *self, int, const char *, const char *table, sqlite3_int64)
{
    auto *core = static_cast<ConnectionCore *>(self);
    // Runs for every changed row, so a run of changes to one table stops at this comparison
    // instead of converting the name and searching the set. It holds only while m_lastMarked is
    // cleared whenever m_pending is emptied or restored.
    if (!core->m_lastMarked.isEmpty() && core->m_lastMarked == table)
        return;
    if (isInternalTable(table))
        return;
    core->m_lastMarked = table;
    core->m_pending.insert(QString::fromUtf8(table));
}

int ConnectionCore::onCommit(void *self)
{
    auto *core = static_cast<ConnectionCore *>(self);
    // Non-zero turns the commit into a rollback; the rollback hook drops the pending marks.
    if (core->commitGate && !core->commitGate())
        return 1;
    // United rather than assigned, because earlier commits may not have been collected yet.
    core->m_committed.unite(core->m_pending);
    core->m_pending.clear();
    for (auto it = core->m_pendingKeys.cbegin(); it != core->m_pendingKeys.cend(); ++it)
        core->m_committedKeys[it.key()].unite(it.value());
    core->m_pendingKeys.clear();
    core->m_lastMarked.clear();
    return 0;
}

void ConnectionCore::onRollback(void *self)
{
    auto *core = static_cast<ConnectionCore *>(self);
    core->m_pending.clear();
    core->m_pendingKeys.clear();
    core->m_lastMarked.clear();
}

int ConnectionCore::onAuthorize(
    void *self, int action, const char *table, const char *, const char *, const char *)
{
    // SQLite asks this while it prepares a statement, not while it runs it, so the answer is built
    // into the cached statement.
    auto *core = static_cast<ConnectionCore *>(self);
    // DROP TABLE / VIEW asks for the drop, then for a delete of the same table; that delete
    // must be allowed, or SQLite abandons the drop without an error.
    if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_VTABLE || action == SQLITE_DROP_VIEW
        || action == SQLITE_DROP_TEMP_TABLE || action == SQLITE_DROP_TEMP_VIEW) {
        core->m_dropping = table ? QByteArray(table) : QByteArray();
        return SQLITE_OK;
    }
    // The remembered name serves a single delete and is then cleared, so a later DELETE on a table
    // of that name is treated normally.
    if (action == SQLITE_DELETE && table && core->m_dropping == table) {
        core->m_dropping.clear();
        return SQLITE_OK;
    }
    // Emptying a table without a WHERE clause would skip the per-row update hook (the truncate
    // optimization); answering IGNORE for the delete keeps the rows deleted one by one, so the
    // table is marked as changed. Nothing is refused.
    if (action == SQLITE_DELETE && table && !isInternalTable(table))
        return SQLITE_IGNORE;
    return SQLITE_OK;
}

}  // namespace detail

namespace {

// A registered function gives text or bytes; exactly one of the two is set.
struct RegisteredFunction
{
    TextFunction text = nullptr;
    BlobFunction blob = nullptr;
};

// Process-wide list that openCore() copies onto new connections. The keys are views, so a
// registered name must live as long as the process, as a string literal does.
struct TextFunctionRegistry
{
    std::mutex mutex;
    std::map<std::string_view, RegisteredFunction> functions;
};

TextFunctionRegistry &textFunctionRegistry()
{
    // Built on first use, so registrations made during static initialisation work in whatever
    // order they run.
    static TextFunctionRegistry registry;
    return registry;
}

void setResult(sqlite3_context *context, const QString &text)
{
    // SQLite wants the length in bytes: three UTF-16 units are passed as 6. SQLITE_TRANSIENT makes
    // it copy the text, which is gone after the call.
    sqlite3_result_text16(
        context, text.utf16(), int(text.size() * qsizetype(sizeof(char16_t))), SQLITE_TRANSIENT);
}

void setResult(sqlite3_context *context, const QByteArray &bytes)
{
    sqlite3_result_blob(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Calls the registered Fn (a TextFunction or BlobFunction) on the text argument; NULL gives NULL.
template<typename Fn>
void runRegisteredFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length, because this call may convert the value to UTF-16 and
    // the byte count must describe the converted form; 12 bytes then give 6 units.
    const auto *units = static_cast<const char16_t *>(sqlite3_value_text16(arguments[0]));
    const qsizetype length = sqlite3_value_bytes16(arguments[0]) / qsizetype(sizeof(char16_t));
    // An exception must not travel through SQLite's C code, so whatever the function throws
    // becomes an SQL error here.
    try {
        // The user data is the function pointer itself, not an object, so nothing has to be freed
        // with it.
        const auto fn = reinterpret_cast<Fn>(sqlite3_user_data(context));
        setResult(context, fn(QStringView(units, length)));
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "registered function failed", -1);
    }
}

// Defines every registered text function on a connection just opened.
int defineTextFunctions(sqlite3 *db)
{
    TextFunctionRegistry &registry = textFunctionRegistry();
    const std::lock_guard lock(registry.mutex);
    // Each takes one argument and is declared deterministic, so SQLite may reuse a result or use
    // the function in an index; a registered function must give the same output for the same
    // input. Connections already open do not receive later registrations.
    for (const auto &[name, fn] : registry.functions) {
        const int rc = sqlite3_create_function_v2(
            db,
            name.data(),
            1,
            SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
            fn.text ? reinterpret_cast<void *>(fn.text) : reinterpret_cast<void *>(fn.blob),
            fn.text ? runRegisteredFunction<TextFunction> : runRegisteredFunction<BlobFunction>,
            nullptr,
            nullptr,
            nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

detail::ConnectionCore *openCore(const QString &path)
{
    const QByteArray file = path.toUtf8();
    sqlite3 *db = nullptr;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must
    // not use it at the same time.
    const int rc = sqlite3_open_v2(
        file.constData(),
        &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. The code and message are read
        // from it before it is closed; closing a null handle does nothing.
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message
            = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw SqlError(code, QStringLiteral("cannot open %1: %2").arg(path, message));
    }
    if (const int functions = defineTextFunctions(db); functions != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw SqlError(functions,
                       QStringLiteral("cannot define the text functions of %1").arg(path));
    }
    return new detail::ConnectionCore(db, path);
}

// The first complete statement of a script, for an error raised while preparing it.
QString firstStatementOf(std::string_view script)
{
    std::string prefix;
    for (char ch : script) {
        prefix.push_back(ch);
        // A semicolon alone does not end a statement: in "INSERT INTO t VALUES('a;b');"
        // sqlite3_complete() rejects the first one, inside the quotes, and accepts the second.
        // Without a complete statement the whole script is returned.
        if (ch == ';' && sqlite3_complete(prefix.c_str()))
            break;
    }
    return QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())).trimmed();
}

constexpr const char *kKeyProbeSql = "SELECT count(*) FROM sqlite_schema";

}  // namespace

void registerTextFunction(const char *name, TextFunction fn)
{
    TextFunctionRegistry &registry = textFunctionRegistry();
    const std::lock_guard lock(registry.mutex);
    // Registering a name again replaces the earlier function, whether it gave text or bytes.
    registry.functions[std::string_view(name)] = {fn, nullptr};
}

void registerBlobFunction(const char *name, BlobFunction fn)
{
    TextFunctionRegistry &registry = textFunctionRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.functions[std::string_view(name)] = {nullptr, fn};
}

Connection::Connection(const QString &path) : m_core(openCore(path)) {}

// Delegates first, so the object counts as constructed when applyKey() runs; if the key is
// refused, the destructor still runs and closes the file.
Connection::Connection(const QString &path, const QString &key) : Connection(path)
{
    applyKey(key);
}

Connection::Connection(Connection &&other) noexcept = default;
Connection &Connection::operator=(Connection &&other) noexcept = default;
Connection::~Connection() = default;

detail::ConnectionCore &Connection::core() const
{
    // Covers both a connection that was moved from, which has no core, and one that was closed,
    // whose core has no handle.
    if (!m_core || !m_core->db())
        throw SqlError(SQLITE_MISUSE, QStringLiteral("the database is closed"));
    return *m_core;
}

void Connection::applyKey(const QString &key)
{
    detail::ConnectionCore &c = core();
    if (key.isEmpty())
        throw SqlError(SQLITE_MISUSE, QStringLiteral("an empty database key"));
    // SQLite stops reading SQL at a NUL, so the statement would be cut off inside the key.
    if (key.contains(QChar(0)))
        throw SqlError(SQLITE_MISUSE, QStringLiteral("a database key with a NUL character"));

    // The statement is built in a buffer reserved up front (no reallocation leaves copies of the
    // key behind), is never cached, and is wiped as soon as it has run.
    QByteArray keyUtf8 = key.toUtf8();
    QByteArray sql;
    // The worst case is a key made of quotes, which doubles; the fixed text needs 16 bytes of the
    // extra 32. The 4-byte key ab'c takes 21 bytes of the 40 reserved.
    sql.reserve(keyUtf8.size() * 2 + 32);
    sql.append("PRAGMA key = '");
    for (char ch : std::as_const(keyUtf8)) {
        // A quote is doubled so it stays part of the literal: o'k is written as o''k.
        if (ch == '\'')
            sql.append('\'');
        sql.append(ch);
    }
    sql.append("';");
    detail::wipeSecretBytes(keyUtf8);

    sqlite3_stmt *stmt = nullptr;
    int rc
        = sqlite3_prepare_v2(c.db(), sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc == SQLITE_OK && stmt) {
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    // Read before the statement is finalized, while the connection still holds the error of this
    // call.
    const int code = rc == SQLITE_OK ? SQLITE_OK : sqlite3_extended_errcode(c.db());
    sqlite3_finalize(stmt);
    detail::wipeSecretBytes(sql);
    if (rc != SQLITE_OK) {
        // SQLite's own message could quote part of the statement, so it is not passed on.
        throw SqlError(
            code, QStringLiteral("setting the database key failed"), QStringLiteral("PRAGMA key"));
    }

    // PRAGMA key accepts any key; only a read shows whether it opens the file.
    try {
        c.run(kKeyProbeSql);
    } catch (const SqlError &error) {
        // Other errors, such as a locked file, say nothing about the key and pass through
        // unchanged.
        if (error.primaryCode() == SQLITE_NOTADB) {
            throw SqlError(error.code(),
                           QStringLiteral("the database key does not open this file, or the file "
                                          "is not an encrypted database (%1)")
                               .arg(error.message()),
                           QString::fromUtf8(kKeyProbeSql));
        }
        throw;
    }
}

void Connection::close() noexcept
{
    // The core object itself stays, so path() and takeCommittedChanges() still answer after
    // closing.
    if (m_core)
        m_core->close();
}

bool Connection::isOpen() const noexcept
{
    return m_core && m_core->db();
}

QString Connection::path() const
{
    return m_core ? m_core->path() : QString();
}

Statement Connection::prepare(const SqlText &sql)
{
    detail::ConnectionCore &c = core();
    detail::StatementSlot *slot = nullptr;
    sqlite3_stmt *stmt = c.acquire(sql.view(), slot);
    return Statement(&c, stmt, slot);
}

void Connection::exec(const SqlText &script)
{
    detail::ConnectionCore &c = core();
    const std::string_view text = script.view();
    const char *next = text.data();
    const char *end = text.data() + text.size();
    // Prepares and runs one statement at a time, so a later one can use a table an earlier one
    // created. The loop opens no transaction: if a statement fails, what ran before it stays
    // unless the script or the caller began one.
    while (next < end) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const char *start = next;
        int rc = sqlite3_prepare_v2(c.db(), start, static_cast<int>(end - start), &stmt, &tail);
        if (rc != SQLITE_OK)
            c.throwError(rc, firstStatementOf(std::string_view(start, end - start)));
        next = tail ? tail : end;
        if (!stmt)
            continue;  // only whitespace or comments were left
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            // Copied now, because the text belongs to the statement, which is finalized before the
            // error leaves.
            const QString failing = QString::fromUtf8(sqlite3_sql(stmt)).trimmed();
            try {
                c.throwError(rc, failing);
            } catch (const SqlError &) {
                sqlite3_finalize(stmt);
                throw;
            }
        }
        sqlite3_finalize(stmt);
    }
}

void Connection::setCommitGate(std::function<bool()> gate)
{
    // The gate is called inside SQLite's commit hook, so it must not use this connection.
    // Answering false turns the commit into a rollback; an empty function removes the gate.
    core().commitGate = std::move(gate);
}

namespace {

qint64 connectionStatus(sqlite3 *db, int what)
{
    int current = 0;
    int highest = 0;
    // The last argument is 0, so reading a counter does not reset it.
    if (db == nullptr || sqlite3_db_status(db, what, &current, &highest, 0) != SQLITE_OK)
        return 0;
    return current;
}

}  // namespace

qint64 Connection::pageCacheMisses() const noexcept
{
    return isOpen() ? connectionStatus(m_core->db(), SQLITE_DBSTATUS_CACHE_MISS) : 0;
}

qint64 Connection::pageCacheBytes() const noexcept
{
    return isOpen() ? connectionStatus(m_core->db(), SQLITE_DBSTATUS_CACHE_USED) : 0;
}

sqlite3 *Connection::nativeHandle() const noexcept
{
    return isOpen() ? m_core->db() : nullptr;
}

bool Connection::inTransaction() const noexcept
{
    // SQLite leaves autocommit mode while a transaction is open, so this also sees a BEGIN run by
    // hand, which transactionDepth does not count.
    return isOpen() && sqlite3_get_autocommit(m_core->db()) == 0;
}

qint64 Connection::lastInsertRowId() const noexcept
{
    return isOpen() ? sqlite3_last_insert_rowid(m_core->db()) : 0;
}

namespace {

// What a defined function carries: one of the two callables, freed with the function.
struct DefinedFunction
{
    std::function<QString(QStringView)> text;
    std::function<QByteArray(QStringView)> bytes;
};

void runDefinedFunction(sqlite3_context *context, int, sqlite3_value **arguments) noexcept
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *units = static_cast<const char16_t *>(sqlite3_value_text16(arguments[0]));
    const int bytes = sqlite3_value_bytes16(arguments[0]);
    // SQLite gives a null pointer if the conversion runs out of memory; the view is then empty.
    const QStringView argument(units, units ? qsizetype(bytes / 2) : 0);
    const auto *function = static_cast<const DefinedFunction *>(sqlite3_user_data(context));
    try {
        if (function->text) {
            const QString result = function->text(argument);
            sqlite3_result_text16(context,
                                  result.utf16(),
                                  int(result.size() * qsizetype(sizeof(char16_t))),
                                  SQLITE_TRANSIENT);
        } else {
            const QByteArray result = function->bytes(argument);
            sqlite3_result_blob(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
        }
    } catch (...) {
        sqlite3_result_error(context, "a defined function failed", -1);
    }
}

void defineFunctionOn(sqlite3 *db, const char *name, DefinedFunction *function)
{
    // SQLite owns the DefinedFunction from this call on: it runs the deleter when the function is
    // replaced or the connection closes, and also when this call fails. Deleting it before the
    // throw would free it twice.
    const int rc = sqlite3_create_function_v2(
        db,
        name,
        1,
        SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
        function,
        &runDefinedFunction,
        nullptr,
        nullptr,
        [](void *data) { delete static_cast<DefinedFunction *>(data); });
    if (rc != SQLITE_OK)
        throw SqlError(
            rc, QStringLiteral("could not define the function %1").arg(QString::fromLatin1(name)));
}

}  // namespace

void Connection::defineTextFunction(const char *name, std::function<QString(QStringView)> text)
{
    // core() comes first, so a closed connection throws before anything is allocated. The function
    // exists on this connection alone.
    detail::ConnectionCore &c = core();
    defineFunctionOn(c.db(), name, new DefinedFunction{std::move(text), {}});
}

void Connection::defineBlobFunction(const char *name, std::function<QByteArray(QStringView)> bytes)
{
    detail::ConnectionCore &c = core();
    defineFunctionOn(c.db(), name, new DefinedFunction{{}, std::move(bytes)});
}

qint64 Connection::changes() const noexcept
{
    return isOpen() ? sqlite3_changes64(m_core->db()) : 0;
}

bool Connection::rollbackOpenTransaction()
{
    if (!inTransaction())
        return false;
    m_core->run("ROLLBACK");
    // Set back by hand, since no Scope ends here. None may still be alive, or its destructor would
    // lower the depth a second time.
    m_core->transactionDepth = 0;
    return true;
}

QSet<QString> Connection::takeCommittedTables()
{
    // The followed keys are taken out as well and dropped, so a later takeCommittedChanges() no
    // longer reports them.
    return takeCommittedChanges().tables;
}

CommittedChanges Connection::takeCommittedChanges()
{
    return m_core ? m_core->takeCommittedChanges() : CommittedChanges();
}

void Connection::followKeys(const QString &table, const QStringList &columns)
{
    core().followKeys(table, columns);
}

Connection::Scope::Scope(Connection &connection) : m_core(&connection.core())
{
    // A transaction that no scope opened (a BEGIN by hand, or a script that failed midway) is
    // never joined: its commit or rollback belongs to nobody, so work done inside it could
    // vanish without an error.
    if (m_core->transactionDepth == 0 && sqlite3_get_autocommit(m_core->db()) == 0)
        throw SqlError(21 /* SQLITE_MISUSE */,
                       QStringLiteral("a transaction opened outside transaction() is still open"));
    m_outermost = m_core->transactionDepth == 0;
    if (m_outermost) {
        // IMMEDIATE asks for the write lock at once, so a competing writer shows up here and not
        // halfway through the work.
        m_core->run("BEGIN IMMEDIATE");
    } else {
        // Named by depth, so the few names there are stay in the statement cache.
        m_savepoint = m_core->transactionDepth + 1;
        // SQLite does not report a savepoint rollback through the rollback hook, so the pending
        // marks are saved for the destructor to put back.
        m_changedBefore = m_core->pendingChanges();
        m_core->run(
            QByteArray("SAVEPOINT navira_sp_" + QByteArray::number(m_savepoint)).constData());
    }
    // Raised last: if BEGIN or SAVEPOINT throws, no destructor runs for this scope, and the depth
    // is still right. The first nested scope sees depth 1 and uses navira_sp_2.
    ++m_core->transactionDepth;
}

void Connection::Scope::commit()
{
    if (m_outermost) {
        m_core->run("COMMIT");
    } else {
        m_core->run(QByteArray("RELEASE navira_sp_" + QByteArray::number(m_savepoint)).constData());
    }
    // Reached only when the statement succeeded. If COMMIT throws, for example because the gate
    // said no, m_done stays false and the destructor lowers the depth and undoes whatever is still
    // open.
    m_done = true;
    --m_core->transactionDepth;
}

Connection::Scope::~Scope()
{
    if (m_done)
        return;
    // Lowered before the early returns, so the count stays right even if the connection was closed
    // or SQLite has already rolled back.
    --m_core->transactionDepth;
    if (!m_core->db())
        return;
    // SQLite may already have rolled the whole transaction back on its own (for example after
    // SQLITE_FULL); then there is nothing left to undo.
    if (sqlite3_get_autocommit(m_core->db()) != 0)
        return;
    try {
        if (m_outermost) {
            m_core->run("ROLLBACK");
        } else {
            const QByteArray name = "navira_sp_" + QByteArray::number(m_savepoint);
            m_core->run(QByteArray("ROLLBACK TO " + name).constData());
            // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it,
            // so the enclosing scope continues from where it was.
            m_core->run(QByteArray("RELEASE " + name).constData());
            m_core->restorePendingChanges(m_changedBefore);
        }
    } catch (const SqlError &error) {
        // A destructor must not throw, as it may be running because of another exception, so a
        // failed rollback is just logged.
        qWarning("navira::sql: rollback failed: %s", error.what());
    }
}

}  // namespace navira::sql
