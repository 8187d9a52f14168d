// Controls, not faults: aggregates that reach the awaited call from a function's result by value
// (VARIANT 1), a member of one (2), one bound to a reference (3), a copy of a named one (4) and a
// value-initialised one, `Owner()` (5).
#include "probe_task.h"
using namespace probe;

Owner made()
{
    return Owner{text("clinic"), text("actor")};
}

Task<int> takeRef(const Owner &owner)
{
    co_await Later{};
    co_return static_cast<int>(owner.clinic.size());
}

Task<int> run()
{
    int total = 1;
    const Owner named = made();
#if VARIANT == 2
    total += co_await takeText(made().clinic);
#elif VARIANT == 3
    total += co_await takeRef(made());
#elif VARIANT == 4
    total += co_await take(named);
#elif VARIANT == 5
    total += co_await take(Owner());
#else
    total += co_await take(made());
#endif
    co_return total + static_cast<int>(named.actor.size());
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
