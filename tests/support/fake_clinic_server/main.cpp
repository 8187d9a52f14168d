// The clinic server stand-in for local runs: `fake_clinic_server [--port N]` (default 8787).
// Prints "fake clinic server listening on http://127.0.0.1:N" once it accepts connections and
// serves until SIGINT or SIGTERM.
#include "support/fake_clinic_server/fake_clinic_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

namespace {

constexpr int kDefaultPort = 8787;

bool parsePortArgument(int argc, char **argv, int &port)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string value;
        if (argument == "--port" && i + 1 < argc)
            value = argv[++i];
        else if (argument.rfind("--port=", 0) == 0)
            value = argument.substr(std::strlen("--port="));
        else
            return false;
        char *end = nullptr;
        const long parsed = std::strtol(value.c_str(), &end, 10);
        // 0 asks for a free port; the line printed at start names the one chosen.
        if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535)
            return false;
        port = static_cast<int>(parsed);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int port = kDefaultPort;
    if (!parsePortArgument(argc, argv, port)) {
        std::fprintf(stderr, "usage: fake_clinic_server [--port N]\n");
        return 2;
    }

    // Block the stop signals before the server's threads exist so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    navira::test::FakeClinicServer server;
    if (!server.start(port)) {
        std::fprintf(stderr, "fake clinic server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("fake clinic server listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
