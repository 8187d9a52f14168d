#pragma once

// The page of "/payments": every payment the workstation knows (the mirror's rows and the
// counter payments still waiting in the outbox) with search, filters, sort and paging, the total
// received in the filter, the reconciliation printout of exactly that list, and a second tab of
// today's payments. Rows open the payment's detail panel.

#include "core/screen/desk_screen.h"
#include "core/widgets/desk_table.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/domain/payment_mirror.h"

#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace navira {

class PaymentsTodayView;

// What the all-payments tab holds while the screen lives.
struct PaymentsTabState
{
    PaymentListFilter filter;
    PaymentSort sort = PaymentSort::newest;
    int page = 1;
    int pageSize = 25;

    bool operator==(const PaymentsTabState &) const = default;
};

struct PaymentsView
{
    state::AsyncValue<PaymentMirrorPage> list;
    PaymentClinicContext clinic;
    PaymentsTabState tab;
    int tabIndex = 0;

    bool operator==(const PaymentsView &) const = default;
};

// What the tab shows of a list page under its state: the sorted list, the clamped page, the page
// count, the page's rows and the total received.
struct PaymentsTabRows
{
    // Pointers into the page the rows were made of.
    std::vector<const PaymentListItem *> sorted;
    int page = 1;
    int pageCount = 1;
    std::vector<PaymentListItem> rows;
    std::optional<qint64> grandTotal = 0;  // none: the sum left the range ("—")
};
PaymentsTabRows paymentsTabRows(const PaymentMirrorPage &page, const PaymentsTabState &state);

class PaymentsScreen : public DeskScreen
{
    Q_OBJECT

public:
    PaymentsScreen(state::ProviderContainer &container,
                   const QString &query,
                   QWidget *parent = nullptr);

    // Follows the payment list, today's payments and the clinic context.
    void bind();
    void render(const PaymentsView &view);
    const PaymentsView &view() const { return m_view; }

    PaymentsTodayView *todayView() const { return m_today; }
    QTabBar *tabs() const { return m_tabs; }
    QLineEdit *searchBox() const { return m_search; }
    DeskTable<PaymentListItem> *table() const { return m_table; }
    QAbstractButton *printButton() const { return m_print; }
    QAbstractButton *previousButton() const { return m_previous; }
    QAbstractButton *nextButton() const { return m_next; }
    QComboBox *stateBox() const { return m_stateBox; }
    QComboBox *methodBox() const { return m_methodBox; }
    QComboBox *sortBox() const { return m_sortBox; }
    QComboBox *pageSizeBox() const { return m_pageSizeBox; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QLabel *countLabel() const { return m_countLabel; }
    QLabel *totalBadge() const { return m_total; }
    QLabel *truncationNotice() const { return m_notice; }
    // The state panel shown in place of the table (empty, no results, failure), or null.
    QWidget *statePanel() const { return m_statePanel; }

private:
    void buildAllTab(QWidget *tab);
    void changeTab(const PaymentsTabState &state);
    void showAllTab(const PaymentsView &view);
    void showStatePanel(QWidget *panel);
    void pickDate(bool to);
    void printReconciliation();
    void openPayment(const QString &id);

    PaymentsView m_view;
    bool m_rendered = false;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    PaymentsTodayView *m_today = nullptr;
    QStackedWidget *m_allContent = nullptr;
    QWidget *m_loadedPage = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_failure = nullptr;
    QWidget *m_toolbar = nullptr;
    QLineEdit *m_search = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_print = nullptr;
    QComboBox *m_stateBox = nullptr;
    QComboBox *m_methodBox = nullptr;
    QComboBox *m_sortBox = nullptr;
    QPushButton *m_fromChip = nullptr;
    QPushButton *m_toChip = nullptr;
    QPushButton *m_fromClear = nullptr;
    QPushButton *m_toClear = nullptr;
    QLabel *m_notice = nullptr;
    QVBoxLayout *m_stateHolder = nullptr;
    QWidget *m_statePanel = nullptr;
    DeskTable<PaymentListItem> *m_table = nullptr;
    QWidget *m_pager = nullptr;
    QComboBox *m_pageSizeBox = nullptr;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;
    QString m_columnsCurrency;
};

// Builds the page (following nothing, so nothing is read) with a page of sample rows, lays it out
// and paints it offscreen once: what the first opening of the page in a process pays besides its
// reads (its texts' fonts and shaping, the style's icons, its table's layout and glyphs), paid
// while the desk idles (DeskFeatureRegistry::addIdleWarmUp).
void warmUpPaymentsScreen(state::ProviderContainer &container);

struct PaymentsTodayData
{
    PaymentsToday today;
    PaymentClinicContext clinic;
    // The clinic clock's now, for the date under the title.
    Instant now;

    bool operator==(const PaymentsTodayData &) const = default;
};

// The today tab: the day's total, its totals per method and the day's transactions.
class PaymentsTodayView : public DeskScreen
{
    Q_OBJECT

public:
    explicit PaymentsTodayView(state::ProviderContainer &container, QWidget *parent = nullptr);

    void bind();
    void render(const PaymentsTodayData &data);
    const PaymentsTodayData &data() const { return m_data; }

    DeskTable<PaymentListItem> *table() const { return m_table; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QLabel *totalBadge() const { return m_total; }
    // The method cards' texts, "label|total" each, in order.
    QStringList methodCards() const;
    QWidget *statePanel() const { return m_statePanel; }

private:
    void rebuild();

    PaymentsTodayData m_data;
    bool m_rendered = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    DeskTable<PaymentListItem> *m_table = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QLabel *m_total = nullptr;
    QWidget *m_statePanel = nullptr;
    QStringList m_cards;
};

}  // namespace navira
