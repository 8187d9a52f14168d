/*
 * Builds the search palette, from the overlay that carries it to the action a chosen result
 * starts. Typing passes the query to the session; when the session reports a change, rebuild
 * groups the permitted pages and the search results, flattens them into one numbered list and
 * remakes the rows. The highlight, the arrow keys, hover and choose all index that flat list, so
 * rows and list have to keep the same order. Choosing first stores the query among the recent
 * searches, then closes the palette and only then calls the hook for the kind of hit.
 */
#include "features/shell/presentation/command_palette_dialog.h"

#include "core/db/local_database_providers.h"
#include "core/state/sync_refresh_counter.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_motion.h"
#include "core/theme/desk_palette.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/nv_icon.h"
#include "features/shell/presentation/shell_labels.h"
#include "features/shell/presentation/shortcuts_help_dialog.h"
#include "features/shell/shell_texts.h"
#include "foundation/state/guarded_task.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace navira {

namespace {

constexpr int kPaletteMaxWidth = 620;
constexpr int kPaletteMaxHeight = 520;
constexpr int kPaletteRadius = 14;
constexpr int kPaletteRecentsShown = 5;
// Where the palette sits: above the middle of the window.
constexpr double kPaletteAlignment = -0.55;
constexpr int kPaletteEnterMs = 240;
constexpr int kPaletteExitMs = 160;
constexpr double kPaletteEnterScale = 0.98;

// A recent search: the history glyph and the text.
class PaletteRecentRow : public QAbstractButton
{
public:
    PaletteRecentRow(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        // The button paints no text of its own, as paintEvent is replaced; the label child draws
        // it, shortened where needed, while setText keeps the full text on the button.
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(text);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(10);
        auto *icon = new NvIcon(NvGlyphId::History, this);
        icon->setIconSize(16);
        deskSetIconTone(icon, &DeskColors::deskTextMuted);
        row->addWidget(icon);
        auto *label = new DeskElidedText(
            text, AppTheme::current().bodyMedium, &DeskColors::deskTextBody, this);
        row->addWidget(label, 1);
        // Without this the glyph and the label would take the pointer, and parts of the row would
        // not answer to a click.
        for (QWidget *child : {static_cast<QWidget *>(icon), static_cast<QWidget *>(label)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DeskColors(this).deskHover());
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 8, 8);
    }
};

}  // namespace

namespace {

// Stands in for a store's push when there is no store, so choose has a single path through run.
// The list is taken by value and so lives in the coroutine's own frame rather than referring to
// the caller's.
QCoro::Task<QStringList> paletteRecentsUnchanged(QStringList recents)
{
    co_return recents;
}

}  // namespace

namespace {

// The small ring beside the field or a group's title while a search runs.
DeskProgressRing *newPaletteSpinner(QWidget *parent)
{
    auto *ring = new DeskProgressRing(14, 2, parent);
    ring->setColor(DeskColors(parent).deskAccent());
    return ring;
}

}  // namespace

// One result: glyph, title and subtitle; the highlighted one on the accent background.
class PaletteResultRow : public QAbstractButton
{
public:
    PaletteResultRow(const PaletteHit &hit,
                     int index,
                     std::function<void(int)> onHover,
                     QWidget *parent)
        : QAbstractButton(parent), m_index(index), m_onHover(std::move(onHover))
    {
        const AppThemeData &theme = AppTheme::current();
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(hit.title);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 7, 12, 7);
        row->setSpacing(10);
        m_icon = new NvIcon(hit.glyph, this);
        m_icon->setIconSize(18);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        lines->addWidget(new DeskElidedText(
            hit.title, deskStyleAt(theme.bodyMedium, 13, 600), &DeskColors::deskTextStrong, this));
        if (!hit.subtitle.isEmpty()) {
            lines->addWidget(new DeskElidedText(hit.subtitle,
                                                deskStyleAt(theme.labelMedium, 12),
                                                &DeskColors::deskTextMuted,
                                                this));
        }
        // The icon's colour was picked in the theme in force: pick it again on a switch.
        deskFollowTheme(this, [this] { setHighlighted(m_highlighted); });
        row->addLayout(lines, 1);
        // The search goes through all descendants, so it has to come after the icon and the text
        // lines have been made.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        setHighlighted(false);
    }

    int index() const { return m_index; }
    bool isHighlighted() const { return m_highlighted; }
    // Sets the look only; which row is highlighted is decided by the dialog, which calls this for
    // every row.
    void setHighlighted(bool on)
    {
        m_highlighted = on;
        const DeskColors colors(this);
        m_icon->setColor(on ? colors.deskAccent() : colors.deskTextMuted());
        update();
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        // The row does not highlight itself: it reports its index, and the dialog turns the
        // previous row off and this one on.
        if (m_onHover)
            m_onHover(m_index);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!m_highlighted)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DeskColors(this).deskAccentBg());
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 8, 8);
    }

