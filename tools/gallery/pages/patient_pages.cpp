// Gallery pages of the patients feature: the patients page with filters, chips and a selection;
// the patient panel for an adult and for a minor with guardians; the register and edit panels;
// the call dialog; the credit deposit panel ready, offline and waiting to retry a lost answer.

#include "core/forms/desk_form_field.h"
#include "core/l10n/phone_format.h"
#include "core/permissions/permission_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/widgets/desk_overlay.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/domain/patient_registration.h"
#include "features/patients/presentation/patient_call_dialog.h"
#include "features/patients/presentation/patient_credit_deposit_panel.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/patients/presentation/patients_screen.h"
#include "gallery_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// galleryPatient copies id and name from the entry at i % 3, so this list must keep at least three
// entries. The id ther-salehi is also the therapist filter of patients_list. Both the roster
// provider and that page's view take this same list, which keeps the names on the rows and in the
// filter in step.
const std::vector<TherapistDemo> kPatientGalleryTherapists = {
    {QStringLiteral("ther-salehi"), QStringLiteral("دکتر نرگس صالحی"), std::nullopt, 0},
    {QStringLiteral("ther-karimi"), QStringLiteral("سارا کریمی"), std::nullopt, 0},
    {QStringLiteral("ther-hosseini"), QStringLiteral("امیر حسینی"), std::nullopt, 0},
};

// Indexed with i % 13 in galleryPatient, so a change in the number of names needs a change there;
// a shorter array would be read past its end. The text is UTF-8 and has to be decoded with
// QString::fromUtf8.
const char *const kFirstNames[] = {"علی",
                                   "مریم",
                                   "رضا",
                                   "زهرا",
                                   "حسین",
                                   "فاطمه",
                                   "امیر",
                                   "نرگس",
                                   "محمد",
                                   "سارا",
                                   "پارسا",
                                   "نیلوفر",
                                   "کیان"};
// Indexed with (i * 7) % 12. As 7 and 12 share no factor, twelve patients in a row get twelve
// different last names, and as 12 and 13 share none either, a full name comes back only after 156
// patients.
const char *const kLastNames[] = {"رضایی",
                                  "احمدی",
                                  "موسوی",
                                  "کریمی",
                                  "حسینی",
                                  "جعفری",
                                  "صادقی",
                                  "رحیمی",
                                  "کاظمی",
                                  "نوری",
                                  "طاهری",
                                  "قاسمی"};

// The fixed "now" of the patient pages: the container sets the clock to it and galleryPatient
// counts its dates from it. Moving it shifts those together, but not the literal dates in the
// pages, such as the follow-up day of the call dialog. The parse result is dereferenced unchecked,
// so the text must stay a valid ISO time.
Instant galleryNow()
{
    return *Instant::parseIso(QStringLiteral("2026-12-24T04:50:00Z"));
}

