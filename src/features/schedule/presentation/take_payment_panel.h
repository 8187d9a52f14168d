/*
 * Declares a panel whose condition lives in one value, m_state, beside pointers to the widgets
 * that the getters hand out. refresh() and submit() take no arguments and so work from what the
 * panel already holds. The outcome sits in m_result, a shared optional that outlives the panel for
 * a caller who copied the pointer.
 */
#pragma once

// The side panel in which the desk takes an appointment's payment in one go: from the patient's
// clinic credit (online), at the counter for exactly the amount due, or both. It writes nothing;
// its opener records the payment it closes with and shows the outcome.

#include "core/screen/desk_overlay_screen.h"
#include "features/schedule/domain/take_payment_rules.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace navira {

class DeskFilledButton;
class DeskSwitch;
class MoneyInputField;

// The coroutine keeps its own copy of appointmentId but only a reference to the container, which
// must therefore stay alive until the task has finished.
QCoro::Task<bool> openApptTakePaymentDrawer(QWidget *context,
                                            state::ProviderContainer &container,
                                            QString appointmentId);

class TakePaymentPanel : public DeskOverlayScreen
{
    Q_OBJECT
public:
    // creditBalance is optional so that an absent balance can be told from a balance of 0.
    TakePaymentPanel(state::ProviderContainer &container,
                     qint64 amountDue,
                     std::optional<qint64> creditBalance,
                     QWidget *parent = nullptr);

    const TakePaymentState &state() const { return m_state; }
    QWidget *footer() const { return m_footer; }
    QWidget *creditBox() const { return m_creditBox; }
    DeskSwitch *creditSwitch() const { return m_switch; }
    QLabel *creditLine() const { return m_creditLine; }
    const std::vector<QAbstractButton *> &methodTiles() const { return m_tiles; }
    MoneyInputField *moneyField() const { return m_amount; }
    QLineEdit *amountField() const;
    QLabel *amountLine() const { return m_amountLine; }
    QAbstractButton *fullAmountChip() const { return m_fullChip; }
    QLabel *summary() const { return m_summary; }
    DeskFilledButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    // This is a reference to a member: copy the pointer itself to read the outcome after the panel
    // is gone.
    const std::shared_ptr<std::optional<TakePaymentInput>> &result() const { return m_result; }

    void submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    TakePaymentState m_state;
    QWidget *m_creditBox = nullptr;
    QLabel *m_creditTitle = nullptr;
    DeskSwitch *m_switch = nullptr;
    QLabel *m_creditLine = nullptr;
    QLabel *m_creditNote = nullptr;
    QWidget *m_methodBox = nullptr;
    std::vector<QAbstractButton *> m_tiles;
    QWidget *m_amountBox = nullptr;
    MoneyInputField *m_amount = nullptr;
    QLabel *m_amountLine = nullptr;
    QAbstractButton *m_fullChip = nullptr;
    QLineEdit *m_note = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_footer = nullptr;
    DeskFilledButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
    // Allocated together with the panel, so the pointer is set from the start while the optional
    // inside it is still empty.
    std::shared_ptr<std::optional<TakePaymentInput>> m_result
        = std::make_shared<std::optional<TakePaymentInput>>();
};

}  // namespace navira
