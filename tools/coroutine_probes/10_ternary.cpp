// A conditional (?:) that yields a class with a destructor, in a statement that awaits: two
// aggregate function results as the awaited call's argument (VARIANT 1), two strings (2), the
// awaited task itself, `co_await (c ? later(1) : later(2))` (3) and the same of tasks that never
// suspend (4), and an arm that awaits, `s = c ? co_await laterText(...) : std::string()` (5).
#include "probe_task.h"
using namespace probe;

Owner first()
{
    return Owner{text("first clinic"), text("first actor")};
}
Owner second()
{
    return Owner{text("second clinic"), text("second actor")};
}

Task<int> now(int value)
{
    co_return value;
}

Task<int> run(bool useFirst)
{
    int total = 0;
#ifndef NAMED_FIRST
#if VARIANT == 2
    total += co_await takeText(useFirst ? text("first") : text("second"));
#elif VARIANT == 3
    total += co_await (useFirst ? later(1) : later(2));
#elif VARIANT == 4
    total += co_await (useFirst ? now(1) : now(2));
#elif VARIANT == 5
    std::string chosen;
    chosen = useFirst ? co_await laterText("first") : std::string();
    total += static_cast<int>(chosen.size());
#else
    total += co_await take(useFirst ? first() : second());
#endif
#else
#if VARIANT == 2
    std::string chosen = useFirst ? text("first") : text("second");
    total += co_await takeText(std::move(chosen));
#elif VARIANT == 3
    Task<int> chosen = useFirst ? later(1) : later(2);
    total += co_await std::move(chosen);
#elif VARIANT == 4
    Task<int> chosen = useFirst ? now(1) : now(2);
    total += co_await std::move(chosen);
#elif VARIANT == 5
    std::string chosen;
    if (useFirst)
        chosen = co_await laterText("first");
    total += static_cast<int>(chosen.size());
#else
    Owner owner = useFirst ? first() : second();
    total += co_await take(std::move(owner));
#endif
#endif
    co_return total;
}

int main()
{
    return run(true).result() > 0 && run(false).result() >= 0 ? 0 : 1;
}
