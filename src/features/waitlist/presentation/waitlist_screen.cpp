/*
 * Shows the active waitlist entries as a table, or an empty state in its place, and starts the
 * add, open and cancel flows. Provider changes reach applySources(), which gathers entries and
 * permissions into one WaitlistScreenView; render() then applies that view to the widgets. In the
 * other direction, a row activation in the table calls openEntry() or cancelEntry() on the screen.
 * The table's cell functions share the cancel permission and the badge looks with the table
 * through shared pointers, so both can change without rebuilding the columns. Call bind() after
 * construction, as until then the page stays on its empty default view.
 */
#include "features/waitlist/presentation/waitlist_screen.h"

#include "core/l10n/phone_format.h"
#include "core/permissions/permission_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/waitlist/application/waitlist_repository.h"
#include "features/waitlist/presentation/waitlist_detail.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/presentation/waitlist_entry_form.h"
#include "features/waitlist/presentation/waitlist_look.h"
#include "features/waitlist/waitlist_texts.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace navira {

namespace texts = waitlist_texts;

// The badges' looks in the theme in force, taken once for all rows and again after a switch.
struct WaitlistLooks
{
    // Parallel to kWaitlistPriorities: the look at index i belongs to the code at index i, which
    // is how the priority column finds it.
    std::vector<DeskBadge::Look> priorities;
    DeskBadge::Look notSent;
    DeskBadge::Look refused;
    DeskBadge::Look conflicted;
    DeskBadge::Look cancelMark;

    static WaitlistLooks of(const QWidget *context)
    {
        WaitlistLooks looks;
        for (const QString &code : kWaitlistPriorities)
            looks.priorities.push_back(waitlistPriorityLook(code, context));
        // "dirty" stands in for every unsettled state that is neither rejected nor conflicted,
        // since waitlistSyncLook() gives them all the same look.
        looks.notSent = waitlistSyncLook(QStringLiteral("dirty"), context);
        looks.refused = waitlistSyncLook(QStringLiteral("rejected"), context);
        looks.conflicted = waitlistSyncLook(QStringLiteral("conflicted"), context);
        // The mark is a glyph without text, so the semantic label is its only wording.
        looks.cancelMark.label = QString();
        looks.cancelMark.color = DeskColors(context).deskTextMuted();
        looks.cancelMark.background = QColor(Qt::transparent);
        looks.cancelMark.glyph = NvGlyphId::Delete;
        looks.cancelMark.semanticLabel = texts::kCancelTooltip;
        return looks;
    }
};

// The list's table; remembers which column a press landed on, so that a click on the cancel mark
// cancels and a click anywhere else (or Enter) opens the entry.
class WaitlistTable : public DeskTable<WaitlistEntry>
{
public:
    // The flag and the looks are created here, before the base class, because the columns handed
    // to the base constructor already capture them and members do not exist yet at that point.
    WaitlistTable(WaitlistScreen *screen, QWidget *parent)
        : WaitlistTable(screen,
                        parent,
                        std::make_shared<bool>(false),
                        std::make_shared<WaitlistLooks>(WaitlistLooks::of(parent)))
    {}
    // Writes through the shared flag, so the cancel column and rowActivated() see the same
    // permission.
    void setMayCancel(bool may) { *m_mayCancel = may; }

private:
    // The base is initialised first and copies mayCancel into the columns; only then is the
    // pointer moved into m_mayCancel, so both ends hold the same flag.
    WaitlistTable(WaitlistScreen *screen,
                  QWidget *parent,
                  std::shared_ptr<bool> mayCancel,
                  const std::shared_ptr<WaitlistLooks> &looks)
        : DeskTable<WaitlistEntry>(columnsFor(parent, mayCancel, looks), {}, parent)
        , m_screen(screen)
        , m_mayCancel(std::move(mayCancel))
    {
        // The row activation carries no column, so the press records it beforehand. A press
        // outside the cells stores -1.
        connect(view(), &QAbstractItemView::pressed, this, [this](const QModelIndex &index) {
            m_pressedColumn = index.isValid() ? index.column() : -1;
        });
        // Assigns into the shared object instead of replacing the pointer, because the column
        // functions hold that same pointer. The rows are unchanged, so a repaint of the viewport
        // is enough.
        deskFollowTheme(this, [this, looks, parent] {
            *looks = WaitlistLooks::of(parent);
            view()->viewport()->update();
        });
    }

protected:
    void rowActivated(int row) override
    {
        // The column is used once and reset. After a click on the cancel mark (column 5), a
        // following Enter finds -1 and opens the entry instead of cancelling it.
        const int column = m_pressedColumn;
        m_pressedColumn = -1;
        // A copy, because the flow started below may lead to setRows() while the entry is still in
        // use. The row must be a valid index; it is not checked here.
        const WaitlistEntry entry = rows()[std::size_t(row)];
        if (column == WaitlistScreen::cancel && *m_mayCancel)
            m_screen->cancelEntry(entry);
        else
            m_screen->openEntry(entry);
    }

