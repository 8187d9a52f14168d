/*
 * Tries to acquire the single-instance guard for its one argument, reports the outcome as a word
 * on stdout, and stays alive until its input closes.
 */
#include "core/desktop/single_instance_guard.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    try {
        const bool held
            = navira::SingleInstanceGuard::instance().acquire(QString::fromLocal8Bit(argv[1]));
        std::puts(held ? "held" : "refused");
        // A piped stdout is block-buffered, so without the flush the word would stay here while
        // this process waits for input.
        std::fflush(stdout);
    } catch (const std::exception &) {
        std::puts("failed");
        return 1;
    }
    // Hold the lock until the test closes our input.
    while (std::getchar() != EOF) {
    }
    return 0;
}
