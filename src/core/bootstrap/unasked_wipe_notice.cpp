#include "core/bootstrap/unasked_wipe_notice.h"

namespace navira {

const state::NotifierProvider<UnaskedWipeNotice> unaskedWipeNoticeProvider{
    "unaskedWipeNoticeProvider", [](state::Ref &) {
        return std::make_unique<UnaskedWipeNotice>(std::nullopt);
    }};

}  // namespace navira
