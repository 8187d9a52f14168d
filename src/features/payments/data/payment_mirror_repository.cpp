#include "features/payments/data/payment_mirror_repository.h"

#include "core/db/money_to_return.h"
#include "core/db/reference_cache_repository.h"
#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/tables/patient_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/session/desk_actor_repository.h"
#include "core/time/clinic_time.h"
#include "foundation/json/json.h"

#include <QSet>

#include <array>
#include <span>

namespace navira {

namespace {

using Payments = db::LocalPaymentRecordsTable;
using Outbox = db::SyncOutboxTable;
using Patients = db::PatientsTable;
using Connections = db::ClinicConnectionsTable;

// A closed counter payment stays listed while the money it took is still to be given back.
QString listedCounterPaymentsSql()
{
    return QStringLiteral(
               "SELECT * FROM sync_outbox WHERE clinic_id IN "
               "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
               "AND action_type = ?1 AND (status <> 'discarded' OR client_action_id IN (%1))")
        .arg(QLatin1String(db::MoneyToReturn::openActionIdsSql()));
}

std::vector<db::SyncOutboxData> openCounterPayments(sql::Connection &c)
{
    static const QString listed = listedCounterPaymentsSql();
    sql::Statement statement = c.query(listed, QString::fromLatin1(kCounterPaymentActionType));
    return db::readRows<Outbox>(statement);
}

// The patient named on each of the given appointments of the active clinic, by appointment id:
// the name the appointment carries, else its patient's in the mirror, else empty. An appointment
// outside the active clinic is left out. One statement for all of them rather than one per
// payment, as a busy counter can keep hundreds unsent.
std::map<QString, QString> appointmentPatientNames(sql::Connection &c,
                                                   const std::vector<QString> &appointmentIds)
{
    std::map<QString, QString> names;
    json::Json ids = json::Json::array();
    for (const QString &id : appointmentIds) {
        if (!id.isEmpty())
            ids.push_back(json::utf8(id));
    }
    if (ids.empty())
        return names;
    sql::Statement statement = c.query(
        "SELECT a.id, COALESCE(NULLIF(TRIM(a.patient_display_name), ''), "
        "(SELECT p.display_name FROM patients p WHERE p.id = a.patient_id "
        "AND p.clinic_id = a.clinic_id), '') FROM appointments a WHERE a.id IN "
        "(SELECT value FROM json_each(?1)) "
        "AND a.clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1)",
        QString::fromStdString(json::dump(ids)));
    while (statement.step())
        names.emplace(statement.text(0), statement.isNull(1) ? QString() : statement.text(1));
    return names;
}

std::map<QString, QString> appointmentNamesOf(sql::Connection &c,
                                              const std::vector<db::SyncOutboxData> &rows)
{
    std::vector<QString> ids;
    for (const db::SyncOutboxData &row : rows) {
        if (row.entityId)
            ids.push_back(*row.entityId);
    }
    return appointmentPatientNames(c, ids);
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> patientNameOf(sql::Connection &c, const QString &patientId)
{
    if (patientId.isEmpty())
        return std::nullopt;
    const auto patient
        = db::selectOne<Patients>(c,
                                  db::Where<Patients>::eq(Patients::id, patientId)
                                      && activeClinicScope<Patients>(Patients::clinicId));
    if (!patient)
        return std::nullopt;
    return patient->displayName;
}

// Who paid a mirrored payment: its patient in the mirror, else the patient its appointment names.
// The server's copy of a counter payment may name only the appointment it was taken for.
std::optional<QString> payerNameOf(sql::Connection &c, const db::LocalPaymentRecord &row)
{
    if (std::optional<QString> patient = patientNameOf(c, row.patientId))
        return patient;
    const std::optional<QString> appointment = trimmedPaymentText(row.appointmentId);
    if (!appointment)
        return std::nullopt;
    const std::map<QString, QString> names = appointmentPatientNames(c, {*appointment});
    const auto found = names.find(*appointment);
    return found == names.end() ? std::nullopt : nonEmpty(found->second);
}

// The patient a booking the mirror no longer holds was made for, through its booking action (the
// patient under the server's id once mapped). A refused booking leaves the mirror with its
// appointment, while the money taken for it is still in the drawer.
std::optional<QString> bookedPatientNameOf(sql::Connection &c, const QString &appointmentId)
{
    if (appointmentId.isEmpty())
        return std::nullopt;
    const std::optional<sql::Value> name = c.queryValue(
        "SELECT p.display_name FROM sync_outbox o JOIN patients p ON p.id IN "
        "(json_extract(o.payload_json, '$.patient_id'), (SELECT m.server_id FROM sync_id_maps m "
        "WHERE m.local_id = json_extract(o.payload_json, '$.patient_id'))) "
        "WHERE o.entity_id = ?1 AND o.action_type = 'CreateAppointment' "
        "AND json_valid(o.payload_json) AND p.clinic_id = o.clinic_id LIMIT 1",
        appointmentId);
    if (!name || name->isNull())
        return std::nullopt;
    return nonEmpty(name->toText().trimmed());
}

// Whether the appointment is in the mirror under a clinic that is not the active one.
bool appointmentOfAnotherClinic(sql::Connection &c, const QString &appointmentId)
{
    return c
        .queryValue(
            "SELECT 1 FROM appointments WHERE id = ?1 AND clinic_id NOT IN "
            "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1)",
            appointmentId)
        .has_value();
}

// The item of a counter payment, or none: its appointment is another clinic's, its payload is
// unreadable, or its accepted copy is mirrored and deleted on the server. An accepted payment
// whose copy is mirrored is that row's item. A payment whose appointment left the mirror (a
// booking the server refused) is still money taken, and listed.
std::optional<PaymentListItem> counterItemIn(sql::Connection &c,
                                             const db::SyncOutboxData &row,
                                             const std::map<QString, QString> &appointmentNames,
                                             const PaymentStaffNames &staff)
{
    const QString appointmentId = row.entityId.value_or(QString());
    const auto appointment = appointmentNames.find(appointmentId);
    std::optional<QString> patientName;
    if (appointment != appointmentNames.end())
        patientName = nonEmpty(appointment->second);
    else if (appointmentOfAnotherClinic(c, appointmentId))
        return std::nullopt;
    else
        patientName = bookedPatientNameOf(c, appointmentId);
    const std::optional<CounterPaymentAction> action = readCounterPaymentAction(row);
    if (!action)
        return std::nullopt;
    if (action->receiptId && counterPaymentSaveState(row.status).kind == PaymentSaveKind::synced) {
        const auto mirrored = db::selectOne<Payments>(
            c,
            db::Where<Payments>::eq(Payments::serverBillingReceiptId, *action->receiptId)
                && activeClinicScope<Payments>(Payments::clinicId));
        if (mirrored) {
            if (mirrored->serverDeletedAt)
                return std::nullopt;
            return paymentItemFromRecord(*mirrored, patientName, staff);
        }
    }
    return counterPaymentItem(row, *action, patientName, staff);
}

// The columns of a payment row the list reads (its item, its deduplication keys and its patient),
// read into a record whose other fields stay empty: a busy clinic lists ten thousand rows, and
// the rest of each, its allocation text above all, would be read for nothing.
// The rows are walked newest first through the index of their times and the walk stops at the
// limit: left to itself the planner takes the index of live rows, which matches the filter
// exactly, and then sorts every payment of the clinic to find the newest.
constexpr const char *kListedPayments
    = "SELECT id, sync_state, patient_id, appointment_id, billing_invoice_id, amount, "
      "credit_amount, kind, method, received_at, received_by_user_id, reference_code, "
      "card_last_four, note, server_payment_request_id, server_billing_receipt_id "
      "FROM local_payment_records INDEXED BY local_payment_records_received_idx WHERE clinic_id IN "
      "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
      "AND server_deleted_at IS NULL ORDER BY received_at DESC LIMIT ?1";

// A list read up to `mirrorLimit` mirror rows: the whole list at the list's limit, its preview
// below it (unless the rows end first, when what was read is the whole list).
PaymentMirrorPage listIn(sql::Connection &c, const PaymentStaffNames &staff, int mirrorLimit);

class ListedPaymentReader
{
public:
    explicit ListedPaymentReader(const sql::Statement &statement)
    {
        const auto &columns = Payments::columns();
        db::detail::resolveColumnPositions(
            statement,
            std::span<const db::ColumnSpec>(columns.data(), columns.size()),
            std::nullopt,
            m_positions);
    }

    db::LocalPaymentRecord read(const sql::Statement &statement) const
    {
        db::LocalPaymentRecord row;
        std::size_t index = 0;
        Payments::forEachField(row, [&](const db::ColumnSpec &column, auto &field) {
            const int at = m_positions[index++];
            if (at >= 0)
                db::detail::readField<Payments>(statement.value(at), column, field);
        });
        return row;
    }

private:
    std::array<int, Payments::kColumnCount> m_positions{};
};

std::map<QString, QString> patientNames(sql::Connection &c, const std::vector<QString> &patientIds)
{
    std::map<QString, QString> names;
    QSet<QString> seen;
    json::Json ids = json::Json::array();
    for (const QString &id : patientIds) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.push_back(json::utf8(id));
        }
    }
    if (ids.empty())
        return names;
    sql::Statement statement = c.query(
        "SELECT id, display_name FROM patients WHERE id IN (SELECT value FROM json_each(?1)) "
        "AND clinic_id IN (SELECT clinic_id FROM clinic_connections WHERE is_active = 1)",
        QString::fromStdString(json::dump(ids)));
    while (statement.step())
        names.emplace(statement.text(0), statement.text(1));
    return names;
}

std::optional<QString> nameIn(const std::map<QString, QString> &names, const QString &id)
{
    const auto found = names.find(id);
    if (found == names.end())
        return std::nullopt;
    return found->second;
}

}  // namespace

