/*
 * Draws the side panel of one appointment, builds the context menu that offers commands on it, and
 * runs the command picked in either. In the panel, each source of change (a database commit, the
 * clinic zone, a permission) copies m_view, alters its own fields and passes the copy to render(),
 * which stores it and has rebuild() draw the widgets anew from it. bind() must follow
 * construction, since it sets up the watches and starts the first read; until that read lands the
 * panel shows a progress ring. Clicks go through startAppointmentCommand, which shows failures as
 * toasts.
 */
#include "features/schedule/presentation/appointment_panel.h"

#include "core/db/desk_change_set.h"
#include "core/db/tables/desk_tables.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/file_number_format.h"
#include "core/l10n/l10n_texts.h"
#include "core/l10n/persian_numerals.h"
#include "core/l10n/phone_format.h"
#include "core/permissions/permission_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/state/table_watch.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_glyphs.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "features/appointments/domain/appointment_demo.h"
#include "features/schedule/application/appointment_panel_providers.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/presentation/appointment_dialogs.h"
#include "features/schedule/presentation/appointment_lifecycle_commands.h"
#include "features/schedule/presentation/appointment_series_card.h"
#include "features/schedule/presentation/appointment_trail.h"
#include "features/schedule/presentation/take_payment_panel.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace navira {

namespace panel_texts = appointment_panel_texts;

