/*
 * Draws the patients page from one PatientsView value and turns what the user does into a changed
 * copy of that value. Filters, paging, sorting and selection each copy m_view, change it and pass
 * it to render(), which redraws the widgets and, when the query differs from the followed one,
 * subscribes to the list for the new query. List and count answers come back through applyList(),
 * which merges them into the view and renders again. The widgets are built in the constructor, but
 * nothing is read from the providers until bind() is called. Opening a patient and registering one
 * are handed to panels over this page.
 */
#include "features/patients/presentation/patients_screen.h"

#include "core/domain/patient_status_ui.h"
#include "core/l10n/persian_numerals.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_elided_text.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_table.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/patients/presentation/patients_table.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace navira {

namespace texts = patients_texts;

namespace {

using namespace std::chrono_literals;

constexpr auto kCopiedFor = 1500ms;
// The order matters: the constructor makes one chip per entry and renderFooter() pairs chip and
// size by index.
constexpr int kPageSizes[] = {10, 25, 50};

QComboBox *screenCompactDropdown(const QString &accessibleName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setAccessibleName(accessibleName);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Looks the file numbers up by identifier and returns them keyed by it. An identifier the
// repository does not return has no entry in the hash. Both parameters are taken by value because
// a coroutine may outlive the caller's variables while it is suspended.
QCoro::Task<QHash<QString, QString>> screenFileNumbersOf(
    std::shared_ptr<PatientListRepository> repository, QStringList ids)
{
    const std::vector<PatientListItem> items = co_await repository->itemsWithIds(std::move(ids));
    QHash<QString, QString> byId;
    for (const PatientListItem &item : items)
        byId.insert(item.id, item.fileNumber);
    co_return byId;
}

}  // namespace

// Builds the widgets once and draws the first view. The search text goes into the query before
// that first render, so the field and the query agree from the start. No list is followed here,
// because m_bound is still false; bind() does that.
PatientsScreen::PatientsScreen(state::ProviderContainer &container, QString q, QWidget *parent)
    : DeskScreen(container, parent)
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    setAccessibleName(texts::text(texts::kPatientsTitle));
    m_view.query.search = q;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    // The page header: title, count, search and the register button.
    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    auto *title = new DeskElidedText(
        texts::text(texts::kPatientsTitle), theme.titleLarge, colors.deskTextStrong(), this);
    // The title was given a colour value, not a way to look one up, so a theme switch must set the
    // colour again.
    deskFollowTheme(title, [title] { title->setColor(DeskColors(title).deskTextStrong()); });
    header->addWidget(title);
    m_count = new QLabel(m_header);
    m_count->setTextFormat(Qt::PlainText);
    deskStyleLabel(m_count, theme.labelMedium, &DeskColors::deskTextMuted);
    m_count->hide();
    header->addWidget(m_count, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_search = new QLineEdit(m_header);
    m_search->setFixedWidth(220);
    m_search->setPlaceholderText(texts::text(texts::kSearchHint));
    m_search->setAccessibleName(texts::text(texts::kSearchHint));
    m_search->setText(q);
    header->addWidget(m_search);
    auto *registerButton
        = new DeskGlyphButton(NvGlyphId::Plus, texts::text(texts::kRegisterButton), 16, this);
    registerButton->setAccessibleName(texts::text(texts::kRegisterButton));
    m_register = registerButton;
    m_register->hide();
    header->addWidget(hostedGlyphButton(registerButton));
    column->addWidget(m_header);

    // Filters.
    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    buildFilters(filters);
    filters->addStretch(1);
    column->addLayout(filters);

    m_chipsRow = new QWidget(this);
    // Constructing the layout with the row as parent installs it there. renderChips() relies on it
    // being a QHBoxLayout when it casts the row's layout.
    new QHBoxLayout(m_chipsRow);
    m_chipsRow->layout()->setContentsMargins(0, 0, 0, 0);
    m_chipsRow->hide();
    // The filter chips are drawn with the theme's colours: a live switch draws them again.
    deskFollowTheme(m_chipsRow, [this] { renderChips(m_view); });
    column->addWidget(m_chipsRow);

    // The bulk bar.
    m_bulkBar = new QWidget(this);
    auto *bulk = new QHBoxLayout(m_bulkBar);
    bulk->setContentsMargins(12, 6, 12, 6);
    m_selectionCount = new QLabel(m_bulkBar);
    m_selectionCount->setTextFormat(Qt::PlainText);
    deskStyleLabel(m_selectionCount, theme.labelLarge, &DeskColors::deskTextStrong);
    bulk->addWidget(m_selectionCount);
    m_copy
        = new DeskGlyphButton(NvGlyphId::Copy, texts::text(texts::kCopyFileNumbers), 16, m_bulkBar);
    m_copy->setAccessibleName(texts::text(texts::kCopyFileNumbers));
    bulk->addWidget(hostedGlyphButton(m_copy));
    bulk->addStretch(1);
    m_clearSelection
        = deskButton(texts::text(texts::kClearSelection), DeskButtonKind::text, m_bulkBar);
    bulk->addWidget(m_clearSelection);
    m_bulkBar->hide();
    column->addWidget(m_bulkBar);

    // The body: loading, error, or the table and its footer.
    auto *bodyHolder = new QWidget(this);
    // The stack holds the loading part and the list part from the start. The error part joins it
    // the first time a load fails, in renderBody().
    m_body = new QStackedLayout(bodyHolder);
    m_loading = new DeskTableLoading(bodyHolder);
    m_body->addWidget(m_loading);
    m_listPart = new QWidget(bodyHolder);
    auto *list = new QVBoxLayout(m_listPart);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    m_table = new PatientsTable(m_listPart);
    list->addWidget(m_table, 1);

    m_footer = new QWidget(m_listPart);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(6);
    footer->addWidget(deskPlainLabel(
        texts::text(texts::kPerPage), theme.bodySmall, &DeskColors::deskTextMuted, m_footer));
    for (const int size : kPageSizes) {
        QPushButton *chip
            = deskButton(PersianNumerals::toPersian(size), DeskButtonKind::outlined, m_footer);
        chip->setCheckable(true);
        deskAccentCheckedChip(chip);
        chip->setAccessibleName(texts::text(texts::kPerPage) + QLatin1Char(' ')
                                + PersianNumerals::toPersian(size));
        // The size is captured by value for each chip. The page goes back to 1 because a page
        // number means other rows under another size: page 4 starts at row 31 with 10 per page,
        // but at row 151 with 50.
        connect(chip, &QAbstractButton::clicked, this, [this, size] {
            PatientListQuery next = m_view.query;
            next.perPage = size;
            next.page = 1;
            setQuery(next);
        });
        m_perPage.push_back(chip);
        footer->addWidget(chip);
    }
    footer->addStretch(1);
    // In a right-to-left row the earlier page sits on the right and the later one on the left,
    // each chevron pointing the way it goes.
    m_previous = new DeskGlyphButton(NvGlyphId::Prev, QString(), 18, m_footer);
    m_previous->setToolTip(texts::text(texts::kPreviousPage));
    m_previous->setAccessibleName(texts::text(texts::kPreviousPage));
    footer->addWidget(hostedGlyphButton(m_previous));
    m_pageLabel = new QLabel(m_footer);
    m_pageLabel->setTextFormat(Qt::PlainText);
    deskStyleLabel(m_pageLabel, theme.bodyMedium, &DeskColors::deskTextBody);
    footer->addWidget(m_pageLabel);
    m_next = new DeskGlyphButton(NvGlyphId::Next, QString(), 18, m_footer);
    m_next->setToolTip(texts::text(texts::kNextPage));
    m_next->setAccessibleName(texts::text(texts::kNextPage));
    footer->addWidget(hostedGlyphButton(m_next));
    list->addWidget(m_footer);
    m_body->addWidget(m_listPart);
    column->addWidget(bodyHolder, 1);

    // textEdited is emitted for the user's typing and not for setText(), so text written by
    // render() does not come back here as a new query. A new search starts at page 1, since the
    // old page number belongs to other results.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        PatientListQuery next = m_view.query;
        next.search = text;
        next.page = 1;
        setQuery(next);
    });
    connect(m_register, &QAbstractButton::clicked, this, [this] { startRegistration(); });
    connect(m_copy, &QAbstractButton::clicked, this, [this] { copySelectedFileNumbers(); });
    connect(m_clearSelection, &QAbstractButton::clicked, this, [this] {
        setSelection(PatientSelection());
    });
    // Counts on from the page shown, not from the one asked for. With page 2 on screen, a first
    // click asks for page 3; a second click before page 3 arrives asks for page 3 again, so no
    // page is skipped.
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        PatientListQuery next = m_view.query;
        next.page = m_view.page.page + 1;
        setQuery(next);
    });
    // Also counted from the page shown, and held at 1 or above.
    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        PatientListQuery next = m_view.query;
        next.page = std::max(1, m_view.page.page - 1);
        setQuery(next);
    });
    PatientsTableView *view = m_table->view();
    connect(view, &PatientsTableView::opened, this, [this](const QString &id) { openPatient(id); });
    // The change is made on a copy. Setting it in m_view directly would make render() see two
    // equal views and draw nothing.
    connect(view, &PatientsTableView::rowToggled, this, [this](const QString &id, bool selected) {
        PatientSelection next = m_view.selection;
        next.set(id, selected);
        setSelection(next);
    });
    // The toggle covers the identifiers of the page on screen; the selection it is applied to may
    // also hold patients from other pages.
    connect(view, &PatientsTableView::pageToggled, this, [this] {
        QStringList ids;
        for (const PatientListItem &item : m_view.page.items)
            ids.append(item.id);
        PatientSelection next = m_view.selection;
        next.togglePage(ids);
        setSelection(next);
    });
    connect(view, &PatientsTableView::sortClicked, this, [this](PatientSortField field) {
        setQuery(m_view.query.cycleSort(field));
    });

    // The copy is taken before m_view is altered, so the view drawn is the loading one, with the
    // opening search in its query.
    PatientsView first = m_view;
    m_view.load = PatientsLoad::failed;  // differs, so the first render draws
    render(first);
}

