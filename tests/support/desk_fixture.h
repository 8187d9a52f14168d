#pragma once

// The demo clinic's workstation as a receptionist meets it: the mirror bootstrapped from the fake
// clinic server on 127.0.0.1, the real sync stack and the application's providers over it, an
// offscreen window with the toast cards (and their undo), and clocks and timers moved by hand.

#include "support/sync/sync_end_to_end_fixture.h"

#include "core/sync_engine/sync_engine_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "foundation/time/manual_timer_source.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>

namespace navira {

// The application's providers over the fixture's mirror, client and hand-moved clocks.
class DeskSyncFixture : public SyncEndToEndFixture
{
public:
    DeskSyncFixture() { provideServices(container, timers); }
    ~DeskSyncFixture() override { stopSync(); }

    // Lets a sync run in flight end and the undo window go, before anything they use goes.
    void stopSync()
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (container.isCreated(syncControllerProvider)) {
            SyncController &controller = container.notifier(syncControllerProvider);
            await(controller.initialised());
            await(controller.pauseAndDrain());
        }
        if (container.isCreated(deskUndoCoordinatorProvider))
            container.read(deskUndoCoordinatorProvider)->dispose();
    }

    // How many times the action went out in the pushes the server received.
    int timesPushed(const QString &clientActionId) const
    {
        int pushed = 0;
        for (const auto &push : requestsTo(kFakePushPath)) {
            const json::Json body = json::Json::parse(push.body);
            for (const json::Json &action : body["actions"])
                pushed += action.value("client_action_id", json::Json())
                                  == clientActionId.toStdString()
                              ? 1
                              : 0;
        }
        return pushed;
    }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    state::ProviderContainer container;

private:
    bool m_stopped = false;
};

class DeskFixture : public DeskSyncFixture
{
public:
    DeskFixture()
    {
        container.overrideWith(deskUndoCoordinatorProvider, [this](state::Ref &ref) {
            auto coordinator = std::make_shared<DeskUndoCoordinator>(
                database, clock, timers, ui.toastCards, ref.watch(deskSyncRequestProvider));
            ref.onDispose([coordinator] { coordinator->dispose(); });
            return coordinator;
        });
        ui.installToastSink(container);
    }
    ~DeskFixture() override { closeDesk(); }

    // Closes the window, then lets sync and the undo window go. A test with members of its own
    // that sync or the window use calls this from its destructor, before they go.
    void closeDesk()
    {
        ui.closeWindow();
        // The undo coordinator shows its cards in the window's toasts, which go with `ui`.
        stopSync();
    }

    // Text as the keyboard sends it (QTest::keyClicks cannot send Persian).
    static void type(QWidget *target, const QString &text)
    {
        testing::DeskScreenFixture::type(target, text);
    }

    void advance(std::chrono::milliseconds by)
    {
        clock->advance(by);
        timers->advance(by);
        ui.settle();
    }

    // A visible button of the window by its label (a toast's undo, a dialog's action).
    QAbstractButton *buttonLabelled(const QString &label) const
    {
        for (QAbstractButton *button : ui.window()->findChildren<QAbstractButton *>()) {
            if (button->text() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }

    testing::DeskScreenFixture ui;
};

}  // namespace navira
