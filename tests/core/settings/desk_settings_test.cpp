/*
 * Checks how desk settings travel between one JSON file, a store and a controller held in a
 * provider container. The first fixture hands out stores over a folder inside a temporary
 * directory, so its tests place raw bytes in the file or let the store write it, run the store's
 * tasks to their end and compare values or bytes. The controller fixture builds on it and binds
 * such a store and a recording applier before a test reads a provider. An update is then followed
 * from the new state through the written file to the applier.
 */
#include "core/settings/application/desk_settings_providers.h"
#include "support/database/temp_folder.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>
#include <optional>
#include <vector>

namespace navira {
namespace {

using testing::waitForTask;

// Compared byte for byte with what the store writes, so key order and the absence of blanks are
// part of the expectation. The adjacent literals join into one line without a final newline.
constexpr char kDefaultFile[] = R"({"start_with_os":false,"launch_minimized":false,)"
                                R"("lock_timeout_minutes":8,"biometric_unlock_enabled":true,)"
                                R"("theme_mode":"light","calendar_system":"jalali"})";

class DeskSettingsTest : public ::testing::Test
{
protected:
    // Makes a new store for each call, so a read after a write uses another store object than the
    // one that wrote. The folder callback captures the fixture and must not run once m_folder is
    // gone.
    std::shared_ptr<const DeskSettingsStore> store()
    {
        return std::make_shared<const DeskSettingsStore>([this] { return folder(); });
    }
    QString folder() const { return m_folder.filePath(QStringLiteral("support")); }
    QString filePath() const
    {
        return QDir(folder()).filePath(QString::fromLatin1(DeskSettingsStore::kFileName));
    }
    // The folder is made first because QFile creates a missing file but not a missing directory.
    // Opening with WriteOnly truncates, so nothing of an earlier content stays behind. The data
    // reaches the file at the latest when the local QFile is destroyed on return.
    void putFile(const QByteArray &content)
    {
        QDir().mkpath(folder());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened and an empty file both come back as an empty array, so
    // comparisons here use content that is not empty.
    QByteArray fileContent() const
    {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    testing::TempFolder m_folder;
};

TEST_F(DeskSettingsTest, ReadTakesWhatIsWellTypedAndDefaultsOnAnyDamage)
{
    DeskSettings custom = DeskSettings::defaults();
    custom.startWithOs = true;
    custom.lockTimeoutMinutes = 500;
    custom.biometricUnlockEnabled = false;
    custom.themeMode = DeskThemeMode::dark;
    custom.calendarSystem = ScheduleCalendarSystem::gregorian;
    DeskSettings dark = DeskSettings::defaults();
    dark.themeMode = DeskThemeMode::dark;
    DeskSettings minimized = DeskSettings::defaults();
    minimized.launchMinimized = true;

    struct Case
    {
        const char *name;
        std::optional<QByteArray> file;  // none: no file at all
        DeskSettings expected;
    };
    // Damage has two reaches. A boolean or number of the wrong type discards the whole file, so
    // the valid dark theme beside 8.5 minutes is lost too. An unknown enumeration text resets its
    // own field alone: "jalali " with a trailing blank falls back to jalali while dark beside it
    // is kept.
    const Case cases[] = {
        {"no file", std::nullopt, DeskSettings::defaults()},
        {"empty file", QByteArray(), DeskSettings::defaults()},
        {"only {}", "{}", DeskSettings::defaults()},
        {"malformed JSON", "{\"theme_mode\":\"dark\"", DeskSettings::defaults()},
        {"not an object", "[\"dark\"]", DeskSettings::defaults()},
        {"a JSON string", "\"dark\"", DeskSettings::defaults()},
        {"every key set, minutes out of range kept",
         R"({"start_with_os":true,"launch_minimized":false,"lock_timeout_minutes":500,)"
         R"("biometric_unlock_enabled":false,"theme_mode":"dark","calendar_system":"gregorian"})",
         custom},
        {"fractional minutes spoil the whole file",
         R"({"theme_mode":"dark","lock_timeout_minutes":8.5})",
         DeskSettings::defaults()},
        {"a boolean as text spoils the whole file",
         R"({"theme_mode":"dark","start_with_os":"true"})",
         DeskSettings::defaults()},
        {"null keys take their defaults",
         R"({"launch_minimized":true,"start_with_os":null,"lock_timeout_minutes":null})",
         minimized},
        {"theme in capitals is light", R"({"theme_mode":"DARK"})", DeskSettings::defaults()},
        {"calendar with a blank is jalali",
         R"({"calendar_system":"jalali ","theme_mode":"dark"})",
         dark},
        {"enumeration of another type", R"({"theme_mode":1})", DeskSettings::defaults()},
        {"unknown keys are ignored", R"({"theme_mode":"dark","extra":[1,2]})", dark},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the previous file has to go first; a case without a file
        // would otherwise read its predecessor's.
        QFile::remove(filePath());
        if (c.file)
            putFile(*c.file);
        EXPECT_EQ(waitForTask(store()->read()), c.expected);
    }
}

TEST_F(DeskSettingsTest, AFileThatCannotBeReadThrows)
{
    // The byte 0xff cannot occur in UTF-8. That makes the read throw, unlike malformed JSON, which
    // quietly gives the defaults.
    putFile(QByteArray("{\"theme_mode\":\"d\xff\"}"));
    EXPECT_THROW(waitForTask(store()->read()), DeskSettingsFileException);
}

TEST_F(DeskSettingsTest, WriteLeavesTheSixKeysInOrderAndCreatesTheFolder)
{
    // The precondition that gives the test its meaning: with the folder absent, the write itself
    // has to create it.
    ASSERT_FALSE(QDir(folder()).exists());
    waitForTask(store()->write(DeskSettings::defaults()));
    EXPECT_EQ(fileContent(), QByteArray(kDefaultFile));

    DeskSettings dark = DeskSettings::defaults();
    dark.themeMode = DeskThemeMode::dark;
    // 500 must survive the round trip as it is, since neither writing nor reading brings the
    // minutes into a range.
    dark.lockTimeoutMinutes = 500;
    waitForTask(store()->write(dark));
    EXPECT_EQ(waitForTask(store()->read()), dark);
    // Hidden files are listed as well, so a leftover whose name begins with a dot would also show.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromLatin1(DeskSettingsStore::kFileName)})
        << "no temporary file is left behind";
}

TEST_F(DeskSettingsTest, SettingsCompareAndHashOverEveryField)
{
    const DeskSettings d = DeskSettings::defaults();
    // One copy per field, each differing from the defaults in that field alone, for example 9
    // minutes against 8. A comparison, hash or JSON conversion that skipped a field would fail at
    // its entry; a new field needs an entry of its own.
    std::vector<DeskSettings> changed(6, d);
    changed[0].startWithOs = true;
    changed[1].launchMinimized = true;
    changed[2].lockTimeoutMinutes = 9;
    changed[3].biometricUnlockEnabled = false;
    changed[4].themeMode = DeskThemeMode::dark;
    changed[5].calendarSystem = ScheduleCalendarSystem::gregorian;
    for (const DeskSettings &c : changed) {
        EXPECT_NE(c, d);
        EXPECT_NE(std::hash<DeskSettings>{}(c), std::hash<DeskSettings>{}(d));
        EXPECT_EQ(DeskSettings::fromJson(c.toJson()), c);
    }
}

// ---- the controller ----

class RecordingApplier final : public DeskSettingsApplier
{
public:
    QCoro::Task<> applySettings(DeskSettings settings) override
    {
        applied.push_back(settings);
        co_return;
    }
    std::vector<DeskSettings> applied;
};

class DeskSettingsControllerTest : public DeskSettingsTest
{
protected:
    void SetUp() override
    {
        // The overrides come before the first read of the settings provider, so the controller is
        // built over the temporary folder and the recording applier.
        container.overrideWithValue(deskSettingsStoreProvider, store());
        container.overrideWithValue(deskSettingsApplierProvider,
                                    std::shared_ptr<DeskSettingsApplier>(applier));
    }
    // Lets the first load's file read finish.
    void finishLoad() { waitForTask(container.notifier(deskSettingsProvider).load()); }

    // Shared with the container, so a test can look at what the controller handed over. Declared
    // before the container, it is destroyed after it.
    std::shared_ptr<RecordingApplier> applier = std::make_shared<RecordingApplier>();
    state::ProviderContainer container;
};

TEST_F(DeskSettingsControllerTest, ListenersSeeTheDefaultsFirstAndThenTheFile)
{
    putFile(R"({"theme_mode":"dark","lock_timeout_minutes":500})");
    std::vector<DeskSettings> seen;
    auto subscription
        = container.listen(deskSettingsProvider, [&](const DeskSettings &s) { seen.push_back(s); });
    // The load's result can arrive only once the event loop runs, so a read made straight after
    // listening still gives the defaults.
    EXPECT_EQ(container.read(deskSettingsProvider), DeskSettings::defaults());

    finishLoad();
    DeskSettings expected = DeskSettings::defaults();
    expected.themeMode = DeskThemeMode::dark;
    expected.lockTimeoutMinutes = 500;
    EXPECT_EQ(container.read(deskSettingsProvider), expected);
    // The last value is checked rather than the number of calls, which leaves open how many
    // notifications come before it.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), expected);
    EXPECT_EQ(fileContent(), QByteArray(R"({"theme_mode":"dark","lock_timeout_minutes":500})"))
        << "loading never rewrites the file";
}

TEST_F(DeskSettingsControllerTest, UpdateShowsAtOnceThenWritesAndApplies)
{
    putFile("{}");
    auto &controller = container.notifier(deskSettingsProvider);
    finishLoad();

    DeskSettings dark = DeskSettings::defaults();
    dark.themeMode = DeskThemeMode::dark;
    // The task is kept instead of awaited, so the state between the call and the end of the write
    // can be looked at.
    auto update = controller.update(dark);
    EXPECT_EQ(container.read(deskSettingsProvider), dark) << "before the write has finished";
    // The file itself may already be written on the worker thread; the update ends on the event
    // loop, never inside the call, however quickly the write went.
    EXPECT_FALSE(update.isReady());

    waitForTask(std::move(update));
    EXPECT_EQ(fileContent(),
              QByteArray(R"({"start_with_os":false,"launch_minimized":false,)"
                         R"("lock_timeout_minutes":8,"biometric_unlock_enabled":true,)"
                         R"("theme_mode":"dark","calendar_system":"jalali"})"))
        << "a file that held only {} gets all six keys";
    // Exactly one entry also shows that the load before the update did not go through the applier.
    ASSERT_EQ(applier->applied.size(), 1u);
    EXPECT_EQ(applier->applied[0], dark);
}

TEST_F(DeskSettingsControllerTest, AFailedWriteReachesTheCallerAndKeepsTheNewState)
{
    // A directory now stands where the file should be, so the write cannot succeed. The new state
    // is not rolled back, and the applier is not reached because it comes after a successful
    // write.
    QDir().mkpath(filePath());
    auto &controller = container.notifier(deskSettingsProvider);
    DeskSettings dark = DeskSettings::defaults();
    dark.themeMode = DeskThemeMode::dark;
    EXPECT_THROW(waitForTask(controller.update(dark)), DeskSettingsFileException);
    EXPECT_EQ(container.read(deskSettingsProvider), dark);
    EXPECT_TRUE(applier->applied.empty());
}

TEST_F(DeskSettingsControllerTest, ALoadFinishingAfterAnUpdateDoesNotUndoIt)
{
    // If the early load won, gregorian and the light theme would replace the update. The expected
    // value has jalali and dark, so either field would show it.
    putFile(R"({"calendar_system":"gregorian"})");
    auto &controller = container.notifier(deskSettingsProvider);  // its first load is running
    DeskSettings dark = DeskSettings::defaults();
    dark.themeMode = DeskThemeMode::dark;
    waitForTask(controller.update(dark));
    finishLoad();  // a load started after the update takes the file, which now holds it
    EXPECT_EQ(container.read(deskSettingsProvider), dark);
}

TEST_F(DeskSettingsControllerTest, AnUnreadableFileLeavesTheDefaults)
{
    // These bytes are not UTF-8. The controller has to absorb the failed read, because an
    // exception leaving load() would end the test inside finishLoad().
    putFile(QByteArray("\xfe\xff"));
    finishLoad();
    EXPECT_EQ(container.read(deskSettingsProvider), DeskSettings::defaults());
}

}  // namespace
}  // namespace navira
