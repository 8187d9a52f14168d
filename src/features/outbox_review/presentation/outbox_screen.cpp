/*
 * Shows the outbox as groups of rows, with detail cards under the conflicts, stuck and rejected
 * ones. bind() listens to three providers; each listener copies m_view, changes its own part and
 * passes the copy to render(), which stores it and rebuilds only the cards whose data changed.
 * What a card must remember (expanded, busy, rebook) lives in m_cards by action id, because the
 * widgets are thrown away on every rebuild. A card operation marks its card busy, runs the work
 * and the recount, then refreshes the snapshot and frees the card, on failure too.
 */
#include "features/outbox_review/presentation/outbox_screen.h"

#include "core/db/money_to_return.h"
#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/outbox_review/application/outbox_review_providers.h"
#include "features/outbox_review/domain/outbox_item_lines.h"
#include "features/outbox_review/outbox_review_texts.h"
#include "features/outbox_review/presentation/conflict_panel.h"
#include "features/outbox_review/presentation/outbox_reason_dialog.h"
#include "features/outbox_review/presentation/pick_new_time_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace navira {

namespace t = outbox_texts;

namespace {

// The order of the sections on the page. The constructor builds a section for each entry and
// renderSections walks the same list, so a new group has to be added here as well as to the
// switches below.
constexpr std::array kGroupsInOrder{OutboxGroup::conflicts,
                                    OutboxGroup::stuck,
                                    OutboxGroup::rejected,
                                    OutboxGroup::syncingNow,
                                    OutboxGroup::waiting,
                                    OutboxGroup::syncedToday};

struct GroupLook
{
    QString title;
    NvGlyphId glyph;
    QColor glyphColor;
    QColor countColor;
    QColor countBackground;
};

// Resolves the colours for the theme in force at the call. Code that keeps a result must ask again
// after a theme switch, as colourHeader in buildSection does.
GroupLook lookOf(OutboxGroup group, const QWidget *context)
{
    const DeskColors c(context);
    switch (group) {
        case OutboxGroup::conflicts:
            return {t::kConflicts,
                    NvGlyphId::Warning,
                    c.deskDanger(),
                    c.deskDanger(),
                    c.deskDangerBg()};
        case OutboxGroup::stuck:
            return {t::kStuck, NvGlyphId::Pause, c.deskWarn(), c.deskWarn(), c.deskWarnBg()};
        case OutboxGroup::rejected:
            return {t::kRejected,
                    NvGlyphId::Folder,
                    c.deskCaution(),
                    c.deskCaution(),
                    c.deskCautionBg()};
        case OutboxGroup::syncingNow:
            return {t::kSyncingNow,
                    NvGlyphId::Refresh,
                    c.deskAccent(),
                    c.deskAccent(),
                    c.deskAccentBg()};
        case OutboxGroup::waiting:
            return {t::kWaiting,
                    NvGlyphId::Waitlist,
                    c.deskTextSubtle(),
                    c.deskTextLabel(),
                    c.deskBorder()};
        case OutboxGroup::syncedToday:
            return {t::kSyncedToday,
                    NvGlyphId::Done,
                    c.deskSuccess(),
                    c.deskSuccess(),
                    c.deskSuccessBg()};
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a group left out.
    return {};
}

// Returns a reference into the snapshot, so the snapshot must outlive its use. The syncedToday
// case leaves the switch for the last return, which gives every path a list to refer to.
const std::vector<OutboxItemModel> &itemsOf(const OutboxSnapshot &snapshot, OutboxGroup group)
{
    switch (group) {
        case OutboxGroup::conflicts:
            return snapshot.conflicts;
        case OutboxGroup::stuck:
            return snapshot.stuck;
        case OutboxGroup::rejected:
            return snapshot.rejected;
        case OutboxGroup::syncingNow:
            return snapshot.syncingNow;
        case OutboxGroup::waiting:
            return snapshot.waiting;
        case OutboxGroup::syncedToday:
            break;
    }
    return snapshot.syncedToday;
}

// The pointer leads into the given vector and goes stale when that list is replaced, for example
// by the next render(). Callbacks therefore keep an id or a copy of the item.
const OutboxItemModel *findItem(const std::vector<OutboxItemModel> &items, const QString &id)
{
    for (const OutboxItemModel &item : items) {
        if (item.actionId == id)
            return &item;
    }
    return nullptr;
}

QString pillStyle(const QColor &color, const QColor &background)
{
    // HexArgb keeps the alpha channel, which the default form of QColor::name would drop from a
    // translucent background.
    return QStringLiteral(
               "QLabel { color: %1; background: %2; border-radius: 9px; padding: 1px 8px; }")
        .arg(color.name(QColor::HexArgb), background.name(QColor::HexArgb));
}

// Closes the action and keeps whether its change was taken back.
QCoro::Task<> discardTelling(std::shared_ptr<OutboxActionService> service,
                             QString actionId,
                             QString note,
                             std::shared_ptr<bool> reverted)
{
    *reverted = co_await service->discardRejectedAction(std::move(actionId), std::move(note));
}

// Runs the work, then (when given) the recount of the sync state.
QCoro::Task<> thenRecount(QCoro::Task<> work, OutboxSyncRequest recount)
{
    // An exception from the work leaves here and skips the recount, so the counts are read again
    // only after work that succeeded.
    co_await std::move(work);
    if (recount)
        co_await recount();
}

// All parameters are taken by value: the coroutine can outlive the click handler that started it,
// and references to that handler's locals would dangle.
QCoro::Task<> resolveAndBook(std::shared_ptr<OutboxActionService> service,
                             std::shared_ptr<AppointmentActions> actions,
                             QString conflictId,
                             SlotCandidate candidate,
                             OutboxRebook rebook)
{
    co_await service->resolveWithNewTime(std::move(actions),
                                         std::move(conflictId),
                                         candidate.durationMinutes,
                                         candidate.startAt,
                                         std::move(rebook),
                                         candidate.slotVersion,
                                         candidate.slotId);
}

// The host's content made anew: the previous body (with its nested layouts) goes.
QWidget *freshBody(QWidget *host)
{
    // Only the direct children are taken; whatever lies deeper is destroyed with its parent. The
    // host needs a layout before the first call, which buildSection gives it.
    for (QWidget *child : host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // deleteLater acts only when the event loop gets to it. Hiding the old body now keeps it
        // from showing beside the new one and from taking room in the layout.
        child->hide();
        // Not a plain delete, because a rebuild often starts from a click on a button inside this
        // very body: choosing an option marks the card busy, which renders the cards again while
        // that button is still sending its signal.
        child->deleteLater();
    }
    auto *body = new QWidget(host);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    host->layout()->addWidget(body);
    return body;
}

// Closing a counter payment the server never accepted leaves its money owed back: the card says
// so before the person closes it.
QLabel *paymentToReturnNote(QWidget *parent, const QString &text = t::kPaymentToReturn)
{
    auto *note
        = deskPlainLabel(text, AppTheme::current().bodyMedium, &DeskColors::deskCaution, parent);
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("paymentToReturnNote"));
    return note;
}

}  // namespace

