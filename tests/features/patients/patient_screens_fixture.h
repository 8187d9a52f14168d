/*
 * Overrides the providers of one container and registers the patients feature on a registry, so
 * that a test turns a location into a page through the registered routes. A test seeds rows, sets
 * permissions, roster or credit, puts a page or panel on the window of `ui`, and drives it with
 * clicks and key events. It then checks the widgets, or reads the patient and outbox tables
 * directly. The container, the undo coordinator and the test share one clock and one timer source,
 * so time moves for all of them together.
 */
#pragma once

// The patient screens over a real encrypted mirror of clinic-1: the container with the desk's
// pipeline and undo coordinator (its toasts on the screen fixture's window), clocks and timers
// moved by hand, permissions and today's therapists given by the test, and a fake clipboard.

#include "core/db/local_database_providers.h"
#include "core/permissions/permission_providers.h"
#include "core/session/desk_actor_fixture.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "core/widgets/desk_services.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/patients_feature.h"
#include "foundation/router/route_table.h"
#include "foundation/time/manual_timer_source.h"
#include "support/database/row_builders.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace navira {

// The counter comes in as a parameter, which the coroutine frame copies, so nothing here depends
// on the lifetime of the lambda that calls it. A QCoro task starts at once: the count has risen
// when the call returns.
inline QCoro::Task<> countPatientSync(int *count)
{
    ++*count;
    co_return;
}

class PatientScreensFixture : public DeskActorFixture
{
public:
    PatientScreensFixture()
    {
        // These wildcard grants belong to the connection's snapshot. What the screens read through
        // operatorPermissionsProvider is set apart from it by setPermissions, so narrowing one
        // leaves the other as it was.
        addConnection(
            QStringLiteral("device-1"),
            QStringLiteral("clinic-1"),
            QStringLiteral("user-1"),
            snapshot(
                "s1", 1, "2026-03-01T09:30:00Z", R"(["patient.*","appointment.*","billing.*"])"));
        container.overrideWithValue(db::localDatabaseProvider, database);
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
        container.overrideWithValue(timerSourceProvider, std::shared_ptr<TimerSource>(timers));
        container.overrideWithValue(
            deskSyncRequestProvider,
            DeskUndoCoordinator::SyncRequest([this] { return countPatientSync(&syncRequests); }));
        // The factory captures `this` and must not run after the fixture is gone. The dispose
        // callback holds its own shared pointer, so the coordinator is still alive when its
        // dispose is called.
        container.overrideWith(deskUndoCoordinatorProvider, [this](state::Ref &ref) {
            auto coordinator = std::make_shared<DeskUndoCoordinator>(
                database, clock, timers, ui.toastCards, ref.watch(deskSyncRequestProvider));
            ref.onDispose([coordinator] { coordinator->dispose(); });
            return coordinator;
        });
        setPermissions({QStringLiteral("patient.create"),
                        QStringLiteral("patient.update"),
                        QStringLiteral("appointment.create"),
                        QStringLiteral("billing.create")});
        setRoster(
            {TherapistDemo{QStringLiteral("t-1"), QStringLiteral("دکتر نادری"), std::nullopt, 0},
             TherapistDemo{QStringLiteral("t-2"), QStringLiteral("دکتر صالحی"), std::nullopt, 0}});
        setCredit(PatientCredit{0, QStringLiteral("IRT")});
        ui.installToastSink(container);
        setDeskClipboard(&clipboard);
        registerDeskFeature_features_patients(registry);
    }
    ~PatientScreensFixture() override
    {
        // The window closes first, while the container its widgets were built with is still whole.
        // The clipboard hook is cleared next because it points at a member of this fixture and
        // would dangle in the next test.
        ui.closeWindow();
        setDeskClipboard(nullptr);
        container.read(deskUndoCoordinatorProvider)->dispose();
    }

