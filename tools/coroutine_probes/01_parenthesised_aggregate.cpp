// C++20 parenthesised aggregate initialisation as an argument of the awaited call.
#include "probe_task.h"
using namespace probe;

Task<int> run(std::string a, std::string b)
{
    int total = 0;
#ifndef NAMED_FIRST
    total += co_await take(Owner(a, b));
#else
    Owner owner(a, b);
    total += co_await take(std::move(owner));
#endif
    co_return total;
}

int main()
{
    return run(text("clinic"), text("actor")).result() > 0 ? 0 : 1;
}
