#pragma once

#include "core/screen/desk_screen.h"
#include "core/session/desk_actor.h"
#include "core/settings/domain/desk_settings.h"
#include "core/sync_engine/sync_facts_store.h"
#include "core/sync_engine/sync_snapshot.h"
#include "features/auth/domain/lock_state.h"
#include "features/settings/application/settings_events.h"
#include "features/settings/domain/settings_rules.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QMenu;
class QVBoxLayout;

namespace navira {

class DeskSwitch;
class UpdateControl;

// The page "تنظیمات": the clinic and the acting person, the workstation's own settings, the
// device PIN, sync diagnostics, the release and its updates, locking and signing out. It stores
// nothing itself and keeps no state: every input change rebuilds the cards from the inputs.
//
// The desk settings and the update state come from the container. The lock state, the desk
// actor, the clinic connection, the sync snapshot and facts and the release come through the
// setters, which followWorkstation() (for the actor, the connection and the release) and the
// application's wiring (for the lock controller and sync) keep current.
class SettingsScreen : public DeskScreen
{
    Q_OBJECT
public:
    SettingsScreen(state::ProviderContainer &container,
                   SettingsSessionEvents events,
                   QWidget *parent = nullptr);

    // Follows the container's desk actor and clinic connection, and shows the build's release
    // and device label.
    void followWorkstation();
    // Follows the lock controller's state, the sync controller's snapshot and the stored sync
    // facts of the container.
    void followSession();

    void setLockState(LockState lock);
    void setActor(std::optional<DeskActor> actor);
    void setClinic(std::optional<SettingsClinic> clinic);
    void setSyncSnapshot(SyncSnapshot snapshot);
    void setSyncFacts(std::optional<SyncFacts> facts);
    void setAppInfo(QString appVersion, QString deviceLabel);

    // The titles of the cards shown, in order.
    QStringList cardTitles() const;
    // The value of the row labelled `label` in the card titled `card`; none without that row.
    std::optional<QString> rowValue(const QString &card, const QString &label) const;
    // The switch titled `title`, or null when it is not shown.
    DeskSwitch *settingSwitch(const QString &title) const;
    QMenu *autoLockMenu() const { return m_autoLockMenu; }
    QAbstractButton *changePinButton() const { return m_changePin; }
    QAbstractButton *lockButton() const { return m_lock; }
    QAbstractButton *signOutButton() const { return m_signOut; }
    UpdateControl *updateControl() const { return m_update; }

private:
    struct Inputs
    {
        LockState lock;
        std::optional<DeskActor> actor;
        std::optional<SettingsClinic> clinic;
        SyncSnapshot sync;
        std::optional<SyncFacts> facts;
        QString appVersion;
        QString deviceLabel;
    };

    void rebuild();
    QWidget *card(const QString &title, QWidget *body);
    void addInfoRow(QVBoxLayout *rows,
                    const QString &label,
                    const QString &value,
                    QWidget *chooser = nullptr);
    DeskSwitch *addSwitchRow(QVBoxLayout *rows,
                             const QString &title,
                             const std::optional<QString> &subtitle,
                             bool on);
    QWidget *clinicCard();
    QWidget *userCard();
    QWidget *securityCard();
    QWidget *preferencesCard();
    QWidget *workstationCard();
    QWidget *syncCard();
    QWidget *aboutCard();
    QWidget *sessionCard();

    void storeSettings(const DeskSettings &settings);
    void openChangePin();
    void signOut();

    SettingsSessionEvents m_events;
    Inputs m_inputs;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_cards = nullptr;
    QMenu *m_autoLockMenu = nullptr;
    QAbstractButton *m_changePin = nullptr;
    QAbstractButton *m_lock = nullptr;
    QAbstractButton *m_signOut = nullptr;
    UpdateControl *m_update = nullptr;
};

}  // namespace navira
