/*
 * Shows a clinic's payments on a page of two tabs: a list that can be searched, filtered, sorted
 * and paged, and the current day's payments with totals by method. A filter, sort or page control
 * copies the held view, changes its own part and hands the copy to render(), which skips an equal
 * view, stores a new one and sets the widgets from it. bind() feeds the same render() from the
 * providers, first by reading them and then by listening. The list tab keeps its widgets and
 * updates them, while the day tab discards its body and builds another on each change.
 */
#include "features/payments/presentation/payments_screen.h"

#include "core/errors/desk_error_message.h"
#include "core/l10n/money_format.h"
#include "core/l10n/money_words.h"
#include "core/l10n/persian_numerals.h"
#include "core/printing/print_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/time/zoned_wall_clock.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_state.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/jalali_date_picker.h"
#include "core/widgets/nv_host.h"
#include "features/payments/payments_texts.h"
#include "features/payments/presentation/payment_columns.h"
#include "features/payments/presentation/payment_panels.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace navira {

namespace {

// The text constants are UTF-8 bytes, so they have to be decoded as such; read as Latin-1, Persian
// text would come out garbled.
QString screenText(const char *text)
{
    return QString::fromUtf8(text);
}

QString plainCount(qint64 value)
{
    return PersianNumerals::toPersian(value);
}

QComboBox *screenComboBox(int width, int height, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setFixedSize(width, height);
    return box;
}

// Brings a box in line with the state, finding the entry by its data rather than its position, so
// entries can be reordered freely. A value the box doesn't hold leaves the current choice as it
// is. Signals are blocked because this runs while a view is being drawn and must not look like a
// change made by the user.
void selectData(QComboBox *box, const QVariant &value)
{
    const int index = box->findData(value);
    if (index >= 0 && box->currentIndex() != index) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index);
    }
}

// No filter becomes -1, the same data the "all states" entry carries in buildAllTab(), so that
// selectData() can find that entry.
QVariant saveKindData(const std::optional<PaymentSaveKind> &kind)
{
    return kind ? QVariant(int(*kind)) : QVariant(-1);
}

// The zone is read anew at each call, so a picked day is turned into instants by the zone set at
// that moment.
QTimeZone screenZone(state::ProviderContainer &container)
{
    return resolveLocation(container.read(clinicTimezoneProvider).value_or(QString()));
}

}  // namespace

// Filters, sorts and totals the whole list, then cuts out one page. `sorted` holds pointers into
// `page.items`, so the result must not be used after the page it came from is gone; `rows` holds
// copies. The total covers the filtered list, not just the visible page.
PaymentsTabRows paymentsTabRows(const PaymentMirrorPage &page, const PaymentsTabState &state)
{
    PaymentsTabRows out;
    out.sorted = orderedPayments(page.items, state.filter, state.sort);
    out.pageCount = paymentPageCount(out.sorted.size(), state.pageSize);
    // A page number left over from a longer list is pulled back to the last page. std::clamp needs
    // its upper bound to be no less than the lower one, so the page count has to be at least 1
    // even for an empty list.
    out.page = std::clamp(state.page, 1, out.pageCount);
    // pagePayments's rule, on the pointers: only the page's rows are copied.
    const std::size_t size = out.sorted.size();
    // With 60 payments, 25 to a page and page 3, `first` is 50 and `end` is min(60, 75) = 60, so
    // ten rows are copied. A page size below 1 means no paging: `first` is 0, `end` is the size,
    // and the whole list is copied.
    const std::size_t first
        = state.pageSize < 1 ? 0 : std::size_t(out.page - 1) * std::size_t(state.pageSize);
    const std::size_t end
        = state.pageSize < 1 ? size : std::min(size, first + std::size_t(state.pageSize));
    for (std::size_t i = first; i < end; ++i)
        out.rows.push_back(*out.sorted[i]);
    out.grandTotal = paymentsGrandTotal(out.sorted);
    return out;
}

// Draws a made-up list once into an image in memory, so that the costs of a first drawing, such as
// loading glyphs, are paid before a user opens the page. bind() isn't called here, so the list
// shown is the one built below and not the clinic's.
void warmUpPaymentsScreen(state::ProviderContainer &container)
{
    // Rows of every method, with every digit in their amounts and times, and names holding each
    // letter alone and at the start, middle and end of a word (the glyphs a list of names needs);
    // never shown to anyone.
    const QString letters = QStringLiteral("ابپتثجچحخدذرزژسشصضطظعغفقکگلمنوهیآئ");
    std::vector<PaymentListItem> rows;
    qint64 amount = 1'234'567'890;
    // Four letters go to a row: the 34 letters give nine rows, the last with two letters. The
    // method index wraps around, so the rows cycle through the vocabulary whatever its length.
    for (qsizetype first = 0; first < letters.size(); first += 4) {
        QStringList words;
        for (const QChar letter : letters.mid(first, 4))
            words << QString(3, letter) << QString(letter);
        const auto &methods = paymentMethodVocabulary();
        const PaymentMethodMeta &meta = methods[std::size_t(first / 4) % methods.size()];
        PaymentListItem item;
        item.id = QString::number(first);
        item.method = QString::fromLatin1(meta.code);
        item.amount = amount;
        // The remainder keeps each time within one day of the base while varying its digits:
        // 1234567890 % 86400 adds 84690 seconds.
        item.receivedAt = Instant::fromUnixSeconds(1'700'000'000 + amount % 86'400);
        item.patientName = words.join(QLatin1Char(' '));
        item.receivedByName = item.patientName;
        item.referenceCode = QString::number(amount);
        rows.push_back(std::move(item));
        // Dropping the last digit and adding a constant gives a different ten-digit amount for the
        // next row: 1234567890 becomes 123456789 + 987654321 = 1111111110.
        amount = amount / 10 + 987'654'321;
    }
    PaymentMirrorPage page;
    // The count has to be taken before the rows are moved into the page on the next line.
    page.totalCount = qint64(rows.size());
    page.items = PaymentItems(std::move(rows));
    PaymentsView view;
    view.list = state::AsyncValue<PaymentMirrorPage>::data(std::move(page));

    PaymentsScreen screen(container, QString());
    screen.render(view);
    screen.resize(1280, 800);
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    // PaymentsScreen::render(view) hides QWidget::render(), so the cast is needed to reach the one
    // that paints into an image. The widget is never shown, and QWidget::render() does the pending
    // layout itself.
    static_cast<QWidget &>(screen).render(&image);
}

