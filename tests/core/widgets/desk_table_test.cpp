/*
 * Runs a payments table inside a parent widget that records the keys it receives, so a test can
 * tell keys the table used from keys it let pass. Rows go in through setRows, keys go straight to
 * the inner view, and opened rows come back as ids in m_tapped. The tests cover the empty table,
 * movement by keys and mouse, column widths, ten thousand rows, and the header and sync badges.
 * Geometry is read after pending events have run, since the layout settles there.
 */
#include "core/widgets/desk_table.h"

#include "widget_test_support.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace navira {
namespace {

// A row of the test table. The sync state is text, turned into a badge by the fourth column.
struct Payment
{
    QString id;
    QString patient;
    QString amount;
    QString syncState = QStringLiteral("clean");
};

// Keeps the keys that reach it past the table.
class KeySink : public QWidget
{
public:
    // Filled by unaccepted key presses, which Qt passes from the view up through its parents to
    // this widget.
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

// Builds rows whose content follows from the index: ids count from 1, names repeat every four
// rows, and every seventh row from index 0 is pending. Index 9999 thus has id P-10000 and, as 9999
// % 4 is 3, the fourth name; index 7 is pending and shows the local badge.
std::vector<Payment> manyPayments(int count)
{
    static const char *const names[] = {"مریم احمدی", "علی رضایی", "سارا کریمی", "حسین محمدی"};
    std::vector<Payment> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("P-%1").arg(i + 1),
                        QString::fromUtf8(names[i % 4]),
                        QStringLiteral("%1").arg((i + 1) * 1000),
                        i % 7 == 0 ? QStringLiteral("pending") : QStringLiteral("clean")});
    return rows;
}

class DeskTableTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        m_screen = std::make_unique<KeySink>();
        m_screen->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(m_screen.get());
        // Two columns have a fixed width, 108 and 104. The patient column takes two shares of the
        // rest and the amount column, which names no flex, takes one.
        m_table = new DeskTable<Payment>(
            {{.label = QStringLiteral("شناسه"),
              .cell = [](const Payment &p) { return p.id; },
              .width = 108,
              .ltr = true},
             {.label = QStringLiteral("مراجع"),
              .cell = [](const Payment &p) { return p.patient; },
              .flex = 2},
             {.label = QStringLiteral("مبلغ"),
              .cell =
                  [](const Payment &p) {
                      return p.amount;
                  }},
             {.label = QStringLiteral("همگام‌سازی"),
              .cell =
                  [](const Payment &p) {
                      return DeskListCell::badge(DeskSyncBadge::lookOf(p.syncState));
                  },
              .width = 104}},
            [this](const Payment &p) { m_tapped.push_back(p.id); });
        // The layout makes the table a child of m_screen, which then owns it; m_table is a plain
        // pointer and must not be deleted on its own.
        column->addWidget(m_table, 1);
        m_screen->resize(800, 500);
        m_screen->show();
    }
    void setRows(std::vector<Payment> rows)
    {
        // Pending events are run after this, so that callers can read heights, rectangles and
        // scroll positions at once.
        m_table->setRows(std::move(rows));
        QCoreApplication::processEvents();
    }
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Focus is given first, then the event is sent synchronously, so its effects can be
        // checked as soon as this returns. A key the view leaves unaccepted goes on to m_screen.
        view()->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view(), &press);
    }
    DeskListView *view() const { return m_table->view(); }
    // The centre of a row's cell in the viewport.
    QPoint rowPoint(int row, int column = 1) const
    {
        // The rectangle is relative to the viewport and follows the scroll, so a click at this
        // point lands on the row only while the row is in view.
        return view()->visualRect(view()->model()->index(row, column)).center();
    }

    std::unique_ptr<KeySink> m_screen;
    DeskTable<Payment> *m_table = nullptr;
    std::vector<QString> m_tapped;
};