PaymentMirrorRepository::PaymentMirrorRepository(std::shared_ptr<db::LocalDatabase> database)
    : m_database(std::move(database))
{}

QCoro::Task<PaymentMirrorPage> PaymentMirrorRepository::page(PaymentStaffNames staff) const
{
    return m_database->read(
        [staff = std::move(staff)](sql::Connection &c) { return pageIn(c, staff); });
}

QCoro::Task<PaymentMirrorPage> PaymentMirrorRepository::preview(PaymentStaffNames staff) const
{
    return m_database->read(
        [staff = std::move(staff)](sql::Connection &c) { return previewIn(c, staff); });
}

QCoro::Task<std::optional<PaymentListItem>> PaymentMirrorRepository::byId(
    QString id, PaymentStaffNames staff) const
{
    return m_database->read([id = std::move(id), staff = std::move(staff)](sql::Connection &c) {
        return byIdIn(c, id, staff);
    });
}

QCoro::Task<PaymentClinicContext> PaymentMirrorRepository::clinicContext() const
{
    return m_database->read([](sql::Connection &c) { return clinicContextIn(c); });
}

PaymentMirrorPage PaymentMirrorRepository::pageIn(sql::Connection &c,
                                                  const PaymentStaffNames &staff)
{
    return listIn(c, staff, kPaymentListLimit);
}