// Derives a patient from i alone: remainders by different divisors decide which fields are filled,
// so a run of numbers mixes the cases and one i gives the same patient each time. For i = 5 that
// is file 14215, DISCHARGED, an adult with a balance of 575,000 and no next appointment. Keep i
// from 0 to 33: a negative i would index before the arrays, and from 34 on createdAt would lie
// after galleryNow().
PatientListItem galleryPatient(int i)
{
    PatientListItem item;
    item.id = QStringLiteral("p-%1").arg(i);
    item.firstName = QString::fromUtf8(kFirstNames[i % 13]);
    item.lastName = QString::fromUtf8(kLastNames[(i * 7) % 12]);
    item.displayName = patientDisplayName(item.firstName, item.lastName);
    item.fileNumber = QStringLiteral("14%1").arg(200 + i * 3);
    // Patients 4, 13 and 22 stay without a phone. For i = 5 the number is +989123439595; the added
    // part has seven digits for the small i used here.
    if (i % 9 != 4)
        item.phone = QStringLiteral("+98912%1").arg(3400000 + i * 7919);
    // The array length and the divisor 9 below belong together. Five of the nine remainders give
    // ACTIVE, and 3, 5, 7 and 8 give one of the other statuses each.
    static const char *const statuses[] = {"ACTIVE",
                                           "ACTIVE",
                                           "ACTIVE",
                                           "ON_HOLD",
                                           "ACTIVE",
                                           "DISCHARGED",
                                           "ACTIVE",
                                           "TERMINATED",
                                           "ARCHIVED"};
    item.status = QString::fromLatin1(statuses[i % 9]);
    item.isMinor = i % 5 == 2;
    // Patients 3, 7, 11 and so on have no therapist; id and name are left unset together, never
    // just one of them.
    if (i % 4 != 3) {
        const TherapistDemo &t = kPatientGalleryTherapists[std::size_t(i % 3)];
        item.primaryTherapistProfileId = t.id;
        item.primaryTherapistName = t.name;
    }
    // Only a remainder of 1 gives a balance: 475,000 for patient 1, 575,000 for patient 5.
    item.balance = i % 4 == 1 ? 450'000 + i * 25'000 : 0;
    // Higher numbers are newer: patient 1 was created 291 days before galleryNow(), patient 25
    // only 75 days before.
    const Instant created = galleryNow() - std::chrono::hours(24 * (300 - i * 9));
    item.createdAt = created;
    // Multiples of three have no past appointment. For i = 5 it lies 6 days and 5 hours back; the
    // furthest possible is 17 days and 5 hours, which is still after createdAt for patients 1 to
    // 25.
    if (i % 3 != 0)
        item.lastAppointmentAt = galleryNow() - std::chrono::hours(24 * (i % 17 + 1) + 5);
    // Odd numbers have no next appointment; for i = 6 it is 7 days and 2 hours ahead.
    if (i % 2 == 0)
        item.nextAppointmentAt = galleryNow() + std::chrono::hours(24 * (i % 11 + 1) + 2);
    // The two exceptions, 1 and 10, both fall within the rows 1 to 25 of patients_list, so that
    // page has one row in each state.
    item.syncState = i == 1    ? QStringLiteral("dirty")
                     : i == 10 ? QStringLiteral("conflicted")
                               : QStringLiteral("clean");
    item.referralSource = QStringLiteral("INSTAGRAM");
    return item;
}

// The page's container, alive as long as the window: the clock, the timers, the roster and a
// receptionist who may do everything the panels offer.
class PatientGalleryContainer : public QObject
{
public:
    // The overrides are made in the constructor, so they are in place before a page can hand the
    // container to a widget. Being a QObject, the holder can be given to the window as a child and
    // is deleted with it.
    explicit PatientGalleryContainer(GalleryContext &ctx)
    {
        ManualClock &clock = ctx.timers->clock();
        clock.set(galleryNow());
        // The clock and the timer source are owned elsewhere, so both shared pointers get a
        // deleter that does nothing; a plain shared_ptr would delete them with the container. The
        // clock is the one held by ctx.timers, so widgets and timers go by the same time.
        container.overrideWithValue(clockProvider,
                                    std::shared_ptr<const Clock>(&clock, [](const Clock *) {}));
        container.overrideWithValue(timerSourceProvider,
                                    std::shared_ptr<TimerSource>(ctx.timers, [](TimerSource *) {}));
        container.overrideWithValue(patientTherapistRosterProvider,
                                    PatientTherapistRoster::data(kPatientGalleryTherapists));
        OperatorPermissionSnapshot may;
        may.permissions = {QStringLiteral("patient.create"),
                           QStringLiteral("patient.update"),
                           QStringLiteral("appointment.create"),
                           QStringLiteral("billing.create")};
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(std::move(may)));
    }
    state::ProviderContainer container;
};

