// `owner = Owner{..., co_await ...}`.
#include "probe_task.h"
using namespace probe;

Task<int> run(std::string a)
{
    Owner owner;
#ifndef NAMED_FIRST
    owner = Owner{a, co_await laterText("actor")};
#else
    std::string actor = co_await laterText("actor");
    // The right side is a complete temporary by now, and owner, empty until here, takes over its
    // strings by move assignment.
    owner = Owner{a, std::move(actor)};
#endif
    co_return static_cast<int>(owner.clinic.size() + owner.actor.size());
}

int main()
{
    return run(text("clinic")).result() > 0 ? 0 : 1;
}