// Builds the fixed frame: the header with the sync button, the state card and one section per
// group. It reads no outbox data; that begins with bind(), and from then on render() only fills,
// shows or hides what is made here, apart from the detail cards.
OutboxScreen::OutboxScreen(state::ProviderContainer &container, QWidget *parent)
    : DeskScreen(container, parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    setAccessibleName(t::kPageTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(deskPlainLabel(
        t::kPageTitle, deskStyleAt(theme.titleLarge, 20), &DeskColors::deskTextStrong, page));
    titles->addWidget(
        deskPlainLabel(t::kPageLine, theme.bodyMedium, &DeskColors::deskTextSubtle, page));
    header->addLayout(titles, 1);
    m_sync = deskButton(t::kSyncNow, DeskButtonKind::filled, page);
    header->addWidget(m_sync, 0, Qt::AlignTop);
    column->addLayout(header);
    connect(m_sync, &QAbstractButton::clicked, this, [this] {
        // The request is read at the click, so the button uses the one in force then and does
        // nothing when there is none. The this-> is needed because the constructor's parameter
        // hides the container() method.
        if (const auto request = this->container().read(deskSyncRequestProvider))
            run(request());
    });

    // Loading, failed or all synced.
    auto *stateBody = new QWidget(page);
    // Holds the widgets of all three states at once; renderSections decides which of them are
    // visible.
    auto *stateColumn = new QVBoxLayout(stateBody);
    stateColumn->setAlignment(Qt::AlignHCenter);
    auto *doneIcon = new NvIcon(NvGlyphId::Done, stateBody);
    doneIcon->setIconSize(32);
    doneIcon->setColor(QColor(0x22, 0xC5, 0x5E));
    m_stateIcon = doneIcon;
    m_stateProgress = new DeskProgressRing(24, 3, stateBody);
    m_stateLine = deskPlainLabel(QString(), theme.bodyLarge, colors.deskTextStrong(), stateBody);
    m_stateSubline = deskPlainLabel(
        t::kNothingWaiting, theme.bodyMedium, &DeskColors::deskTextSubtle, stateBody);
    m_stateLine->setAlignment(Qt::AlignCenter);
    m_stateSubline->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(m_stateIcon, 0, Qt::AlignHCenter);
    stateColumn->addWidget(m_stateProgress, 0, Qt::AlignHCenter);
    stateColumn->addWidget(m_stateLine);
    stateColumn->addWidget(m_stateSubline);
    m_stateCard = new DeskCard(stateBody, QMargins(24, 24, 24, 24), std::nullopt, page);
    column->addWidget(m_stateCard);

    // Has to come before the first render(), which reaches into m_sections and into the detail
    // hosts that buildSection creates.
    for (OutboxGroup group : kGroupsInOrder)
        buildSection(group, column);
    column->addStretch(1);
    render(m_view);
    // The state line and the cards below the tables took the colours of the theme they were
    // drawn in: a live switch draws the same view again in the new one.
    deskFollowTheme(this, [this] {
        // The view itself has not changed, so render() would return at its equality test. Clearing
        // the flag makes it count as a first draw, which rebuilds all three detail areas.
        m_rendered = false;
        // The copy matters: render() moves m_view out with std::exchange before it assigns the
        // argument, so passing m_view itself would assign from an object already emptied.
        render(OutboxScreenView(m_view));
    });
}

OutboxScreen::~OutboxScreen() = default;

// Makes the header, the table and, for three of the groups, an empty host for the detail cards.
// The Section record holds plain pointers; the widgets belong to their Qt parents. Groups differ
// in their columns and header buttons, and all rows are filled in later by renderSections.
void OutboxScreen::buildSection(OutboxGroup group, QVBoxLayout *column)
{
    const AppThemeData &theme = AppTheme::current();
    const GroupLook look = lookOf(group, this);
    Section section;
    section.box = new QWidget(column->parentWidget());
    auto *box = new QVBoxLayout(section.box);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new NvIcon(look.glyph, section.box);
    header->addWidget(icon);
    header->addWidget(
        deskPlainLabel(look.title, theme.titleMedium, &DeskColors::deskTextStrong, section.box));
    section.count = new QLabel(section.box);
    // A copy of the pointer for the lambda below. The local section is gone when this method
    // returns, so the lambda must not refer to it.
    QLabel *count = section.count;
    const auto colourHeader = [this, group, icon, count] {
        const GroupLook now = lookOf(group, this);
        icon->setColor(now.glyphColor);
        deskStyleLabel(count, AppTheme::current().labelMedium, now.countColor);
        count->setStyleSheet(pillStyle(now.countColor, now.countBackground));
    };
    // Called once for the first colours and then handed over for later theme switches, so both
    // take the same path.
    colourHeader();
    deskFollowTheme(section.box, colourHeader);
    header->addWidget(section.count);
    header->addStretch(1);
    if (group == OutboxGroup::stuck) {
        auto *all = new DeskGlyphButton(NvGlyphId::Redo, t::kSendAgain, 16, section.box);
        all->setAccessibleName(t::kSendAgain);
        connect(all, &QAbstractButton::clicked, this, [this] { requeueAll(); });
        header->addWidget(hostedGlyphButton(all));
        m_requeueAll = all;
    }
    if (group == OutboxGroup::syncedToday) {
        auto *toggle = new DeskGlyphButton(NvGlyphId::Down, t::kShow, 16, section.box);
        toggle->setAccessibleName(t::kShow);
        connect(toggle, &QAbstractButton::clicked, this, [this] {
            // The flag belongs to the screen, so an opened list stays open when new rows arrive.
            // Only the sections are drawn again; the detail cards do not depend on it.
            m_syncedShown = !m_syncedShown;
            renderSections();
        });
        header->addWidget(hostedGlyphButton(toggle));
        m_syncedToggle = toggle;
    }
    box->addLayout(header);

    std::vector<DeskColumn<OutboxItemModel>> columns;
    columns.push_back(
        {t::kColumnItem,
         [](const OutboxItemModel &item) { return DeskListCell(outboxItemTitle(item)); },
         2});
    // These two groups show a coloured badge as their state, since every row in them has the same
    // one. The others put text from the item there.
    const bool card = group == OutboxGroup::conflicts || group == OutboxGroup::rejected;
    if (card) {
        // The cell functions capture the screen and not the day or zone, so they use the values
        // m_view holds when a cell is asked for.
        columns.push_back({t::kColumnDetail,
                           [this](const OutboxItemModel &item) {
                               return DeskListCell(outboxSubtitle(item, m_view.today, m_view.zone));
                           },
                           4});
        const bool rejected = group == OutboxGroup::rejected;
        // In the theme in force when the cell is drawn.
        columns.push_back({t::kColumnState,
                           [this, rejected](const OutboxItemModel &) {
                               const DeskColors colors(this);
                               return DeskListCell::badge(
                                   {rejected ? t::kRejected : t::kConflicts,
                                    rejected ? colors.deskCaution() : colors.deskDanger(),
                                    rejected ? colors.deskCautionBg() : colors.deskDangerBg(),
                                    true,
                                    std::nullopt,
                                    std::nullopt});
                           },
                           0,
                           100});
    } else if (group == OutboxGroup::stuck) {
        // Stuck rows carry the attempts inside the detail text, so this group has no separate
        // attempts column.
        columns.push_back({t::kColumnDetail,
                           [this](const OutboxItemModel &item) {
                               return DeskListCell(outboxDetailLine(item, m_view.today, m_view.zone)
                                                   + t::kSeparator
                                                   + outboxAttemptsText(item.attempts));
                           },
                           4});
        columns.push_back({t::kColumnState,
                           [](const OutboxItemModel &item) {
                               return DeskListCell(item.stallReason().value_or(QString()));
                           },
                           2});
    } else {
        columns.push_back({t::kColumnDetail,
                           [this](const OutboxItemModel &item) {
                               return DeskListCell(
                                   outboxDetailLine(item, m_view.today, m_view.zone));
                           },
                           4});
        columns.push_back({t::kColumnState,
                           [this](const OutboxItemModel &item) {
                               return DeskListCell(
                                   outboxStatusLine(item, m_view.zone).value_or(QString()));
                           },
                           2});
        // An item not tried yet gets an empty cell instead of a zero.
        columns.push_back({t::kColumnAttempts,
                           [](const OutboxItemModel &item) {
                               return DeskListCell(item.attempts > 0
                                                       ? outboxAttemptsText(item.attempts)
                                                       : QString());
                           },
                           0,
                           80});
    }
    // Only the id is passed on, and tapItem looks it up in the current snapshot. An item that has
    // left the list by then is not found there.
    section.table = new ItemTable(
        std::move(columns),
        [this, group](const OutboxItemModel &item) { tapItem(group, item.actionId); },
        section.box);
    section.table->setAccessibleName(look.title);
    box->addWidget(section.table);

    // Points at the member that will keep this group's detail host. It stays null for syncingNow,
    // waiting and syncedToday, which have rows but no cards.
    QWidget **detail = nullptr;
    if (group == OutboxGroup::conflicts)
        detail = &m_conflictDetail;
    else if (group == OutboxGroup::rejected)
        detail = &m_rejectedDetail;
    else if (group == OutboxGroup::stuck)
        detail = &m_stuckDetail;
    if (detail) {
        *detail = new QWidget(section.box);
        auto *layout = new QVBoxLayout(*detail);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        box->addWidget(*detail);
    }
    column->addWidget(section.box);
    // Must be stored before renderSections runs. The copy is enough because the record holds only
    // pointers.
    m_sections[group] = section;
}

// Uses at(), which throws for a group without a section, where operator[] would add a record of
// null pointers.
OutboxScreen::ItemTable *OutboxScreen::table(OutboxGroup group) const
{
    return m_sections.at(group).table;
}

QWidget *OutboxScreen::section(OutboxGroup group) const
{
    return m_sections.at(group).box;
}

// The list is a copy, but the panels in it last only until the next renderConflicts, which
// replaces them all.
std::vector<ConflictPanel *> OutboxScreen::conflictPanels() const
{
    return m_panels;
}

// Looks without creating: null means no state is kept for this action. Use card() where an entry
// should come into being.
const OutboxScreen::CardState *OutboxScreen::cardOf(const QString &actionId) const
{
    const auto it = m_cards.find(actionId);
    return it == m_cards.end() ? nullptr : &it->second;
}

// Creates the entry when it is missing, with the card collapsed unless render() has set it
// otherwise.
OutboxScreen::CardState &OutboxScreen::card(const QString &actionId)
{
    return m_cards[actionId];
}

// Registers the three listeners, then feeds each one the current value. Every listener starts from
// a copy of m_view and changes only its own fields, so the providers can report in any order
// without undoing each other.
void OutboxScreen::bind()
{
    const auto fromSnapshot = [this](const state::AsyncValue<OutboxSnapshot> &value) {
        OutboxScreenView next = m_view;
        // The day and zone are taken along with each snapshot, from the server's clock and not the
        // workstation's, so the detail and state lines agree with the server's date.
        const ZonedDateTime now = container().read(serverTimeProvider)->serverNow();
        next.today = now.date();
        next.zone = now.zone();
        // A value is tested first, so a state that holds one counts as ready even when it also
        // carries an error. Without a value an error means failed and all else means loading.
        if (value.value()) {
            next.load = OutboxScreenView::Load::ready;
            next.snapshot = *value.value();
        } else {
            next.load = value.hasError() ? OutboxScreenView::Load::failed
                                         : OutboxScreenView::Load::loading;
            // Emptied so that no old rows stay behind a loading or failed state. forgetGoneCards
            // then drops every card that is not busy, so its expanded state starts over when the
            // items return.
            next.snapshot = {};
        }
        render(next);
    };
    listen(outboxSnapshotProvider,
           [fromSnapshot](const state::AsyncValue<OutboxSnapshot> &next) { fromSnapshot(next); });

    const auto fromSchedule = [this](const state::AsyncValue<FrontDeskSnapshotPtr> &value) {
        OutboxScreenView next = m_view;
        // Built from nothing each time, so a therapist who is no longer in the schedule leaves no
        // name behind. Without a schedule the map stays empty.
        next.names.clear();
        // Two things can be missing: the value itself and the snapshot that its pointer leads to.
        if (value.value() && *value.value()) {
            const FrontDeskSnapshot &today = **value.value();
            // The location and the therapists share one map from id to name, which the conflict
            // panels use to build their comparison.
            next.names[today.location.id] = today.location.name;
            for (const TherapistDemo &therapist : today.therapists)
                next.names[therapist.id] = therapist.name;
        }
        render(next);
    };
    listen(frontDeskSnapshotProvider,
           [fromSchedule](const state::AsyncValue<FrontDeskSnapshotPtr> &next) {
               fromSchedule(next);
           });

    const auto fromPermissions = [this] {
        OutboxScreenView next = m_view;
        const auto &value = container().read(operatorPermissionsProvider);
        // Until the permissions have been read, the empty set is used in their place, so panels
        // are filtered against that and drawn again when the real one arrives.
        next.permissions = value.value() ? *value.value() : OperatorPermissionSnapshot::empty();
        render(next);
    };
    listen(operatorPermissionsProvider, [fromPermissions] { fromPermissions(); });

    // The snapshot comes last on purpose for the drawing: the conflict cards depend on names and
    // permissions as well, so they are built once with both in place instead of again for each.
    fromPermissions();
    fromSchedule(container().read(frontDeskSnapshotProvider));
    fromSnapshot(container().read(outboxSnapshotProvider));
}

// The one way for new data to reach the page. It ignores an equal view, gives new conflicts their
// card state, stores the view, drops the state of actions that are gone, and redraws. Changes that
// are not part of the view, such as busy, expanded or the selection, do not pass here and call the
// render methods directly.
void OutboxScreen::render(const OutboxScreenView &view)
{
    if (m_rendered && view == m_view)
        return;
    // A card starts expanded when its action is the only conflict; the state then follows the
    // action, whatever the list does around it.
    const bool single = view.snapshot.conflicts.size() == 1;
    for (const OutboxItemModel &item : view.snapshot.conflicts) {
        // Only an action without state gets a starting one, so a card the person collapsed is not
        // opened again. If A arrives as the only conflict it opens; when B joins later, A stays
        // open and B starts collapsed, as there are now two.
        if (!m_cards.contains(item.actionId)) {
            CardState &state = m_cards[item.actionId];
            state.expanded = single && item.conflict.has_value();
        }
    }
    const bool first = !m_rendered;
    m_rendered = true;
    // Stored before anything is drawn, because the methods below read m_view and not the argument.
    // The old view is kept to tell which cards need building again.
    const OutboxScreenView previous = std::exchange(m_view, view);
    forgetGoneCards();
    renderSections();
    // A card is made anew only when what it shows changed: a run that lands while the
    // receptionist works on one leaves its buttons, her focus among them, and the page's scroll
    // where they were.
    if (first || previous.snapshot.conflicts != m_view.snapshot.conflicts
        || previous.names != m_view.names || previous.permissions != m_view.permissions)
        renderConflicts();
    if (first || previous.snapshot.rejected != m_view.snapshot.rejected)
        renderRejected();
    if (first || previous.snapshot.stuck != m_view.snapshot.stuck)
        renderStuck();
    // Comes after the drawing, so a card appears at once and gains its new-time button when the
    // rebook arrives. Later calls for the same card return early.
    for (const OutboxItemModel &item : m_view.snapshot.conflicts) {
        if (m_cards[item.actionId].expanded)
            loadRebook(item);
    }
}

// Keeps state for actions still listed as a conflict or as rejected. Stuck items need none, since
// their buttons have no busy state.
void OutboxScreen::forgetGoneCards()
{
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        const bool listed = findItem(m_view.snapshot.conflicts, it->first)
                            || findItem(m_view.snapshot.rejected, it->first);
        // A busy card stays even when its action has left the list: the running operation still
        // has to clear the flag, and until then the card must not be taken for a new one.
        if (!listed && !it->second.busy)
            it = m_cards.erase(it);
        else
            ++it;
    }
}

