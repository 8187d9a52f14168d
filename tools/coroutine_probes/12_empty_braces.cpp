// `Options{}` (VARIANT 1) or `{}` (2) of an aggregate whose member has an allocating default
// initialiser, as an argument of the awaited call.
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
    int total = 0;
#ifndef NAMED_FIRST
#if VARIANT == 2
    total += co_await takeOptions({});
#else
    total += co_await takeOptions(Options{});
#endif
#else
    Options options;
    total += co_await takeOptions(std::move(options));
#endif
    co_return total;
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
