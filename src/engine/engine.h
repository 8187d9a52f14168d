#pragma once

#include "engine/application_entry.h"
#include "engine/first_frame_gate.h"
#include "foundation/platform/platform_channels.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QEvent;

namespace navira::engine {

struct EngineProject
{
    QString assetsPath;
    // Empty or "main": the application's default entry point.
    QString entrypoint;
    QStringList arguments;
};

using EntryPoint = std::function<void(ApplicationContext &)>;

class Engine;

// What one plug-in gets from the engine: its channels, events, the view and a say in
// top-level messages. Owned by the engine; lives as long as it.
class PluginRegistrar
{
public:
    PluginRegistrar(Engine &engine, std::string pluginName);

    Engine &engine() const { return m_engine; }
    const std::string &pluginName() const { return m_pluginName; }
    // Called in reverse order of registration when the engine is released.
    void addDestructionHandler(std::function<void()> handler);
    void runDestructionHandlers();

private:
    Engine &m_engine;
    std::string m_pluginName;
    std::vector<std::function<void()>> m_destructionHandlers;
};

// Watches paints for the engine (while a next-frame callback waits) and carries its queued
// calls; a QObject of its own so that it is gone before the engine's application object is.
class EngineEvents : public QObject
{
public:
    explicit EngineEvents(std::function<void(QWidget *)> onPainted)
        : m_onPainted(std::move(onPainted))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QWidget *)> m_onPainted;
};

// The engine: the application object, the UI font, the right-to-left Persian locale, the view
// the application draws into, the platform channels and the plug-in registrars.
class Engine
{
public:
    // A message of the host's top-level window as the platform's host hands it over: a QEvent*
    // on Linux, a NaviraWin32Message* on Windows. The engine passes it on unread.
    using TopLevelMessageDelegate = std::function<bool(void *message, std::intptr_t *result)>;

    // Creates the QApplication unless the process already has one. An empty `entry` stands
    // for the application's default entry point. The entry point runs at the first turn of
    // the event loop.
    Engine(EngineProject project, QSize viewSize, EntryPoint entry = {});
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // False when the entry point could not be found; the engine then runs nothing.
    bool isValid() const { return static_cast<bool>(m_entry); }
    QWidget *view() const { return m_view; }
    platform::PlatformChannels &channels() { return m_channels; }
    bool entryPointRan() const { return m_entryRan; }
    // What the entry point may hold; the view paints nothing while it is held.
    const std::shared_ptr<FirstFrameGate> &firstFrame() const { return m_firstFrame; }

    void setNextFrameCallback(std::function<void()> callback);
    void reloadSystemFonts();
    int run();

    PluginRegistrar &registrar(const std::string &pluginName);
    int addTopLevelMessageDelegate(TopLevelMessageDelegate delegate);
    void removeTopLevelMessageDelegate(int id);
    bool handleTopLevelMessage(void *message, std::intptr_t *result);

private:
    void runEntryPoint();
    void deliverFrameOfHiddenView();
    void deliverNextFrame();
    static EntryPoint resolveEntryPoint(const QString &name, EntryPoint injected);

    // QApplication keeps references to argc and argv: they live as long as the engine.
    int m_argc = 1;
    std::string m_programName = "Navira";
    std::vector<char *> m_argv;
    std::unique_ptr<QApplication> m_ownApplication;
    std::unique_ptr<EngineEvents> m_events;

    EngineProject m_project;
    EntryPoint m_entry;
    bool m_entryRan = false;
    platform::PlatformChannels m_channels;
    QPointer<QWidget> m_view;
    std::shared_ptr<FirstFrameGate> m_firstFrame = std::make_shared<FirstFrameGate>();
    std::function<void()> m_nextFrame;
    bool m_frameDeliveryQueued = false;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::vector<PluginRegistrar *> m_registrationOrder;
    std::map<int, TopLevelMessageDelegate> m_delegates;
    int m_nextDelegateId = 1;
};

}  // namespace navira::engine