// Makes the table as high as its rows, so that the page scrolls and not the table. With a header
// of 32 and rows of 36, three rows give 32 + 108 + 6 = 146, and an empty table keeps room for one
// row, 74.
void OutboxScreen::fitTable(ItemTable *table)
{
    const int rows = int(table->rows().size());
    DeskListView *list = table->view();
    table->setFixedHeight(list->headerHeight() + std::max(rows, 1) * list->rowHeight() + 6);
}

// Shows the state card or the sections and fills the tables. Loading shows the ring alone, failed
// shows the line alone, and an empty outbox shows icon, line and subline; with items the card is
// hidden. It leaves the detail cards alone.
void OutboxScreen::renderSections()
{
    const bool ready = m_view.load == OutboxScreenView::Load::ready;
    // An empty list counts as all synced only once it has really been read; while loading or after
    // a failure the snapshot is empty too.
    const bool empty = ready && m_view.snapshot.isEmpty();
    m_stateCard->setVisible(!ready || empty);
    m_stateProgress->setVisible(m_view.load == OutboxScreenView::Load::loading);
    m_stateIcon->setVisible(empty);
    m_stateSubline->setVisible(empty);
    m_stateLine->setVisible(m_view.load != OutboxScreenView::Load::loading);
    // No text is set for loading or for a filled list, because the line or its whole card is
    // hidden then.
    if (m_view.load == OutboxScreenView::Load::failed) {
        m_stateLine->setText(t::kReadFailed);
        deskStyleLabel(m_stateLine, AppTheme::current().bodyLarge, QColor(0xBF, 0x36, 0x36));
    } else if (empty) {
        m_stateLine->setText(t::kAllSynced);
        deskStyleLabel(
            m_stateLine, AppTheme::current().bodyLarge, DeskColors(this).deskTextStrong());
    }
    for (OutboxGroup group : kGroupsInOrder) {
        Section &section = m_sections[group];
        const std::vector<OutboxItemModel> &items = itemsOf(m_view.snapshot, group);
        section.box->setVisible(ready && !items.empty());
        section.count->setText(PersianNumerals::toPersian(qint64(items.size())));
        // A collapsed synced list hides only its table; the header with the count and the toggle
        // stays.
        const bool hiddenRows = group == OutboxGroup::syncedToday && !m_syncedShown;
        section.table->setVisible(!hiddenRows);
        section.table->setRows(items);
        // Has to follow setRows, as the height is worked out from the rows the table holds.
        fitTable(section.table);
    }
    // The cast holds because buildSection stores a DeskGlyphButton in this member, and nothing
    // else here assigns it.
    if (auto *toggle = static_cast<DeskGlyphButton *>(m_syncedToggle)) {
        toggle->setLabel(m_syncedShown ? t::kHide : t::kShow);
        toggle->setGlyph(m_syncedShown ? NvGlyphId::Up : NvGlyphId::Down);
        toggle->setAccessibleName(m_syncedShown ? t::kHide : t::kShow);
    }
}