// Builds the widgets of both tabs but draws no state: the first render(), from bind() or from a
// caller, does that. `query` becomes the starting search text.
PaymentsScreen::PaymentsScreen(state::ProviderContainer &container,
                               const QString &query,
                               QWidget *parent)
    : DeskScreen(container, parent)
{
    // Set before buildAllTab(), which copies the search text from the view into the search field.
    m_view.tab.filter.search = query;
    m_view.list = state::AsyncValue<PaymentMirrorPage>::loading();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(new DeskPageHeader(screenText(payments_texts::kPageTitle)));
    m_tabs = new QTabBar(this);
    // The order of the tabs must match the order in which pages are added to m_pages, since
    // render() uses one tabIndex for both.
    m_tabs->addTab(screenText(payments_texts::kTabAll));
    m_tabs->addTab(screenText(payments_texts::kTabToday));
    m_tabs->setExpanding(false);
    column->addWidget(m_tabs, 0, Qt::AlignLeading);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    auto *allTab = new QWidget(m_pages);
    buildAllTab(allTab);
    m_pages->addWidget(allTab);

    auto *todayScroll = new QScrollArea(m_pages);
    todayScroll->setWidgetResizable(true);
    todayScroll->setFrameShape(QFrame::NoFrame);
    m_today = new PaymentsTodayView(container, todayScroll);
    todayScroll->setWidget(m_today);
    m_pages->addWidget(todayScroll);
    // Connected after the tabs are added and both pages exist: adding the first tab makes it
    // current and emits currentChanged, which would otherwise reach render() while the widgets it
    // uses are still missing.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        PaymentsView next = m_view;
        next.tabIndex = index;
        render(next);
    });
}