PatientsScreen::~PatientsScreen() = default;

void PatientsScreen::showEvent(QShowEvent *event)
{
    DeskScreen::showEvent(event);
    // The page is opened to find someone: what is typed at once («0912…») goes into the search,
    // however the page was reached. A window shown again by the system leaves the keys where
    // they were.
    if (!event->spontaneous() && m_search->isEnabled())
        m_search->setFocus(Qt::OtherFocusReason);
}

// Fills the five filter boxes and connects each to the query. The entry data is what links a box
// to the query: the handlers read it here, and renderFilters() searches for it to show the current
// choice.
void PatientsScreen::buildFilters(QHBoxLayout *row)
{
    m_status = screenCompactDropdown(texts::text(texts::kHeadStatus), this);
    // The first entry has no data, which stands for no filter: itemData() then gives an invalid
    // QVariant, and the query field becomes nullopt. The therapist and source boxes do the same.
    m_status->addItem(texts::text(texts::kAllStatuses));
    for (const PatientStatusUi status : kAllPatientStatuses)
        m_status->addItem(labelOf(status), codeOf(status));
    m_age = screenCompactDropdown(texts::text(texts::kHeadAge), this);
    // The age and balance filters have an enum value for every entry, so their data is the enum as
    // an int, cast back in the handler. The enum's integer values must therefore match on both
    // sides.
    m_age->addItem(texts::text(texts::kAdultAndMinor), int(PatientAgeFilter::all));
    m_age->addItem(texts::text(texts::kAdult), int(PatientAgeFilter::adult));
    m_age->addItem(texts::text(texts::kMinor), int(PatientAgeFilter::minor));
    m_therapist = screenCompactDropdown(texts::text(texts::kHeadTherapist), this);
    // Only the entry for all therapists is added here; renderFilters() adds the others from the
    // roster.
    m_therapist->addItem(texts::text(texts::kAllTherapists));
    m_source = screenCompactDropdown(texts::text(texts::kReferralSource), this);
    m_source->addItem(texts::text(texts::kAllSources));
    for (const PatientReferralSource &source : patientReferralSources())
        m_source->addItem(QString::fromUtf8(source.label), QString::fromLatin1(source.code));
    m_balance = screenCompactDropdown(texts::text(texts::kHeadBalance), this);
    m_balance->addItem(texts::text(texts::kAllBalances), int(PatientBalanceFilter::all));
    m_balance->addItem(texts::text(texts::kHasBalance), int(PatientBalanceFilter::hasBalance));
    m_balance->addItem(texts::text(texts::kOverdue), int(PatientBalanceFilter::overdue));
    m_balance->addItem(texts::text(texts::kSettled), int(PatientBalanceFilter::settled));
    for (QComboBox *box : {m_status, m_age, m_therapist, m_source, m_balance})
        row->addWidget(box);

    // Turns an entry's data into an optional query field: a missing value becomes nullopt, which
    // is not the same as an empty string.
    const auto optionalText = [](QComboBox *box, int index) -> std::optional<QString> {
        const QVariant data = box->itemData(index);
        if (!data.isValid())
            return std::nullopt;
        return data.toString();
    };
    // activated is emitted when the user picks an entry, not when code sets the index, so drawing
    // the filters does not start a new query. Each of these handlers also returns to page 1,
    // because the filtered result may have fewer pages.
    connect(m_status, &QComboBox::activated, this, [this, optionalText](int index) {
        PatientListQuery next = m_view.query;
        next.status = optionalText(m_status, index);
        next.page = 1;
        setQuery(next);
    });
    connect(m_age, &QComboBox::activated, this, [this](int index) {
        PatientListQuery next = m_view.query;
        next.age = PatientAgeFilter(m_age->itemData(index).toInt());
        next.page = 1;
        setQuery(next);
    });
    connect(m_therapist, &QComboBox::activated, this, [this, optionalText](int index) {
        PatientListQuery next = m_view.query;
        next.therapistId = optionalText(m_therapist, index);
        next.page = 1;
        setQuery(next);
    });
    connect(m_source, &QComboBox::activated, this, [this, optionalText](int index) {
        PatientListQuery next = m_view.query;
        next.referralSource = optionalText(m_source, index);
        next.page = 1;
        setQuery(next);
    });
    connect(m_balance, &QComboBox::activated, this, [this](int index) {
        PatientListQuery next = m_view.query;
        next.balance = PatientBalanceFilter(m_balance->itemData(index).toInt());
        next.page = 1;
        setQuery(next);
    });
}

