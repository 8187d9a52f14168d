/*
 * Declares three tables of money records, each opening with the sync envelope and each requiring a
 * patient. Money is held in Integer columns, so fractions cannot be stored and all writers must
 * use the same unit. Invoices require a receivable_account_id and payments may carry one, which
 * lets the two be matched by account. Balances and totals are stored values that these tables do
 * not compute. The entity names at the end are separate from the SQL table names.
 */
#pragma once

// The clinic's money data as the server reports it: payments, receivables and invoices.

#include "core/db/tables/sync_envelope.h"
#include "core/db/typed/typed_table.h"

// payment_location_id is required while the envelope's location_id may be null, so the two are
// separate values and one cannot stand in for the other. patient_id, appointment_id and
// proof_file_id are marked as references, and the string in refersTo must be the entity type of
// the target, such as "file" for LocalFilesTable. A payment that sets neither column gets
// credit_amount 0 and kind RECEIPT, so a different kind must be written explicitly. The ids that
// begin with server_ accept null, so a row can exist before they are known.
#define NAVIRA_LOCAL_PAYMENT_RECORDS_COLUMNS(C)                                            \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                                        \
    C(paymentLocationId, payment_location_id, Text, NotNull, noDefault, plain)             \
    C(patientId, patient_id, Text, NotNull, noDefault, refersTo("patient"))                \
    C(appointmentId, appointment_id, Text, Nullable, noDefault, refersTo("appointment"))   \
    C(billingInvoiceId, billing_invoice_id, Text, Nullable, noDefault, plain)              \
    C(receivableAccountId, receivable_account_id, Text, Nullable, noDefault, plain)        \
    C(amount, amount, Integer, NotNull, noDefault, plain)                                  \
    C(creditAmount, credit_amount, Integer, NotNull, defaultInteger(0), plain)             \
    C(kind, kind, Text, NotNull, defaultText("RECEIPT"), plain)                            \
    C(currency, currency, Text, NotNull, defaultText("IRT"), plain)                        \
    C(method, method, Text, NotNull, noDefault, plain)                                     \
    C(receivedAt, received_at, DateTime, NotNull, noDefault, plain)                        \
    C(receivedByUserId, received_by_user_id, Text, NotNull, noDefault, plain)              \
    C(referenceCode, reference_code, Text, Nullable, noDefault, plain)                     \
    C(cardLastFour, card_last_four, Text, Nullable, noDefault, plain)                      \
    C(note, note, Text, Nullable, noDefault, plain)                                        \
    C(proofFileId, proof_file_id, Text, Nullable, noDefault, refersTo("file"))             \
    C(allocationJson, allocation_json, Text, NotNull, noDefault, plain)                    \
    C(serverPaymentRequestId, server_payment_request_id, Text, Nullable, noDefault, plain) \
    C(serverTransactionId, server_transaction_id, Text, Nullable, noDefault, plain)        \
    C(serverBillingReceiptId, server_billing_receipt_id, Text, Nullable, noDefault, plain)

// Both balances are required, so having nothing to pay is written as 0, not null. They are stored
// independently: when 300 of an open 900 becomes overdue, the writer must update overdue_balance
// itself. oldest_due_date and last_receipt_at accept null, which readers must handle before
// comparing dates.
#define NAVIRA_RECEIVABLE_SUMMARIES_COLUMNS(C)                              \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                         \
    C(patientId, patient_id, Text, NotNull, noDefault, refersTo("patient")) \
    C(guarantorUserId, guarantor_user_id, Text, Nullable, noDefault, plain) \
    C(payerType, payer_type, Text, NotNull, noDefault, plain)               \
    C(openBalance, open_balance, Integer, NotNull, noDefault, plain)        \
    C(overdueBalance, overdue_balance, Integer, NotNull, noDefault, plain)  \
    C(oldestDueDate, oldest_due_date, DateTime, Nullable, noDefault, plain) \
    C(lastReceiptAt, last_receipt_at, DateTime, Nullable, noDefault, plain) \
    C(status, status, Text, NotNull, noDefault, plain)

// total_amount, paid_amount and balance_due are three stored numbers. With 1000 in total, 400 paid
// and 600 due, raising paid_amount to 700 leaves balance_due at 600 unless it is written as 300 in
// the same change. invoice_number may be null, so identify an invoice by id. search_text is
// required and has no default: the writer builds it, and must build it again when the values it
// was made from change.
#define NAVIRA_INVOICE_SUMMARIES_COLUMNS(C)                                        \
    NAVIRA_SYNC_ENVELOPE_COLUMNS(C)                                                \
    C(patientId, patient_id, Text, NotNull, noDefault, refersTo("patient"))        \
    C(receivableAccountId, receivable_account_id, Text, NotNull, noDefault, plain) \
    C(invoiceNumber, invoice_number, Text, Nullable, noDefault, plain)             \
    C(status, status, Text, NotNull, noDefault, plain)                             \
    C(invoiceDate, invoice_date, DateTime, NotNull, noDefault, plain)              \
    C(dueDate, due_date, DateTime, NotNull, noDefault, plain)                      \
    C(totalAmount, total_amount, Integer, NotNull, noDefault, plain)               \
    C(paidAmount, paid_amount, Integer, NotNull, noDefault, plain)                 \
    C(balanceDue, balance_due, Integer, NotNull, noDefault, plain)                 \
    C(lineItemCount, line_item_count, Integer, NotNull, noDefault, plain)          \
    C(searchText, search_text, Text, NotNull, noDefault, plain)

namespace navira::db {

// Rows of local_payment_records are known to actions and the server as "payment". The SQL name and
// the entity type are given in separate macros, so changing one does not change the other.
NAVIRA_DECLARE_TABLE(LocalPaymentRecordsTable,
                     LocalPaymentRecord,
                     LocalPaymentRecordsCompanion,
                     local_payment_records,
                     id,
                     NAVIRA_LOCAL_PAYMENT_RECORDS_COLUMNS)

NAVIRA_DECLARE_TABLE(ReceivableSummariesTable,
                     ReceivableSummary,
                     ReceivableSummariesCompanion,
                     receivable_summaries,
                     id,
                     NAVIRA_RECEIVABLE_SUMMARIES_COLUMNS)

NAVIRA_DECLARE_TABLE(InvoiceSummariesTable,
                     InvoiceSummary,
                     InvoiceSummariesCompanion,
                     invoice_summaries,
                     id,
                     NAVIRA_INVOICE_SUMMARIES_COLUMNS)

// The entity type of each table's records, as actions and the server name it.
NAVIRA_TABLE_ENTITY(LocalPaymentRecordsTable, "payment")
NAVIRA_TABLE_ENTITY(ReceivableSummariesTable, "receivable_summary")
NAVIRA_TABLE_ENTITY(InvoiceSummariesTable, "invoice_summary")

}  // namespace navira::db
