// Server records of the money tables (receivable balances, invoice headers, payments) and of
// documents.

#include "core/db/server_rows/server_row_mapping.h"
#include "core/db/tables/all_tables.h"

namespace navira::db {

// Nothing touches the database until run: the chain before it only describes how each column is
// read, pairing payload keys with a ServerRecord reader and, where one is given, a fallback. The
// guarantor, the oldest due date and the last receipt have no fallback, so their absence is not
// disguised as a value.
void upsertServerReceivableSummaries(sql::Connection &connection,
                                     const json::Json &payload,
                                     const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = ReceivableSummariesTable;
    using C = ReceivableSummariesCompanion;
    ServerRowMapping<D> m({"receivable_summaries"}, ServerRowGuard::SyncState);
    // The id is the one field marked as required. A record without balances falls back to 0 for
    // both and to the status CURRENT, so a zero here can mean either a settled account or a figure
    // that was not sent.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .serverEnvelope({.deletedAt = false})
        .column(&C::patientId, {"patient_id"}, &R::text, QString())
        .column(&C::guarantorUserId, {"guarantor_user_id"}, &R::text)
        .column(&C::payerType, {"payer_type"}, &R::text, QStringLiteral("SELF"))
        .column(&C::openBalance, {"open_balance"}, &R::money, qint64(0))
        .column(&C::overdueBalance, {"overdue_balance"}, &R::money, qint64(0))
        .column(&C::oldestDueDate, {"oldest_due_date"}, &R::date)
        .column(&C::lastReceiptAt, {"last_receipt_at"}, &R::date)
        .column(&C::status, {"status"}, &R::text, QStringLiteral("CURRENT"));
    m.run(connection, payload, call);
}

// Unlike a receivable balance, an invoice must also bring its two dates, for which no fallback is
// given. Both are declared as RequiredField beside the id.
void upsertServerInvoiceSummaries(sql::Connection &connection,
                                  const json::Json &payload,
                                  const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = InvoiceSummariesTable;
    using C = InvoiceSummariesCompanion;
    ServerRowMapping<D> m({"invoice_summaries"}, ServerRowGuard::SyncState);
    // The three amounts are read independently and none is worked out from the others. With a
    // total_amount of 500, a paid_amount of 200 and no balance_due, the balance falls back to 0,
    // not to 300.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::invoiceDate, {"invoice_date"}, &R::date, RequiredField{})
        .column(&C::dueDate, {"due_date"}, &R::date, RequiredField{})
        .serverEnvelope({.deletedAt = false})
        .column(&C::patientId, {"patient_id"}, &R::text, QString())
        .column(&C::receivableAccountId, {"receivable_account_id"}, &R::text, QString())
        .column(&C::invoiceNumber, {"invoice_number"}, &R::text)
        .column(&C::status, {"status"}, &R::text, QStringLiteral("OPEN"))
        .column(&C::totalAmount, {"total_amount"}, &R::money, qint64(0))
        .column(&C::paidAmount, {"paid_amount"}, &R::money, qint64(0))
        .column(&C::balanceDue, {"balance_due"}, &R::money, qint64(0))
        .column(&C::lineItemCount, {"line_item_count"}, &R::intish, qint64(0))
        // The values as sent, before any default.
        .finish([](ServerRowDraft<D> &d) {
            // Reading d.record instead of d.row keeps fallbacks out of the search: an invoice sent
            // without a status is stored as OPEN but is not found by that word. With the number
            // "A-12", the patient "p1" and no status, the text handed to the normalizer is "A-12
            // p1".
            d.row.searchText = serverSearchText({d.record.text("invoice_number"),
                                                 d.record.text("patient_id"),
                                                 d.record.text("status")});
        });
    m.run(connection, payload, call);
}

// Fallbacks are of two kinds here: constants such as RECEIPT, IRT and CASH, and the functions
// serverCallLocation and serverAppliedAt, for a location and a receipt time that no constant could
// supply. The optional references, such as the invoice and the appointment, have no fallback.
void upsertServerLocalPaymentRecords(sql::Connection &connection,
                                     const json::Json &payload,
                                     const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = LocalPaymentRecordsTable;
    using C = LocalPaymentRecordsCompanion;
    ServerRowMapping<D> m({"local_payment_records", "payment_records", "payments"},
                          ServerRowGuard::SyncState);
    // Both amount and credit_amount need their zero fallback, because the finish step reads the
    // two with value() and compares them even when the record sent neither.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .serverEnvelope()
        .column(&C::paymentLocationId, {"payment_location_id"}, &R::text, serverCallLocation<D>)
        .column(&C::patientId, {"patient_id"}, &R::text, QString())
        .column(&C::appointmentId, {"appointment_id"}, &R::text)
        .column(&C::billingInvoiceId, {"billing_invoice_id"}, &R::text)
        .column(&C::receivableAccountId, {"receivable_account_id"}, &R::text)
        .column(&C::amount, {"amount"}, &R::money, qint64(0))
        .column(&C::creditAmount, {"credit_amount"}, &R::money, qint64(0))
        .column(&C::kind, {"kind"}, &R::text, QStringLiteral("RECEIPT"))
        .column(&C::currency, {"currency"}, &R::text, QStringLiteral("IRT"))
        .column(&C::method, {"method"}, &R::text, QStringLiteral("CASH"))
        .column(&C::receivedAt, {"received_at"}, &R::date, serverAppliedAt<D>)
        .column(&C::receivedByUserId, {"received_by_user_id"}, &R::text, QString())
        .column(&C::referenceCode, {"reference_code"}, &R::text)
        .column(&C::cardLastFour, {"card_last_four"}, &R::text)
        .column(&C::note, {"note"}, &R::text)
        .column(&C::proofFileId, {"proof_file_id"}, &R::text)
        .column(&C::allocationJson, {"allocation"}, &R::jsonText, QStringLiteral("[]"))
        .column(&C::serverPaymentRequestId, {"server_payment_request_id"}, &R::text)
        .column(&C::serverTransactionId, {"server_transaction_id"}, &R::text)
        .column(&C::serverBillingReceiptId, {"server_billing_receipt_id"}, &R::text)
        // The credit part lies within the amount: any other is unreadable, as if not sent (a
        // larger one would print a negative cash figure).
        .finish([](ServerRowDraft<D> &d) {
            // Taken from the row, not the record, so that the check sees the numbers about to be
            // stored, fallbacks included.
            const qint64 amount = d.row.amount.value();
            const qint64 credit = d.row.creditAmount.value();
            // With an amount of 100, a credit of 30 stays, while 120 or -5 becomes 0. With an
            // amount of -100 only a credit of 0 stays, and the same holds for an amount of 0. The
            // amount itself is not altered.
            if (credit < 0 || (amount >= 0 && credit > amount) || (amount < 0 && credit != 0))
                d.row.creditAmount = qint64(0);
        });
    m.run(connection, payload, call);
}

// Two columns ignore the record altogether: the local path and the upload status are computed, so
// keys of those names in a payload have no effect on them.
void upsertServerLocalFiles(sql::Connection &connection,
                            const json::Json &payload,
                            const ServerRowContext &call)
{
    using R = ServerRecord;
    using D = LocalFilesTable;
    using C = LocalFilesCompanion;
    // This table is guarded by its upload status, where the other mappings here use the sync
    // state. There is no serverEnvelope call either, so clinic and location are mapped by hand
    // below.
    ServerRowMapping<D> m({"local_files", "files"}, ServerRowGuard::UploadStatus);
    // A size_bytes that is missing falls back to 0, so a size of 0 does not prove that the file is
    // empty. Likewise application/octet-stream may just mean that no type was sent.
    m.column(&C::id, {"id"}, &R::text, RequiredField{})
        .column(&C::clinicId, {"clinic_id"}, &R::text, serverCallClinic<D>)
        .column(&C::locationId, {"location_id"}, &R::text, serverCallLocation<D>)
        .column(&C::ownerUserId, {"owner_user_id"}, &R::text, QString())
        .column(&C::fileKind, {"file_kind"}, &R::text, QStringLiteral("attachment"))
        // A server record never chooses a path on this workstation: clean-up deletes and
        // readers open files by this column. A file the server describes is one it holds, so it
        // counts as uploaded, and a later server update is not mistaken for the desk's unsent copy.
        .computed(&C::localPath, [](const auto &) { return QString(); })
        .computed(&C::uploadStatus, [](const auto &) { return QStringLiteral("uploaded"); })
        .column(&C::sha256, {"sha256"}, &R::text, QString())
        .column(&C::mimeType, {"mime_type"}, &R::text, QStringLiteral("application/octet-stream"))
        .column(&C::sizeBytes, {"size_bytes"}, &R::intish, qint64(0))
        .column(&C::createdAt, {"created_at"}, &R::date, serverAppliedAt<D>)
        .column(&C::serverObjectKey, {"server_object_key"}, &R::text)
        .column(&C::lastErrorMessage, {"last_error_message"}, &R::text);
    m.run(connection, payload, call);
}

}  // namespace navira::db
