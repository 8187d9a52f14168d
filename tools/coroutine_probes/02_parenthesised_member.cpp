// A member of a parenthesised aggregate temporary as an argument of the awaited call.
#include "probe_task.h"
using namespace probe;

Task<int> run(std::string a, std::string b)
{
    int total = 0;
#ifndef NAMED_FIRST
    total += co_await takeText(Owner(a, b).clinic);
#else
    const Owner owner(a, b);
    total += co_await takeText(owner.clinic);
#endif
    co_return total;
}

int main()
{
    return run(text("clinic"), text("actor")).result() > 0 ? 0 : 1;
}
