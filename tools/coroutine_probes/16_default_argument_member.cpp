// A default argument of a type that is not an aggregate, whose expression makes one: a member of
// an aggregate temporary, `std::string label = Owner{a, b}.clinic` (VARIANT 1), or a lambda that
// copies a capture, `std::function<int()> size = [copy = text(...)] {...}` (2), left out by the
// awaited call. The default is made at the call, in the statement that awaits.
#include "probe_task.h"

#include <functional>
using namespace probe;

#if VARIANT == 2
using Taken = std::function<int()>;
#define MADE_BY_DEFAULT                       \
    [copy = text("default")] {                \
        return static_cast<int>(copy.size()); \
    }
int sizeOf(const Taken &value)
{
    return value();
}
#else
using Taken = std::string;
#define MADE_BY_DEFAULT Owner{text("clinic"), text("actor")}.clinic
int sizeOf(const Taken &value)
{
    return static_cast<int>(value.size());
}
#endif

Task<int> withDefault(int n, Taken value = MADE_BY_DEFAULT)
{
    co_await Later{};
    co_return n + sizeOf(value);
}

Task<int> run()
{
#ifndef NAMED_FIRST
    int total = co_await withDefault(1);
    total += co_await withDefault(2);
#else
    Taken first = MADE_BY_DEFAULT;
    int total = co_await withDefault(1, std::move(first));
    Taken second = MADE_BY_DEFAULT;
    total += co_await withDefault(2, std::move(second));
#endif
    co_return total;
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