// This getter and the two for the paging buttons are defined here because the header only
// forward-declares DeskGlyphButton; converting the pointer to QAbstractButton needs the full type.
QAbstractButton *PatientsScreen::copyButton() const
{
    return m_copy;
}

QAbstractButton *PatientsScreen::nextPageButton() const
{
    return m_next;
}

QAbstractButton *PatientsScreen::previousPageButton() const
{
    return m_previous;
}

// Gives null until a load has failed, and also while another part of the stack is on top: m_error
// is kept after a successful retry, so its existence alone does not mean that it shows. The button
// is found as a child of the error part.
QAbstractButton *PatientsScreen::retryButton() const
{
    if (!m_error || m_body->currentWidget() != m_error)
        return nullptr;
    return m_error->findChild<QAbstractButton *>();
}

// Connects the page to its data. The listeners cover later changes, and the reads after them
// supply the values that exist now.
void PatientsScreen::bind()
{
    // Set first, because render() does not follow a changed query until this is true.
    m_bound = true;
    listen(patientTherapistRosterProvider, [this](auto &&...) {
        PatientsView next = m_view;
        const PatientTherapistRoster &roster = container().read(patientTherapistRosterProvider);
        // A roster without a value becomes an empty list, which leaves the therapist box with its
        // first entry alone.
        next.roster = roster.value() ? *roster.value() : std::vector<TherapistDemo>{};
        render(next);
    });
    listen(deskMayProvider(QStringLiteral("CreatePatient")), [this](auto &&...) {
        PatientsView next = m_view;
        next.mayRegister = container().read(deskMayProvider(QStringLiteral("CreatePatient")));
        render(next);
    });
    PatientsView next = m_view;
    const PatientTherapistRoster &roster = container().read(patientTherapistRosterProvider);
    next.roster = roster.value() ? *roster.value() : std::vector<TherapistDemo>{};
    next.mayRegister = container().read(deskMayProvider(QStringLiteral("CreatePatient")));
    render(next);
    // Called outright, since the render above leaves the query unchanged and so does not start
    // following the list itself.
    followList();
}

