#pragma once

#include <string>
#include <vector>

namespace navira::test {

// A TCP port on 127.0.0.1 that never answers, for time-out tests without leaving the machine.
//
//  - Mode::Silent: the port listens but never accepts or reads. The kernel completes the
//    handshake, so a client connects and can write until the socket buffers fill, and then
//    waits for an answer that never comes (send and receive time-outs).
//  - Mode::Unreachable: the port's accept queue is filled first, so the kernel drops further
//    connection attempts (SYN) and a client's connect hangs (connect time-out). This relies on
//    Linux dropping a SYN when the accept queue is full, which it does whatever the syncookie
//    setting.
class StalledListener
{
public:
    enum class Mode { Silent, Unreachable };

    explicit StalledListener(Mode mode);
    ~StalledListener();

    StalledListener(const StalledListener &) = delete;
    StalledListener &operator=(const StalledListener &) = delete;

    bool isValid() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string baseUrl() const;

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

}  // namespace navira::test