namespace {

// The commands whose permissions are read and followed. allowedTypes() collects action types from
// this list alone and bind() listens for the same ones, so a command left out counts as not
// permitted in may() and in the context menu, unless another entry shares its action type.
// `history` is not in the list.
constexpr AppointmentCommand kPanelCommands[] = {
    AppointmentCommand::checkIn,
    AppointmentCommand::undoCheckIn,
    AppointmentCommand::confirm,
    AppointmentCommand::complete,
    AppointmentCommand::noShow,
    AppointmentCommand::reschedule,
    AppointmentCommand::swapTherapist,
    AppointmentCommand::cancel,
    AppointmentCommand::addDocument,
    AppointmentCommand::takePayment,
};

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a new command. The return after it answers for a value outside the enumeration.
NvGlyphId glyphOf(AppointmentCommand command)
{
    switch (command) {
        case AppointmentCommand::checkIn:
            return NvGlyphId::Room;
        case AppointmentCommand::undoCheckIn:
            return NvGlyphId::Undo;
        case AppointmentCommand::confirm:
            return NvGlyphId::Arrived;
        case AppointmentCommand::complete:
            return NvGlyphId::Done;
        case AppointmentCommand::noShow:
            return NvGlyphId::NoShow;
        case AppointmentCommand::reschedule:
            return NvGlyphId::Reschedule;
        case AppointmentCommand::swapTherapist:
            return NvGlyphId::Swap;
        case AppointmentCommand::cancel:
            return NvGlyphId::Rejected;
        case AppointmentCommand::addDocument:
            return NvGlyphId::Attach;
        case AppointmentCommand::takePayment:
            return NvGlyphId::Card;
        case AppointmentCommand::history:
            return NvGlyphId::History;
    }
    return NvGlyphId::Circle;
}

// Only commands with a clear outcome get a colour of their own. Undoing a check-in, rescheduling,
// swapping the therapist, adding a document, taking a payment and the history all fall to the
// subtle default, as would a new command.
QColor colorOf(AppointmentCommand command, const DeskColors &colors)
{
    switch (command) {
        case AppointmentCommand::checkIn:
            return colors.deskSuccess();
        case AppointmentCommand::confirm:
        case AppointmentCommand::complete:
            return colors.deskAccent();
        case AppointmentCommand::noShow:
            return colors.deskCaution();
        case AppointmentCommand::cancel:
            return colors.deskDanger();
        default:
            return colors.deskTextSubtle();
    }
}

// Word wrap makes a long text grow downwards instead of forcing the panel wider. The parent may be
// null: the layout the label is added to then gives it one.
QLabel *panelLabel(const QString &text,
                   const DeskTextStyle &style,
                   const QColor &color,
                   QWidget *parent = nullptr)
{
    QLabel *label = deskPlainLabel(text, style, color, parent);
    label->setWordWrap(true);
    return label;
}

// A card in the colours given, its border the foreground at `borderAlpha`.
QFrame *toneCard(const QColor &foreground, const QColor &background, double borderAlpha)
{
    auto *card = new QFrame;
    // The name is the selector of the sheet below. It keeps the background and border on the frame
    // itself; a sheet without a selector would pass them on to the labels and icons inside.
    card->setObjectName(QStringLiteral("apptToneCard"));
    QColor border = foreground;
    border.setAlphaF(float(borderAlpha));
    // Both colours are written with their alpha (HexArgb), because the plain form of name() drops
    // it and a border meant to be faint, at 0.3 for example, would come out solid.
    card->setStyleSheet(
        QStringLiteral(
            "#apptToneCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return card;
}

// Treats a missing, empty or whitespace-only text alike as none, and trims the rest: "  Room 2 "
// becomes "Room 2". Callers can therefore use value_or() for a fallback without testing for blanks
// themselves.
std::optional<QString> notBlankText(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

QString panelTitleOf(const db::Appointment &row)
{
    return notBlankText(row.patientDisplayName).value_or(panel_texts::kPanelTitleFallback);
}

// The id is taken by reference and used after the coroutine has started, so a caller has to keep
// it alive until the task completes. The callers here do so by awaiting the task while the id sits
// in their own frame.
QCoro::Task<std::optional<db::Appointment>> readScoped(state::ProviderContainer &container,
                                                       const QString &id)
{
    const auto repository = container.read(appointmentPanelRepositoryProvider);
    co_return co_await repository->appointment(id);
}

// Lists the action types permitted at this moment, in the order of kPanelCommands, so the same
// permissions give the same list each time. Commands without an action type are passed over, and a
// type shared by two commands appears twice, which does no harm to a contains() test.
QStringList allowedTypes(state::ProviderContainer &container)
{
    QStringList allowed;
    for (const AppointmentCommand command : kPanelCommands) {
        const std::optional<QString> type = commandActionType(command);
        if (type && container.read(deskMayProvider(*type)))
            allowed << *type;
    }
    return allowed;
}

// Awaits a command that no caller waits for. The command is a by-value parameter, so it stays in
// this coroutine's frame until it ends, and the toast context is a QPointer that turns null if the
// window is destroyed meanwhile.
QCoro::Task<> runDetached(QPointer<QWidget> toastContext, QCoro::Task<bool> command)
{
    // The task of runDetached is discarded by its caller, so an exception that left this function
    // would reach nobody. It is turned into a toast here, with kCommandFailed passed along as the
    // general text.
    try {
        co_await std::move(command);
    } catch (...) {
        DeskSaveToast::showFailure(
            toastContext, std::current_exception(), panel_texts::kCommandFailed);
    }
}

}  // namespace

// ---- Commands -----------------------------------------------------------------------------

QCoro::Task<bool> runAppointmentCommand(QWidget *context,
                                        state::ProviderContainer &container,
                                        QString appointmentId,
                                        AppointmentCommand command)
{
    // Answers whether something was changed, as the called functions report it. Errors are not
    // caught here: a caller either awaits the task and handles them, or uses
    // startAppointmentCommand, which shows them as a toast.
    switch (command) {
        case AppointmentCommand::checkIn:
            co_return co_await apptCheckIn(context, container, appointmentId);
        case AppointmentCommand::undoCheckIn:
            co_return co_await apptUndoCheckIn(context, container, appointmentId);
        case AppointmentCommand::confirm:
            co_return co_await apptConfirm(context, container, appointmentId);
        case AppointmentCommand::complete:
            co_return co_await apptComplete(context, container, appointmentId);
        case AppointmentCommand::noShow:
            co_return co_await openApptNoShowDialog(context, container, appointmentId);
        case AppointmentCommand::reschedule:
            co_return co_await openApptRescheduleDialog(context, container, appointmentId);
        case AppointmentCommand::swapTherapist:
            co_return co_await openApptSwapTherapistDialog(context, container, appointmentId);
        case AppointmentCommand::cancel:
            co_return co_await openApptCancelDialog(context, container, appointmentId);
        case AppointmentCommand::takePayment:
            co_return co_await openApptTakePaymentDrawer(context, container, appointmentId);
        case AppointmentCommand::history:
            // The trail is only for reading, so this case answers false however the dialog was
            // closed.
            co_await openApptLocalTrail(context, container, appointmentId);
            co_return false;
        // The opener comes from a provider and may be unset, in which case the command ends
        // without doing anything. It also needs a patient id that is not blank. The answer follows
        // the number the opener returns: 0 gives false, 2 gives true.
        case AppointmentCommand::addDocument: {
            const AddDocumentOpener open = container.read(addDocumentOpenerProvider);
            const std::optional<db::Appointment> row
                = co_await readScoped(container, appointmentId);
            if (!open || !row || !notBlankText(row->patientId) || !context)
                co_return false;
            const int added = co_await open(
                context,
                container,
                *row->patientId,
                notBlankText(row->patientDisplayName).value_or(panel_texts::kPatientFallback));
            co_return added > 0;
        }
    }
    // Each case above returns by itself, so this line is reached only with a value outside the
    // enumeration.
    co_return false;
}

// The form for click handlers, which cannot wait. It returns as soon as the command first
// suspends, and the outcome is seen only through what the command shows or changes.
void startAppointmentCommand(QWidget *context,
                             state::ProviderContainer &container,
                             QString appointmentId,
                             AppointmentCommand command)
{
    // The window outlives the panel: a failure that arrives after the panel closed still shows.
    const QPointer<QWidget> toastContext(context ? context->window() : nullptr);
    // A QCoro task starts running when it is created, so the command has already run to its first
    // wait before runDetached is entered. An error thrown that early is kept in the task and
    // surfaces at the co_await there, inside its try block.
    runDetached(toastContext,
                runAppointmentCommand(context, container, std::move(appointmentId), command));
}

// ---- Openers ------------------------------------------------------------------------------

QCoro::Task<> openAppointmentSlideover(QWidget *context,
                                       state::ProviderContainer &container,
                                       QString appointmentId)
{
    // Drops the answer of showAppointmentSlideover, for callers that do not care whether the panel
    // could be opened. Like that function, it completes only once the panel has closed.
    co_await showAppointmentSlideover(context, container, std::move(appointmentId));
}

// Opens the panel and completes when it closes. False means no panel was shown: the row was not
// found, the calling widget went away during the read, or the overlay did not open.
QCoro::Task<bool> showAppointmentSlideover(QWidget *context,
                                           state::ProviderContainer &container,
                                           QString appointmentId)
{
    const QPointer<QWidget> view(context);
    // This read comes before the panel exists and serves to check that there is a row and to fill
    // the title and subtitle. The body reads the appointment again for itself after bind(), so
    // later reloads redraw the body but do not touch these two texts.
    const std::optional<db::Appointment> row = co_await readScoped(container, appointmentId);
    // The widget is tested after the wait, not before it, because it can be destroyed while the
    // read is under way.
    if (!row || !view)
        co_return false;
    auto *body = new AppointmentSlideoverBody(container, appointmentId);
    body->bind();
    DeskSlideoverOptions options;
    options.subtitle = row->therapistDisplayName;
    DeskOverlayRoute *opened = body->openPanel(view, panelTitleOf(*row), options);
    if (!opened)
        co_return false;
    co_await opened->result();
    co_return true;
}

// Reads the row, works out which entries apply and pops the menu up. The task completes once the
// menu is on screen, not when an entry is picked; the choice is handled by the connections made
// below.
QCoro::Task<> showAppointmentContextMenu(QWidget *context,
                                         state::ProviderContainer &container,
                                         QString appointmentId,
                                         QPoint globalPosition)
{
    const QPointer<QWidget> view(context);
    const std::optional<db::Appointment> row = co_await readScoped(container, appointmentId);
    if (!row || !view)
        co_return;
    // The day of the visit is judged in the clinic's zone, not the workstation's. At an offset of
    // +03:30, a start at 21:00 UTC falls at 00:30 on the following day. Without a configured zone
    // the default one is used, as in the panel.
    const QString zone = container.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
    const bool onDay = startsOnClinicDay(row->startAt, container.read(clockProvider)->now(), zone);
    const QStringList allowed = allowedTypes(container);
    const std::vector<AppointmentMenuEntry> entries = contextMenuFor(
        *row, onDay, [&allowed](const QString &type) { return allowed.contains(type); });

    QMenu *menu = appointmentContextMenu(view->window(), entries);
    // Each request builds a new menu, and this attribute deletes it when it closes. Without it the
    // closed menus would pile up under the window, which is their parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers run after this coroutine has ended, so they carry a copy of this pointer. The
    // container has to outlive the menu and the command started from it.
    state::ProviderContainer *owner = &container;
    for (QAction *action : menu->actions()) {
        // A separator carries no command number. Its empty data would read as 0 and be cast to a
        // command as if it had been chosen.
        if (action->isSeparator())
            continue;
        const auto command = AppointmentCommand(action->data().toInt());
        // The view is the connection's context object, so destroying it drops the handler even
        // while the menu is still open.
        QObject::connect(
            action, &QAction::triggered, view.data(), [view, owner, appointmentId, command] {
                // After the menu has closed: the dialog opens over the screen, not the menu.
                QTimer::singleShot(0, view.data(), [view, owner, appointmentId, command] {
                    // The timer is tied to the view as well, and the QPointer is tested once more
                    // before the view is handed on as the command's context.
                    if (view)
                        startAppointmentCommand(view, *owner, appointmentId, command);
                });
            });
    }
    // popup() returns at once, unlike exec(), so no nested event loop runs inside the coroutine.
    menu->popup(globalPosition);
}

// Builds and styles the menu but connects no handler. An entry without a command becomes a
// divider; the others carry their command as a number in the action's data, from which the caller
// wires them up.
QMenu *appointmentContextMenu(QWidget *parent, const std::vector<AppointmentMenuEntry> &entries)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("appointmentContextMenu"));
    menu->setFont(AppTheme::current().bodyMedium.font());
    for (const AppointmentMenuEntry &entry : entries) {
        if (!entry.command) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(commandLabel(*entry.command));
        // An entry that cannot be used now stays in the menu, dimmed, so its place does not shift.
        action->setEnabled(entry.enabled);
        // The number is cast back to AppointmentCommand in two places: in styleMenu below, to
        // choose the glyph, and in showAppointmentContextMenu, to start the command. All three
        // have to agree on how it is stored.
        action->setData(int(*entry.command));
    }
    // The sheet and the glyphs in the theme's colours, again after a live switch.
    const auto styleMenu = [menu] {
        // The colours are fetched inside the lambda, so each run picks up the theme of that
        // moment. Fetched outside, they would stay those of the theme the menu was built in.
        const DeskColors colors(menu);
        // Entries 40 px high (12 + the 16 px glyph + 12), dividers 16 px.
        menu->setStyleSheet(
            QStringLiteral("QMenu { background: %1; border: 1px solid %2; border-radius: 10px;"
                           " padding: 6px 0; }"
                           "QMenu::item { color: %3; padding: 12px 16px; min-width: 180px; }"
                           "QMenu::item:selected { background: %4; }"
                           "QMenu::item:disabled { color: %5; }"
                           "QMenu::separator { height: 1px; background: %2; margin: 7px 0; }"
                           "QMenu::icon { padding-left: 12px; padding-right: 12px; }")
                .arg(colors.deskSurface().name(),
                     colors.deskBorder().name(),
                     colors.deskTextBody().name(),
                     colors.deskHover().name(QColor::HexArgb),
                     colors.deskTextDim().name()));
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const auto command = AppointmentCommand(action->data().toInt());
            // Paints the glyph at twice its logical size for sharp edges on dense screens: 16
            // times 2 gives a pixmap of 32 by 32 pixels, which a ratio of 2 shows as 16 by 16.
            const auto pixmapOf = [command](const QColor &color) {
                constexpr int kSide = 16;
                constexpr qreal kScale = 2;
                QPixmap pixmap(QSize(kSide, kSide) * kScale);
                // Set before the painter is created, so that painting uses logical units and the
                // 16 by 16 rectangle below fills the whole pixmap instead of a quarter of it.
                pixmap.setDevicePixelRatio(kScale);
                // A new pixmap holds undefined content, so it has to be cleared before a glyph
                // with see-through parts is drawn on it.
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                nvPaintGlyph(painter, QRectF(0, 0, kSide, kSide), nvGlyph(glyphOf(command)), color);
                return pixmap;
            };
            QIcon icon;
            icon.addPixmap(pixmapOf(colors.deskTextSubtle()), QIcon::Normal);
            icon.addPixmap(pixmapOf(colors.deskTextSubtle()), QIcon::Active);
            // Given explicitly because Qt would otherwise derive the disabled look by greying the
            // normal pixmap, and it would not match the theme's dim text.
            icon.addPixmap(pixmapOf(colors.deskTextDim()), QIcon::Disabled);
            action->setIcon(icon);
        }
    };
    // The first call styles the menu for showing now; the registration after it runs the same
    // lambda again on a theme change.
    styleMenu();
    deskFollowTheme(menu, styleMenu);
    return menu;
}

