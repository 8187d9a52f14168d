#include "core/screen/desk_screen.h"

#include "core/errors/desk_error_message.h"
#include "core/screen/desk_toast_sink.h"
#include "core/state/table_watch.h"

namespace navira {

DeskScreen::DeskScreen(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{}

// Subscriptions end before the widget parts go, so no callback meets a half-destroyed screen.
DeskScreen::~DeskScreen()
{
    m_subscriptions.clear();
}

void DeskScreen::watchTables(const db::LocalDatabase &database,
                             QSet<QString> tables,
                             std::function<void()> onChange)
{
    keep(navira::watchTables(m_container, database, std::move(tables), std::move(onChange)));
}

void DeskScreen::keep(state::Subscription subscription)
{
    m_subscriptions.push_back(std::move(subscription));
}

void DeskScreen::run(QCoro::Task<> work)
{
    state::runGuarded(this, std::move(work), std::function<void()>(), [this](std::exception_ptr e) {
        showError(e);
    });
}

void DeskScreen::showError(const std::exception_ptr &error)
{
    const auto sink = m_container.read(deskToastSinkProvider);
    if (sink)
        sink->showError(deskErrorMessage(error), requestIdOf(error));
}

}  // namespace navira
