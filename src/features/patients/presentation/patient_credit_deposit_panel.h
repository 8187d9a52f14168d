#pragma once

// The deposit panel "افزودن اعتبار": money taken at the counter and added to the patient's
// clinic credit online. A request is frozen at its first attempt (amount, method, note, clinic
// and idempotency key) and sent again unchanged until the server accepts or clearly refuses it,
// so a deposit is never recorded twice. The panel may be closed while an outcome is unknown: the
// request is kept in the mirror, and the next deposit panel for the patient (also after a restart,
// for the same person) offers to send it again.

#include "core/screen/desk_overlay_screen.h"
#include "features/patients/domain/patient_credit.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace navira {

class DeskSubmitButton;
class MoneyInputField;

class PatientCreditDepositPanel : public DeskOverlayScreen
{
    Q_OBJECT
public:
    PatientCreditDepositPanel(state::ProviderContainer &container,
                              QString patientId,
                              QWidget *parent = nullptr);

    // Follows the workstation's sync state (offline disables sending).
    void followSyncState();
    void setOffline(bool offline);

    qint64 amount() const { return m_amount; }
    QString method() const { return m_method; }
    bool isBusy() const { return m_busy; }
    // False until the mirror told whether a deposit of this patient awaits its retry.
    bool knowsPending() const { return m_pendingKnown; }
    bool isOffline() const { return m_offline; }
    const std::optional<PatientCreditDepositRequest> &frozen() const { return m_frozen; }

    QWidget *offlineBanner() const { return m_offlineBanner; }
    QWidget *pendingBanner() const { return m_pendingBanner; }
    // Shown while a colleague's deposit for the patient awaits its outcome.
    QWidget *othersBanner() const { return m_othersBanner; }
    const std::vector<QAbstractButton *> &methodTiles() const { return m_tiles; }
    MoneyInputField *moneyField() const { return m_money; }
    QLineEdit *amountEdit() const;
    QLineEdit *noteEdit() const { return m_note; }
    DeskSubmitButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }

    void setMethod(const QString &method);
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // `retried`: the request went out before and its answer was lost, so the server may answer
    // with what it answered then.
    void send(PatientCreditDepositRequest request, bool retried);
    void setBusy(bool busy);
    void refresh();

    QString m_patientId;
    qint64 m_amount = 0;
    QString m_method = QStringLiteral("CASH");
    bool m_busy = false;
    bool m_offline = false;
    bool m_pendingKnown = false;
    std::optional<PatientCreditDepositRequest> m_frozen;
    QWidget *m_offlineBanner = nullptr;
    QWidget *m_pendingBanner = nullptr;
    QWidget *m_othersBanner = nullptr;
    bool m_othersAwaiting = false;
    std::vector<QAbstractButton *> m_tiles;
    MoneyInputField *m_money = nullptr;
    QLineEdit *m_note = nullptr;
    DeskSubmitButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// Opens the panel over `context`'s window with the patient's name as its subtitle; true when a
// deposit was recorded.
QCoro::Task<bool> openPatientCreditDeposit(state::ProviderContainer &container,
                                           QWidget *context,
                                           QString patientId,
                                           QString subtitle);

}  // namespace navira
