/*
 * Holds the desk settings as state and keeps them in step with the store and an optional applier.
 * An update shows the new settings at once, then writes them, then applies them. `m_updates`
 * counts updates so that a slower load or refusal cannot overwrite a newer choice.
 */
#include "core/settings/application/desk_settings_controller.h"

#include <QLoggingCategory>
#include <QPointer>

namespace navira {

namespace {

Q_LOGGING_CATEGORY(lcDeskSettings, "navira.settings")

// Outside the coroutine: GCC refuses a frame that holds the category's local type.
void warnSettingsUnreadable(const std::exception &error)
{
    qCWarning(lcDeskSettings) << "settings file unreadable; defaults kept:" << error.what();
}

}  // namespace

DeskSettingsController::DeskSettingsController(std::shared_ptr<const DeskSettingsStore> store,
                                               std::shared_ptr<DeskSettingsApplier> applier)
    : StateNotifier(DeskSettings::defaults())
    , m_store(std::move(store))
    , m_applier(std::move(applier))
{}

QCoro::Task<> DeskSettingsController::load()
{
    // The controller may be destroyed while the read is pending, so it is reached through a
    // QPointer afterwards and the store is held by a local copy.
    QPointer<DeskSettingsController> self(this);
    const std::uint64_t updatesBefore = m_updates;
    auto store = m_store;
    DeskSettings loaded;
    try {
        loaded = co_await store->read();
    } catch (const std::exception &error) {
        warnSettingsUnreadable(error);
        co_return;
    }
    // Example: a load starts at count 0 and an update makes it 1 during the read; the loaded
    // values are older and are dropped.
    if (self && self->m_updates == updatesBefore)
        self->setState(loaded);
}

QCoro::Task<> DeskSettingsController::update(DeskSettings settings)
{
    QPointer<DeskSettingsController> self(this);
    const std::uint64_t mine = ++m_updates;
    setState(settings);
    auto store = m_store;
    auto applier = m_applier;
    // A failed write throws out of here, so the applier never runs with settings that were not
    // stored.
    co_await store->write(settings);
    if (!applier)
        co_return;
    try {
        co_await applier->applySettings(settings);
    } catch (const DeskSettingsNotAppliedException &refused) {
        // A later update already shows the user's newer choice.
        if (self && self->m_updates == mine)
            self->setState(refused.kept());
        throw;
    }
}

}  // namespace navira