private:
    int m_index = 0;
    std::function<void(int)> m_onHover;
    NvIcon *m_icon = nullptr;
    bool m_highlighted = false;
};

CommandPaletteDialog::CommandPaletteDialog(state::ProviderContainer &container,
                                           PaletteSearchSession *session,
                                           std::shared_ptr<SearchRecentsStore> recents,
                                           CommandPaletteHooks hooks,
                                           QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_session(session)
    , m_recentsStore(std::move(recents))
    , m_hooks(std::move(hooks))
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    // The session becomes a child of the dialog, so Qt deletes it with the dialog and no separate
    // owner is needed.
    m_session->setParent(this);
    setMaximumSize(kPaletteMaxWidth, kPaletteMaxHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 12);
    searchRow->setSpacing(10);
    // Made first, so the overlay gives it the focus when the palette opens.
    m_field = new QLineEdit(this);
    auto *searchGlyph = new NvIcon(NvGlyphId::Search, this);
    searchGlyph->setIconSize(18);
    deskSetIconTone(searchGlyph, &DeskColors::deskTextMuted);
    searchRow->addWidget(searchGlyph);
    m_field->setPlaceholderText(shell_texts::kSearchHint);
    m_field->setFrame(false);
    m_field->setProperty("deskVariant", "bare");
    m_field->setFont(deskStyleAt(theme.bodyLarge, 15).font());
    // The field keeps the focus while the user types, so the arrows, Enter and Escape are caught
    // on it before the line edit handles them.
    m_field->installEventFilter(this);
    searchRow->addWidget(m_field, 1);
    m_spinner = newPaletteSpinner(this);
    m_spinner->hide();
    searchRow->addWidget(m_spinner);
    searchRow->addWidget(new KbdChip(QStringLiteral("Esc"), this));
    column->addLayout(searchRow);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    deskFillInTone(divider, &DeskColors::deskBorderSoft);
    column->addWidget(divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long rows are cut short by their labels rather
    // than scrolled sideways, which the next line rules out.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 10);
    footer->setSpacing(16);
    for (const QString &hint :
         {shell_texts::kHintMove, shell_texts::kHintChoose, shell_texts::kHintClose})
        footer->addWidget(
            shellLabel(hint, deskStyleAt(theme.labelMedium, 11), &DeskColors::deskTextDim, this));
    footer->addStretch(1);
    column->addLayout(footer);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Set before the query goes out: new text starts again at the first result, and a rebuild
        // that the session announces then finds 0 already in place.
        m_highlighted = 0;
        m_session->setQuery(text);
    });
    connect(m_session, &PaletteSearchSession::changed, this, &CommandPaletteDialog::rebuild);
    rebuild();

    if (std::shared_ptr<SearchRecentsStore> store = m_recentsStore) {
        // The palette is usable before the recent searches are read; they are added by another
        // rebuild when the load ends. Until then m_recentsReady tells an unread list from an empty
        // one.
        run(store->load(), [this](QStringList list) {
            m_recents = std::move(list);
            m_recentsReady = true;
            rebuild();
            emit recentsLoaded();
        });
    } else {
        // Nothing to wait for, so the list counts as read at once; recentsLoaded is not emitted on
        // this path.
        m_recentsReady = true;
    }
    // Focus given to the dialog goes on to the field, so typing works at once.
    setFocusProxy(m_field);
}

CommandPaletteDialog::~CommandPaletteDialog() = default;

QSize CommandPaletteDialog::sizeHint() const
{
    return QSize(kPaletteMaxWidth, kPaletteMaxHeight);
}

