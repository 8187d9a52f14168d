#include "foundation/state/provider_container.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

namespace navira::state {

namespace {

Q_LOGGING_CATEGORY(lcProviders, "navira.state")

// Hooks must not throw; if one does, the others still run so no resource is left behind.
void runDisposeHooksOf(detail::Entry &e)
{
    auto hooks = std::move(e.disposeHooks);
    e.disposeHooks.clear();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        try {
            (*it)();
        } catch (const std::exception &error) {
            qCWarning(lcProviders) << "dispose hook of" << e.name << "failed:" << error.what();
        } catch (...) {
            qCWarning(lcProviders) << "dispose hook of" << e.name << "failed";
        }
    }
}

// Answers whether a member of an auto-dispose family lost a watcher (it may now be unused).
bool dropDependentEdges(detail::Entry &dependent)
{
    bool autoDisposeTouched = false;
    for (detail::Entry *target : dependent.dependencies) {
        autoDisposeTouched = autoDisposeTouched || target->autoDispose;
        auto &edges = target->dependents;
        edges.erase(std::remove_if(edges.begin(),
                                   edges.end(),
                                   [&](const detail::Entry::Dependent &edge) {
                                       return edge.entry == &dependent;
                                   }),
                    edges.end());
    }
    dependent.dependencies.clear();
    return autoDisposeTouched;
}

bool hasLiveListener(const detail::Entry &e)
{
    return std::any_of(
        e.listeners.begin(), e.listeners.end(), [](const auto &weak) { return !weak.expired(); });
}

bool isUnusedMember(const detail::Entry &e)
{
    return !e.creating && e.dependents.empty() && !hasLiveListener(e) && !e.overrideCreate;
}

bool createdBefore(const detail::Entry *a, const detail::Entry *b)
{
    return a->createdSeq < b->createdSeq;
}

}  // namespace

void detail::SweepScheduler::schedule()
{
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        &context,
        [this] {
            pending = false;
            sweep();
        },
        Qt::QueuedConnection);
}

ProviderContainer::ProviderContainer() : m_sweeper(std::make_shared<detail::SweepScheduler>())
{
    m_sweeper->sweep = [this] {
        sweepUnusedMembers();
    };
}

ProviderContainer::~ProviderContainer()
{
    // A sweep still queued is dropped with its context; subscriptions released from here on ask
    // for none.
    m_sweeper.reset();
    std::vector<detail::Entry *> created;
    std::vector<detail::Entry *> all;
    for (auto &[key, entry] : m_entries)
        all.push_back(entry.get());
    for (auto &[key, table] : m_families)
        table->collect(all);
    for (detail::Entry *e : all) {
        if (e->value)
            created.push_back(e);
    }
    std::sort(created.begin(), created.end(), createdBefore);
    // No cascades while everything goes: a hook that changes a notifier must not wake anyone.
    for (detail::Entry *e : created)
        e->notifierSubscription.cancel();
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        disposeEntry(**it);
}

void Ref::onDispose(std::function<void()> hook)
{
    m_entry.disposeHooks.push_back(std::move(hook));
}

void Ref::own(Subscription subscription)
{
    auto kept = std::make_shared<Subscription>(std::move(subscription));
    onDispose([kept] { kept->cancel(); });
}

void ProviderContainer::create(detail::Entry &e, MakeStored make)
{
    if (e.creating)
        throw std::logic_error(std::string("provider dependency cycle through ") + e.name);
    e.creating = true;
    e.stale = false;
    Ref ref(*this, e);
    try {
        e.value = make(*this, e, ref);
    } catch (...) {
        // A failed creation leaves nothing behind: what it registered is undone, and the next
        // read tries again.
        e.creating = false;
        e.stale = false;
        if (dropDependentEdges(e))
            scheduleSweep();
        runDisposeHooksOf(e);
        throw;
    }
    e.creating = false;
    e.createdSeq = m_nextSeq++;
    // Made by a read alone, it is forgotten again unless someone listens or watches meanwhile.
    if (e.autoDispose)
        scheduleSweep();
}

void ProviderContainer::scheduleSweep()
{
    if (m_sweeper)
        m_sweeper->schedule();
}

void ProviderContainer::sweepUnusedMembers()
{
    for (auto &[key, table] : m_families) {
        if (!table->autoDispose)
            continue;
        std::vector<detail::Entry *> members;
        table->collect(members);
        std::vector<detail::Entry *> unused;
        for (detail::Entry *e : members) {
            if (isUnusedMember(*e))
                unused.push_back(e);
        }
        if (unused.empty())
            continue;
        invalidateEntries(unused, false);
        // A dispose hook may have listened to a member again, or made one: those stay.
        std::erase_if(unused, [](const detail::Entry *e) {
            return e->value != nullptr || !isUnusedMember(*e);
        });
        table->erase(unused);
    }
}

void ProviderContainer::prepareRead(detail::Entry &e)
{
    // An instance invalidated while it was being made may hold outdated inputs: replace it now.
    if (e.value && e.stale)
        invalidateEntries({&e}, true);
}

