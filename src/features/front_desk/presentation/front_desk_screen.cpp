/*
 * Builds the front desk workspace, a wrapping toolbar above a stack of pages for loading, failure,
 * day, week and month, and draws it from one value, m_view. Listeners set up in bind() copy that
 * value, change their part and hand it to render(), which drops a copy equal to the one already
 * drawn. Paging, view, filter and density controls don't touch the widgets: they write to the
 * workspace or preference providers, and the change comes back through those listeners.
 * followSnapshot() keeps the subscriptions on the anchor day. The constructor only builds and
 * wires, so data appears after bind(), and a start action waits until the bound screen is shown.
 */
#include "features/front_desk/presentation/front_desk_screen.h"

#include "core/l10n/fa_collator.h"
#include "core/permissions/permission_providers.h"
#include "core/printing/print_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_flow_layout.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "features/appointments/application/front_desk_flows.h"
#include "features/appointments/application/slot_availability_providers.h"
#include "features/appointments/domain/schedule_layout.h"
#include "features/front_desk/application/daily_schedule_print.h"
#include "features/front_desk/domain/workspace_labels.h"
#include "features/front_desk/front_desk_texts.h"
#include "features/front_desk/presentation/workspace/day_grid_wiring.h"
#include "features/front_desk/presentation/workspace/day_notes_strip.h"
#include "features/front_desk/presentation/workspace/day_pulse_strip.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/front_desk_filters_button.h"
#include "features/front_desk/presentation/workspace/front_desk_month_view.h"
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"
#include "features/front_desk/presentation/workspace/jump_to_date_menu.h"
#include "features/front_desk/presentation/workspace/outbox_status_chip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <set>

