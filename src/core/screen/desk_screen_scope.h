#pragma once

#include "core/db/local_database.h"
#include "core/forms/desk_form.h"
#include "foundation/state/guarded_task.h"
#include "foundation/state/provider_container.h"
#include "foundation/state/subscription.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace navira {

// What a page or an overlay is promised, written once for both (DeskScreen and
// DeskOverlayScreen derive from it): it reads providers from the application's container, owns
// every subscription it takes, and work it starts through run() reaches it only while the scope
// lasts, a failure becoming the Persian message in an error toast. The scope lasts until its
// owner is destroyed or until end() (an overlay ends it as it closes, while its exit animation
// still shows it), so screens write neither checks after awaits nor their own catch blocks.
class DeskScreenScope
{
public:
    explicit DeskScreenScope(state::ProviderContainer &container);
    virtual ~DeskScreenScope();
    DeskScreenScope(const DeskScreenScope &) = delete;
    DeskScreenScope &operator=(const DeskScreenScope &) = delete;

    state::ProviderContainer &container() const { return m_container; }

protected:
    // Calls back on every change of the source while the scope lasts (see
    // ProviderContainer::listen for the callback's arguments).
    template<typename Source, typename Callback>
    void listen(const Source &source, Callback callback)
    {
        keep(m_container.listen(source, std::move(callback)));
    }

    // Calls back on committed writes to any of the tables and on every sync run, while the
    // scope lasts: for views that query the database themselves.
    void watchTables(const db::LocalDatabase &database,
                     QSet<QString> tables,
                     std::function<void()> onChange);

    // Ties any other subscription to the scope.
    void keep(state::Subscription subscription);

    // Runs `work` and hands the result to `apply` while the scope lasts; a failure is shown as
    // an error toast. The work must not touch the screen (see state::runGuarded).
    template<typename T, typename Apply>
    void run(QCoro::Task<T> work, Apply apply)
    {
        state::runGuarded(m_alive.get(), std::move(work), std::move(apply), failureToast());
    }
    // The same, with a failure handed to `fail` instead of the toast: for work whose failure the
    // screen answers itself (a retry left open, a quiet fallback).
    template<typename T, typename Apply>
    void run(QCoro::Task<T> work, Apply apply, std::function<void(std::exception_ptr)> fail)
    {
        state::runGuarded(m_alive.get(), std::move(work), std::move(apply), std::move(fail));
    }
    // Work whose only visible outcome is its failure.
    void run(QCoro::Task<> work);

    // The work of a form's submission: the form is busy until the work ends, then `apply` gets
    // the result (a refusal to show on the form, say) or the failure becomes an error toast.
    // `form` must belong to the screen.
    template<typename T, typename Apply>
    void runSubmit(DeskForm *form, QCoro::Task<T> work, Apply apply)
    {
        form->setBusy(true);
        state::runGuarded(
            m_alive.get(),
            std::move(work),
            [form, apply = std::move(apply)](T result) mutable {
                form->setBusy(false);
                apply(std::move(result));
            },
            [this, form](std::exception_ptr error) {
                form->setBusy(false);
                showError(error);
            });
    }

    // The failure's Persian message (and request identifier) as an error toast.
    void showError(const std::exception_ptr &error);

    // Ends every subscription and keeps every started task's result and failure from arriving.
    void end();
    bool hasEnded() const { return !m_alive; }

private:
    std::function<void(std::exception_ptr)> failureToast();

    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_subscriptions;
    // Started work holds a weak pointer to this: it arrives only while this exists.
    std::unique_ptr<QObject> m_alive = std::make_unique<QObject>();
};

}  // namespace navira
