// Gallery pages of the lock screen (one per pane, with an error state), the already-running
// screen of a second instance and the first-download notice.

#include "app/already_running_view.h"
#include "app/desk_sync_gate.h"
#include "core/errors/error_texts.h"
#include "core/session/session_texts.h"
#include "features/auth/auth_texts.h"
#include "features/auth/presentation/lock_screen.h"
#include "features/auth/presentation/otp_pin_input.h"
#include "gallery_page.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// Tuesday 1 Dey 1405, 09:40 in Tehran.
const Instant kLockGalleryLastSync
    = Instant::parseIso(QStringLiteral("2026-12-22T06:10:00Z")).value();

// The workstation's clinic and branch. Pages that show the lock screen without a setup reset it
// again.
WorkstationSetup lockGallerySetup()
{
    WorkstationSetup setup;
    setup.clinicName = QStringLiteral("کلینیک توان\u200Cبخشی آوا");
    setup.locationName = QStringLiteral("شعبه ونک");
    return setup;
}

// The id is read as Latin-1 and must be plain ASCII here; name and identifier are UTF-8. The
// identifier may be a mobile number or an email address.
OfflineUserCredential lockGalleryUser(const char *id, const char *name, const char *identifier)
{
    OfflineUserCredential user;
    user.id = QString::fromLatin1(id);
    user.displayName = QString::fromUtf8(name);
    user.identifier = QString::fromUtf8(identifier);
    return user;
}

// The common start of the lock pages: not busy, with a setup. A page changes its copy before
// handing it to lockGalleryScreen, so no page affects another.
LockState lockGalleryState(LockPhase phase)
{
    LockState state;
    state.phase = phase;
    state.isBusy = false;
    state.setup = lockGallerySetup();
    return state;
}

// Builds the screen, fills the window with it and returns it, so that a page can type into its
// fields afterwards. The window owns the screen. Without a facts argument the last sync is the
// fixed instant above; nullopt passes no sync facts at all.
LockScreen *lockGalleryScreen(GalleryContext &ctx,
                              const LockState &state,
                              std::optional<SyncFacts> facts
                              = SyncFacts{kLockGalleryLastSync, 0, 0})
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    LockScreen::Context context;
    context.registrationUrl = QStringLiteral("https://panel.navira.example/register");
    // A fixed present: a running cooldown shows the same seconds on every run.
    context.clock = std::make_shared<ManualClock>(kLockGalleryLastSync + std::chrono::minutes(5));
    // The events are left at their defaults: the page attaches no handlers, and what it shows
    // comes from the facts and the state set next.
    auto *screen = new LockScreen(LockScreenEvents{}, context, ctx.window);
    screen->setSyncFacts(facts);
    screen->setState(state);
    column->addWidget(screen);
    return screen;
}

}  // namespace

NAVIRA_GALLERY_PAGE(lock_online_password, "قفل: ورود با رمز عبور و خطا", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::onlineLogin);
    state.setup.reset();
    state.error = QStringLiteral("شماره موبایل یا ایمیل یا رمز عبور درست نیست.");
    // The screen gets its state first and its field texts after. The fields are found by object
    // name and used without a null check, so the names here must match those the lock screen gives
    // its inputs.
    LockScreen *screen = lockGalleryScreen(ctx, state, std::nullopt);
    screen->identifierInput().setText(QStringLiteral("09121110001"));
    screen->findChild<QLineEdit *>(QStringLiteral("lockIdentifier"))
        ->setText(QStringLiteral("09121110001"));
    screen->findChild<QLineEdit *>(QStringLiteral("lockPassword"))
        ->setText(QStringLiteral("ava-demo"));
}

