#pragma once

// The patient panel: who the patient is, how to reach them, guardians, referral, balance and
// clinic credit, last and next appointment, notes and documents, and the actions the person at
// the desk may take. It finds the patient by the identifier it was opened with and, after sync
// maps an identifier made on this workstation, by the server's.

#include "core/screen/desk_overlay_screen.h"
#include "features/patients/domain/patient_credit.h"
#include "features/patients/domain/patient_list.h"
#include "foundation/state/subscription.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace navira {

struct PatientPanelView
{
    // The list answered for the identifier at least once.
    bool listLoaded = false;
    std::optional<PatientListItem> item;
    // The canonical identifier is still being looked up.
    bool canonicalLoading = true;
    PatientCreditShown creditShown = PatientCreditShown::loading;
    PatientCredit credit;
    bool mayBook = false;
    bool mayCall = false;
    bool mayEdit = false;
    bool mayDeposit = false;

    bool operator==(const PatientPanelView &) const = default;
};

class PatientSlideoverBody : public DeskOverlayScreen
{
    Q_OBJECT
public:
    PatientSlideoverBody(state::ProviderContainer &container,
                         QString patientId,
                         QWidget *parent = nullptr);
    ~PatientSlideoverBody() override;

    void bind();
    void render(const PatientPanelView &view);
    const PatientPanelView &view() const { return m_view; }

    // The shown parts, for tests and the gallery (null when not shown).
    QAbstractButton *bookButton() const { return m_book; }
    QAbstractButton *callButton() const { return m_call; }
    QAbstractButton *editButton() const { return m_edit; }
    QAbstractButton *addCreditButton() const { return m_addCredit; }
    QLabel *creditLabel() const { return m_creditLabel; }
    QLabel *avatarLabel() const { return m_avatar; }
    QLabel *guardiansLabel() const { return m_guardians; }
    QLabel *missingLabel() const { return m_missing; }
    bool showsProgress() const { return m_progress; }

private:
    void followItems();
    void followCredit(const QString &id);
    void applySources();
    void clearContent();

    QString m_patientId;
    PatientPanelView m_view;
    bool m_rendered = false;
    QString m_canonicalFollowed;
    state::Subscription m_canonicalItem;
    QString m_creditFollowed;
    state::Subscription m_creditSubscription;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    QAbstractButton *m_book = nullptr;
    QAbstractButton *m_call = nullptr;
    QAbstractButton *m_edit = nullptr;
    QAbstractButton *m_addCredit = nullptr;
    QLabel *m_creditLabel = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_guardians = nullptr;
    QLabel *m_missing = nullptr;
    bool m_progress = false;
};

// Opens the panel over `context`'s window; completes when it closes (at once when it could not
// open).
QCoro::Task<> openPatientSlideover(state::ProviderContainer &container,
                                   QWidget *context,
                                   QString patientId);

}  // namespace navira
