#pragma once

#include "core/db/typed/table_operations.h"
#include "foundation/json/json.h"
#include "foundation/sql/connection.h"
#include "foundation/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace navira {

// A stored value that cannot be written back to a column (a list, an object).
class DeskRevertValueError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// One row to put back: the values of its columns as captured (integers, reals, text or null; no
// booleans or instants, which the tables store as integers), or none when the row did not exist
// before the change and is deleted.
struct RevertStep
{
    QString table;
    QString id;
    std::optional<json::Json> row;  // an object, column name -> stored value, in column order
    // Every column was captured (or the step deletes): a row that is gone may be inserted again.
    bool whole = true;

    bool operator==(const RevertStep &) const = default;
};

// How to put the rows that one desk action touches back as they were. Built once, before the
// change, by the action service; held by the undo offer and stored with the outbox row.
//
// Table and column names come back from stored text, so apply resolves every one of them among the
// declared tables and columns and refuses the recipe before it writes anything when one is not
// declared; every value is bound.
class DeskRevert
{
public:
    DeskRevert() = default;
    explicit DeskRevert(std::vector<RevertStep> steps) : m_steps(std::move(steps)) {}

    // Reads the rows before the caller changes them: every column, or just `columns` (then the
    // steps are partial). Identifiers without a row add nothing.
    template<class D>
    static DeskRevert capture(sql::Connection &connection,
                              const QStringList &ids,
                              const std::vector<typename D::Column> &columns = {})
    {
        std::vector<const db::ColumnSpec *> specs;
        specs.reserve(columns.size());
        for (const auto column : columns)
            specs.push_back(&db::col<D>(column));
        return captureRows(connection, db::tableInfo<D>(), ids, specs);
    }
    static DeskRevert captureRows(sql::Connection &connection,
                                  const db::TableInfo &table,
                                  const QStringList &ids,
                                  const std::vector<const db::ColumnSpec *> &columns);

    // The recipe that deletes a row just inserted.
    template<class D>
    static DeskRevert created(const QString &id)
    {
        const db::TableInfo info = db::tableInfo<D>();
        return DeskRevert(
            {RevertStep{QString::fromUtf8(info.name.data(), qsizetype(info.name.size())),
                        id,
                        std::nullopt,
                        true}});
    }

    // The stored form: a JSON array of {"table","id","row","whole"} objects in step order.
    QString encode() const;
    // None for absent or empty text. Malformed text throws json::JsonError; no partial recipe.
    static std::optional<DeskRevert> decode(const std::optional<QString> &text);

    // Writes every step back, last step first, inside the caller's transaction (it opens none),
    // run after the action's outbox row was withdrawn or closed. A captured sync state is never
    // written back: a row put back that no open action holds any more is clean (deleted where
    // the server deleted it), and one another action holds keeps the state it has (dirty where
    // it was clean). Throws db::TypedTableError for an undeclared table or column and
    // DeskRevertValueError for a value of an unsupported kind, before any statement runs.
    void apply(sql::Connection &connection) const;

    const std::vector<RevertStep> &steps() const { return m_steps; }
    bool isEmpty() const { return m_steps.empty(); }

    friend DeskRevert operator+(const DeskRevert &left, const DeskRevert &right);
    bool operator==(const DeskRevert &) const = default;

private:
    std::vector<RevertStep> m_steps;
};

// Writes the server versions that the overwrite rule held back while rows held unsent changes,
// for every row that is clean again (after an undo or a discard), in the caller's transaction.
void applyHeldServerVersions(sql::Connection &connection, Instant now);

// One stored value as a bound parameter: null, integer, real, boolean or text.
sql::Value revertVariable(const json::Json &value);

}  // namespace navira
