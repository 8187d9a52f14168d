// Gallery pages of the shell frame: the whole shell with badges, banners and the sync strip, the
// strip in each of its states, the user menu and the quick-create menu.

#include "core/db/local_database_providers.h"
#include "core/permissions/permission_providers.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "features/shell/application/quick_create.h"
#include "features/shell/application/sidebar_providers.h"
#include "features/shell/presentation/desktop_shell.h"
#include "features/shell/presentation/quick_create_menu.h"
#include "features/shell/presentation/shell_plain_page.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/shell/presentation/shell_status.h"
#include "gallery_page.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Tuesday 1 Dey 1405, 10:12:17 in Tehran.
Instant frameGalleryNow()
{
    // value() requires the text to parse, so the literal must stay a valid ISO instant with its Z
    // suffix.
    return Instant::parseIso(QStringLiteral("2026-12-22T06:42:17Z")).value();
}

// A provider container living as long as the page's window, with the mirror's figures given.
class FrameGalleryContainer : public QObject
{
public:
    // Overrides each input the shell reads for these pages: clock, timers, settings, permissions,
    // sidebar figures, clinic and mirror rebuild. All of it happens in the constructor, so widgets
    // built afterwards with the container start from the fixed values.
    FrameGalleryContainer(GalleryContext &ctx, SidebarMeta meta, qint64 lostChanges)
    {
        m_clock.set(frameGalleryNow());
        // A shared_ptr with an empty owner is a plain pointer in disguise: it never deletes the
        // clock, which is a member of this object and valid only as long as the object is.
        container.overrideWithValue(
            clockProvider, std::shared_ptr<const Clock>(std::shared_ptr<void>(), &m_clock));
        // Non-owning in the same way. The timers belong to the gallery context, which has to
        // outlast the pages' use of them.
        container.overrideWithValue(
            timerSourceProvider, std::shared_ptr<TimerSource>(std::shared_ptr<void>(), ctx.timers));
        // No settings file: the defaults.
        container.overrideWithValue(
            deskSettingsStoreProvider, std::make_shared<const DeskSettingsStore>([] {
                // The defaults hold as long as nothing exists at this path, and nothing here
                // creates it.
                return QDir::temp().filePath(QStringLiteral("navira-gallery-no-settings"));
            }));
        // Given as finished data and not as a loading value, so permission checks have an answer
        // from the first build. The quick-create menu depends on that.
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data({{QStringLiteral("*")}, true}));
        // Both lambdas hold their own copy of the figures, because the factory can run after the
        // constructor's argument is gone. The task completes without waiting.
        container.overrideWith(sidebarMetaProvider, [meta](state::Ref &) {
            return std::make_unique<SidebarMetaNotifier>(
                [meta]() -> QCoro::Task<SidebarMeta> { co_return meta; });
        });
        container.overrideWith(activeClinicLocationProvider, [](state::Ref &) {
            return std::make_unique<ClinicLocationNotifier>(
                []() -> QCoro::Task<ShellClinicLocation> {
                    co_return ShellClinicLocation{QStringLiteral("کلینیک گفتاردرمانی آوا"),
                                                  QStringLiteral("شعبهٔ مرکزی")};
                });
        });
        // The provider is overridden in either case. Zero lost changes gives an empty optional,
        // meaning no rebuild to report; 2 gives a rebuild dated now with 2 lost changes.
        std::optional<db::LocalMirrorRebuild> rebuild;
        if (lostChanges > 0)
            rebuild = db::LocalMirrorRebuild{frameGalleryNow(), lostChanges};
        container.overrideWithValue(db::localMirrorRebuildProvider, rebuild);
        // The window becomes the owner, so pages create this object with plain new and do not
        // delete it.
        setParent(ctx.window);
    }

    state::ProviderContainer container;

private:
    ManualClock m_clock;
};

// The last successful sync is four minutes before the fixed now, 10:08:17 in Tehran, in every
// state, failed and stale included. The conflict count is zero unless given.
SyncSnapshot frameGallerySnapshot(DeskSyncState state, qint64 pending, qint64 conflicts = 0)
{
    SyncSnapshot snapshot;
    snapshot.state = state;
    snapshot.pendingCount = pending;
    snapshot.openConflictCount = conflicts;
    snapshot.lastSuccessfulSyncAt = frameGalleryNow() - std::chrono::minutes(4);
    return snapshot;
}

