#pragma once

#include "core/db/local_database.h"
#include "foundation/state/guarded_task.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace navira {

// The base of every page and overlay. A screen reads providers from the application's container
// and owns every subscription it takes, so nothing calls it after it is gone. Work it starts
// through run() reaches it only while it exists, and a failure becomes the Persian message in an
// error toast, so screens write neither checks after awaits nor their own catch blocks.
class DeskScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DeskScreen(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~DeskScreen() override;

    state::ProviderContainer &container() const { return m_container; }

protected:
    // Calls back on every change of the source while the screen lives (see
    // ProviderContainer::listen for the callback's arguments).
    template<typename Source, typename Callback>
    void listen(const Source &source, Callback callback)
    {
        keep(m_container.listen(source, std::move(callback)));
    }

    // Calls back on committed writes to any of the tables and on every sync run, while the
    // screen lives: for views that query the database themselves.
    void watchTables(const db::LocalDatabase &database,
                     QSet<QString> tables,
                     std::function<void()> onChange);

    // Ties any other subscription to the screen's life.
    void keep(state::Subscription subscription);

    // Runs `work` and hands the result to `apply` while the screen exists; a failure is shown as
    // an error toast. The work must not touch the screen (see state::runGuarded).
    template<typename T, typename Apply>
    void run(QCoro::Task<T> work, Apply apply)
    {
        state::runGuarded(this, std::move(work), std::move(apply), [this](std::exception_ptr e) {
            showError(e);
        });
    }
    // Work whose only visible outcome is its failure.
    void run(QCoro::Task<> work);

    // The failure's Persian message (and request identifier) as an error toast.
    void showError(const std::exception_ptr &error);

private:
    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_subscriptions;
};

}  // namespace navira
