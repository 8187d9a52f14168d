/*
 * Drives the clinic provider and the settings page from rows written to a real local database, so
 * the path under test runs from a table write through change notice and reload to the text on the
 * page. The first test reads the provider itself; the second builds the page and waits until its
 * rows show the inserted connection. Writes and reloads are asynchronous, so each insert records
 * which load has to finish and the reader turns the event loop until it has. Teardown clears
 * deferred widgets and the provider before it closes the database.
 */
#include "core/config/app_config.h"
#include "core/db/local_database_fixture.h"
#include "core/db/local_database_providers.h"
#include "core/db/tables/desk_tables.h"
#include "core/db/typed/table_operations.h"
#include "core/l10n/persian_numerals.h"
#include "core/session/session_providers.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/app_theme.h"
#include "core/updates/update_providers.h"
#include "features/settings/application/settings_providers.h"
#include "features/settings/presentation/settings_screen.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace navira {
namespace {

// The connection the page shows, read from the mirror and read again after each change.
class SettingsClinicTest : public db::LocalDatabaseFixture
{
protected:
    void SetUp() override
    {
        // The override has to be in place before the database provider is first read, since that
        // read opens the database from this environment.
        container.overrideWithValue(db::localDatabaseEnvironmentProvider, environment());
        database = container.read(db::localDatabaseProvider);
    }
    void TearDown() override
    {
        // Objects waiting on deleteLater are destroyed here, while the container and the database
        // they may still use exist. The provider goes next, so nothing reloads from a closed
        // database.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.dispose(settingsClinicProvider);
        await(database->close());
    }

    void insertConnection(const char *id, const char *clinicName, const char *role, bool active)
    {
        // Taken before the write, because the reload may begin as soon as the write lands. With
        // the generation at 1, shown() will wait for generation 2.
        awaitedLoads = container.notifier(settingsClinicProvider).generation() + 1;
        db::ClinicConnectionsCompanion k;
        k.id = QString::fromLatin1(id);
        k.clinicId = QStringLiteral("clinic-") + QString::fromLatin1(id);
        k.clinicName = QString::fromUtf8(clinicName);
        k.locationId = QStringLiteral("loc-1");
        k.locationName = QStringLiteral("شعبهٔ ونک");
        k.userId = QStringLiteral("u-1");
        k.clinicMemberId = QStringLiteral("member-1");
        k.role = QString::fromLatin1(role);
        k.permissionsJson = QStringLiteral("[]");
        k.mobilePolicyJson = QStringLiteral("{}");
        k.connectedAt = *Instant::parseIso(QStringLiteral("2026-12-01T08:00:00Z"));
        k.isActive = active;
        await(database->write([k](sql::Connection &c) {
            db::insert<db::ClinicConnectionsTable>(c, k);
            return 0;
        }));
    }

    // The provider's value once its newest load has finished.
    std::optional<SettingsClinic> shown()
    {
        auto &notifier = container.notifier(settingsClinicProvider);
        // Both tests are needed. Just after a write the notice may not have arrived, so the state
        // is not loading yet still holds the old value; the generation test covers that gap. The
        // loading test then covers the new load while it runs.
        while (notifier.generation() < awaitedLoads || notifier.state().isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *container.read(settingsClinicProvider).value();
    }

    state::ProviderContainer container;
    std::shared_ptr<db::LocalDatabase> database;
    // The write's change must have started a load of its own.
    std::uint64_t awaitedLoads = 0;
};

TEST_F(SettingsClinicTest, ActiveConnectionFirstElseAnyElseNone)
{
    // The three steps build on one another: an empty table gives no clinic, a lone inactive
    // connection is still shown with its active flag false, and an active one added later takes
    // its place.
    EXPECT_EQ(shown(), std::nullopt);
    insertConnection("b", "کلینیک قدیمی", "RECEPTIONIST", false);
    EXPECT_EQ(shown(),
              (SettingsClinic{QStringLiteral("کلینیک قدیمی"),
                              QStringLiteral("شعبهٔ ونک"),
                              QStringLiteral("RECEPTIONIST"),
                              false}));
    insertConnection("a", "کلینیک گفتاردرمانی آوا", "OWNER", true);
    EXPECT_EQ(shown(),
              (SettingsClinic{QStringLiteral("کلینیک گفتاردرمانی آوا"),
                              QStringLiteral("شعبهٔ ونک"),
                              QStringLiteral("OWNER"),
                              true}));
}

TEST_F(SettingsClinicTest, ThePageFollowsTheMirrorsConnectionAndActor)
{
    AppTheme::apply(AppTheme::light());
    container.overrideWithValue(
        deskSettingsStoreProvider,
        std::make_shared<const DeskSettingsStore>([path = folder.path()] { return path; }));
    // No update service and a quit that does nothing: the page can build its update control
    // without a package source.
    container.overrideWith(updateControllerProvider, [](state::Ref &) {
        return std::make_unique<UpdateController>(nullptr, []() -> QCoro::Task<> { co_return; });
    });
    auto screen = std::make_unique<SettingsScreen>(container, SettingsSessionEvents{});
    screen->bind(SettingsSources::desk | SettingsSources::workstation);
    insertConnection("a", "کلینیک گفتاردرمانی آوا", "clinic_owner", true);
    const QString clinicCard = QStringLiteral("کلینیک");
    while (screen->rowValue(clinicCard, QStringLiteral("نام"))
           != QStringLiteral("کلینیک گفتاردرمانی آوا"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The actor made from the connection carries its owner role.
    while (!screen->cardTitles().contains(QStringLiteral("ایستگاه کاری")))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The version row uses Persian digits and U+066B for each dot, so the expected text is derived
    // from the configured version and survives a version change.
    EXPECT_EQ(screen->rowValue(QStringLiteral("درباره"), QStringLiteral("نسخه")),
              PersianNumerals::toPersian(appConfig().appVersion)
                  .replace(QLatin1Char('.'), QChar(0x066B)));
    // The page is destroyed before the actor provider, and both go before TearDown closes the
    // database.
    screen.reset();
    container.dispose(activeDeskActorProvider);
}

}  // namespace
}  // namespace navira
