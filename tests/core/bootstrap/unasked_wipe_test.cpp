// Every wipe nobody pressed pushes the outbox first, while the session may still send, and keeps
// what it then takes that the server never had, payment by payment, in the mirror.
#include "bootstrap_fixture.h"

#include "core/db/money_to_return.h"
#include "core/db/unasked_wipe_notes.h"
#include "core/network/desktop_connection_exceptions.h"

namespace navira {
namespace {

using json::Json;

struct UnaskedWipeRoute
{
    const char *name;
    // Meets the change.
    std::function<QCoro::Task<>(BootstrapFixture &)> meet;
    // The route ends in a demand for the online sign-in.
    bool demandsSignIn;
};

class UnaskedWipeTest :
    public BootstrapFixture,
    public ::testing::WithParamInterface<UnaskedWipeRoute>
{
public:
    UnaskedWipeTest()
    {
        DesktopBootstrapHooks hooks = recordingHooks();
        // The push finds the outbox as it was; the server takes the day note and not the cash.
        hooks.pushBeforeAccessWipe = [this]() {
            calls.emplace_back("push");
            return database->write([seen = &outboxAtPush](sql::Connection &c) {
                *seen = std::size_t(c.queryValue("SELECT count(*) FROM sync_outbox")->toInt64());
                c.execute(
                    "UPDATE sync_outbox SET status = 'accepted' WHERE client_action_id "
                    "= 'note-1'");
            });
        };
        hooks.unaskedWipe = [this](std::optional<db::MirrorWipeLosses> losses) {
            told.push_back(std::move(losses));
        };
        repository = std::make_shared<DesktopBootstrapRepository>(database, clock, hooks);
    }

    void SetUp() override
    {
        Json pat = patient("pat-1", "Sara");
        pat["display_name"] = "Sara Ahmadi";
        bootstrap(Json{{"patients", Json::array({pat})},
                       {"appointments", Json::array({appointment("apt-1")})}});
        addOutboxRow("note-1");
        addCounterPayment("cash-1", 1'500'000);
    }

    void addCounterPayment(const char *id, qint64 amount)
    {
        addOutboxRow(id);
        await(database->write([id, amount](sql::Connection &c) {
            c.execute(
                "UPDATE sync_outbox SET action_type = ?1, entity_id = 'apt-1', "
                "payload_json = ?2 WHERE client_action_id = ?3",
                QString::fromLatin1(db::kCounterPaymentAction),
                QStringLiteral(R"({"amount":%1,"method":"CASH"})").arg(amount),
                QString::fromLatin1(id));
        }));
    }

    std::optional<db::MirrorWipeLosses> kept()
    {
        return await(
            database->read([](sql::Connection &c) { return db::UnaskedWipeNotes::readIn(c); }));
    }

    std::size_t outboxAtPush = 0;
    std::vector<std::optional<db::MirrorWipeLosses>> told;
};

TEST_P(UnaskedWipeTest, PushesFirstThenKeepsEachPaymentItCouldNotSend)
{
    const UnaskedWipeRoute &route = GetParam();
    const auto result = outcome(route.meet(*this));
    if (route.demandsSignIn)
        EXPECT_TRUE(result.error<DesktopAccessChangedException>());
    else
        EXPECT_FALSE(result.failure);

    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "push") << "the push comes before the sign-in demand and the wipe";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "push"), 1);
    EXPECT_EQ(outboxAtPush, 2u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "access-changed"),
              route.demandsSignIn ? 1 : 0);

    const std::vector<db::WipedPayment> payments{{QStringLiteral("Sara Ahmadi"), 1'500'000}};
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(told.front());
    EXPECT_EQ(told.front()->payments, payments);
    EXPECT_EQ(told.front()->unsentPayments, (db::MoneyToReturnTotal{1, 1'500'000}));
    EXPECT_EQ(told.front()->unsentActions, 0) << "the day note reached the server";
    // Kept in the mirror, which the wipe emptied of everything else.
    EXPECT_EQ(kept(), told.front());
    EXPECT_TRUE(rows<db::SyncOutboxTable>().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Routes,
    UnaskedWipeTest,
    ::testing::Values(
        UnaskedWipeRoute{"download_of_another_scope",
                         [](BootstrapFixture &f) {
                             return f.repository->applyBootstrap(f.package({}, "scope-2"),
                                                                 BootstrapFixture::kDevice,
                                                                 BootstrapFixture::kLocation);
                         },
                         false},
        UnaskedWipeRoute{"pulled_snapshot_of_another_scope",
                         [](BootstrapFixture &f) {
                             return f.repository->applyPermissionSnapshot(
                                 BootstrapFixture::kClinic, BootstrapFixture::snapshot("scope-2"));
                         },
                         true},
        UnaskedWipeRoute{"server_says_access_changed",
                         [](BootstrapFixture &f) { return f.repository->requireBootstrap(); },
                         true},
        UnaskedWipeRoute{"unlock_run_met_access_changed",
                         [](BootstrapFixture &f) { return f.repository->wipeUnasked(); },
                         false}),
    BootstrapCaseName());

// A later wipe that took nothing leaves the note as it was; one that took more adds to it, until
// a person has read it. The sign-out's wipe, which a person confirmed, leaves it too.
TEST_F(UnaskedWipeTest, NotesAddUpUntilRead)
{
    await(repository->wipeUnasked());
    await(repository->wipeUnasked());
    ASSERT_EQ(told.size(), 1u);

    bootstrap(Json{{"appointments", Json::array({appointment("apt-1", "pat-9")})}});
    addCounterPayment("cash-2", 800'000);
    await(repository->wipeUnasked());
    ASSERT_EQ(told.size(), 2u);
    ASSERT_TRUE(told.back());
    EXPECT_EQ(told.back()->payments,
              (std::vector<db::WipedPayment>{{QStringLiteral("Sara Ahmadi"), 1'500'000},
                                             {QString(), 800'000}}));
    EXPECT_EQ(told.back()->money(), (db::MoneyToReturnTotal{2, 2'300'000}));

    await(repository->clearLocalCacheForLogout());
    EXPECT_EQ(kept(), told.back());
    await(database->write([](sql::Connection &c) { db::UnaskedWipeNotes::clearIn(c); }));
    EXPECT_FALSE(kept());
}

}  // namespace
}  // namespace navira