// The sign-in page after the receptionist's role was changed on the server: the wipe that
// followed could not send a refused payment and took money still owed back, and says so, with
// the count and the amount, so the money can be given back.
NAVIRA_GALLERY_PAGE(lock_wiped_money, "قفل: پاک\u200Cسازی خودکار با وجه در صندوق", 1280, 1024)
{
    LockState state = lockGalleryState(LockPhase::onlineLogin);
    state.setup.reset();
    LockScreen *screen = lockGalleryScreen(ctx, state, std::nullopt);
    // One stuck payment of 520000 and one sum of 1500000 to return, each as a count and an amount.
    // The two refused actions are a bare count.
    db::MirrorWipeLosses losses;
    losses.stuckPayments = {1, 520'000};
    losses.moneyToReturn = {1, 1'500'000};
    losses.refusedActions = 2;
    screen->setWipeNotice(losses);
}

NAVIRA_GALLERY_PAGE(lock_online_code_sent,
                    "قفل: کد یک\u200Cبارمصرف ارسال‌شده",
                    1100,
                    720)
{
    // The state goes in twice. The first has no code sent, the click then picks the code method,
    // and the second state reports the code as sent. This is the order a real sign-in goes
    // through.
    LockState state = lockGalleryState(LockPhase::onlineLogin);
    state.knownUsers = {lockGalleryUser("u1", "مریم احمدی", "+989121110001")};
    LockScreen *screen = lockGalleryScreen(ctx, state);
    screen->findChild<QAbstractButton *>(QStringLiteral("lockMethodCode"))->click();
    state.otpSent = true;
    // Differs from the known user's number, so the page shows that the code went to the identifier
    // in the state and not to the stored account.
    state.otpSentIdentifier = QStringLiteral("+989351110002");
    screen->setState(state);
    // Three Persian digits are put into the first cell in one call, as a paste would do.
    screen->findChild<OtpPinInput *>(QStringLiteral("lockCodeInput"))
        ->cell(0)
        ->setText(QStringLiteral("۲۴۶"));
}

NAVIRA_GALLERY_PAGE(lock_offline_password, "قفل: رمز ورود آفلاین پس از کد", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::collectOfflinePasswordAfterOtp);
    state.setup.reset();
    // The optional must hold a user before the next line reaches into it; the arrow on an empty
    // optional is undefined.
    state.signedInUser = SignedInUser{};
    state.signedInUser->identifier = QStringLiteral("+989351110002");
    lockGalleryScreen(ctx, state, std::nullopt);
}

NAVIRA_GALLERY_PAGE(lock_clinic_choice, "قفل: انتخاب کلینیک", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::setupClinic);
    state.setup.reset();
    // Two clinics, so that there is a real choice, with different last fields: owner and admin.
    state.clinicOptions
        = {{QStringLiteral("c1"),
            QStringLiteral("کلینیک توان\u200Cبخشی آوا"),
            QStringLiteral("owner")},
           {QStringLiteral("c2"), QStringLiteral("مرکز گفتاردرمانی مهر"), QStringLiteral("admin")}};
    lockGalleryScreen(ctx, state, std::nullopt);
}

NAVIRA_GALLERY_PAGE(lock_location_choice, "قفل: انتخاب شعبه با خطا", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::setupLocation);
    state.setup.reset();
    state.locationOptions
        = {{QStringLiteral("l1"), QStringLiteral("شعبه ونک")},
           {QStringLiteral("l2"), QStringLiteral("شعبه سعادت‌آباد")}};
    // The error is set beside a filled list, so the page shows the message and the choices
    // together.
    state.error = QStringLiteral("شعبه‌ها بارگذاری نشد.");
    state.membershipRestartAccessToken = QStringLiteral("token");
    lockGalleryScreen(ctx, state, std::nullopt);
}

NAVIRA_GALLERY_PAGE(lock_setup_pin, "قفل: تنظیم رمز ۶ رقمی", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::setupPin);
    state.isBusy = true;
    // Facts are given but hold no last sync, as on a workstation that never synced. That is a
    // different case from passing nullopt for the facts as a whole.
    LockScreen *screen = lockGalleryScreen(ctx, state, SyncFacts{std::nullopt, 0, 0});
    // Only four digits are entered although the page's title speaks of six, so the entry is drawn
    // half done.
    screen->findChild<OtpPinInput *>(QStringLiteral("lockPinInput"))
        ->cell(0)
        ->setText(QStringLiteral("1234"));
}

NAVIRA_GALLERY_PAGE(lock_pin_prompt, "قفل: ورود با رمز دستگاه", 1100, 720)
{
    // Adds biometrics and one known user to the plain PIN prompt, and a 3 in the sync facts where
    // the default has 0.
    LockState state = lockGalleryState(LockPhase::pinForExistingSetup);
    state.biometricAvailable = true;
    state.knownUsers = {lockGalleryUser("u1", "مریم احمدی", "+989121110001")};
    lockGalleryScreen(ctx, state, SyncFacts{kLockGalleryLastSync, 3, 0});
}

NAVIRA_GALLERY_PAGE(lock_pin_error, "قفل: رمز دستگاه نادرست", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::pinForExistingSetup);
    // Taken from the session texts rather than typed here, so the page follows a change of
    // wording.
    state.error = QString::fromUtf8(session_texts::kWrongPin);
    lockGalleryScreen(ctx, state);
}

NAVIRA_GALLERY_PAGE(lock_pin_cooldown, "قفل: انتظار پس از رمزهای نادرست", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::pinForExistingSetup);
    state.totalFailures = 3;
    // The screen's clock stands five minutes after the last sync, so exactly 24 seconds of the
    // wait are left, on each run.
    state.blockedUntil = kLockGalleryLastSync + std::chrono::minutes(5) + std::chrono::seconds(24);
    state.error = QString::fromUtf8(session_texts::kCooldownWithoutTime);
    lockGalleryScreen(ctx, state);
}