// Creates the widgets of the list tab once; showAllTab() later fills, shows and hides them.
// m_allContent switches between loading, failure and the loaded page, and the loaded page stacks
// the toolbar, notice, state panel, table and pager. The handlers here never touch the table
// themselves: they go through changeTab(), so the state stays the one source of what is shown.
void PaymentsScreen::buildAllTab(QWidget *tab)
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    m_allContent = new QStackedWidget(tab);
    column->addWidget(m_allContent, 1);

    m_loading = new DeskCard(new DeskTableLoading(m_allContent), QMargins(0, 0, 0, 0));
    m_allContent->addWidget(m_loading);
    m_failure
        = DeskErrorState::fetch([this] { container().notifier(paymentsListProvider).refresh(); },
                                screenText(payments_texts::kListFailed),
                                m_allContent);
    m_allContent->addWidget(m_failure);

    m_loadedPage = new QWidget(m_allContent);
    auto *loaded = new QVBoxLayout(m_loadedPage);
    loaded->setContentsMargins(0, 0, 0, 0);
    loaded->setSpacing(12);
    m_allContent->addWidget(m_loadedPage);

    m_toolbar = new QWidget(m_loadedPage);
    auto *toolbar = new QVBoxLayout(m_toolbar);
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(8);
    auto *first = new QHBoxLayout;
    m_search = new QLineEdit(m_toolbar);
    m_search->setPlaceholderText(screenText(payments_texts::kSearchHint));
    m_search->setFixedHeight(38);
    m_search->setClearButtonEnabled(true);
    // Filled before textChanged is connected, so the starting text doesn't set off a render while
    // the rest of the toolbar is still to be built.
    m_search->setText(m_view.tab.filter.search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        PaymentsTabState next = m_view.tab;
        next.filter.search = text;
        // A new search can shorten the list, so it starts again at the first page. The state,
        // method, date and page size controls do the same.
        next.page = 1;
        changeTab(next);
    });
    first->addWidget(m_search, 1);
    m_total = new QLabel(m_toolbar);
    m_total->setTextFormat(Qt::PlainText);
    m_total->setLayoutDirection(Qt::RightToLeft);
    deskStyleLabel(m_total, deskStyleAt(theme.labelMedium, 12, 600), &DeskColors::deskSuccess);
    // Captures the label rather than the screen, as the label is what the colours are looked up
    // for. It runs once now and again when the theme changes, because a style sheet holds a fixed
    // colour value.
    const auto styleTotal = [total = m_total] {
        total->setStyleSheet(
            QStringLiteral("QLabel{background:%1;border-radius:8px;padding:6px 10px;}")
                .arg(DeskColors(total).deskSuccessBg().name(QColor::HexArgb)));
    };
    styleTotal();
    deskFollowTheme(m_total, styleTotal);
    first->addWidget(m_total);
    m_print = qobject_cast<QPushButton *>(
        deskButton(screenText(payments_texts::kPrintReport), DeskButtonKind::outlined, m_toolbar));
    connect(m_print, &QPushButton::clicked, this, [this] { printReconciliation(); });
    first->addWidget(m_print);
    toolbar->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    m_stateBox = screenComboBox(168, 38, m_toolbar);
    // -1 stands for no filter, both in saveKindData() and in the handler below, so no
    // PaymentSaveKind may have a negative value.
    m_stateBox->addItem(screenText(payments_texts::kAllStates), -1);
    m_stateBox->addItem(screenText(payments_texts::kStateSynced), int(PaymentSaveKind::synced));
    m_stateBox->addItem(screenText(payments_texts::kStatePending), int(PaymentSaveKind::pending));
    m_stateBox->addItem(screenText(payments_texts::kStateNeedsReview),
                        int(PaymentSaveKind::needsReview));
    m_stateBox->addItem(screenText(payments_texts::kStateToReturn), int(PaymentSaveKind::toReturn));
    // `activated` is emitted for a user's choice and not for setCurrentIndex(), so selectData()
    // can set the box without coming back here.
    connect(m_stateBox, &QComboBox::activated, this, [this](int index) {
        PaymentsTabState next = m_view.tab;
        const int value = m_stateBox->itemData(index).toInt();
        next.filter.saveKind
            = value < 0 ? std::nullopt : std::optional<PaymentSaveKind>(PaymentSaveKind(value));
        next.page = 1;
        changeTab(next);
    });
    m_methodBox = screenComboBox(156, 38, m_toolbar);
    // An empty code stands for no method filter. showAllTab() looks up the same empty string when
    // the filter is unset.
    m_methodBox->addItem(screenText(payments_texts::kAllMethods), QString());
    for (const PaymentMethodMeta &meta : paymentMethodVocabulary()) {
        // Credit isn't offered as a filter. If the state held it anyway, selectData() would find
        // no entry and leave the box on its previous choice.
        if (QLatin1String(meta.code) == QLatin1String(kPaymentMethodCredit))
            continue;
        const QString code = QString::fromLatin1(meta.code);
        // The wallet method has a filter label of its own; the other methods use the label from
        // the vocabulary.
        m_methodBox->addItem(code == u"WALLET" ? screenText(payments_texts::kFilterMethodWallet)
                                               : screenText(meta.label),
                             code);
    }
    connect(m_methodBox, &QComboBox::activated, this, [this](int index) {
        PaymentsTabState next = m_view.tab;
        const QString code = m_methodBox->itemData(index).toString();
        next.filter.method = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        next.page = 1;
        changeTab(next);
    });
    // Makes one date control: a button that opens the picker and a small one that clears the date.
    // `to` tells the two bounds apart. The clear button goes out through the reference and the
    // other two widgets through the returned pair. The click handlers capture `to` by value,
    // because they run long after this call has returned.
    const auto chip = [this](const char *label, bool to, QPushButton *&clear) {
        auto *holder = new QWidget(m_toolbar);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        auto *button = new QPushButton(screenText(label), holder);
        button->setFixedHeight(38);
        connect(button, &QPushButton::clicked, this, [this, to] { pickDate(to); });
        clear = new QPushButton(QStringLiteral("×"), holder);
        clear->setFixedSize(28, 38);
        clear->setAccessibleName(screenText(payments_texts::kClearPrefix) + screenText(label));
        clear->setToolTip(deskPlainToolTip(clear->accessibleName()));
        connect(clear, &QPushButton::clicked, this, [this, to] {
            PaymentsTabState next = m_view.tab;
            (to ? next.filter.to : next.filter.from) = std::nullopt;
            next.page = 1;
            changeTab(next);
        });
        row->addWidget(button);
        row->addWidget(clear);
        return std::pair{holder, button};
    };
    m_sortBox = screenComboBox(168, 38, m_toolbar);
    m_sortBox->addItem(screenText(payments_texts::kSortNewest), int(PaymentSort::newest));
    m_sortBox->addItem(screenText(payments_texts::kSortOldest), int(PaymentSort::oldest));
    m_sortBox->addItem(screenText(payments_texts::kSortAmountDesc), int(PaymentSort::amountDesc));
    m_sortBox->addItem(screenText(payments_texts::kSortAmountAsc), int(PaymentSort::amountAsc));
    m_sortBox->addItem(screenText(payments_texts::kSortReceiver), int(PaymentSort::receiverAsc));
    connect(m_sortBox, &QComboBox::activated, this, [this](int index) {
        PaymentsTabState next = m_view.tab;
        next.sort = PaymentSort(m_sortBox->itemData(index).toInt());
        // The page number is kept, unlike after a filter change: sorting alters the order of the
        // rows but not how many pages there are.
        changeTab(next);
    });
    second->addWidget(m_stateBox);
    second->addWidget(m_methodBox);
    auto [fromHolder, fromChip] = chip(payments_texts::kFromDate, false, m_fromClear);
    auto [toHolder, toChip] = chip(payments_texts::kToDate, true, m_toClear);
    m_fromChip = fromChip;
    m_toChip = toChip;
    second->addWidget(fromHolder);
    second->addWidget(toHolder);
    second->addWidget(m_sortBox);
    second->addStretch(1);
    toolbar->addLayout(second);
    loaded->addWidget(m_toolbar);

    m_notice = new QLabel(m_loadedPage);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    deskStyleLabel(m_notice, deskStyleAt(theme.bodySmall, 12, 500), &DeskColors::deskCaution);
    loaded->addWidget(m_notice);

    // An empty slot between the notice and the table, where showStatePanel() puts the panel for an
    // empty list.
    m_stateHolder = new QVBoxLayout;
    loaded->addLayout(m_stateHolder);
    // Made for the usual unit, so that the first list shown in it needs no other table.
    m_columnsCurrency = PaymentClinicContext{}.currency;
    m_table = new DeskTable<PaymentListItem>(
        buildPaymentColumns(false, m_columnsCurrency, this),
        [this](const PaymentListItem &item) { openPayment(item.id); },
        m_loadedPage);
    loaded->addWidget(m_table, 1);

    m_pager = new QWidget(m_loadedPage);
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    pager->setSpacing(8);
    auto *perPage = new QLabel(screenText(payments_texts::kPerPage), m_pager);
    perPage->setTextFormat(Qt::PlainText);
    pager->addWidget(perPage);
    m_pageSizeBox = screenComboBox(84, 34, m_pager);
    // These sizes are stored as the entries' data. A page size in the state that isn't among them
    // still applies to the list, but selectData() can't show it in the box.
    for (int size : {25, 50, 100})
        m_pageSizeBox->addItem(plainCount(size), size);
    connect(m_pageSizeBox, &QComboBox::activated, this, [this](int index) {
        PaymentsTabState next = m_view.tab;
        next.pageSize = m_pageSizeBox->itemData(index).toInt();
        next.page = 1;
        changeTab(next);
    });
    pager->addWidget(m_pageSizeBox);
    pager->addStretch(1);
    m_countLabel = new QLabel(m_pager);
    m_countLabel->setTextFormat(Qt::PlainText);
    pager->addWidget(m_countLabel);
    m_previous = new QPushButton(QStringLiteral("›"), m_pager);
    m_previous->setToolTip(screenText(payments_texts::kPreviousPage));
    m_previous->setAccessibleName(m_previous->toolTip());
    connect(m_previous, &QPushButton::clicked, this, [this] {
        PaymentsTabState next = m_view.tab;
        // Pages count from 1, so the step back stops there.
        next.page = std::max(1, next.page - 1);
        changeTab(next);
    });
    m_pageLabel = new QLabel(m_pager);
    m_pageLabel->setTextFormat(Qt::PlainText);
    m_next = new QPushButton(QStringLiteral("‹"), m_pager);
    m_next->setToolTip(screenText(payments_texts::kNextPage));
    m_next->setAccessibleName(m_next->toolTip());
    connect(m_next, &QPushButton::clicked, this, [this] {
        PaymentsTabState next = m_view.tab;
        // There is no upper limit here: showAllTab() disables the button on the last page, and
        // paymentsTabRows() clamps the page it shows.
        next.page = next.page + 1;
        changeTab(next);
    });
    pager->addWidget(m_previous);
    pager->addWidget(m_pageLabel);
    pager->addWidget(m_next);
    loaded->addWidget(m_pager);
}

