/*
 * Checks the pure functions that turn a caller's arguments into something a desktop dialog or
 * opener may receive. One decides whether an address may be launched, the other builds a file
 * dialog's filter string from JSON type groups. Unsuitable addresses give false, while an
 * unsuitable extension raises a platform error.
 */
#include "plugins/linux/dialog_inputs.h"

#include <gtest/gtest.h>

namespace navira::plugins {
namespace {

TEST(DialogInputsTest, OnlyWebAddressesAreLaunched)
{
    const std::vector<std::pair<const char *, bool>> cases{
        {"https://panel.example.org/register", true},
        {"http://panel.example.org/reset?x=1", true},
        {"HTTPS://panel.example.org/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https:///no-host", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto &[text, launchable] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isLaunchableUrl(QUrl(QString::fromUtf8(text), QUrl::StrictMode)), launchable);
    }
}

TEST(DialogInputsTest, TypeGroupsBecomeNameFilters)
{
    // Groups are joined by ";;", and one without extensions becomes "(*)". In the last case the
    // label loses its parentheses and semicolons, so "x (*);;y" becomes "x *y".
    const std::vector<std::pair<const char *, const char *>> cases{
        {R"({})", ""},
        {R"({"acceptedTypeGroups":[]})", ""},
        {R"({"acceptedTypeGroups":[{"label":"سند","extensions":["pdf","jpg","heic"]}]})",
         "سند (*.pdf *.jpg *.heic)"},
        {R"({"acceptedTypeGroups":[{"label":"a","extensions":["png"]},{"label":"all"}]})",
         "a (*.png);;all (*)"},
        // Parentheses and semicolons in a label cannot open another filter.
        {R"({"acceptedTypeGroups":[{"label":"x (*);;y","extensions":["pdf"]}]})", "x *y (*.pdf)"},
    };
    for (const auto &[arguments, filters] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(fileDialogNameFilters(Json::parse(arguments)), QString::fromUtf8(filters));
    }
}

TEST(DialogInputsTest, AnExtensionThatIsNotPlainLettersIsRefused)
{
    for (const char *extension : {"pdf *", "*", "", "p.df", "pdf);;all (*"}) {
        SCOPED_TRACE(extension);
        const Json arguments{{"acceptedTypeGroups",
                              Json::array({Json{{"label", "a"}, {"extensions", {extension}}}})}};
        // Caught by hand because the error code matters as well as the type.
        try {
            fileDialogNameFilters(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const platform::PlatformError &error) {
            EXPECT_EQ(error.code(), platform::kErrorInvalidArgument);
        }
    }
}

}  // namespace
}  // namespace navira::plugins
