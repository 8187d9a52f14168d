/*
 * Pins down the shell's decision logic through tables of inputs and expected results: which key
 * press triggers which action, what the sidebar shows, and how a sync snapshot turns into words
 * and colours. The functions under test take plain values and return values that compare with ==,
 * so a case is one call and one comparison. Only the sync visuals need a widget. Expected texts
 * are in Persian with Persian digits, so a change of wording or digit formatting fails here too.
 */
#include "core/sync_engine/sync_snapshot.h"
#include "core/theme/desk_colors.h"
#include "features/shell/domain/shell_keys.h"
#include "features/shell/domain/sidebar_model.h"
#include "features/shell/domain/sync_status_texts.h"
#include "features/shell/presentation/shell_status.h"
#include "features/shell/shell_texts.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace navira {
namespace {

using D = ShellDestination;

// The rules the table fixes: Ctrl or Meta with K opens the palette even while typing, whereas the
// plain keys do nothing while typing. A held key acts once, since its repeats give no action.
// Shift and Alt leave a letter's shortcut working, but Ctrl+B creates nothing.
TEST(ShellKeysTest, KeyTable)
{
    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    const ShellKeyDecision palette{ShellKeyAction::commandPalette, std::nullopt};
    const ShellKeyDecision help{ShellKeyAction::shortcutsHelp, std::nullopt};
    // A default decision carries neither an action nor an intent, and stands for a key the shell
    // leaves alone.
    const ShellKeyDecision none{};
    const auto create = [](QuickCreateIntent intent) {
        return ShellKeyDecision{ShellKeyAction::quickCreate, intent};
    };
    struct Case
    {
        const char *name;
        // In order: the Qt key, the text it produced, the modifiers and whether it is an
        // auto-repeat; the layout cases add the platform's virtual key and scan code. Text alone
        // cannot decide: Ctrl+K arrives as the control character "\x0b", and the Alt+W case has no
        // text at all.
        ShellKeyPress press;
        bool typing;
        ShellKeyDecision expected;
    };
    // In the layout cases the Qt key and text are Persian, so only the native codes can name the
    // key. They differ by platform, hence the two sets; outside Windows the virtual key is 0 in
    // the matching cases, which leaves the scan code to decide.
    const Case cases[] = {
        {"ctrl k", {Qt::Key_K, "\x0b", ctrl, false}, false, palette},
        {"meta k", {Qt::Key_K, "k", Qt::MetaModifier, false}, false, palette},
        {"ctrl shift k", {Qt::Key_K, "K", ctrl | shift, false}, false, palette},
        {"ctrl k while typing", {Qt::Key_K, "\x0b", ctrl, false}, true, palette},
        {"ctrl k repeated", {Qt::Key_K, "\x0b", ctrl, true}, false, none},
        {"ctrl b", {Qt::Key_B, "\x02", ctrl, false}, false, none},
        {"ctrl slash", {Qt::Key_Slash, "/", ctrl, false}, false, none},
        {"slash", {Qt::Key_Slash, "/", {}, false}, false, palette},
        {"slash while typing", {Qt::Key_Slash, "/", {}, false}, true, none},
        {"question mark", {Qt::Key_Question, "?", shift, false}, false, help},
        {"shift slash", {Qt::Key_Slash, "", shift, false}, false, help},
        {"arabic question mark", {0x061F, "؟", shift, false}, false, help},
        {"question mark while typing", {Qt::Key_Question, "?", shift, false}, true, none},
        {"b", {Qt::Key_B, "b", {}, false}, false, create(QuickCreateIntent::appointment)},
        {"shift b", {Qt::Key_B, "B", shift, false}, false, create(QuickCreateIntent::appointment)},
        {"alt w",
         {Qt::Key_W, "", Qt::AltModifier, false},
         false,
         create(QuickCreateIntent::walkIn)},
        {"x", {Qt::Key_X, "x", {}, false}, false, create(QuickCreateIntent::blockTime)},
        {"n", {Qt::Key_N, "n", {}, false}, false, create(QuickCreateIntent::dayNote)},
        {"b held down", {Qt::Key_B, "b", {}, true}, false, none},
        {"b while typing", {Qt::Key_B, "b", {}, false}, true, none},
        {"other letter", {Qt::Key_A, "a", {}, false}, false, none},
    // Under the Persian layout the letter keys bring Persian letters: the key's place decides.
#if defined(Q_OS_WIN)
        {"persian layout, the b key",
         {0x0630, "ذ", {}, false, 'B', 0x30},
         false,
         create(QuickCreateIntent::appointment)},
        {"persian layout, ctrl and the k key",
         {0x0646, "", ctrl, false, 'K', 0x25},
         false,
         palette},
#else
        {"persian layout, the b key",
         {0x0630, "ذ", {}, false, 0, 56},
         false,
         create(QuickCreateIntent::appointment)},
        {"persian layout, ctrl and the k key", {0x0646, "", ctrl, false, 0, 45}, false, palette},
        {"persian layout, the n key",
         {0x062F, "د", {}, false, 0, 57},
         false,
         create(QuickCreateIntent::dayNote)},
#endif
        {"persian layout, another key", {0x0634, "ش", {}, false, 0x41, 38}, false, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handleShellKey(c.press, c.typing), c.expected);
    }
}

// Apart: a non-joiner keeps two Persian letters from joining into a word ("عر").
TEST(SidebarModelTest, InitialsOfTheFirstTwoWords)
{
    // Runs of spaces count as one break and outer spaces are ignored, so "  علی   رضایی " still
    // gives two initials. A third word is dropped, one word gives one letter without a joiner, and
    // a blank name gives a question mark.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("  علی   رضایی "), QStringLiteral("ع\u200Cر")},
        {QString(), QStringLiteral("؟")},
        {QStringLiteral(" \t "), QStringLiteral("؟")},
        {QStringLiteral("مینا"), QStringLiteral("م")},
        {QStringLiteral("سید علی رضایی"), QStringLiteral("س\u200Cع")},
        // A letter with its combining mark stays whole.
        {QStringLiteral("e\u0301mile zola"), QStringLiteral("e\u0301\u200Cz")},
    };
    for (const auto &[name, expected] : cases) {
        // QString has no stream output for GoogleTest's trace, so the name goes in as a
        // std::string.
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(initials(name), expected);
    }
}

