/*
 * Fills one DeskFeatureRegistry from two registration functions and checks what can be looked up
 * in it afterwards: quick-create flows, record openers, routes and page keys. The callbacks append
 * to the shared list g_calls, so a test reads from its content and order which entry ran. The
 * fixture clears that list and registers front desk before patients, which gives four routes, two
 * quick-create entries and two openers to start from. A lookup that finds nothing answers with
 * null, false or the plain path, while a second entry under a taken name throws.
 */
#include "core/screen/desk_feature_registry.h"
#include "core/navigation/desk_routes.h"
#include "foundation/router/router.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <stdexcept>

namespace navira {
namespace {

// What the registered entries did, in order.
QStringList g_calls;

// Two features as their modules would register themselves: each brings a page with its own page
// key, a quick-create flow and the opener of its records.
void registerFrontDeskFeature(DeskFeatureRegistry &registry)
{
    registry.addRoute(
        {QString::fromLatin1(desk_paths::kFrontDesk),
         [](const DeskRouteContext &c) { return new DeskScreen(c.container, c.parent); },
         [](const router::RouteMatch &m) {
             return deskPageKeyOf(u"front-desk",
                                  {m.queryParameter(QStringLiteral("action")),
                                   m.queryParameter(QStringLiteral("date")),
                                   m.queryParameter(QStringLiteral("n"))});
         }});
    registry.addRoute(
        {QString::fromLatin1(desk_paths::kSchedule),
         [](const DeskRouteContext &c) { return new DeskScreen(c.container, c.parent); },
         [](const router::RouteMatch &m) {
             // An explicit date wins over day: "/schedule?day=2025-03-02&date=2025-03-01&n=1" gets
             // the key "schedule-null-2025-03-01-1". With day alone its value fills the same slot,
             // so both ways of naming one day lead to the same page key.
             const auto date = m.queryParameter(QStringLiteral("date"));
             return deskPageKeyOf(u"schedule",
                                  {m.queryParameter(QStringLiteral("action")),
                                   date ? date : m.queryParameter(QStringLiteral("day")),
                                   m.queryParameter(QStringLiteral("n"))});
         }});
    // Records how many therapists it was handed, which shows that the start data reached the
    // callback: one therapist gives "appointment 1".
    registry.addQuickCreate({QStringLiteral("appointment"), [](const DeskQuickCreateStart &s) {
                                 g_calls
                                     << QStringLiteral("appointment %1").arg(s.therapists.size());
                             }});
    registry.addRecordOpener(
        {DeskRecordKind::appointment, [](state::ProviderContainer &, QWidget *, const QString &id) {
             g_calls << QStringLiteral("appointment ") + id;
         }});
}

void registerPatientsFeature(DeskFeatureRegistry &registry)
{
    registry.addRoute(
        {QString::fromLatin1(desk_paths::kPatients),
         [](const DeskRouteContext &c) { return new DeskScreen(c.container, c.parent); },
         [](const router::RouteMatch &m) {
             // An absent q becomes an empty string, so "/patients" and "/patients?q=" share the
             // key "patients-". Passed on as an empty optional, the first would be keyed
             // "patients-null", a different page.
             return deskPageKeyOf(u"patients",
                                  {m.queryParameter(QStringLiteral("q")).value_or(QString())});
         }});
    // The key function is left out on purpose here, so pageKey() has to use its default for this
    // route.
    registry.addRoute({QString::fromLatin1(desk_paths::kPayments), [](const DeskRouteContext &c) {
                           return new DeskScreen(c.container, c.parent);
                       }});
    registry.addQuickCreate({QStringLiteral("walkIn"), [](const DeskQuickCreateStart &) {
                                 g_calls << QStringLiteral("walk-in");
                             }});
    registry.addRecordOpener(
        {DeskRecordKind::patient, [](state::ProviderContainer &, QWidget *, const QString &id) {
             g_calls << QStringLiteral("patient ") + id;
         }});
}

class DeskFeatureRegistryTwoFeaturesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives the fixture object, so without this a test would also see the calls of
        // the one before it.
        g_calls.clear();
        registerFrontDeskFeature(registry);
        registerPatientsFeature(registry);
    }

    DeskFeatureRegistry registry;
    state::ProviderContainer container;
};