    // The order must match WaitlistScreen::Column, since rowActivated() compares the pressed index
    // with the enum: cancel is 5, the sixth column here. Inserting a column means changing both.
    static std::vector<DeskColumn<WaitlistEntry>> columnsFor(
        const QWidget *context,
        std::shared_ptr<bool> mayCancel,
        const std::shared_ptr<WaitlistLooks> &looks)
    {
        return {{texts::kColumnPriority,
                 [looks, context](const WaitlistEntry &e) {
                     // A known code takes its prepared look; an unknown one gives -1 and has its
                     // look built for the cell, in the accent colours.
                     const qsizetype known = kWaitlistPriorities.indexOf(e.priority);
                     if (known >= 0)
                         return DeskListCell::badge(looks->priorities[std::size_t(known)]);
                     return DeskListCell::badge(waitlistPriorityLook(e.priority, context));
                 },
                 0,
                 72},
                {texts::kColumnPatient,
                 [](const WaitlistEntry &e) {
                     return DeskListCell(e.patientDisplayName.trimmed().isEmpty()
                                             ? texts::kPatient
                                             : e.patientDisplayName);
                 },
                 2},
                {texts::kColumnPhone,
                 [](const WaitlistEntry &e) {
                     // A missing number and a blank one both become an empty cell and skip the
                     // formatter.
                     const QString phone = e.patientPhone.value_or(QString()).trimmed();
                     return DeskListCell(phone.isEmpty() ? QString() : PhoneFormat::display(phone));
                 },
                 0,
                 128,
                 Qt::AlignLeading,
                 true},
                {texts::kColumnPreferences,
                 [](const WaitlistEntry &e) { return DeskListCell(waitlistRowSummary(e)); },
                 4},
                {texts::kColumnStatus,
                 [looks](const WaitlistEntry &e) {
                     // The row says what became of its own change, as the outbox does.
                     if (e.syncState == u"rejected")
                         return DeskListCell::badge(looks->refused);
                     if (e.syncState == u"conflicted")
                         return DeskListCell::badge(looks->conflicted);
                     // Must come after the two checks above, as it also matches "rejected" and
                     // "conflicted". A "dirty" row with status "ACTIVE" therefore shows "not
                     // sent"; only a "clean" row gets as far as its status.
                     if (e.syncState != u"clean")
                         return DeskListCell::badge(looks->notSent);
                     return DeskListCell::badge(waitlistStatusLook(e.status));
                 },
                 0,
                 120},
                {QString(),
                 [mayCancel, looks](const WaitlistEntry &) {
                     // Read at each call, so a changed permission needs no new columns. Without it
                     // the cell is blank and a click there opens the entry.
                     return *mayCancel ? DeskListCell::badge(looks->cancelMark) : DeskListCell();
                 },
                 0,
                 40},
                {QString(),
                 [](const WaitlistEntry &) { return DeskListCell(texts::kChevron); },
                 0,
                 32}};
    }

    WaitlistScreen *m_screen;
    std::shared_ptr<bool> m_mayCancel;
    int m_pressedColumn = -1;
};

