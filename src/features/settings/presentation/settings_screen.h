#pragma once

#include "core/screen/desk_screen.h"
#include "core/session/desk_actor.h"
#include "core/settings/domain/desk_settings.h"
#include "core/sync_engine/sync_facts_store.h"
#include "core/sync_engine/sync_snapshot.h"
#include "core/updates/update_controller.h"
#include "features/auth/domain/lock_state.h"
#include "features/settings/application/settings_events.h"
#include "features/settings/domain/settings_rules.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QAbstractButton;
class QMenu;
class QVBoxLayout;

namespace navira {

class DeskSwitch;
class UpdateControl;

// Everything the settings page draws: one value, replaced as a whole.
struct SettingsView
{
    LockState lock;
    std::optional<DeskActor> actor;
    std::optional<SettingsClinic> clinic;
    SyncSnapshot sync;
    std::optional<SyncFacts> facts;
    QString appVersion;
    QString deviceLabel;
    DeskSettings settings = DeskSettings::defaults();
    UpdateUiState update;
    // Money requests whose outcome is unknown, as last read from the mirror (read again when
    // sign-out is pressed: their writes are announced to no watcher).
    qint64 pendingMoneyCount = 0;
    // Everything the sign-out wipe would take, as last read from the mirror when sign-out was
    // pressed (given directly by tests and the gallery, which read no mirror).
    db::MirrorWipeLosses wipeLosses;

    bool operator==(const SettingsView &) const = default;
};

// The sources bind() follows. Tests and the gallery leave out those they give through render()
// instead (the lock and sync controllers need the whole application).
enum class SettingsSources {
    // The desk settings and the update state.
    desk = 1,
    // The desk actor and the clinic connection of the mirror, the build's release and device.
    workstation = 2,
    // The lock controller's state, the sync controller's snapshot and the stored sync facts.
    session = 4,
    all = 7,
};
constexpr SettingsSources operator|(SettingsSources a, SettingsSources b)
{
    return SettingsSources(int(a) | int(b));
}

// The page "تنظیمات": the clinic and the acting person, the workstation's own settings, the
// device PIN, sync diagnostics, the release and its updates, locking and signing out. It draws
// one SettingsView (render) and stores nothing itself: a switch or a choice writes through the
// container, and the change comes back as the next view.
class SettingsScreen : public DeskScreen
{
    Q_OBJECT
public:
    SettingsScreen(state::ProviderContainer &container,
                   SettingsSessionEvents events,
                   QWidget *parent = nullptr);

    // Produces the view from the container's `sources` and renders each change of them.
    void bind(SettingsSources sources = SettingsSources::all);
    // Draws `view`; nothing happens when it is the view shown.
    void render(const SettingsView &view);
    const SettingsView &view() const { return m_view; }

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
    // Renders the current view with `change` made to it.
    template<typename Change>
    void renderChanged(Change change)
    {
        SettingsView next = m_view;
        change(next);
        render(next);
    }
    // Builds the cards from the view and puts on the page only those whose content differs from
    // the card shown: a run ending or the facts file written changes one card, and the others (the
    // sign-out button a person is about to click, the scroll position) stay as they are.
    void rebuild();
    QWidget *card(const QString &title, QWidget *body);
    // `leftToRight`: the value reads left to right whatever its characters (a version).
    void addInfoRow(QVBoxLayout *rows,
                    const QString &label,
                    const QString &value,
                    QWidget *chooser = nullptr,
                    bool leftToRight = false);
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
    SettingsView m_view;
    // Bound to the mirror's workstation data: sign-out reads the pending money requests there.
    bool m_readsMirror = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_cards = nullptr;
    // The cards on the page, in their order.
    std::vector<QWidget *> m_shownCards;
    QMenu *m_autoLockMenu = nullptr;
    QAbstractButton *m_changePin = nullptr;
    QAbstractButton *m_lock = nullptr;
    QAbstractButton *m_signOut = nullptr;
    UpdateControl *m_update = nullptr;
};

}  // namespace navira
