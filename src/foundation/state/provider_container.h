#pragma once

#include "foundation/state/provider.h"
#include "foundation/state/state_notifier.h"
#include "foundation/state/subscription.h"

#include <QObject>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace navira::state {

class ProviderContainer;

namespace detail {

// A listener of one entry. A change is told as pointers to the previous and next state of a
// notifier, or as two nulls when a value provider was invalidated (its next value is made on the
// next read). A virtual call rather than a std::function: each kind of callback then adds one
// small class, not a std::function's constructor, manager and invoker, to the units that listen.
struct Listener
{
    virtual ~Listener() = default;
    virtual void onChange(const void *previous, const void *next) = 0;
};

template<typename Callback>
struct ListenerOf final : Listener
{
    explicit ListenerOf(Callback c) : callback(std::move(c)) {}
    void onChange(const void *previous, const void *next) override { callback(previous, next); }
    Callback callback;
};

template<typename Callback>
std::unique_ptr<Listener> makeListener(Callback callback)
{
    return std::make_unique<ListenerOf<Callback>>(std::move(callback));
}

// The container's slot for one provider or family member. It outlives the instances made in it,
// so dependency edges and listeners stay valid across invalidations.
struct Entry
{
    struct Dependent
    {
        Entry *entry;
        // Null: every change of this entry invalidates the dependent. Otherwise it decides from
        // (previous, next) whether the part that the dependent selected changed.
        std::function<bool(const void *, const void *)> changed;
    };

    const char *name = "";
    std::shared_ptr<void> value;  // null while not created
    std::uint64_t createdSeq = 0;
    bool creating = false;
    bool stale = false;  // invalidated while it was being created: made again on the next read
    std::vector<Entry *> dependencies;
    std::vector<Dependent> dependents;
    std::vector<std::function<void()>> disposeHooks;
    Subscription notifierSubscription;
    std::vector<std::weak_ptr<Listener>> listeners;
    // A test's replacement: a std::function<Made(Ref &)>, held untyped so that reading a provider
    // instantiates no std::any machinery per kind.
    std::shared_ptr<void> overrideCreate;
    // What the entry makes: the declaration (a provider or a family) and, for a family member, its
    // argument (the key of its slot in the family's table, which outlives the entry's instances).
    const void *declaration = nullptr;
    const void *argument = nullptr;
    // Makes the instance again (set at first creation). Plain function pointers instead of
    // std::function: each kind of provider then adds one small function, not a std::function
    // type with its manager, invoker and constructors, to every unit that reads it.
    void (*rebuild)(ProviderContainer &container, const Entry &entry) = nullptr;
    const void *(*statePointer)(const void *value) = nullptr;  // notifiers: their state
    bool autoDispose = false;                                  // a member of an auto-dispose family
};

struct FamilyTableBase
{
    virtual ~FamilyTableBase() = default;
    virtual void collect(std::vector<Entry *> &out) = 0;
    // Forgets the members (their instances already disposed).
    virtual void erase(const std::vector<Entry *> &members) = 0;
    bool autoDispose = false;
};

template<typename Kind, typename Arg>
struct FamilyTable final : FamilyTableBase
{
    std::map<Arg, std::unique_ptr<Entry>> members;
    std::function<typename Kind::Made(Ref &, const Arg &)> overrideCreate;

    void collect(std::vector<Entry *> &out) override
    {
        for (auto &[arg, entry] : members)
            out.push_back(entry.get());
    }
    void erase(const std::vector<Entry *> &doomed) override
    {
        std::erase_if(members, [&](const auto &member) {
            return std::find(doomed.begin(), doomed.end(), member.second.get()) != doomed.end();
        });
    }
};

// Runs the sweep of unused auto-dispose members once from the event loop, however often it was
// asked for meanwhile. Subscriptions hold it weakly, so one that outlives its container asks
// nothing.
struct SweepScheduler
{
    QObject context;
    bool pending = false;
    std::function<void()> sweep;

