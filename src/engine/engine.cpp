#include "engine/engine.h"

#include "engine/bundled_fonts.h"
#include "engine/qt_translation.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLayout>
#include <QLocale>

#include <exception>

#if defined(NAVIRA_ENGINE_FONTCONFIG)
#include <fontconfig/fontconfig.h>

#include <thread>
#endif

namespace navira::engine {

PluginRegistrar::PluginRegistrar(Engine &engine, std::string pluginName)
    : m_engine(engine), m_pluginName(std::move(pluginName))
{}

void PluginRegistrar::addDestructionHandler(std::function<void()> handler)
{
    m_destructionHandlers.push_back(std::move(handler));
}

void PluginRegistrar::runDestructionHandlers()
{
    auto handlers = std::move(m_destructionHandlers);
    m_destructionHandlers.clear();
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        (*it)();
    }
}

Engine::Engine(EngineProject project, QSize viewSize, EntryPoint entry)
    : m_project(std::move(project))
    , m_entry(resolveEntryPoint(m_project.entrypoint, std::move(entry)))
{
    if (!QCoreApplication::instance()) {
        // The host's arguments belong to the application, not to Qt: Qt sees the program name
        // only.
        m_argv = {m_programName.data(), nullptr};
#if defined(NAVIRA_ENGINE_FONTCONFIG)
        // The first text needs fontconfig's configuration and font caches read, which takes
        // as long as making the application object; fontconfig is thread-safe, so both go at
        // once and the fonts below find it ready.
        std::jthread fontConfiguration([] { FcInit(); });
#endif
        m_ownApplication = std::make_unique<QApplication>(m_argc, m_argv.data());
#if defined(NAVIRA_ENGINE_FONTCONFIG)
        fontConfiguration.join();
#endif
        QCoreApplication::setApplicationName(QStringLiteral("Navira"));
    }
    m_events = std::make_unique<EngineEvents>([this](QWidget *painted) {
        // After the paint has finished, once per frame.
        if (m_nextFrame && !m_frameDeliveryQueued && m_view && painted->window() == m_view) {
            m_frameDeliveryQueued = true;
            QMetaObject::invokeMethod(
                m_events.get(), [this] { deliverNextFrame(); }, Qt::QueuedConnection);
        }
    });
    // Closing the window hides it; the host decides when the process ends.
    QApplication::setQuitOnLastWindowClosed(false);

    loadBundledFonts();
    QFont uiFont = QApplication::font();
    uiFont.setFamilies(uiFontFamilies());
    QApplication::setFont(uiFont);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    installQtPersianTranslation();

    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("NaviraEngineView"));
    m_view->resize(viewSize);
    // Held, the view and what the application puts in it paint nothing; let go, the whole view
    // is painted once (and a waiting next-frame callback follows that paint).
    m_firstFrame->setHandlers(
        [this] {
            if (m_view)
                m_view->setUpdatesEnabled(false);
        },
        [this] {
            if (m_view)
                m_view->setUpdatesEnabled(true);
        });

    if (m_entry) {
        QMetaObject::invokeMethod(
            m_events.get(), [this] { runEntryPoint(); }, Qt::QueuedConnection);
    }
}

Engine::~Engine()
{
    // A hold that outlives the engine (the application's, going with the view) changes nothing.
    m_firstFrame->setHandlers({}, {});
    // Plug-ins go first: they may still hold the view.
    for (auto it = m_registrationOrder.rbegin(); it != m_registrationOrder.rend(); ++it) {
        (*it)->runDestructionHandlers();
    }
    delete m_view.data();
    // Queued calls die with it, before the application object goes.
    m_events.reset();
}

EntryPoint Engine::resolveEntryPoint(const QString &name, EntryPoint injected)
{
    if (injected) {
        return injected;
    }
    if ((name.isEmpty() || name == QLatin1String("main")) && &navira::applicationMain) {
        return [](ApplicationContext &context) {
            navira::applicationMain(context);
        };
    }
    return {};
}

void Engine::runEntryPoint()
{
    if (m_entryRan || !m_view) {
        return;
    }
    m_entryRan = true;
    ApplicationContext context{m_project.arguments, m_view, m_channels, m_firstFrame};
    try {
        m_entry(context);
    } catch (const std::exception &error) {
        qCritical("the application's entry point failed: %s", error.what());
    } catch (...) {
        qCritical("the application's entry point failed");
    }
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    m_nextFrame = std::move(callback);
    if (!m_nextFrame) {
        QCoreApplication::instance()->removeEventFilter(m_events.get());
        return;
    }
    // Any widget of the view's window may be painted for the frame: a view fully covered by an
    // opaque child is not painted itself. Watched only until the frame is delivered.
    QCoreApplication::instance()->installEventFilter(m_events.get());
    if (m_view && m_view->isVisible()) {
        m_view->update();
    } else {
        // A hidden Qt widget paints nothing: its first frame is ready once the entry point
        // (queued earlier) has built the content.
        QMetaObject::invokeMethod(
            m_events.get(), [this] { deliverFrameOfHiddenView(); }, Qt::QueuedConnection);
    }
}

void Engine::deliverFrameOfHiddenView()
{
    if (!m_nextFrame || (m_view && m_view->isVisible())) {
        return;
    }
    if (m_view) {
        m_view->ensurePolished();
        if (m_view->layout()) {
            m_view->layout()->activate();
        }
    }
    deliverNextFrame();
}

void Engine::deliverNextFrame()
{
    m_frameDeliveryQueued = false;
    QCoreApplication::instance()->removeEventFilter(m_events.get());
    auto callback = std::move(m_nextFrame);
    m_nextFrame = nullptr;
    if (callback) {
        callback();
    }
}

bool EngineEvents::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        m_onPainted(static_cast<QWidget *>(watched));
    }
    return QObject::eventFilter(watched, event);
}

void Engine::reloadSystemFonts()
{
    loadBundledFonts();
    QFont uiFont = QApplication::font();
    uiFont.setFamilies(uiFontFamilies());
    QApplication::setFont(uiFont);
}

int Engine::run()
{
    return QApplication::exec();
}

PluginRegistrar &Engine::registrar(const std::string &pluginName)
{
    auto &slot = m_registrars[pluginName];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(*this, pluginName);
        m_registrationOrder.push_back(slot.get());
    }
    return *slot;
}

int Engine::addTopLevelMessageDelegate(TopLevelMessageDelegate delegate)
{
    const int id = m_nextDelegateId++;
    m_delegates.emplace(id, std::move(delegate));
    return id;
}

void Engine::removeTopLevelMessageDelegate(int id)
{
    m_delegates.erase(id);
}

bool Engine::handleTopLevelMessage(void *message, std::intptr_t *result)
{
    std::vector<TopLevelMessageDelegate> delegates;
    for (const auto &[id, delegate] : m_delegates) {
        delegates.push_back(delegate);
    }
    for (const auto &delegate : delegates) {
        std::intptr_t answer = 0;
        if (delegate(message, &answer)) {
            if (result) {
                *result = answer;
            }
            return true;
        }
    }
    return false;
}

}  // namespace navira::engine
