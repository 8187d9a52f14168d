/*
 * Holds a screen's subscriptions and the token that lets started work reach it. Ending the scope
 * drops both, and destruction goes through the same path, so ending early and being destroyed
 * later is harmless.
 */
#include "core/screen/desk_screen_scope.h"

#include "core/errors/desk_error_message.h"
#include "core/screen/desk_toast_sink.h"
#include "core/state/table_watch.h"

namespace navira {

DeskScreenScope::DeskScreenScope(state::ProviderContainer &container) : m_container(container) {}

// Subscriptions end before the owner's widget parts go, so no callback meets a half-destroyed
// screen.
DeskScreenScope::~DeskScreenScope()
{
    end();
}

void DeskScreenScope::watchTables(const db::LocalDatabase &database,
                                  QSet<QString> tables,
                                  std::function<void()> onChange)
{
    keep(navira::watchTables(m_container, database, std::move(tables), std::move(onChange)));
}

void DeskScreenScope::keep(state::Subscription subscription)
{
    // A subscription taken after the end ends at once.
    if (m_alive)
        m_subscriptions.push_back(std::move(subscription));
}

void DeskScreenScope::run(QCoro::Task<> work)
{
    state::runGuarded(m_alive.get(), std::move(work), std::function<void()>(), failureToast());
}

std::function<void(std::exception_ptr)> DeskScreenScope::failureToast()
{
    // Capturing this is sound because the token guarding delivery is a member of the same object.
    return [this](std::exception_ptr error) {
        showError(error);
    };
}

void DeskScreenScope::showError(const std::exception_ptr &error)
{
    // Without a sink the error is dropped silently.
    const auto sink = m_container.read(deskToastSinkProvider);
    if (sink)
        sink->showError(deskErrorMessage(error), requestIdOf(error));
}

void DeskScreenScope::end()
{
    // Both steps can be repeated: a second call finds an empty list and a null token.
    m_subscriptions.clear();
    m_alive.reset();
}

}  // namespace navira