    void schedule();
};

}  // namespace detail

// Handed to a create function. Through it the new instance reads other providers, declares what it
// depends on and registers its clean-up. Valid only while the create function runs; a service
// that needs the container later keeps container() instead.
class Ref
{
public:
    // Reads the source and makes this instance depend on it: when the source is invalidated, or
    // a watched notifier's state changes, this instance is disposed and made again on its next
    // read.
    template<typename Source>
    decltype(auto) watch(const Source &source);

    // Like watch() on a notifier, but this instance is invalidated only when the selected part of
    // the state changes (selector is a callable or a member pointer; its result needs ==).
    template<typename Source, typename Selector>
    auto watch(const Source &source, Selector selector);

    // Reads without depending: a later change does not touch this instance.
    template<typename Source>
    decltype(auto) read(const Source &source);

    // The notifier object of a notifier provider, to call its operations. No dependency.
    template<typename Source>
    auto &notifier(const Source &source);

    // Calls back on the source's changes for as long as this instance lives, without rebuilding it.
    template<typename Source, typename Callback>
    void listen(const Source &source, Callback callback);

    // Runs when this instance is disposed: hooks run in reverse order of registration.
    void onDispose(std::function<void()> hook);

    // Keeps the subscription for as long as this instance lives.
    void own(Subscription subscription);

    ProviderContainer &container() const { return m_container; }

private:
    friend class ProviderContainer;
    Ref(ProviderContainer &container, detail::Entry &entry) : m_container(container), m_entry(entry)
    {}

    ProviderContainer &m_container;
    detail::Entry &m_entry;
};

// Holds the instances of providers. One container runs the application (tests make their own
// with their fakes as overrides). Everything happens on the UI thread.
//
// Invalidation rule: an instance is disposed when it is invalidated, when anything it watched is
// disposed, or when a notifier it watched changes state (for a selecting watch, when the selected
// part changes). Disposal cascades through watchers and runs dispose hooks in reverse creation
// order (watchers before what they watched); nothing is made again until it is read, except that
// a notifier provider with listeners is made again at once so they hear its new state.
// References returned by read() stay valid until that instance is disposed: copy what you keep.
class ProviderContainer
{
public:
    ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;
    // Disposes every instance, the most recently created first. Listeners are not told.
    ~ProviderContainer();

    // A value provider gives its value, a notifier provider its current state. The first read makes
    // the instance; later reads return the same one until it is invalidated.
    template<typename Source>
    decltype(auto) read(const Source &source);

    // The notifier object of a notifier provider (made on first use like read()).
    template<typename Source>
    auto &notifier(const Source &source);

    // A value provider: callback() after the instance was invalidated (read again to get the new
    // value). A notifier provider: callback(previous, next) or callback(next) on every change of
    // state, also when the notifier itself was replaced. Never called for the current value.
    template<typename Source, typename Callback>
    [[nodiscard]] Subscription listen(const Source &source, Callback callback);

    // Disposes the instance (and what watched it) and tells its listeners; made again on next read.
    template<typename Source>
    void invalidate(const Source &source);
    // Every member of a family.
    template<typename Kind, typename Arg>
    void invalidate(const BasicFamily<Kind, Arg> &family);

    // Like invalidate(), but the instance's own listeners are not told: for a screen that is done
    // with a family member. Watchers of it are still invalidated and their listeners told.
    template<typename Source>
    void dispose(const Source &source);

    template<typename Source>
    bool isCreated(const Source &source);

    // Test overrides: this container makes the source with `create` instead of its declared
    // function (or holds `value`). An instance already made is invalidated.
    template<typename Source, typename Create>
    void overrideWith(const Source &source, Create create);
    template<typename Source>
    void overrideWithValue(const Source &source, typename Source::Kind::Stored value);
    // Every member of a family (a member's own override still wins): create(ref, arg).
    template<typename Kind, typename Arg, typename Create>
    void overrideWith(const BasicFamily<Kind, Arg> &family, Create create);

private:
    friend class Ref;

