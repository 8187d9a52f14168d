#pragma once

#include "core/errors/desk_exception.h"
#include "core/settings/data/desk_settings_store.h"
#include "core/settings/domain/desk_settings.h"
#include "foundation/state/state_notifier.h"

#include <QCoroTask>

#include <cstdint>
#include <memory>

namespace navira {

// The desktop services could not apply a setting (the system refused launch at login). The
// message is Persian, for the screen to show; `kept` is what the services stored instead.
class DeskSettingsNotAppliedException : public DeskStateException
{
public:
    DeskSettingsNotAppliedException(QString message, DeskSettings kept)
        : DeskStateException(std::move(message)), m_kept(kept)
    {}
    const DeskSettings &kept() const { return m_kept; }

private:
    DeskSettings m_kept;
};

// Where the desktop services take each changed setting (their own copy, the file, launch at
// login). Until they exist nothing is applied beyond the file.
class DeskSettingsApplier
{
public:
    virtual ~DeskSettingsApplier() = default;
    virtual QCoro::Task<> applySettings(DeskSettings settings) = 0;
};

// The current settings for the screens. Starts on the defaults; load() then makes the file's
// content the state. update() is the only way screens change settings.
class DeskSettingsController : public state::StateNotifier<DeskSettings>
{
    Q_OBJECT

public:
    // `applier` may be null (no desktop services).
    DeskSettingsController(std::shared_ptr<const DeskSettingsStore> store,
                           std::shared_ptr<DeskSettingsApplier> applier);

    // Reads the file and makes it the state. A read failure leaves the state as it is. A load
    // that finishes after an update() started does not undo that update.
    QCoro::Task<> load();

    // Makes `settings` the state at once (listeners run now), then writes the file and hands the
    // settings to the desktop services, waiting for both. A write failure reaches the caller and
    // the state keeps the new value; the services are then not told.
    QCoro::Task<> update(DeskSettings settings);

private:
    std::shared_ptr<const DeskSettingsStore> m_store;
    std::shared_ptr<DeskSettingsApplier> m_applier;
    std::uint64_t m_updates = 0;
};

}  // namespace navira
