// The aggregate temporary in the initialiser of an `if`.
#include "probe_task.h"
using namespace probe;

Task<int> run(std::string a, std::string b)
{
    int total = 0;
#ifndef NAMED_FIRST
    if (const int n = co_await take(Owner(a, b)); n > 0)
        total += n;
#else
    Owner owner(a, b);
    if (const int n = co_await take(std::move(owner)); n > 0)
        total += n;
#endif
    co_return total;
}

int main()
{
    return run(text("clinic"), text("actor")).result() > 0 ? 0 : 1;
}