    template<typename Kind>
    detail::Entry &entryOf(const BasicProvider<Kind> &provider);
    template<typename Kind, typename Arg>
    detail::Entry &entryOf(const FamilyMember<Kind, Arg> &member);
    template<typename Kind, typename Arg>
    detail::FamilyTable<Kind, Arg> &tableOf(const BasicFamily<Kind, Arg> &family);

    template<typename Kind>
    typename Kind::Made makeValue(const BasicProvider<Kind> &provider, detail::Entry &e, Ref &ref);
    template<typename Kind, typename Arg>
    typename Kind::Made makeValue(const FamilyMember<Kind, Arg> &member,
                                  detail::Entry &e,
                                  Ref &ref);

    // The stored object of the source (a value or a notifier), made when missing.
    template<typename Source>
    typename Source::Kind::Stored &instance(const Source &source);

    template<typename Source, typename Callback>
    static std::unique_ptr<detail::Listener> typedListener(Callback callback);

    // Makes the stored object of the entry's declaration through its (typed) create function.
    template<typename Source>
    static std::shared_ptr<void> makeStored(ProviderContainer &container,
                                            detail::Entry &e,
                                            Ref &ref);
    template<typename Source>
    static void rebuildEntry(ProviderContainer &container, const detail::Entry &e);

    // Untyped core, in the .cpp.
    using MakeStored = std::shared_ptr<void> (*)(ProviderContainer &, detail::Entry &, Ref &);
    void create(detail::Entry &e, MakeStored make);
    void addDependency(detail::Entry &dependent,
                       detail::Entry &target,
                       std::function<bool(const void *, const void *)> changed);
    void notifierChanged(detail::Entry &e, const void *previous, const void *next);
    void invalidateEntries(const std::vector<detail::Entry *> &roots, bool notifyRoots);
    std::shared_ptr<void> disposeEntry(detail::Entry &e);
    void prepareRead(detail::Entry &e);
    Subscription addListener(detail::Entry &e, std::unique_ptr<detail::Listener> listener);
    void scheduleSweep();
    void sweepUnusedMembers();

    std::unordered_map<const void *, std::unique_ptr<detail::Entry>> m_entries;
    std::unordered_map<const void *, std::unique_ptr<detail::FamilyTableBase>> m_families;
    std::uint64_t m_nextSeq = 1;
    std::shared_ptr<detail::SweepScheduler> m_sweeper;
};

// ---- implementation of the templates ----

template<typename Kind>
detail::Entry &ProviderContainer::entryOf(const BasicProvider<Kind> &provider)
{
    auto &slot = m_entries[&provider];
    if (!slot) {
        slot = std::make_unique<detail::Entry>();
        slot->name = provider.name();
        slot->declaration = &provider;
    }
    return *slot;
}

template<typename Kind, typename Arg>
detail::FamilyTable<Kind, Arg> &ProviderContainer::tableOf(const BasicFamily<Kind, Arg> &family)
{
    auto &slot = m_families[&family];
    if (!slot) {
        slot = std::make_unique<detail::FamilyTable<Kind, Arg>>();
        slot->autoDispose = family.autoDispose();
    }
    return static_cast<detail::FamilyTable<Kind, Arg> &>(*slot);
}

template<typename Kind, typename Arg>
detail::Entry &ProviderContainer::entryOf(const FamilyMember<Kind, Arg> &member)
{
    auto &table = tableOf(*member.family);
    auto [it, inserted] = table.members.try_emplace(member.arg);
    auto &slot = it->second;
    if (!slot) {
        slot = std::make_unique<detail::Entry>();
        slot->name = member.family->name();
        slot->autoDispose = table.autoDispose;
        slot->declaration = member.family;
        slot->argument = &it->first;
    }
    return *slot;
}

