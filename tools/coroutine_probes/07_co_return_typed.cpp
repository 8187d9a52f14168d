// `co_return Owner{..., co_await ...}`.
#include "probe_task.h"
using namespace probe;

Task<Owner> make(std::string a)
{
#ifndef NAMED_FIRST
    co_return Owner{a, co_await laterText("actor")};
#else
    std::string actor = co_await laterText("actor");
    co_return Owner{a, std::move(actor)};
#endif
}

Task<int> run(std::string a)
{
    // The Owner is moved into make's promise, then out of it here, once the queue has resumed
    // laterText and that has resumed make.
    const Owner owner = co_await make(std::move(a));
    co_return static_cast<int>(owner.clinic.size() + owner.actor.size());
}

int main()
{
    return run(text("clinic")).result() > 0 ? 0 : 1;
}