// Draws what the providers hold now, then follows them. The first render starts from a copy of
// m_view, so the search text given to the constructor survives. A clinic context that hasn't
// arrived leaves the one already held in place.
void PaymentsScreen::bind()
{
    PaymentsView view = m_view;
    view.list = container().read(paymentsListProvider);
    if (const auto *clinic = container().read(paymentClinicContextProvider).value())
        view.clinic = *clinic;
    render(view);
    listen(paymentsListProvider, [this](const auto &next) {
        PaymentsView changed = m_view;
        changed.list = next;
        render(changed);
    });
    listen(paymentClinicContextProvider, [this](const auto &next) {
        // While the context has no value, the last known clinic stays, so the name and currency
        // don't fall back to defaults.
        if (!next.value())
            return;
        PaymentsView changed = m_view;
        changed.clinic = *next.value();
        render(changed);
    });
    // The day tab follows its own providers and gets nothing through this screen's render(), so it
    // has to be bound here.
    m_today->bind();
}

// The common way in for the toolbar and pager: replaces the tab's part of the view and leaves the
// list, clinic and chosen tab as they are. Pass a changed copy of m_view.tab; altering m_view
// itself would make render() see no difference and skip the drawing.
void PaymentsScreen::changeTab(const PaymentsTabState &state)
{
    PaymentsView next = m_view;
    next.tab = state;
    render(next);
}