// ---- The panel ----------------------------------------------------------------------------

AppointmentSlideoverBody::AppointmentSlideoverBody(state::ProviderContainer &container,
                                                   QString appointmentId,
                                                   QWidget *parent)
    : DeskOverlayScreen(container, parent), m_id(std::move(appointmentId))
{
    // The constructor only draws the waiting state: m_view is not loaded yet, so rebuild() shows
    // the ring. Nothing is read until bind(). The zone gets its default here so that the view
    // holds a usable one from the start.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_view.zone = kDefaultClinicZoneName;
    rebuild();
    // Every line took the colours of the theme the panel was drawn in: a live switch draws it
    // again in the new one.
    deskFollowTheme(this, [this] { rebuild(); });
}

// Call once, after construction: a second call would register the watch and the listeners again.
// They are set up before the first read starts, so a change that lands during that read still
// brings another one.
void AppointmentSlideoverBody::bind()
{
    const auto repository = container().read(appointmentPanelRepositoryProvider);
    const db::LocalDatabase &database = *repository->database();
    // One watch for the row, its trail, its history and the active connection: a commit that
    // touches several of them (a delta page does) reads the panel once.
    // The row is followed under the id it has now: the server's once sync has mapped it.
    const db::DeskChangeFilter around
        = db::anyOfTables(db::tableNames<db::SyncOutboxTable,
                                         db::AppointmentStatusHistoryTable,
                                         db::ClinicConnectionsTable,
                                         db::SyncIdMapsTable>());
    // The filter looks at m_id for each change instead of fixing the id at the start. When
    // reload() takes over the server's id, the same watch follows the row under it without being
    // registered again.
    keep(watchChanges(
        container(),
        database,
        [this, around](const db::DeskChangeSet &change) {
            return db::appointmentWithId(m_id)(change) || around(change);
        },
        [this] { requestReload(); }));
    // A new zone needs no database read: the row is kept as it is, and rebuild() works out the
    // wall-clock times from it with the zone in the view.
    listen(clinicTimezoneProvider, [this](const std::optional<QString> &zone) {
        AppointmentPanelView next = m_view;
        next.zone = zone.value_or(kDefaultClinicZoneName);
        render(next);
    });
    for (const AppointmentCommand command : kPanelCommands) {
        if (const std::optional<QString> type = commandActionType(command))
            listen(deskMayProvider(*type), [this] { reloadPermissions(); });
    }
    // Gathers what can be had without waiting, before the row arrives. The view is still not
    // loaded, so this render shows the ring. `documentsBound` is set only here: an opener bound
    // later does not show up in a panel that is already open.
    AppointmentPanelView next = m_view;
    next.zone = container().read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
    next.allowed = allowedTypes(container());
    next.documentsBound = bool(container().read(addDocumentOpenerProvider));
    render(next);
    reload();
}

