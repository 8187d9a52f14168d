// A co_await in the condition of `if` (VARIANT 1), `while` (2), `do ... while` (3), `switch` (4)
// or `for (; ...;)` (5), in a coroutine with no local variable, awaiting a task that suspends.
#include "probe_task.h"
using namespace probe;

#ifndef NAMED_FIRST
Task<int> check(int value)
{
#if VARIANT == 2
    while (co_await later(value))
        co_return 1;
#elif VARIANT == 3
    do {
        value -= 1;
    } while (co_await later(value) > 0);
#elif VARIANT == 5
    for (; co_await later(value);)
        co_return 1;
#elif VARIANT == 4
    switch (co_await later(value)) {
        case 0:
            co_return 0;
        default:
            co_return 1;
    }
#else
    if (co_await later(value))
        co_return 1;
#endif
    co_return 0;
}
#else
Task<int> check(int value)
{
    const int answer = co_await later(value);
    if (answer)
        co_return 1;
    co_return 0;
}
#endif

Task<int> run()
{
    const int first = co_await check(1);
    co_return first + 1;
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