// The one place where m_view is replaced. An equal view is skipped, except the first time, when
// the widgets have yet to be filled even if the view equals the initial one.
void PaymentsScreen::render(const PaymentsView &view)
{
    if (m_rendered && view == m_view)
        return;
    m_rendered = true;
    // Stored before the widgets are touched, so a handler that runs during the update copies the
    // new state and not the old one.
    m_view = view;
    if (m_tabs->currentIndex() != view.tabIndex) {
        // Without the blocker, setting the tab would emit currentChanged and enter render() a
        // second time from within this one.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(view.tabIndex);
    }
    m_pages->setCurrentIndex(view.tabIndex);
    // The list tab is updated even while the day tab is in front, so it is current when the user
    // switches back.
    showAllTab(view);
}

// Replaces the panel above the table; null just removes it. The layout gives the new panel its
// parent, which then owns it. The old one goes through deleteLater() because the call can come
// from a click inside it: the button that clears the filters runs changeTab(), which leads back
// here, and deleting the panel at once would destroy the button while it is still emitting.
void PaymentsScreen::showStatePanel(QWidget *panel)
{
    if (m_statePanel) {
        m_stateHolder->removeWidget(m_statePanel);
        m_statePanel->deleteLater();
    }
    m_statePanel = panel;
    if (panel)
        m_stateHolder->addWidget(panel);
}

// Chooses what the list tab shows, in order: loading or failure without a list, failure when the
// list carries an error, loading when a preview can't answer the view, and otherwise the loaded
// page. The early returns leave the toolbar and table as they were, hidden behind the other page
// of the stack.
void PaymentsScreen::showAllTab(const PaymentsView &view)
{
    const PaymentMirrorPage *page = view.list.value();
    if (!page) {
        m_allContent->setCurrentWidget(view.list.hasError() ? m_failure : m_loading);
        return;
    }
    // An error is shown in place of the list even when an earlier value is still held.
    if (view.list.hasError()) {
        m_allContent->setCurrentWidget(m_failure);
        return;
    }
    const PaymentsTabState &state = view.tab;
    // A preview shows the newest rows in their own order, whole pages of them, and nothing that
    // needs the whole list: any other view waits for it.
    const std::size_t firstRow
        = std::size_t(std::max(state.page - 1, 0)) * std::size_t(std::max(state.pageSize, 1));
    // Page 2 with 25 to a page covers rows 25 up to 50, so a preview of 40 rows isn't enough and
    // loading is shown, while one of 50 is. The limits on page and size keep a zero or negative
    // number from turning into a huge unsigned one.
    const std::size_t endRow = firstRow + std::size_t(std::max(state.pageSize, 1));
    if (page->preview
        && (!state.filter.isEmpty() || state.sort != PaymentSort::newest
            || page->items.size() < endRow)) {
        m_allContent->setCurrentWidget(m_loading);
        return;
    }
    m_allContent->setCurrentWidget(m_loadedPage);
    const QString currency = view.clinic.currency;
    if (m_columnsCurrency != currency || m_table->model()->columnCount() == 0) {
        // The columns name the clinic's unit: a new table when it changes.
        auto *table = new DeskTable<PaymentListItem>(
            buildPaymentColumns(false, currency, this),
            [this](const PaymentListItem &item) { openPayment(item.id); },
            m_loadedPage);
        // replaceWidget() returns the layout item of the old table, which the caller must delete.
        // The old table itself is not deleted with it and is released on the next line.
        delete static_cast<QVBoxLayout *>(m_loadedPage->layout())->replaceWidget(m_table, table);
        m_table->deleteLater();
        m_table = table;
        m_columnsCurrency = currency;
    }
    PaymentsTabRows rows;
    if (page->preview) {
        // `sorted` stays empty here, which is what disables the print button further down. The
        // range is within bounds because a preview shorter than endRow has already returned.
        rows.page = state.page;
        rows.rows.assign(page->items.begin() + std::ptrdiff_t(firstRow),
                         page->items.begin() + std::ptrdiff_t(endRow));
    } else {
        rows = paymentsTabRows(*page, state);
    }

    // Set only when it differs, because setText() moves the cursor to the end. A user typing in
    // the middle of the text has already put the same words in the state, so the field is left
    // alone.
    if (m_search->text() != state.filter.search) {
        const QSignalBlocker quiet(m_search);
        m_search->setText(state.filter.search);
    }
    selectData(m_stateBox, saveKindData(state.filter.saveKind));
    selectData(m_methodBox, state.filter.method.value_or(QString()));
    selectData(m_sortBox, int(state.sort));
    selectData(m_pageSizeBox, state.pageSize);
    const auto showChip = [](QPushButton *chip,
                             QPushButton *clear,
                             const char *label,
                             const std::optional<Instant> &date) {
        // A set date takes the place of the label and brings up the clear button; without a date
        // the label returns and the clear button hides.
        chip->setText(date ? PersianDateTime::jalaliDate(*date) : screenText(label));
        chip->setProperty("deskSelected", date.has_value());
        clear->setVisible(date.has_value());
    };
    showChip(m_fromChip, m_fromClear, payments_texts::kFromDate, state.filter.from);
    showChip(m_toChip, m_toClear, payments_texts::kToDate, state.filter.to);

    // A missing total is still shown, in whatever form MoneyFormat::sum() gives it; a total of
    // zero or less is hidden. During a preview the sum of the whole list isn't known, so nothing
    // is shown.
    m_total->setVisible(!page->preview && (!rows.grandTotal || *rows.grandTotal > 0));
    m_total->setText(MoneyFormat::sum(rows.grandTotal, currency)
                     + screenText(payments_texts::kTotalInFilter));
    // Printing works on the whole filtered list, so one row in it is enough, whichever page is
    // open.
    m_print->setEnabled(!rows.sorted.empty());

    m_notice->setVisible(page->truncated);
    m_notice->setText(screenText(payments_texts::kNoticeStart) + plainCount(kPaymentListLimit)
                      + screenText(payments_texts::kNoticeMiddle) + plainCount(page->totalCount)
                      + screenText(payments_texts::kNoticeEnd));

    if (rows.rows.empty()) {
        QWidget *panel = nullptr;
        // Checked before the filter: when the list was cut at its limit, finding no row doesn't
        // prove that no such payment exists, so the message names the limit and the full count
        // instead.
        if (page->truncated) {
            DeskStateBody::Content content;
            content.title = screenText(payments_texts::kEmptyTruncatedTitle);
            content.message
                = screenText(payments_texts::kEmptyTruncatedStart) + plainCount(kPaymentListLimit)
                  + screenText(payments_texts::kEmptyTruncatedMiddle) + plainCount(page->totalCount)
                  + screenText(payments_texts::kEmptyTruncatedEnd);
            content.glyph = NvGlyphId::FilterClear;
            content.tone = DeskStateTone::brand;
            panel = new DeskEmptyState(content);
        } else if (state.filter.isEmpty()) {
            DeskStateBody::Content content;
            content.title = screenText(payments_texts::kEmptyTitle);
            content.message = screenText(payments_texts::kEmptyMessage);
            content.glyph = NvGlyphId::Cash;
            content.tone = DeskStateTone::brand;
            panel = new DeskEmptyState(content);
        } else {
            // Offers to clear the filters. This resets the search, state, method and dates
            // together but keeps the sort order and page size.
            panel = DeskEmptyState::noResults([this] {
                PaymentsTabState next = m_view.tab;
                next.filter = PaymentListFilter{};
                next.page = 1;
                changeTab(next);
            });
        }
        showStatePanel(new DeskCard(panel, QMargins(24, 32, 24, 32)));
        m_table->hide();
        m_pager->hide();
        // The hidden table is emptied too, so it doesn't hold on to the rows of the previous view.
        m_table->setRows({});
        return;
    }
    showStatePanel(nullptr);
    m_table->setRows(rows.rows);
    m_table->show();
    m_pager->show();
    m_previous->setEnabled(rows.page >= 2);
    if (page->preview) {
        // Until the whole list is read its count is unknown: the page's number alone, and "next"
        // offered while the preview holds more rows.
        m_countLabel->clear();
        m_pageLabel->setText(screenText(payments_texts::kPageWord) + plainCount(rows.page));
        // With a preview of 100 rows and 25 to a page, page 3 ends at 75 and the button is on;
        // page 4 ends at 100 and it is off until the whole list arrives.
        m_next->setEnabled(page->items.size() > endRow);
        return;
    }
    // Counts the payments that pass the filter, not the clinic's full number, which the notice
    // gives when the list is cut.
    m_countLabel->setText(plainCount(qint64(rows.sorted.size()))
                          + screenText(payments_texts::kPaymentsUnit));
    m_pageLabel->setText(screenText(payments_texts::kPageWord) + plainCount(rows.page)
                         + screenText(payments_texts::kOfWord) + plainCount(rows.pageCount));
    m_next->setEnabled(rows.page < rows.pageCount);
}