// Sends the text as one key press per character straight to the target, so the widget handles it
// as typed input, which setText would bypass. Delivery does not depend on focus. The loop runs
// over UTF-16 units: a character outside the basic plane would arrive as two halves.
void typeInto(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Fills the panel's view by hand and renders it before opening, so nothing has to be loaded first.
// The body is made with item.id and the view carries the same item; title and subtitle come from
// it as well, so callers must finish changing the item before the call.
void patientPanelPage(GalleryContext &ctx, const PatientListItem &item, PatientCredit credit)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *body = new PatientSlideoverBody(holder->container, item.id);
    PatientPanelView view;
    view.listLoaded = true;
    view.canonicalLoading = false;
    view.item = item;
    view.credit = credit;
    // Computed from the same credit as the line above, wrapped as loaded data, so the value and
    // its shown form cannot disagree.
    view.creditShown = patientCreditShown(state::AsyncValue<PatientCredit>::data(credit));
    view.mayBook = view.mayCall = view.mayEdit = view.mayDeposit = true;
    body->render(view);
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("پرونده ") + item.fileNumber;
    body->openPanel(ctx.window, item.displayName, options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

// The deposit kept in memory: the gallery has no mirror.
class GalleryPendingDeposits : public PatientCreditPendingDeposits
{
public:
    // The base class gets null for both of its arguments, so the three overrides work on m_kept
    // alone and must not fall back to the base methods.
    explicit GalleryPendingDeposits(std::optional<PatientCreditDepositRequest> kept)
        : PatientCreditPendingDeposits(nullptr, nullptr), m_kept(std::move(kept))
    {}
    // The patient id is ignored: the one kept request is returned for whichever patient is asked
    // about. It is returned as a copy, so asking does not use it up; only drop clears it.
    QCoro::Task<std::optional<PatientCreditDepositRequest>> pendingFor(QString) override
    {
        co_return m_kept;
    }
    QCoro::Task<> keep(PatientCreditDepositRequest request) override
    {
        m_kept = std::move(request);
        co_return;
    }
    QCoro::Task<> drop(QString) override
    {
        m_kept.reset();
        co_return;
    }

private:
    std::optional<PatientCreditDepositRequest> m_kept;
};

// Builds the three deposit states from two flags. With pending set, a request is already kept when
// the panel is made and nothing is typed; otherwise the amount and note are typed after opening.
// Offline is set before the panel opens.
void depositPage(GalleryContext &ctx, bool offline, bool pending)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    std::optional<PatientCreditDepositRequest> kept;
    // The fields are filled by position and most of them are strings, so reordering the struct
    // would swap values here without a compile error. The first one, p-7, is the id the panel
    // below is made with.
    if (pending)
        kept = PatientCreditDepositRequest{QStringLiteral("p-7"),
                                           QStringLiteral("clinic-1"),
                                           3'500'000,
                                           QStringLiteral("CARD_TERMINAL"),
                                           QStringLiteral("پیش\u200Cپرداخت دوره\u0654 ۱۰ جلسه"),
                                           QStringLiteral("key"),
                                           QStringLiteral("user-1")};
    // Has to come before the panel is constructed, as the panel receives this container and should
    // find the in-memory store in it. The explicit shared_ptr type turns the derived pointer into
    // the base type.
    holder->container.overrideWithValue(
        patientCreditPendingDepositsProvider,
        std::shared_ptr<PatientCreditPendingDeposits>(
            std::make_shared<GalleryPendingDeposits>(std::move(kept))));
    auto *panel = new PatientCreditDepositPanel(holder->container, QStringLiteral("p-7"));
    panel->setOffline(offline);
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("نرگس کاظمی");
    panel->openPanel(ctx.window, QStringLiteral("افزودن اعتبار"), options);
    ctx.advanceMs(50);
    // The amount is typed in Persian digits, 2,000,000, so the field's own handling of them is
    // exercised too. A pending page skips this, because typing would mix new input with the kept
    // request.
    if (!pending) {
        panel->amountEdit()->setFocus();
        typeInto(panel->amountEdit(), QStringLiteral("۲۰۰۰۰۰۰"));
        panel->noteEdit()->setFocus();
        typeInto(panel->noteEdit(), QStringLiteral("پیش\u200Cپرداخت دوره\u0654 ۱۰ جلسه"));
    }
    ctx.advanceMs(600);
}

}  // namespace