template<typename Kind>
typename Kind::Made ProviderContainer::makeValue(const BasicProvider<Kind> &provider,
                                                 detail::Entry &e,
                                                 Ref &ref)
{
    using Create = std::function<typename Kind::Made(Ref &)>;
    if (e.overrideCreate)
        return (*static_cast<const Create *>(e.overrideCreate.get()))(ref);
    return provider.create()(ref);
}

template<typename Kind, typename Arg>
typename Kind::Made ProviderContainer::makeValue(const FamilyMember<Kind, Arg> &member,
                                                 detail::Entry &e,
                                                 Ref &ref)
{
    using Create = std::function<typename Kind::Made(Ref &)>;
    if (e.overrideCreate)
        return (*static_cast<const Create *>(e.overrideCreate.get()))(ref);
    auto &table = tableOf(*member.family);
    if (table.overrideCreate)
        return table.overrideCreate(ref, member.arg);
    return member.family->create()(ref, member.arg);
}

template<typename Source>
std::shared_ptr<void> ProviderContainer::makeStored(ProviderContainer &container,
                                                    detail::Entry &e,
                                                    Ref &ref)
{
    using Kind = typename Source::Kind;
    if constexpr (std::is_base_of_v<detail::ProviderBase, Source>) {
        const auto &provider = *static_cast<const BasicProvider<Kind> *>(e.declaration);
        return Kind::store(container.makeValue(provider, e, ref));
    } else {
        using Arg = typename Source::Argument;
        using Family = BasicFamily<Kind, Arg>;
        const FamilyMember<Kind, Arg> member{static_cast<const Family *>(e.declaration),
                                             *static_cast<const Arg *>(e.argument)};
        return Kind::store(container.makeValue(member, e, ref));
    }
}

template<typename Source>
void ProviderContainer::rebuildEntry(ProviderContainer &container, const detail::Entry &e)
{
    using Kind = typename Source::Kind;
    if constexpr (std::is_base_of_v<detail::ProviderBase, Source>) {
        container.instance(*static_cast<const BasicProvider<Kind> *>(e.declaration));
    } else {
        using Arg = typename Source::Argument;
        using Family = BasicFamily<Kind, Arg>;
        container.instance(FamilyMember<Kind, Arg>{static_cast<const Family *>(e.declaration),
                                                   *static_cast<const Arg *>(e.argument)});
    }
}

template<typename Source>
typename Source::Kind::Stored &ProviderContainer::instance(const Source &source)
{
    using Kind = typename Source::Kind;
    detail::Entry &e = entryOf(source);
    prepareRead(e);
    if (!e.value) {
        create(e, &ProviderContainer::makeStored<Source>);
        e.rebuild = &ProviderContainer::rebuildEntry<Source>;
        if constexpr (Kind::isNotifier) {
            using State = typename Kind::State;
            auto &notifier = *static_cast<typename Kind::Stored *>(e.value.get());
            e.statePointer = [](const void *value) -> const void * {
                return &static_cast<const typename Kind::Stored *>(value)->state();
            };
            e.notifierSubscription
                = notifier.listen([this, &e](const State &previous, const State &next) {
                      notifierChanged(e, &previous, &next);
                  });
        }
    }
    return *static_cast<typename Kind::Stored *>(e.value.get());
}

template<typename Source>
decltype(auto) ProviderContainer::read(const Source &source)
{
    using Kind = typename Source::Kind;
    if constexpr (Kind::isNotifier)
        return static_cast<const typename Kind::State &>(instance(source).state());
    else
        return static_cast<const typename Kind::Stored &>(instance(source));
}

template<typename Source>
auto &ProviderContainer::notifier(const Source &source)
{
    static_assert(Source::Kind::isNotifier, "notifier() needs a notifier provider");
    return instance(source);
}

