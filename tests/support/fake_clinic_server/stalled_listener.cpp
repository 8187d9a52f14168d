/*
 * Opens a loopback listener that never accepts, so that clients wait in vain. The constructor
 * binds, listens, reads the port back and, for Mode::Unreachable, occupies the accept queue. The
 * port is stored last, so an early return leaves isValid() false, and the destructor closes the
 * sockets that were opened.
 */
#include "support/fake_clinic_server/stalled_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace navira::test {

namespace {

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a connection to the port; `blocking` waits until the handshake is done.
int connectFiller(int port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Set before connect(), which would otherwise block once the queue is full.
    if (!blocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const sockaddr_in address = loopbackAddress(port);
    ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
    return fd;
}

}  // namespace

StalledListener::StalledListener(Mode mode)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return;
    // Port 0 lets the kernel pick a free one; getsockname() below finds out which.
    const sockaddr_in address = loopbackAddress(0);
    // Backlog 0 lets exactly one finished handshake wait in the accept queue.
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(m_listener, 0) != 0) {
        return;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    if (::getsockname(m_listener, reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        return;
    const int port = ntohs(bound.sin_port);
    if (mode == Mode::Unreachable) {
        // The blocking filler comes first, so its handshake is done and the queue's one place
        // taken before the others try. The fillers stay open until destruction to keep the port
        // blocked.
        m_fillers.push_back(connectFiller(port, true));
        m_fillers.push_back(connectFiller(port, false));
        m_fillers.push_back(connectFiller(port, false));
    }
    m_port = port;
}

StalledListener::~StalledListener()
{
    for (const int fd : m_fillers) {
        if (fd >= 0)
            ::close(fd);
    }
    if (m_listener >= 0)
        ::close(m_listener);
}

std::string StalledListener::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace navira::test
