// The lock page of the composed desk against the fake clinic, by keys and clicks: the offline
// sign-in has its way back to the PIN, and nothing that was asked for before the lock opens behind
// or over it afterwards.
#include "app/composed_desk_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/widgets/desk_overlay.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/shell/presentation/shell_sidebar.h"

#include <atomic>
#include <future>

namespace navira::app {
namespace {

// The mirror's worker kept busy by a job the test holds: every read asked for meanwhile waits
// behind it, as behind a slow disk. Let go at the latest when the hold goes.
class HeldMirror
{
public:
    explicit HeldMirror(db::LocalDatabase &database)
        : m_released(m_release.get_future().share())
        , m_job(database.read([released = m_released, holding = m_holding](sql::Connection &) {
            holding->store(true);
            released.wait();
            return true;
        }))
    {}
    ~HeldMirror() { letGo(); }
    HeldMirror(const HeldMirror &) = delete;
    HeldMirror &operator=(const HeldMirror &) = delete;

    bool holding() const { return m_holding->load(); }
    bool done() const { return m_job.isReady(); }
    void letGo()
    {
        if (!m_letGo) {
            m_letGo = true;
            m_release.set_value();
        }
    }

private:
    std::promise<void> m_release;
    std::shared_future<void> m_released;
    std::shared_ptr<std::atomic<bool>> m_holding = std::make_shared<std::atomic<bool>>(false);
    bool m_letGo = false;
    QCoro::Task<bool> m_job;
};

class DeskLockPageTest : public ComposedDeskTest
{
protected:
    ::testing::AssertionResult lockFromTheSidebar()
    {
        const ShellSidebar *sidebar = shown<ShellSidebar>();
        if (!sidebar)
            return ::testing::AssertionFailure() << "no sidebar";
        QTest::mouseClick(sidebar->lockButton(), Qt::LeftButton);
        return ::testing::AssertionSuccess();
    }

    bool anOverlayOpen() const
    {
        const DeskOverlayHost *host = DeskOverlayHost::find(m_view);
        return (host && !host->openRoutes().empty()) || shown<PatientSlideoverBody>();
    }
};

// The offline sign-in goes back to the PIN by Escape, wherever the keys are on the page, and by
// its own button; from there the PIN unlocks the desk.
TEST_F(DeskLockPageTest, TheOfflineSignInGoesBackToThePinByEscapeAndItsButton)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(lockFromTheSidebar());
    ASSERT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kLock)
               && phaseIs(LockPhase::pinForExistingSetup);
    })) << where();

    struct Back
    {
        const char *name;
        std::function<bool()> take;
    };
    const Back ways[] = {
        {"Escape in the password field",
         [&] {
             if (!tabTo("lockPassword"))
                 return false;
             press(Qt::Key_Escape);
             return true;
         }},
        {"Escape on the account list",
         [&] {
             if (!tabTo("lockSavedAccount"))
                 return false;
             press(Qt::Key_Escape);
             return true;
         }},
        {"the button «ورود با رمز ۶ رقمی»",
         [&] {
             return pressButton("lockGoPin");
         }},
    };
    for (const Back &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(pressButton("lockGoOffline"));
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::offlineAccountAndPassword); }))
            << where();
        ASSERT_TRUE(way.take());
        ASSERT_TRUE(reaches([&] { return phaseIs(LockPhase::pinForExistingSetup); })) << where();
        EXPECT_FALSE(root().lockState().error) << "going back is no failure";
    }

    ASSERT_TRUE(reaches([&] { return focusIsIn("lockPinInput"); }));
    type(QString::fromLatin1(kPin));
    ASSERT_TRUE(reaches([&] { return path() != QLatin1String(desk_paths::kLock); })) << where();
}

// A patient chosen in the command palette while the mirror is slow, and the desk locked at once:
// the panel's read of the patient answers only behind the lock. No panel opens, neither over the
// lock page nor on the desk after the PIN; once unlocked, panels open again.
TEST_F(DeskLockPageTest, APanelStillLoadingWhenTheDeskLocksNeverOpens)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const AppointmentDemo appointment = frontDesk()->view().visibleAppointments().front();
    const QString patientId
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT patient_id FROM appointments"
                                     " WHERE id = '%1'), '')")
                          .arg(appointment.id))
              .toText();
    const QString name
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT display_name FROM patients"
                                     " WHERE id = '%1'), '')")
                          .arg(patientId))
              .toText();
    ASSERT_FALSE(name.isEmpty());
    db::LocalDatabase &database = *container().read(db::localDatabaseProvider);

    // Enter queues the palette's recents write behind a first hold; a second hold queued after
    // it keeps the panel's read of the patient, asked once that write ends, waiting.
    std::unique_ptr<HeldMirror> first;
    ASSERT_TRUE(chooseInPalette(
        name,
        [&](const PaletteHit &hit) {
            return hit.kind == PaletteHitKind::patient && hit.recordId == patientId;
        },
        [&] {
            first = std::make_unique<HeldMirror>(database);
            waitFor([&] { return first->holding(); });
        }));
    ASSERT_TRUE(first && first->holding());
    const auto second = std::make_unique<HeldMirror>(database);
    first->letGo();
    ASSERT_TRUE(reaches([&] { return second->holding() && !shown<CommandPaletteDialog>(); }));
    const state::Subscription keep
        = container().listen(patientListItemProvider(patientId), [](auto &&...) {});
    ASSERT_TRUE(container().notifier(patientListItemProvider(patientId)).state().isLoading());
    ASSERT_TRUE(lockFromTheSidebar());
    ASSERT_TRUE(reaches([&] { return root().lockState().isLocked; })) << where();

    second->letGo();
    ASSERT_TRUE(reaches([&] {
        return second->done()
               && container().notifier(patientListItemProvider(patientId)).state().hasValue();
    })) << "the patient's read answered";
    ASSERT_TRUE(reaches([&] {
        return path() == QLatin1String(desk_paths::kLock)
               && phaseIs(LockPhase::pinForExistingSetup);
    })) << where();
    EXPECT_FALSE(anOverlayOpen()) << "a panel over the lock page";

    ASSERT_TRUE(reaches([&] { return focusIsIn("lockPinInput"); }));
    type(QString::fromLatin1(kPin));
    ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }))
        << where();
    EXPECT_FALSE(anOverlayOpen()) << "the panel opened behind the lock";

    // The bar went with the lock: the palette opens the patient's panel again.
    ASSERT_TRUE(reaches([&] { return frontDesk() != nullptr; }));
    ASSERT_TRUE(chooseInPalette(name, [&](const PaletteHit &hit) {
        return hit.kind == PaletteHitKind::patient && hit.recordId == patientId;
    }));
    EXPECT_TRUE(reaches([&] { return shown<PatientSlideoverBody>() != nullptr; }));
}

}  // namespace
}  // namespace navira::app