void AppointmentSlideoverBody::reloadPermissions()
{
    // A change of one permission reads the whole list again, so the result does not depend on
    // which listener fired. The row and trail in the view stay as they are.
    AppointmentPanelView next = m_view;
    next.allowed = allowedTypes(container());
    render(next);
}

void AppointmentSlideoverBody::requestReload()
{
    // Asks that arrive in one turn of the event loop (a commit, then the sync refresh it
    // brought) are answered by one read.
    if (m_reloadPending)
        return;
    // Set when the read is queued and cleared just before reload() runs. A change that arrives
    // while that read is under way can therefore queue the next one, where clearing the flag only
    // after the read would lose it.
    m_reloadPending = true;
    // Queued with the panel as its context object, so the call is discarded if the panel is
    // destroyed before the event loop gets to it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_reloadPending = false;
            reload();
        },
        Qt::QueuedConnection);
}

// Reads the row, trail, history and the money to return in one go. Reads may overlap, and only the
// one started last is shown.
void AppointmentSlideoverBody::reload()
{
    const auto repository = container().read(appointmentPanelRepositoryProvider);
    // Each read remembers its own number. If reads 4 and 5 are both running and 4 finishes last, 4
    // no longer equals m_generation and its older data is dropped instead of overwriting the
    // newer.
    const quint64 generation = ++m_generation;
    // Counts reads as they start, so those whose result is later dropped are included.
    ++m_reads;
    run(repository->panel(m_id), [this, generation](AppointmentPanelRead read) {
        if (generation != m_generation)
            return;
        // Sync gave the appointment the server's id: the panel, and every command and dialog
        // it starts from now on, go by that one.
        if (read.row && read.row->id != m_id)
            m_id = read.row->id;
        // Starts from m_view as it is now, not as it was when the read began: the zone or the
        // permissions may have changed in between, and those fields have to survive.
        AppointmentPanelView next = m_view;
        next.loaded = true;
        next.row = std::move(read.row);
        next.trail = std::move(read.trail);
        next.history = std::move(read.history);
        next.moneyToReturn = read.moneyToReturn;
        // The panel's idea of the present moves only with a read. The commands tied to the clinic
        // day are worked out from this value, so they stay as they are until the next reload.
        next.now = container().read(clockProvider)->now();
        render(next);
    });
}