// Asks for a day and sets it as the upper or lower bound of the date filter. The picker opens on
// the bound already set, or on today if there is none.
void PaymentsScreen::pickDate(bool to)
{
    const std::optional<Instant> current = to ? m_view.tab.filter.to : m_view.tab.filter.from;
    const Instant initial = current.value_or(container().read(clockProvider)->now());
    const QTimeZone zone = screenZone(container());
    // The picker's limits, given as midnight on 1 January of a Gregorian year in the clinic's
    // zone.
    const auto bound = [&zone](int year) {
        return Instant::fromDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0), zone));
    };
    // The callback runs after this method has returned, so it captures `zone` and `to` by value.
    // `bound` may hold a reference to `zone` because it is used only while the arguments are made.
    run(showJalaliDatePicker(this, initial, bound(2020), bound(2100)),
        [this, to, zone](const std::optional<QDate> &day) {
            // Closing the picker without a day leaves the filter as it was.
            if (!day)
                return;
            // Copied when the answer arrives and not when the picker opened, so changes made to
            // the tab in between aren't undone.
            PaymentsTabState next = m_view.tab;
            if (to) {
                // The upper bound is the last millisecond of the day and the lower one its first
                // moment. Picking the same day for both therefore spans that whole day, 00:00 to
                // 23:59:59.999 in the clinic's zone.
                next.filter.to
                    = Instant::fromDateTime(QDateTime(*day, QTime(23, 59, 59, 999), zone));
            } else {
                next.filter.from = Instant::fromDateTime(QDateTime(*day, QTime(0, 0), zone));
            }
            next.page = 1;
            changeTab(next);
        });
}

