// Gallery pages of the settings page: the page for an owner and for a receptionist, the
// change-PIN dialog empty, refused and locked out, and the update control in each state.

#include "core/forms/desk_form.h"
#include "core/settings/application/desk_settings_providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/updates/update_providers.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_skeleton.h"
#include "features/settings/presentation/change_pin_dialog.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/settings/presentation/update_control.h"
#include "gallery_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Two sentences of release notes, joined where the gallery reads them.
const char *const kSettingsGalleryNotes = "چاپ رسید صندوق سریع‌تر شد.";
// Has no leading space, because the page that joins the two sentences puts one between them.
const char *const kSettingsGalleryNotesMore
    = "جست‌وجوی مراجع شماره‌های فارسی را هم می‌شناسد.";

// The page's container and settings folder, alive as long as the page's window; attached after
// the widgets so it goes after them.
class SettingsGalleryContainer : public QObject
{
public:
    // Replaces the two providers that would otherwise reach the user's settings and a real
    // updater. Both overrides are in place before a widget can be given the container.
    SettingsGalleryContainer()
    {
        // The store asks a function for its path. The lambda holds a copy of the path text, not a
        // reference to this object, and the path lies in a temporary folder that is new for each
        // holder.
        container.overrideWithValue(
            deskSettingsStoreProvider,
            std::make_shared<const DeskSettingsStore>([path = folder.path()] { return path; }));
        // The controller gets a null first argument and a task that finishes at once, so no update
        // work is started through it.
        container.overrideWith(updateControllerProvider, [](state::Ref &) {
            return std::make_unique<UpdateController>(nullptr,
                                                      []() -> QCoro::Task<> { co_return; });
        });
    }
    // Declared before the container on purpose: members are destroyed in reverse order, so the
    // container and its store go first and the folder is removed from disk afterwards.
    QTemporaryDir folder;
    state::ProviderContainer container;
};

// Callbacks that do nothing, for pages that only show the screen. Each one is filled in, so a
// click that reaches a callback finds a function to call, and the asynchronous ones complete
// without waiting.
SettingsSessionEvents settingsGalleryEvents()
{
    SettingsSessionEvents events;
    events.lock = [] {
    };
    events.clearStoredAuth = []() -> QCoro::Task<> {
        co_return;
    };
    // An empty optional means there is no message to show. A page that needs a refusal replaces
    // this callback on its own copy, as settingsGalleryChangePin does.
    events.changePin = [](QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return std::nullopt;
    };
    return events;
}

// Builds the whole settings page from one hand-made view. The owner flag picks the name, role,
// lock and sync figures, and the losses default to none. The screen is returned so that a page can
// go on to press its buttons.
SettingsScreen *settingsGalleryScreen(GalleryContext &ctx,
                                      bool owner,
                                      const db::MirrorWipeLosses &losses = {})
{
    auto *holder = new SettingsGalleryContainer;
    // Created without a parent; the window becomes its parent when the layout takes it further
    // down.
    auto *screen = new SettingsScreen(holder->container, settingsGalleryEvents());
    SettingsView view;
    DeskActor actor;
    actor.userId = QStringLiteral("u-1");
    actor.displayName = owner ? QStringLiteral("دکتر نرگس صالحی") : QStringLiteral("مریم احمدی");
    actor.role = owner ? QStringLiteral("OWNER") : QStringLiteral("RECEPTIONIST");
    // True only for the receptionist, so the two pages also differ in this state.
    actor.tookOverOffline = !owner;
    view.actor = actor;
    view.clinic = SettingsClinic{
        QStringLiteral("کلینیک گفتاردرمانی آوا"), QStringLiteral("شعبهٔ ونک"), actor.role, true};
    // The flag and the phase describe the same lock state and are set together so that they do not
    // contradict each other.
    view.lock.isLocked = false;
    view.lock.phase = LockPhase::unlocked;
    view.lock.biometricAvailable = owner;
    // The owner is shown synced with nothing waiting. The receptionist is shown pending, with 3
    // waiting changes and 1 open conflict, so the two pages cover a quiet and a busy sync section.
    view.sync.state = owner ? DeskSyncState::synced : DeskSyncState::pending;
    view.sync.pendingCount = owner ? 0 : 3;
    view.sync.openConflictCount = owner ? 0 : 1;
    view.sync.localCacheSizeLabel = QStringLiteral("18.6 MB");
    // Only the owner's view has a time of last sync, 10:10:05 in Tehran. For the receptionist the
    // field keeps its initial value.
    if (owner)
        view.sync.lastSuccessfulSyncAt = Instant::parseIso(QStringLiteral("2026-12-22T06:40:05Z"));
    view.facts = SyncFacts{Instant::parseIso(QStringLiteral("2026-12-22T06:40:05Z")), 0, 0};
    view.appVersion = QStringLiteral("2.0.0+8");
    view.deviceLabel = QStringLiteral("pazireshe-vanak-1");
    view.wipeLosses = losses;
    screen->render(view);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
    // Qt deletes children in the order they were added. The screen joined the window through the
    // layout above, so it goes before the container it was built with; moving this line above
    // addWidget would turn that order round.
    holder->setParent(ctx.window);
    return screen;
}

