/*
 * Shows how OutboxDraftBuilder turns a chain of calls into a draft, and that the result fits the
 * contract for a known action type. The builder takes the entity type from the contract and writes
 * payload fields in call order, but it does not judge the draft: an unknown type still builds and
 * is refused only when validate runs.
 */
#include "support/sync/outbox_fixture.h"

#include "core/sync/desktop_action_contract.h"

namespace navira {
namespace {

using namespace std::chrono_literals;

// How a feature builds a draft of its own action type without a factory in core.
TEST(OutboxDraftBuilder, BuildsAnyActionOfTheContractInTheOrderGiven)
{
    const Instant start = *Instant::parseIso(u"2026-03-01T05:30:00.250Z");
    // The repeated dependsOn call is deliberate: the draft must hold that id once. recordId fills
    // both entityId and clientActionId. The notes are blank, so their key is left out altogether,
    // while " goal " is stored as "goal".
    const OutboxDraft draft
        = OutboxDraftBuilder(
              OutboxFixture::scope(), "CreateAppointment", QStringLiteral("ثبت نوبت"))
              .recordId(QStringLiteral("apt-1"))
              .base(3, std::nullopt)
              .dependsOn(QStringLiteral("patient-action"))
              .dependsOn(QStringLiteral("patient-action"))
              .text("therapist_profile_id", QStringLiteral("t-1"))
              .text("type", QStringLiteral("IN_PERSON"))
              .instant("start_at", start)
              .integer("duration_min", 45)
              .boolean("is_evaluation", false)
              .trimmedWhenNotBlank("notes", QStringLiteral("   "))
              .trimmedWhenNotBlank("session_goal", QStringLiteral(" goal "))
              .build();
    EXPECT_EQ(draft.actionType, u"CreateAppointment");
    EXPECT_EQ(draft.entityType, u"appointment") << "the contract names the entity type";
    EXPECT_EQ(draft.entityId, u"apt-1");
    EXPECT_EQ(draft.clientActionId, u"apt-1");
    EXPECT_EQ(draft.baseServerRevision, 3);
    EXPECT_EQ(draft.dependsOnActionIds, QStringList{QStringLiteral("patient-action")});
    EXPECT_EQ(draft.clinicId, u"clinic-1");
    EXPECT_EQ(draft.deviceId, u"device-1");
    EXPECT_EQ(draft.actorUserId, u"user-1");
    EXPECT_EQ(draft.localSummary, QStringLiteral("ثبت نوبت"));
    // Compared as text, so field order and the milliseconds of start_at are checked as well as the
    // values.
    EXPECT_EQ(json::dump(draft.payload),
              R"({"therapist_profile_id":"t-1","type":"IN_PERSON",)"
              R"("start_at":"2026-03-01T05:30:00.250Z","duration_min":45,)"
              R"("is_evaluation":false,"session_goal":"goal"})");
    EXPECT_NO_THROW(
        DesktopActionContract::validate(draft.actionType, draft.entityType, draft.payload));
}

TEST(OutboxDraftBuilder, AnUnknownActionTypeIsLeftToTheContractToRefuse)
{
    const OutboxDraft draft
        = OutboxDraftBuilder(OutboxFixture::scope(), "TeleportPatient", QStringLiteral("x"))
              .entity(QStringLiteral("p-1"))
              .textOrNull("where", std::nullopt)
              .date("on", QDate(2026, 3, 1))
              .build();
    // With no contract entry there is no entity type to fill in, and build() leaves it empty
    // instead of throwing. In the payload, textOrNull keeps the key with an explicit null, unlike
    // trimmedWhenNotBlank, which drops it.
    EXPECT_TRUE(draft.entityType.isEmpty());
    EXPECT_EQ(json::dump(draft.payload), R"({"where":null,"on":"2026-03-01"})");
    EXPECT_THROW(DesktopActionContract::validate(draft.actionType, draft.entityType, draft.payload),
                 DesktopActionContractError);
}

}  // namespace
}  // namespace navira
