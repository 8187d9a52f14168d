// `Options{}` (VARIANT 1) or `{}` (2) of an aggregate whose member has an allocating default
// initialiser, or `{}` of an aggregate of strings with no default initialiser (3), as an
// argument of the awaited call.
#include "probe_task.h"
using namespace probe;

struct Options
{
    std::string label = text("default label");
};

Task<int> takeOptions(Options options)
{
    co_await Later{};
    co_return static_cast<int>(options.label.size());
}

Task<int> run()
{
    int total = 1;
#ifndef NAMED_FIRST
#if VARIANT == 3
    total += co_await take({});
#elif VARIANT == 2
    total += co_await takeOptions({});
#else
    total += co_await takeOptions(Options{});
#endif
#else
    Options options;
    total += co_await takeOptions(std::move(options));
    Owner owner;
    total += co_await take(std::move(owner));
#endif
    co_return total;
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