// A settings page faded behind a dialog.
void settingsGalleryBehind(GalleryContext &ctx)
{
    // The title is the only content; the stretch at the end keeps it at the top whatever the
    // window's height.
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    auto *title = new QLabel(QStringLiteral("تنظیمات"));
    deskStyleLabel(
        title, deskStyleAt(AppTheme::current().titleLarge, 20, 700), &DeskColors::deskTextStrong);
    column->addWidget(title);
    column->addStretch(1);
}

// The dialog over the window, its fields filled with `current`, `next` and `repeat`, then
// submitted when `answer` is given: the error line shows the controller's answer.
void settingsGalleryChangePin(GalleryContext &ctx,
                              const QString &current,
                              const QString &next,
                              const QString &repeat,
                              std::optional<QString> answer)
{
    // Laid out first, so the dialog opens over a window that already has its page.
    settingsGalleryBehind(ctx);
    SettingsSessionEvents events = settingsGalleryEvents();
    // The answer is captured by copy, so the callback does not depend on this function's argument
    // after the function has returned. Both PIN arguments are ignored: the same answer comes back
    // whatever was typed.
    events.changePin = [answer](QString, QString) -> QCoro::Task<std::optional<QString>> {
        co_return answer;
    };
    auto *holder = new SettingsGalleryContainer;
    auto *dialog = new ChangePinDialog(holder->container, events);
    // Opening puts the dialog in the window before the holder is attached on the next line, which
    // keeps the container alive longer than the dialog.
    dialog->openDialog(ctx.window);
    holder->setParent(ctx.window);
    dialog->currentField()->setValue(current);
    dialog->newField()->setValue(next);
    dialog->repeatField()->setValue(repeat);
    // Submits when there is an answer to show or when the new PIN and its repeat differ. With
    // three empty fields and no answer both tests fail, so the empty page is left without an
    // error. The comparison reads the fields back, so it sees the values as the fields report
    // them.
    if (answer || dialog->newField()->value() != dialog->repeatField()->value())
        dialog->form()->submit();
}

}  // namespace

NAVIRA_GALLERY_PAGE(settings_owner, "تنظیمات برای مالک کلینیک", 900, 1720)
{
    settingsGalleryScreen(ctx, true);
}

NAVIRA_GALLERY_PAGE(settings_receptionist, "تنظیمات برای پذیرش", 900, 1560)
{
    settingsGalleryScreen(ctx, false);
}

