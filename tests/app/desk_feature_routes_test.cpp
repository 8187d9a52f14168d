// The page keys of the routes as the application's own feature registration brings them.
#include "core/navigation/desk_routes.h"
#include "core/screen/desk_feature_registry.h"
#include "foundation/router/router.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(DeskFeatureRoutesTest, EachRouteOfTheDeskKeysItsOwnPages)
{
    DeskFeatureRegistry registry;
    registerDeskFeatures(registry);
    const std::pair<const char *, const char *> cases[] = {
        {"/front-desk", "front-desk-null-null-null"},
        {"/front-desk?action=create&date=2025-03-01&n=2", "front-desk-create-2025-03-01-2"},
        {"/schedule?day=2025-03-21", "schedule-null-2025-03-21-null"},
        {"/schedule?day=2025-03-21&date=2025-03-01&n=1", "schedule-null-2025-03-01-1"},
        {"/schedule", "schedule-null-null-null"},
        {"/patients", "patients-"},
        {"/patients?q=a", "patients-a"},
    };
    router::Router router(registry.routes(), QStringLiteral("/front-desk"));
    for (const auto &[location, key] : cases) {
        SCOPED_TRACE(location);
        router.go(QString::fromUtf8(location));
        EXPECT_EQ(registry.pageKey(router.current()), QString::fromUtf8(key));
    }
    // The front desk and the schedule of the same day are two pages.
    router.go(QStringLiteral("/front-desk?date=2025-03-21"));
    const QString frontDesk = registry.pageKey(router.current());
    router.go(QStringLiteral("/schedule?date=2025-03-21"));
    EXPECT_NE(registry.pageKey(router.current()), frontDesk);
}

}  // namespace
}  // namespace navira