// Moves the list subscription to the current query and shows whatever that list already holds.
void PatientsScreen::followList()
{
    // Stored before anything is read: applyList() and the retry action look the list up by this
    // query, not by m_view.query.
    m_followedQuery = m_view.query;
    // Another search or filter has another count: the one followed so far is let go.
    if (m_countQuery && *m_countQuery != patientListCountQuery(m_followedQuery)) {
        m_countSubscription = state::Subscription();
        m_countQuery.reset();
    }
    // The new subscription is made before the assignment lets go of the old one.
    m_listSubscription = container().listen(patientsListProvider(m_followedQuery),
                                            [this](auto &&...) { applyList(); });
    // Without this call, a list that already has its value would not be drawn until its next
    // change.
    applyList();
}

// Follows the count for a query, and does nothing when that count is already followed. applyList()
// can therefore call it on each update without subscribing again.
void PatientsScreen::followCount(const PatientListQuery &countQuery)
{
    if (m_countQuery == countQuery)
        return;
    // Recorded before listening, so that a nested call for the same count would return at the
    // check above.
    m_countQuery = countQuery;
    m_countSubscription = container().listen(patientsCountProvider(countQuery),
                                             [this](auto &&...) { applyList(); });
}

// Merges the state of the followed list, and of its count where needed, into the view. It serves
// both subscriptions, and it reads the current values afresh, so the page and the count may arrive
// in either order.
void PatientsScreen::applyList()
{
    const state::AsyncValue<PatientListPage> &list
        = container().read(patientsListProvider(m_followedQuery));
    PatientsView next = m_view;
    // A value is checked before an error, so a list that holds both keeps its page on screen
    // instead of the error state.
    if (list.value()) {
        next.load = PatientsLoad::loaded;
        next.page = *list.value();
        // The page is shown at once; its count, read after it, joins it when it arrives. A
        // count that failed leaves the page uncounted (no total, the next page offered).
        if (!next.page.counted) {
            const PatientListQuery countQuery = patientListCountQuery(m_followedQuery);
            followCount(countQuery);
            // Read at once as well as listened to: when only the page or the sorting changed, the
            // count may already be there and no further notice would come.
            const state::AsyncValue<int> &count
                = container().read(patientsCountProvider(countQuery));
            if (count.value() && !count.hasError())
                next.page = patientListPageCounted(
                    next.page, *count.value(), patientListPageSize(m_followedQuery));
        }
    } else if (list.hasError()) {
        next.load = PatientsLoad::failed;
    } else if (m_view.load != PatientsLoad::loaded) {
        // A new query keeps the last page on screen until its own arrives.
        next.load = PatientsLoad::loading;
    }
    render(next);
    // The list may answer with another page than the one asked for. If the query asks for page 7
    // and the list gives page 3, the query still says 7 after this render, and the write-back then
    // sets it to 3.
    if (list.value() && list.value()->page != m_view.query.page)
        scheduleClampWriteBack(list.value()->page);
}

