/*
 * Supplies a default set of record openers, value-initialised and shared as a const object.
 */
#include "features/shell/application/shell_hooks.h"

namespace navira {

const state::Provider<std::shared_ptr<const ShellRecordOpeners>> shellRecordOpenersProvider{
    "shellRecordOpenersProvider", [](state::Ref &) {
        return std::make_shared<const ShellRecordOpeners>();
    }};

}  // namespace navira
