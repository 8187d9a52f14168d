/*
 * Waits for one piece of work in a coroutine, then calls either its apply or its fail, or neither
 * once the owner is gone.
 */
#include "foundation/state/guarded_task.h"

namespace navira::state::detail {

GuardedWork::~GuardedWork() = default;

// Named, not in an unnamed namespace: the coroutine's frame holds it.
struct GuardedWorkAwait
{
    GuardedWork &work;
    bool await_ready() { return work.ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) { work.suspend(awaiting); }
    void await_resume() { work.take(); }
};

QCoro::Task<> runGuardedWork(QPointer<QObject> owner, std::unique_ptr<GuardedWork> work)
{
    std::exception_ptr failure;
    try {
        GuardedWorkAwait finished{*work};
        co_await finished;
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked only after the wait, because the owner may be destroyed while the coroutine is
    // suspended.
    if (!owner)
        co_return;
    if (failure)
        work->fail(std::move(failure));
    else
        work->apply();
}

}  // namespace navira::state::detail