// Brings the query's page into line with the page shown. The work is put off to the event loop,
// because setQuery() may follow a new list, and doing that here would happen inside the handling
// of the current one.
void PatientsScreen::scheduleClampWriteBack(int shownPage)
{
    // After the frame: the shown page becomes the query's, nothing else changes.
    QTimer::singleShot(0, this, [this, shownPage] {
        // Checked again when the timer fires, since the view may have changed in between. Having
        // this object as context also drops the call if the screen is destroyed first.
        if (m_view.load == PatientsLoad::loaded && m_view.page.page == shownPage
            && m_view.query.page != shownPage) {
            PatientListQuery next = m_view.query;
            next.page = shownPage;
            setQuery(next);
        }
    });
}

// Changes the query and leaves the rest of the view alone, so the old page stays until the new one
// is applied. The list is followed from render(), so callers need nothing further.
void PatientsScreen::setQuery(const PatientListQuery &query)
{
    PatientsView next = m_view;
    next.query = query;
    render(next);
}

void PatientsScreen::setSelection(const PatientSelection &selection)
{
    PatientsView next = m_view;
    next.selection = selection;
    render(next);
}

// Makes the widgets match the view and stores it as the current one. An equal view is skipped once
// something has been drawn, so a field added to PatientsView must take part in its comparison to
// have an effect.
void PatientsScreen::render(const PatientsView &view)
{
    if (m_rendered && view == m_view)
        return;
    // Compared before m_view is overwritten; afterwards the two queries would be equal.
    const bool queryChanged = view.query != m_view.query;
    m_view = view;
    m_rendered = true;
    // The field is written only when it differs. While the user types, the query already holds the
    // same text, so the cursor stays where it is; the text is replaced when, for example, clearing
    // a filter changes the search.
    if (m_search->text() != view.query.search) {
        const QSignalBlocker block(m_search);
        m_search->setText(view.query.search);
    }
    m_register->setVisible(view.mayRegister);
    // The button's direct parent is shown and hidden together with it, so that parent must not
    // hold other widgets that should stay visible.
    if (m_register->parentWidget())
        m_register->parentWidget()->setVisible(view.mayRegister);
    // Hidden while loading, after a failure and while the page is uncounted, when the total is not
    // yet known.
    m_count->setVisible(view.load == PatientsLoad::loaded && view.page.counted);
    m_count->setText(PersianNumerals::toPersian(view.page.total) + QLatin1Char(' ')
                     + texts::text(texts::kCountUnit));
    renderFilters(view);
    renderChips(view);
    renderBulkBar(view);
    renderBody(view);
    // Kept as the last step: followList() can call render() again through applyList(), and
    // anything drawn after it from this older view would overwrite the newer one. Before bind(), a
    // changed query is drawn but not followed.
    if (m_bound && queryChanged && view.query != m_followedQuery)
        followList();
}