PaletteEmptyView CommandPaletteDialog::emptyView() const
{
    // Joins the field's present text with the groups of the last rebuild, which may be older than
    // the text while a search is on its way.
    return paletteEmptyView(m_field->text(), m_groups);
}

// Remakes the whole list instead of patching it. The groups, the flat list, the highlight and the
// rows are replaced together in one call, so an index held by a row fits m_flat until the next
// rebuild.
void CommandPaletteDialog::rebuild()
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    const QString query = m_field->text();
    // Asked anew on each rebuild, so a change of rights shows at the next one. Without the hook a
    // default-constructed set is used.
    const ShellDestinations permitted
        = m_hooks.permittedDestinations ? m_hooks.permittedDestinations() : ShellDestinations();
    m_groups = buildPaletteGroups(query, permitted, m_session->current());
    m_flat = flattenPaletteGroups(m_groups);
    // A shorter result list can leave the old highlight past its end; this brings it back to what
    // the new size allows.
    m_highlighted = clampPaletteHighlight(m_highlighted, int(m_flat.size()));
    m_spinner->setVisible(paletteGroupsLoading(m_groups));

    // Read while the old content is still in place, and put back after the new content has been
    // set, so results that arrive late do not throw the list back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // These point into the content deleted further down, so they are dropped before the new rows
    // are added.
    m_rows.clear();
    m_recentRows.clear();
    m_results = new QWidget;
    auto *list = new QVBoxLayout(m_results);
    list->setContentsMargins(4, 8, 4, 8);
    list->setSpacing(0);
    const auto addRecents = [&] {
        if (m_recents.isEmpty())
            return;
        list->addSpacing(8);
        auto *header = shellLabel(shell_texts::kRecents,
                                  deskStyleAt(theme.labelMedium, 11, 700),
                                  &DeskColors::deskTextDim,
                                  m_results);
        header->setContentsMargins(12, 4, 12, 4);
        list->addWidget(header);
        for (qsizetype i = 0; i < m_recents.size() && i < kPaletteRecentsShown; ++i) {
            const QString text = m_recents[i];
            auto *row = new PaletteRecentRow(text, m_results);
            connect(row, &QAbstractButton::clicked, this, [this, text] { useRecent(text); });
            list->addWidget(row);
            m_recentRows.push_back(row);
        }
    };
    const auto addCentredNote = [&](const QString &text) {
        auto *note = shellLabel(text, theme.bodyMedium, &DeskColors::deskTextMuted, m_results);
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setContentsMargins(16, 24, 16, 24);
        list->addWidget(note);
    };

    switch (paletteEmptyView(query, m_groups)) {
        case PaletteEmptyView::none: {
            // Counts on across the groups and skips the headers, in step with the flat list: 3
            // pages followed by 2 patients get 0 to 2 and 3 to 4. Starting again at each group
            // would make a click open the wrong hit.
            int index = 0;
            for (const PaletteGroup &group : m_groups) {
                auto *header = new QHBoxLayout;
                header->setContentsMargins(12, 8, 12, 4);
                header->addWidget(shellLabel(group.title,
                                             deskStyleAt(theme.labelMedium, 11, 700),
                                             &DeskColors::deskTextDim,
                                             m_results),
                                  1);
                if (group.loading) {
                    header->addWidget(newPaletteSpinner(m_results));
                }
                list->addLayout(header);
                // Hits that are already there stay listed while a search goes on; the note appears
                // only for a group that has none yet.
                if (group.hits.empty() && group.loading) {
                    auto *searching = shellLabel(shell_texts::kSearching,
                                                 theme.labelMedium,
                                                 &DeskColors::deskTextMuted,
                                                 m_results);
                    searching->setContentsMargins(12, 4, 12, 4);
                    list->addWidget(searching);
                }
                for (const PaletteHit &hit : group.hits) {
                    auto *row = new PaletteResultRow(
                        hit, index, [this](int i) { setHighlighted(i); }, m_results);
                    const int chosen = index;
                    connect(
                        row, &QAbstractButton::clicked, this, [this, chosen] { choose(chosen); });
                    list->addWidget(row);
                    m_rows.push_back(row);
                    ++index;
                }
            }
            if (query.isEmpty())
                addRecents();
            break;
        }
        case PaletteEmptyView::searching:
            addCentredNote(shell_texts::kSearching);
            break;
        case PaletteEmptyView::noResults: {
            auto *glyph = new NvIcon(NvGlyphId::NoResults, m_results);
            glyph->setIconSize(28);
            deskSetIconTone(glyph, &DeskColors::deskTextDim);
            list->addSpacing(24);
            list->addWidget(glyph, 0, Qt::AlignHCenter);
            list->addSpacing(8);
            auto *title = shellLabel(shell_texts::kNoResults,
                                     deskStyleAt(theme.bodyMedium, 13, 600),
                                     &DeskColors::deskTextBody,
                                     m_results);
            title->setAlignment(Qt::AlignCenter);
            list->addWidget(title);
            auto *hint = shellLabel(shell_texts::kNoResultsHint,
                                    theme.labelMedium,
                                    &DeskColors::deskTextMuted,
                                    m_results);
            hint->setAlignment(Qt::AlignCenter);
            list->addWidget(hint);
            break;
        }
        case PaletteEmptyView::typeMore:
            addCentredNote(shell_texts::kTypeTwoLetters);
            addRecents();
            break;
    }
    list->addStretch(1);
    // Null on the first call, which delete accepts. Later it removes the old rows together with
    // their connections.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(m_results);
    // The scroll area fills its content with the window colour; the card's surface shows instead.
    m_results->setAutoFillBackground(false);
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // The new rows are all made unhighlighted, so the highlight has to be set again; this also
    // scrolls as far as needed to show that row.
    applyHighlight();
}

