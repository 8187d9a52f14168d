#pragma once

// The words of the top bar's sync strip, its banners and the attention button.

#include "core/sync_engine/sync_snapshot.h"

#include <QString>

namespace navira {

// The state the strip draws: a state that would read as synced (synced, or a run with nothing
// waiting) reads as needing review while a conflict or a refused action waits for a person.
DeskSyncState shownSyncState(const SyncSnapshot &snapshot);

// The strip's label for the snapshot's state with its pending (N) and conflict (C) counts.
QString syncStatusLabel(const SyncSnapshot &snapshot);

// The offline banner's text for N pending changes.
QString offlineBannerText(qint64 pendingCount);

// The rebuilt-mirror banner's text for L lost changes.
QString mirrorRebuiltBannerText(qint64 lostCount);

// The attention button's tooltip and accessible name: the whole count, never capped.
QString attentionTooltip(qint64 count);

}  // namespace navira
