// The payment list read from a real encrypted mirror: the de-duplication of local records and
// the server's copies, the counter payments still in the outbox (pending, needing review,
// discarded, accepted and mirrored), the 10,000 cap, and today's part of the list at the clinic
// day's edges.

#include "core/session/desk_actor_fixture.h"
#include "support/database/row_builders.h"

#include "core/db/local_database_providers.h"
#include "core/db/money_to_return.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/data/payment_mirror_repository.h"
#include "features/payments/payments_texts.h"
#include "support/screen/desk_screen_fixture.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace navira {
namespace {

using testing::AppointmentRowBuilder;
using testing::LocalPaymentRecordRowBuilder;
using testing::PatientRowBuilder;

// Tests the path from stored rows to listed payments: rows are written to a database,
// PaymentMirrorRepository reads them back, and the resulting items are checked for state, names,
// order and counts. A payment can come from local_payment_records or from an outbox row for a
// counter payment, and much of the work is showing it once when both exist. The fixture seeds one
// clinic's patient and appointment, and its helpers wait for each write before the next read.
// De-duplication and the clinic day are also tested as plain functions, and the last test drives
// the provider with a manual clock.
Instant mirrorAt(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// Builds a 100,000 cash record. Both server identifiers are absent by default; a record whose
// receipt equals its own id stands for the server's copy, and one with a different receipt for a
// record made locally.
db::LocalPaymentRecord record(const char *id,
                              std::optional<QString> receipt = std::nullopt,
                              std::optional<QString> request = std::nullopt)
{
    return LocalPaymentRecordRowBuilder{}
        .id(QString::fromLatin1(id))
        .patientId(QStringLiteral("patient-1"))
        .amount(100'000)
        .method(QStringLiteral("CASH"))
        .receivedByUserId(QStringLiteral("user-1"))
        .allocationJson(QStringLiteral("[]"))
        .serverBillingReceiptId(std::move(receipt))
        .serverPaymentRequestId(std::move(request))
        .build();
}

// Keeps the order of the rows, so the comparisons check order as well as which rows remain.
QStringList idsOf(const std::vector<db::LocalPaymentRecord> &rows)
{
    QStringList ids;
    for (const auto &row : rows)
        ids << row.id;
    return ids;
}

// A row counts as the server's copy when its trimmed receipt id equals its own id, as " C-2 " does
// for C-2. A copy is dropped if another record names it as receipt or shares its request id. In
// the last case "a" names X as its receipt, but X has receipt Y and so is no copy, and it stays.
TEST(PaymentDedupeTest, LocalRecordsHideTheServersCopies)
{
    // The server's copy of a local record: only the local record.
    EXPECT_EQ(idsOf(dedupeMirroredPayments(
                  {record("local-1", QStringLiteral("C-1"), QStringLiteral("R-1")),
                   record("C-1", QStringLiteral("C-1"))})),
              QStringList{QStringLiteral("local-1")});
    // A server copy carrying a local record's request identifier, though no local record
    // names it as receipt.
    EXPECT_EQ(idsOf(dedupeMirroredPayments(
                  {record("local-1", QStringLiteral("C-1"), QStringLiteral("R-1")),
                   record("C-2", QStringLiteral(" C-2 "), QStringLiteral("R-1"))})),
              QStringList{QStringLiteral("local-1")});
    // Any row whose id is a local record's request identifier, server copy or not.
    EXPECT_EQ(idsOf(dedupeMirroredPayments(
                  {record("R-1"), record("local-1", std::nullopt, QStringLiteral("R-1"))})),
              QStringList{QStringLiteral("local-1")});
    // A receipt that differs from the row's id never drops the row by the second rule; blank
    // identifiers count as absent.
    EXPECT_EQ(
        idsOf(dedupeMirroredPayments({record("a", QStringLiteral("X")),
                                      record("X", QStringLiteral("Y")),
                                      record("b", QStringLiteral(" "), QStringLiteral(" "))})),
        (QStringList{QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("b")}));
}

// GoogleTest builds a new fixture object for each test, so the seeding in the constructor runs
// again and rows from one test are not expected in another.
class PaymentMirrorTest : public DeskActorFixture
{
public:
    PaymentMirrorTest()
    {
        addConnection(QStringLiteral("conn-1"),
                      QStringLiteral("clinic-1"),
                      QStringLiteral("user-1"),
                      snapshot());
        // patient-1 takes its name from the builder's default, and the appointment apt-1 carries a
        // different one. Tests can thus tell which of the two a listed name came from.
        write([](sql::Connection &c) {
            PatientRowBuilder{}.id(QStringLiteral("patient-1")).insertInto(c);
            AppointmentRowBuilder{}
                .id(QStringLiteral("apt-1"))
                .patientDisplayName(QStringLiteral("نگار امینی"))
                .insertInto(c);
            // This appointment belongs to another clinic, so a counter payment made for it must
            // stay out of the list.
            AppointmentRowBuilder{}
                .id(QStringLiteral("apt-other"))
                .clinicId(QStringLiteral("clinic-2"))
                .insertInto(c);
        });
        repository = std::make_shared<PaymentMirrorRepository>(database);
    }

    // Waits for the write to finish, so the rows are in place before the next statement reads. The
    // work is captured by value, which means lambdas passed in should carry what they need
    // themselves.
    template<typename F>
    void write(F work)
    {
        await(database->write([work](sql::Connection &c) { work(c); }));
    }

    // Inserts an outbox row directly in the given status, without sending anything. The
    // appointment is stored as the entity id, the amount and method travel in the JSON payload,
    // and createdAt gives the payment its place in the list. The payload is read as UTF-8 because
    // the default note is Persian.
    void queueCounterPayment(const char *id,
                             const char *status,
                             const char *appointment = "apt-1",
                             const char *payload
                             = R"({"amount":450000,"method":"CASH","note":"نقد"})",
                             std::optional<QString> response = std::nullopt,
                             const char *createdAt = "2026-03-01T09:00:00Z")
    {
        write([=](sql::Connection &c) {
            testing::OutboxRowBuilder{}
                .clientActionId(QString::fromLatin1(id))
                .clinicId(QStringLiteral("clinic-1"))
                .actionType(QStringLiteral("RecordAppointmentCounterPayment"))
                .entityId(QString::fromLatin1(appointment))
                .actorUserId(QStringLiteral("user-1"))
                .payloadJson(QString::fromUtf8(payload))
                .status(QString::fromLatin1(status))
                .serverResponseJson(response)
                .createdAtLocal(mirrorAt(createdAt))
                .insertInto(c);
        });
    }

    // The map gives a name to user-1 alone, so a payment received by someone else is listed
    // without a receiver name.
    PaymentMirrorPage page()
    {
        return await(repository->page({{QStringLiteral("user-1"), QStringLiteral("سارا کریمی")}}));
    }

    // The pointer leads into the page's own items and is valid only while that page lives. Keep
    // the page in a local variable when reading fields through it; a temporary page is enough for
    // a comparison with nullptr.
    const PaymentListItem *find(const PaymentMirrorPage &p, const QString &id)
    {
        for (const PaymentListItem &item : p.items) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    }

    std::shared_ptr<PaymentMirrorRepository> repository;
};

TEST_F(PaymentMirrorTest, CounterPaymentsByOutboxStatus)
{
    // Of these six rows two are listed. The discarded one has no mark of money to return,
    // act-elsewhere belongs to another clinic, act-no-amount has its amount as text and not a
    // number, and act-no-method lacks a method.
    queueCounterPayment("act-queued", "queued");
    queueCounterPayment("act-discarded", "discarded");
    queueCounterPayment(
        "act-rejected", "rejected", "apt-1", R"({"amount":90000,"method":"TRANSFER"})");
    queueCounterPayment("act-elsewhere", "queued", "apt-other");
    queueCounterPayment("act-no-amount", "queued", "apt-1", R"({"amount":"12","method":"CASH"})");
    queueCounterPayment("act-no-method", "queued", "apt-1", R"({"amount":12})");

    const PaymentMirrorPage p = page();
    EXPECT_EQ(p.items.size(), 2u);
    // Rows that are left out are not counted either, so the total is 2 and the page is not
    // truncated.
    EXPECT_EQ(p.totalCount, 2);
    EXPECT_FALSE(p.truncated);
    const PaymentListItem *queued = find(p, QStringLiteral("act-queued"));
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->saveState.kind, PaymentSaveKind::pending);
    EXPECT_EQ(queued->clientActionId, QStringLiteral("act-queued"));
    EXPECT_EQ(queued->amount, 450'000);
    // The name comes from the appointment's own display name, not from the patient's row.
    EXPECT_EQ(queued->patientName, QStringLiteral("نگار امینی"));
    EXPECT_EQ(queued->receivedByName, QStringLiteral("سارا کریمی"));
    EXPECT_EQ(queued->appointmentId, QStringLiteral("apt-1"));
    EXPECT_EQ(queued->note, QStringLiteral("نقد"));
    // The server has not answered, so there is no reference. The payment can still be printed as a
    // provisional slip under its client action id.
    EXPECT_FALSE(queued->reference);
    EXPECT_TRUE(queued->canPrint());
    const PaymentListItem *rejected = find(p, QStringLiteral("act-rejected"));
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->saveState.kind, PaymentSaveKind::needsReview);
    EXPECT_EQ(rejected->amount, 90'000);
    EXPECT_EQ(rejected->method, QStringLiteral("TRANSFER"));
    EXPECT_FALSE(rejected->canPrint());
}

// Cash taken at the counter that the server refused, or whose sending stopped before its answer
// was known, reads as such: no takings in the page's total, never a receipt to print.
TEST_F(PaymentMirrorTest, ARefusedOrStoppedCounterPaymentIsNoTakings)
{
    // All three use the default payload of 450,000. Counting them alike would give 1,350,000, so
    // the expected 450,000 shows that two are left out.
    queueCounterPayment("act-queued", "queued");
    queueCounterPayment("act-rejected", "rejected");
    queueCounterPayment("act-blocked", "blocked");
    const PaymentMirrorPage p = page();
    struct Case
    {
        const char *id;
        const char *label;
    };
    // Both cases are of the same kind, needsReview; the label is what tells a refusal from sending
    // that stopped.
    for (const Case &c : {Case{"act-rejected", payments_texts::kStateRefused},
                          Case{"act-blocked", payments_texts::kStateStopped}}) {
        SCOPED_TRACE(c.id);
        const PaymentListItem *item = find(p, QString::fromLatin1(c.id));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->saveState.kind, PaymentSaveKind::needsReview);
        EXPECT_EQ(item->saveState.label, QString::fromUtf8(c.label));
        EXPECT_EQ(item->saveState.tone, StatusColorRole::error);
        EXPECT_FALSE(item->countsAsReceived());
        EXPECT_FALSE(item->canPrint());
    }
    EXPECT_EQ(paymentsGrandTotal(p.items.vector()), 450'000) << "the queued payment alone";
}

// A closed counter payment is listed while its mark of money to return is open, and leaves once
// the money is marked given back (once; a payment never marked cannot be).
TEST_F(PaymentMirrorTest, AClosedCounterPaymentIsListedWhileItsMoneyIsToReturn)
{
    // Both rows are discarded, and only act-owed is marked below. The mark, not the status, is
    // what keeps a closed payment in the list.
    queueCounterPayment("act-owed", "discarded");
    queueCounterPayment("act-closed", "discarded");
    write([](sql::Connection &c) {
        const auto row = db::selectOne<db::SyncOutboxTable>(
            c,
            db::Where<db::SyncOutboxTable>::eq(db::SyncOutboxTable::clientActionId,
                                               QStringLiteral("act-owed")));
        // Takes the outbox row itself, so the row must have been queued first. user-1 is recorded
        // here as the one who marks, which the end of the test sets against the one who gives the
        // money back.
        db::MoneyToReturn::markIn(
            c, *row, QStringLiteral("user-1"), mirrorAt("2026-03-01T10:00:00Z"));
    });
    PaymentMirrorPage p = page();
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].id, QStringLiteral("act-owed"));
    EXPECT_EQ(p.items[0].saveState.kind, PaymentSaveKind::toReturn);
    EXPECT_EQ(p.items[0].amount, 450'000);

    const Instant at = mirrorAt("2026-03-01T11:00:00Z");
    // The result tells whether an open mark was closed: false for a payment that has none, true
    // the first time, and false again once the mark is closed. A repeated call thus cannot replace
    // who gave the money back.
    EXPECT_FALSE(await(
        repository->markMoneyReturned(QStringLiteral("act-closed"), QStringLiteral("user-1"), at)));
    EXPECT_TRUE(await(
        repository->markMoneyReturned(QStringLiteral("act-owed"), QStringLiteral("user-2"), at)));
    EXPECT_FALSE(await(
        repository->markMoneyReturned(QStringLiteral("act-owed"), QStringLiteral("user-2"), at)));
    EXPECT_TRUE(page().items.empty());
    EXPECT_EQ(
        await(database->read([](sql::Connection &c) {
            return c.queryValue("SELECT given_back_by_user_id FROM money_to_return")->toText();
        })),
        QStringLiteral("user-2"));
}

// Cash taken for a booking the server refused: closing the booking took its appointment out of
// the mirror, and the money is still owed back. It is listed (named for the patient the booking
// was for, under the server's id once mapped), until marked given back.
TEST_F(PaymentMirrorTest, MoneyToReturnIsListedAfterItsAppointmentLeftTheMirror)
{
    write([](sql::Connection &c) {
        PatientRowBuilder{}
            .id(QStringLiteral("patient-server"))
            .displayName(QStringLiteral("نسرین طاهری"))
            .insertInto(c);
        // No appointment row for apt-refused exists in this test, so the payer has to be found
        // through this booking. The payment's entity id leads to the booking, its payload gives
        // patient-local, the id map turns that into patient-server, and that patient row holds the
        // name.
        testing::OutboxRowBuilder{}
            .clientActionId(QStringLiteral("act-booking"))
            .clinicId(QStringLiteral("clinic-1"))
            .actionType(QStringLiteral("CreateAppointment"))
            .entityId(QStringLiteral("apt-refused"))
            .payloadJson(QStringLiteral(R"({"patient_id":"patient-local"})"))
            .status(QStringLiteral("discarded"))
            .insertInto(c);
        c.execute(
            "INSERT INTO sync_id_maps (local_id, server_id, entity_type, client_action_id, "
            "mapped_at) VALUES ('patient-local', 'patient-server', 'patient', 'act-reg', 0)");
    });
    queueCounterPayment("act-owed", "discarded", "apt-refused");
    // The same missing appointment with a payment still unsent: it must be listed without any
    // mark, since the money was taken.
    queueCounterPayment("act-queued", "queued", "apt-refused");
    write([](sql::Connection &c) {
        const auto row = db::selectOne<db::SyncOutboxTable>(
            c,
            db::Where<db::SyncOutboxTable>::eq(db::SyncOutboxTable::clientActionId,
                                               QStringLiteral("act-owed")));
        db::MoneyToReturn::markIn(
            c, *row, QStringLiteral("user-1"), mirrorAt("2026-03-01T10:00:00Z"));
    });
    const PaymentMirrorPage p = page();
    const PaymentListItem *owed = find(p, QStringLiteral("act-owed"));
    ASSERT_NE(owed, nullptr);
    EXPECT_EQ(owed->saveState.kind, PaymentSaveKind::toReturn);
    EXPECT_EQ(owed->amount, 450'000);
    EXPECT_EQ(owed->patientName, QStringLiteral("نسرین طاهری"));
    EXPECT_NE(find(p, QStringLiteral("act-queued")), nullptr) << "unsent, it is money taken too";
    // The single lookup must find the payment through the same route as the list and give it the
    // same state. The empty map only leaves out receiver names.
    const auto byId = await(repository->byId(QStringLiteral("act-owed"), {}));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->saveState.kind, PaymentSaveKind::toReturn);
    // What a sign-out names: the same patient.
    const auto owedBack = [this] {
        return await(
            database->read([](sql::Connection &c) { return db::MoneyToReturn::openOwedIn(c); }));
    };
    EXPECT_EQ(owedBack(),
              (std::vector<db::MoneyOwedBack>{{QStringLiteral("نسرین طاهری"), 450'000}}));

    // Closing the mark must remove the payment from both readers, the list and the open debts. One
    // that kept its own idea of what is owed would fail here.
    EXPECT_TRUE(await(repository->markMoneyReturned(
        QStringLiteral("act-owed"), QStringLiteral("user-1"), mirrorAt("2026-03-01T11:00:00Z"))));
    EXPECT_EQ(find(page(), QStringLiteral("act-owed")), nullptr);
    EXPECT_TRUE(owedBack().empty());
}

TEST_F(PaymentMirrorTest, AnAcceptedCounterPaymentIsListedOnceAsItsMirrorRow)
{
    // The answer holds three identifiers with different uses: receipt_id matches the mirrored row,
    // display_id is the reference shown, and invoice_id becomes the link to the invoice. The raw
    // literal is split in two adjacent parts that join into one string.
    const QString answer
        = QStringLiteral(R"({"status":"accepted","counter_payment":{"receipt_id":"rcpt-1",)"
                         R"("display_id":"RC-77","invoice_id":"inv-1"}})");
    queueCounterPayment(
        "act-accepted", "accepted", "apt-1", R"({"amount":450000,"method":"CASH"})", answer);
    // Not mirrored yet: synced under the server's display identifier, no detail line.
    PaymentMirrorPage p = page();
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].id, QStringLiteral("act-accepted"));
    EXPECT_EQ(p.items[0].saveState.kind, PaymentSaveKind::synced);
    EXPECT_EQ(p.items[0].saveState.detail, QString());
    EXPECT_EQ(p.items[0].reference, QStringLiteral("RC-77"));
    EXPECT_EQ(p.items[0].invoiceId, QStringLiteral("inv-1"));

    // Mirrored: once, as the row.
    write([](sql::Connection &c) {
        // The row's id is the receipt_id from the answer. That match lets the list replace the
        // outbox payment by the row instead of showing the 450,000 beside it.
        db::LocalPaymentRecord row = record("rcpt-1", QStringLiteral("rcpt-1"));
        row.referenceCode = QStringLiteral("RC-77");
        db::insert<db::LocalPaymentRecordsTable>(c, row);
    });
    p = page();
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].id, QStringLiteral("rcpt-1"));
    // The item now comes from the mirror row, so it has no client action id, and its detail line
    // carries the reference.
    EXPECT_FALSE(p.items[0].clientActionId);
    EXPECT_EQ(p.items[0].saveState.detail, QStringLiteral("رسید RC-77"));
    // A lookup by the old action id follows the answer to the mirrored row. A caller that still
    // holds the action id therefore gets the row under its new id.
    const auto byAction = await(repository->byId(QStringLiteral("act-accepted"), {}));
    ASSERT_TRUE(byAction);
    EXPECT_EQ(byAction->id, QStringLiteral("rcpt-1"));

    // Deleted on the server: not listed at all.
    write([](sql::Connection &c) {
        // The outbox row is still there and accepted. Once its receipt is deleted it must not come
        // back as a payment of its own, in the list or by its action id.
        c.execute("UPDATE local_payment_records SET server_deleted_at = 1772343000");
    });
    EXPECT_TRUE(page().items.empty());
    EXPECT_FALSE(await(repository->byId(QStringLiteral("act-accepted"), {})));
    // By its own id the deleted row is still found.
    EXPECT_TRUE(await(repository->byId(QStringLiteral("rcpt-1"), {})));
    EXPECT_FALSE(await(repository->byId(QStringLiteral("nothing"), {})));
}

// Who paid is named wherever the payment is read: the server's copy of a counter payment that
// names only its appointment (listed and by id), and an unsent one whose appointment carries no
// name of its own (its patient's, then).
TEST_F(PaymentMirrorTest, APaymentIsNamedForItsPayerThroughItsAppointment)
{
    // Each row lacks a different link. rcpt-9 has no patient and uses the name on apt-1; rcpt-10
    // has a patient id with no row behind it, and its appointment has no name, so the name comes
    // from that appointment's patient.
    write([](sql::Connection &c) {
        AppointmentRowBuilder{}
            .id(QStringLiteral("apt-unnamed"))
            .patientId(QStringLiteral("patient-1"))
            .insertInto(c);
        db::LocalPaymentRecord copy = record("rcpt-9", QStringLiteral("rcpt-9"));
        copy.patientId = QString();
        copy.appointmentId = QStringLiteral("apt-1");
        copy.referenceCode = QStringLiteral("RC-9");
        db::insert<db::LocalPaymentRecordsTable>(c, copy);
        db::LocalPaymentRecord stranger = record("rcpt-10", QStringLiteral("rcpt-10"));
        stranger.patientId = QStringLiteral("patient-unknown");
        stranger.appointmentId = QStringLiteral("apt-unnamed");
        db::insert<db::LocalPaymentRecordsTable>(c, stranger);
    });
    queueCounterPayment("act-unnamed", "queued", "apt-unnamed");
    const PaymentMirrorPage p = page();
    struct Case
    {
        const char *id;
        const char *payer;
    };
    for (const Case &expected : {Case{"rcpt-9", "نگار امینی"},
                                 Case{"rcpt-10", "مریم احمدی"},
                                 Case{"act-unnamed", "مریم احمدی"}}) {
        SCOPED_TRACE(expected.id);
        const QString id = QString::fromLatin1(expected.id);
        const PaymentListItem *listed = find(p, id);
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->patientName, QString::fromUtf8(expected.payer));
        // The list and the single lookup must agree on the payer, so each id goes through both.
        const auto byId = await(repository->byId(id, {}));
        ASSERT_TRUE(byId);
        EXPECT_EQ(byId->patientName, QString::fromUtf8(expected.payer));
    }
}

TEST_F(PaymentMirrorTest, MirrorRowsInScopeWithNamesAndDedupe)
{
    write([](sql::Connection &c) {
        // local-1 names C-1 as its receipt, and C-1 below is the server's copy, so the pair is
        // listed as local-1 alone. The rows carry set times so that their order can be checked.
        db::LocalPaymentRecord local
            = record("local-1", QStringLiteral("C-1"), QStringLiteral("R-1"));
        local.receivedAt = mirrorAt("2026-03-01T06:00:00Z");
        local.referenceCode = QStringLiteral(" R-12 ");
        db::insert<db::LocalPaymentRecordsTable>(c, local);
        db::insert<db::LocalPaymentRecordsTable>(c, record("C-1", QStringLiteral("C-1")));
        db::LocalPaymentRecord stranger = record("stranger");
        stranger.receivedByUserId = QStringLiteral("user-9");
        stranger.receivedAt = mirrorAt("2026-03-01T07:00:00Z");
        db::insert<db::LocalPaymentRecordsTable>(c, stranger);
        // A record of another clinic, which is neither listed nor counted.
        db::LocalPaymentRecord other = record("other-clinic");
        other.clinicId = QStringLiteral("clinic-2");
        db::insert<db::LocalPaymentRecordsTable>(c, other);
    });
    const PaymentMirrorPage p = page();
    ASSERT_EQ(p.items.size(), 2u);
    // Newest first; the mirror count is before de-duplication.
    EXPECT_EQ(p.items[0].id, QStringLiteral("stranger"));
    EXPECT_EQ(p.items[1].id, QStringLiteral("local-1"));
    // Three records are in scope, local-1, C-1 and stranger, though two are shown. Compare
    // totalCount with the number of items with care: a difference does not by itself mean the page
    // was cut.
    EXPECT_EQ(p.totalCount, 3);
    EXPECT_EQ(p.items[1].patientName, QStringLiteral("مریم احمدی"));
    // The reference is stored with blanks on both sides and listed trimmed.
    EXPECT_EQ(p.items[1].reference, QStringLiteral("R-12"));
    EXPECT_EQ(p.items[1].receivedByName, QStringLiteral("سارا کریمی"));
    // A receiver who never signed in here has no name.
    EXPECT_FALSE(p.items[0].receivedByName);
}

TEST_F(PaymentMirrorTest, EachListedItemCarriesTheSearchTextItsFilterReads)
{
    write([](sql::Connection &c) {
        db::LocalPaymentRecord local = record("local-1");
        local.referenceCode = QStringLiteral("R-77");
        db::insert<db::LocalPaymentRecordsTable>(c, local);
    });
    const PaymentMirrorPage p = page();
    ASSERT_EQ(p.items.size(), 1u);
    // Made once with the list: the very text a search would otherwise make at every key.
    PaymentListItem bare = p.items[0];
    // Without its key the copy has to be matched from its fields, which gives the result the keyed
    // item is compared with.
    bare.searchKey.clear();
    EXPECT_EQ(p.items[0].searchKey, paymentSearchHaystack(bare));
    // The first three texts come from the patient's name, the reference and the method, and the
    // last matches nothing. Equal sizes show that the ready-made key neither loses a match nor
    // adds one.
    for (const char *typed : {"مریم", "R-77", "نقد", "no such text"}) {
        PaymentListFilter filter;
        filter.search = QString::fromUtf8(typed);
        EXPECT_EQ(applyPaymentFilter(p.items, filter).size(),
                  applyPaymentFilter({bare}, filter).size())
            << typed;
    }
}

TEST_F(PaymentMirrorTest, TheListHoldsTheNewestTenThousand)
{
    const auto fill = [this](int count) {
        write([count](sql::Connection &c) {
            // One transaction around the loop spares a separate commit for each of nearly ten
            // thousand inserts.
            c.transaction([count](sql::Connection &t) {
                db::LocalPaymentRecord row = record("x");
                for (int i = 0; i < count; ++i) {
                    row.id = QStringLiteral("bulk-%1").arg(i);
                    // Times rise by one second with the index, so bulk-0 is the oldest row and the
                    // first to fall out at the cap.
                    row.receivedAt = Instant::fromUnixSeconds(1'772'000'000 + i);
                    db::insert<db::LocalPaymentRecordsTable>(t, row);
                }
            });
        });
    };
    // 9,999 rows and two unsent payments make 10,001, one over the cap. The total keeps the full
    // count while the items stop at 10,000, and that difference sets truncated. The "failed"
    // payment counts as unsent too.
    fill(9'999);
    queueCounterPayment("act-1", "queued");
    queueCounterPayment("act-2", "failed");
    PaymentMirrorPage p = page();
    EXPECT_EQ(p.items.size(), 10'000u);
    EXPECT_EQ(p.totalCount, 10'001);
    EXPECT_TRUE(p.truncated);
    // The two unsent ones are the newest; the oldest mirror row is left out.
    EXPECT_EQ(p.items[0].clientActionId.has_value(), true);
    EXPECT_EQ(p.items.back().id, QStringLiteral("bulk-1"));

    write([](sql::Connection &c) {
        // With the outbox empty the cap is now passed by mirror rows alone: 9,999 and two newer
        // ones again make 10,001. This covers the limit on the rows read, apart from the merge
        // with counter payments.
        c.execute("DELETE FROM sync_outbox");
        db::LocalPaymentRecord row = record("bulk-last");
        row.receivedAt = Instant::fromUnixSeconds(1'772'100'000);
        db::insert<db::LocalPaymentRecordsTable>(c, row);
        db::LocalPaymentRecord more = record("bulk-more");
        more.receivedAt = Instant::fromUnixSeconds(1'772'100'001);
        db::insert<db::LocalPaymentRecordsTable>(c, more);
        // Removed on the server: neither listed nor counted, though it is the newest.
        db::LocalPaymentRecord gone = record("bulk-gone");
        gone.receivedAt = Instant::fromUnixSeconds(1'772'100'002);
        gone.serverDeletedAt = Instant::fromUnixSeconds(1'772'100'003);
        db::insert<db::LocalPaymentRecordsTable>(c, gone);
    });
    p = page();
    EXPECT_EQ(p.items.size(), 10'000u);
    EXPECT_EQ(p.items.front().id, QStringLiteral("bulk-more"));
    EXPECT_EQ(p.totalCount, 10'001);
    EXPECT_TRUE(p.truncated);
}

// A preview reads the newest 128 mirror rows and adds the counter payments later than the oldest
// of them. Anything at or before that time could belong behind rows that were not read, so it is
// left to the full list.
TEST_F(PaymentMirrorTest, APreviewIsTheNewestRowsWithTheCounterPaymentsNewerThanItsOldest)
{
    const auto fill = [this](int count) {
        write([count](sql::Connection &c) {
            c.execute("DELETE FROM local_payment_records");
            db::LocalPaymentRecord row = record("x");
            for (int i = 0; i < count; ++i) {
                row.id = QStringLiteral("bulk-%1").arg(i);
                // Rows are a minute apart from midnight UTC, so the index gives the time: bulk-72
                // is at 01:12 and bulk-199 at 03:19.
                row.receivedAt = Instant::fromUnixSeconds(
                    mirrorAt("2026-03-01T00:00:00Z").toUnixSeconds() + qint64(i) * 60);
                db::insert<db::LocalPaymentRecordsTable>(c, row);
            }
        });
    };
    const auto preview = [this] {
        return await(
            repository->preview({{QStringLiteral("user-1"), QStringLiteral("سارا کریمی")}}));
    };
    // A row at each of the preview's ends: the oldest row read (bulk-72 of 200) at 01:12.
    fill(200);
    queueCounterPayment("act-new",
                        "queued",
                        "apt-1",
                        R"({"amount":1,"method":"CASH"})",
                        {},
                        "2026-03-01T09:00:00Z");
    queueCounterPayment("act-tied",
                        "queued",
                        "apt-1",
                        R"({"amount":2,"method":"CASH"})",
                        {},
                        "2026-03-01T01:12:00Z");
    // One second after the oldest row read, so its place is certain and it is included. act-tied,
    // at exactly 01:12:00, is not.
    queueCounterPayment("act-inside",
                        "queued",
                        "apt-1",
                        R"({"amount":3,"method":"CASH"})",
                        {},
                        "2026-03-01T01:12:01Z");
    const PaymentMirrorPage p = preview();
    EXPECT_TRUE(p.preview);
    EXPECT_EQ(p.totalCount, 0) << "a preview is not counted";
    // 128 mirror rows, bulk-72 to bulk-199, with act-new and act-inside make 130.
    ASSERT_EQ(p.items.size(), 130u);
    EXPECT_EQ(p.items.front().id, QStringLiteral("act-new"));
    EXPECT_EQ(p.items[1].id, QStringLiteral("bulk-199"));
    EXPECT_EQ(p.items[p.items.size() - 2].id, QStringLiteral("act-inside"));
    // A counter payment at the oldest row's time may fall behind rows not read: left to the list.
    EXPECT_EQ(p.items.back().id, QStringLiteral("bulk-72"));
    EXPECT_FALSE(p.items[1].searchKey.isEmpty()) << "a preview's rows show as the list's do";
    const PaymentMirrorPage whole = page();
    EXPECT_FALSE(whole.preview);
    // The preview must be an exact beginning of the full list, so that replacing one by the other
    // moves no row. In the full list act-tied therefore comes after bulk-72.
    for (std::size_t i = 0; i < p.items.size(); ++i)
        EXPECT_EQ(p.items[i], whole.items[i]) << "row " << i;

    // Rows that end inside the preview are the whole list: counted, and not a preview.
    fill(128 - 1);
    const PaymentMirrorPage small = preview();
    EXPECT_FALSE(small.preview);
    EXPECT_EQ(small, page());
}

TEST(PaymentClinicDayTest, TheClinicZoneDecidesTheDay)
{
    PaymentListItem late;
    late.id = QStringLiteral("late");
    // 23:30 in Tehran on 1 March, already 2 March on a workstation east of it.
    late.receivedAt = mirrorAt("2026-03-01T20:00:00Z");
    PaymentListItem next;
    next.id = QStringLiteral("next");
    // 20:30 UTC is exactly midnight in Tehran, at +03:30, so this payment belongs to 2 March: the
    // day's end is exclusive.
    next.receivedAt = mirrorAt("2026-03-01T20:30:00Z");
    const QTimeZone tehran = resolveLocation(QStringLiteral("Asia/Tehran"));
    const auto day = paymentsOnClinicDay({late, next}, tehran, QStringLiteral("2026-03-01"));
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].id, QStringLiteral("late"));
    // In Tokyo, at +09:00, the two payments fall at 05:00 and 05:30 on 2 March, so 1 March is
    // empty there.
    const auto tokyo = paymentsOnClinicDay(
        {late, next}, resolveLocation(QStringLiteral("Asia/Tokyo")), QStringLiteral("2026-03-01"));
    EXPECT_TRUE(tokyo.empty());
}

TEST_F(PaymentMirrorTest, TodayMovesOnAtTheClinicsMidnight)
{
    // 23:59 in Tehran.
    auto manual = std::make_shared<ManualClock>(mirrorAt("2026-03-01T20:29:00Z"));
    // The timer source is built on the same clock the providers read, so the time and the timers
    // that depend on it move together when the test advances them.
    auto timers = std::make_shared<ManualTimerSource>(*manual);
    state::ProviderContainer container;
    // The overrides come before the first read, so that paymentsTodayProvider is built on the
    // test's database, clock and timers and not on the real ones.
    container.overrideWithValue(db::localDatabaseProvider, database);
    container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(manual));
    container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
    container.overrideWithValue(deviceStaffNamesProvider, PaymentStaffNames{});
    write([](sql::Connection &c) {
        db::LocalPaymentRecord row = record("late");
        row.receivedAt = mirrorAt("2026-03-01T20:29:00Z");
        db::insert<db::LocalPaymentRecordsTable>(c, row);
    });
    // Gives nothing while the list is loading or has no value, which keeps "not known yet" apart
    // from a day known to be empty. The second wait below needs that difference.
    const auto today = [&container]() -> std::optional<std::vector<PaymentListItem>> {
        const PaymentsToday &value = container.read(paymentsTodayProvider);
        if (value.isLoading() || !value.value())
            return std::nullopt;
        return *value.value();
    };
    testing::DeskScreenFixture::waitUntil([&] { return today().has_value(); });
    ASSERT_EQ(today()->size(), 1u);
    // Two minutes take the clinic from 23:59 to 00:01. No row is written, so the list can become
    // empty only because the day has changed.
    timers->advance(std::chrono::minutes(2));
    testing::DeskScreenFixture::waitUntil([&] { return today() && today()->empty(); });
    EXPECT_TRUE(today()->empty());
}

}  // namespace
}  // namespace navira
