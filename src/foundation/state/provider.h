#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace navira::state {

class Ref;

namespace detail {

// What the container keeps for a provider whose create function returns a plain value (a set of
// destinations, a service held by std::shared_ptr, ...). Readers get a const reference to it.
template<typename T>
struct ValueKind
{
    using Stored = T;
    using Made = T;
    static constexpr bool isNotifier = false;
    static std::shared_ptr<void> store(Made &&made) { return std::make_shared<T>(std::move(made)); }
};

// What the container keeps for a notifier provider: the notifier object itself (a QObject, so
// never copied or moved). Readers get its current state; watchers follow its changes.
template<typename Notifier>
struct NotifierKind
{
    using Stored = Notifier;
    using Made = std::unique_ptr<Notifier>;
    using State = typename Notifier::StateType;
    static constexpr bool isNotifier = true;
    static std::shared_ptr<void> store(Made &&made)
    {
        if (!made)
            throw std::logic_error("a notifier provider created no notifier");
        return std::shared_ptr<Notifier>(std::move(made));
    }
};

// The create function of a declaration. A lambda without captures (the usual declaration) is
// kept as a plain function pointer: a declaration in a header then costs each unit that includes
// it the lambda and its conversion, not a std::function's constructor, manager and invoker.
// Anything else callable is kept in a std::function.
template<typename Signature>
class CreateFunction;

template<typename R, typename... Args>
class CreateFunction<R(Args...)>
{
public:
    template<typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>,
                             CreateFunction> && std::is_invocable_r_v<R, F &, Args...>)
        CreateFunction(F f)
    {
        if constexpr (std::is_convertible_v<F, R (*)(Args...)>)
            m_pointer = f;
        else
            m_function = std::move(f);
    }

    R operator()(Args... args) const
    {
        if (m_pointer)
            return m_pointer(std::forward<Args>(args)...);
        return m_function(std::forward<Args>(args)...);
    }

private:
    R (*m_pointer)(Args...) = nullptr;
    std::function<R(Args...)> m_function;
};

// Identity of a declaration is its address, so declarations are neither copied nor moved.
class ProviderBase
{
public:
    explicit ProviderBase(const char *name) : m_name(name) {}
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    // For diagnostics only (cycle and failure messages).
    const char *name() const { return m_name; }

private:
    const char *m_name;
};

}  // namespace detail

// A provider declaration: a name and how to make the value. Declare each one once, usually as an
// `inline const` at namespace scope; every container makes its own instance on first read.
template<typename Kind_>
class BasicProvider : public detail::ProviderBase
{
public:
    using Kind = Kind_;
    using Create = detail::CreateFunction<typename Kind::Made(Ref &)>;

    BasicProvider(const char *name, Create create) : ProviderBase(name), m_create(std::move(create))
    {}

    const Create &create() const { return m_create; }

private:
    Create m_create;
};

template<typename Kind_, typename Arg>
class BasicFamily;

// One member of a family: the family and the argument that picks the instance. A cheap value that
// reads, watches, invalidates and overrides like a provider.
template<typename Kind_, typename Arg>
struct FamilyMember
{
    using Kind = Kind_;
    using Argument = Arg;
    const BasicFamily<Kind_, Arg> *family;
    Arg arg;
};

// A provider per argument. Arg is ordered with < (QString, int, std::tuple, or a small struct with
// an operator< over its fields); each distinct argument gets its own lazily created instance.
template<typename Kind_, typename Arg>
class BasicFamily : public detail::ProviderBase
{
public:
    using Kind = Kind_;
    using Argument = Arg;
    using Create = detail::CreateFunction<typename Kind::Made(Ref &, const Arg &)>;

    BasicFamily(const char *name, Create create) : ProviderBase(name), m_create(std::move(create))
    {}

    FamilyMember<Kind, Arg> operator()(Arg arg) const { return {this, std::move(arg)}; }
    const Create &create() const { return m_create; }
    bool autoDispose() const { return m_autoDispose; }

protected:
    BasicFamily(const char *name, Create create, bool autoDispose)
        : ProviderBase(name), m_create(std::move(create)), m_autoDispose(autoDispose)
    {}

private:
    Create m_create;
    bool m_autoDispose = false;
};

// A family whose members live only while someone listens to them or watches them. Once the last
// listener and watcher of a member are gone, the member is disposed and forgotten when the event
// loop next runs (so a screen that drops and takes a subscription in one go keeps it). A member
// that is only read is forgotten the same way. For families keyed by something that keeps
// changing, such as a date: the members of past days do not pile up.
template<typename Kind_, typename Arg>
class BasicAutoDisposeFamily : public BasicFamily<Kind_, Arg>
{
public:
    using Create = typename BasicFamily<Kind_, Arg>::Create;
    BasicAutoDisposeFamily(const char *name, Create create)
        : BasicFamily<Kind_, Arg>(name, std::move(create), true)
    {}
};

// Declaring and using providers, in short:
//
//   inline const state::NotifierProvider<LockController> lockControllerProvider{
//       "lockControllerProvider", [](state::Ref &) { return std::make_unique<LockController>(); }};
//   inline const state::Family<bool, QString> deskMayProvider{
//       "deskMayProvider", [](state::Ref &ref, const QString &actionType) {
//           return !ref.watch(lockControllerProvider, &LockState::isLocked) && ...;
//       }};
//
//   // a screen: read now, and again whenever it changes
//   m_may = container.read(deskMayProvider("CreatePatient"));
//   m_subscription = container.listen(deskMayProvider("CreatePatient"), [this] { rebuild(); });
//
// The four kinds of declaration:
//   Provider<T>            create: T(Ref&)                       read: const T&
//   Family<T, Arg>         create: T(Ref&, const Arg&)           read: const T&
//   NotifierProvider<N>    create: std::unique_ptr<N>(Ref&)       read: const N::StateType&
//   NotifierFamily<N, Arg> create: std::unique_ptr<N>(Ref&, const Arg&)
// AutoDisposeFamily and AutoDisposeNotifierFamily are the same families whose members unused by
// any listener or watcher are disposed (see BasicAutoDisposeFamily).
// N derives from StateNotifier<State>. Services that must not be copied are provided as
// std::shared_ptr<Service>.
template<typename T>
using Provider = BasicProvider<detail::ValueKind<T>>;
template<typename T, typename Arg>
using Family = BasicFamily<detail::ValueKind<T>, Arg>;
template<typename N>
using NotifierProvider = BasicProvider<detail::NotifierKind<N>>;
template<typename N, typename Arg>
using NotifierFamily = BasicFamily<detail::NotifierKind<N>, Arg>;
template<typename T, typename Arg>
using AutoDisposeFamily = BasicAutoDisposeFamily<detail::ValueKind<T>, Arg>;
template<typename N, typename Arg>
using AutoDisposeNotifierFamily = BasicAutoDisposeFamily<detail::NotifierKind<N>, Arg>;

}  // namespace navira::state
