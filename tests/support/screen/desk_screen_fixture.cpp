#include "support/screen/desk_screen_fixture.h"

#include "core/theme/app_theme.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_text_box_alignment.h"
#include "core/widgets/desk_wheel_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTimer>

#include <chrono>

namespace navira::testing {

std::vector<QString> RecordingToastSink::messages() const
{
    std::vector<QString> shown;
    for (const Shown &error : errors)
        shown.push_back(error.message);
    return shown;
}

DeskScreenFixture::DeskScreenFixture()
{
    AppTheme::apply(AppTheme::light());
    // As the desk does: fields that take the wheel only when focused, notes that read from the
    // right.
    DeskWheelGuard::install();
    DeskTextBoxAlignment::install();
    setNvTickerSource(&frames);
    setDeskTimerSource(&timers);
    DeskMotionX::setMotionPreference(motion);
}

DeskScreenFixture::~DeskScreenFixture()
{
    closeWindow();
    DeskMotionX::setMotionPreference(nullptr);
    setDeskTimerSource(nullptr);
    setNvTickerSource(nullptr);
}

void DeskScreenFixture::installToastSink(state::ProviderContainer &container)
{
    container.overrideWithValue(deskToastSinkProvider, std::shared_ptr<DeskToastSink>(toasts));
}

QWidget *DeskScreenFixture::show(QWidget *page, QSize size)
{
    closeWindow();
    m_window = std::make_unique<DeskToastHost>(page, &toastCards);
    m_window->setLayoutDirection(Qt::RightToLeft);
    m_window->resize(size);
    m_window->show();
    settle();
    return m_window.get();
}

void DeskScreenFixture::closeWindow()
{
    if (!m_window)
        return;
    closeAllDeskOverlays(m_window.get());
    // Exit animations end and their routes go before the window does.
    frames.advance(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DeskScreenFixture::settle(const std::function<void()> &extra)
{
    for (int i = 0; i < 3; ++i) {
        if (extra)
            extra();
        QCoreApplication::processEvents();
        frames.advance(500);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DeskScreenFixture::advanceMs(int ms)
{
    frames.advance(ms);
    timers.advance(std::chrono::milliseconds(ms));
}

bool DeskScreenFixture::waitUntil(const std::function<bool()> &done)
{
    // A state that never comes fails the case instead of holding the whole program until
    // ctest's timeout: the loop wakes now and then to look at the clock, and the bound is far
    // beyond any answer of a loaded machine.
    QTimer wake;
    wake.start(100);
    const QDeadlineTimer deadline(std::chrono::minutes(3));
    while (!done()) {
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "the awaited state did not come";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

DeskOverlayRoute *DeskScreenFixture::topRoute() const
{
    const DeskOverlayHost *host = m_window ? DeskOverlayHost::find(m_window.get()) : nullptr;
    if (!host || host->openRoutes().empty())
        return nullptr;
    return host->openRoutes().back();
}

int DeskScreenFixture::openOverlays() const
{
    const DeskOverlayHost *host = m_window ? DeskOverlayHost::find(m_window.get()) : nullptr;
    return host ? int(host->openRoutes().size()) : 0;
}

void DeskScreenFixture::type(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

}  // namespace navira::testing
