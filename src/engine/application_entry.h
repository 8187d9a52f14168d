#pragma once

#include <QStringList>

class QWidget;

namespace navira::platform {
class PlatformChannels;
}

namespace navira::engine {

// What the engine hands to the application's entry point.
struct ApplicationContext
{
    // The host's command-line arguments (the application does not read them).
    QStringList arguments;
    // The engine's view; the application builds its screens inside it.
    QWidget *view = nullptr;
    // The messenger to the plug-ins.
    platform::PlatformChannels &channels;
};

}  // namespace navira::engine

namespace navira {

// The application's default entry point, defined by the application (src/main.cpp) inside the
// same shared library. Weak, so that programs that link the engine alone (its tests, tools)
// need not provide one; they pass their own entry point to the engine.
[[gnu::weak]] void applicationMain(engine::ApplicationContext &context);

}  // namespace navira
