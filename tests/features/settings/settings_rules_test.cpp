/*
 * Checks the settings page's plain rules, which turn values into a role, warnings or labels with
 * no window, database or event loop. The tests build a loss record, a sync snapshot or an actor by
 * hand and compare whole Persian texts, so wording, digits, joiners and line order are all part of
 * the contract. The two sign-out tests share one loss record type: its totals become one line for
 * each kind of loss, and its list of people adds lines after the money total.
 */
#include "features/settings/domain/settings_rules.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(SettingsRulesTest, RoleIsTheActorsThenTheConnections)
{
    // Actor and connection carry different roles so that the result shows which one was used. With
    // neither, the role is an empty string and not an absent value.
    DeskActor actor;
    actor.role = QStringLiteral("RECEPTIONIST");
    const SettingsClinic clinic{
        QStringLiteral("کلینیک آوا"), QStringLiteral("شعبهٔ ونک"), QStringLiteral("OWNER"), true};
    EXPECT_EQ(settingsRole(actor, clinic), QStringLiteral("RECEPTIONIST"));
    EXPECT_EQ(settingsRole(std::nullopt, clinic), QStringLiteral("OWNER"));
    EXPECT_EQ(settingsRole(std::nullopt, std::nullopt), QString());
}

TEST(SettingsRulesTest, UnsentWarningsOnlyWhenSomethingWaits)
{
    // The two warnings differ in what happens to the waiting actions: sign-out wipes them, while
    // after an install they are sent on restart.
    EXPECT_EQ(signOutUnsentWarning(3),
              QStringLiteral("۳ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول "
                             "همگام\u200Cسازی کنید."));
    EXPECT_EQ(installUnsentWarning(12),
              QStringLiteral(
                  "۱۲ اقدام هنوز همگام نشده است. پس از راه\u200Cاندازی مجدد ارسال می\u200Cشوند؛ "
                  "اول همگام\u200Cسازی کنید."));
    // Zero gives no value at all, not an empty text, so a caller can tell that there is nothing to
    // warn about.
    EXPECT_EQ(signOutUnsentWarning(0), std::nullopt);
    EXPECT_EQ(installUnsentWarning(0), std::nullopt);
}

