#pragma once

// The dialog that picks a day and one free start time for booking a conflicted appointment
// again, for the same therapist and type. It writes nothing: it answers the chosen candidate
// (a SlotCandidate in a QVariant) or nothing when cancelled.

#include "core/screen/desk_overlay_screen.h"
#include "features/appointments/domain/slot_availability.h"
#include "features/outbox_review/domain/outbox_rebook.h"

#include <QDate>

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QListView;
class QStandardItemModel;

namespace navira {

class DeskGlyphButton;

class PickNewTimeDialog : public DeskOverlayScreen
{
    Q_OBJECT

public:
    PickNewTimeDialog(state::ProviderContainer &container,
                      OutboxRebook rebook,
                      QWidget *parent = nullptr);

    // What the start times area shows.
    enum class Times { loading, failed, none, chips };

    QDate day() const { return m_day; }
    Times times() const { return m_times; }
    const std::vector<SlotCandidate> &candidates() const { return m_candidates; }
    const std::optional<SlotCandidate> &selected() const { return m_selected; }
    QListView *chips() const { return m_chips; }
    QAbstractButton *dayButton() const;
    QAbstractButton *saveButton() const { return m_save; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    QLabel *previousLine() const { return m_previous; }

    // The first day shown: today when the previous start is already past, else its own day.
    static QDate initialDay(QDate today, QDate previousDay);
    // A new day: the times of that day, nothing selected.
    void setDay(QDate day);

private:
    void bindSources();
    void rebuild();
    void choose(int row);
    void pickDay();
    QDate today() const;

    OutboxRebook m_rebook;
    QDate m_day;
    Times m_times = Times::loading;
    std::vector<SlotCandidate> m_candidates;
    std::optional<SlotCandidate> m_selected;
    QLabel *m_previous = nullptr;
    DeskGlyphButton *m_dayButton = nullptr;
    QListView *m_chips = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_progress = nullptr;
    QAbstractButton *m_save = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

}  // namespace navira

Q_DECLARE_METATYPE(navira::SlotCandidate)
