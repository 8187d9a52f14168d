#include "core/widgets/desk_painted_grid.h"

#include "widget_test_support.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

namespace navira {
namespace {

// Three therapist columns of a morning, from the right: x counts from the start side.
std::vector<DeskGridItem> morningItems()
{
    const QColor teal(0x0f, 0x76, 0x6e);
    const QColor amber(0xb4, 0x53, 0x09);
    return {
        {QRect(0, 0, 120, 60),
         QStringLiteral("مریم احمدی"),
         QStringLiteral("۰۹:۰۰ تا ۰۹:۴۵"),
         teal},
        {QRect(0, 80, 120, 60),
         QStringLiteral("علی رضایی"),
         QStringLiteral("۱۰:۰۰ تا ۱۰:۴۵"),
         teal},
        {QRect(130, 0, 120, 60), QStringLiteral("سارا کریمی"), QStringLiteral("۰۹:۰۰"), amber},
        {QRect(130, 200, 120, 60), QStringLiteral("حسین محمدی"), QStringLiteral("۱۲:۰۰"), amber},
        {QRect(260, 40, 120, 60),
         QStringLiteral("زهرا موسوی"),
         QStringLiteral("۰۹:۳۰"),
         teal,
         QStringLiteral("زهرا موسوی، ساعت ۹:۳۰، لغو شده")},
    };
}

class DeskPaintedGridTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        m_grid = std::make_unique<DeskPaintedGrid>();
        m_grid->setLayoutDirection(Qt::RightToLeft);
        m_grid->resize(400, 200);
        m_grid->setItems(morningItems(), QSize(390, 600));
        QObject::connect(m_grid.get(), &DeskPaintedGrid::itemActivated, [this](int index) {
            m_activated.push_back(index);
        });
        m_grid->show();
        QCoreApplication::processEvents();
    }
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        m_grid->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_grid.get(), &press);
        m_lastKeyAccepted = press.isAccepted();
    }
    QPoint centreOf(int index) const { return m_grid->itemViewportRect(index).center(); }

    std::unique_ptr<DeskPaintedGrid> m_grid;
    std::vector<int> m_activated;
    bool m_lastKeyAccepted = false;
};

TEST_F(DeskPaintedGridTest, HitTestingFollowsTheLayoutDirectionAndTheScroll)
{
    const int width = m_grid->viewport()->width();
    // The first column stands at the right edge.
    EXPECT_EQ(m_grid->itemViewportRect(0).right(), width - 1);
    EXPECT_EQ(m_grid->itemViewportRect(2).right(), width - 1 - 130);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_grid->itemAt(centreOf(i)), i) << i;
    // Between two items, and below the first column's items.
    EXPECT_EQ(m_grid->itemAt(QPoint(width - 125, 30)), -1);
    EXPECT_EQ(m_grid->itemAt(QPoint(width - 60, 70)), -1);

    // Scrolled down by 100 pixels, the same point lies on the next item of the column.
    const QPoint firstCentre = centreOf(0);
    m_grid->verticalScrollBar()->setValue(100);
    EXPECT_EQ(m_grid->itemAt(firstCentre), 1);
    EXPECT_EQ(m_grid->itemAt(firstCentre + QPoint(0, 40)), -1);
    EXPECT_EQ(m_grid->itemViewportRect(3).top(), 100);

    // A click activates the item under the pointer and gives it the focus.
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, centreOf(3));
    EXPECT_EQ(m_activated, std::vector<int>{3});
    EXPECT_EQ(m_grid->focusedItem(), 3);
    QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_activated, std::vector<int>{3});
}

TEST_F(DeskPaintedGridTest, ArrowsMoveBetweenItemsOnScreenAndEnterActivates)
{
    const struct
    {
        int key;
        int focused;
    } steps[] = {
        {Qt::Key_Down, 0},   // nothing focused yet: the first item
        {Qt::Key_Down, 1},   // below, in the same column
        {Qt::Key_Left, 2},   // the next column on the left, nearest first
        {Qt::Key_Right, 0},  // back to the right, the item level with it
        {Qt::Key_Up, 0},     // nothing above: the focus stays
        {Qt::Key_End, 4},
        {Qt::Key_Home, 0},
    };
    for (const auto &step : steps) {
        sendKey(step.key);
        EXPECT_TRUE(m_lastKeyAccepted) << step.key;
        EXPECT_EQ(m_grid->focusedItem(), step.focused) << step.key;
    }
    sendKey(Qt::Key_Down);
    sendKey(Qt::Key_Left);
    sendKey(Qt::Key_Down);
    EXPECT_EQ(m_grid->focusedItem(), 3);
    // The item far down the column was scrolled into view.
    EXPECT_TRUE(m_grid->viewport()->rect().contains(m_grid->itemViewportRect(3)));
    sendKey(Qt::Key_Return);
    sendKey(Qt::Key_Space);
    EXPECT_EQ(m_activated, (std::vector<int>{3, 3}));
    // Keys the grid does not use go on to the screen.
    sendKey(Qt::Key_A);
    EXPECT_FALSE(m_lastKeyAccepted);
    sendKey(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FALSE(m_lastKeyAccepted);
    EXPECT_EQ(m_grid->focusedItem(), 3);
}

TEST_F(DeskPaintedGridTest, EachItemIsAnAccessibleListItemWithItsName)
{
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(m_grid.get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->role(), QAccessible::List);
    ASSERT_EQ(grid->childCount(), 5);
    const QString names[] = {QStringLiteral("مریم احمدی، ۰۹:۰۰ تا ۰۹:۴۵"),
                             QStringLiteral("علی رضایی، ۱۰:۰۰ تا ۱۰:۴۵"),
                             QStringLiteral("سارا کریمی، ۰۹:۰۰"),
                             QStringLiteral("حسین محمدی، ۱۲:۰۰"),
                             QStringLiteral("زهرا موسوی، ساعت ۹:۳۰، لغو شده")};
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface *item = grid->child(i);
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->role(), QAccessible::ListItem);
        EXPECT_EQ(item->text(QAccessible::Name), names[i]);
        EXPECT_EQ(item->parent(), grid);
        EXPECT_EQ(grid->indexOfChild(item), i);
        // One interface per item, the same each time it is asked for.
        EXPECT_EQ(grid->child(i), item);
        EXPECT_EQ(item->rect().center(), m_grid->viewport()->mapToGlobal(centreOf(i)));
    }
    // Where a screen reader points, and what has the focus.
    const QPoint pointed = grid->child(2)->rect().center();
    EXPECT_EQ(grid->childAt(pointed.x(), pointed.y()), grid->child(2));
    EXPECT_EQ(grid->focusChild(), nullptr);
    m_grid->setFocus();
    sendKey(Qt::Key_Down);
    sendKey(Qt::Key_Down);
    EXPECT_EQ(grid->focusChild(), grid->child(1));
    EXPECT_TRUE(grid->child(1)->state().focused);
    EXPECT_FALSE(grid->child(0)->state().focused);
    // The item below the visible part is off screen.
    EXPECT_TRUE(grid->child(3)->state().offscreen);

    // New items: the list speaks of those only.
    m_grid->setItems({morningItems()[4]}, QSize(390, 100));
    ASSERT_EQ(grid->childCount(), 1);
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), names[4]);
    EXPECT_EQ(grid->child(1), nullptr);
}

}  // namespace
}  // namespace navira
