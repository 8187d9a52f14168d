/*
 * Puts the appointment dialog kit through mouse clicks, geometry checks and theme changes on a
 * sample dialog laid over a host window. The fixture's open() builds that dialog, attaches a close
 * handler and moves the test's time on; the handler leaves the outcome in closed and result, which
 * the tests read after a click. A host window must be shown first, since the dialog opens over it.
 * The tests also reach into the dialog through its public pointers to compare positions, colours
 * and enabled states.
 */
#include "features/schedule/presentation/appt_dialog_kit.h"

#include "core/screen/desk_overlay_screen.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_progress_ring.h"
#include "features/schedule/booking_time_texts.h"
#include "support/focus_marks.h"
#include "support/screen/desk_screen_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace navira {
namespace {

// A dialog built on the kit as the appointment dialogs build theirs.
class KitDialog : public DeskOverlayScreen
{
public:
    KitDialog(state::ProviderContainer &container,
              std::optional<QString> subtitle,
              int bodyHeight,
              bool withPrimary,
              bool busy)
        : DeskOverlayScreen(container)
    {
        // The layout is installed on body from the start, so each widget added to it becomes
        // body's child and is destroyed with it.
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ApptFieldLabel(QStringLiteral("علت لغو"), true));
        chip = new ApptChoiceChip(QStringLiteral("درخواست مراجع"), false);
        column->addWidget(chip);
        field = new QLineEdit;
        apptInputDecoration(field, QStringLiteral("توضیح کوتاه…"));
        column->addWidget(field);
        auto *tall = new QWidget;
        // An empty widget sets how tall the body gets: 1200 overflows a 500 high window, 300 fits
        // into an 800 high one. The real body is taller than this figure by the label, the chip,
        // the field and the spacing.
        tall->setMinimumHeight(bodyHeight);
        column->addWidget(tall);
        // Without a primary action the footer gets an empty std::function rather than one that
        // does nothing, and the footer then keeps its primary button disabled.
        footer = new ApptDialogFooter(QStringLiteral("لغو نوبت"),
                                      withPrimary ? std::function<void()>([this] {
                                          ++primaryPresses;
                                          // The value given here is what the close handler
                                          // receives; cancel and the close button deliver an
                                          // invalid QVariant instead, which is how a caller tells
                                          // the two apart.
                                          closeOverlay(QStringLiteral("done"));
                                      })
                                                  : std::function<void()>(),
                                      kApptTeal,
                                      booking_time_texts::kCancel,
                                      busy);
        shell = new ApptDialogShell(QStringLiteral("لغو نوبت"), subtitle, body, kApptDialogWidth);
        shell->setFooter(footer);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shell);
    }

    ApptDialogShell *shell = nullptr;
    ApptDialogFooter *footer = nullptr;
    ApptChoiceChip *chip = nullptr;
    QLineEdit *field = nullptr;
    int primaryPresses = 0;
};

class ApptDialogKitTest : public ::testing::Test
{
public:
    // The window goes first, in the destructor's body, while every member is still alive. Left to
    // member destruction, container, result and closed would be gone before ui, though dialogs
    // hold a reference to the container and the close handler writes to the other two.
    ~ApptDialogKitTest() override { ui.closeWindow(); }

    // Returns the open dialog after 600 ms of test time, so clicks and measurements meet it
    // settled. It does not clear closed, so a test that opens a second dialog and checks the flag
    // again resets it itself.
    KitDialog *open(std::optional<QString> subtitle = std::nullopt,
                    int bodyHeight = 40,
                    bool withPrimary = true,
                    bool busy = false)
    {
        auto *dialog = new KitDialog(container, subtitle, bodyHeight, withPrimary, busy);
        DeskOverlayRoute *route = dialog->openDialog(ui.window(), kApptDialogBarrier);
        route->onClosed([this](const QVariant &result) {
            closed = true;
            // The parameter hides the member of the same name, hence the explicit this.
            this->result = result;
        });
        ui.settle();
        ui.advanceMs(600);
        return dialog;
    }

    testing::DeskScreenFixture ui;
    state::ProviderContainer container;
    bool closed = false;
    QVariant result;
};