namespace navira {

namespace texts = front_desk_texts;

namespace {

// runIntent() compares the route's action with these two words exactly; another word, or no
// action, opens nothing.
const QString kCreateIntent = QStringLiteral("create");
const QString kWalkInIntent = QStringLiteral("walk-in");

QString densityTip(GridDensity density)
{
    // Cozy leaves the switch for the shared return, so a value outside the three enumerators also
    // gets the cozy text instead of running off the end.
    switch (density) {
        case GridDensity::compact:
            return texts::kDensityCompact;
        case GridDensity::roomy:
            return texts::kDensityRoomy;
        case GridDensity::cozy:
            break;
    }
    return texts::kDensityCozy;
}

// The date of "?date=YYYY-MM-DD", written with exactly four, two and two digits.
std::optional<QDate> intentDate(const std::optional<QString> &text)
{
    // The pattern checks only the shape. "2026-2-3" fails here, while "2026-02-30" passes and is
    // turned down by isValid() below, so callers get either a real date or nothing.
    static const QRegularExpression kForm(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (!text || !kForm.match(*text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(*text, Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// A booking or walk-in from a free quarter hour: the day, the grid's therapists, and the
// column's therapist and time chosen as the slide-over opens.
EmptySlotFlows::Flow slotFlow(state::ProviderContainer &container, FrontDeskFlow flow)
{
    // The returned flow keeps a reference to the container, which must therefore outlive the
    // grid's handlers. The request is taken by value so its therapist list can be moved out; its
    // other fields are still intact when they are read after that move. Minutes count from
    // midnight: 615 becomes 615 / 60 = 10 and 615 % 60 = 15, so 10:15.
    return [&container, flow](QWidget *context, EmptySlotRequest request) {
        FrontDeskFlowStart start{container,
                                 context,
                                 request.day,
                                 std::move(request.therapists),
                                 {},
                                 std::nullopt,
                                 request.therapistId,
                                 QTime(request.minute / 60, request.minute % 60)};
        return startFrontDeskFlow(flow, start);
    };
}

DayGridHandlers dayGridHandlers(state::ProviderContainer &container, QWidget *screen)
{
    // The handlers hold the container by reference and the screen as a plain pointer, so they must
    // not be called once either is gone.
    DayGridHandlers handlers;
    handlers.flows.newAppointment = slotFlow(container, FrontDeskFlow::createAppointment);
    handlers.flows.walkIn = slotFlow(container, FrontDeskFlow::walkIn);
    handlers.flows.blockTime = slotFlow(container, FrontDeskFlow::blockTime);
    // The desk's sync controller says; a container without one (a screen on its own) is online.
    handlers.flows.offline = [&container] {
        // Asked anew at each call. The order of the tests matters: read() is reached only when the
        // provider already exists, so the question itself does not bring a sync snapshot into
        // being.
        return container.isCreated(syncSnapshotProvider)
               && container.read(syncSnapshotProvider).state == DeskSyncState::offline;
    };
    handlers.openAppointment = [&container, screen](const QString &id) {
        container.read(deskFeatureRegistryProvider)
            ->openRecord(DeskRecordKind::appointment, container, screen, id);
    };
    handlers.saveTherapistOrder = [&container](const QStringList &order) {
        // The grid is not told directly. The new order is stored as a preference and reaches it
        // through the preference listener in bind(), then render().
        container.notifier(workspacePrefsProvider).setTherapistOrder(order);
    };
    return handlers;
}

DeskGlyphButton *toolButton(NvGlyphId glyph, const QString &label, QWidget *parent)
{
    // These buttons show a glyph without words, so the label has to serve both as the tooltip and
    // as the name a screen reader speaks.
    auto *button = new DeskGlyphButton(glyph, QString(), 18, parent);
    button->setToolTip(deskPlainToolTip(label));
    button->setAccessibleName(label);
    return button;
}

}  // namespace

std::vector<TherapistDemo> FrontDeskScreenView::columns() const
{
    // Keeps the snapshot's order; the user's own column order goes to the grid separately in
    // renderBody(). Without a snapshot, or with a filter on a therapist who is not in that day's
    // list, the result is empty.
    std::vector<TherapistDemo> columns;
    if (!snapshot)
        return columns;
    for (const TherapistDemo &therapist : snapshot->therapists) {
        if (!prefs.filters.therapistId || therapist.id == *prefs.filters.therapistId)
            columns.push_back(therapist);
    }
    return columns;
}

std::vector<AppointmentDemo> FrontDeskScreenView::visibleAppointments() const
{
    std::vector<AppointmentDemo> visible;
    if (!snapshot)
        return visible;
    // The filters are given the room of the appointment's therapist beside the appointment itself,
    // so the rooms are indexed by therapist id first. An appointment whose therapist is not in the
    // snapshot is still tested, with no room.
    std::map<QString, std::optional<QString>> rooms;
    for (const TherapistDemo &therapist : snapshot->therapists)
        rooms[therapist.id] = therapist.room;
    for (const AppointmentDemo &appointment : snapshot->appointments) {
        const auto room = rooms.find(appointment.therapistId);
        if (prefs.filters.matches(appointment, room == rooms.end() ? std::nullopt : room->second))
            visible.push_back(appointment);
    }
    return visible;
}

QStringList FrontDeskScreenView::roomLabels() const
{
    // Choices for the room filter, taken from the whole snapshot and not from the filtered
    // appointments; otherwise picking one room would remove the others from the list.
    QStringList labels;
    if (!snapshot)
        return labels;
    // Labels are compared after trimming and exactly: "A1" and " A1 " give one entry, "a1" a
    // second. Missing and blank rooms are left out.
    const auto add = [&labels](const std::optional<QString> &room) {
        const QString label = room.value_or(QString()).trimmed();
        if (!label.isEmpty() && !labels.contains(label))
            labels << label;
    };
    for (const AppointmentDemo &appointment : snapshot->appointments)
        add(appointment.room);
    for (const TherapistDemo &therapist : snapshot->therapists)
        add(therapist.room);
    // std::sort needs a strict order, so equal labels must answer false; "<= 0" would break that.
    std::sort(labels.begin(), labels.end(), [](const QString &a, const QString &b) {
        return FaCollator::compare(a, b) < 0;
    });
    return labels;
}

// Widgets are built once here and belong to their Qt parents, which is why the destructor has
// nothing to free. The action and date are only stored; bind() and runIntent() act on them.
FrontDeskScreen::FrontDeskScreen(state::ProviderContainer &container,
                                 std::optional<QString> action,
                                 std::optional<QString> date,
                                 QWidget *parent)
    : DeskScreen(container, parent), m_action(std::move(action)), m_date(std::move(date))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(texts::kViewDay);
    // The view switch's colours were picked in the theme in force: pick them again on a switch.
    deskFollowTheme(this, [this] {
        // Calls renderToolbar() directly because render() would drop the unchanged view and leave
        // the old colours. Before the first render there is nothing to recolour.
        if (m_rendered)
            renderToolbar();
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    m_toolbar = new QWidget(this);
    // One row that wraps when the window is narrow.
    auto *bar = new DeskFlowLayout(m_toolbar, 8);

    auto *switcher = new QWidget(m_toolbar);
    auto *segments = new QHBoxLayout(switcher);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // The order must match the numeric values of FrontDeskView: the index is cast to the enum on a
    // click, and viewButton() and renderToolbar() use the enum as an index.
    const QString labels[3] = {texts::kViewDay, texts::kViewWeek, texts::kViewMonth};
    for (int i = 0; i < 3; ++i) {
        auto *segment = new QPushButton(labels[i], switcher);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setAccessibleName(texts::kViewPrefix + labels[i]);
        segments->addWidget(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { setView(FrontDeskView(i)); });
        m_viewButtons[i] = segment;
    }
    bar->addWidget(switcher);

    m_pager = new QWidget(m_toolbar);
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    pager->setSpacing(4);
    // Right to left: back in time points right, forward points left.
    auto *previous = toolButton(NvGlyphId::Prev, texts::kPreviousRange, m_pager);
    m_pagerLabel = deskButton(texts::kToday, DeskButtonKind::outlined, m_pager);
    // A floor until renderToolbar() fixes the width; pagerLabelWidth() never goes below the same
    // 96.
    m_pagerLabel->setMinimumWidth(96);
    auto *next = toolButton(NvGlyphId::Next, texts::kNextRange, m_pager);
    auto *jump = toolButton(NvGlyphId::Month, texts::kJumpToDate, m_pager);
    m_previous = previous;
    m_next = next;
    m_jump = jump;
    pager->addWidget(hostedGlyphButton(previous));
    pager->addWidget(m_pagerLabel);
    pager->addWidget(hostedGlyphButton(next));
    pager->addWidget(hostedGlyphButton(jump));
    bar->addWidget(m_pager);
    bar->addWidget(new OutboxStatusChip(&container, m_toolbar));
    connect(previous, &QAbstractButton::clicked, this, [this] { shift(-1); });
    connect(next, &QAbstractButton::clicked, this, [this] { shift(1); });
    connect(m_pagerLabel, &QAbstractButton::clicked, this, [this] { goToday(); });
    // The menu closes itself on a press outside it; a press on the button that opened it then
    // only closes it.
    jump->setAttribute(Qt::WA_NoMouseReplay);
    connect(jump, &QAbstractButton::clicked, this, [this] { toggleJumpMenu(); });

    m_notes = new DayNotesStrip(container, m_toolbar);
    m_notes->setObjectName(QStringLiteral("frontDeskNotes"));
    m_pulse = new DayPulseStrip(m_toolbar);
    m_pulse->onOpenAppointment = [this](const QString &id) {
        // The constructor's parameter named container hides the method of that name, hence this->
        // in the lambdas here.
        this->container()
            .read(deskFeatureRegistryProvider)
            ->openRecord(DeskRecordKind::appointment, this->container(), this, id);
    };
    bar->addWidget(m_notes);
    bar->addWidget(m_pulse);

    m_density = toolButton(NvGlyphId::Density, texts::kDensityCozy, m_toolbar);
    m_density->setAccessibleName(texts::kDensity);
    // The host is kept as well as the button, because outside the day view renderToolbar() hides
    // the host, while the tooltip is set on the button.
    m_densityHost = hostedGlyphButton(m_density);
    bar->addWidget(m_densityHost);
    connect(m_density, &QAbstractButton::clicked, this, [this] { cycleDensity(); });

    m_filters = new FrontDeskFiltersButton(container, m_toolbar);
    // A changed filter goes to the preferences only; the listener in bind() then redraws the
    // button, the pulse and the body from the same value.
    m_filters->onChanged = [this](const FrontDeskFilters &filters) {
        this->container().notifier(workspacePrefsProvider).setFilters(filters);
    };
    bar->addWidget(m_filters);

    m_bulkShift = toolButton(NvGlyphId::Shuffle, texts::kBulkShift, m_toolbar);
    bar->addWidget(hostedGlyphButton(m_bulkShift));
    connect(m_bulkShift, &QAbstractButton::clicked, this, [this] {
        openFlow(int(FrontDeskFlow::bulkShift));
    });
    m_print = toolButton(NvGlyphId::Print, texts::kPrintDay, m_toolbar);
    bar->addWidget(hostedGlyphButton(m_print));
    connect(m_print, &QAbstractButton::clicked, this, [this] { print(); });

    m_newAppointment = deskButton(texts::kNewAppointment, DeskButtonKind::filled, m_toolbar);
    m_newAppointment->setObjectName(QStringLiteral("frontDeskNewAppointment"));
    bar->addWidget(m_newAppointment);
    connect(m_newAppointment, &QAbstractButton::clicked, this, [this] {
        openFlow(int(FrontDeskFlow::createAppointment));
    });
    column->addWidget(m_toolbar);
    // Installed once the pulse strip and the filters button exist, since fitToolbar() measures
    // both.
    m_toolbar->installEventFilter(this);

    m_body = new QStackedWidget(this);
    m_loading = new DeskScreenSkeleton(m_body);
    m_error = DeskErrorState::fetch(
        [this] {
            // The anchor is looked up when the retry is pressed, so it is the day now shown. It is
            // not a valid date until the first render has filled m_view.
            if (m_view.anchor.isValid())
                this->container().invalidate(scheduleSnapshotProvider(m_view.anchor));
        },
        texts::kLoadFailed,
        m_body);
    m_grid = new FrontDeskDayGrid(
        container.read(clockProvider), container.read(timerSourceProvider), m_body);
    // One widget under two names: m_dayBody is the page placed in the stack, m_grid is the one
    // that receives the data.
    m_dayBody = m_grid;
    wireDayGrid(m_grid, container, dayGridHandlers(container, this));
    m_week = new FrontDeskWeekView(container, m_body);
    connect(m_week, &FrontDeskWeekView::appointmentOpened, this, [this](const QString &id) {
        this->container()
            .read(deskFeatureRegistryProvider)
            ->openRecord(DeskRecordKind::appointment, this->container(), this, id);
    });
    m_month = new FrontDeskMonthView(container, m_body);
    connect(m_month, &FrontDeskMonthView::dayChosen, this, [this](QDate day) {
        // The anchor is set before the view. They live in different providers and each change can
        // redraw, so the other order could show the day view on the old date first.
        this->container().notifier(frontDeskWorkspaceProvider).setAnchor(day);
        setView(FrontDeskView::day);
    });
    // The day grid's blocks and the week's rows open the same appointment menu.
    const auto openMenu = [this](const QString &id, const QPoint &position) {
        this->container()
            .read(deskFeatureRegistryProvider)
            ->openRecordMenu(DeskRecordKind::appointment, this->container(), this, id, position);
    };
    connect(m_grid, &FrontDeskDayGrid::appointmentMenuRequested, this, openMenu);
    connect(m_week, &FrontDeskWeekView::appointmentMenuRequested, this, openMenu);
    // The first page added to a QStackedWidget becomes the current one, so the skeleton shows
    // until renderBody() picks a page. Pages are chosen by pointer, so the order of the rest
    // carries no meaning.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_error);
    m_body->addWidget(m_dayBody);
    m_body->addWidget(m_week);
    m_body->addWidget(m_month);
    column->addWidget(m_body, 1);
}

FrontDeskScreen::~FrontDeskScreen() = default;

QLabel *FrontDeskScreen::pagerLabel() const
{
    return nullptr;
}

QAbstractButton *FrontDeskScreen::viewButton(FrontDeskView view) const
{
    return m_viewButtons[int(view)];
}

// Connects the screen to its providers: the first view is assembled and drawn, the anchor day is
// followed, and then the listeners are added that keep m_view up to date.
void FrontDeskScreen::bind()
{
    // Set before the first render, because renderToolbar() and renderBody() bind the notes strip
    // and the week and month views only when it is true.
    m_bound = true;
    state::ProviderContainer &c = container();
    FrontDeskScreenView view;
    // The intent's date comes before the first snapshot is asked for.
    if (const std::optional<QDate> date = intentDate(m_date))
        c.notifier(frontDeskWorkspaceProvider).setAnchor(*date);
    // Takes a copy of a view and returns it with fresh time fields. The captured c refers to the
    // container itself, not to a local object, so the listeners below may keep this lambda after
    // bind() has returned. Until the clinic's zone is known, the default zone name stands in.
    const auto timeParts = [&c](FrontDeskScreenView next) {
        const std::shared_ptr<ServerTime> time = c.read(serverTimeProvider);
        next.today = time->serverNow().date();
        next.now = time->clock().now();
        next.zone = c.read(clinicTimezoneProvider).value_or(kDefaultClinicZoneName);
        return next;
    };
    // The three permissions are read together, so one listener per permission can simply refresh
    // them all.
    const auto mays = [&c](FrontDeskScreenView next) {
        next.mayCreate = c.read(deskMayProvider(QStringLiteral("CreateAppointment")));
        next.mayBulkShift = c.read(deskMayProvider(QStringLiteral("BulkShiftAppointments")));
        next.mayReschedule = c.read(deskMayProvider(QStringLiteral("RescheduleAppointment")));
        return next;
    };
    view.anchor = c.read(frontDeskWorkspaceProvider).anchor;
    view.prefs = c.read(workspacePrefsProvider);
    // render() must come first: followSnapshot() takes its day from m_view.anchor, which is still
    // invalid until then, and it returns at once on an invalid day.
    render(mays(timeParts(view)));
    followSnapshot();

    // The same order as above: render() stores the new anchor, then followSnapshot() sees that the
    // day differs and moves the subscriptions to it.
    listen(frontDeskWorkspaceProvider, [this, timeParts](const FrontDeskWorkspaceState &state) {
        FrontDeskScreenView next = timeParts(m_view);
        next.anchor = state.anchor;
        render(next);
        followSnapshot();
    });
    // View, filters, density and therapist order are all written to this provider, so this one
    // listener redraws for each of them. The day does not change here and the snapshot
    // subscription stays.
    listen(workspacePrefsProvider, [this](const WorkspacePrefs &prefs) {
        FrontDeskScreenView next = m_view;
        next.prefs = prefs;
        render(next);
    });
    listen(clinicTimezoneProvider, [this, timeParts](const std::optional<QString> &) {
        // The clinic's own zone arrives with the first sync after a sign-in: a desk that was on
        // today stays on today, the clinic's.
        const FrontDeskScreenView next = timeParts(m_view);
        // Worked out before render(), which overwrites m_view.today. With anchor and today both on
        // 10 May and a new zone where it is already 11 May, the anchor moves to 11 May; a desk
        // looking at 8 May stays there.
        const bool onToday = m_view.anchor == m_view.today && next.today != m_view.today;
        render(next);
        if (onToday)
            container().notifier(frontDeskWorkspaceProvider).setAnchor(next.today);
    });
    for (const char *type :
         {"CreateAppointment", "BulkShiftAppointments", "RescheduleAppointment"}) {
        // The names must be the same as those read in mays(); a permission missing from this list
        // could change without the buttons following.
        listen(deskMayProvider(QString::fromLatin1(type)), [this, mays] { render(mays(m_view)); });
    }
}

// Moves the snapshot and slot subscriptions to the anchor day. Calling it again for the day
// already followed does nothing, so callers need not check.
void FrontDeskScreen::followSnapshot()
{
    const QDate day = m_view.anchor;
    if (!day.isValid() || day == m_followedDay)
        return;
    // Recorded before anything is read or drawn, so a call that comes back here during the renders
    // below stops at the check above.
    m_followedDay = day;
    // Lets go of the previous day's subscriptions before the new ones are added, so that the list
    // holds one day's pair.
    m_snapshotWatch.clear();
    state::ProviderContainer &c = container();
    const auto apply = [this, day](const state::AsyncValue<FrontDeskSnapshotPtr> &value) {
        // The lambda keeps the day it was made for. A result that arrives after the user has paged
        // on is dropped instead of being drawn under another date.
        if (day != m_view.anchor)
            return;
        FrontDeskScreenView next = m_view;
        const std::shared_ptr<ServerTime> time = container().read(serverTimeProvider);
        next.today = time->serverNow().date();
        next.now = time->clock().now();
        // A value is looked for before an error: while the provider still holds a snapshot, the
        // day stays on screen even if loading or an error is reported beside it.
        if (const FrontDeskSnapshotPtr *snapshot = value.value()) {
            next.snapshot = *snapshot;
            next.load = FrontDeskScreenView::Load::ready;
        } else if (value.hasError()) {
            next.snapshot = nullptr;
            next.load = FrontDeskScreenView::Load::failed;
        } else {
            next.snapshot = nullptr;
            next.load = FrontDeskScreenView::Load::loading;
        }
        render(next);
    };
    // Subscribed first, then the present value is applied by hand, so a snapshot that is already
    // loaded shows at once without waiting for a change.
    m_snapshotWatch.push_back(c.listen(scheduleSnapshotProvider(day), apply));
    apply(c.read(scheduleSnapshotProvider(day)));
    const auto applySlots = [this, day](const state::AsyncValue<std::vector<BookableSlot>> &value) {
        if (day != m_view.anchor)
            return;
        FrontDeskScreenView next = m_view;
        next.shadingSlots = value.value() ? *value.value() : std::vector<BookableSlot>{};
        // Tells an empty list that is an answer from one that is still pending: no value and no
        // error gives false, while a value, even an empty one, or an error gives true.
        next.shadingKnown = value.value() || value.hasError();
        render(next);
    };
    m_snapshotWatch.push_back(c.listen(dayShadingSlotsProvider(day), applySlots));
    applySlots(c.read(dayShadingSlotsProvider(day)));
}

// The one place that replaces m_view. Equal views are dropped, so listeners may call it freely;
// m_rendered lets the first call through even when the view equals the default one.
void FrontDeskScreen::render(const FrontDeskScreenView &view)
{
    if (m_rendered && view == m_view)
        return;
    m_rendered = true;
    // Stored before drawing, since both render steps read m_view and not the argument.
    m_view = view;
    renderToolbar();
    renderBody();
}

int FrontDeskScreen::pagerLabelWidth(bool week)
{
    // The widest label the pager can show, so the chevrons beside it stay where the pointer is
    // while the days go by: every day (or week) of a year, measured once per kind.
    int &cached = m_pagerLabelWidths[week ? 1 : 0];
    if (cached > 0)
        return cached;
    // Applies the style sheet and the style's font first; otherwise the labels could be measured
    // in a font other than the one drawn.
    m_pagerLabel->ensurePolished();
    const QFontMetrics metrics(m_pagerLabel->font());
    int widest = metrics.horizontalAdvance(texts::kToday);
    // This date is a Saturday, so steps of seven land on Saturdays, the week starts that
    // renderToolbar() shows. A week run measures days 0, 7 and so on to 364, which makes 53
    // labels; a day run measures 366.
    const QDate first(2026, 3, 21);
    for (int day = 0; day < 366; day += week ? 7 : 1) {
        const QDate date = first.addDays(day);
        widest = std::max(widest,
                          metrics.horizontalAdvance(week ? jalaliWeekRangeLabelNoYear(date)
                                                         : jalaliDayLabelNoYear(date)));
    }
    // What the button adds around its text, found by taking the present text's width from the size
    // hint, and at least 24. With a hint of 90 and a text of 50 the padding is 40, so a widest
    // label of 120 gives a width of 160.
    const int padding = std::max(
        24, m_pagerLabel->sizeHint().width() - metrics.horizontalAdvance(m_pagerLabel->text()));
    cached = std::max(96, widest + padding);
    return cached;
}

// Brings every toolbar control in line with m_view. It can be called again with nothing changed,
// as the theme switch does; the colours are looked up on each call.
void FrontDeskScreen::renderToolbar()
{
    const FrontDeskScreenView &v = m_view;
    const FrontDeskView kind = v.view();
    const DeskColors colors(this);
    for (int i = 0; i < 3; ++i) {
        const bool current = int(kind) == i;
        m_viewButtons[i]->setChecked(current);
        m_viewButtons[i]->setStyleSheet(
            current
                // The label in the surface colour: white on the dark theme's light accent
                // would read at 1.9:1.
                ? QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid "
                                 "%1;padding:6px 14px;}")
                      .arg(colors.deskAccent().name(), colors.deskSurface().name())
                : QStringLiteral(
                      "QPushButton{background:%1;color:%2;border:1px solid %3;padding:6px 14px;}")
                      .arg(colors.deskSurface().name(),
                           colors.deskTextBody().name(),
                           colors.deskBorder().name()));
    }
    m_pager->setVisible(kind != FrontDeskView::month);
    // The month view hides the pager, so its width is left alone there and the month needs no
    // measuring.
    if (kind != FrontDeskView::month)
        m_pagerLabel->setFixedWidth(pagerLabelWidth(kind == FrontDeskView::week));
    if (kind == FrontDeskView::week)
        m_pagerLabel->setText(jalaliWeekRangeLabelNoYear(weekStartSaturday(v.anchor)));
    else
        m_pagerLabel->setText(v.anchor == v.today ? texts::kToday : jalaliDayLabelNoYear(v.anchor));

    const bool day = kind == FrontDeskView::day;
    m_notes->setVisible(day);
    // Binds only when the date differs, because this runs on each render, also for changes that
    // have nothing to do with the notes.
    if (m_bound && day && m_notes->view().date != v.anchor)
        m_notes->bind(v.anchor);
    const std::vector<AppointmentDemo> visible = v.visibleAppointments();
    m_pulse->render({day ? visible : std::vector<AppointmentDemo>{}, v.zone, v.now});
    m_densityHost->setVisible(day);
    m_density->setToolTip(deskPlainToolTip(densityTip(v.prefs.density)));
    m_filters->render(v.prefs.filters,
                      v.snapshot ? v.snapshot->therapists : std::vector<TherapistDemo>{},
                      v.roomLabels());
    // Bulk shift looks at the day's appointments and is greyed out without permission, whereas the
    // new appointment button disappears without its own.
    m_bulkShift->setEnabled(v.hasAppointments() && v.mayBulkShift);
    m_print->setEnabled(!visible.empty());
    m_newAppointment->setVisible(v.mayCreate);
}

// Picks one page; the order of the tests decides. Failure wins over everything, then loading, and
// only then does the chosen view count.
void FrontDeskScreen::renderBody()
{
    const FrontDeskScreenView &v = m_view;
    // A failing day replaces the whole workspace, toolbar included, until it loads again.
    m_toolbar->setVisible(v.load != FrontDeskScreenView::Load::failed);
    if (v.load == FrontDeskScreenView::Load::failed) {
        m_body->setCurrentWidget(m_error);
        return;
    }
    // This comes before the view tests, so the week and month views also wait for the anchor day's
    // snapshot.
    if (v.load == FrontDeskScreenView::Load::loading && !v.snapshot) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // The week gets its Saturday whatever day is the anchor, so moving the anchor within a week
    // binds the same start. It takes all the filters; the month below takes only the statuses.
    if (v.view() == FrontDeskView::week) {
        if (m_bound)
            m_week->bind(weekStartSaturday(v.anchor), v.prefs.filters);
        m_body->setCurrentWidget(m_week);
        return;
    }
    if (v.view() == FrontDeskView::month) {
        if (m_bound)
            m_month->bind(v.anchor, v.prefs.filters.statuses);
        m_body->setCurrentWidget(m_month);
        return;
    }
    // The values are matched to the fields by position, so their order must follow the declaration
    // of the grid's view type.
    m_grid->render({v.anchor,
                    v.columns(),
                    v.visibleAppointments(),
                    v.prefs.therapistOrder,
                    v.prefs.density,
                    v.zone,
                    v.shadingSlots,
                    v.mayReschedule,
                    v.shadingKnown});
    m_body->setCurrentWidget(m_dayBody);
}

bool FrontDeskScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Before the toolbar lays its row out again: when a control came, went or changed its width,
    // and when the toolbar changed its own.
    if (watched == m_toolbar
        && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
        fitToolbar();
    // The event is passed on, not swallowed, so the layout still gets it after the modes have been
    // set.
    return DeskScreen::eventFilter(watched, event);
}

// Chooses between the full and compact forms of the pulse strip and the filters button. If the row
// is still too wide with both compact, the flow layout wraps it.
void FrontDeskScreen::fitToolbar()
{
    QLayout *bar = m_toolbar->layout();
    if (!bar || !m_pulse || !m_filters)
        return;
    // The widths are the controls' own measures, whatever mode they are in now, so the answer
    // never flips back and forth as the modes change the layout.
    const bool pulseShown = m_pulse->isVisibleTo(m_toolbar);
    const bool filtersShown = m_filters->isVisibleTo(m_toolbar);
    // Starts from the whole row and takes off the two controls at their present width, leaving the
    // space needed by everything else, gaps included. A hidden control is not subtracted, and
    // counts as zero below.
    int others = bar->sizeHint().width();
    if (pulseShown)
        others -= m_pulse->sizeHint().width();
    if (filtersShown)
        others -= m_filters->sizeHint().width();
    const int pulseFull = pulseShown ? m_pulse->fullWidth() : 0;
    const int pulseCompact = pulseShown ? m_pulse->compactWidth() : 0;
    const int filtersFull = filtersShown ? m_filters->fullWidth() : 0;
    const int room = m_toolbar->contentsRect().width();
    // First the pulse's chips lose their words, then the filters button its label.
    const bool pulseShort = others + pulseFull + filtersFull > room;
    // With 900 for the others, a pulse of 300 or 120 compact, and filters of 140: a room of 1200
    // is less than 1340, so the pulse shrinks, and 1160 then fits, so the filters keep their
    // label. A room of 1100 makes both compact.
    const bool filtersShort = pulseShort && others + pulseCompact + filtersFull > room;
    m_pulse->setCompact(pulseShort);
    m_filters->setCompact(filtersShort);
}

void FrontDeskScreen::showEvent(QShowEvent *event)
{
    DeskScreen::showEvent(event);
    // Taken at each showing, so that the paging keys reach keyPressEvent() without a click first.
    setFocus(Qt::OtherFocusReason);
    // The start action runs once, however often the screen is hidden and shown. A showing before
    // bind() does not use it up.
    if (m_bound && !m_intentRun) {
        m_intentRun = true;
        // After the first frame.
        QTimer::singleShot(0, this, [this] { runIntent(); });
    }
}

void FrontDeskScreen::runIntent()
{
    if (const std::optional<QDate> date = intentDate(m_date))
        container().notifier(frontDeskWorkspaceProvider).setAnchor(*date);
    // An absent action differs from both words, so a plain visit, or one with just a date, ends
    // here.
    if (m_action != kCreateIntent && m_action != kWalkInIntent)
        return;
    // The walk-in needs the same permission; without it nothing opens and nothing is said.
    if (!container().read(deskMayProvider(QStringLiteral("CreateAppointment"))))
        return;
    const FrontDeskFlow flow
        = m_action == kCreateIntent ? FrontDeskFlow::createAppointment : FrontDeskFlow::walkIn;
    // Read from the provider, which already holds the date set above.
    const QDate day = container().read(frontDeskWorkspaceProvider).anchor;
    // Captures flow and day by value because the listener below may call it after this method has
    // returned; paging meanwhile does not change the day that is booked.
    const auto start = [this, flow, day](const FrontDeskSnapshotPtr &snapshot) {
        startFrontDeskFlow(flow,
                           {container(),
                            this,
                            day,
                            snapshot ? snapshot->therapists : std::vector<TherapistDemo>{},
                            {},
                            std::nullopt,
                            std::nullopt,
                            std::nullopt});
    };
    const auto &value = container().read(scheduleSnapshotProvider(day));
    // A snapshot that is being reloaded is not used, even if an older value is there: the flow
    // waits for the listener below to report the finished load.
    if (const FrontDeskSnapshotPtr *snapshot = value.value(); snapshot && !value.isLoading()) {
        m_intentStarted = true;
        start(*snapshot);
        return;
    }
    // Once, when the day's snapshot has loaded.
    m_intentWatch = container().listen(
        scheduleSnapshotProvider(day),
        [this, start](const state::AsyncValue<FrontDeskSnapshotPtr> &next) {
            if (next.isLoading() || m_intentStarted)
                return;
            // Set before the result is judged, so a failed load also uses up the intent; a later
            // successful retry does not open a slide-over unasked. The subscription stays, but the
            // flag keeps it quiet.
            m_intentStarted = true;
            if (const FrontDeskSnapshotPtr *snapshot = next.value(); snapshot && !next.hasError())
                start(*snapshot);
        });
}

JumpToDateMenu *FrontDeskScreen::jumpMenu() const
{
    return m_jumpMenu.data();
}

void FrontDeskScreen::toggleJumpMenu()
{
    // A second press while the menu is there closes it instead of opening another.
    if (m_jumpMenu) {
        m_jumpMenu->close();
        return;
    }
    auto *menu = new JumpToDateMenu(m_view.anchor, m_view.today, this);
    menu->onPicked = [this](QDate picked) {
        container().notifier(frontDeskWorkspaceProvider).setAnchor(picked);
    };
    m_jumpMenu = menu;
    menu->popUpUnder(m_jump);
}

// Negative steps go back in time, positive ones forward. The current view is passed along because
// the workspace decides how far one step goes.
void FrontDeskScreen::shift(int steps)
{
    container().notifier(frontDeskWorkspaceProvider).shift(m_view.view(), steps);
}

void FrontDeskScreen::goToday()
{
    // Reads the server's time afresh. m_view.today is only as recent as the last refresh, so on a
    // desk left open past midnight it could still be yesterday.
    container()
        .notifier(frontDeskWorkspaceProvider)
        .setAnchor(container().read(serverTimeProvider)->serverNow().date());
}

void FrontDeskScreen::setView(FrontDeskView view)
{
    // Stored as a preference key; the page changes when the listener in bind() renders the new
    // preferences.
    container().notifier(workspacePrefsProvider).setViewKey(frontDeskViewKey(view));
}

void FrontDeskScreen::cycleDensity()
{
    container().notifier(workspacePrefsProvider).setDensity(nextGridDensity(m_view.prefs.density));
}

void FrontDeskScreen::print()
{
    if (!m_view.snapshot)
        return;
    // The names cover all of the day's therapists, not just the filtered columns, to go with the
    // unfiltered appointments passed below.
    std::map<QString, QString> names;
    for (const TherapistDemo &therapist : m_view.snapshot->therapists)
        names[therapist.id] = therapist.name;
    // The printout lists the whole day; the filters shape only the screen. A failure to open
    // the page becomes the error toast.
    run(printDailySchedule(container().read(privatePrintServiceProvider),
                           m_view.snapshot->appointments,
                           m_view.zone,
                           m_view.anchor,
                           m_view.snapshot->location.name,
                           names),
        [](const std::optional<QString> &) {});
}

// Opens a flow from a toolbar button, with the enum passed as an int and cast back here. No time
// is preset, unlike a flow started from a free slot.
void FrontDeskScreen::openFlow(int flow)
{
    FrontDeskFlowStart start{
        container(), this, m_view.anchor, {}, {}, std::nullopt, std::nullopt, std::nullopt};
    // Before the day has loaded the flow still opens, with empty therapist and appointment lists.
    if (m_view.snapshot) {
        start.therapists = m_view.snapshot->therapists;
        start.appointments = m_view.snapshot->appointments;
    }
    // A therapist chosen in the filters is preselected; without that filter the field stays empty.
    start.therapistId = m_view.prefs.filters.therapistId;
    startFrontDeskFlow(FrontDeskFlow(flow), start);
}

void FrontDeskScreen::keyPressEvent(QKeyEvent *event)
{
    // Repeats from a held key go to the base class, so holding an arrow moves one step instead of
    // racing through the days.
    if (event->isAutoRepeat()) {
        DeskScreen::keyPressEvent(event);
        return;
    }
    const FrontDeskView view = m_view.view();
    const bool paged = view != FrontDeskView::month;
    switch (event->key()) {
        // Mirrored like the pager: Left goes forward and Right goes back. In the month view
        // neither is handled here, and the key goes on to the base class.
        case Qt::Key_Left:
            if (paged) {
                shift(1);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Right:
            if (paged) {
                shift(-1);
                event->accept();
                return;
            }
            break;
        case Qt::Key_Home:
            goToday();
            event->accept();
            return;
        default:
            break;
    }
    DeskScreen::keyPressEvent(event);
}

}  // namespace navira
