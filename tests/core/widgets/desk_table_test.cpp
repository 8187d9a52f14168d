#include "core/widgets/desk_table.h"

#include "widget_test_support.h"

#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

namespace navira {
namespace {

struct Payment
{
    QString id;
    QString patient;
    QString amount;
};

// Keeps the keys that reach it past the table.
class KeySink : public QWidget
{
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.push_back(event->key()); }
};

class DeskTableTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        m_screen = std::make_unique<KeySink>();
        m_screen->setLayoutDirection(Qt::RightToLeft);
        auto *column = new QVBoxLayout(m_screen.get());
        m_table = new DeskTable<Payment>(
            {{.label = QStringLiteral("شناسه"),
              .cell = [](const Payment &p) { return deskTableText(p.id); },
              .width = 108,
              .ltr = true},
             {.label = QStringLiteral("مراجع"),
              .cell = [](const Payment &p) { return deskTableText(p.patient); },
              .flex = 2},
             {.label = QStringLiteral("مبلغ"),
              .cell =
                  [](const Payment &p) {
                      return deskTableText(p.amount);
                  }}},
            [this](const Payment &p) { m_tapped.push_back(p.id); },
            [](const Payment &p) { return p.id; });
        column->addWidget(m_table);
        m_screen->resize(800, 500);
        m_screen->show();
    }
    void setThreeRows()
    {
        m_table->setRows(
            {{QStringLiteral("P-1"), QStringLiteral("مریم احمدی"), QStringLiteral("۱۲۰٬۰۰۰")},
             {QStringLiteral("P-2"), QStringLiteral("علی رضایی"), QStringLiteral("۸۰٬۰۰۰")},
             {QStringLiteral("P-3"), QStringLiteral("سارا کریمی"), QStringLiteral("۵۰٬۰۰۰")}});
        QCoreApplication::processEvents();
    }
    void sendKey(int key)
    {
        m_table->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(m_table, &press);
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
    sendKey(Qt::Key_Down);
    EXPECT_TRUE(m_tapped.empty());
    EXPECT_EQ(m_screen->keys, std::vector<int>{Qt::Key_Down});
}

TEST_F(DeskTableTest, ArrowsAndEnterOpenTheFirstRowAndClicksOpenTheirOwn)
{
    setThreeRows();
    EXPECT_FALSE(m_table->emptyState()->isVisibleTo(m_table));
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        sendKey(key);
    EXPECT_EQ(m_tapped, std::vector<QString>(4, QStringLiteral("P-1")));
    sendKey(Qt::Key_A);
    EXPECT_EQ(m_screen->keys, std::vector<int>{Qt::Key_A});

    m_screen->setFocus();
    QTest::mouseClick(m_table->rowWidget(2), Qt::LeftButton);
    EXPECT_EQ(m_tapped.back(), QStringLiteral("P-3"));
    EXPECT_TRUE(m_table->hasFocus());
    EXPECT_FALSE(m_table->rowWidget(2)->isChecked());
}

TEST_F(DeskTableTest, FixedAndFlexibleColumnsShareTheWidth)
{
    setThreeRows();
    for (int width : {800, 600}) {
        m_screen->resize(width, 500);
        QCoreApplication::processEvents();
        for (int row : {-1, 0}) {
            QWidget *fixed = m_table->cellBox(row, 0);
            QWidget *two = m_table->cellBox(row, 1);
            QWidget *one = m_table->cellBox(row, 2);
            ASSERT_TRUE(fixed && two && one);
            EXPECT_EQ(fixed->width(), 108);
            EXPECT_NEAR(two->width(), 2 * one->width(), 2);
            // Right to left: the first column stands at the right.
            EXPECT_GT(fixed->x(), two->x());
        }
    }
}

TEST_F(DeskTableTest, RowsKeepTheirWidgetAcrossRebuildsByKey)
{
    setThreeRows();
    DeskTableRow *second = m_table->rowWidget(1);
    m_table->setRows(
        {{QStringLiteral("P-2"), QStringLiteral("علی رضایی"), QStringLiteral("۹۰٬۰۰۰")}});
    EXPECT_EQ(m_table->rowWidget(0), second);
}

TEST_F(DeskTableTest, PageHeaderCountAndSyncBadges)
{
    DeskPageHeader header(QStringLiteral("پرداخت‌ها"), std::nullopt, 12);
    ASSERT_TRUE(header.countBadge());
    EXPECT_EQ(header.countBadge()->text(), QStringLiteral("۱۲ مورد"));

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
        EXPECT_EQ(badge.accessibleName(),
                  QStringLiteral("وضعیت همگام\u200Cسازی: ") + QString::fromUtf8(c.label));
    }
}

}  // namespace
}  // namespace navira