TEST_F(DeskFeatureRegistryTwoFeaturesTest, BothFeaturesEntriesAreSeen)
{
    QWidget context;
    for (const char *intent : {"appointment", "walkIn"}) {
        const DeskQuickCreate *entry = registry.quickCreate(QString::fromLatin1(intent));
        // An assertion that stops the test, because the next line dereferences the pointer.
        ASSERT_NE(entry, nullptr) << intent;
        entry->start({container, &context, ZonedDateTime(), {{"t1", "دکتر مرادی"}}});
    }
    EXPECT_EQ(registry.quickCreate(QStringLiteral("dayNote")), nullptr);

    EXPECT_TRUE(registry.openRecord(DeskRecordKind::patient, container, &context, "p-1"));
    EXPECT_TRUE(registry.openRecord(DeskRecordKind::appointment, container, &context, "a-1"));
    // No feature opens payments: nothing opens and the caller is told.
    EXPECT_FALSE(registry.openRecord(DeskRecordKind::payment, container, &context, "y-1"));
    // The list follows the order of the calls above, not of the registrations, so the patient
    // comes before the appointment. The refused payment leaves no trace in it.
    EXPECT_EQ(g_calls, (QStringList{"appointment 1", "walk-in", "patient p-1", "appointment a-1"}));
    EXPECT_EQ(registry.routes().size(), 4);
}

TEST_F(DeskFeatureRegistryTwoFeaturesTest, EachRouteKeysItsOwnPages)
{
    // Pairs of a location and the key expected for it. The slots follow the list in the route's
    // key function, and an absent parameter holds its place as "null": with date alone,
    // "/front-desk" gives "front-desk-null-2025-03-01-null".
    const std::pair<const char *, const char *> cases[] = {
        {"/front-desk", "front-desk-null-null-null"},
        {"/front-desk?action=new&date=2025-03-01&n=2", "front-desk-new-2025-03-01-2"},
        {"/front-desk?date=2025-03-01", "front-desk-null-2025-03-01-null"},
        {"/schedule?day=2025-03-02", "schedule-null-2025-03-02-null"},
        {"/schedule?day=2025-03-02&date=2025-03-01&n=1", "schedule-null-2025-03-01-1"},
        {"/schedule", "schedule-null-null-null"},
        {"/patients", "patients-"},
        {"/patients?q=", "patients-"},
        {"/patients?q=%D8%B9%D9%84%DB%8C", "patients-علی"},
        // A route without its own key is one page whatever its query.
        {"/payments?q=a", "/payments"},
        {"/payments?q=b", "/payments"},
        // A location no route names is keyed by its path.
        {"/waitlist?x=1", "/waitlist"},
    };
    // One router serves all the cases; go() changes the match that current() hands to pageKey().
    router::Router router(registry.routes(), QStringLiteral("/front-desk"));
    for (const auto &[location, key] : cases) {
        SCOPED_TRACE(location);
        router.go(QString::fromUtf8(location));
        // The key holds decoded text: q=%D8%B9%D9%84%DB%8C must arrive as the Persian name, so the
        // expected side is read as UTF-8.
        EXPECT_EQ(registry.pageKey(router.current()), QString::fromUtf8(key));
    }
}

TEST_F(DeskFeatureRegistryTwoFeaturesTest, ASecondEntryUnderATakenNameIsRefused)
{
    // Turns the outcome of a registration into text, so that one comparison checks both that it
    // was refused and with which words. Another type of exception is not caught here and fails the
    // test.
    const auto refusal = [](const std::function<void()> &add) -> std::string {
        try {
            add();
        } catch (const std::invalid_argument &error) {
            return error.what();
        }
        return "accepted";
    };
    EXPECT_EQ(refusal([&] {
                  registry.addQuickCreate({QStringLiteral("walkIn"), [](const auto &) {
                                           }});
              }),
              "DeskFeatureRegistry: the quick-create entry \"walkIn\" is registered twice");
    EXPECT_EQ(refusal([&] {
                  registry.addRecordOpener(
                      {DeskRecordKind::patient, [](auto &, QWidget *, const QString &) {
                       }});
              }),
              "DeskFeatureRegistry: the opener of the record kind \"patient\" is registered twice");
    // The taken path alone causes the refusal; the factory returns null because no page is made
    // from it.
    EXPECT_EQ(refusal([&] {
                  registry.addRoute({QStringLiteral("/patients"), [](const DeskRouteContext &) {
                                         return nullptr;
                                     }});
              }),
              "DeskFeatureRegistry: the route \"/patients\" is registered twice");
    // The first entries stay as they were.
    registry.quickCreate(QStringLiteral("walkIn"))
        ->start({container, nullptr, ZonedDateTime(), {}});
    // Exactly one "walk-in" shows that the first callback is still the one found, since the
    // refused one has an empty body and would have left the list empty.
    EXPECT_EQ(g_calls, QStringList{"walk-in"});
    // A whole second registration of a feature is refused at its first entry.
    EXPECT_NE(refusal([&] { registerPatientsFeature(registry); }), "accepted");
}

}  // namespace
}  // namespace navira
