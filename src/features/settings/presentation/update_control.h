#pragma once

#include "core/updates/update_controller.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace navira {

class DeskProgressRing;

// What the update control does; the settings page binds these to the update controller and the
// sync snapshot.
struct UpdateControlActions
{
    std::function<QCoro::Task<>()> check;
    std::function<QCoro::Task<>()> installNow;
    // The unsent outbox actions that would wait for the restart.
    std::function<qint64()> pendingCount;
};

// The view of one update state in the About card, with the button that acts on it. Keeps no
// state of its own beyond the one shown: the controller's state outlives the page.
class UpdateControl : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateControl(UpdateControlActions actions, QWidget *parent = nullptr);

    void setState(const UpdateUiState &state);
    const UpdateUiState &state() const { return m_state; }

    // The line that tells the state ("" when the state shows only its button).
    QString statusText() const;
    // The release's notes under the status, when shown.
    QString notesText() const;
    // The button of the state, or null when it has none.
    QAbstractButton *actionButton() const { return m_button; }
    bool showsSpinner() const { return m_spinner != nullptr; }
    // Whether the status is drawn in the danger colour.
    bool showsError() const;

private:
    void rebuild();
    void act();

    UpdateControlActions m_actions;
    UpdateUiState m_state;
    QWidget *m_content = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_notes = nullptr;
    QAbstractButton *m_button = nullptr;
    DeskProgressRing *m_spinner = nullptr;
};

}  // namespace navira
