// Multi-line text boxes lay their lines from the start of their own direction: the right in the
// right-to-left desk, a Persian line and a Latin one alike; the left in a left-to-right box; and
// they follow a change of direction. A one-line field, empty, holds its caret at the same start.
#include "core/widgets/desk_text_box_alignment.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace navira {
namespace {

class DeskTextBoxAlignmentTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        DeskTextBoxAlignment::install();
    }
};

// The first line's left and right edges inside the box, and the width of its text area.
struct LinePlace
{
    qreal left = 0;
    qreal right = 0;
    qreal width = 0;
    // A line's place may or may not count the document's margin in.
    qreal slack = 0;
};

template<typename Box>
LinePlace firstLine(Box *box)
{
    QApplication::processEvents();
    const QTextBlock block = box->document()->firstBlock();
    const QRectF line = block.layout()->lineAt(0).naturalTextRect();
    const qreal margin = box->document()->documentMargin();
    return {line.left(), line.right(), box->viewport()->width() - 2 * margin, margin};
}

TEST_F(DeskTextBoxAlignmentTest, LinesStartAtTheBoxsOwnStart)
{
    struct Case
    {
        const char *name;
        Qt::LayoutDirection direction;
        QString text;
    };
    const Case cases[] = {
        {"persian in the desk", Qt::RightToLeft, QStringLiteral("کلید نزد نگهبان است")},
        {"latin in the desk", Qt::RightToLeft, QStringLiteral("Call back at 10")},
        {"latin in a left-to-right box", Qt::LeftToRight, QStringLiteral("Call back at 10")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setLayoutDirection(c.direction);
        window.resize(420, 260);
        auto *column = new QVBoxLayout(&window);
        auto *plain = new QPlainTextEdit(&window);
        auto *rich = new QTextEdit(&window);
        column->addWidget(plain);
        column->addWidget(rich);
        window.show();
        plain->setPlainText(c.text);
        rich->setPlainText(c.text);
        for (const LinePlace line : {firstLine(plain), firstLine(rich)}) {
            if (c.direction == Qt::RightToLeft) {
                EXPECT_GT(line.left, line.width / 2);
                EXPECT_NEAR(line.right, line.width, line.slack + 2);
            } else {
                EXPECT_LT(line.right, line.width / 2);
                EXPECT_NEAR(line.left, 0.0, line.slack + 2);
            }
        }
    }
}

TEST_F(DeskTextBoxAlignmentTest, ABoxFollowsAChangeOfDirection)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(420, 160);
    auto *column = new QVBoxLayout(&window);
    auto *note = new QPlainTextEdit(&window);
    column->addWidget(note);
    window.show();
    note->setPlainText(QStringLiteral("یادداشت"));
    LinePlace line = firstLine(note);
    EXPECT_GT(line.left, line.width / 2);
    note->setLayoutDirection(Qt::LeftToRight);
    line = firstLine(note);
    EXPECT_LT(line.right, line.width / 2);
}

// The caret of an empty one-line field, where its paint puts it: the darkest column of the field.
int caretColumn(QLineEdit *field)
{
    QApplication::processEvents();
    const QImage image = field->grab().toImage();
    int best = -1;
    int bestCount = 0;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += qGray(image.pixel(x, y)) < 80 ? 1 : 0;
        if (count > bestCount) {
            best = x;
            bestCount = count;
        }
    }
    return best;
}

// An empty one-line field (a reason box) holds its caret at the start of its direction: the right
// in the desk, whatever the keyboard's language; a field laid out left to right (a number) keeps
// it at the left, and a centred one (a PIN cell) stays centred.
TEST_F(DeskTextBoxAlignmentTest, AnEmptyOneLineFieldHoldsItsCaretAtItsStart)
{
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(420, 200);
    auto *column = new QVBoxLayout(&window);
    auto *reason = new QLineEdit(&window);
    reason->setPlaceholderText(QStringLiteral("مثلاً: دستی ثبت شد"));
    auto *number = new QLineEdit(&window);
    number->setLayoutDirection(Qt::LeftToRight);
    auto *cell = new QLineEdit(&window);
    cell->setAlignment(Qt::AlignCenter);
    column->addWidget(reason);
    column->addWidget(number);
    column->addWidget(cell);
    window.show();

    reason->setFocus();
    EXPECT_GT(caretColumn(reason), reason->width() * 3 / 4) << "the caret stands at the right";
    number->setFocus();
    EXPECT_LT(caretColumn(number), number->width() / 4);
    EXPECT_EQ(cell->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Turned left to right, the reason box starts at the left; back, at the right again.
    reason->setLayoutDirection(Qt::LeftToRight);
    reason->setFocus();
    EXPECT_LT(caretColumn(reason), reason->width() / 4);
    reason->setLayoutDirection(Qt::RightToLeft);
    EXPECT_GT(caretColumn(reason), reason->width() * 3 / 4);
}

}  // namespace
}  // namespace navira