// Rebuilds all three areas without comparing anything. setBusy needs this, because the busy flag
// is not part of the view and render() would see no change.
void OutboxScreen::renderDetails()
{
    renderConflicts();
    renderRejected();
    renderStuck();
}

// Builds a titled panel for each expanded conflict in list order. The old panels are all replaced,
// so a caller must not hold on to one across this call.
void OutboxScreen::renderConflicts()
{
    // Cleared together with the body, so the list does not keep pointers to panels that are about
    // to be deleted.
    m_panels.clear();
    QWidget *body = freshBody(m_conflictDetail);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    const AppThemeData &theme = AppTheme::current();
    for (const OutboxItemModel &item : m_view.snapshot.conflicts) {
        const CardState &state = m_cards[item.actionId];
        if (!state.expanded || !item.conflict)
            continue;
        auto *title = deskPlainLabel(
            outboxItemTitle(item), theme.labelLarge, DeskColors(this).deskTextStrong(), body);
        layout->addWidget(title);
        // Keeping the server's version of a counter payment leaves its money in the drawer.
        if (item.actionType == QLatin1String(db::kCounterPaymentAction))
            layout->addWidget(paymentToReturnNote(body, t::kPaymentKeptServerToReturn));
        ConflictPanel::Callbacks callbacks;
        // The item is copied into the callback: a new snapshot can replace the list while the
        // panel stands or a dialog is open, and a reference would then lead nowhere.
        callbacks.resolve = [this, item](const OutboxResolutionOption &option) {
            resolve(item, option);
        };
        // Left empty until a rebook has been loaded, which makes the panel leave out the button.
        // loadRebook draws the cards again once it has one.
        if (state.rebook)
            callbacks.pickNewTime = [this, item] {
                pickNewTime(item);
            };
        callbacks.discard = [this, id = item.actionId] {
            discardCard(id);
        };
        callbacks.copyDetails = [this, item] {
            copyDetails(item);
        };
        auto *panel = new ConflictPanel(
            *item.conflict, state.busy, m_view.permissions, m_view.names, callbacks, body);
        layout->addWidget(panel);
        m_panels.push_back(panel);
    }
    // An empty host would still take up the section's spacing, so it is hidden when no card is
    // open.
    m_conflictDetail->setVisible(!m_panels.empty());
}