PaymentMirrorPage PaymentMirrorRepository::previewIn(sql::Connection &c,
                                                     const PaymentStaffNames &staff)
{
    return listIn(c, staff, kPaymentPreviewRows);
}

namespace {

PaymentMirrorPage listIn(sql::Connection &c, const PaymentStaffNames &staff, int mirrorLimit)
{
    const std::vector<db::SyncOutboxData> open = openCounterPayments(c);
    // The newest rows are read one at a time into their items (a busy clinic lists ten thousand,
    // and holding every column of each at once costs more than the reading); what deduplication
    // and the patients' names need is kept beside them. One vector, sized for the counter
    // payments too, carries the items to the merge: each copy of ten thousand items is memory
    // the system must hand over afresh on every opening.
    std::vector<PaymentListItem> mirrorItems;
    std::vector<PaymentMirrorKeys> keys;
    std::vector<QString> patientIds;
    mirrorItems.reserve(std::size_t(mirrorLimit) + open.size());
    sql::Statement rows = c.query(kListedPayments, qint64(mirrorLimit));
    std::optional<ListedPaymentReader> reader;
    while (rows.step()) {
        if (!reader)
            reader.emplace(rows);
        const db::LocalPaymentRecord row = reader->read(rows);
        keys.push_back(paymentMirrorKeys(row));
        patientIds.push_back(row.patientId);
        mirrorItems.push_back(paymentItemFromRecord(row, std::nullopt, staff));
    }
    // Rows that end before the limit are every live payment. A preview that did not reach their
    // end is not counted; a full list is, through the index of just the live ones.
    const bool rowsEnded = qint64(keys.size()) < qint64(mirrorLimit);
    const bool preview = !rowsEnded && mirrorLimit < kPaymentListLimit;
    const qint64 mirrorCount
        = rowsEnded || preview
              ? qint64(keys.size())
              : c.queryValue(
                     "SELECT count(*) FROM local_payment_records "
                     "INDEXED BY local_payment_records_live_idx WHERE clinic_id IN "
                     "(SELECT clinic_id FROM clinic_connections WHERE is_active = 1) "
                     "AND server_deleted_at IS NULL")
                    ->toInt64();
    const std::vector<bool> kept = keptMirroredPayments(keys);
    std::size_t keptCount = 0;
    for (std::size_t i = 0; i < mirrorItems.size(); ++i) {
        if (!kept[i])
            continue;
        if (keptCount != i) {
            mirrorItems[keptCount] = std::move(mirrorItems[i]);
            patientIds[keptCount] = std::move(patientIds[i]);
        }
        ++keptCount;
    }
    mirrorItems.resize(keptCount);
    patientIds.resize(keptCount);
    const std::map<QString, QString> names = patientNames(c, patientIds);
    std::vector<QString> unnamedAppointments;
    for (std::size_t i = 0; i < mirrorItems.size(); ++i) {
        mirrorItems[i].patientName = nameIn(names, patientIds[i]);
        if (!mirrorItems[i].patientName && mirrorItems[i].appointmentId)
            unnamedAppointments.push_back(*mirrorItems[i].appointmentId);
    }
    // The server's copy of a counter payment may name only its appointment: the payer is the
    // patient the appointment names.
    if (!unnamedAppointments.empty()) {
        const std::map<QString, QString> byAppointment
            = appointmentPatientNames(c, unnamedAppointments);
        for (PaymentListItem &item : mirrorItems) {
            if (!item.patientName && item.appointmentId) {
                if (const auto found = byAppointment.find(*item.appointmentId);
                    found != byAppointment.end())
                    item.patientName = nonEmpty(found->second);
            }
        }
    }
    std::vector<PaymentListItem> counterItems;
    const std::map<QString, QString> appointmentNames = appointmentNamesOf(c, open);
    for (const db::SyncOutboxData &row : open) {
        std::optional<PaymentListItem> item = counterItemIn(c, row, appointmentNames, staff);
        // A payment the mirror already holds is listed once, as its row.
        if (item && item->clientActionId)
            counterItems.push_back(std::move(*item));
    }
    if (preview)
        return previewPaymentPage(std::move(mirrorItems), std::move(counterItems));
    return mergePaymentPage(mirrorCount, std::move(mirrorItems), std::move(counterItems));
}

}  // namespace

