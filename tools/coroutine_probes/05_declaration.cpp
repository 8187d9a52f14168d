// The aggregate temporary in the initialiser of a declaration.
#include "probe_task.h"
using namespace probe;

Task<int> run(std::string a, std::string b)
{
#ifndef NAMED_FIRST
    const int n = co_await take(Owner(a, b));
#else
    Owner owner(a, b);
    const int n = co_await take(std::move(owner));
#endif
    co_return n;
}

int main()
{
    return run(text("clinic"), text("actor")).result() > 0 ? 0 : 1;
}