// Shows one rejected item at a time: the selected one while it is listed, otherwise the first.
// When the selected item is closed, the card moves on to the item now at the front.
void OutboxScreen::renderRejected()
{
    QWidget *body = freshBody(m_rejectedDetail);
    const std::vector<OutboxItemModel> &items = m_view.snapshot.rejected;
    const OutboxItemModel *item
        = m_selectedRejected ? findItem(items, *m_selectedRejected) : nullptr;
    if (!item && !items.empty())
        item = &items.front();
    m_rejectedDetail->setVisible(item != nullptr);
    if (!item)
        return;
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    // The flag is read once, while the buttons are made; setBusy rebuilds the card to change them.
    const bool busy = m_cards[item->actionId].busy;
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    layout->addWidget(
        deskPlainLabel(outboxItemTitle(*item), theme.labelLarge, colors.deskTextStrong(), body));

    auto *box = new QFrame(body);
    box->setObjectName(QStringLiteral("rejectionReason"));
    box->setStyleSheet(
        QStringLiteral("QFrame#rejectionReason { background: %1; border: 1px solid #EBC9A7; "
                       "border-radius: 10px; }")
            .arg(colors.deskCautionBg().name(QColor::HexArgb)));
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(12, 10, 12, 10);
    // The reason is shown only when the item has one, while the recovery hint below is there for
    // every rejected item.
    if (const auto reason = item->rejectionReason()) {
        auto *line = new QHBoxLayout;
        auto *icon = new NvIcon(NvGlyphId::Info, box);
        icon->setColor(colors.deskCaution());
        line->addWidget(icon);
        auto *text = deskPlainLabel(*reason, theme.bodyMedium, colors.deskCaution(), box);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        inside->addLayout(line);
    }
    auto *hintLine = new QHBoxLayout;
    auto *hintIcon = new NvIcon(NvGlyphId::Direction, box);
    hintIcon->setColor(colors.deskTextLabel());
    hintLine->addWidget(hintIcon);
    auto *hint = deskPlainLabel(outboxRecoveryHint(item->canonicalErrorCode()),
                                theme.bodyMedium,
                                colors.deskTextLabel(),
                                box);
    hint->setWordWrap(true);
    hint->setObjectName(QStringLiteral("recoveryHint"));
    hintLine->addWidget(hint, 1);
    inside->addLayout(hintLine);
    if (item->actionType == QLatin1String(db::kCounterPaymentAction))
        inside->addWidget(paymentToReturnNote(box));
    layout->addWidget(box);
    if (const auto requestId = item->canonicalRequestId())
        layout->addWidget(new ToastCopyId(*requestId, body));

    auto *buttons = new QHBoxLayout;
    auto *copy = deskButton(t::kCopyDetails, DeskButtonKind::outlined, body);
    auto *close = deskButton(t::kCloseItem, DeskButtonKind::outlined, body);
    copy->setEnabled(!busy);
    close->setEnabled(!busy);
    // A copy for the click handlers, because item points into m_view and the next snapshot
    // replaces that list.
    const OutboxItemModel chosen = *item;
    connect(copy, &QAbstractButton::clicked, this, [this, chosen] { copyDetails(chosen); });
    connect(
        close, &QAbstractButton::clicked, this, [this, id = chosen.actionId] { discardCard(id); });
    buttons->addWidget(copy);
    buttons->addWidget(close);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Picks its item as renderRejected does, the selected one or else the first, but its two buttons
// go straight to requeueStuck and discardStuck without a busy state.
void OutboxScreen::renderStuck()
{
    QWidget *body = freshBody(m_stuckDetail);
    const std::vector<OutboxItemModel> &items = m_view.snapshot.stuck;
    const OutboxItemModel *item = m_selectedStuck ? findItem(items, *m_selectedStuck) : nullptr;
    if (!item && !items.empty())
        item = &items.front();
    m_stuckDetail->setVisible(item != nullptr);
    if (!item)
        return;
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    auto *layout = static_cast<QVBoxLayout *>(body->layout());
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(
        deskPlainLabel(outboxItemTitle(*item), theme.labelLarge, colors.deskTextStrong(), body));
    if (const auto reason = item->stallReason())
        texts->addWidget(deskPlainLabel(*reason, theme.bodyMedium, colors.deskWarn(), body));
    // The note starts with the text for money owed back, and that text is exchanged when the
    // payment may have reached the server after all.
    if (item->actionType == QLatin1String(db::kCounterPaymentAction)) {
        QLabel *note = paymentToReturnNote(body);
        // Until the server is asked, nobody knows whether this money is to return.
        if (item->paymentMayBeOnServer())
            note->setText(t::kPaymentMaybeOnServer);
        texts->addWidget(note);
    }
    row->addLayout(texts, 1);
    auto *again = new DeskGlyphButton(NvGlyphId::Redo, t::kSendAgain, 16, body);
    again->setAccessibleName(t::kSendAgain);
    auto *close = new DeskGlyphButton(std::nullopt, t::kClose, 16, body);
    close->setAccessibleName(t::kClose);
    close->setColor(QColor(0xBF, 0x36, 0x36));
    const QString id = item->actionId;
    connect(again, &QAbstractButton::clicked, this, [this, id] { requeueStuck(id); });
    connect(close, &QAbstractButton::clicked, this, [this, id] { discardStuck(id); });
    row->addWidget(hostedGlyphButton(again));
    row->addWidget(hostedGlyphButton(close));
    layout->addLayout(row);
}

// A tap toggles a conflict's card, but only selects a rejected or stuck item, so tapping the same
// row again leaves that card open. Rows of the other groups do nothing.
void OutboxScreen::tapItem(OutboxGroup group, const QString &actionId)
{
    if (group == OutboxGroup::conflicts) {
        const OutboxItemModel *item = findItem(m_view.snapshot.conflicts, actionId);
        if (!item || !item->conflict)
            return;  // a conflicted row without its conflict shows its header alone
        CardState &state = card(actionId);
        state.expanded = !state.expanded;
        // Closing a card asks for nothing. Opening it starts the load, and the card is drawn below
        // without waiting for the answer.
        if (state.expanded)
            loadRebook(*item);
        renderConflicts();
    } else if (group == OutboxGroup::rejected) {
        m_selectedRejected = actionId;
        renderRejected();
    } else if (group == OutboxGroup::stuck) {
        m_selectedStuck = actionId;
        renderStuck();
    }
}

// Asks once per card for what a new booking needs. The answer comes later and is kept in the
// card's state, so panels built after that offer the new time.
void OutboxScreen::loadRebook(const OutboxItemModel &item)
{
    CardState &state = card(item.actionId);
    if (state.rebookRequested || !item.conflict)
        return;
    // Set before the request starts, because render() calls this for every expanded card and each
    // new snapshot would otherwise send another request.
    state.rebookRequested = true;
    const auto service = container().read(outboxActionServiceProvider);
    if (!service)
        return;
    run(
        service->loadRebook(item),
        [this, id = item.actionId](std::optional<OutboxRebook> rebook) {
            // The card may have been forgotten while the answer was on its way. Testing with
            // contains first keeps operator[] from bringing back an entry for an action that is
            // gone.
            if (!rebook || !m_cards.contains(id))
                return;
            m_cards[id].rebook = std::move(rebook);
            renderConflicts();
        },
        [](std::exception_ptr) {
            // Without a rebook the card offers no new time; it is not asked for again.
        });
}

void OutboxScreen::refreshSnapshotNow()
{
    // Nothing is returned here: the new snapshot arrives through the listener set up in bind() and
    // passes through render() like any other.
    container().notifier(outboxSnapshotProvider).refresh();
}

void OutboxScreen::reloadSnapshot()
{
    refreshSnapshotNow();
}

// Buttons take their enabled state when they are made, so the cards are rebuilt for the flag to
// show. An entry is created when the action has none.
void OutboxScreen::setBusy(const QString &actionId, bool busy)
{
    card(actionId).busy = busy;
    renderDetails();
}

void OutboxScreen::runCardOperation(const QString &actionId,
                                    QCoro::Task<> work,
                                    const QString &doneText,
                                    bool info)
{
    // The text is captured by value, since the lambda runs after this call has returned and the
    // reference would be dead by then.
    runCardOperation(
        actionId, std::move(work), [doneText] { return doneText; }, info);
}

// The common path of the card operations. It marks the card busy, awaits the work and then the
// recount, and on either outcome refreshes the list and frees the card. The text is a function
// because some work knows only at its end what should be said.
void OutboxScreen::runCardOperation(const QString &actionId,
                                    QCoro::Task<> work,
                                    std::function<QString()> doneText,
                                    bool info)
{
    // Comes before the run, so the card's buttons are already disabled while the work is under way
    // and a second click cannot start it twice.
    setBusy(actionId, true);
    run(
        thenRecount(std::move(work), container().read(outboxCountsRefreshProvider)),
        [this, actionId, doneText = std::move(doneText), info] {
            // Refreshed while the card is still busy, so forgetGoneCards cannot drop its state
            // before the flag is cleared below.
            reloadSnapshot();
            // Without a text the work queued an action whose undo offer is its one toast.
            if (const QString text = doneText(); !text.isEmpty()) {
                if (info)
                    DeskToast::show(this, text, DeskToastVariant::info);
                else
                    DeskToast::success(this, text);
            }
            setBusy(actionId, false);
        },
        [this, actionId](std::exception_ptr error) {
            // The list is read again after a failure too, so the card shows what the outbox holds
            // after the attempt. The buttons then come back and the person can try once more.
            reloadSnapshot();
            showError(error);
            setBusy(actionId, false);
        });
}

void OutboxScreen::requeueAll()
{
    const auto service = container().read(outboxActionServiceProvider);
    run(
        service->requeueStuckActions(),
        [this](qint64 count) {
            // The list is refreshed first, then a sync is asked for if a request is available. The
            // toast names the number of actions the service reported, in Persian digits.
            reloadSnapshot();
            if (const auto request = container().read(deskSyncRequestProvider))
                run(request());
            DeskToast::success(this, PersianNumerals::toPersian(count) + t::kRequeuedCountSuffix);
        },
        [](std::exception_ptr) {});
}

// The same steps as requeueAll for a single action: put it back in the queue, refresh the list,
// ask for a sync when that is possible, and confirm.
void OutboxScreen::requeueStuck(const QString &actionId)
{
    const auto service = container().read(outboxActionServiceProvider);
    run(service->requeueAction(actionId), [this] {
        reloadSnapshot();
        if (const auto request = container().read(deskSyncRequestProvider))
            run(request());
        DeskToast::success(this, t::kRequeued);
    });
}

// Asks for a one-line reason, then closes the action. It does not go through runCardOperation, as
// stuck items have no busy card, so it refreshes the list and runs the recount itself.
void OutboxScreen::discardStuck(const QString &actionId)
{
    auto *dialog
        = new OutboxReasonDialog(container(), OutboxReasonDialog::Kind::reason, t::kCloseThisItem);
    run(dialog->showDialog(this), [this, actionId](QVariant answer) {
        // An invalid answer means the dialog was cancelled, and the action is left as it was.
        if (!answer.isValid())
            return;
        const auto service = container().read(outboxActionServiceProvider);
        run(service->discardRejectedAction(actionId, answer.toString()), [this](bool reverted) {
            reloadSnapshot();
            if (const auto recount = container().read(outboxCountsRefreshProvider))
                run(recount());
            // The service reports whether the local change was taken back, and the toast tells the
            // person which of the two happened.
            DeskToast::success(this, reverted ? t::kClosedReverted : t::kClosedKept);
        });
    });
}

// Serves the close button of a rejected card and that of a conflict whose options cannot be read,
// which is why the check after the dialog looks through both lists.
void OutboxScreen::discardCard(const QString &actionId)
{
    auto *dialog
        = new OutboxReasonDialog(container(), OutboxReasonDialog::Kind::note, t::kCloseThisItem);
    run(dialog->showDialog(this), [this, actionId](QVariant answer) {
        if (!answer.isValid())
            return;
        // Closing takes the action from the list after its dialog: nothing runs when it left.
        if (!findItem(m_view.snapshot.rejected, actionId)
            && !findItem(m_view.snapshot.conflicts, actionId))
            return;
        const auto service = container().read(outboxActionServiceProvider);
        // The toast says whether the desk took the change back.
        const auto reverted = std::make_shared<bool>(false);
        runCardOperation(
            actionId,
            discardTelling(service, actionId, answer.toString(), reverted),
            [reverted] { return *reverted ? t::kClosedReverted : t::kClosedKept; },
            true);
    });
}

// Settles a conflict with the chosen option, at once or after a dialog when the option requires a
// reason. Both ways end in the same start function, so they differ only in the reason they pass.
void OutboxScreen::resolve(const OutboxItemModel &item, const OutboxResolutionOption &option)
{
    if (!item.conflict)
        return;
    const QString actionId = item.actionId;
    const QString conflictId = item.conflict->conflictId;
    const QString key = option.key;
    // Captures strings by value and not the item or the option, because the dialog can stay open
    // long after both references have ended.
    const auto start = [this, actionId, conflictId, key](std::optional<QString> reason) {
        const auto service = container().read(outboxActionServiceProvider);
        runCardOperation(
            actionId, service->resolveConflict(conflictId, reason, key), t::kRecorded, true);
    };
    if (!option.requiresReason) {
        start(std::nullopt);
        return;
    }
    auto *dialog
        = new OutboxReasonDialog(container(), OutboxReasonDialog::Kind::note, t::kRecordThisChoice);
    run(dialog->showDialog(this), [start](QVariant answer) {
        // Cancelling starts nothing, so the conflict stays open with its buttons still enabled.
        if (answer.isValid())
            start(answer.toString());
    });
}

// Lets the person choose another slot, then settles the conflict and books in one operation. It
// needs a loaded rebook, which renderConflicts also requires before it offers the button.
void OutboxScreen::pickNewTime(const OutboxItemModel &item)
{
    const CardState &state = card(item.actionId);
    if (!state.rebook || !item.conflict)
        return;
    // Copied out of the card's state, which can be erased or changed while the dialog is open.
    const OutboxRebook rebook = *state.rebook;
    const QString actionId = item.actionId;
    const QString conflictId = item.conflict->conflictId;
    auto *dialog = new PickNewTimeDialog(container(), rebook);
    run(dialog->showDialog(this), [this, actionId, conflictId, rebook](QVariant answer) {
        // Covers both a cancelled dialog and an answer of another type, either of which would
        // otherwise be turned into a default slot.
        if (!answer.isValid() || !answer.canConvert<SlotCandidate>())
            return;
        const auto service = container().read(outboxActionServiceProvider);
        const auto actions = container().read(appointmentActionsProvider);
        // The empty text means no toast from here; the queued booking brings its own undo offer.
        runCardOperation(
            actionId,
            resolveAndBook(service, actions, conflictId, answer.value<SlotCandidate>(), rebook),
            QString(),
            false);
    });
}

void OutboxScreen::copyDetails(const OutboxItemModel &item)
{
    // The report is written out with an indent of two and passed on as UTF-8 with its length, so
    // Persian text in it reaches the clipboard intact.
    const std::string text = item.safeDiagnosticReport().dump(2);
    deskClipboard().setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    DeskToast::success(this, t::kCopied);
}

}  // namespace navira