    // Replaces the whole set: keys given earlier and not repeated are gone. A page already on
    // screen follows the change once events settle.
    void setPermissions(const PermissionSet &keys)
    {
        container.overrideWithValue(operatorPermissionsProvider,
                                    state::AsyncValue<OperatorPermissionSnapshot>::data(
                                        OperatorPermissionSnapshot{keys, true}));
    }
    void setRoster(std::vector<TherapistDemo> roster)
    {
        container.overrideWithValue(patientTherapistRosterProvider,
                                    PatientTherapistRoster::data(std::move(roster)));
    }
    // The credit every patient's panel reads, without a server; none reads as a failed call.
    class CannedCreditApi final : public PatientCreditApi
    {
    public:
        explicit CannedCreditApi(std::optional<PatientCredit> credit)
            : PatientCreditApi(nullptr), m_credit(std::move(credit))
        {}
        QCoro::Task<PatientCredit> fetch(QString, QString) const override
        {
            co_return m_credit.value_or(PatientCredit{});
        }

    private:
        std::optional<PatientCredit> m_credit;
    };
    void setCredit(std::optional<PatientCredit> credit)
    {
        container.overrideWithValue(
            patientCreditApiProvider,
            std::shared_ptr<PatientCreditApi>(std::make_shared<CannedCreditApi>(credit)));
    }

    // `count` patients "p-01".. named by number, file numbers "F-01"...
    void seedPatients(int count,
                      const std::function<void(int, testing::PatientRowBuilder &)> &change = {})
    {
        await(database->write([count, change](sql::Connection &c) {
            for (int i = 1; i <= count; ++i) {
                // Two digits with a leading zero keep text order equal to number order, p-02
                // before p-10, which conditions such as id > 'p-20' rely on. This holds up to 99
                // patients.
                const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
                const QString first = QStringLiteral("مراجع");
                const QString last = QStringLiteral("شماره ") + n;
                testing::PatientRowBuilder row;
                row.id(QStringLiteral("p-") + n)
                    .clinicId(QStringLiteral("clinic-1"))
                    .firstName(first)
                    .lastName(last)
                    .displayName(patientDisplayName(first, last))
                    .fileNumber(QStringLiteral("F-") + n)
                    .phone(QStringLiteral("+98912%1").arg(1000000 + i))
                    .status(QStringLiteral("ACTIVE"))
                    .searchText(patientSearchText(patientDisplayName(first, last),
                                                  QStringLiteral("+98912%1").arg(1000000 + i),
                                                  QStringLiteral("F-") + n,
                                                  QString()))
                    .localCreatedAt(Instant::fromUnixSeconds(1'700'000'000 + i * 60));
                // Runs after the defaults, so what it sets wins. The search text is already built
                // by then and does not follow a name or phone changed here.
                if (change)
                    change(i, row);
                row.insertInto(c);
            }
        }));
    }

    DeskScreen *page(const QString &location)
    {
        router::RouteTable table(registry.routes());
        const router::RouteMatch match = table.match(router::Location::parse(location));
        return registry.makePage({container, match, nullptr});
    }
    QString pageKey(const QString &location) const
    {
        router::RouteTable table(registry.routes());
        return registry.pageKey(table.match(router::Location::parse(location)));
    }

    // Text as the keyboard sends it (QTest::keyClicks cannot send Persian).
    static void type(QWidget *target, const QString &text)
    {
        testing::DeskScreenFixture::type(target, text);
    }
    static void key(QWidget *target, int key)
    {
        // Sent straight to the target, focused or not, with no text and no release event. Tests
        // that check where the focus goes set it themselves first.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    // Matches the text or the accessible name, so icon buttons are found too. Hidden buttons are
    // passed over; null therefore means that no such button can be seen.
    QAbstractButton *buttonLabelled(const QString &label) const
    {
        for (QAbstractButton *button : ui.window()->findChildren<QAbstractButton *>()) {
            if ((button->text() == label || button->accessibleName() == label)
                && button->isVisible())
                return button;
        }
        return nullptr;
    }

    std::vector<db::Patient> patientRows()
    {
        return await(
            database->read([](sql::Connection &c) { return db::select<db::PatientsTable>(c); }));
    }
    std::vector<db::SyncOutboxData> actionRows()
    {
        return await(
            database->read([](sql::Connection &c) { return db::select<db::SyncOutboxTable>(c); }));
    }

    testing::DeskScreenFixture ui;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>(*clock);
    FakeDeskClipboard clipboard;
    DeskFeatureRegistry registry;
    int syncRequests = 0;
    // Declared last and so destroyed first: the coordinator's factory uses ui, timers and
    // syncRequests, which must outlast the container.
    state::ProviderContainer container;
};

}  // namespace navira
