#pragma once

#include <QStringList>

#include <memory>

class QWidget;

namespace navira::platform {
class PlatformChannels;
}

namespace navira::engine {

class FirstFrameGate;

// What the engine hands to the application's entry point.
struct ApplicationContext
{
    // The host's command-line arguments (the application does not read them).
    QStringList arguments;
    // The engine's view; the application builds its screens inside it.
    QWidget *view = nullptr;
    // The messenger to the plug-ins.
    platform::PlatformChannels &channels;
    // The view's first frame, which the application may hold (a FirstFrameHold) until its first
    // screen is in the view; null when nothing paints the view (a test's own view).
    std::shared_ptr<FirstFrameGate> firstFrame = {};
};

}  // namespace navira::engine

namespace navira {

// The application's default entry point, defined by the application (src/main.cpp) inside the
// same shared library. Weak, so that programs that link the engine alone (its tests, tools)
// need not provide one; they pass their own entry point to the engine.
[[gnu::weak]] void applicationMain(engine::ApplicationContext &context);

}  // namespace navira
