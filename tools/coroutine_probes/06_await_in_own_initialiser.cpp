// A co_await inside the aggregate's own initialiser: braced (VARIANT 1), designated (2) or
// parenthesised (3).
#include "probe_task.h"
using namespace probe;

Task<int> run(std::string a)
{
#ifndef NAMED_FIRST
#if VARIANT == 2
    const Owner owner{.clinic = a, .actor = co_await laterText("actor")};
#elif VARIANT == 3
    const Owner owner(a, co_await laterText("actor"));
#else
    const Owner owner{a, co_await laterText("actor")};
#endif
#else
    // The await ends in a statement of its own, so no Owner is half built while run is suspended.
    std::string actor = co_await laterText("actor");
    const Owner owner{a, std::move(actor)};
#endif
    // text appends 33 characters, so this is 39 + 38 = 77 and main returns 0.
    co_return static_cast<int>(owner.clinic.size() + owner.actor.size());
}

int main()
{
    return run(text("clinic")).result() > 0 ? 0 : 1;
}