// Shows the query's choices in the boxes. Signals are blocked while entries and indexes change.
void PatientsScreen::renderFilters(const PatientsView &view)
{
    const auto select = [](QComboBox *box, const QVariant &value) {
        const QSignalBlocker block(box);
        // Falls back to the first entry when no data matches. A therapist in the query whose
        // roster has not loaded shows as all therapists for now; the query keeps the identifier,
        // and the render that brings the roster selects the name.
        int index = 0;
        for (int i = 0; i < box->count(); ++i) {
            if (box->itemData(i) == value) {
                index = i;
                break;
            }
        }
        box->setCurrentIndex(index);
    };
    const auto textOrNone = [](const std::optional<QString> &text) {
        // An absent filter becomes an invalid QVariant, which equals the data of the first entry
        // and so selects it.
        return text ? QVariant(*text) : QVariant();
    };
    // The therapist entries follow the roster.
    {
        const QSignalBlocker block(m_therapist);
        // Removes from index 1 until one entry is left, which keeps the entry for all therapists.
        // This runs before the selection below, because rebuilding the entries loses the current
        // index.
        while (m_therapist->count() > 1)
            m_therapist->removeItem(1);
        for (const TherapistDemo &therapist : view.roster)
            m_therapist->addItem(therapist.name, therapist.id);
    }
    select(m_status, textOrNone(view.query.status));
    select(m_age, int(view.query.age));
    select(m_therapist, textOrNone(view.query.therapistId));
    select(m_source, textOrNone(view.query.referralSource));
    select(m_balance, int(view.query.balance));
}

