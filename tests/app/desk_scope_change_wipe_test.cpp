// The administrator edits the person's role while cash taken at the desk has not reached the
// server, and the desk next downloads from the server: after a PIN unlock, or when the link
// comes back to a desk unlocked offline. The download finds another permission scope and wipes
// the mirror, but first pushes what the session may still send: the payment reaches the server.
// When the server will not take it, the desk says at once, by patient and amount, which money
// is still in the drawer, and says it again after a restart until someone has read it. On the
// composed desk against the fake clinic, by keys and clicks.
#include "app/composed_desk_fixture.h"
#include "core/db/money_to_return.h"
#include "core/l10n/money_format.h"
#include "core/network/wire_protocol.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/shell/presentation/shell_status.h"

#include <QScopeGuard>

#include <atomic>

namespace navira::app {
namespace {

struct ScopeChangeCase
{
    const char *name;
    // The desk was unlocked while the server could not be reached; the download comes when the
    // link is back. Else the download is the one of the PIN unlock.
    bool reconnect;
    // The server refuses the payment: it cannot be sent, and the desk names it.
    bool refused;
};

void PrintTo(const ScopeChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeskScopeChangeWipeTest :
    public ComposedDeskTest,
    public ::testing::WithParamInterface<ScopeChangeCase>
{
protected:
    struct Taken
    {
        QString action;
        qint64 amount = 0;
        QString patientName;
    };

    // Cash for an unpaid visit, taken with the link down so nothing is sent before the download.
    std::optional<Taken> takeCash()
    {
        std::optional<UnpaidBlock> unpaid;
        if (!reaches([&] { return (unpaid = unpaidBlock()).has_value(); })) {
            ADD_FAILURE() << "no unpaid visit: " << where();
            return std::nullopt;
        }
        Taken taken;
        taken.action = takeCashOffline(*unpaid);
        if (taken.action.isEmpty()) {
            ADD_FAILURE() << "no payment queued: " << where();
            return std::nullopt;
        }
        taken.amount
            = mirrorValue(QStringLiteral("SELECT json_extract(payload_json, '$.amount') FROM "
                                         "sync_outbox WHERE client_action_id = '%1'")
                              .arg(taken.action))
                  .toInt64();
        taken.patientName
            = mirrorValue(QStringLiteral("SELECT display_name FROM patients WHERE id = '%1'")
                              .arg(unpaid->patientId))
                  .toText();
        return taken;
    }

    const UnaskedWipeBanner *shownWipeBanner() const
    {
        const auto *banner = m_view ? m_view->findChild<UnaskedWipeBanner *>() : nullptr;
        return banner && banner->isVisible() ? banner : nullptr;
    }

    bool bannerNames(const Taken &taken) const
    {
        const UnaskedWipeBanner *banner = shownWipeBanner();
        return banner && banner->text().contains(taken.patientName)
               && banner->text().contains(MoneyFormat::toman(taken.amount));
    }

    // The scope the mirror's connection holds now.
    QString storedScope() const
    {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT json_extract(permissions_json,"
                                          " '$.scope_version') FROM clinic_connections WHERE"
                                          " is_active = 1), '')"))
            .toText();
    }
};

TEST_P(DeskScopeChangeWipeTest, TheDownloadThatWipesPushesFirstAndNamesWhatItCouldNotSend)
{
    const ScopeChangeCase &c = GetParam();
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); }));
    const QString scopeBefore = storedScope();
    if (c.refused)
        m_clinic->rejectActionsOfType(db::kCounterPaymentAction);

    // While down, the server answers no download; the unlock's next try comes on the desk's
    // time, moved on by the test.
    const std::string download = "/v1" + wire::kOfflineBootstrapPath.toStdString();
    std::atomic<bool> down{c.reconnect};
    std::atomic<int> served{0};
    const auto serveOnExit = qScopeGuard([&] { m_clinic->setAnswerRewrite({}); });
    m_clinic->setAnswerRewrite([&](const test::RecordedRequest &request, test::CannedReply &reply) {
        if (request.path != download)
            return;
        if (down)
            reply = test::CannedReply::apiError(503, "SERVICE_UNAVAILABLE", "maintenance");
        else
            ++served;
    });

    std::optional<Taken> taken;
    if (c.reconnect) {
        root().lockAndRoute();
        m_fakes.connectivity.changeKinds({"none"});
        unlockWithThePin();
        if (HasFatalFailure())
            return;
        taken = takeCash();
        ASSERT_TRUE(taken);
        m_clinic->changeScope(m_clinic->administrator().userId, true);
        down = false;
        m_fakes.connectivity.changeKinds({"ethernet"});
        ASSERT_TRUE(reaches([&] {
            if (served == 0)
                m_clock.advance(std::chrono::seconds(1));
            return served > 0;
        })) << where();
    } else {
        taken = takeCash();
        ASSERT_TRUE(taken);
        // Locked inside the payment's undo window; the role is edited meanwhile.
        root().lockAndRoute();
        m_clinic->changeScope(m_clinic->administrator().userId, true);
        m_fakes.connectivity.changeKinds({"ethernet"});
        unlockWithThePin();
        if (HasFatalFailure())
            return;
    }

    // The download met the new scope and wiped the mirror before writing it.
    ASSERT_TRUE(reaches([&] { return storedScope() != scopeBefore && !storedScope().isEmpty(); }))
        << where();
    EXPECT_EQ(pushesOf(taken->action), 1u) << "pushed once, before the wipe";
    const auto verdict = m_clinic->actionVerdict(taken->action.toStdString());
    if (!c.refused) {
        ASSERT_TRUE(verdict) << "the payment never reached the server";
        EXPECT_EQ(verdict->value("status", std::string()), "accepted");
        std::size_t recorded = 0;
        for (const auto &record : m_clinic->records("payment_records"))
            recorded += record.value("amount", std::int64_t(0)) == taken->amount ? 1 : 0;
        EXPECT_GE(recorded, 1u);
        ASSERT_TRUE(reaches([&] { return syncedAndIdle() && !syncRunning(); })) << where();
        EXPECT_FALSE(shownWipeBanner()) << "nothing was lost";
        return;
    }

    // Refused: the shell names the patient and the amount at once, whatever page it shows.
    ASSERT_TRUE(reaches([&] { return bannerNames(*taken); }))
        << (shownWipeBanner() ? shownWipeBanner()->text().toStdString() : "no banner");

    // Said again after a restart, until someone has read it.
    ASSERT_TRUE(closeTheWindowAndEndTheLoop());
    startAgain();
    if (HasFatalFailure())
        return;
    unlockWithThePin();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(reaches([&] { return bannerNames(*taken); })) << where();
    QTest::mouseClick(shownWipeBanner()->acknowledgeButton(), Qt::LeftButton);
    EXPECT_TRUE(reaches([&] { return !shownWipeBanner(); }));
    EXPECT_TRUE(reaches([&] { return mirrorCount("unasked_wipe_notes") == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Routes,
                         DeskScopeChangeWipeTest,
                         ::testing::Values(ScopeChangeCase{"UnlockServerTakesIt", false, false},
                                           ScopeChangeCase{"UnlockServerRefusesIt", false, true},
                                           ScopeChangeCase{"ReconnectServerTakesIt", true, false},
                                           ScopeChangeCase{"ReconnectServerRefusesIt", true, true}),
                         [](const ::testing::TestParamInfo<ScopeChangeCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace navira::app