// The gate for new views: it ignores one that changes nothing, closes the panel when its row has
// disappeared, and otherwise stores the view and redraws.
void AppointmentSlideoverBody::render(const AppointmentPanelView &view)
{
    // m_rendered lets the first call through even if its view equals the initial one. After that
    // an unchanged view costs no redraw, which spares the user a flicker and the loss of focus on
    // a button.
    if (m_rendered && view == m_view)
        return;
    // Only a panel that has shown a row and is open as an overlay closes itself. One whose first
    // read finds no row stays open and shows the not-loaded text from rebuild() instead.
    if (m_hadRow && view.loaded && !view.row && route()) {
        // The row left the active clinic scope (deleted, or another clinic became active).
        DeskToast::show(window(), panel_texts::kLeftScope, DeskToastVariant::info);
        // Stored before closing, so that the same view arriving again returns at the top and does
        // not show the toast a second time.
        m_view = view;
        closeOverlay();
        return;
    }
    m_rendered = true;
    // Stays true once a row has been seen. Together with an empty later read, it tells a row that
    // vanished from one that was never found.
    m_hadRow = m_hadRow || view.row.has_value();
    // Has to come before rebuild(), which takes no argument and draws from m_view.
    m_view = view;
    rebuild();
}

// Answers from the list stored in the view, not from the container, so a redraw works with one
// consistent set of permissions.
bool AppointmentSlideoverBody::may(const QString &actionType) const
{
    return m_view.allowed.contains(actionType);
}

// Finds the button of the action grid, or null when the command is not offered there. The pay
// button of the money card is kept apart in m_payButton and not searched. A returned pointer is
// good only until the next rebuild().
QAbstractButton *AppointmentSlideoverBody::commandButton(AppointmentCommand command) const
{
    for (const auto &[shown, button] : m_buttons) {
        if (shown == command)
            return button;
    }
    return nullptr;
}

std::vector<AppointmentCommand> AppointmentSlideoverBody::shownCommands() const
{
    std::vector<AppointmentCommand> out;
    for (const auto &entry : m_buttons)
        out.push_back(entry.first);
    return out;
}