// Rebuilds the row of filter chips from nothing on each call. It is called by render() and also by
// the theme handler, which is why it works from the view passed in and keeps no state of its own.
void PatientsScreen::renderChips(const PatientsView &view)
{
    const std::vector<PatientFilterChip> chips = patientFilterChips(view.query, view.roster);
    QLayout *row = m_chipsRow->layout();
    // takeAt() hands over the layout item but not its widget, so both must be released. The widget
    // goes through deleteLater() because this code may be running inside the click of one of these
    // very buttons, which must outlive its own signal. The trailing stretch is an item without a
    // widget.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    m_chipsRow->setVisible(!chips.empty());
    if (chips.empty())
        return;
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    auto *line = static_cast<QHBoxLayout *>(row);
    line->setSpacing(6);
    line->addWidget(deskPlainLabel(
        texts::text(texts::kFilters), theme.bodySmall, colors.deskTextMuted(), m_chipsRow));
    for (const PatientFilterChip &chip : chips) {
        auto *pill = new QFrame(m_chipsRow);
        // The style sheet selects by this name, so the border and background apply to the pill and
        // are not inherited by the labels inside it.
        pill->setObjectName(QStringLiteral("patientFilterChip"));
        pill->setStyleSheet(
            QStringLiteral("#patientFilterChip { background: %1; border: 1px solid %2;"
                           " border-radius: 12px; }")
                .arg(colors.deskAccentBg().name(QColor::HexArgb),
                     colors.deskAccentBorder().name(QColor::HexArgb)));
        auto *inside = new QHBoxLayout(pill);
        inside->setContentsMargins(10, 2, 4, 2);
        inside->setSpacing(2);
        inside->addWidget(deskPlainLabel(chip.text, theme.labelMedium, colors.deskAccent(), pill));
        auto *close = new DeskGlyphButton(NvGlyphId::Close, QString(), 14, pill);
        close->setAccessibleName(texts::text(texts::kRemoveFilterPrefix) + chip.text);
        close->setToolTip(deskPlainToolTip(texts::text(texts::kRemoveFilterPrefix) + chip.text));
        // Copied out because the chips are a local list that is gone by the time of a click. The
        // query, in contrast, is read at the click, so the filter is removed from the current one.
        const PatientFilterKind kind = chip.kind;
        connect(close, &QAbstractButton::clicked, this, [this, kind] {
            setQuery(withoutPatientFilter(m_view.query, kind));
        });
        inside->addWidget(hostedGlyphButton(close));
        line->addWidget(pill);
    }
    if (patientFilterChipsOfferClearAll(chips)) {
        QPushButton *clear
            = deskButton(texts::text(texts::kClearAll), DeskButtonKind::text, m_chipsRow);
        connect(clear, &QAbstractButton::clicked, this, [this] {
            setQuery(withoutPatientFilters(m_view.query));
        });
        line->addWidget(clear);
    }
    line->addStretch(1);
}

// Shows the bar while anything is selected, including patients on pages not on screen. The copy
// button's glyph, label and accessible name change together while the copied mark is set.
void PatientsScreen::renderBulkBar(const PatientsView &view)
{
    m_bulkBar->setVisible(!view.selection.isEmpty());
    m_selectionCount->setText(PersianNumerals::toPersian(view.selection.size())
                              + texts::text(texts::kSelectedSuffix));
    m_copy->setGlyph(view.copied ? NvGlyphId::Check : NvGlyphId::Copy);
    m_copy->setLabel(texts::text(view.copied ? texts::kCopied : texts::kCopyFileNumbers));
    m_copy->setAccessibleName(m_copy->label());
}

// Chooses the part of the stack to show. The table and footer are drawn only for a loaded view, so
// while loading or failed they keep their former content out of sight.
void PatientsScreen::renderBody(const PatientsView &view)
{
    if (view.load == PatientsLoad::loading) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (view.load == PatientsLoad::failed) {
        // Built once and reused for later failures. Its action reads m_followedQuery at the click,
        // so a retry concerns the list followed then and not the one that failed first.
        if (!m_error) {
            m_error = DeskErrorState::message(
                [this] {
                    container().notifier(patientsListProvider(m_followedQuery)).refresh();
                    // A count that failed beside the page is read again with it.
                    if (m_countQuery
                        && container().read(patientsCountProvider(*m_countQuery)).hasError())
                        container().notifier(patientsCountProvider(*m_countQuery)).refresh();
                },
                texts::text(texts::kLoadFailedMessage),
                this);
            m_body->addWidget(m_error);
        }
        m_body->setCurrentWidget(m_error);
        return;
    }
    m_body->setCurrentWidget(m_listPart);
    renderTable(view);
    renderFooter(view);
}