void ProviderContainer::addDependency(detail::Entry &dependent,
                                      detail::Entry &target,
                                      std::function<bool(const void *, const void *)> changed)
{
    if (&dependent == &target)
        throw std::logic_error(std::string("provider watches itself: ") + dependent.name);
    target.dependents.push_back({&dependent, std::move(changed)});
    dependent.dependencies.push_back(&target);
}

Subscription ProviderContainer::addListener(detail::Entry &e,
                                            std::unique_ptr<detail::Listener> made)
{
    std::shared_ptr<detail::Listener> listener;
    if (e.autoDispose) {
        // Dropping the last subscription of such a member lets the sweep forget it.
        listener = std::shared_ptr<detail::Listener>(
            made.release(),
            [sweeper = std::weak_ptr<detail::SweepScheduler>(m_sweeper)](detail::Listener *gone) {
                delete gone;
                if (auto alive = sweeper.lock())
                    alive->schedule();
            });
    } else {
        listener = std::shared_ptr<detail::Listener>(std::move(made));
    }
    auto &listeners = e.listeners;
    listeners.erase(
        std::remove_if(
            listeners.begin(), listeners.end(), [](const auto &weak) { return weak.expired(); }),
        listeners.end());
    listeners.push_back(listener);
    return Subscription(std::shared_ptr<void>(listener));
}

std::shared_ptr<void> ProviderContainer::disposeEntry(detail::Entry &e)
{
    if (!e.value)
        return {};
    // Detached before the hooks run, so a hook that changes some state cannot reach this
    // instance again through a cascade.
    e.notifierSubscription.cancel();
    if (dropDependentEdges(e))
        scheduleSweep();
    e.stale = false;
    std::shared_ptr<void> value = std::exchange(e.value, nullptr);
    runDisposeHooksOf(e);
    return value;
}

void ProviderContainer::invalidateEntries(const std::vector<detail::Entry *> &roots,
                                          bool notifyRoots)
{
    // Everything that watched a disposed instance goes too, transitively.
    std::vector<detail::Entry *> doomed;
    std::vector<detail::Entry *> pending(roots.begin(), roots.end());
    while (!pending.empty()) {
        detail::Entry *e = pending.back();
        pending.pop_back();
        if (e->creating) {
            e->stale = true;
            continue;
        }
        if (!e->value || std::find(doomed.begin(), doomed.end(), e) != doomed.end())
            continue;
        doomed.push_back(e);
        for (const auto &edge : e->dependents)
            pending.push_back(edge.entry);
    }
    std::sort(doomed.begin(), doomed.end(), createdBefore);

    // Watchers before what they watched. The old values stay alive until the listeners have
    // compared old and new states.
    std::vector<std::shared_ptr<void>> retired(doomed.size());
    for (std::size_t i = doomed.size(); i-- > 0;)
        retired[i] = disposeEntry(*doomed[i]);

    for (std::size_t i = 0; i < doomed.size(); ++i) {
        detail::Entry &e = *doomed[i];
        const bool isRoot = std::find(roots.begin(), roots.end(), &e) != roots.end();
        if (isRoot && !notifyRoots)
            continue;
        std::vector<std::shared_ptr<detail::Listener>> listeners;
        for (const auto &weak : e.listeners) {
            if (auto listener = weak.lock())
                listeners.push_back(std::move(listener));
        }
        if (listeners.empty())
            continue;
        if (!e.statePointer) {
            for (const auto &listener : listeners)
                listener->onChange(nullptr, nullptr);
            continue;
        }
        // A notifier's listeners follow it across replacement: make the new one now and hand
        // them the old and the new state.
        if (!e.value) {
            try {
                e.rebuild(*this, e);
            } catch (const std::exception &error) {
                qCWarning(lcProviders) << "making" << e.name << "again failed:" << error.what();
            } catch (...) {
                qCWarning(lcProviders) << "making" << e.name << "again failed";
            }
        }
        if (!e.value)
            continue;
        const void *previous = e.statePointer(retired[i].get());
        for (const auto &listener : listeners) {
            if (!e.value)
                break;
            listener->onChange(previous, e.statePointer(e.value.get()));
        }
    }
}

void ProviderContainer::notifierChanged(detail::Entry &e, const void *previous, const void *next)
{
    const void *notifier = e.value.get();
    std::vector<detail::Entry *> affected;
    for (const auto &edge : e.dependents) {
        if (std::find(affected.begin(), affected.end(), edge.entry) != affected.end())
            continue;
        if (!edge.changed || edge.changed(previous, next))
            affected.push_back(edge.entry);
    }
    if (!affected.empty())
        invalidateEntries(affected, true);
    // Replaced meanwhile by a watcher's listener: its listeners have heard of the new notifier.
    if (e.value.get() != notifier)
        return;

    std::vector<std::shared_ptr<detail::Listener>> listeners;
    for (const auto &weak : e.listeners) {
        if (auto listener = weak.lock())
            listeners.push_back(std::move(listener));
    }
    for (const auto &listener : listeners)
        listener->onChange(previous, next);
}

}  // namespace navira::state