TEST_F(ApptDialogKitTest, TheCloseButtonAndCancelYieldNoResult)
{
    ui.show(new QWidget);
    KitDialog *dialog = open();
    EXPECT_EQ(dialog->shell->closeButton()->accessibleName(), booking_time_texts::kClose);
    QTest::mouseClick(dialog->shell->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.isValid());

    // Without this reset, a second dialog that never reported its closing would still pass on the
    // flag left by the first.
    closed = false;
    dialog = open();
    QTest::mouseClick(dialog->footer->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.isValid());

    closed = false;
    dialog = open();
    QTest::mouseClick(dialog->footer->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_EQ(result.toString(), QStringLiteral("done"));
}

TEST_F(ApptDialogKitTest, AFooterWithoutCallbackIgnoresThePrimaryButCancelStillCloses)
{
    ui.show(new QWidget);
    KitDialog *dialog = open(std::nullopt, 40, false);
    EXPECT_FALSE(dialog->footer->primaryButton()->isEnabled());
    QTest::mouseClick(dialog->footer->primaryButton(), Qt::LeftButton);
    EXPECT_FALSE(closed);
    // The count lives in the dialog, so it is read while the dialog is still open, before cancel
    // closes it.
    EXPECT_EQ(dialog->primaryPresses, 0);
    QTest::mouseClick(dialog->footer->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

TEST_F(ApptDialogKitTest, ABusyFooterShowsTheSpinnerAndIgnoresCancel)
{
    ui.show(new QWidget);
    KitDialog *dialog = open(std::nullopt, 40, false, true);
    EXPECT_TRUE(dialog->footer->isBusy());
    EXPECT_FALSE(dialog->footer->cancelButton()->isEnabled());
    const auto *spinner = dialog->footer->primaryButton()->findChild<DeskProgressRing *>();
    // An assert, not an expect, because the spinner is dereferenced from here on.
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisible());
    QTest::mouseClick(dialog->footer->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(closed);

    // The same spinner pointer is read after the footer leaves its busy state, so setBusy(false)
    // has to hide the ring and not delete it.
    dialog->footer->setBusy(false);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(dialog->footer->cancelButton()->isEnabled());
}

TEST_F(ApptDialogKitTest, TheSubtitleIsShownOnlyWhenGiven)
{
    ui.show(new QWidget);
    KitDialog *plain = open();
    EXPECT_FALSE(plain->shell->hasSubtitle());
    // Only direct children count: the body's field caption lies deeper and would otherwise be
    // found too. The one label left is the title.
    EXPECT_EQ(plain->shell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly).size(),
              1);
    QTest::mouseClick(plain->shell->closeButton(), Qt::LeftButton);
    KitDialog *withSubtitle = open(QStringLiteral("سارا احمدی، ۱۰:۳۰"));
    EXPECT_TRUE(withSubtitle->shell->hasSubtitle());
}

TEST_F(ApptDialogKitTest, ATallBodyScrollsWhileTheHeaderAndTheFooterStay)
{
    ui.show(new QWidget, {1000, 500});
    KitDialog *dialog = open(std::nullopt, 1200);
    QScrollArea *scroll = dialog->shell->scrollArea();
    EXPECT_LE(dialog->shell->height(), 500);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // Positions are taken in the shell's own coordinates, so they compare the layout inside the
    // frame wherever the dialog stands in the window.
    const QPoint headerAt = dialog->shell->closeButton()->mapTo(dialog->shell, QPoint());
    // The footer stands under the body, whole inside the frame, at the top of the scroll as at
    // its end.
    QAbstractButton *primary = dialog->footer->primaryButton();
    const QRect footerAt(primary->mapTo(dialog->shell, QPoint()), primary->size());
    EXPECT_TRUE(dialog->shell->rect().contains(footerAt));
    // A button inside the scroll area would travel with the content, so the footer must lie
    // outside it.
    EXPECT_FALSE(scroll->isAncestorOf(primary));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(dialog->shell->closeButton()->mapTo(dialog->shell, QPoint()), headerAt);
    EXPECT_EQ(primary->mapTo(dialog->shell, QPoint()), footerAt.topLeft());
    EXPECT_LE(dialog->shell->width(), int(kApptDialogWidth));
}

// A body that fits is shown whole, nothing to scroll, with the footer under it.
TEST_F(ApptDialogKitTest, ABodyThatFitsIsShownWholeAboveTheFooter)
{
    ui.show(new QWidget, {1000, 800});
    KitDialog *dialog = open(std::nullopt, 300);
    QScrollArea *scroll = dialog->shell->scrollArea();
    // A maximum of 0 means the scroll bar has no range. On failure the heights and size hints
    // printed here show which part took the room.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
        << "body " << dialog->shell->body()->height() << " in " << scroll->viewport()->height()
        << ", shell " << dialog->shell->height() << " hint " << dialog->shell->sizeHint().height()
        << " hfw " << dialog->heightForWidth(dialog->width()) << " footer "
        << dialog->footer->height() << " hint " << dialog->footer->sizeHint().height();
    const QRect below(dialog->footer->mapTo(dialog->shell, QPoint()), dialog->footer->size());
    // QRect::bottom() is the last row inside the rectangle: a scroll area at 60 with height 400
    // ends at 459, and a footer right under it starts at 460.
    EXPECT_GE(below.top(), scroll->geometry().bottom());
}

TEST_F(ApptDialogKitTest, TheChipOnlyReportsAndShowsWhatTheDialogSets)
{
    ui.show(new QWidget);
    KitDialog *dialog = open();
    int taps = 0;
    QObject::connect(dialog->chip, &QAbstractButton::clicked, dialog, [&taps] { ++taps; });
    QTest::mouseClick(dialog->chip, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // A click leaves the chip's look alone; the selection changes only when the owner calls
    // setSelected, so a dialog must answer clicked itself.
    EXPECT_FALSE(dialog->chip->isSelected());
    dialog->chip->setSelected(true);
    EXPECT_TRUE(dialog->chip->isSelected());
    EXPECT_EQ(dialog->field->placeholderText(), QStringLiteral("توضیح کوتاه…"));
}

// A chip and the footer's button taken by Tab, in either theme, chosen or not: the ring stands
// around the label, never over its letters.
TEST_F(ApptDialogKitTest, TheFocusRingOfAChipAndTheFooterButtonKeepsOffTheirLabels)
{
    ui.show(new QWidget);
    for (const bool dark : {false, true}) {
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        KitDialog *dialog = open();
        for (const bool chosen : {false, true}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (chosen ? " chosen" : ""));
            dialog->chip->setSelected(chosen);
            ui.advanceMs(600);
            for (QAbstractButton *button :
                 {static_cast<QAbstractButton *>(dialog->chip), dialog->footer->primaryButton()}) {
                const QRect text = testing::textBoxIn(
                    button->rect(), Qt::AlignCenter, button->text(), button->font());
                EXPECT_TRUE(testing::focusMarksWithin(button, text).isEmpty())
                    << button->text().toStdString();
                // The counterpart of the check above: with no ring drawn at all, the label would
                // be clear of marks as well.
                EXPECT_FALSE(testing::focusMarksWithin(button, button->rect()).isEmpty());
            }
        }
        // The dialog is closed before the next theme is applied, so each pass builds its own under
        // that theme.
        dialog->footer->cancelButton()->click();
        ui.settle();
        ui.advanceMs(600);
    }
    // The last pass leaves the dark theme applied, and the theme outlives this test, so light is
    // put back for the tests after it.
    AppTheme::apply(AppTheme::light());
}

// Built in one theme and switched live to the other: the title and the field's caption take the
// new theme's colours and read on the dialog's surface.
TEST_F(ApptDialogKitTest, TheTitleAndCaptionsReadAfterALiveThemeSwitch)
{
    ui.show(new QWidget);
    // The flag names the theme switched to, so the dialog is built in the opposite one: true
    // builds in light and then goes dark.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "switched to dark" : "switched to light");
        AppTheme::apply(dark ? AppTheme::light() : AppTheme::dark());
        KitDialog *dialog = open(QStringLiteral("مریم احمدی"));
        AppTheme::apply(dark ? AppTheme::dark() : AppTheme::light());
        ui.settle();
        const QColor surface = DeskColors::forDarkMode(dark).deskSurface();
        int read = 0;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text() != QStringLiteral("لغو نوبت")
                && label->text() != QStringLiteral("علت لغو"))
                continue;
            ++read;
            const QColor ink = label->palette().color(QPalette::WindowText);
            EXPECT_GE(deskContrastRatio(ink, surface), kDeskTextContrast)
                << label->text().toStdString() << " " << ink.name().toStdString();
        }
        // Guards the loop above, which would pass without checking anything if no label matched.
        // The two are the title and the caption; the subtitle is skipped.
        EXPECT_EQ(read, 2);
        dialog->footer->cancelButton()->click();
        ui.settle();
        ui.advanceMs(600);
    }
    AppTheme::apply(AppTheme::light());
}

}  // namespace
}  // namespace navira