NAVIRA_GALLERY_PAGE(patients_list, "مراجعان: فهرست با فیلتر و انتخاب", 1440, 1180)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *screen = new PatientsScreen(holder->container, QString(), ctx.window);
    column->addWidget(screen);
    PatientsView view;
    view.load = PatientsLoad::loaded;
    view.mayRegister = true;
    view.roster = kPatientGalleryTherapists;
    // These query values describe the filters; they do not choose the rows below. Patient 2, for
    // example, is a minor and is still handed over although the age filter is adult.
    view.query.status = QStringLiteral("ACTIVE");
    view.query.age = PatientAgeFilter::adult;
    view.query.therapistId = QStringLiteral("ther-salehi");
    view.query.page = 2;
    view.query.sort = PatientSort{PatientSortField::lastAppointment, SortDirection::desc};
    for (int i = 1; i <= 25; ++i)
        view.page.items.push_back(galleryPatient(i));
    // The paging figures fit together: 68 patients at 25 a page make 3 pages, the last with 18.
    // Change the row count and these numbers have to follow.
    view.page.total = 68;
    view.page.pageCount = 3;
    view.page.page = 2;
    // p-3 and p-4 are among the rows 1 to 25, p-90 is not, so the selection also holds a patient
    // who is not on this page.
    view.selection.set(QStringLiteral("p-3"), true);
    view.selection.set(QStringLiteral("p-4"), true);
    view.selection.set(QStringLiteral("p-90"), true);
    screen->render(view);
    ctx.advanceMs(50);
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(patients_empty, "مراجعان: بدون نتیجه", 1200, 520)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(0, 0, 0, 0);
    // The search text is given twice, here and in view.query.search, and both must be the same.
    // The view's page is left without items while load is loaded, which makes this an empty result
    // and not a page still loading.
    auto *screen = new PatientsScreen(holder->container, QStringLiteral("کیمیایی"), ctx.window);
    column->addWidget(screen);
    PatientsView view;
    view.load = PatientsLoad::loaded;
    view.mayRegister = true;
    view.query.search = QStringLiteral("کیمیایی");
    screen->render(view);
    ctx.advanceMs(50);
    ctx.advanceMs(400);
}

NAVIRA_GALLERY_PAGE(patient_panel_adult, "پنل مراجع: بزرگسال با اعتبار", 1100, 1250)
{
    // Patient 5 comes out as DISCHARGED with a balance of 575,000, so status and balance are
    // replaced to show an active patient who owes more.
    PatientListItem item = galleryPatient(5);
    item.status = QStringLiteral("ACTIVE");
    item.balance = 1'250'000;
    item.referralSource = QStringLiteral("THERAPIST_REFERRAL");
    item.referralNote = QStringLiteral("معرفی از طرف دکتر صالحی");
    item.notesPreview
        = QStringLiteral("ترجیح می\u200Cدهد نوبت\u200Cها صبح باشد؛ پیش از جلسه تماس گرفته شود.");
    patientPanelPage(ctx, item, PatientCredit{3'500'000, QStringLiteral("IRT")});
}

