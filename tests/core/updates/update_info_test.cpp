/*
 * Checks how UpdateInfo::fromJson treats odd manifests: a member of the wrong type throws and null
 * counts as absent, but update_available is lenient and reads anything except JSON true as false.
 */
#include "core/updates/update_info.h"

#include <gtest/gtest.h>

namespace navira {
namespace {

TEST(UpdateInfoTest, FlagIsTrueOnlyForJsonTrue)
{
    // The text "true" and the number 1 do not count as true, and they do not throw either.
    for (const Json &flag : {Json(true), Json(false), Json("true"), Json(1), Json(nullptr)})
        EXPECT_EQ(UpdateInfo::fromJson(Json{{"update_available", flag}}).updateAvailable,
                  flag == Json(true))
            << flag.dump();
    EXPECT_FALSE(UpdateInfo::fromJson(Json::object()).updateAvailable);
}

TEST(UpdateInfoTest, MemberOfTheWrongTypeRefusesTheManifest)
{
    // The large build is 2^64 - 1, which does not fit the signed 64-bit field and must be refused,
    // not wrapped to -1. The last entry is an array where an object is needed.
    const std::vector<Json> refused = {
        Json{{"version", 210}},
        Json{{"url", false}},
        Json{{"sha256", Json::array()}},
        Json{{"signature", 1.5}},
        Json{{"notes_fa", Json::object()}},
        Json{{"build", "12"}},
        Json{{"build", 18446744073709551615ULL}},
        Json::array(),
    };
    for (const Json &manifest : refused)
        EXPECT_THROW(UpdateInfo::fromJson(manifest), UpdateManifestException) << manifest.dump();
}

TEST(UpdateInfoTest, BuildIsCutTowardZeroAndNullMeansAbsent)
{
    EXPECT_EQ(UpdateInfo::fromJson(Json{{"build", 12.9}}).build, 12);
    // Cutting toward zero gives 0 here, where rounding down would give -1.
    EXPECT_EQ(UpdateInfo::fromJson(Json{{"build", -0.5}}).build, 0);
    const UpdateInfo empty = UpdateInfo::fromJson(Json{{"version", nullptr}, {"build", nullptr}});
    EXPECT_FALSE(empty.version);
    // An absent build differs from build 0: the optional stays empty, and the manifest cannot be
    // installed.
    EXPECT_FALSE(empty.build);
    EXPECT_FALSE(empty.isInstallable());
}

}  // namespace
}  // namespace navira
