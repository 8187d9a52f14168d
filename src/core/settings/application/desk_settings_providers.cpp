/*
 * Wires the settings controller to its store and its applier, each obtained through a provider
 * that a container can override. Creating the controller also starts its first read of the file.
 */
#include "core/settings/application/desk_settings_providers.h"

#include <QStandardPaths>

namespace navira {

const state::Provider<std::shared_ptr<const DeskSettingsStore>> deskSettingsStoreProvider{
    "deskSettingsStoreProvider", [](state::Ref &) {
        return std::make_shared<const DeskSettingsStore>(
            [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); });
    }};

const state::Provider<std::shared_ptr<DeskSettingsApplier>> deskSettingsApplierProvider{
    "deskSettingsApplierProvider", [](state::Ref &) {
        return std::shared_ptr<DeskSettingsApplier>();
    }};

const state::NotifierProvider<DeskSettingsController> deskSettingsProvider{
    "deskSettingsProvider", [](state::Ref &ref) {
        // Read, not watched: the controller is kept for the whole process.
        auto controller = std::make_unique<DeskSettingsController>(
            ref.read(deskSettingsStoreProvider), ref.read(deskSettingsApplierProvider));
        // The returned task is not awaited, since this function cannot suspend: the controller is
        // handed out while the read is still pending.
        controller->load();
        return controller;
    }};

}  // namespace navira
