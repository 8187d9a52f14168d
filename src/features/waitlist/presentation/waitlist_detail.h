#pragma once

// The side panel of one waitlist entry: its header, the decisions still waiting to be sent, the
// standing offer (book it, return the patient to the list, record the decline) or the cached free
// slots that suit the entry (and those that almost do) with their offer, and the contact history.
// Keyed by the identifier it was opened with, it follows the server's identifier after sync.

#include "core/db/tables/sync_tables.h"
#include "core/screen/desk_overlay_screen.h"
#include "core/widgets/desk_table.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "features/waitlist/domain/waitlist_matching.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace navira {

struct WaitlistDetailView
{
    std::optional<WaitlistEntry> entry;
    std::vector<db::SyncOutboxData> intents;
    std::vector<WaitlistContactAttempt> contacts;
    std::vector<BookableSlot> cachedSlots;
    std::vector<WaitlistEntry> activeEntries;
    std::vector<TherapistDemo> therapists;
    Instant now;
    QTimeZone zone;
    bool mayOffer = false;
    bool mayConvert = false;
    bool mayRequeue = false;
    bool mayDecline = false;
    bool mayLogContact = false;

    bool operator==(const WaitlistDetailView &) const = default;
};

class WaitlistDetail : public DeskOverlayScreen
{
    Q_OBJECT
public:
    WaitlistDetail(state::ProviderContainer &container, QString entryId, QWidget *parent = nullptr);

    void bind();
    void render(const WaitlistDetailView &view);
    const WaitlistDetailView &view() const { return m_view; }

    // What is on show, for tests and the gallery (null when not shown).
    QLabel *missingLabel() const { return m_missing; }
    QWidget *pendingCard() const { return m_pendingCard; }
    DeskTable<db::SyncOutboxData> *pendingTable() const { return m_pending; }
    QWidget *offerCard() const { return m_offerCard; }
    QWidget *candidatesCard() const { return m_candidatesCard; }
    QWidget *bookedCard() const { return m_bookedCard; }
    QAbstractButton *openAppointmentButton() const { return m_openAppointment; }
    DeskTable<WaitlistCandidate> *exactTable() const { return m_exact; }
    DeskTable<WaitlistCandidate> *nearMissTable() const { return m_nearMisses; }
    DeskTable<WaitlistContactAttempt> *contactsTable() const { return m_contacts; }
    QLabel *expiredLabel() const { return m_expired; }
    QAbstractButton *convertButton() const { return m_convert; }
    QAbstractButton *requeueButton() const { return m_requeue; }
    QAbstractButton *declineButton() const { return m_decline; }
    QAbstractButton *historyContactButton() const { return m_historyContact; }
    QAbstractButton *candidatesContactButton() const { return m_candidatesContact; }

    // The flows the buttons and rows start.
    void offerCandidate(const WaitlistCandidate &candidate);
    void logContact();
    void convert();
    void requeue();
    void decline();

private:
    void applySources();
    void clear();
    QWidget *card(QVBoxLayout *into, std::optional<QColor> background = {});
    void addHeader(QVBoxLayout *column, const WaitlistEntry &entry);
    void addPending(QVBoxLayout *column);
    void addStandingOffer(QVBoxLayout *column, const WaitlistEntry &entry);
    void addCandidates(QVBoxLayout *column, const WaitlistEntry &entry);
    void addBooked(QVBoxLayout *column, const WaitlistEntry &entry);
    void addContacts(QVBoxLayout *column, const WaitlistEntry &entry);
    std::optional<QString> therapistName(const QString &id) const;
    // Runs an action begun when DeskToastController::lastId() was `since` and confirms it.
    void queued(int since,
                QCoro::Task<> action,
                const QString &done,
                std::optional<QString> line = std::nullopt);

    QString m_entryId;
    WaitlistDetailView m_view;
    bool m_rendered = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    QLabel *m_missing = nullptr;
    QWidget *m_pendingCard = nullptr;
    DeskTable<db::SyncOutboxData> *m_pending = nullptr;
    QWidget *m_offerCard = nullptr;
    QWidget *m_candidatesCard = nullptr;
    QWidget *m_bookedCard = nullptr;
    QAbstractButton *m_openAppointment = nullptr;
    DeskTable<WaitlistCandidate> *m_exact = nullptr;
    DeskTable<WaitlistCandidate> *m_nearMisses = nullptr;
    DeskTable<WaitlistContactAttempt> *m_contacts = nullptr;
    QLabel *m_expired = nullptr;
    QAbstractButton *m_convert = nullptr;
    QAbstractButton *m_requeue = nullptr;
    QAbstractButton *m_decline = nullptr;
    QAbstractButton *m_historyContact = nullptr;
    QAbstractButton *m_candidatesContact = nullptr;
};

// Opens the panel of the entry (title: the patient's name, or "مراجع لیست انتظار"); completes
// when it closes.
QCoro::Task<> openWaitlistDetail(state::ProviderContainer &container,
                                 QWidget *context,
                                 WaitlistEntry entry);

}  // namespace navira
