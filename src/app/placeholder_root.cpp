/*
 * Fills the view with one centred title and drives the host window through a chain of awaited
 * window-manager calls. The constructor connects the close request to destroyWindow first and then
 * starts the chain without waiting for it. The object is a child of the view and is deleted with
 * it, which can happen while a call is still pending.
 */
#include "app/placeholder_root.h"

#include "app/app_texts.h"
#include "engine/application_entry.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace navira::app {

PlaceholderRoot::PlaceholderRoot(engine::ApplicationContext &context)
    : QObject(context.view), m_windowManager(context.channels)
{
    auto *layout = new QVBoxLayout(context.view);
    auto *title = new QLabel(QString::fromUtf8(kApplicationTitle), context.view);
    title->setObjectName(QStringLiteral("applicationTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    layout->addWidget(title);

    connect(&m_windowManager, &platform::WindowManager::closeRequested, this, [this] {
        destroyWindow();
    });
    bindWindow();
}

QCoro::Task<> PlaceholderRoot::bindWindow()
{
    // Deletion during an await leaves this pointer null, so each resume checks it before a member
    // is used again.
    QPointer<PlaceholderRoot> self(this);
    try {
        co_await m_windowManager.waitUntilReadyToShow();
        if (!self) {
            co_return;
        }
        co_await m_windowManager.setTitle(QString::fromUtf8(kProductName));
        if (!self) {
            co_return;
        }
        // Set before show, so that the window is not put on screen until its closing goes through
        // closeRequested.
        co_await m_windowManager.setPreventClose(true);
        if (!self) {
            co_return;
        }
        co_await m_windowManager.show();
    } catch (const platform::PlatformError &error) {
        // The window keeps the host's behaviour.
        qWarning("the main window could not be bound: %s", error.what());
    }
}

QCoro::Task<> PlaceholderRoot::destroyWindow()
{
    try {
        co_await m_windowManager.destroy();
    } catch (const platform::PlatformError &error) {
        qWarning("the main window could not be destroyed: %s", error.what());
    }
}

void showPlaceholderRoot(engine::ApplicationContext &context)
{
    new PlaceholderRoot(context);
}

}  // namespace navira::app
