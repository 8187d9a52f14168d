// A form of the class inside a generic lambda coroutine: `[](auto value) -> Task<int>`
// (VARIANT 1) or `[]<typename T>(T value) -> Task<int>` (2), awaiting a call that is handed an
// aggregate made in the statement. Only the lambda's instantiations hold the code g++ builds.
#include "probe_task.h"
using namespace probe;

Task<int> run()
{
    int total = 0;
#ifndef NAMED_FIRST
#if VARIANT == 2
    auto step = []<typename T>(T value) -> Task<int> {
        co_return co_await take(Owner{value, value});
    };
#else
    auto step = [](auto value) -> Task<int> {
        co_return co_await take(Owner{value, value});
    };
#endif
#else
#if VARIANT == 2
    auto step = []<typename T>(T value) -> Task<int> {
        Owner owner{value, value};
        co_return co_await take(std::move(owner));
    };
#else
    auto step = [](auto value) -> Task<int> {
        Owner owner{value, value};
        co_return co_await take(std::move(owner));
    };
#endif
#endif
    total += co_await step(text("clinic"));
    co_return total;
}

int main()
{
    return run().result() > 0 ? 0 : 1;
}