NAVIRA_GALLERY_PAGE(patient_panel_minor, "پنل مراجع: کودک با سرپرست", 1100, 1250)
{
    PatientListItem item = galleryPatient(12);
    // displayName was already composed inside galleryPatient, so a new first or last name does not
    // reach it and it has to be set as well.
    item.firstName = QStringLiteral("کیان");
    item.lastName = QStringLiteral("رحیمی");
    item.displayName = QStringLiteral("کیان رحیمی");
    item.isMinor = true;
    item.status = QStringLiteral("ON_HOLD");
    item.childBirthDate = QDate(2018, 5, 3);
    // The two guardians use different keys on purpose of coverage: display_name with relationship,
    // then name with relation, so both spellings pass through the panel.
    item.guardianSummaryJson = QStringLiteral(
        R"([{"display_name":"مهسا رحیمی","relationship":"MOTHER"},{"name":"بهروز رحیمی","relation":"FATHER"}])");
    item.referralSource = QStringLiteral("FRIEND_FAMILY");
    patientPanelPage(ctx, item, PatientCredit{0, QStringLiteral("IRT")});
}

NAVIRA_GALLERY_PAGE(patient_register_panel, "ثبت مراجع جدید", 1100, 1250)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *form = new PatientRegisterForm(holder->container);
    form->bind();
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("بدون رزرو نوبت");
    form->openPanel(ctx.window, QStringLiteral("ثبت مراجع جدید"), options);
    ctx.advanceMs(50);
    // The fields are filled only after the panel is open, through key presses. Phone and birth
    // date are typed in Persian digits, and the date is a Solar Hijri one: 1370/05/12 is 3 August
    // 1991.
    typeInto(form->fields()->firstName()->input(), QStringLiteral("نیلوفر"));
    typeInto(form->fields()->lastName()->input(), QStringLiteral("کاظمی"));
    typeInto(form->fields()->phone()->input(), QStringLiteral("۰۹۳۵۴۴۴۳۳۲۲"));
    typeInto(form->fields()->birthDate()->input(), QStringLiteral("۱۳۷۰/۰۵/۱۲"));
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(patient_edit_panel, "ویرایش مراجع", 1100, 1250)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    PatientListItem item = galleryPatient(6);
    // Despite its name the field is filled for an adult here: patient 6 is not a minor, and this
    // date makes the patient 35 at galleryNow().
    item.childBirthDate = QDate(1991, 8, 3);
    item.notesPreview = QStringLiteral("پرونده\u0654 بیمه تکمیل شود.");
    auto *form = new PatientEditForm(holder->container, item);
    form->bind();
    DeskSlideoverOptions options;
    options.subtitle = QStringLiteral("پرونده ") + item.fileNumber;
    form->openPanel(ctx.window, QStringLiteral("ویرایش مراجع"), options);
    ctx.advanceMs(50);
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(patient_call_dialog, "ثبت تماس", 900, 700)
{
    auto *holder = new PatientGalleryContainer(ctx);
    holder->setParent(ctx.window);
    auto *dialog = new PatientCallDialog(holder->container, QStringLiteral("p-3"));
    dialog->openDialog(ctx.window);
    ctx.advanceMs(50);
    dialog->setOutcome(PatientCallOutcome::callbackRequested);
    typeInto(dialog->noteEdit(), QStringLiteral("خواستند عصر دوباره تماس بگیریم."));
    typeInto(dialog->durationEdit(), QStringLiteral("۴"));
    // Three days after galleryNow(), so the follow-up lies in the future; move it along if that
    // instant changes.
    dialog->setFollowUpDay(QDate(2026, 12, 27));
    typeInto(dialog->followUpNoteEdit(), QStringLiteral("هماهنگی نوبت هفته\u0654 بعد"));
    ctx.advanceMs(600);
}

NAVIRA_GALLERY_PAGE(patient_deposit_ready, "افزودن اعتبار", 1100, 900)
{
    depositPage(ctx, false, false);
}

NAVIRA_GALLERY_PAGE(patient_deposit_offline, "افزودن اعتبار: آفلاین", 1100, 900)
{
    depositPage(ctx, true, false);
}

NAVIRA_GALLERY_PAGE(patient_deposit_retry, "افزودن اعتبار: نتیجهٔ نامعلوم", 1100, 900)
{
    depositPage(ctx, false, true);
}

}  // namespace navira::gallery
