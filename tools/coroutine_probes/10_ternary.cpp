// A ternary of two aggregate function results as an argument of the awaited call.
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

Task<int> run(bool useFirst)
{
    int total = 0;
#ifndef NAMED_FIRST
    total += co_await take(useFirst ? first() : second());
#else
    Owner owner = useFirst ? first() : second();
    total += co_await take(std::move(owner));
#endif
    co_return total;
}

int main()
{
    return run(true).result() > 0 ? 0 : 1;
}
