// A struct whose destructor does nothing, with a default member initialiser that makes an
// aggregate (`int length = static_cast<int>(Owner{a, b}.clinic.size())`, VARIANT 1) or a lambda
// that copies a capture (2). Made in the statement that awaits, by `Options{}` (1, 2) or by a
// default argument `= {}` the call leaves out (3): the initialiser runs there.
#include "probe_task.h"
using namespace probe;

struct Options
{
#if VARIANT == 2
    int length = [copy = text("default")] {
        return static_cast<int>(copy.size());
    }();
#else
    int length = static_cast<int>(Owner{text("clinic"), text("actor")}.clinic.size());
#endif
};

Task<int> takeOptions(int n, Options options = {})
{
    co_await Later{};
    co_return n + options.length;
}

Task<int> run()
{
#ifndef NAMED_FIRST
#if VARIANT == 3
    int total = co_await takeOptions(1);
    total += co_await takeOptions(2);
#else
    int total = co_await takeOptions(1, Options{});
    total += co_await takeOptions(2, Options{});
#endif
#else
    const Options first;
    int total = co_await takeOptions(1, first);
    const Options second;
    total += co_await takeOptions(2, second);
#endif
    co_return total;
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
