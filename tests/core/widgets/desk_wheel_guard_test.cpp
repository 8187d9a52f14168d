// Drop-downs and spin boxes under a turning wheel: only a focused one changes; an unfocused one
// leaves the wheel to the form around it.
#include "core/widgets/desk_wheel_guard.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace navira {
namespace {

class DeskWheelGuardTest : public DeskWidgetFixture
{
protected:
    void SetUp() override
    {
        DeskWidgetFixture::SetUp();
        DeskWheelGuard::install();
    }

    // One wheel step down over the middle of `target`, as the pointer sends it; whether it was
    // taken.
    static bool wheelDown(QWidget *target)
    {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent wheel(at,
                          target->mapToGlobal(at),
                          QPoint(),
                          QPoint(0, -120),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(target, &wheel);
        return wheel.isAccepted();
    }
};

TEST_F(DeskWheelGuardTest, OnlyAFocusedFieldTakesTheWheel)
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *therapist = new QComboBox(&window);
    therapist->addItems({QStringLiteral("دکتر رضایی"), QStringLiteral("دکتر احمدی")});
    auto *sessions = new QSpinBox(&window);
    sessions->setRange(1, 20);
    sessions->setValue(4);
    auto *other = new QComboBox(&window);
    other->addItem(QStringLiteral("هفتگی"));
    column->addWidget(therapist);
    column->addWidget(sessions);
    column->addWidget(other);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QApplication::processEvents();

    // The wheel gives them no focus either.
    EXPECT_EQ(therapist->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(sessions->focusPolicy(), Qt::StrongFocus);

    // Left unaccepted, so the window system hands the wheel on to the form that scrolls.
    EXPECT_FALSE(wheelDown(therapist));
    EXPECT_FALSE(wheelDown(sessions));
    EXPECT_EQ(therapist->currentIndex(), 0);
    EXPECT_EQ(sessions->value(), 4);

    // Focused, a field takes the wheel as before.
    therapist->setFocus();
    ASSERT_TRUE(therapist->hasFocus());
    wheelDown(therapist);
    EXPECT_EQ(therapist->currentIndex(), 1);
}

}  // namespace
}  // namespace navira
