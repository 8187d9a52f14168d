// An aggregate default argument left out by a call in a statement that awaits: `= Owner{...}`
// (VARIANT 1), `= {...}` (2), `= {}` of options whose member has an allocating default
// initialiser (3), and the same `= {}` on a plain function that returns the task (4). The
// default is made at the call, so the callee being a coroutine or not does not matter; a plain
// function that calls the coroutine and leaves the argument out is not affected.
#include "probe_task.h"
using namespace probe;

struct Options
{
    std::string label = text("default label");
};

Task<int> inner(int n, Options options)
{
    co_await Later{};
    co_return n + static_cast<int>(options.label.size());
}

#if VARIANT == 2
using Taken = Owner;
Task<int> withDefault(int n, Owner owner = {text("clinic"), text("actor")})
#elif VARIANT == 3
using Taken = Options;
Task<int> withDefault(int n, Options owner = {})
#elif VARIANT == 4
using Taken = Options;
Task<int> withDefault(int n, Options owner = {})
{
    return inner(n, std::move(owner));
}
#define PLAIN_CALLEE
#else
using Taken = Owner;
Task<int> withDefault(int n, Owner owner = Owner{text("clinic"), text("actor")})
#endif
#ifndef PLAIN_CALLEE
{
    co_await Later{};
    co_return n + static_cast<int>(sizeof(owner));
}
#endif

Task<int> run()
{
#ifndef NAMED_FIRST
    int total = co_await withDefault(1);
    total += co_await withDefault(2);
#else
    Taken first{};
    int total = co_await withDefault(1, std::move(first));
    Taken second{};
    total += co_await withDefault(2, std::move(second));
#endif
    co_return total;
}

int main()
{
    // Called from a plain function, the default does no harm.
    const int plain = withDefault(3).result();
    return run().result() > 0 && plain > 0 ? 0 : 1;
}
