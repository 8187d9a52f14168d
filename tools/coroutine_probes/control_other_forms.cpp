// Controls, not faults: a conditional between two named values, handed by reference (VARIANT 1)
// or copied into the awaited call's parameter (2); a conditional of plain values with an awaiting
// arm (3); a generic lambda coroutine that makes nothing in its awaiting statements (4).
#include "probe_task.h"
using namespace probe;

Task<int> takeRef(const Owner &owner)
{
    co_await Later{};
    co_return static_cast<int>(owner.clinic.size());
}

Task<int> run(bool useFirst)
{
    int total = 1;
    const Owner first{text("first clinic"), text("first actor")};
    const Owner second{text("second clinic"), text("second actor")};
#if VARIANT == 2
    total += co_await take(useFirst ? first : second);
#elif VARIANT == 3
    total += useFirst ? co_await later(2) : 3;
#elif VARIANT == 4
    auto step = [](auto value) -> Task<int> {
        std::string copied = value.clinic;
        co_await Later{};
        co_return static_cast<int>(copied.size());
    };
    total += co_await step(first);
#else
    total += co_await takeRef(useFirst ? first : second);
#endif
    co_return total + static_cast<int>(second.actor.size());
}

int main()
{
    return run(true).result() > 0 && run(false).result() > 0 ? 0 : 1;
}