// Throws the drawn content away and builds it again from m_view, section by section. Widget
// pointers held from before are not valid afterwards, except the series card, which is carried
// over.
void AppointmentSlideoverBody::rebuild()
{
    // The series section keeps its load and its busy state while the panel redraws around it.
    if (m_seriesCard) {
        // The card is moved out of m_content before that is deleted, since a deleted widget takes
        // its children with it. It is hidden because it sits in no layout until its section adds
        // it again; if that section no longer applies, it stays hidden.
        m_seriesCard->hide();
        m_seriesCard->setParent(this);
    }
    if (m_content) {
        // Hidden at once so the old content takes no room beside the new, but deleted only from
        // the event loop: a redraw may be set off from a handler of one of its own buttons, which
        // must not be destroyed while it runs.
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers and texts belong to the content just discarded. They are cleared before the
    // early returns below, so a panel without a row reports no buttons, cards or badges.
    m_buttons.clear();
    m_payButton = nullptr;
    m_successorButton = nullptr;
    m_moneyCard = nullptr;
    m_banner = nullptr;
    m_notLoaded = nullptr;
    m_trail = nullptr;
    m_history = nullptr;
    m_badges.clear();
    m_headerLine.clear();

    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_column->addWidget(m_content);

    // No read has finished yet. This differs from the next case, where a read has finished and
    // found no row.
    if (!m_view.loaded) {
        column->addWidget(new DeskProgressRing(24, 2.5, m_content), 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    if (!m_view.row) {
        m_notLoaded = panelLabel(panel_texts::kNotLoaded, theme.bodyMedium, colors.deskDanger());
        m_notLoaded->setAlignment(Qt::AlignCenter);
        column->addWidget(m_notLoaded);
        column->addStretch(1);
        return;
    }
    // A reference into m_view, valid for the length of this call. Handlers connected below must
    // copy what they need, because the next render() replaces the row.
    const db::Appointment &row = *m_view.row;
    // A status code that is not recognised gives none: the banner is then left out, while the
    // header still shows a label for the code.
    const std::optional<AppointmentStatusUi> status = parseAppointmentStatus(row.status);
    const bool active = isActiveAppointment(row);

    // 1. The outcome banner.
    if (status && isTerminal(*status)) {
        if (const std::optional<TerminalBannerView> banner = terminalBannerOf(row)) {
            m_banner = bannerOf(*banner);
            column->addWidget(m_banner);
        }
    }
    // 2. The header.
    column->addWidget(headerCard(row));
    // 3. The series and family section.
    if (const std::optional<SeriesFamilyCardInput> series = seriesFamilyCardInputOf(row)) {
        // Made the first time a row calls for it and reused on later redraws, so bind() runs once
        // for the card.
        if (!m_seriesCard) {
            m_seriesCard = new AppointmentSeriesCard(container(), *series, this);
            m_seriesCard->bind();
        }
        column->addWidget(m_seriesCard);
        // Needed because hide() marked the card as explicitly hidden; adding it to a layout alone
        // would not bring it back.
        m_seriesCard->show();
    }
    // 4. The conflict banner.
    if (row.hasActiveConflict) {
        QFrame *conflict = toneCard(colors.deskDanger(), colors.deskDangerBg(), 1.0);
        auto *line = new QHBoxLayout(conflict);
        line->setContentsMargins(12, 10, 12, 10);
        auto *icon = new NvIcon(NvGlyphId::Warning);
        icon->setIconSize(16);
        icon->setColor(colors.deskDanger());
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(panelLabel(appointment_panel_texts::kConflictTitle,
                                    deskStyleAt(theme.labelMedium, 13, 700),
                                    colors.deskDanger()));
        texts->addWidget(panelLabel(
            notBlankText(row.conflictSummary).value_or(appointment_panel_texts::kConflictFallback),
            theme.bodySmall,
            colors.deskTextBody()));
        line->addLayout(texts, 1);
        column->addWidget(conflict);
    }
    // 5. The money card.
    if (const std::optional<MoneyCardView> card
        = navira::moneyCardOf(row, appointmentPaymentFactsOf(m_view.trail, m_view.moneyToReturn))) {
        // The free function of the same name has decided what the card says; this member only
        // draws it. The navira:: in the call above is required, since inside the class the member
        // hides the free function.
        m_moneyCard = moneyCardOf(row, *card);
        column->addWidget(m_moneyCard);
    }
    // 6. The action buttons.
    if (active) {
        const bool onDay = startsOnClinicDay(row.startAt, m_view.now, m_view.zone);
        std::vector<AppointmentCommand> commands
            = panelCommandsFor(row, onDay, [this](const QString &type) { return may(type); });
        // Without an opener the command would end without doing anything, so its button is not
        // offered. This is separate from the permission, which panelCommandsFor has already asked
        // about.
        if (!m_view.documentsBound)
            std::erase(commands, AppointmentCommand::addDocument);
        if (!commands.empty())
            column->addWidget(actionsOf(commands));
    }
    // 7. The summary.
    const std::optional<QString> room = roomLabelOf(row.resourceSummaryJson);
    const std::optional<QString> goal = notBlankText(row.sessionGoal);
    if (room || goal) {
        auto *summary = new QHBoxLayout;
        summary->setSpacing(8);
        // Both items get the same stretch, so room and goal share the width evenly, and one alone
        // takes all of it.
        for (const auto &[label, value] :
             {std::pair{panel_texts::kRoom, room}, std::pair{panel_texts::kSessionGoal, goal}}) {
            if (!value)
                continue;
            auto *item = new QVBoxLayout;
            item->addWidget(panelLabel(label, theme.bodySmall, colors.deskTextMuted()));
            item->addWidget(panelLabel(*value, theme.bodyMedium, colors.deskTextBody()));
            summary->addLayout(item, 1);
        }
        column->addLayout(summary);
    }
    // 8. The notes.
    if (const std::optional<QString> notes = notBlankText(row.notes)) {
        column->addWidget(
            panelLabel(panel_texts::kNotes, theme.labelMedium, colors.deskTextLabel()));
        column->addWidget(panelLabel(*notes, theme.bodyMedium, colors.deskTextBody()));
    }
    // 9. The server's status history, only when it has entries.
    if (!m_view.history.empty()) {
        column->addWidget(
            panelLabel(panel_texts::kServerHistory, theme.labelMedium, colors.deskTextLabel()));
        m_history = new AppointmentHistoryList;
        m_history->setRows(m_view.history);
        column->addWidget(m_history);
    }
    // 10. The local trail.
    column->addWidget(
        panelLabel(panel_texts::kLocalTrail, theme.labelMedium, colors.deskTextLabel()));
    // Unlike the server's history, the local trail is drawn even when it is empty, so the list
    // itself has to present that case.
    m_trail = new AppointmentTrailList;
    m_trail->setRows(m_view.trail);
    column->addWidget(m_trail);
    // Takes up the spare height, which keeps the sections at the top instead of spreading them
    // over the panel.
    column->addStretch(1);
}

// Draws the badges, the time line, the sync state, the patient and the therapist. On the way it
// records the badge texts in m_badges and the time line in m_headerLine, so both can be read
// without searching the widgets.
QWidget *AppointmentSlideoverBody::headerCard(const db::Appointment &row)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Badges.
    auto *badges = new QHBoxLayout;
    badges->setSpacing(6);
    const auto addBadge = [&](DeskBadge::Look look) {
        // The label is copied before the look is moved into the badge; after the move it could no
        // longer be relied on.
        m_badges << look.label;
        badges->addWidget(new DeskBadge(std::move(look)));
    };
    const std::optional<AppointmentStatusUi> status = parseAppointmentStatus(row.status);
    {
        DeskBadge::Look look;
        look.dot = true;
        // A known status takes its label and its tone for the light or dark theme. Any other code
        // still gets a badge, with a label made from the raw code and a subtle colour, so a status
        // this build does not know stays visible.
        if (status) {
            const StatusTone tone = toneOf(*status, colors.isDarkMode());
            look.label = labelOf(*status);
            look.color = QColor::fromRgba(tone.foreground);
            look.background = QColor::fromRgba(tone.background);
        } else {
            look.label = statusCodeLabel(row.status);
            look.color = colors.deskTextSubtle();
        }
        addBadge(look);
    }
    if (const std::optional<QString> type = appointmentTypeBadge(row.type)) {
        DeskBadge::Look look;
        look.label = *type;
        look.color = colors.deskTextSubtle();
        look.background = colors.deskBorder();
        addBadge(look);
    }
    // The arrival, as the day grid marks it: the panel opened on a checked-in visit says so.
    if (row.checkedInAt && isActiveAppointment(row)) {
        // The badge wraps the time so that it reads left to right within the Persian text. The
        // semantic label takes the bare time, without that wrapping.
        const QString at
            = PersianNumerals::toPersian(zonedWallParts(*row.checkedInAt, m_view.zone).time);
        DeskBadge::Look look;
        look.dot = true;
        look.label = panel_texts::kCheckedInBadge + BidiText::ltr(at);
        look.color = colors.deskSuccess();
        look.background = colors.deskSuccessBg();
        look.semanticLabel = panel_texts::kCheckedInLabel + at;
        addBadge(look);
    }
    // An active appointment with no time slot is marked as off schedule. A blank slot id counts as
    // none.
    if (isActiveAppointment(row) && !notBlankText(row.timeSlotId)) {
        DeskBadge::Look look;
        look.label = panel_texts::kOffSchedule;
        look.color = colors.deskCaution();
        look.background = colors.deskCautionBg();
        look.semanticLabel = panel_texts::kOffScheduleLabel;
        addBadge(look);
    }
    badges->addStretch(1);
    column->addLayout(badges);

    // Date, time range and length.
    const ZonedWallParts start = zonedWallParts(row.startAt, m_view.zone);
    const ZonedWallParts end = zonedWallParts(row.endAt, m_view.zone);
    // The start is turned into the clinic's wall clock first and its date then into the Jalali
    // calendar: 2024-03-20 is the first day of 1403. Only the start date is shown, also for a
    // visit that ends after midnight.
    QStringList parts{BidiText::ltr(PersianDateTime::jalaliDate(
                          QDate::fromString(start.date, QStringLiteral("yyyy-MM-dd")))),
                      BidiText::timeRange(start.time, end.time)};
    // The length is left out when it cannot be worked out from the two times; 10:00 to 10:45 adds
    // 45 minutes.
    if (const std::optional<qint64> minutes = appointmentMinutes(row.startAt, row.endAt))
        parts << PersianNumerals::toPersian(*minutes) + panel_texts::kMinutesSuffix;
    const QString line = BidiText::joinedLine(parts);
    m_headerLine = line;
    column->addWidget(panelLabel(line, theme.bodyMedium, colors.deskTextBody()));
    {
        // The badge of the day grid and the week list, read by the panel's own rule.
        const SyncBadgeMark mark = appointmentSyncBadgeMark(panelSyncOf(row));
        DeskBadge::Look sync;
        sync.dot = true;
        sync.label = mark.label;
        sync.semanticLabel = mark.accessibleName;
        // The three tones are listed without a default, so a compiler that checks switches can
        // point out a new one that has no colour here.
        switch (mark.tone) {
            case SyncBadgeTone::success:
                sync.color = colors.deskSuccess();
                break;
            case SyncBadgeTone::caution:
                sync.color = colors.deskCaution();
                break;
            case SyncBadgeTone::danger:
                sync.color = colors.deskDanger();
                break;
        }
        auto *syncRow = new QHBoxLayout;
        syncRow->addWidget(new DeskBadge(sync));
        syncRow->addStretch(1);
        column->addLayout(syncRow);
    }

    const auto divider = [&] {
        auto *rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(
            QStringLiteral("color: %1;").arg(colors.deskBorderSoft().name(QColor::HexArgb)));
        column->addWidget(rule);
    };
    divider();

    // The patient.
    auto *patient = new QHBoxLayout;
    auto *patientGlyph = new NvIcon(NvGlyphId::Patients);
    patientGlyph->setIconSize(18);
    patientGlyph->setColor(colors.deskTextSubtle());
    patient->addWidget(patientGlyph, 0, Qt::AlignTop);
    auto *who = new QVBoxLayout;
    const QString name
        = notBlankText(row.patientDisplayName).value_or(panel_texts::kPatientFallback);
    // The name is a link only when there is a patient id to open the file with; otherwise it is
    // plain text in the same strong colour.
    if (const std::optional<QString> patientId = notBlankText(row.patientId)) {
        auto *link = new DeskGlyphButton(std::nullopt, name, 0);
        link->setColor(colors.deskTextStrong());
        link->setToolTip(panel_texts::kPatientFile);
        // The id is copied into the handler because `row` refers into m_view, whose row is
        // replaced by later reads.
        connect(link, &QAbstractButton::clicked, this, [this, id = *patientId] {
            container()
                .read(deskFeatureRegistryProvider)
                ->openRecord(DeskRecordKind::patient, container(), this, id);
        });
        who->addWidget(link, 0, Qt::AlignLeading);
    } else {
        who->addWidget(panelLabel(name, theme.labelLarge, colors.deskTextStrong()));
    }
    QStringList subtitle;
    // The file number and the phone are each added only when there is something to show, and with
    // neither the subtitle line is left out altogether.
    if (const auto file = FileNumberFormat::display(row.patientFileNumber.value_or(QString()),
                                                    row.patientId.value_or(QString())))
        subtitle << *file;
    if (const auto phone = notBlankText(row.patientPhone))
        subtitle << BidiText::ltr(PhoneFormat::display(*phone));
    if (!subtitle.isEmpty())
        who->addWidget(
            panelLabel(BidiText::joinedLine(subtitle), theme.bodySmall, colors.deskTextMuted()));
    patient->addLayout(who, 1);
    // Three cases: no value means the age group is unknown and shows no badge, true shows the
    // child badge, and false the adult one. Testing the value alone would show unknown patients as
    // adults.
    if (row.patientIsMinor) {
        DeskBadge::Look look;
        look.label = *row.patientIsMinor ? panel_texts::kChild : panel_texts::kAdult;
        look.color = *row.patientIsMinor ? colors.deskAccent() : colors.deskTextSubtle();
        look.background = *row.patientIsMinor ? colors.deskAccentBg() : colors.deskBorder();
        // This badge sits in the patient's row, not in the badge row, so it does not go through
        // addBadge and has to record its label itself.
        m_badges << look.label;
        patient->addWidget(new DeskBadge(look), 0, Qt::AlignTop);
    }
    column->addLayout(patient);
    divider();

    // The therapist and the room.
    auto *therapist = new QHBoxLayout;
    auto *therapistGlyph = new NvIcon(NvGlyphId::Hospital);
    therapistGlyph->setIconSize(18);
    therapistGlyph->setColor(colors.deskTextSubtle());
    therapist->addWidget(therapistGlyph);
    therapist->addWidget(
        panelLabel(row.therapistDisplayName, theme.bodyMedium, colors.deskTextBody()), 1);
    if (const std::optional<QString> room = roomLabelOf(row.resourceSummaryJson))
        therapist->addWidget(panelLabel(*room, theme.bodySmall, colors.deskTextMuted()));
    column->addLayout(therapist);

    return new DeskCard(inner, QMargins(16, 14, 16, 14));
}

// Draws the card from what has already been decided in `card`; the row supplies only the id for
// the pay button.
QWidget *AppointmentSlideoverBody::moneyCardOf(const db::Appointment &row,
                                               const MoneyCardView &card)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    // Refused is tested before paid, so a card with both set takes the danger colours. With
    // neither set, the caution colours apply. The background below follows the same order.
    const QColor foreground = card.refused ? colors.deskDanger()
                              : card.paid  ? colors.deskSuccess()
                                           : colors.deskCaution();
    const QColor background = card.refused ? colors.deskDangerBg()
                              : card.paid  ? colors.deskSuccessBg()
                                           : colors.deskCautionBg();
    QFrame *frame = toneCard(foreground, background, 0.3);
    frame->setObjectName(QStringLiteral("apptToneCard"));
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(14, 12, 14, 12);
    auto *icon = new NvIcon(card.paid ? NvGlyphId::Credential : NvGlyphId::Alert);
    icon->setIconSize(20);
    icon->setColor(foreground);
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(panelLabel(card.headline, deskStyleAt(theme.labelLarge, 14, 700), foreground));
    if (card.detail)
        texts->addWidget(panelLabel(*card.detail, theme.bodySmall, colors.deskTextMuted()));
    // Money owed back is drawn in the danger colour whatever the card's own tone, so it stands out
    // on a card in the success colours too.
    if (card.moneyToReturn) {
        QLabel *owed = panelLabel(
            *card.moneyToReturn, deskStyleAt(theme.bodySmall, 12, 700), colors.deskDanger());
        owed->setObjectName(QStringLiteral("appointmentMoneyToReturn"));
        texts->addWidget(owed);
    }
    line->addLayout(texts, 1);
    // Two separate conditions: the card has to offer a payment and the user has to hold the
    // permission. If either fails, the rest of the card is still shown and m_payButton stays null.
    if (card.offersPayment && may(QStringLiteral("RecordAppointmentCounterPayment"))) {
        auto *pay = new DeskFilledButton(appointment_panel_texts::kTakePayment);
        pay->setColors(colors.deskCaution(), colors.deskSurface());
        connect(pay, &QAbstractButton::clicked, this, [this, id = row.id] {
            startAppointmentCommand(this, container(), id, AppointmentCommand::takePayment);
        });
        m_payButton = pay;
        line->addWidget(pay, 0, Qt::AlignVCenter);
    }
    return frame;
}

// Draws the outcome of a finished appointment. A no-show takes the caution colours and a completed
// visit the success colours; cancellations, reschedules and refunds keep the neutral ones set
// first.
QWidget *AppointmentSlideoverBody::bannerOf(const TerminalBannerView &banner)
{
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    QColor foreground = colors.deskTextLabel();
    QColor background = colors.deskSurfaceSubtle();
    if (banner.status == AppointmentStatusUi::noShow) {
        foreground = colors.deskCaution();
        background = colors.deskCautionBg();
    } else if (banner.status == AppointmentStatusUi::completed) {
        foreground = colors.deskSuccess();
        background = colors.deskSuccessBg();
    }
    // The starting value is also the glyph of a completed visit, which has no case of its own and
    // falls to the default.
    NvGlyphId glyph = NvGlyphId::Done;
    switch (banner.status) {
        case AppointmentStatusUi::noShow:
            glyph = NvGlyphId::NoShow;
            break;
        case AppointmentStatusUi::cancelledByPatient:
            glyph = NvGlyphId::PersonRemove;
            break;
        case AppointmentStatusUi::cancelledByTherapist:
            glyph = NvGlyphId::Clinician;
            break;
        case AppointmentStatusUi::cancelledByClinic:
            glyph = NvGlyphId::Clinic;
            break;
        case AppointmentStatusUi::rescheduled:
            glyph = NvGlyphId::Swap;
            break;
        case AppointmentStatusUi::refunded:
            glyph = NvGlyphId::Earnings;
            break;
        default:
            break;
    }
    QFrame *frame = toneCard(foreground, background, 0.25);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    auto *title = new QHBoxLayout;
    auto *icon = new NvIcon(glyph);
    icon->setIconSize(16);
    icon->setColor(foreground);
    title->addWidget(icon);
    title->addWidget(panelLabel(banner.title, deskStyleAt(theme.labelLarge, 14, 700), foreground),
                     1);
    column->addLayout(title);
    for (const QString &line : banner.lines)
        column->addWidget(panelLabel(line, theme.bodySmall, colors.deskTextBody()));
    // Present when another appointment follows this one. The button opens that one in a panel of
    // its own, and the handler does not close this panel. The id is copied, since `banner` ends
    // with the redraw.
    if (banner.successorId) {
        auto *open = new DeskGlyphButton(NvGlyphId::Right, panel_texts::kOpenSuccessor, 16);
        open->setColor(colors.deskAccent());
        connect(open, &QAbstractButton::clicked, this, [this, id = *banner.successorId] {
            openAppointmentSlideover(this, container(), id);
        });
        m_successorButton = open;
        column->addWidget(hostedGlyphButton(open), 0, Qt::AlignLeading);
    }
    return frame;
}

// Lays the buttons out in the order given and records each in m_buttons, which commandButton() and
// shownCommands() read.
QWidget *AppointmentSlideoverBody::actionsOf(const std::vector<AppointmentCommand> &commands)
{
    const DeskColors colors(this);
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int index = 0;
    for (const AppointmentCommand command : commands) {
        auto *button = new DeskGlyphButton(glyphOf(command), commandLabel(command), 15);
        button->setColor(colorOf(command, colors));
        button->setAccessibleName(commandLabel(command));
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            // m_id is read at the click, not copied when the button is made, so a command started
            // after sync has mapped the appointment uses the server's id.
            startAppointmentCommand(this, container(), m_id, command);
        });
        m_buttons.emplace_back(command, button);
        // Three buttons to a row: index 4 lands in row 4 / 3 = 1 and column 4 % 3 = 1, the middle
        // of the second row.
        grid->addWidget(hostedGlyphButton(button), index / 3, index % 3);
        ++index;
    }
    return box;
}

}  // namespace navira
