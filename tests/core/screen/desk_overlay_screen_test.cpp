/*
 * Checks where the results of an overlay's work go while it is open, while its exit still shows
 * it, and how a submission drives the form. NoteOverlay starts its work through run(), runSubmit()
 * and listen() and stores what reaches it in plain members. A ManualGate holds a task back until
 * the test opens or fails it, so the test itself sets the order of closing and finishing. Failures
 * are read from the toast sink that SetUp installs in the container before an overlay is built.
 */
#include "core/screen/desk_overlay_screen.h"
#include "core/errors/desk_exception.h"
#include "core/forms/desk_submit_button.h"
#include "support/manual_gate.h"
#include "support/screen/desk_screen_fixture.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

namespace navira {
namespace {

using testing::DeskScreenFixture;
using testing::ManualGate;

const state::NotifierProvider<state::StateController<int>> overlayCounterProvider{
    "overlayCounterProvider", [](state::Ref &) {
        return std::make_unique<state::StateController<int>>(0);
    }};

// Makes a task out of a gate, as run() and runSubmit() are given tasks. The coroutine holds a bare
// pointer, so the gate must live until the task has finished waiting on it.
QCoro::Task<QString> overlayAwait(ManualGate<QString> *gate)
{
    co_return co_await *gate;
}

// Content as a feature writes it: it follows a notifier, loads through run() and submits a form
// through runSubmit().
class NoteOverlay final : public DeskOverlayScreen
{
public:
    explicit NoteOverlay(state::ProviderContainer &container) : DeskOverlayScreen(container)
    {
        auto *column = new QVBoxLayout(this);
        form = new DeskForm(this);
        form->addField(QStringLiteral("یادداشت روز"));
        column->addWidget(form);
        auto *save = new DeskSubmitButton(QStringLiteral("ذخیره"), "filled", this);
        // Links the button to the form, so that the button turns busy together with it during a
        // submission.
        form->setSubmitButton(save);
        column->addWidget(save);
        // The current value is not reported on subscribing. The check for an empty list after a
        // late change relies on that.
        listen(overlayCounterProvider, [this](int value) { counts.push_back(value); });
        resize(420, 240);
    }
    using DeskOverlayScreen::run;
    using DeskOverlayScreen::runSubmit;

    void load(ManualGate<QString> *gate)
    {
        // Appends instead of assigning, so a result delivered twice would show up as two entries.
        run(overlayAwait(gate), [this](QString text) { shown.push_back(text); });
    }
    void save(ManualGate<QString> *gate)
    {
        // Puts the answer on the form as its error, which gives the tests a visible trace of
        // whether the callback ran.
        runSubmit(form, overlayAwait(gate), [this](QString answer) { form->setError(answer); });
    }

    // Owned by the overlay as its child widget, so it must not be read once the overlay is
    // deleted.
    DeskForm *form = nullptr;
    std::vector<QString> shown;
    std::vector<int> counts;
};

class DeskOverlayScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.installToastSink(container);
        ui.show(new QWidget, {1000, 700});
    }

    DeskScreenFixture ui;
    state::ProviderContainer container;
};

TEST_F(DeskOverlayScreenTest, AFailingTaskShowsAToastAndAResultReachesTheOpenOverlay)
{
    struct Case
    {
        const char *name;
        bool panel;
    };
    for (const Case c : {Case{"dialog", false}, Case{"panel", true}}) {
        SCOPED_TRACE(c.name);
        // Both rounds share the sink and the whole message list is compared, so a toast left from
        // the dialog would fail the panel.
        ui.toasts->errors.clear();
        auto *overlay = new NoteOverlay(container);
        DeskOverlayRoute *route
            = c.panel ? overlay->openPanel(ui.window(), QStringLiteral("یادداشت روز"))
                      : overlay->openDialog(ui.window());
        ASSERT_TRUE(route);
        ui.settle();
        EXPECT_EQ(overlay->route(), route);
        EXPECT_EQ(route->kind(),
                  c.panel ? DeskOverlayRoute::Kind::panel : DeskOverlayRoute::Kind::dialog);

        ManualGate<QString> loaded;
        overlay->load(&loaded);
        // No event loop turn follows before the check, so the result has to reach the overlay
        // before open() returns.
        loaded.open(QStringLiteral("کلید اتاق ۲ نزد منشی است"));
        EXPECT_EQ(overlay->shown, std::vector<QString>{QStringLiteral("کلید اتاق ۲ نزد منشی است")});

        ManualGate<QString> failing;
        overlay->load(&failing);
        failing.fail(
            std::make_exception_ptr(DeskStateException(QStringLiteral("یادداشت پیدا نشد"))));
        EXPECT_EQ(ui.toasts->messages(), std::vector<QString>{QStringLiteral("یادداشت پیدا نشد")});
        // A failed load is reported but leaves the overlay open, so the round has to close it
        // itself.
        EXPECT_FALSE(overlay->isClosed());
        overlay->closeOverlay();
        ui.settle();
    }
}

