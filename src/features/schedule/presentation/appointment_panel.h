#pragma once

// The appointment slide-over, in which the desk sees one appointment and acts on it, and the
// context menu a secondary click on an appointment opens. Both open by appointment identifier,
// re-read the row inside the active clinic scope and hand every change to the lifecycle
// commands and dialogs; neither writes itself. The panel follows its row (and its trail and
// history) as they change, and closes with a message when the row leaves the scope. Every
// failure of a command they start is shown as a toast with its Persian message.

#include "core/db/tables/appointment_tables.h"
#include "core/db/tables/sync_tables.h"
#include "core/screen/desk_overlay_screen.h"
#include "features/schedule/domain/appointment_panel_rules.h"
#include "foundation/state/provider.h"
#include "foundation/time/instant.h"

#include <QCoroTask>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace navira {

class AppointmentHistoryList;
class AppointmentSeriesCard;
class AppointmentTrailList;

// Opens the panel of the appointment; nothing when it is not in the active clinic scope or the
// calling view went meanwhile. Completes when the panel closes.
QCoro::Task<> openAppointmentSlideover(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString appointmentId);

// The same, answering whether a panel opened (none outside the scope, from a gone view, or over
// two open panels); completes when that panel has closed.
QCoro::Task<bool> showAppointmentSlideover(QWidget *context,
                                           state::ProviderContainer &container,
                                           QString appointmentId);

// Opens the appointment's context menu with its corner at the pointer; nothing for an
// appointment outside the active clinic scope. The chosen entry's command starts after the menu
// has closed.
QCoro::Task<> showAppointmentContextMenu(QWidget *context,
                                         state::ProviderContainer &container,
                                         QString appointmentId,
                                         QPoint globalPosition);

// The context menu's look with its entries (a glyph and the label each, 40 px high, dividers
// between the groups), each action carrying its command as data; nothing is connected.
QMenu *appointmentContextMenu(QWidget *parent, const std::vector<AppointmentMenuEntry> &entries);

// Runs one command of the panel or the menu: true when something was committed. Refusals and
// failures end the task with their error.
QCoro::Task<bool> runAppointmentCommand(QWidget *context,
                                        state::ProviderContainer &container,
                                        QString appointmentId,
                                        AppointmentCommand command);
// Starts the command and lets it run; a failure becomes an error toast with its Persian message
// (over the calling view's window, or the application's toasts when that has gone).
void startAppointmentCommand(QWidget *context,
                             state::ProviderContainer &container,
                             QString appointmentId,
                             AppointmentCommand command);

struct AppointmentPanelView
{
    // The first read has answered.
    bool loaded = false;
    std::optional<db::Appointment> row;
    std::vector<db::SyncOutboxData> trail;
    std::vector<db::AppointmentStatusHistoryData> history;
    // Money taken for it that is still to be given back.
    qint64 moneyToReturn = 0;
    QString zone;
    Instant now;
    // The action types the acting person may start, of those the panel offers.
    QStringList allowed;
    bool documentsBound = false;
    bool operator==(const AppointmentPanelView &) const = default;
};

class AppointmentSlideoverBody : public DeskOverlayScreen
{
    Q_OBJECT
public:
    AppointmentSlideoverBody(state::ProviderContainer &container,
                             QString appointmentId,
                             QWidget *parent = nullptr);

    // Follows the row, the trail, the history, the clinic zone and the permissions.
    void bind();
    void render(const AppointmentPanelView &view);
    const AppointmentPanelView &view() const { return m_view; }
    const QString &appointmentId() const { return m_id; }

    // The command button shown for the command, or null.
    QAbstractButton *commandButton(AppointmentCommand command) const;
    std::vector<AppointmentCommand> shownCommands() const;
    QAbstractButton *takePaymentButton() const { return m_payButton; }
    QAbstractButton *successorButton() const { return m_successorButton; }
    QWidget *moneyCard() const { return m_moneyCard; }
    QWidget *terminalBanner() const { return m_banner; }
    QLabel *notLoadedLabel() const { return m_notLoaded; }
    AppointmentTrailList *trailList() const { return m_trail; }
    AppointmentHistoryList *historyList() const { return m_history; }
    // The texts of the header's badges, in order.
    QStringList headerBadges() const { return m_badges; }
    QString headerLine() const { return m_headerLine; }
    // How many times the panel has read its row, trail and history.
    int reads() const { return m_reads; }
    // The series and family section, kept (with its load) across the panel's rebuilds.
    AppointmentSeriesCard *seriesCard() const { return m_seriesCard; }

private:
    void reload();
    void requestReload();
    void reloadPermissions();
    void rebuild();
    QWidget *headerCard(const db::Appointment &row);
    QWidget *moneyCardOf(const db::Appointment &row, const MoneyCardView &card);
    QWidget *bannerOf(const TerminalBannerView &banner);
    QWidget *actionsOf(const std::vector<AppointmentCommand> &commands);
    bool may(const QString &actionType) const;

    QString m_id;
    AppointmentPanelView m_view;
    bool m_rendered = false;
    bool m_hadRow = false;
    quint64 m_generation = 0;
    bool m_reloadPending = false;
    int m_reads = 0;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    std::vector<std::pair<AppointmentCommand, QAbstractButton *>> m_buttons;
    QAbstractButton *m_payButton = nullptr;
    QAbstractButton *m_successorButton = nullptr;
    QWidget *m_moneyCard = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_notLoaded = nullptr;
    AppointmentTrailList *m_trail = nullptr;
    AppointmentHistoryList *m_history = nullptr;
    QStringList m_badges;
    QString m_headerLine;
    AppointmentSeriesCard *m_seriesCard = nullptr;
};

}  // namespace navira