TEST(SidebarModelTest, BadgesAndHeaderNames)
{
    // Zero gives no badge at all, not a badge reading «۰».
    EXPECT_EQ(countBadge(0), std::nullopt);
    EXPECT_EQ(countBadge(123), QStringLiteral("۱۲۳"));
    EXPECT_EQ(attentionBadge(9), QStringLiteral("۹"));
    // The attention badge stops at one digit: 9 is shown as it is and 11 becomes «۹+», while the
    // tooltip below keeps the full number.
    EXPECT_EQ(attentionBadge(11), QStringLiteral("۹+"));
    EXPECT_EQ(attentionTooltip(11), QStringLiteral("۱۱ مورد نیازمند بررسی"));

    const WorkstationSetup setup{QStringLiteral("c"),
                                 QStringLiteral("کلینیک آوا"),
                                 QStringLiteral("l"),
                                 QStringLiteral("شعبهٔ مرکزی"),
                                 {},
                                 {}};
    // Names are chosen in order: the live connection first, then the workstation's setup, then the
    // "not set" texts. The three checks take one step each.
    EXPECT_EQ(displayClinicLocation(toClinicLocation(std::nullopt), std::nullopt),
              (ShellClinicLocation{QStringLiteral("کلینیک تنظیم نشده"),
                                   QStringLiteral("شعبه تنظیم نشده")}));
    EXPECT_EQ(displayClinicLocation(toClinicLocation(std::nullopt), setup),
              (ShellClinicLocation{setup.clinicName, setup.locationName}));
    const ShellClinicLocation connected = toClinicLocation(
        ClinicConnectionNames{QStringLiteral("کلینیک نو"), QStringLiteral("شعبه ۲")});
    // The setup is passed as well, to show that it does not override the names of a connection.
    EXPECT_EQ(displayClinicLocation(connected, setup), connected);
}

TEST(SidebarModelTest, EntriesFollowTheirPagesRuleAndOnlyConflictsCarryABadge)
{
    const auto routes = [](const std::vector<NavItemData> &items) {
        QStringList out;
        for (const NavItemData &item : items)
            out << item.route;
        return out;
    };
    // The last two figures are open conflicts and rejected actions. The expected badge is 123, so
    // the 40 must not be added to it.
    const SidebarMeta meta{{}, {}, {}, 123, 40};
    // Six destinations give six entries, but not one for one: schedule has no entry of its own,
    // and front desk brings both its page and the waitlist.
    const auto everything = sidebarNavItems(
        {D::frontDesk, D::schedule, D::patients, D::payments, D::conflicts, D::settings}, meta);
    EXPECT_EQ(
        routes(everything),
        QStringList(
            {"/front-desk", "/patients", "/waitlist", "/payments", "/conflicts", "/settings"}));
    for (const NavItemData &item : everything)
        EXPECT_EQ(item.badge,
                  item.route == "/conflicts" ? std::optional(QStringLiteral("۱۲۳")) : std::nullopt);
    // The waitlist page opens under the front desk's rule, so its entry follows that rule.
    EXPECT_EQ(routes(sidebarNavItems({D::patients, D::settings}, meta)),
              QStringList({"/patients", "/settings"}));
    EXPECT_EQ(routes(sidebarNavItems({D::frontDesk, D::settings}, meta)),
              QStringList({"/front-desk", "/waitlist", "/settings"}));
    // Rejected actions alone raise no badge here; unknown figures none either.
    const auto rejectedOnly = sidebarNavItems({D::conflicts}, SidebarMeta{{}, {}, {}, 0, 7});
    EXPECT_EQ(rejectedOnly.at(0).badge, std::nullopt);
    EXPECT_EQ(sidebarNavItems({D::conflicts}, std::nullopt).at(0).badge, std::nullopt);
    // Rejected actions still mark the entry through its alert flag, so they are noticed although
    // no number is shown.
    EXPECT_TRUE(rejectedOnly.at(0).alert);
}