// Prints the payments under the current filter and order, across all pages. A preview is refused,
// since its rows are just the start of the list and a report from it would be incomplete.
void PaymentsScreen::printReconciliation()
{
    const PaymentMirrorPage *page = m_view.list.value();
    if (!page || page->preview)
        return;
    const PaymentsTabRows rows = paymentsTabRows(*page, m_view.tab);
    if (rows.sorted.empty())
        return;
    // `sorted` points into the list held by m_view, which a later render() can replace while
    // printing is still under way. The print job is therefore given its own copies.
    std::vector<PaymentListItem> items;
    items.reserve(rows.sorted.size());
    for (const PaymentListItem *item : rows.sorted)
        items.push_back(*item);
    run(
        printPaymentReconciliation(container().read(privatePrintServiceProvider),
                                   std::move(items),
                                   m_view.clinic.clinicName,
                                   page->totalCount,
                                   page->truncated,
                                   m_view.clinic.currency,
                                   container().read(clockProvider)->now()),
        [this](const QString &) {
            DeskToast::notify(this,
                              QString(),
                              screenText(payments_texts::kReconciliationPrinted),
                              DeskToastVariant::success);
        },
        [this](std::exception_ptr error) {
            DeskToast::notify(this,
                              deskErrorMessage(error),
                              screenText(payments_texts::kReconciliationFailed),
                              DeskToastVariant::error);
        });
}

// Hands over just the identifier; the panel follows the payment by it, so it doesn't depend on the
// row that was clicked.
void PaymentsScreen::openPayment(const QString &id)
{
    run(openPaymentDetailSlideover(container(), this, id));
}

// Starts in the loading state with an empty column; the body is made by the first render().
PaymentsTodayView::PaymentsTodayView(state::ProviderContainer &container, QWidget *parent)
    : DeskScreen(container, parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 8, 0, 0);
    m_data.today = PaymentsToday::loading();
    // The day's cards took the colours of the theme they were built in: a switch builds them again.
    deskFollowTheme(this, [this] {
        // Before the first render there is no body to recolour, and the one built later takes the
        // theme of that time.
        if (m_rendered)
            rebuild();
    });
}

// Reads the day's payments, the clinic and the clock, draws them, then listens. The clock is read
// again whenever the day's payments change, so the date in the heading moves along with them; a
// change of clinic keeps the time already held.
void PaymentsTodayView::bind()
{
    PaymentsTodayData data = m_data;
    data.today = container().read(paymentsTodayProvider);
    if (const auto *clinic = container().read(paymentClinicContextProvider).value())
        data.clinic = *clinic;
    data.now = container().read(clockProvider)->now();
    render(data);
    listen(paymentsTodayProvider, [this] {
        PaymentsTodayData changed = m_data;
        changed.today = container().read(paymentsTodayProvider);
        changed.now = container().read(clockProvider)->now();
        render(changed);
    });
    listen(paymentClinicContextProvider, [this](const auto &next) {
        if (!next.value())
            return;
        PaymentsTodayData changed = m_data;
        changed.clinic = *next.value();
        render(changed);
    });
}

// Skips equal data after the first time. Any difference rebuilds the whole body, so the scrolled
// view has no widgets to be updated one by one.
void PaymentsTodayView::render(const PaymentsTodayData &data)
{
    if (m_rendered && data == m_data)
        return;
    m_rendered = true;
    m_data = data;
    rebuild();
}

// One entry for each method card, in the order shown, as the label, a bar and the grouped sum. It
// is empty while the day is loading or has failed, because rebuild() clears it first.
QStringList PaymentsTodayView::methodCards() const
{
    return m_cards;
}

