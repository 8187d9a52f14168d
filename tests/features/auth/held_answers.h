#pragma once

#include "support/fake_clinic_server/fake_clinic_server.h"
#include "support/fake_clinic_server/request_latch.h"
#include "support/task_outcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace navira::testing {

// Holds the server's answers to one path until the test lets them go; every arrival wakes the
// test's event loop. Handlers run on the server's threads.
class HeldAnswers
{
public:
    explicit HeldAnswers(std::string path) : m_path(std::move(path)) {}

    void pass(const test::RecordedRequest &request)
    {
        if (request.path != m_path)
            return;
        arrivals.arrive();
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return m_open; });
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

    test::RequestLatch arrivals;

private:
    std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
};

// The requests the server recorded for the path, in order.
inline std::vector<test::RecordedRequest> recordedRequestsTo(const test::FakeClinicServer &server,
                                                             const std::string &path)
{
    std::vector<test::RecordedRequest> found;
    for (const auto &request : server.requests()) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

// The position of the first recorded request to the path, or -1.
inline int firstRequestIndex(const test::FakeClinicServer &server, const std::string &path)
{
    const auto all = server.requests();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].path == path)
            return int(i);
    }
    return -1;
}

// Runs the event loop until the condition holds; answers, timers and every arrival at a held path
// post events that wake it. The guard stops a hang; it is not a time target.
inline void pumpUntil(const std::function<bool()> &condition)
{
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(kTaskTimeLimit);
    while (!condition() && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(condition()) << "the awaited event never came";
}

}  // namespace navira::testing
