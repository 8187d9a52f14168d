/*
 * Turns a sync snapshot, or a bare count, into the words the shell shows. The strip's label is
 * chosen by the state that shownSyncState returns rather than by the raw one, so a waiting review
 * can replace a synced label. From there a count below one picks a fixed text where one exists,
 * and any other count is written in Persian digits beside its fixed words.
 */
#include "features/shell/domain/sync_status_texts.h"

#include "core/l10n/persian_numerals.h"
#include "features/shell/shell_texts.h"

namespace navira {

DeskSyncState shownSyncState(const SyncSnapshot &snapshot)
{
    const bool readsSynced
        = snapshot.state == DeskSyncState::synced
          || (snapshot.state == DeskSyncState::pending && snapshot.pendingCount < 1);
    // With 2 reviews waiting, synced gives conflict, while offline, failed and stale stay as they
    // are, as does pending with 1 or more changes.
    return readsSynced && snapshot.reviewCount() > 0 ? DeskSyncState::conflict : snapshot.state;
}

QString syncStatusLabel(const SyncSnapshot &snapshot)
{
    namespace t = shell_texts;
    const qint64 pending = snapshot.pendingCount;
    const QString n = PersianNumerals::toPersian(pending);
    switch (shownSyncState(snapshot)) {
        case DeskSyncState::synced:
            return t::kSyncSynced;
        case DeskSyncState::pending:
            // A run under way with nothing waiting is no waiting.
            if (pending < 1)
                return t::kSyncSynced;
            return t::kSyncOnlinePrefix + n + t::kSyncPendingSuffix;
        case DeskSyncState::offline:
            return pending < 1 ? t::kSyncOffline
                               : t::kSyncOfflinePrefix + n + t::kSyncLocalChangesSuffix;
        case DeskSyncState::conflict:
            // Shows the review count, not the pending one: 3 pending and 2 reviews read as 2.
            return PersianNumerals::toPersian(snapshot.reviewCount()) + t::kNeedsReviewSuffix;
        case DeskSyncState::failed:
            return pending < 1 ? t::kSyncFailed
                               : t::kSyncFailedWithPending + n + t::kSyncPendingSuffix;
        case DeskSyncState::stale:
            return pending < 1 ? t::kSyncStale
                               : t::kSyncStaleWithPending + n + t::kSyncPendingSuffix;
    }
    // Reached only by a value outside the enumerators listed above.
    return t::kSyncOffline;
}

QString offlineBannerText(qint64 pendingCount)
{
    namespace t = shell_texts;
    if (pendingCount < 1)
        return t::kOfflineBannerEmpty;
    return t::kSyncOfflinePrefix + PersianNumerals::toPersian(pendingCount)
           + t::kOfflineBannerCountSuffix;
}

QString mirrorRebuiltBannerText(qint64 lostCount)
{
    return shell_texts::kRebuiltBannerPrefix + PersianNumerals::toPersian(lostCount)
           + shell_texts::kRebuiltBannerSuffix;
}

QString attentionTooltip(qint64 count)
{
    return PersianNumerals::toPersian(count) + shell_texts::kNeedsReviewSuffix;
}

}  // namespace navira
