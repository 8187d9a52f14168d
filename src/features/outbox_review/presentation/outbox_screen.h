#pragma once

// "/conflicts", the outbox review "صندوق ارسال": every local change of this workstation the
// server has not taken as it was, in six sections, each a list table (conflicts, stuck, rejected,
// syncing now, waiting, synced today). Under the conflicts list the expanded conflicts show their
// comparison and options; under the stuck and rejected lists the chosen row shows its actions.
// Every change goes through the action service; the lists follow the outbox's tables.

#include "core/permissions/desk_permissions.h"
#include "core/screen/desk_screen.h"
#include "core/widgets/desk_table.h"
#include "features/outbox_review/domain/conflict_diff.h"
#include "features/outbox_review/domain/outbox_rebook.h"
#include "features/outbox_review/domain/outbox_review_model.h"

#include <QDate>
#include <QTimeZone>

#include <map>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace navira {

class ConflictPanel;
class OutboxReasonDialog;
class PickNewTimeDialog;

struct OutboxScreenView
{
    enum class Load { loading, failed, ready };
    Load load = Load::loading;
    OutboxSnapshot snapshot;
    ConflictNames names;
    OperatorPermissionSnapshot permissions;
    QDate today;
    QTimeZone zone;

    bool operator==(const OutboxScreenView &) const = default;
};

class OutboxScreen : public DeskScreen
{
    Q_OBJECT

public:
    // What a conflicted or rejected action's card keeps while the action is listed.
    struct CardState
    {
        bool expanded = false;
        bool busy = false;
        bool rebookRequested = false;
        std::optional<OutboxRebook> rebook;
    };

    using ItemTable = DeskTable<OutboxItemModel>;

    explicit OutboxScreen(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~OutboxScreen() override;

    void bind();
    void render(const OutboxScreenView &view);
    const OutboxScreenView &view() const { return m_view; }

    // For tests and the gallery.
    QAbstractButton *syncButton() const { return m_sync; }
    QAbstractButton *requeueAllButton() const { return m_requeueAll; }
    QAbstractButton *syncedTodayToggle() const { return m_syncedToggle; }
    ItemTable *table(OutboxGroup group) const;
    QWidget *section(OutboxGroup group) const;
    QLabel *stateLine() const { return m_stateLine; }
    // The comparison panels of the expanded conflicts, in list order.
    std::vector<ConflictPanel *> conflictPanels() const;
    QWidget *rejectedDetail() const { return m_rejectedDetail; }
    QWidget *stuckDetail() const { return m_stuckDetail; }
    const CardState *cardOf(const QString &actionId) const;
    bool syncedTodayShown() const { return m_syncedShown; }
    // The item a row tap in the group would act on.
    void tapItem(OutboxGroup group, const QString &actionId);

private:
    struct Section
    {
        QWidget *box = nullptr;
        QLabel *count = nullptr;
        ItemTable *table = nullptr;
    };

    void buildSection(OutboxGroup group, QVBoxLayout *column);
    void renderSections();
    void renderDetails();
    void renderConflicts();
    void renderRejected();
    void renderStuck();
    void fitTable(ItemTable *table);
    CardState &card(const QString &actionId);
    void forgetGoneCards();
    void reloadSnapshot();
    void refreshSnapshotNow();

    // Operations.
    void requeueAll();
    void requeueStuck(const QString &actionId);
    void discardStuck(const QString &actionId);
    void discardCard(const QString &actionId);
    void resolve(const OutboxItemModel &item, const OutboxResolutionOption &option);
    void pickNewTime(const OutboxItemModel &item);
    void copyDetails(const OutboxItemModel &item);
    void loadRebook(const OutboxItemModel &item);
    // The done text is the toast once the work has ended; none when the work queued an action,
    // whose undo offer says it.
    void runCardOperation(const QString &actionId,
                          QCoro::Task<> work,
                          const QString &doneText,
                          bool info);
    // The same, with the done text chosen once the work has ended.
    void runCardOperation(const QString &actionId,
                          QCoro::Task<> work,
                          std::function<QString()> doneText,
                          bool info);
    void setBusy(const QString &actionId, bool busy);

    OutboxScreenView m_view;
    bool m_rendered = false;
    std::map<QString, CardState> m_cards;
    std::optional<QString> m_selectedRejected;
    std::optional<QString> m_selectedStuck;
    bool m_syncedShown = false;

    QAbstractButton *m_sync = nullptr;
    QWidget *m_stateCard = nullptr;
    QLabel *m_stateLine = nullptr;
    QLabel *m_stateSubline = nullptr;
    QWidget *m_stateIcon = nullptr;
    QWidget *m_stateProgress = nullptr;
    std::map<OutboxGroup, Section> m_sections;
    QAbstractButton *m_requeueAll = nullptr;
    QAbstractButton *m_syncedToggle = nullptr;
    QWidget *m_conflictDetail = nullptr;
    QWidget *m_rejectedDetail = nullptr;
    QWidget *m_stuckDetail = nullptr;
    std::vector<ConflictPanel *> m_panels;
};

}  // namespace navira