WaitlistScreen::WaitlistScreen(state::ProviderContainer &container, QWidget *parent)
    : DeskScreen(container, parent)
{
    const AppThemeData &theme = AppTheme::current();
    setAccessibleName(texts::kTitle);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        deskPlainLabel(texts::kTitle, theme.titleLarge, &DeskColors::deskTextStrong, this));
    titles->addWidget(
        deskPlainLabel(texts::kSubtitle, theme.bodySmall, &DeskColors::deskTextMuted, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto *add = new DeskGlyphButton(NvGlyphId::PatientAdd, texts::kAdd, 16, this);
    add->setAccessibleName(texts::kAdd);
    m_add = add;
    header->addWidget(hostedGlyphButton(add));
    column->addLayout(header);

    // One card: the rows, or the waitlist's own empty state in their place.
    m_stack = new QStackedWidget(this);
    m_table = new WaitlistTable(this, m_stack);
    m_empty = new DeskTableEmptyState(texts::kEmpty, NvGlyphId::Waitlist, m_stack);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    connect(m_add, &QAbstractButton::clicked, this, [this] {
        // The result is ignored, as the table is refilled by the listener on the entries, not by
        // this handler.
        run(openWaitlistEntryForm(this->container(), this), [](bool) {});
    });
    // m_view is still the default here: no entries and no permissions, so the page starts with the
    // empty state and a hidden add button.
    render(m_view);
}

DeskTable<WaitlistEntry> *WaitlistScreen::table() const
{
    return m_table;
}

bool WaitlistScreen::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

// The entries and both permissions lead to the same function, which reads all three afresh, so the
// order in which they change does not matter. The last call draws the present values without
// waiting for a change.
void WaitlistScreen::bind()
{
    listen(waitlistEntriesProvider, [this](auto &&...) { applySources(); });
    for (const char *type : {"CreateWaitlistEntry", "CancelWaitlistEntry"})
        listen(deskMayProvider(QString::fromLatin1(type)), [this](auto &&...) { applySources(); });
    applySources();
}

void WaitlistScreen::applySources()
{
    WaitlistScreenView next;
    // Still loading or failed: the empty state.
    const auto &entries = container().read(waitlistEntriesProvider);
    if (entries.value())
        next.entries = *entries.value();
    next.mayCreate = container().read(deskMayProvider(QStringLiteral("CreateWaitlistEntry")));
    next.mayCancel = container().read(deskMayProvider(QStringLiteral("CancelWaitlistEntry")));
    render(next);
}

void WaitlistScreen::render(const WaitlistScreenView &view)
{
    // Skips the work when a provider reports a change that leaves the view equal. m_rendered lets
    // the constructor's first call through, where the view is compared with itself.
    if (m_rendered && view == m_view)
        return;
    m_rendered = true;
    m_view = view;
    // Hides the widget around the button, not the button. The button must therefore stay in its
    // host: directly under the screen, this line would hide the whole page.
    m_add->parentWidget()->setVisible(view.mayCreate);
    // Set before the rows, so that cells made for the new rows already read the new permission.
    m_table->setMayCancel(view.mayCancel);
    m_table->setRows(view.entries);
    m_stack->setCurrentWidget(view.entries.empty() ? static_cast<QWidget *>(m_empty) : m_table);
}

void WaitlistScreen::openEntry(const WaitlistEntry &entry)
{
    run(openWaitlistDetail(container(), this, entry));
}

void WaitlistScreen::cancelEntry(const WaitlistEntry &entry)
{
    const QString name
        = entry.patientDisplayName.trimmed().isEmpty() ? texts::kPatient : entry.patientDisplayName;
    // The id is copied because the reason arrives later, when the entry behind the reference may
    // be gone.
    const QString id = entry.id;
    run(askWaitlistReason(container(),
                          this,
                          {texts::kCancelTitleOpen + name + texts::kCancelTitleClose,
                           texts::kCancelPermanent,
                           texts::kCancelReason,
                           true,
                           texts::kCancelConfirm}),
        [this, id](std::optional<QString> reason) {
            // No answer and an empty reason both end the flow with the entry untouched.
            if (!reason || reason->isEmpty())
                return;
            // A sent entry's cancellation raises an undo offer, which the confirmation joins; an
            // unsent one is simply withdrawn and confirmed alone.
            const int since = DeskToastController::lastId();
            // The last toast id is taken before this call; taken afterwards, it could already
            // include the undo offer that the cancellation raises.
            run(container().read(waitlistRepositoryProvider)->cancelEntry(id, *reason),
                [this, since] { DeskSaveToast::confirm(this, since, texts::kCancelled); });
        });
}

}  // namespace navira