void CommandPaletteDialog::applyHighlight()
{
    // Goes through all rows so that the one highlighted before is switched off. With an empty list
    // no index matches and nothing is scrolled.
    for (PaletteResultRow *row : m_rows) {
        const bool on = row->index() == m_highlighted;
        row->setHighlighted(on);
        if (on)
            m_scroll->ensureWidgetVisible(row, 0, 8);
    }
}

void CommandPaletteDialog::moveHighlight(int step)
{
    m_highlighted = stepPaletteHighlight(m_highlighted, step, int(m_flat.size()));
    applyHighlight();
}

void CommandPaletteDialog::setHighlighted(int index)
{
    // Hover can report the row that is already highlighted; returning early saves the repaint and
    // the scroll. The bounds keep m_highlighted a valid index into m_flat.
    if (index < 0 || index >= int(m_flat.size()) || index == m_highlighted)
        return;
    m_highlighted = index;
    applyHighlight();
}

void CommandPaletteDialog::useRecent(const QString &text)
{
    // A changed text emits textChanged, which passes it to the session as if it had been typed.
    // The cursor then goes to the end and the focus back to the field, so the text can be
    // extended.
    m_field->setText(text);
    m_field->setCursorPosition(int(text.size()));
    m_field->setFocus();
}

void CommandPaletteDialog::choose(int index)
{
    // Enter on an empty list fails the bounds check, and m_choosing drops a second Enter or click
    // while the first choice is still being stored.
    if (index < 0 || index >= int(m_flat.size()) || m_choosing)
        return;
    // Copied, with the query, since a rebuild during the write would replace m_flat under the
    // index.
    const PaletteHit hit = m_flat[size_t(index)];
    const QString query = m_field->text();
    m_choosing = true;
    std::shared_ptr<SearchRecentsStore> store = m_recentsStore;
    // A choice whose write ends after the palette closed opens nothing: the overlay's work no
    // longer reaches it then.
    run(
        store ? store->push(query) : paletteRecentsUnchanged(m_recents),
        [this, hit, query](QStringList list) {
            m_choosing = false;
            m_recents = std::move(list);
            // The hooks may open another overlay; keep what they need before this one goes.
            const CommandPaletteHooks hooks = m_hooks;
            closePalette();
            // Each kind needs both its data and its hook; if either is absent the palette just
            // closes. A payment opens no record of its own: it goes to the payments location made
            // from the typed query.
            if (hit.kind == PaletteHitKind::page && hit.route && hooks.go)
                hooks.go(*hit.route);
            else if (hit.kind == PaletteHitKind::patient && hit.recordId && hooks.openPatient)
                hooks.openPatient(*hit.recordId);
            else if (hit.kind == PaletteHitKind::appointment && hit.recordId
                     && hooks.openAppointment)
                hooks.openAppointment(*hit.recordId);
            else if (hit.kind == PaletteHitKind::payment && hooks.go)
                hooks.go(palettePaymentsLocation(query));
        },
        [this](std::exception_ptr) {
            // The palette stays open: the choice can be made again.
            m_choosing = false;
        });
}