NAVIRA_GALLERY_PAGE(lock_pin_server_unreached, "قفل: سرور در دسترس نیست", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::pinForExistingSetup);
    LockScreen *screen = lockGalleryScreen(ctx, state);
    // The failed attempt is two minutes later than the last success and three minutes before the
    // screen's present. A failure older than the success would not tell of a server that is out of
    // reach now.
    SyncSnapshot unreached;
    unreached.lastSuccessfulSyncAt = kLockGalleryLastSync;
    unreached.lastFailedAttemptAt = kLockGalleryLastSync + std::chrono::minutes(2);
    screen->setSyncSnapshot(unreached);
}

NAVIRA_GALLERY_PAGE(lock_online_offline_error, "قفل: ورود بدون اتصال به سرور", 1100, 720)
{
    // The setup stays in place here, so this is a known workstation signing in online while the
    // connection is down.
    LockState state = lockGalleryState(LockPhase::onlineLogin);
    state.error = error_texts::kInternetDown;
    LockScreen *screen = lockGalleryScreen(ctx, state);
    screen->findChild<QLineEdit *>(QStringLiteral("lockIdentifier"))
        ->setText(QStringLiteral("09121110001"));
    screen->findChild<QLineEdit *>(QStringLiteral("lockPassword"))
        ->setText(QStringLiteral("ava-demo-1404"));
}

NAVIRA_GALLERY_PAGE(lock_online_identifier_error, "قفل: شناسهٔ نادرست زیر همان فیلد", 1100, 720)
{
    LockState state = lockGalleryState(LockPhase::onlineLogin);
    state.setup.reset();
    // The error is put into the state directly; no validation runs to produce it. The short number
    // typed below only has to look like a cause for it.
    state.error = QString::fromUtf8(auth_texts::kInvalidIdentifier);
    LockScreen *screen = lockGalleryScreen(ctx, state, std::nullopt);
    screen->findChild<QLineEdit *>(QStringLiteral("lockIdentifier"))
        ->setText(QStringLiteral("0912"));
}

NAVIRA_GALLERY_PAGE(lock_offline_signin,
                    "قفل: ورود آفلاین با حساب ذخیره‌شده",
                    1100,
                    720)
{
    LockState state = lockGalleryState(LockPhase::offlineAccountAndPassword);
    state.knownUsers = {lockGalleryUser("u1", "مریم احمدی", "+989121110001"),
                        lockGalleryUser("u2", "علی رضایی", "reception@ava-clinic.example")};
    // Must equal the id of one of the known users above, here the first of the two.
    state.selectedOfflineUserId = QStringLiteral("u1");
    lockGalleryScreen(ctx, state);
}

NAVIRA_GALLERY_PAGE(lock_loading, "قفل: آماده‌سازی ایستگاه", 1100, 720)
{
    // Loading and busy are set together, because lockGalleryState starts every state as not busy.
    LockState state = lockGalleryState(LockPhase::loading);
    state.isBusy = true;
    lockGalleryScreen(ctx, state);
}

NAVIRA_GALLERY_PAGE(lock_revoked, "قفل: دسترسی دستگاه لغوشده با خطا", 1100, 720)
{
    // The revoked flag is laid over the ordinary PIN phase, with the error of a wipe that did not
    // succeed.
    LockState state = lockGalleryState(LockPhase::pinForExistingSetup);
    state.deviceRevoked = true;
    state.error = QStringLiteral("پاک کردن اطلاعات محلی انجام نشد. دوباره تلاش کنید.");
    lockGalleryScreen(ctx, state);
}

NAVIRA_GALLERY_PAGE(already_running, "نمونهٔ دوم برنامه", 900, 560)
{
    auto *column = new QVBoxLayout(ctx.window);
    // The callback takes its number and ignores it, so nothing the view reports can end the
    // gallery.
    column->addWidget(new app::AlreadyRunningView([](int) {}, ctx.window));
}

NAVIRA_GALLERY_PAGE(sync_gate, "دریافت نخست اطلاعات کلینیک", 1000, 640)
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *gate = new app::DeskSyncGate(ctx.window);
    // A plain label serves as the page inside the gate. The activity is set to pulling after it,
    // which makes this the first download.
    gate->setPage(new QLabel(QStringLiteral("میز پذیرش")));
    gate->setActivity(DeskSyncActivity::pulling);
    column->addWidget(gate);
}

}  // namespace navira::gallery