// Discards the old body and builds the one for m_data: a loading or failure card when there is no
// list, otherwise the heading with the total, the method cards and the transactions.
void PaymentsTodayView::rebuild()
{
    if (m_content) {
        m_column->removeWidget(m_content);
        // Deleted later and not at once, because the refresh and retry buttons live inside this
        // body and a rebuild may follow from their own click.
        m_content->deleteLater();
    }
    // These pointed into the body just discarded. They are cleared up front because the branches
    // below set just some of them: while loading, for example, all four stay null.
    m_table = nullptr;
    m_refresh = nullptr;
    m_total = nullptr;
    m_statePanel = nullptr;
    m_cards.clear();
    m_content = new QWidget(this);
    m_column->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const DeskColors colors(this);
    const AppThemeData &theme = AppTheme::current();
    const QString currency = m_data.clinic.currency;

    const std::vector<PaymentListItem> *items = m_data.today.value();
    // An error counts here only when there is no list to show; with a list at hand the payments
    // are drawn.
    if (!items) {
        if (m_data.today.hasError()) {
            // Retry refreshes the provider of the full list, the same one the list tab and the
            // refresh button below use.
            m_statePanel = DeskErrorState::fetch(
                [this] { container().notifier(paymentsListProvider).refresh(); },
                screenText(payments_texts::kTodayFailed),
                m_content);
            column->addWidget(m_statePanel);
        } else {
            column->addWidget(new DeskCard(new DeskTableLoading, QMargins(0, 0, 0, 0)));
        }
        column->addStretch(1);
        return;
    }

    auto *heading = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(deskPlainLabel(screenText(payments_texts::kTabToday),
                                     deskStyleAt(theme.titleMedium, 18, 700),
                                     colors.deskTextStrong(),
                                     m_content));
    // The date comes from the stored time and not from the clock, so a rebuild for a new theme
    // shows the same day as before.
    QLabel *date = deskPlainLabel(PersianDateTime::jalaliDate(m_data.now),
                                  deskStyleAt(theme.bodySmall, 12, 500),
                                  colors.deskTextMuted(),
                                  m_content);
    date->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    titles->addWidget(date);
    heading->addLayout(titles, 1);
    const std::optional<qint64> total = paymentsGrandTotal(*items);
    // Same rule as on the list tab: a missing total is shown, while zero or less gets no badge.
    if (!total || *total > 0) {
        m_total = deskPlainLabel(MoneyFormat::sum(total, currency),
                                 deskStyleAt(theme.labelMedium, 13, 700),
                                 colors.deskSuccess(),
                                 m_content);
        m_total->setLayoutDirection(Qt::LeftToRight);
        m_total->setStyleSheet(
            QStringLiteral("QLabel{background:%1;border-radius:8px;padding:6px 10px;}")
                .arg(colors.deskSuccessBg().name(QColor::HexArgb)));
        heading->addWidget(m_total, 0, Qt::AlignVCenter);
    }
    auto *refresh = new DeskGlyphButton(NvGlyphId::Refresh, QString(), 18, m_content);
    refresh->setToolTip(screenText(payments_texts::kRefresh));
    refresh->setAccessibleName(refresh->toolTip());
    refresh->setColor(colors.deskTextMuted());
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        container().notifier(paymentsListProvider).refresh();
    });
    m_refresh = refresh;
    heading->addWidget(hostedGlyphButton(refresh), 0, Qt::AlignVCenter);
    column->addLayout(heading);

    const PaymentMethodTotals totals = paymentsMethodTotals(*items);
    if (!totals.empty()) {
        auto *cards = new QHBoxLayout;
        cards->setSpacing(12);
        for (const auto &[method, sum] : totals) {
            // A code the vocabulary doesn't know has no entry, so the card falls back to the cash
            // glyph.
            const PaymentMethodMeta *meta = paymentMethodMeta(method);
            auto *card = new QWidget;
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(0, 0, 0, 0);
            auto *top = new QHBoxLayout;
            auto *glyph
                = new DeskGlyphButton(meta ? meta->glyph : NvGlyphId::Cash, QString(), 16, card);
            glyph->setColor(colors.deskTextMuted());
            // The glyph is a button used as a picture; without focus it is skipped when moving
            // through the page with the keyboard.
            glyph->setFocusPolicy(Qt::NoFocus);
            top->addWidget(hostedGlyphButton(glyph));
            // Payments without a method still get a card, under a label of their own.
            const QString label
                = method.isEmpty() ? screenText(payments_texts::kNone) : paymentMethodLabel(method);
            top->addWidget(
                deskPlainLabel(
                    label, deskStyleAt(theme.labelMedium, 13, 600), colors.deskTextBody(), card),
                1);
            cardColumn->addLayout(top);
            auto *amount = new QLabel(card);
            amount->setLayoutDirection(Qt::LeftToRight);
            amount->setTextFormat(Qt::RichText);
            // The three values are filled in by a single arg() call, so a percent sign inside one
            // of them isn't taken for a placeholder.
            amount->setText(QStringLiteral("<span style='font-size:17px;font-weight:700'>%1</span>"
                                           "<span style='font-size:11px;color:%2'> %3</span>")
                                .arg(MoneyFormat::groupedSum(sum),
                                     colors.deskTextMuted().name(),
                                     moneyUnitWord(currency)));
            cardColumn->addWidget(amount);
            auto *frame = new DeskCard(card, QMargins(14, 10, 14, 10));
            frame->setMinimumWidth(148);
            cards->addWidget(frame);
            m_cards << label + QLatin1Char('|') + MoneyFormat::groupedSum(sum);
        }
        cards->addStretch(1);
        column->addLayout(cards);
    }

    auto *transactions = new QWidget;
    auto *list = new QVBoxLayout(transactions);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    list->addWidget(deskPlainLabel(screenText(payments_texts::kTransactions),
                                   deskStyleAt(theme.titleMedium, 15, 700),
                                   colors.deskTextStrong(),
                                   transactions));
    if (items->empty()) {
        DeskStateBody::Content content;
        content.title = screenText(payments_texts::kTodayEmptyTitle);
        content.message = screenText(payments_texts::kTodayEmptyMessage);
        content.glyph = NvGlyphId::Cash;
        content.tone = DeskStateTone::brand;
        m_statePanel = new DeskEmptyState(content, transactions);
        list->addWidget(m_statePanel);
    } else {
        m_table = new DeskTable<PaymentListItem>(
            buildPaymentColumns(true, currency, this),
            [this](const PaymentListItem &item) {
                run(openPaymentDetailSlideover(container(), this, item.id));
            },
            transactions);
        m_table->setRows(*items);
        // Room for the header and the rows, up to a limit: 3 payments give 56 + 132 = 188, 10 give
        // 496, and 11 would give 540 but are held at 520. The int cast keeps both arguments of
        // std::min the same type.
        m_table->setMinimumHeight(std::min(520, 56 + 44 * int(items->size())));
        list->addWidget(m_table, 1);
    }
    column->addWidget(new DeskCard(transactions, QMargins(16, 14, 16, 14)), 1);
}

}  // namespace navira