TEST_F(DeskOverlayScreenTest, WorkFinishingAfterTheOverlayClosedDoesNotTouchIt)
{
    // However the overlay closes, and while its exit animation still shows it.
    const struct
    {
        const char *name;
        std::function<void(NoteOverlay *)> close;
    } cases[] = {
        {"its own answer",
         [](NoteOverlay *o) {
             o->closeOverlay(true);
         }},
        {"Esc",
         [](NoteOverlay *o) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             // The event goes straight to the route, so the case does not depend on which widget
             // has the focus.
             QCoreApplication::sendEvent(o->route(), &esc);
         }},
        {"every overlay closed by the lock",
         [this](NoteOverlay *) {
             // Closes by window and ignores the overlay it is given.
             closeAllDeskOverlays(ui.window());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui.toasts->errors.clear();
        auto *overlay = new NoteOverlay(container);
        // Pushed directly too: the overlay finds its route when it is shown.
        pushDeskDialog(ui.window(), overlay);
        ui.settle();
        // Turns null when the widget is deleted, which tells a closed overlay that still exists
        // from one that is gone.
        QPointer<NoteOverlay> alive(overlay);
        ManualGate<QString> loaded;
        ManualGate<QString> failing;
        ManualGate<QString> saved;
        // A result, a failure and a submission are all pending at the moment of closing, so one
        // close is tested against the three of them.
        overlay->load(&loaded);
        overlay->load(&failing);
        overlay->save(&saved);
        ASSERT_TRUE(overlay->form->isBusy());

        c.close(overlay);
        // Closed but not yet deleted is the state this test needs. The checks here stop the test
        // because the lines below still use the raw pointer.
        ASSERT_TRUE(overlay->route()->isClosed());
        EXPECT_TRUE(overlay->isClosed());
        ASSERT_TRUE(alive) << "still shown by the exit animation";
        loaded.open(QStringLiteral("دیر"));
        failing.fail(std::make_exception_ptr(DeskStateException(QStringLiteral("دیر"))));
        saved.open(QStringLiteral("دیر"));
        // The container lives through all the rounds, so the counter goes from 0 to 1, 2 and 3.
        // Adding to the current value makes it a real change in each round, where a fixed number
        // would be one in the first round alone.
        container.notifier(overlayCounterProvider)
            .setState(container.read(overlayCounterProvider) + 1);
        EXPECT_TRUE(overlay->shown.empty());
        EXPECT_TRUE(overlay->counts.empty());
        EXPECT_EQ(overlay->form->error(), std::nullopt);
        EXPECT_TRUE(ui.toasts->errors.empty());

        // Work started after the close goes nowhere either.
        ManualGate<QString> later;
        overlay->load(&later);
        later.open(QStringLiteral("دیرتر"));
        EXPECT_TRUE(overlay->shown.empty());
        ui.settle();
        // From here the raw pointer dangles, so the guarded one is asked instead.
        EXPECT_FALSE(alive) << "gone after its exit";
    }
}

TEST_F(DeskOverlayScreenTest, ASubmissionKeepsTheFormBusyUntilItsAnswer)
{
    auto *overlay = new NoteOverlay(container);
    overlay->openDialog(ui.window());
    ui.settle();
    ManualGate<QString> saved;
    overlay->save(&saved);
    EXPECT_TRUE(overlay->form->isBusy());
    EXPECT_TRUE(overlay->form->submitButton()->isBusy());
    // The answer ends the busy state first seen above and then appears as the form's error, as
    // save() puts it there.
    saved.open(QStringLiteral("این یادداشت را کاربر دیگری تغییر داده است."));
    EXPECT_FALSE(overlay->form->isBusy());
    EXPECT_EQ(overlay->form->error(), QStringLiteral("این یادداشت را کاربر دیگری تغییر داده است."));

    ManualGate<QString> failing;
    // The same form is submitted again although it still shows an error, so an earlier refusal
    // does not block a new attempt.
    overlay->save(&failing);
    failing.fail(std::make_exception_ptr(std::runtime_error("disk full at /secret/path")));
    EXPECT_FALSE(overlay->form->isBusy());
    // The text of an exception that is not a desk exception stays out of the toast: the path in it
    // is replaced by the generic sentence.
    EXPECT_EQ(ui.toasts->messages(), std::vector<QString>{QStringLiteral("خطایی رخ داد")});
}

}  // namespace
}  // namespace navira
