// A lambda that copies `*this` as an argument of the awaited call.
#include "probe_task.h"
using namespace probe;

template<typename F>
Task<int> call(F f)
{
    co_await Later{};
    co_return f();
}

struct Desk
{
    std::string name = text("desk");

    Task<int> run()
    {
        int total = 0;
#ifndef NAMED_FIRST
        total += co_await call([*this] { return static_cast<int>(name.size()); });
#else
        auto size = [*this] {
            return static_cast<int>(name.size());
        };
        total += co_await call(std::move(size));
#endif
        co_return total;
    }
};

int main()
{
    Desk desk;
    return desk.run().result() > 0 ? 0 : 1;
}