TEST(SyncStatusTest, VisualTableOfTheTenRows)
{
    // Creating a QWidget requires a running QApplication, so the test program has to set one up
    // first.
    QWidget context;
    // Expected colours come from the light palette, so syncVisual has to resolve the same palette
    // for a plain widget.
    const DeskColors c = DeskColors::forDarkMode(false);
    const QColor green(0x22, 0xC5, 0x5E), yellow(0xFE, 0xE4, 0x40), red(0xEF, 0x44, 0x44),
        orange(0xF9, 0x73, 0x16);
    // The conflict count defaults to 0, as only the conflict case needs it.
    const auto snap = [](DeskSyncState state, qint64 pending, qint64 conflicts = 0) {
        SyncSnapshot s;
        s.state = state;
        s.pendingCount = pending;
        s.openConflictCount = conflicts;
        return s;
    };
    using S = DeskSyncState;
    struct Case
    {
        SyncSnapshot snapshot;
        SyncVisual expected;
    };
    // Which count appears depends on the state: synced ignores its 4 pending changes, conflict
    // shows its 5 open conflicts and not the 2 pending, and offline, failed and stale add the
    // pending count only when it is above zero. The colours follow the state alone, except that
    // pending with nothing waiting takes the synced look.
    const Case cases[] = {
        {snap(S::synced, 4), {"آنلاین — همگام", green, c.deskSuccess(), c.deskSuccessBg()}},
        // Nothing waits during a run: the online look and its words, never «۰ در انتظار».
        {snap(S::pending, 0), {"آنلاین — همگام", green, c.deskSuccess(), c.deskSuccessBg()}},
        {snap(S::pending, 2), {"آنلاین — ۲ در انتظار", yellow, c.deskCaution(), c.deskCautionBg()}},
        {snap(S::offline, 0), {"آفلاین", c.deskTextDim(), c.deskTextSubtle(), c.deskBorder()}},
        {snap(S::offline, 3),
         {"آفلاین — ۳ تغییر محلی", c.deskTextDim(), c.deskTextSubtle(), c.deskBorder()}},
        {snap(S::conflict, 2, 5), {"۵ مورد نیازمند بررسی", red, c.deskDanger(), c.deskDangerBg()}},
        {snap(S::failed, 0),
         {"آنلاین — همگام\u200Cسازی نشد", orange, c.deskWarn(), c.deskWarnBg()}},
        {snap(S::failed, 12),
         {"آنلاین — همگام\u200Cسازی نشد، ۱۲ در انتظار", orange, c.deskWarn(), c.deskWarnBg()}},
        {snap(S::stale, 0),
         {"آنلاین — داده ممکن است قدیمی باشد", yellow, c.deskCaution(), c.deskCautionBg()}},
        {snap(S::stale, 1),
         {"آنلاین — داده ممکن است قدیمی باشد، ۱ در انتظار",
          yellow,
          c.deskCaution(),
          c.deskCautionBg()}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.expected.label.toStdString());
        EXPECT_EQ(syncVisual(&context, row.snapshot), row.expected);
    }
}

TEST(SyncStatusTest, BannerTexts)
{
    // With no local changes the text is a general promise about saving; from one count to the next
    // only the number changes in the second form, and a zero is never printed.
    EXPECT_EQ(
        offlineBannerText(0),
        QStringLiteral("آفلاین — تغییرات روی دستگاه ذخیره و پس از اتصال همگام می\u200Cشوند."));
    EXPECT_EQ(
        offlineBannerText(3),
        QStringLiteral("آفلاین — ۳ تغییر روی دستگاه ذخیره شد و پس از اتصال همگام می\u200Cشود."));
    // The number here is of unsent changes that were lost, not of changes still waiting, so the
    // text asks for them to be entered again.
    EXPECT_EQ(
        mirrorRebuiltBannerText(2),
        QStringLiteral("دادهٔ این دستگاه باز نشد و از نو دریافت شد. ۲ تغییر ارسال\u200Cنشده از دست "
                       "رفت و باید دوباره ثبت شود."));
}

}  // namespace
}  // namespace navira