TEST_F(DeskTableTest, EmptyTableShowsTheCompactEmptyStateAndLetsKeysThrough)
{
    EXPECT_EQ(m_table->rowCount(), 0);
    EXPECT_TRUE(m_table->emptyState()->isVisibleTo(m_table));
    EXPECT_EQ(m_table->emptyState()->accessibleName(), QStringLiteral("موردی پیدا نشد"));
    // Only the header stands above the empty state.
    EXPECT_EQ(view()->height(), view()->headerHeight());
    // With no row to move to or open, both keys must stay unaccepted and arrive at the screen in
    // the order sent.
    for (int key : {Qt::Key_Down, Qt::Key_Return})
        sendKey(key);
    EXPECT_TRUE(m_tapped.empty());
    EXPECT_EQ(m_screen->keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Return}));
}

TEST_F(DeskTableTest, KeysMoveTheCurrentRowAndEnterOrAClickOpensIt)
{
    setRows(manyPayments(3));
    EXPECT_FALSE(m_table->emptyState()->isVisibleTo(m_table));
    // The rows take the room the table is given.
    EXPECT_GE(view()->height(), view()->headerHeight() + 3 * view()->rowHeight());
    // The window is 500 high, so three rows must not push the table beyond it.
    EXPECT_LE(m_table->height(), 500);
    // Each step starts from the row the previous one left. Down on the last row, 2, stays there
    // without wrapping, and PageDown from row 0 stops at 2 because three rows are less than a
    // page.
    const struct
    {
        int key;
        int current;
    } steps[] = {{Qt::Key_Down, 1},
                 {Qt::Key_Down, 2},
                 {Qt::Key_Down, 2},
                 {Qt::Key_Up, 1},
                 {Qt::Key_End, 2},
                 {Qt::Key_Home, 0},
                 {Qt::Key_PageDown, 2}};
    // Focus from the keyboard makes the first row current.
    view()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(view()->currentRow(), 0);
    for (const auto &step : steps) {
        sendKey(step.key);
        EXPECT_EQ(view()->currentRow(), step.current) << step.key;
    }
    // PageDown left row 2 current, and index 2 carries the id P-3.
    sendKey(Qt::Key_Return);
    EXPECT_EQ(m_tapped, std::vector<QString>{QStringLiteral("P-3")});
    // Text keys and modified keys belong to the screen.
    sendKey(Qt::Key_A);
    sendKey(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(m_screen->keys, (std::vector<int>{Qt::Key_A, Qt::Key_Down}));
    EXPECT_EQ(view()->currentRow(), 2);

    // Focus is taken away first, so the click comes from outside the table and must still open the
    // row, index 1 or P-2, in one go.
    m_screen->setFocus();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    EXPECT_EQ(m_tapped.back(), QStringLiteral("P-2"));
    // The table keeps no selection.
    EXPECT_TRUE(view()->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(DeskTableTest, FixedAndFlexibleColumnsShareTheWidthFromTheRight)
{
    setRows(manyPayments(3));
    // The second width checks that the shares are worked out again on a resize, while the fixed
    // column stays at 108.
    for (int width : {800, 600}) {
        m_screen->resize(width, 500);
        QCoreApplication::processEvents();
        const QHeaderView *header = view()->horizontalHeader();
        const int viewport = view()->viewport()->width();
        int total = 0;
        for (int c = 0; c < 4; ++c)
            total += header->sectionSize(c);
        // The sections fill the viewport exactly, with no strip left over and nothing to scroll
        // sideways.
        EXPECT_EQ(total, viewport);
        // Fixed columns keep their content width; the flexible ones share the rest 2 to 1.
        const QRect id
            = view()->cellContentRect(view()->visualRect(view()->model()->index(0, 0)), 0);
        EXPECT_EQ(id.width(), 108);
        // A section includes the gap, so the gap is taken off before the shares are compared. The
        // tolerance of 2 allows for whole pixels: 301 split as 200 and 101 compares 200 with 202.
        const int two = header->sectionSize(1) - DeskListView::kCellGap;
        const int one = header->sectionSize(2) - DeskListView::kCellGap;
        EXPECT_NEAR(two, 2 * one, 2);
        // Right to left: the first column stands at the right.
        EXPECT_GT(header->sectionViewportPosition(0), header->sectionViewportPosition(1));
    }
}

TEST_F(DeskTableTest, TenThousandRowsAreCellsOfAModelNotWidgets)
{
    // Counted while the table is empty; the same count after 10000 rows shows that rows create no
    // child widgets.
    const int widgetsBefore = int(m_table->findChildren<QWidget *>().size());
    setRows(manyPayments(10000));
    EXPECT_EQ(m_table->rowCount(), 10000);
    EXPECT_EQ(int(m_table->findChildren<QWidget *>().size()), widgetsBefore);
    const QAbstractItemModel *model = view()->model();
    EXPECT_EQ(model->data(model->index(9999, 0)).toString(), QStringLiteral("P-10000"));
    EXPECT_EQ(model->data(model->index(9999, 1), Qt::AccessibleTextRole).toString(),
              QStringLiteral("حسین محمدی"));
    // The badge's cell reads as its label.
    EXPECT_TRUE(model->data(model->index(7, 3)).toString().endsWith(QStringLiteral("محلی")));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("مراجع"));

    // End goes to the last row and scrolls it into view; a click there opens it.
    sendKey(Qt::Key_End);
    EXPECT_EQ(view()->currentRow(), 9999);
    EXPECT_EQ(view()->verticalScrollBar()->value(), view()->verticalScrollBar()->maximum());
    // End has scrolled the last row into view, so its point can be mapped back to a row and
    // clicked.
    EXPECT_EQ(view()->rowAtPoint(rowPoint(9999)), 9999);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rowPoint(9999));
    EXPECT_EQ(m_tapped, std::vector<QString>{QStringLiteral("P-10000")});
    // A page up must move, but by fewer than 19 rows: the current row ends between 9981 and 9998.
    sendKey(Qt::Key_PageUp);
    EXPECT_LT(view()->currentRow(), 9999);
    EXPECT_GT(view()->currentRow(), 9980);

    // Fewer rows again: the current row stays inside the list.
    setRows(manyPayments(2));
    // The old current row lay far beyond the two rows left. A key press after the change must not
    // carry on from it; index 1 is the highest allowed.
    sendKey(Qt::Key_Down);
    EXPECT_LE(view()->currentRow(), 1);
}

TEST_F(DeskTableTest, PageHeaderCountAndSyncBadges)
{
    DeskPageHeader header(QStringLiteral("پرداخت‌ها"), std::nullopt, 12);
    ASSERT_TRUE(header.countBadge());
    EXPECT_EQ(header.countBadge()->text(), QStringLiteral("۱۲ مورد"));

    // Eight states fall into three labels. A deleted record reads as synced, while a failed or
    // queued one reads as local, like a dirty one.
    const struct
    {
        const char *state;
        const char *label;
    } cases[] = {{"clean", "همگام"},
                 {"synced", "همگام"},
                 {"dirty", "محلی"},
                 {"failed", "محلی"},
                 {"queued", "محلی"},
                 {"conflicted", "نیاز به بررسی"},
                 {"rejected", "نیاز به بررسی"},
                 {"deleted", "همگام"}};
    for (const auto &c : cases) {
        DeskSyncBadge badge(QString::fromUtf8(c.state));
        EXPECT_EQ(badge.look().label, QString::fromUtf8(c.label)) << c.state;
        EXPECT_TRUE(badge.showsDot());
        // The spoken name puts a fixed phrase before the label, so the badge makes sense without
        // its column; the escape is a zero-width non-joiner inside the Persian word.
        EXPECT_EQ(badge.accessibleName(),
                  QStringLiteral("وضعیت همگام\u200Cسازی: ") + QString::fromUtf8(c.label));
    }
}

}  // namespace
}  // namespace navira
