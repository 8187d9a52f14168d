/*
 * Keeps the record of counter payments whose cash has to go back to a patient, one row per payment
 * in money_to_return. A row is open while given_back_at is NULL; markIn opens it, markGivenBackIn
 * closes it, and the totals and lists read open rows only. The two adopt functions fill the table
 * from discarded sync_outbox rows whose stored answer carries an earlier mark. Inserts ignore a
 * payment already present, so its first mark stands. The table has to exist before anything else
 * here runs.
 */
#include "core/db/money_to_return.h"

namespace navira::db {

// The primary key on client_action_id is what lets the inserts below skip a payment already
// marked. An existing table is left as it is, so a column added to this text would not reach a
// database that already has the table. Both times are Unix seconds.
void createMoneyToReturnTable(sql::Connection &connection)
{
    connection.execute(
        "CREATE TABLE IF NOT EXISTS money_to_return (\n"
        "  client_action_id TEXT NOT NULL PRIMARY KEY,\n"
        "  clinic_id TEXT NOT NULL,\n"
        "  amount INTEGER NOT NULL,\n"
        "  marked_at INTEGER NOT NULL,\n"
        "  marked_by_user_id TEXT NOT NULL,\n"
        "  given_back_at INTEGER,\n"
        "  given_back_by_user_id TEXT\n"
        ")");
}

// Running it again adds nothing for payments already in the table. OR IGNORE also drops a row that
// breaks a NOT NULL rule, without an error, so the missing user falls back to '' to keep the
// payment from vanishing. A return time that is present but unreadable becomes the row's update
// time rather than NULL, as NULL would reopen money already handed back. For example,
// '1970-01-02T00:00:00Z' is stored as 86400.
void adoptStoredMoneyToReturnFlags(sql::Connection &connection)
{
    // The flag's own times were ISO text; a time that does not read falls back to the row's.
    connection.execute(
        "INSERT OR IGNORE INTO money_to_return (client_action_id, clinic_id, amount, marked_at, "
        "marked_by_user_id, given_back_at, given_back_by_user_id) "
        "SELECT client_action_id, clinic_id, json_extract(payload_json, '$.amount'), "
        "coalesce(CAST(strftime('%s', json_extract(server_response_json, '$.kept_server_at')) "
        "AS INTEGER), updated_at_local), "
        "coalesce(json_extract(server_response_json, '$.kept_server_by_user_id'), ''), "
        "CASE WHEN json_extract(server_response_json, '$.money_returned_at') IS NULL THEN NULL "
        "ELSE coalesce(CAST(strftime('%s', json_extract(server_response_json, "
        "'$.money_returned_at')) AS INTEGER), updated_at_local) END, "
        "json_extract(server_response_json, '$.money_returned_by_user_id') "
        "FROM sync_outbox WHERE action_type = ?1 AND status = 'discarded' "
        "AND json_valid(server_response_json) AND json_valid(payload_json) "
        "AND json_type(payload_json, '$.amount') = 'integer' "
        "AND json_extract(server_response_json, '$.money_to_return') = 1",
        QString::fromLatin1(kCounterPaymentAction));
}

// Takes only closes that name both a user and a time as text, and leaves given_back_at NULL, so
// each adopted payment starts open. For a row that also carries the money_to_return flag,
// whichever adopt function runs first wins; only adoptStoredMoneyToReturnFlags carries over a
// return already made, so it has to go first for such a row.
void adoptReviewClosedCounterPayments(sql::Connection &connection)
{
    // The close's own record (who closed it, when) is the mark. Its money never reached the
    // server.
    connection.execute(
        "INSERT OR IGNORE INTO money_to_return (client_action_id, clinic_id, amount, marked_at, "
        "marked_by_user_id) "
        "SELECT client_action_id, clinic_id, json_extract(payload_json, '$.amount'), "
        "coalesce(CAST(strftime('%s', json_extract(server_response_json, '$.discarded_at')) "
        "AS INTEGER), updated_at_local), "
        "coalesce(json_extract(server_response_json, '$.discarded_by_user_id'), '') "
        "FROM sync_outbox WHERE action_type = ?1 AND status = 'discarded' "
        "AND json_valid(server_response_json) AND json_valid(payload_json) "
        "AND json_type(payload_json, '$.amount') = 'integer' "
        "AND json_type(server_response_json, '$.discarded_by_user_id') = 'text' "
        "AND json_type(server_response_json, '$.discarded_at') = 'text'",
        QString::fromLatin1(kCounterPaymentAction));
}

// Answers true when in doubt: a blocked counter payment counts as possibly on the server unless
// its reason rules that out. Other actions and other statuses give false.
bool counterPaymentMayBeOnServer(const QString &actionType,
                                 const QString &status,
                                 const json::Json &response)
{
    if (actionType != QLatin1String(kCounterPaymentAction) || status != u"blocked")
        return false;
    // An answer that is not an object is treated like one without a reason, so the single test
    // below covers both.
    const auto reason = response.is_object() ? response.find("reason") : response.end();
    if (reason == response.end() || !reason->is_string())
        return true;
    // Only these two dependency reasons are taken to mean the payment is not on the server.
    // "dependency_missing" gives false, while any other text gives true.
    const std::string text = reason->get<std::string>();
    return text != "dependency_terminal_state" && text != "dependency_missing";
}

// A stored answer that does not parse becomes an empty object, which has no reason, so a blocked
// payment with such an answer still counts as possibly on the server.
bool counterPaymentMayBeOnServer(const SyncOutboxData &row)
{
    const std::optional<json::Json> answer
        = json::tryParse(row.serverResponseJson.value_or(QString()).toUtf8());
    return counterPaymentMayBeOnServer(
        row.actionType, row.status, answer.value_or(json::Json::object()));
}

// A lookup that found the payment not held by the server overrides the doubt about a blocked one.
// Without that result, a blocked payment passes only for one of the two dependency reasons;
// counter payments in other statuses pass without a lookup.
bool MoneyToReturn::mayMark(const SyncOutboxData &row, ServerLookup lookup)
{
    return row.actionType == QLatin1String(kCounterPaymentAction)
           && (lookup == ServerLookup::notHeld || !counterPaymentMayBeOnServer(row));
}

bool MoneyToReturn::markIn(sql::Connection &connection,
                           const SyncOutboxData &row,
                           const QString &userId,
                           Instant at,
                           ServerLookup lookup)
{
    if (!mayMark(row, lookup))
        return false;
    // Written as INSERT from SELECT so that the WHERE can yield no row at all when the payload has
    // no whole-number amount. A payment already marked keeps its first time and user.
    connection.execute(
        "INSERT OR IGNORE INTO money_to_return (client_action_id, clinic_id, amount, marked_at, "
        "marked_by_user_id) SELECT ?1, ?2, json_extract(?3, '$.amount'), ?4, ?5 "
        "WHERE json_valid(?3) AND json_type(?3, '$.amount') = 'integer'",
        row.clientActionId,
        row.clinicId,
        row.payloadJson,
        at.toUnixSeconds(),
        userId);
    // True only if this call added the mark. The count belongs to the latest write on the
    // connection, so no other write may come between the insert and this line.
    return connection.changes() > 0;
}

// The given_back_at IS NULL condition lets a payment be given back once: a second call changes no
// row, keeps the first time and user, and returns false, as does an id that was never marked.
bool MoneyToReturn::markGivenBackIn(sql::Connection &connection,
                                    const QString &clientActionId,
                                    const QString &userId,
                                    Instant at)
{
    connection.execute(
        "UPDATE money_to_return SET given_back_at = ?1, given_back_by_user_id = ?2 "
        "WHERE client_action_id = ?3 AND given_back_at IS NULL",
        at.toUnixSeconds(),
        userId,
        clientActionId);
    return connection.changes() > 0;
}

MoneyToReturnTotal MoneyToReturn::openIn(sql::Connection &connection)
{
    MoneyToReturnTotal total;
    sql::Statement statement = connection.query(
        "SELECT count(*), coalesce(sum(amount), 0) FROM money_to_return "
        "WHERE given_back_at IS NULL");
    if (statement.step()) {
        total.count = statement.value(0).toInt64();
        total.amount = statement.value(1).toInt64();
    }
    return total;
}

// The LEFT JOINs keep a payment in the list even when its outbox row or its appointment is gone;
// its name may then be empty, but its amount is not lost. Blank names are turned into NULL at each
// stage so that the next source is tried. The action id settles the order of marks made in the
// same second.
std::vector<MoneyOwedBack> MoneyToReturn::openOwedIn(sql::Connection &connection)
{
    // A refused booking leaves the mirror while its money is still in the drawer: its patient is
    // then the one its booking action names, under the server's id once mapped.
    sql::Statement statement = connection.query(
        "SELECT m.amount, coalesce(nullif(trim(a.patient_display_name), ''), "
        "(SELECT nullif(trim(p.display_name), '') FROM patients p WHERE p.id = a.patient_id "
        "AND p.clinic_id = a.clinic_id), "
        "(SELECT nullif(trim(p.display_name), '') FROM sync_outbox b JOIN patients p ON p.id IN "
        "(json_extract(b.payload_json, '$.patient_id'), (SELECT s.server_id FROM sync_id_maps s "
        "WHERE s.local_id = json_extract(b.payload_json, '$.patient_id'))) "
        "WHERE b.entity_id = o.entity_id AND b.action_type = 'CreateAppointment' "
        "AND json_valid(b.payload_json) AND p.clinic_id = b.clinic_id LIMIT 1), '') "
        "FROM money_to_return m LEFT JOIN sync_outbox o ON o.client_action_id = m.client_action_id "
        "LEFT JOIN appointments a ON a.id = o.entity_id AND a.clinic_id = o.clinic_id "
        "WHERE m.given_back_at IS NULL ORDER BY m.marked_at, m.client_action_id");
    std::vector<MoneyOwedBack> owed;
    while (statement.step())
        owed.push_back({statement.text(1), statement.value(0).toInt64()});
    return owed;
}

// The appointment is known only through the outbox row, hence the inner join: a mark whose outbox
// row is gone is not counted here, though openIn still counts it.
MoneyToReturnTotal MoneyToReturn::openForAppointmentIn(sql::Connection &connection,
                                                       const QString &appointmentId)
{
    MoneyToReturnTotal total;
    sql::Statement statement = connection.query(
        "SELECT count(*), coalesce(sum(m.amount), 0) FROM money_to_return m "
        "JOIN sync_outbox o ON o.client_action_id = m.client_action_id "
        "WHERE m.given_back_at IS NULL AND o.action_type = ?1 AND o.entity_id = ?2",
        QString::fromLatin1(kCounterPaymentAction),
        appointmentId);
    if (statement.step()) {
        total.count = statement.value(0).toInt64();
        total.amount = statement.value(1).toInt64();
    }
    return total;
}

// Removes every mark, open or given back and of whichever clinic.
void MoneyToReturn::clearIn(sql::Connection &connection)
{
    connection.execute("DELETE FROM money_to_return");
}

// Meant to be placed inside an IN (...) of a larger query, as namedPaymentsIn does. It has to stay
// a single column with no parameters, or it would break the host query or its numbered bindings,
// and its condition has to match the one openIn uses for open money.
const char *MoneyToReturn::openActionIdsSql()
{
    return "SELECT client_action_id FROM money_to_return WHERE given_back_at IS NULL";
}

}  // namespace navira::db
