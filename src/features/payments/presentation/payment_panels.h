#pragma once

// The two side panels of a payment: its detail (receipt identifier, save state, amount with the
// credit drawn, what it is linked to, its timeline, note and proof, and the print button), and
// the receipt panel, the on-screen sheet of the receipt with the one print button. Both follow
// the payment by identifier, so they rebuild when the payment is accepted and mirrored.

#include "core/screen/desk_overlay_screen.h"
#include "features/payments/domain/payment_mirror.h"
#include "foundation/state/async_value.h"
#include "foundation/time/instant.h"

#include <QPointer>
#include <QString>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace navira {

struct PaymentPanelView
{
    state::AsyncValue<std::optional<PaymentListItem>> payment;
    PaymentClinicContext clinic;
    // The clinic clock when the sheet was built ("تاریخ چاپ").
    Instant now;

    bool operator==(const PaymentPanelView &) const = default;
};

// What both panels share: they follow the payment by identifier and the clinic context, and
// build their body anew from the view.
class PaymentPanelScreen : public DeskOverlayScreen
{
    Q_OBJECT

public:
    PaymentPanelScreen(state::ProviderContainer &container,
                       QString paymentId,
                       QWidget *parent = nullptr);

    void bind();
    void render(const PaymentPanelView &view);
    const PaymentPanelView &view() const { return m_view; }
    // Every text the body shows, top to bottom (for tests and the gallery's review).
    QStringList shownTexts() const;

protected:
    virtual void rebuild() = 0;
    // A fresh, empty body for rebuild() to fill.
    QVBoxLayout *freshBody();

    QString m_id;
    PaymentPanelView m_view;
    QWidget *m_content = nullptr;

private:
    bool m_rendered = false;
    QVBoxLayout *m_body = nullptr;
};

class PaymentDetailPanel : public PaymentPanelScreen
{
    Q_OBJECT

public:
    PaymentDetailPanel(state::ProviderContainer &container,
                       QString paymentId,
                       QWidget *parent = nullptr);

    QAbstractButton *printButton() const { return m_print; }
    QAbstractButton *appointmentLink() const { return m_appointment; }
    // Shown for a refused payment whose money is still at the desk.
    QAbstractButton *markReturnedButton() const { return m_markReturned; }
    // Whom a payment of a visit or an invoice was taken from, when known.
    QLabel *patientLabel() const { return m_patient; }

protected:
    void rebuild() override;

private:
    QAbstractButton *m_print = nullptr;
    QAbstractButton *m_appointment = nullptr;
    QAbstractButton *m_markReturned = nullptr;
    QLabel *m_patient = nullptr;
};

class PaymentReceiptPanel : public PaymentPanelScreen
{
    Q_OBJECT

public:
    PaymentReceiptPanel(state::ProviderContainer &container,
                        QString paymentId,
                        QWidget *parent = nullptr);
    ~PaymentReceiptPanel() override;

    // The footer with the print button; the panel's opener hands it to the side panel.
    QWidget *footer() const { return m_footer; }
    QAbstractButton *printButton() const { return m_print; }

protected:
    void rebuild() override;

private:
    void print();

    QPointer<QWidget> m_footer;
    QAbstractButton *m_print = nullptr;
};

// Open the panels over `context`'s window; each completes when its panel closes.
QCoro::Task<> openPaymentDetailSlideover(state::ProviderContainer &container,
                                         QWidget *context,
                                         QString paymentId);
QCoro::Task<> openPaymentReceipt(state::ProviderContainer &container,
                                 QWidget *context,
                                 QString paymentId);

}  // namespace navira
