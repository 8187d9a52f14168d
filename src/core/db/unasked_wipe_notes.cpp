/*
 * Keeps the losses of each wipe as one row of JSON text and, on reading, parses the rows in id
 * order and adds them into a single MirrorWipeLosses. Rows pile up until clearIn empties the
 * table, which must have been created first. The key names are shared by lossesJson and addStored
 * and must change together: a renamed key makes rows already stored read as zero for that figure.
 */
#include "core/db/unasked_wipe_notes.h"

#include "foundation/json/json.h"

namespace navira::db {

namespace {

json::Json totalJson(const MoneyToReturnTotal &total)
{
    return json::Json{{"count", total.count}, {"amount", total.amount}};
}

// A missing key and a value that is not an integer, such as 12.5 or "12", both read as 0.
qint64 numberIn(const json::Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

// Adds instead of assigning, so notes accumulate: a count of 2 with amount 500, then a count of 1
// with amount 300, leave 3 and 800.
void addTotal(MoneyToReturnTotal &into, const json::Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object())
        return;
    into.count += numberIn(*found, "count");
    into.amount += numberIn(*found, "amount");
}

json::Json lossesJson(const MirrorWipeLosses &losses)
{
    json::Json payments = json::Json::array();
    for (const WipedPayment &payment : losses.payments)
        payments.push_back(json::Json{{"patient_name", json::utf8(payment.patientName)},
                                      {"amount", payment.amount}});
    return json::Json{{"unsent_actions", losses.unsentActions},
                      {"unsent_payments", totalJson(losses.unsentPayments)},
                      {"stuck_payments", totalJson(losses.stuckPayments)},
                      {"pending_money_requests", losses.pendingMoneyRequests},
                      {"money_to_return", totalJson(losses.moneyToReturn)},
                      {"open_conflicts", losses.openConflicts},
                      {"refused_actions", losses.refusedActions},
                      {"payments", std::move(payments)}};
}

// A note that does not read adds nothing: the others still show.
void addStored(MirrorWipeLosses &into, const QString &text)
{
    const std::optional<json::Json> stored = json::tryParse(text.toUtf8());
    if (!stored || !stored->is_object())
        return;
    into.unsentActions += numberIn(*stored, "unsent_actions");
    addTotal(into.unsentPayments, *stored, "unsent_payments");
    addTotal(into.stuckPayments, *stored, "stuck_payments");
    into.pendingMoneyRequests += numberIn(*stored, "pending_money_requests");
    addTotal(into.moneyToReturn, *stored, "money_to_return");
    into.openConflicts += numberIn(*stored, "open_conflicts");
    into.refusedActions += numberIn(*stored, "refused_actions");
    // The counters are already added by now, so a note without a payments array still contributes
    // its totals.
    const auto payments = stored->find("payments");
    if (payments == stored->end() || !payments->is_array())
        return;
    for (const json::Json &payment : *payments) {
        if (!payment.is_object())
            continue;
        // A payment without a readable name stays in the list with an empty one, so that its
        // amount still shows.
        const auto name = payment.find("patient_name");
        into.payments.push_back({name != payment.end() && name->is_string()
                                     ? json::qstring(name->get<std::string>())
                                     : QString(),
                                 numberIn(payment, "amount")});
    }
}

}  // namespace

void createUnaskedWipeNotesTable(sql::Connection &connection)
{
    // AUTOINCREMENT never hands out an id again, even after clearIn, so ordering by id is the
    // order in which notes were kept.
    connection.execute(
        "CREATE TABLE IF NOT EXISTS unasked_wipe_notes (\n"
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  wiped_at INTEGER NOT NULL,\n"
        "  losses_json TEXT NOT NULL\n"
        ")");
}

void UnaskedWipeNotes::addIn(sql::Connection &connection,
                             const MirrorWipeLosses &losses,
                             Instant at)
{
    if (losses.empty())
        return;
    connection.execute("INSERT INTO unasked_wipe_notes (wiped_at, losses_json) VALUES (?1, ?2)",
                       at.toUnixSeconds(),
                       json::qstring(json::dump(lossesJson(losses))));
}

std::optional<MirrorWipeLosses> UnaskedWipeNotes::readIn(sql::Connection &connection)
{
    MirrorWipeLosses losses;
    sql::Statement statement
        = connection.query("SELECT losses_json FROM unasked_wipe_notes ORDER BY id");
    while (statement.step())
        addStored(losses, statement.text(0));
    // Covers a table without rows as well as rows that could not be parsed.
    if (losses.empty())
        return std::nullopt;
    return losses;
}

void UnaskedWipeNotes::clearIn(sql::Connection &connection)
{
    // No id bound: rows that readIn could not parse go as well.
    connection.execute("DELETE FROM unasked_wipe_notes");
}

}  // namespace navira::db
