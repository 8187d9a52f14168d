#pragma once

#include "foundation/platform/screen_retriever.h"
#include "support/platform/fake_plugin.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace navira::platform::testing {

class FakeSecureStorage : public FakePlugin
{
public:
    explicit FakeSecureStorage(PlatformChannels &channels);
    std::map<std::string, std::string> values;
    // Writes fail (and change nothing) while set; reads and deletes still work.
    bool refuseWrites = false;

protected:
    Json answer(const std::string &method, const Json &arguments) override;
};

class FakeConnectivity : public FakePlugin
{
public:
    explicit FakeConnectivity(PlatformChannels &channels);
    // Kind names as on the wire ("wifi", "ethernet", "none", ...); starts as {"ethernet"}.
    void setKinds(std::vector<std::string> kinds) { m_kinds = std::move(kinds); }
    // Sets the kinds and raises the change event, as the platform does.
    void changeKinds(std::vector<std::string> kinds);

protected:
    Json answer(const std::string &method, const Json &arguments) override;

private:
    std::vector<std::string> m_kinds{"ethernet"};
};

class FakeFileSelector : public FakePlugin
{
public:
    explicit FakeFileSelector(PlatformChannels &channels);
    // The answers of the next dialogs, in order; with none queued a dialog is cancelled.
    void queueFile(std::optional<QString> path) { m_files.push_back(std::move(path)); }
    void queueFiles(QStringList paths) { m_fileLists.push_back(std::move(paths)); }
    void queueFolder(std::optional<QString> path) { m_folders.push_back(std::move(path)); }

protected:
    Json answer(const std::string &method, const Json &arguments) override;

private:
    std::deque<std::optional<QString>> m_files;
    std::deque<QStringList> m_fileLists;
    std::deque<std::optional<QString>> m_folders;
};

class FakeUrlLauncher : public FakePlugin
{
public:
    explicit FakeUrlLauncher(PlatformChannels &channels);
    bool result = true;
    std::vector<std::string> launched;

protected:
    Json answer(const std::string &method, const Json &arguments) override;
};

class FakeLocalAuthentication : public FakePlugin
{
public:
    explicit FakeLocalAuthentication(PlatformChannels &channels);
    bool deviceSupported = true;
    bool canCheckBiometrics = true;
    bool authenticateResult = true;
    std::vector<std::string> reasons;

protected:
    Json answer(const std::string &method, const Json &arguments) override;
};

class FakeScreenRetriever : public FakePlugin
{
public:
    explicit FakeScreenRetriever(PlatformChannels &channels);
    Display primary{"0", "fake", QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 1.0};

protected:
    Json answer(const std::string &method, const Json &arguments) override;
};

class FakeWindowManager : public FakePlugin
{
public:
    explicit FakeWindowManager(PlatformChannels &channels);

    QString title = QStringLiteral("Navira");
    QSize size{1280, 800};
    bool maximized = false;
    bool visible = false;
    bool focused = false;
    bool skipTaskbar = false;
    bool preventClose = false;
    bool destroyed = false;
    // The host's own part of a destroy (the real plug-in hides the window and deletes it once
    // the event loop turns again); none: the window stays as it is.
    std::function<void()> onDestroy;

    // The user pressed the close button: with close prevention on the application hears of it,
    // else the host hides the window.
    void pressCloseButton();

protected:
    Json answer(const std::string &method, const Json &arguments) override;
};

// All seven, registered on one set of channels.
struct PlatformFakes
{
    explicit PlatformFakes(PlatformChannels &channels)
        : connectivity(channels)
        , fileSelector(channels)
        , localAuthentication(channels)
        , screenRetriever(channels)
        , secureStorage(channels)
        , urlLauncher(channels)
        , windowManager(channels)
    {}

    FakeConnectivity connectivity;
    FakeFileSelector fileSelector;
    FakeLocalAuthentication localAuthentication;
    FakeScreenRetriever screenRetriever;
    FakeSecureStorage secureStorage;
    FakeUrlLauncher urlLauncher;
    FakeWindowManager windowManager;
};

}  // namespace navira::platform::testing
