// The aggregate temporary goes to a plain function that returns the task it starts.
#include "probe_task.h"
using namespace probe;

Task<int> viaWrapper(Owner owner)
{
    return take(std::move(owner));
}

Task<int> run(std::string a, std::string b)
{
    int total = 0;
#ifndef NAMED_FIRST
    total += co_await viaWrapper(Owner(a, b));
#else
    Owner owner(a, b);
    total += co_await viaWrapper(std::move(owner));
#endif
    co_return total;
}

int main()
{
    return run(text("clinic"), text("actor")).result() > 0 ? 0 : 1;
}
