/*
 * Gathers from the local database what a wipe would destroy, then turns it into Persian lines for
 * the desk. readIn fills one struct: unsent, stuck and refused work comes from sync_outbox,
 * conflicts from sync_conflicts, and money owed back from MoneyToReturn. Counter payments are kept
 * apart from other actions throughout, because they stand for cash and are reported with an
 * amount. readMirrorWipeLosses runs that read as one job on the database, and mirrorWipeLossLines
 * works from the finished struct alone, with no connection.
 */
#include "core/db/mirror_wipe_losses.h"

#include "core/db/mirror_wipe_losses_texts.h"
#include "core/db/pending_money_requests.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/money_format.h"
#include "core/l10n/persian_numerals.h"

namespace navira::db {

namespace {

// Binds the counter payment action type to ?1, so each statement given here has to use that
// parameter. No value counts as 0.
qint64 countOf(sql::Connection &connection, const char *statement)
{
    const std::optional<sql::Value> value
        = connection.queryValue(statement, QString::fromLatin1(kCounterPaymentAction));
    return value ? value->toInt64() : 0;
}

// `statuses` is a quoted SQL list pasted into the text, since one bound parameter cannot stand for
// a whole IN list; pass only fixed literals. A payment whose payload has no whole-number amount
// still counts but adds 0: amounts 500000, 300000 and one unreadable give a count of 3 and a total
// of 800000. The coalesce turns the NULL that sum gives over no rows into 0.
MoneyToReturnTotal paymentsIn(sql::Connection &connection, const char *statuses)
{
    MoneyToReturnTotal total;
    sql::Statement statement = connection.query(
        QStringLiteral("SELECT count(*), coalesce(sum(CASE WHEN json_valid(payload_json) AND "
                       "json_type(payload_json, '$.amount') = 'integer' THEN "
                       "json_extract(payload_json, '$.amount') ELSE 0 END), 0) FROM sync_outbox "
                       "WHERE action_type = ?1 AND status IN (%1)")
            .arg(QLatin1String(statuses)),
        QString::fromLatin1(kCounterPaymentAction));
    if (statement.step()) {
        total.count = statement.value(0).toInt64();
        total.amount = statement.value(1).toInt64();
    }
    return total;
}

// The payments whose money is in the drawer, each with the patient its visit names (or the
// booking action's patient, for a visit the mirror no longer holds).
std::vector<WipedPayment> namedPaymentsIn(sql::Connection &connection)
{
    std::vector<WipedPayment> payments;
    sql::Statement statement = connection.query(
        QStringLiteral(
            "SELECT coalesce((SELECT coalesce(NULLIF(TRIM(a.patient_display_name), ''), "
            "(SELECT p.display_name FROM patients p WHERE p.id = a.patient_id)) "
            "FROM appointments a WHERE a.id = o.entity_id), "
            "(SELECT p.display_name FROM sync_outbox b JOIN patients p ON p.id IN "
            "(json_extract(b.payload_json, '$.patient_id'), (SELECT m.server_id FROM "
            "sync_id_maps m WHERE m.local_id = json_extract(b.payload_json, '$.patient_id'))) "
            "WHERE b.entity_id = o.entity_id AND b.action_type = 'CreateAppointment' "
            "AND json_valid(b.payload_json) LIMIT 1), ''), "
            "json_extract(o.payload_json, '$.amount') FROM sync_outbox o "
            "WHERE o.action_type = ?1 AND json_valid(o.payload_json) "
            "AND json_type(o.payload_json, '$.amount') = 'integer' "
            "AND (o.status IN ('queued', 'failed', 'pushing', 'rejected', 'blocked', "
            "'conflicted') OR o.client_action_id IN (%1)) "
            "ORDER BY o.created_at_local, o.client_action_id")
            .arg(QLatin1String(MoneyToReturn::openActionIdsSql())),
        QString::fromLatin1(kCounterPaymentAction));
    // A payment without a whole-number amount was filtered out by the query, so this list can be
    // shorter than the counts in the totals.
    while (statement.step())
        payments.push_back({statement.text(0).trimmed(), statement.value(1).toInt64()});
    return payments;
}

}  // namespace

// Adds the three cash totals field by field: one unsent payment of 300000 and one stuck payment of
// 200000 give a count of 2 and an amount of 500000. moneyOwedBack stays out because it lists the
// payments moneyToReturn already sums, and pendingMoneyRequests is a bare count with no amount to
// add.
MoneyToReturnTotal MirrorWipeLosses::money() const
{
    return {unsentPayments.count + stuckPayments.count + moneyToReturn.count,
            unsentPayments.amount + stuckPayments.amount + moneyToReturn.amount};
}

MirrorWipeLosses MirrorWipeLosses::readIn(sql::Connection &connection)
{
    MirrorWipeLosses losses;
    losses.unsentActions = countOf(connection,
                                   "SELECT count(*) FROM sync_outbox WHERE action_type <> ?1 "
                                   "AND status IN ('queued', 'failed', 'pushing')");
    losses.unsentPayments = paymentsIn(connection, "'queued', 'failed', 'pushing'");
    losses.stuckPayments = paymentsIn(connection, "'rejected', 'blocked', 'conflicted'");
    losses.pendingMoneyRequests = PendingMoneyRequests::countAllIn(connection);
    losses.moneyToReturn = MoneyToReturn::openIn(connection);
    losses.moneyOwedBack = MoneyToReturn::openOwedIn(connection);
    // Conflicts over counter payments are excluded because stuckPayments already holds them
    // through its 'conflicted' status; without this they would be reported twice.
    losses.openConflicts = countOf(
        connection,
        "SELECT count(*) FROM sync_conflicts WHERE status = 'open' AND client_action_id NOT IN "
        "(SELECT client_action_id FROM sync_outbox WHERE action_type = ?1)");
    // 'conflicted' is not in this list, unlike in stuckPayments: conflicts of other actions are
    // counted from sync_conflicts just above.
    losses.refusedActions = countOf(connection,
                                    "SELECT count(*) FROM sync_outbox WHERE action_type <> ?1 "
                                    "AND status IN ('rejected', 'blocked')");
    losses.payments = namedPaymentsIn(connection);
    return losses;
}

QCoro::Task<MirrorWipeLosses> readMirrorWipeLosses(LocalDatabase &database)
{
    return database.read([](sql::Connection &c) { return MirrorWipeLosses::readIn(c); });
}

std::vector<QString> mirrorWipeLossLines(const MirrorWipeLosses &losses, WipeLossNames names)
{
    std::vector<QString> lines;
    // A count of zero adds no line, which is how an empty struct ends in an empty list. The suffix
    // texts start with their own space, so none is added here.
    const auto counted = [&lines](qint64 count, const char *suffix) {
        if (count > 0)
            lines.push_back(PersianNumerals::toPersian(count) + QString::fromUtf8(suffix));
    };
    const auto money
        = [&lines](const MoneyToReturnTotal &total, const char *what, const char *suffix) {
              if (total.count > 0)
                  lines.push_back(PersianNumerals::toPersian(total.count) + QString::fromUtf8(what)
                                  + QString::fromUtf8(wipe_texts::kAmountJoin)
                                  + MoneyFormat::toman(total.amount) + QString::fromUtf8(suffix));
          };
    money(losses.unsentPayments, wipe_texts::kUnsentPayments, wipe_texts::kUnsentPaymentsSuffix);
    money(losses.stuckPayments, wipe_texts::kStuckPayments, wipe_texts::kStuckPaymentsSuffix);
    money(losses.moneyToReturn, wipe_texts::kMoneyToReturn, wipe_texts::kMoneyToReturnSuffix);
    // These lines come straight after the moneyToReturn line they break down. A payment with no
    // known patient gets the general word for a patient, so its amount is still shown.
    if (names == WipeLossNames::patients) {
        for (const MoneyOwedBack &owed : losses.moneyOwedBack)
            lines.push_back((owed.patientName.isEmpty() ? QString::fromUtf8(wipe_texts::kPatient)
                                                        : owed.patientName)
                            + l10n_texts::kJoin + MoneyFormat::toman(owed.amount));
    }
    counted(losses.unsentActions, wipe_texts::kUnsentSuffix);
    counted(losses.pendingMoneyRequests, wipe_texts::kPendingMoneySuffix);
    counted(losses.openConflicts, wipe_texts::kConflictsSuffix);
    counted(losses.refusedActions, wipe_texts::kRefusedSuffix);
    return lines;
}

}  // namespace navira::db
