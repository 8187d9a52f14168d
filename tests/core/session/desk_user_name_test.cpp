/*
 * Checks how a person's name is chosen for display from an acting id and name, the signed-in user
 * and the saved offline accounts. Each test runs a table through one function and compares the
 * trimmed result. deskUserDisplayName speaks only for the actor, or for the signed-in user when
 * nobody acts, while deskSidebarUserName goes on to other saved accounts. A name of blanks counts
 * as no name in both, and a generic word stands in when nobody is found.
 */
#include "core/session/desk_user_name.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(DeskUserNameTest, OneRuleNamesThePersonAtTheDesk)
{
    // The spaces around the name are deliberate: the expected text has none, so these rows also
    // prove the trimming.
    const SignedInUser maryam{QStringLiteral("u-1"), {}, QStringLiteral("  مریم احمدی "), 0};
    const SignedInUser unnamed{QStringLiteral("u-1"), {}, QStringLiteral(" "), 0};
    const auto account = [](const char *id, const char *name) {
        OfflineUserCredential saved;
        saved.id = QString::fromUtf8(id);
        saved.displayName = QString::fromUtf8(name);
        return saved;
    };
    // Order and duplicates matter here. u-2 is listed twice, first with a blank name, so the
    // lookup has to pass over that entry and go on to the second. u-3 is first and has a name, so
    // the rows where nobody acts would show it if this function borrowed a name from a stranger's
    // account.
    const std::vector<OfflineUserCredential> saved{account("u-3", "نادر"),
                                                   account("u-2", "  "),
                                                   account("u-2", " علی رضایی "),
                                                   account("u-4", "  ")};
    const struct
    {
        const char *name;
        const char *actingId;
        const char *actingName;
        std::optional<SignedInUser> signedIn;
        std::vector<OfflineUserCredential> accounts;
        const char *expected;
    } cases[] = {
        {"the actor's own name", "u-9", " سارا کریمی ", maryam, saved, "سارا کریمی"},
        {"the signed-in user is the actor", "u-1", " ", maryam, saved, "مریم احمدی"},
        {"the signed-in user without an actor", "", "", maryam, saved, "مریم احمدی"},
        {"the signed-in user of another id is not the actor", "u-9", "", maryam, {}, "u-9"},
        {"a signed-in user without a name", "u-1", "", unnamed, {}, "u-1"},
        {"the actor's first saved account with a name", "u-2", "", maryam, saved, "علی رضایی"},
        {"a saved account without a name", "u-4", "", std::nullopt, saved, "u-4"},
        {"an unknown id", "u-7", "", std::nullopt, saved, "u-7"},
        {"blanks around the id", " u-7 ", "", std::nullopt, {}, "u-7"},
        {"nobody, though accounts are saved", " ", "", std::nullopt, saved, "کاربر"},
        {"nobody at all", "", "", std::nullopt, {}, "کاربر"},
    };
    // An id is shown trimmed as well: " u-7 " becomes "u-7", and an id of one blank means that
    // nobody acts.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deskUserDisplayName(QString::fromUtf8(c.actingId),
                                      QString::fromUtf8(c.actingName),
                                      c.signedIn,
                                      c.accounts),
                  QString::fromUtf8(c.expected));
    }
}

// The sidebar always names somebody it can: a known identifier before anyone else, and without an
// acting user the signed-in user or the first saved account with a name.
TEST(DeskUserNameTest, TheSidebarFallsBackToAnyoneItKnows)
{
    const SignedInUser maryam{QStringLiteral("u-1"), {}, QStringLiteral("  مریم احمدی "), 0};
    const SignedInUser unnamed{QStringLiteral("u-1"), {}, QStringLiteral(" "), 0};
    const auto account = [](const char *id, const char *name) {
        OfflineUserCredential saved;
        saved.id = QString::fromUtf8(id);
        saved.displayName = QString::fromUtf8(name);
        return saved;
    };
    // The first entry has a blank name, so "first saved name" has to mean u-3 and not simply the
    // first element. u-2 comes last, which shows that an acting u-2 is matched by id and not by
    // position.
    const std::vector<OfflineUserCredential> saved{
        account("u-4", "  "), account("u-3", " رضا "), account("u-2", " علی رضایی ")};
    const struct
    {
        const char *name;
        const char *actingId;
        const char *actingName;
        std::optional<SignedInUser> signedIn;
        std::vector<OfflineUserCredential> accounts;
        const char *expected;
    } cases[] = {
        {"the actor's own name", "u-9", " سارا کریمی ", maryam, saved, "سارا کریمی"},
        {"the signed-in user is the actor", " u-1 ", "", maryam, saved, "مریم احمدی"},
        {"the actor's saved account", "u-2", "", maryam, saved, "علی رضایی"},
        {"the actor's identifier before another's name", "u-9", "", maryam, saved, "u-9"},
        {"nobody acting: the signed-in user", "", "", maryam, saved, "مریم احمدی"},
        {"nobody acting, nobody signed in: the first saved name",
         " ",
         "",
         std::nullopt,
         saved,
         "رضا"},
        {"a signed-in user without a name", "", "", unnamed, saved, "رضا"},
        {"nobody at all", "", "", std::nullopt, {account("u-4", " ")}, "کاربر"},
    };
    // With nobody acting or signed in the sidebar gives u-3's name, where deskUserDisplayName
    // gives the generic word. A known acting id still wins: u-9 is shown as "u-9" although maryam
    // is signed in.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deskSidebarUserName(QString::fromUtf8(c.actingId),
                                      QString::fromUtf8(c.actingName),
                                      c.signedIn,
                                      c.accounts),
                  QString::fromUtf8(c.expected));
    }
}

}  // namespace
}  // namespace navira