// The sign-out confirmation names everything the wipe would take that the server does not hold:
// money first (taken and not sent, refused or blocked, owed back), each with its count and
// amount; then the actions still to send, open conflicts and refused actions.
TEST(SettingsRulesTest, SignOutWarnsOfMoneyToReturnConflictsAndRefusedActions)
{
    db::MirrorWipeLosses losses;
    // A record left at its defaults gives no lines.
    EXPECT_TRUE(signOutWarnings(losses).empty());
    losses.unsentActions = 1;
    // Each pair is a count and an amount. The amount appears in the text as it stands, so 450'000
    // reads as ۴۵۰٬۰۰۰ تومان with no conversion.
    losses.unsentPayments = {1, 450'000};
    losses.stuckPayments = {1, 520'000};
    losses.moneyToReturn = {2, 800'000};
    losses.openConflicts = 1;
    losses.refusedActions = 3;
    // The sum covers the three payment kinds alone: 1 + 1 + 2 = 4 payments and 450'000 + 520'000 +
    // 800'000 = 1'770'000. Unsent actions, conflicts and refused actions do not enter it.
    EXPECT_EQ(losses.money(), (db::MoneyToReturnTotal{4, 1'770'000}));
    EXPECT_EQ(
        signOutWarnings(losses),
        (std::vector<QString>{
            QStringLiteral("۱ پرداخت دریافت\u200Cشده به مبلغ ۴۵۰٬۰۰۰ تومان هنوز به سرور نرسیده "
                           "است و با پاک شدن اطلاعات این دستگاه از بین می\u200Cرود؛ اول "
                           "همگام\u200Cسازی کنید."),
            QStringLiteral("۱ پرداخت ردشده یا متوقف به مبلغ ۵۲۰٬۰۰۰ تومان به سرور نمی\u200Cرسد و "
                           "وجه آن در صندوق است؛ با پاک شدن اطلاعات این دستگاه سابقهٔ آن پاک "
                           "می\u200Cشود. اول آن را در صندوق ارسال بررسی کنید و وجه را "
                           "برگردانید."),
            QStringLiteral("۲ پرداخت ردشده به مبلغ ۸۰۰٬۰۰۰ تومان هنوز باید به مراجع برگردد و با "
                           "پاک شدن اطلاعات این دستگاه سابقهٔ آن پاک می\u200Cشود؛ اول وجه را "
                           "برگردانید و در صفحهٔ مالی «وجه برگردانده شد» را بزنید."),
            QStringLiteral("۱ اقدام هنوز همگام نشده است. این اقدام\u200Cها پاک می\u200Cشوند؛ اول "
                           "همگام\u200Cسازی کنید."),
            QStringLiteral("۱ تداخل هنوز بررسی نشده است و پاک می\u200Cشود؛ اول آن را در صندوق "
                           "ارسال بررسی کنید."),
            QStringLiteral("۳ اقدام ردشده هنوز بسته نشده است و پاک می\u200Cشود؛ اول آن را در "
                           "صندوق ارسال بررسی کنید."),
        }));
}

// Each payment owed back is named for its patient with its amount, after the count, as the shift
// close-out names it; the lock screen's lines name nobody.
TEST(SettingsRulesTest, SignOutNamesEachPatientMoneyIsOwedBackTo)
{
    db::MirrorWipeLosses losses;
    losses.moneyToReturn = {2, 800'000};
    // The two entries add up to the total above, 500'000 + 300'000 = 800'000. The second has no
    // name, to reach the fallback word «مراجع».
    losses.moneyOwedBack = {{QStringLiteral("نسرین طاهری"), 500'000}, {QString(), 300'000}};
    const std::vector<QString> lines = signOutWarnings(losses);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("۲ پرداخت ردشده به مبلغ ۸۰۰٬۰۰۰ تومان")));
    EXPECT_EQ(lines[1], QStringLiteral("نسرین طاهری، ۵۰۰٬۰۰۰ تومان"));
    EXPECT_EQ(lines[2], QStringLiteral("مراجع، ۳۰۰٬۰۰۰ تومان"));
    // The same record gives one line here against three above: the total stays and the two lines
    // for people are left out.
    EXPECT_EQ(db::mirrorWipeLossLines(losses), std::vector<QString>{lines[0]});
}

// Builds a snapshot with only the state and the two review counts set; the counts default to zero
// for states whose label does not need them.
SyncSnapshot snapshotIn(DeskSyncState state, qint64 conflicts = 0, qint64 refused = 0)
{
    SyncSnapshot snapshot;
    snapshot.state = state;
    snapshot.openConflictCount = conflicts;
    snapshot.rejectedCount = refused;
    return snapshot;
}

TEST(SettingsRulesTest, SyncStatesHaveTheirTexts)
{
    EXPECT_EQ(settingsSyncStateLabel(snapshotIn(DeskSyncState::synced)),
              QStringLiteral("آنلاین — همگام"));
    EXPECT_EQ(settingsSyncStateLabel(snapshotIn(DeskSyncState::stale)),
              QStringLiteral("آنلاین — داده ممکن است قدیمی باشد"));
    EXPECT_EQ(autoLockLabel(7), QStringLiteral("۷ دقیقه"));
}

// A review that waits reads as what waits, conflicts first, as the outbox chip counts them.
TEST(SettingsRulesTest, AReviewIsNamedByWhatWaits)
{
    struct Case
    {
        const char *name;
        qint64 conflicts;
        qint64 refused;
        QString label;
    };
    // All three cases use the conflict state, so the counts alone decide the label. One conflict
    // with three refused actions still reads «تداخل» without a number; only when conflicts are
    // zero does the refused count appear, as «۲ ارسال نشد».
    const Case cases[] = {
        {"a conflict", 1, 0, QStringLiteral("تداخل")},
        {"a conflict and refused actions", 1, 3, QStringLiteral("تداخل")},
        {"refused actions alone", 0, 2, QStringLiteral("۲ ارسال نشد")},
    };
    for (const Case &c : cases) {
        // Names the failing case in the output, since all cases share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            settingsSyncStateLabel(snapshotIn(DeskSyncState::conflict, c.conflicts, c.refused)),
            c.label);
    }
}

}  // namespace
}  // namespace navira
