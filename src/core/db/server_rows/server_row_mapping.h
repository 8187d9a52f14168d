#pragma once

// The one loop that writes a collection of server records into a mirrored table. Each table's
// mapping is data: its collection keys, the guard that protects local work, and a list of
// columns, each a (server keys, reader, fallback) over one slot of the table's companion.

#include "core/db/server_rows/server_record.h"
#include "core/db/server_rows/server_row_mappers.h"
#include "core/db/server_rows/skipped_server_records.h"
#include "core/db/typed/table_operations.h"

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace navira::db {

// One record on its way to a row: what the record and the call say, the stored row where the
// mapping reads it, and the companion being filled.
template<class D>
struct ServerRowDraft
{
    const ServerRecord &record;
    const ServerRowContext &call;
    std::optional<typename D::Row> stored;
    typename D::Companion row;
};

// Fallbacks to the call: its clinic, its location, its apply time.
template<class D>
std::optional<QString> serverCallClinic(const ServerRowDraft<D> &draft)
{
    return draft.call.clinicId;
}
template<class D>
std::optional<QString> serverCallLocation(const ServerRowDraft<D> &draft)
{
    return draft.call.locationId;
}
template<class D>
std::optional<Instant> serverAppliedAt(const ServerRowDraft<D> &draft)
{
    return draft.call.appliedAt;
}

// Where the bookkeeping columns of a table with the sync envelope come from.
struct ServerEnvelope
{
    enum class Clinic { RecordOrCall, Call };
    enum class Location { RecordOrCall, Record, NotWritten };
    Clinic clinic = Clinic::RecordOrCall;
    Location location = Location::RecordOrCall;
    // Tables whose records carry no deletion time leave a stored one as it is.
    bool deletedAt = true;
};

// What keeps a stored row from being overwritten by a server record.
enum class ServerRowGuard {
    None,          // every well-formed record is written
    SyncState,     // canApplyServerUpsert
    UploadStatus,  // a file not yet uploaded from this workstation keeps the desk's copy
};

// A record's key is missing or null and the record cannot be written without it.
struct RequiredField
{};
// Like RequiredField, after a fallback computed from the draft.
template<class Fn>
struct RequiredOr
{
    Fn orElse;
};
template<class Fn>
RequiredOr(Fn) -> RequiredOr<Fn>;

template<class F>
inline constexpr bool kIsRequiredOr = false;
template<class Fn>
inline constexpr bool kIsRequiredOr<RequiredOr<Fn>> = true;

// The column is written only when the record carries its key (even as null).
struct WhenKeyPresent
{};

template<class T>
using ServerFieldReader = std::optional<T> (ServerRecord::*)(std::string_view) const;

template<class D>
class ServerRowMapping
{
public:
    using Companion = typename D::Companion;
    using Draft = ServerRowDraft<D>;

    ServerRowMapping(std::vector<std::string_view> collectionKeys, ServerRowGuard guard)
        : m_collectionKeys(std::move(collectionKeys)), m_guard(guard)
    {}

    // Reads the stored row (after the guard) for columns that fall back to it.
    ServerRowMapping &readsStoredRow()
    {
        m_readsStored = true;
        return *this;
    }

    // A column read from the first present key through the reader. The fallback for a missing,
    // null or unreadable value is one of: RequiredField (the record is skipped; checked before the
    // guard), RequiredOr{fn} (the same after a computed fallback), a constant of the column's type,
    // a function of the draft giving an optional value, or nothing (null).
    template<class T, class Fallback = std::nullptr_t>
    ServerRowMapping &column(Value<T> Companion::*slot,
                             std::vector<std::string_view> keys,
                             ServerFieldReader<T> reader,
                             Fallback fallback = nullptr)
    {
        Column entry;
        entry.required = std::is_same_v<Fallback, RequiredField> || kIsRequiredOr<Fallback>;
        entry.apply = [slot, keys = std::move(keys), reader, fallback](Draft &draft) {
            (void)fallback;  // unread by the branches that need no fallback
            std::optional<T> value = (draft.record.*reader)(draft.record.pick(keys));
            if constexpr (std::is_same_v<Fallback, RequiredField>) {
                if (!value)
                    return false;
            } else if constexpr (kIsRequiredOr<Fallback>) {
                if (!value)
                    value = fallback.orElse(static_cast<const Draft &>(draft));
                if (!value)
                    return false;
            } else if constexpr (std::is_invocable_v<const Fallback &, const Draft &>) {
                if (!value)
                    value = fallback(static_cast<const Draft &>(draft));
            } else if constexpr (!std::is_same_v<Fallback, std::nullptr_t>) {
                if (!value)
                    value = T(fallback);
            }
            draft.row.*slot = Value<T>(std::move(value));
            return true;
        };
        add(std::move(entry));
        return *this;
    }

    // A column written only when the record has the key; a null value takes the fallback.
    template<class T, class Fallback = std::nullptr_t>
    ServerRowMapping &columnWhenPresent(Value<T> Companion::*slot,
                                        std::string_view key,
                                        ServerFieldReader<T> reader,
                                        Fallback fallback = nullptr)
    {
        Column entry;
        entry.apply = [slot, key, reader, fallback](Draft &draft) {
            (void)fallback;  // unread by the branches that need no fallback
            if (!draft.record.has(key))
                return true;
            std::optional<T> value = (draft.record.*reader)(key);
            if constexpr (!std::is_same_v<Fallback, std::nullptr_t>) {
                if (!value)
                    value = T(fallback);
            }
            draft.row.*slot = Value<T>(std::move(value));
            return true;
        };
        add(std::move(entry));
        return *this;
    }

    // A column whose value comes from the call, the draft or other columns, not from one key.
    template<class T, class Fn>
    ServerRowMapping &computed(Value<T> Companion::*slot, Fn fn)
    {
        Column entry;
        entry.apply = [slot, fn](Draft &draft) {
            draft.row.*slot = Value<T>(fn(static_cast<const Draft &>(draft)));
            return true;
        };
        add(std::move(entry));
        return *this;
    }

    // The bookkeeping columns of a table with the sync envelope, read from the record: clinic and
    // location (each from the record, else the call's, unless the table says otherwise), the
    // server's revision and times; then both local times the apply time and the row clean.
    ServerRowMapping &serverEnvelope(ServerEnvelope envelope = {})
    {
        if (envelope.clinic == ServerEnvelope::Clinic::Call)
            computed(&Companion::clinicId, serverCallClinic<D>);
        else
            column(&Companion::clinicId, {"clinic_id"}, &ServerRecord::text, serverCallClinic<D>);
        if (envelope.location == ServerEnvelope::Location::RecordOrCall)
            column(&Companion::locationId,
                   {"location_id"},
                   &ServerRecord::text,
                   serverCallLocation<D>);
        else if (envelope.location == ServerEnvelope::Location::Record)
            column(&Companion::locationId, {"location_id"}, &ServerRecord::text);
        column(&Companion::serverRevision, {"server_revision"}, &ServerRecord::intish);
        column(&Companion::serverUpdatedAt, {"server_updated_at"}, &ServerRecord::date);
        if (envelope.deletedAt)
            column(&Companion::serverDeletedAt, {"server_deleted_at"}, &ServerRecord::date);
        return cleanEnvelope();
    }

    // Both local times the apply time and the row clean: what every server write sets.
    ServerRowMapping &cleanEnvelope()
    {
        computed(&Companion::localCreatedAt, serverAppliedAt<D>);
        computed(&Companion::localUpdatedAt, serverAppliedAt<D>);
        computed(&Companion::syncState, [](const Draft &) { return QStringLiteral("clean"); });
        return *this;
    }

    // Runs after every column, on the finished companion (derived columns such as search texts).
    ServerRowMapping &finish(std::function<void(Draft &)> fn)
    {
        m_finish = std::move(fn);
        return *this;
    }

    // Runs after the row is written, on the same connection.
    ServerRowMapping &afterWrite(std::function<void(sql::Connection &, const Draft &)> fn)
    {
        m_afterWrite = std::move(fn);
        return *this;
    }

    // Writes every record of the payload's collection, in order; each record costs one guard
    // lookup where the table has a guard, one stored-row read where the mapping asks for it and
    // one insert-or-update.
    void run(sql::Connection &connection,
             const json::Json &payload,
             const ServerRowContext &call) const
    {
        const json::Json *collection = nullptr;
        std::string_view collectionKey;
        for (std::string_view key : m_collectionKeys) {
            const json::Json &candidate = serverMetadataValue(payload, key);
            if (!candidate.is_null()) {
                collection = &candidate;
                collectionKey = key;
                break;
            }
        }
        if (!collection)
            return;
        for (const json::Json *object : serverListOfObjects(*collection))
            writeRecord(connection, ServerRecord(*object, collectionKey), call);
    }

private:
    struct Column
    {
        std::function<bool(Draft &)> apply;
        bool required = false;
    };

    void add(Column entry)
    {
        (entry.required ? m_required : m_columns).push_back(std::move(entry));
    }

    void writeRecord(sql::Connection &connection,
                     const ServerRecord &record,
                     const ServerRowContext &call) const
    {
        Draft draft{record, call, std::nullopt, {}};
        for (const Column &column : m_required) {
            if (!column.apply(draft))
                return;
        }
        const QString &id = draft.row.id.value();
        if (m_guard == ServerRowGuard::SyncState
            && !canApplyServerUpsert(connection, D::kEntityName, id, call.force)) {
            // The cursor moves past this version: it waits until the row may take it.
            rememberSkippedServerRecord(
                connection, D::kEntityName, id, record.collection(), record.object(), call);
            return;
        }
        if (m_guard == ServerRowGuard::UploadStatus
            && !serverFileRecordMayOverwrite(connection, id, call.force))
            return;
        if (m_readsStored)
            draft.stored = selectOne<D>(connection, Where<D>::eq(D::id, id));
        for (const Column &column : m_columns)
            column.apply(draft);
        if (m_finish)
            m_finish(draft);
        upsert<D>(connection, draft.row);
        if (m_afterWrite)
            m_afterWrite(connection, draft);
    }

    std::vector<std::string_view> m_collectionKeys;
    ServerRowGuard m_guard;
    bool m_readsStored = false;
    std::vector<Column> m_required;
    std::vector<Column> m_columns;
    std::function<void(Draft &)> m_finish;
    std::function<void(sql::Connection &, const Draft &)> m_afterWrite;
};

namespace detail {
template<class F>
struct StoredFieldValue
{
    using type = F;
};
template<class T>
struct StoredFieldValue<std::optional<T>>
{
    using type = T;
};
}  // namespace detail

// A fallback to the stored row's field, and after it (when there is no stored row or its field
// is null) to `otherwise`, or null when none is given.
template<class Row, class F, class Default = std::nullptr_t>
auto storedOr(F Row::*field, Default otherwise = nullptr)
{
    using T = typename detail::StoredFieldValue<F>::type;
    return [field, otherwise](const ServerRowDraft<typename Row::Table> &draft) {
        (void)otherwise;  // unread without a default
        std::optional<T> value;
        if (draft.stored)
            value = (*draft.stored).*field;
        if constexpr (!std::is_same_v<Default, std::nullptr_t>) {
            if (!value)
                value = T(otherwise);
        }
        return value;
    };
}

}  // namespace navira::db
