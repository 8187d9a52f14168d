// The clinic server stand-in for local runs, with the seeded demo clinic:
//   fake_clinic_server [--port N] [--password TEXT] [--otp-code DIGITS] [--dev-controls]
//                      [--device-file PATH]
// The port defaults to 8787, the password and one-time code to the demo settings. Prints
// "fake clinic server listening on http://127.0.0.1:N" once it accepts connections, then the
// demo accounts, and serves until SIGINT or SIGTERM. --dev-controls adds the scenario routes
// under /dev-control/ (expire tokens, revoke the device, fail the next push, ...). --device-file
// keeps the registered devices across restarts, so a desk set up against an earlier run of the
// server goes on under its device.
#include "support/fake_clinic_server/fake_clinic.h"
#include "support/fake_clinic_server/fake_clinic_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

namespace {

constexpr int kDefaultPort = 8787;

struct ServerArguments
{
    int port = kDefaultPort;
    navira::test::FakeClinicOptions clinic;
};

bool parsePort(const std::string &value, int &port)
{
    char *end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    // 0 asks for a free port; the line printed at start names the one chosen.
    if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535)
        return false;
    port = static_cast<int>(parsed);
    return true;
}

// "--name value" or "--name=value"; advances i past a separate value.
bool optionValue(int argc, char **argv, int &i, const char *name, std::string &value)
{
    const std::string argument = argv[i];
    const std::string prefix = std::string(name) + "=";
    if (argument == name && i + 1 < argc) {
        value = argv[++i];
        return true;
    }
    if (argument.rfind(prefix, 0) == 0) {
        value = argument.substr(prefix.size());
        return true;
    }
    return false;
}

bool parseArguments(int argc, char **argv, ServerArguments &out)
{
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (std::strcmp(argv[i], "--dev-controls") == 0) {
            out.clinic.controlRoutes = true;
        } else if (optionValue(argc, argv, i, "--port", value)) {
            if (!parsePort(value, out.port))
                return false;
        } else if (optionValue(argc, argv, i, "--password", value)) {
            if (value.size() < 8)
                return false;
            out.clinic.password = value;
        } else if (optionValue(argc, argv, i, "--device-file", value)) {
            if (value.empty())
                return false;
            out.clinic.deviceFile = value;
        } else if (optionValue(argc, argv, i, "--otp-code", value)) {
            if (value.size() != 6 || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            out.clinic.oneTimeCode = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    ServerArguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::fprintf(stderr,
                     "usage: fake_clinic_server [--port N] [--password TEXT (8+ characters)] "
                     "[--otp-code 6-DIGITS] [--dev-controls] [--device-file PATH]\n");
        return 2;
    }

    // Block the stop signals before the server's threads exist so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    navira::test::FakeClinicServer server;
    navira::test::FakeClinic clinic(server, arguments.clinic);
    if (!server.start(arguments.port)) {
        std::fprintf(stderr, "fake clinic server: cannot listen on 127.0.0.1:%d\n", arguments.port);
        return 1;
    }
    std::printf("fake clinic server listening on %s\n", server.baseUrl().c_str());
    // Demo accounts of a development server; the password and code are its settings.
    std::printf("demo administrator: %s or %s\n",
                clinic.administrator().phone.c_str(),
                clinic.administrator().email.c_str());
    std::printf("demo receptionist: %s or %s\n",
                clinic.receptionist().phone.c_str(),
                clinic.receptionist().email.c_str());
    std::printf("demo password: %s, one-time code: %s\n",
                arguments.clinic.password.c_str(),
                arguments.clinic.oneTimeCode.c_str());
    if (arguments.clinic.controlRoutes)
        std::printf("scenario controls: POST %s/dev-control/...\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