// Shared by the shell pages and the menu page. The user menu there repeats the name and role as
// its own literals, so a change here needs the same change there.
const SidebarMeta kFrameGalleryMeta{
    QStringLiteral("user-1"), QStringLiteral("مینا کریمی"), QStringLiteral("پذیرش"), 4, 7};

// Puts a whole shell in the window. The path is used twice, for the plain page in the middle and
// for the shell's current location, so the two agree.
void frameGalleryShell(GalleryContext &ctx,
                       const QString &path,
                       const SyncSnapshot &snapshot,
                       qint64 lostChanges)
{
    auto *holder = new FrameGalleryContainer(ctx, kFrameGalleryMeta, lostChanges);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *shell = new DesktopShell(holder->container, {}, makeShellPlainPage(path), path);
    shell->render({LockState{}, snapshot});
    column->addWidget(shell);
}

}  // namespace

NAVIRA_GALLERY_PAGE(shell_frame, "قاب میز: همگام، با نشان‌ها", 1280, 720)
{
    frameGalleryShell(
        ctx, QStringLiteral("/conflicts"), frameGallerySnapshot(DeskSyncState::synced, 0), 0);
}

NAVIRA_GALLERY_PAGE(shell_frame_offline, "قاب میز: آفلاین، با هر دو نوار", 1280, 720)
{
    // Offline with 3 waiting changes and 2 lost ones. The last argument is what makes the rebuild
    // value non-empty; with 0 that banner would have nothing to report.
    frameGalleryShell(
        ctx, QStringLiteral("/front-desk"), frameGallerySnapshot(DeskSyncState::offline, 3), 2);
}

NAVIRA_GALLERY_PAGE(shell_sync_strip,
                    "نوار همگام‌سازی در هر وضعیت",
                    760,
                    620)
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    using S = DeskSyncState;
    // Offline, failed and stale each appear with a zero and a non-zero pending count, since the
    // strip may word them differently. The conflict row alone has open conflicts: 2 pending and 5
    // open.
    const SyncSnapshot states[] = {
        frameGallerySnapshot(S::synced, 0),
        frameGallerySnapshot(S::pending, 0),
        frameGallerySnapshot(S::offline, 0),
        frameGallerySnapshot(S::offline, 3),
        frameGallerySnapshot(S::conflict, 2, 5),
        frameGallerySnapshot(S::failed, 0),
        frameGallerySnapshot(S::failed, 12),
        frameGallerySnapshot(S::stale, 0),
        frameGallerySnapshot(S::stale, 1),
    };
    for (const SyncSnapshot &snapshot : states) {
        auto *strip = new SyncStatusStrip({});
        // The fixed now is passed in, so the age of the last sync is four minutes on each run.
        strip->setSnapshot(snapshot, frameGalleryNow());
        // A row of its own with a stretch after the strip keeps the strip at its natural width;
        // added straight to the column it could be widened to the full page.
        auto *row = new QHBoxLayout;
        row->addWidget(strip);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addStretch(1);
}

NAVIRA_GALLERY_PAGE(shell_menus, "منوی کاربر و ایجاد سریع", 760, 520)
{
    auto *holder = new FrameGalleryContainer(ctx, kFrameGalleryMeta, 0);
    auto *row = new QHBoxLayout(ctx.window);
    row->setContentsMargins(0, 0, 24, 0);
    row->setSpacing(24);
    row->addWidget(new ShellSidebar(holder->container, {}, QStringLiteral("/patients")));
    auto *menus = new QVBoxLayout;
    menus->setContentsMargins(0, 24, 0, 24);
    menus->setSpacing(24);
    // The alignment keeps the panel at its preferred size in the leading top corner, where without
    // it the panel would fill its cell.
    menus->addWidget(
        new UserMenuPanel(
            holder->container, QStringLiteral("مینا کریمی"), QStringLiteral("پذیرش"), {}),
        0,
        Qt::AlignLeading | Qt::AlignTop);
    // The items are worked out from the container, so they follow the permissions overridden in
    // the holder and not a list written here.
    menus->addWidget(new QuickCreatePanel(enabledQuickCreateItems(holder->container)),
                     0,
                     Qt::AlignLeading | Qt::AlignTop);
    menus->addStretch(1);
    // The stretch factor hands the width left by the sidebar to the menus.
    row->addLayout(menus, 1);
}

}  // namespace navira::gallery