template<typename Source, typename Callback>
std::unique_ptr<detail::Listener> ProviderContainer::typedListener(Callback callback)
{
    using Kind = typename Source::Kind;
    if constexpr (Kind::isNotifier) {
        using State = typename Kind::State;
        constexpr bool takesBoth = std::is_invocable_v<Callback &, const State &, const State &>;
        static_assert(takesBoth || std::is_invocable_v<Callback &, const State &>,
                      "a notifier listener takes (previous, next) or (next)");
        return detail::makeListener(
            [callback = std::move(callback)](const void *p, const void *n) mutable {
                const auto &previous = *static_cast<const State *>(p);
                const auto &next = *static_cast<const State *>(n);
                if constexpr (std::equality_comparable<State>) {
                    if (previous == next)
                        return;
                }
                if constexpr (takesBoth)
                    callback(previous, next);
                else
                    callback(next);
            });
    } else {
        static_assert(std::is_invocable_v<Callback &>,
                      "a value provider listener takes no arguments: read the provider again");
        return detail::makeListener(
            [callback = std::move(callback)](const void *, const void *) mutable { callback(); });
    }
}

template<typename Source, typename Callback>
Subscription ProviderContainer::listen(const Source &source, Callback callback)
{
    return addListener(entryOf(source), typedListener<Source>(std::move(callback)));
}

template<typename Source>
void ProviderContainer::invalidate(const Source &source)
{
    invalidateEntries({&entryOf(source)}, true);
}

template<typename Kind, typename Arg>
void ProviderContainer::invalidate(const BasicFamily<Kind, Arg> &family)
{
    std::vector<detail::Entry *> members;
    tableOf(family).collect(members);
    invalidateEntries(members, true);
}

template<typename Source>
void ProviderContainer::dispose(const Source &source)
{
    invalidateEntries({&entryOf(source)}, false);
}

template<typename Source>
bool ProviderContainer::isCreated(const Source &source)
{
    return entryOf(source).value != nullptr;
}

template<typename Source, typename Create>
void ProviderContainer::overrideWith(const Source &source, Create create)
{
    using Made = typename Source::Kind::Made;
    detail::Entry &e = entryOf(source);
    e.overrideCreate = std::make_shared<std::function<Made(Ref &)>>(std::move(create));
    invalidateEntries({&e}, true);
}

template<typename Source>
void ProviderContainer::overrideWithValue(const Source &source, typename Source::Kind::Stored value)
{
    static_assert(!Source::Kind::isNotifier,
                  "a notifier provider is overridden with a create function (a fake notifier)");
    overrideWith(source, [value = std::move(value)](Ref &) { return value; });
}

template<typename Kind, typename Arg, typename Create>
void ProviderContainer::overrideWith(const BasicFamily<Kind, Arg> &family, Create create)
{
    auto &table = tableOf(family);
    table.overrideCreate = std::move(create);
    invalidate(family);
}

template<typename Source>
decltype(auto) Ref::watch(const Source &source)
{
    detail::Entry &target = m_container.entryOf(source);
    decltype(auto) value = m_container.read(source);
    m_container.addDependency(m_entry, target, {});
    return value;
}

template<typename Source, typename Selector>
auto Ref::watch(const Source &source, Selector selector)
{
    using Kind = typename Source::Kind;
    static_assert(Kind::isNotifier, "a selecting watch needs a notifier provider");
    using State = typename Kind::State;
    using Selected = std::decay_t<std::invoke_result_t<Selector &, const State &>>;
    static_assert(std::equality_comparable<Selected>, "the selected part needs ==");

    detail::Entry &target = m_container.entryOf(source);
    Selected selected = std::invoke(selector, m_container.read(source));
    m_container.addDependency(
        m_entry, target, [selector](const void *previous, const void *next) mutable {
            return !(std::invoke(selector, *static_cast<const State *>(previous))
                     == std::invoke(selector, *static_cast<const State *>(next)));
        });
    return selected;
}

template<typename Source>
decltype(auto) Ref::read(const Source &source)
{
    return m_container.read(source);
}

template<typename Source>
auto &Ref::notifier(const Source &source)
{
    return m_container.notifier(source);
}

template<typename Source, typename Callback>
void Ref::listen(const Source &source, Callback callback)
{
    own(m_container.listen(source, std::move(callback)));
}

}  // namespace navira::state