// The sign-out confirmation of a receptionist whose drawer still holds money to return, with an
// open conflict, a refused action and a booking still in its undo window: it names each, and
// opens on «انصراف».
NAVIRA_GALLERY_PAGE(sign_out_money_to_return, "خروج با وجه برگشتی و موارد باز", 1280, 1024)
{
    // One of each kind, so that the confirmation has a line to show for every figure set here.
    db::MirrorWipeLosses losses;
    losses.unsentActions = 1;
    losses.moneyToReturn = {1, 500'000};
    losses.openConflicts = 1;
    losses.refusedActions = 1;
    SettingsScreen *screen = settingsGalleryScreen(ctx, false, losses);
    // Advances by zero between building the screen and pressing the button, so the page's time is
    // the same when the confirmation opens.
    ctx.advanceMs(0);
    // Goes through the real button, so the confirmation is opened by the screen's own code from
    // the losses given in its view.
    screen->signOutButton()->click();
    ctx.showsKeyboardFocus = true;
}

// Empty values and no answer: the dialog is opened but not submitted.
NAVIRA_GALLERY_PAGE(settings_change_pin, "تغییر رمز ۶ رقمی", 760, 560)
{
    settingsGalleryChangePin(ctx, {}, {}, {}, std::nullopt);
}

// The new PIN ends in 0 and its repeat in 1, so they differ and the form is submitted without an
// answer from the callback. The new PIN is written in Persian digits and the repeat in Latin ones,
// which shows both kinds in one dialog.
NAVIRA_GALLERY_PAGE(settings_change_pin_error, "تغییر رمز: تکرار نادرست", 760, 600)
{
    settingsGalleryChangePin(ctx,
                             QStringLiteral("482913"),
                             QStringLiteral("۱۳۵۷۹۰"),
                             QStringLiteral("135791"),
                             std::nullopt);
}

// Here the new PIN and its repeat agree, so it is the given answer that causes the submit, and the
// error text is the callback's and not the form's own.
NAVIRA_GALLERY_PAGE(settings_change_pin_locked,
                    "تغییر رمز: تلاش‌های نادرست زیاد",
                    760,
                    600)
{
    settingsGalleryChangePin(
        ctx,
        QStringLiteral("111111"),
        QStringLiteral("135790"),
        QStringLiteral("135790"),
        QStringLiteral("تلاش\u200Cهای نادرست زیاد بود. ۳۰ ثانیهٔ دیگر دوباره تلاش کنید."));
}

NAVIRA_GALLERY_PAGE(settings_update_control,
                    "کنترل به‌روزرسانی در هر وضعیت",
                    760,
                    860)
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    // One sample release, used by the available state alone.
    UpdateInfo release;
    release.updateAvailable = true;
    release.version = QStringLiteral("2.1.0");
    release.build = 12;
    // The two constants are UTF-8 bytes with Persian text, so they must be read with fromUtf8;
    // fromLatin1 would garble them.
    release.notesFa = QString::fromUtf8(kSettingsGalleryNotes) + QLatin1Char(' ')
                      + QString::fromUtf8(kSettingsGalleryNotesMore);
    // One row per card, drawn in this order. A new update status needs a row here to appear on the
    // page. Only the error row brings a message.
    const struct
    {
        const char *name;
        UpdateStatus status;
        std::optional<QString> message;
    } states[] = {
        {"idle", UpdateStatus::idle, std::nullopt},
        {"checking", UpdateStatus::checking, std::nullopt},
        {"upToDate", UpdateStatus::upToDate, std::nullopt},
        {"available", UpdateStatus::available, std::nullopt},
        {"downloading", UpdateStatus::downloading, std::nullopt},
        {"installing", UpdateStatus::installing, std::nullopt},
        {"error",
         UpdateStatus::error,
         QStringLiteral("فایل به\u200Cروزرسانی سالم نبود و نصب نشد.")},
    };
    for (const auto &s : states) {
        auto *body = new QWidget;
        auto *rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(8);
        auto *label = new QLabel(QString::fromLatin1(s.name));
        deskStyleLabel(label, theme.labelMedium, &DeskColors::deskTextMuted);
        // The state names are Latin words on a Persian page. An explicit direction stops the label
        // from inheriting the one around it.
        label->setLayoutDirection(Qt::LeftToRight);
        rows->addWidget(label);
        // Each state gets its own control, so all of them can be seen at the same time.
        auto *control = new UpdateControl({});
        UpdateUiState state;
        state.status = s.status;
        state.message = s.message;
        // The other states leave the manifest unset, downloading and installing included.
        if (s.status == UpdateStatus::available)
            state.manifest = release;
        // The state is set directly on the control, without an UpdateController, so the picture
        // does not depend on an update check.
        control->setState(state);
        rows->addWidget(control);
        column->addWidget(new DeskCard(body, QMargins(16, 12, 16, 12)));
    }
    column->addStretch(1);
}

}  // namespace navira::gallery
