#pragma once

// Every statement of the payments area: the mirror's payment rows of the active clinic with the
// counter payments waiting in the outbox, one payment by identifier, and the clinic's names and
// currency. Each operation is one database job; nothing here writes.

#include "core/db/local_database.h"
#include "features/payments/domain/payment_mirror.h"
#include "foundation/sql/connection.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace navira {

class PaymentMirrorRepository
{
public:
    explicit PaymentMirrorRepository(std::shared_ptr<db::LocalDatabase> database);

    QCoro::Task<PaymentMirrorPage> page(PaymentStaffNames staff) const;
    // The list's newest part (PaymentMirrorPage::preview), or the whole list when the mirror
    // holds no more rows than a preview reads.
    QCoro::Task<PaymentMirrorPage> preview(PaymentStaffNames staff) const;
    // A counter payment by its client action identifier, else a mirror row by its id (a row
    // deleted on the server is found too); none when neither holds it.
    QCoro::Task<std::optional<PaymentListItem>> byId(QString id, PaymentStaffNames staff) const;
    QCoro::Task<PaymentClinicContext> clinicContext() const;
    // Records that the money of a refused counter payment (a client action identifier) was given
    // back, by whom and when: the payment leaves the list. False when no such payment waits.
    QCoro::Task<bool> markMoneyReturned(QString clientActionId, QString userId, Instant at) const;

    static bool markMoneyReturnedIn(sql::Connection &connection,
                                    const QString &clientActionId,
                                    const QString &userId,
                                    Instant at);
    static PaymentMirrorPage pageIn(sql::Connection &connection, const PaymentStaffNames &staff);
    static PaymentMirrorPage previewIn(sql::Connection &connection, const PaymentStaffNames &staff);
    static std::optional<PaymentListItem> byIdIn(sql::Connection &connection,
                                                 const QString &id,
                                                 const PaymentStaffNames &staff);
    static PaymentClinicContext clinicContextIn(sql::Connection &connection);

private:
    std::shared_ptr<db::LocalDatabase> m_database;
};

}  // namespace navira
