#pragma once

// The waitlist's small dialogs: a reason (to cancel, to decline, to return to the list), the
// offer of a slot with its response deadline, and the log of a contact attempt.

#include "core/screen/desk_overlay_screen.h"
#include "features/waitlist/domain/waitlist_entry.h"
#include "features/waitlist/domain/waitlist_matching.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace navira {

class DeskTimeField;

struct WaitlistReasonRequest
{
    QString title;
    QString message;
    QString fieldLabel;
    bool required = false;
    QString confirmLabel;
};

// Answers with the trimmed reason; the confirm button is enabled while the reason is optional or
// not blank, and follows every keystroke.
class WaitlistReasonDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    WaitlistReasonDialog(state::ProviderContainer &container,
                         WaitlistReasonRequest request,
                         QWidget *parent = nullptr);

    QPlainTextEdit *reasonEdit() const { return m_reason; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    WaitlistReasonRequest m_request;
    QPlainTextEdit *m_reason = nullptr;
    QAbstractButton *m_confirm = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// The offer of one candidate slot: the hours to answer in (2, 6, 24 or 48; 24 at first), the
// deadline they give (capped at the slot's start) and the entries ahead that the slot suits too.
// Answers with the deadline as the dialog last showed it.
class WaitlistOfferDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    WaitlistOfferDialog(state::ProviderContainer &container,
                        WaitlistCandidate candidate,
                        std::vector<WaitlistEntry> contenders,
                        std::optional<QString> therapistName,
                        QWidget *parent = nullptr);

    int hours() const { return m_hours; }
    void chooseHours(int hours);
    const WaitlistOfferExpiry &expiry() const { return m_expiry; }
    const std::vector<QAbstractButton *> &hourChips() const { return m_chips; }
    QLabel *deadlineLabel() const { return m_deadline; }
    QLabel *contendersLabel() const { return m_contenders; }
    QAbstractButton *offerButton() const { return m_offer; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    WaitlistCandidate m_candidate;
    int m_hours = kWaitlistDefaultOfferHours;
    WaitlistOfferExpiry m_expiry;
    std::vector<QAbstractButton *> m_chips;
    QLabel *m_deadline = nullptr;
    QLabel *m_contenders = nullptr;
    QAbstractButton *m_offer = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// A contact attempt: the channel ("PHONE" first), the outcome ("NO_ANSWER" first) and a note,
// which a "DECLINED" outcome requires.
class WaitlistContactDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    explicit WaitlistContactDialog(state::ProviderContainer &container, QWidget *parent = nullptr);

    WaitlistContactDraft draft() const;
    QComboBox *channelBox() const { return m_channel; }
    QComboBox *outcomeBox() const { return m_outcome; }
    QPlainTextEdit *noteEdit() const { return m_note; }
    QLabel *noteLabel() const { return m_noteLabel; }
    QLabel *hintLabel() const { return m_hint; }
    QAbstractButton *submitButton() const { return m_submit; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    QComboBox *m_channel = nullptr;
    QComboBox *m_outcome = nullptr;
    QLabel *m_noteLabel = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_hint = nullptr;
    QAbstractButton *m_submit = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

// A time of day: hours and minutes, opened at `initial`.
class WaitlistTimeDialog : public DeskOverlayScreen
{
    Q_OBJECT
public:
    WaitlistTimeDialog(state::ProviderContainer &container,
                       QTime initial,
                       QWidget *parent = nullptr);

    DeskTimeField *timeEdit() const { return m_time; }

private:
    DeskTimeField *m_time = nullptr;
};

QCoro::Task<std::optional<QTime>> askWaitlistTime(state::ProviderContainer &container,
                                                  QWidget *context,
                                                  QTime initial);
QCoro::Task<std::optional<QString>> askWaitlistReason(state::ProviderContainer &container,
                                                      QWidget *context,
                                                      WaitlistReasonRequest request);
QCoro::Task<std::optional<Instant>> askWaitlistOffer(state::ProviderContainer &container,
                                                     QWidget *context,
                                                     WaitlistCandidate candidate,
                                                     std::vector<WaitlistEntry> contenders,
                                                     std::optional<QString> therapistName);
QCoro::Task<std::optional<WaitlistContactDraft>> askWaitlistContact(
    state::ProviderContainer &container, QWidget *context);

// "<Jalali date> — <HH:mm>" of an instant in the clinic zone.
QString waitlistSlotDateTime(Instant at);
// The day and the span of a slot: "date — start–end", the times read left to right.
QString waitlistSlotSpan(Instant start, Instant end);

}  // namespace navira