// Passes the page, the selection and the sorting to the model together, then chooses between rows
// and the empty state.
void PatientsScreen::renderTable(const PatientsView &view)
{
    m_table->model()->setPage(view.page.items, view.selection.ids(), view.query.sort);
    m_table->view()->horizontalHeader()->viewport()->update();
    if (!view.page.items.empty()) {
        if (m_table->showsEmptyState())
            m_table->setEmptyState(nullptr);
        return;
    }
    // Built anew on each draw without rows, so the register action appears or goes as the
    // permission changes.
    DeskStateBody::Content content;
    content.title = texts::text(texts::kNoPatientFound);
    content.glyph = NvGlyphId::People;
    content.tone = DeskStateTone::brand;
    if (view.mayRegister)
        content.action = DeskStateAction{texts::text(texts::kRegisterButton), [this] {
                                             startRegistration();
                                         }};
    m_table->setEmptyState(new DeskEmptyState(std::move(content), m_table));
}

// Draws the page size chips, the page number and the paging buttons. A counted result with a total
// of 0 hides the footer.
void PatientsScreen::renderFooter(const PatientsView &view)
{
    // An uncounted page is a full one: the footer shows, with the page number alone until the
    // count tells how many pages there are.
    m_footer->setVisible(view.page.counted ? view.page.total > 0 : true);
    // With a page size of 25, the chip at index 1 is checked and the other two are not.
    for (std::size_t i = 0; i < m_perPage.size(); ++i)
        m_perPage[i]->setChecked(kPageSizes[i] == patientListPageSize(view.query));
    QString pages = PersianNumerals::toPersian(view.page.page);
    if (view.page.counted)
        pages
            += texts::text(texts::kPageSeparator) + PersianNumerals::toPersian(view.page.pageCount);
    m_pageLabel->setText(pages);
    m_next->setEnabled(patientListHasNextPage(view.page));
    m_previous->setEnabled(view.page.page > 1);
}

// Copies the file numbers of the whole selection. They are read from the repository, since the
// selection can include patients who are not on the page shown. An empty selection leaves the
// clipboard as it was.
void PatientsScreen::copySelectedFileNumbers()
{
    const QStringList selected = m_view.selection.ids();
    if (selected.isEmpty())
        return;
    // The identifiers are captured as they were at the click, so a selection changed during the
    // lookup does not alter what is copied.
    run(screenFileNumbersOf(container().read(patientListRepositoryProvider), selected),
        [this, selected](QHash<QString, QString> byId) {
            deskClipboard().setText(selectedFileNumbersText(selected, byId));
            PatientsView next = m_view;
            next.copied = true;
            render(next);
            // The timer is held in a member so that it outlasts this callback. When it fires, it
            // copies the view of that moment and clears just the mark; a view captured here would
            // undo what changed in those 1500 ms.
            m_copiedTimer
                = ScopedTimer(*container().read(timerSourceProvider),
                              container().read(timerSourceProvider)->singleShot(kCopiedFor, [this] {
                                  PatientsView cleared = m_view;
                                  cleared.copied = false;
                                  render(cleared);
                              }));
        });
}

// Opens the registration panel and, when it gives an identifier, goes straight on to that
// patient's panel. Without one, the page stays as it is.
void PatientsScreen::startRegistration()
{
    run(openPatientRegisterDialog(container(), this), [this](std::optional<QString> id) {
        if (id)
            openPatient(*id);
    });
}

void PatientsScreen::openPatient(const QString &patientId)
{
    // The returned task is not awaited, so this call does not wait for the panel to close. The
    // identifier is passed by value, and the panel does not depend on the caller's string.
    openPatientSlideover(container(), this, patientId);
}

}  // namespace navira