void CommandPaletteDialog::closePalette()
{
    closeOverlay();
}

bool CommandPaletteDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the line edit; keys not listed go on to the base class's
    // filter, as do events of other objects.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
            case Qt::Key_Down:
                moveHighlight(1);
                return true;
            case Qt::Key_Up:
                moveHighlight(-1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                choose(m_highlighted);
                return true;
            case Qt::Key_Escape:
                // Goes through the route's own closing. Outside a route nothing is closed, yet the
                // key is still consumed.
                if (auto *route = DeskOverlayRoute::of(this))
                    route->maybeClose();
                return true;
            default:
                break;
        }
    }
    return DeskOverlayScreen::eventFilter(watched, event);
}

void CommandPaletteDialog::paintEvent(QPaintEvent *)
{
    const DeskColors colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Elevation 12: two soft shadows under the card.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(DeskPalette::kShadowFar));
    p.drawRoundedRect(QRectF(rect()).adjusted(-2, 2, 2, 6), kPaletteRadius + 2, kPaletteRadius + 2);
    p.setBrush(colors.deskSurface());
    p.setPen(QPen(colors.deskBorderSoft(), 1));
    p.drawRoundedRect(
        QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPaletteRadius, kPaletteRadius);
}

DeskOverlayRoute *pushCommandPalette(QWidget *context,
                                     state::ProviderContainer &container,
                                     CommandPaletteHooks hooks,
                                     PaymentMethodLabel methodLabel)
{
    std::shared_ptr<db::LocalDatabase> database = container.read(db::localDatabaseProvider);
    // Owned jointly by the two lambdas below that use it, so it lasts as long as the session can
    // call them.
    auto repository = std::make_shared<PaletteSearchRepository>(database, std::move(methodLabel));
    // The container is captured by reference, so it has to outlive the session. The refresh
    // counter is read at each call, not fixed at this point.
    auto *session = new PaletteSearchSession(
        [repository](QString query, std::shared_ptr<const PalettePaymentWindow> payments) {
            return repository->search(std::move(query), std::move(payments));
        },
        [&container] { return container.read(syncRefreshCounterProvider); },
        [repository] { return repository->readPaymentWindow(); });
    session->watch(container, *database);
    auto *palette = new CommandPaletteDialog(
        container,
        session,
        std::make_shared<SearchRecentsStore>(database, container.read(clockProvider)),
        std::move(hooks));

    DeskOverlayRoute::Style style;
    style.kind = DeskOverlayRoute::Kind::dialog;
    style.barrier = QColor::fromRgba(DeskPalette::kPanelBarrier);
    style.barrierLabel = shell_texts::kClose;
    style.forwardMs = kPaletteEnterMs;
    style.reverseMs = kPaletteExitMs;
    style.verticalAlignment = kPaletteAlignment;
    style.enterScale = kPaletteEnterScale;
    DeskOverlayHost *host = DeskOverlayHost::of(context);
    auto *route = new DeskOverlayRoute(palette, style, host);
    // Nothing the palette found outlives it, whatever way it closes.
    route->onClosed([session = QPointer<PaletteSearchSession>(session)](const QVariant &) {
        // Null when the dialog has already been destroyed and has taken its child session along.
        if (session)
            session->close();
    });
    // Pushed last, with the closing handler in place, so even an immediate close reaches the
    // session.
    host->push(route);
    return route;
}

QCoro::Task<> showCommandPalette(QWidget *context,
                                 state::ProviderContainer &container,
                                 CommandPaletteHooks hooks,
                                 PaymentMethodLabel methodLabel)
{
    DeskOverlayRoute *route
        = pushCommandPalette(context, container, std::move(hooks), std::move(methodLabel));
    // Resumes when the route delivers its result, which is not passed on, since a choice acts
    // through the hooks.
    co_await route->result();
}

}  // namespace navira