std::optional<PaymentListItem> PaymentMirrorRepository::byIdIn(sql::Connection &c,
                                                               const QString &id,
                                                               const PaymentStaffNames &staff)
{
    for (const db::SyncOutboxData &row : openCounterPayments(c)) {
        if (row.clientActionId == id)
            return counterItemIn(c, row, appointmentNamesOf(c, {row}), staff);
    }
    const auto row
        = db::selectOne<Payments>(c,
                                  db::Where<Payments>::eq(Payments::id, id)
                                      && activeClinicScope<Payments>(Payments::clinicId));
    if (!row)
        return std::nullopt;
    return paymentItemFromRecord(*row, payerNameOf(c, *row), staff);
}

QCoro::Task<bool> PaymentMirrorRepository::markMoneyReturned(QString clientActionId,
                                                             QString userId,
                                                             Instant at) const
{
    return m_database->transaction(
        [id = std::move(clientActionId), user = std::move(userId), at](sql::Connection &c) {
            return markMoneyReturnedIn(c, id, user, at);
        });
}

bool PaymentMirrorRepository::markMoneyReturnedIn(sql::Connection &c,
                                                  const QString &clientActionId,
                                                  const QString &userId,
                                                  Instant at)
{
    const std::optional<db::SyncOutboxData> row
        = db::selectOne<Outbox>(c, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
    if (!row || row->status != u"discarded"
        || row->actionType != QLatin1String(kCounterPaymentActionType))
        return false;
    if (!db::MoneyToReturn::markGivenBackIn(c, clientActionId, userId, at))
        return false;
    db::SyncOutboxCompanion touched;
    touched.updatedAtLocal = at;
    db::update<Outbox>(c, touched, db::Where<Outbox>::eq(Outbox::clientActionId, clientActionId));
    return true;
}

PaymentClinicContext PaymentMirrorRepository::clinicContextIn(sql::Connection &c)
{
    PaymentClinicContext context;
    const auto connection
        = db::selectOne<Connections>(c, db::Where<Connections>::eq(Connections::isActive, true));
    if (!connection)
        return context;
    context.clinicName = connection->clinicName;
    context.locationName = connection->locationName;
    const std::optional<QString> clinic = db::ReferenceCacheRepository::readIn(
        c, kClinicReferenceKey, connection->clinicId, connection->locationId);
    if (clinic) {
        const std::optional<json::Json> parsed = json::tryParse(clinic->toUtf8());
        if (parsed && parsed->is_object()) {
            const auto currency = parsed->find("currency");
            if (currency != parsed->end() && currency->is_string()
                && !currency->get<std::string>().empty())
                context.currency = json::qstring(currency->get<std::string>());
        }
    }
    return context;
}

}  // namespace navira
