// The patient screens against the fake clinic server on 127.0.0.1: clinic credit read and
// deposited (the answers the server may give, a lost answer, offline), and a patient registered
// on the patients page offline, edited, the edit undone and edited again, then synced: the server
// holds the patient once, with the edit.

#include "support/desk_fixture.h"
#include "support/screen/toast_watch.h"

#include "core/db/tables/all_tables.h"
#include "core/forms/desk_form_field.h"
#include "core/forms/desk_submit_button.h"
#include "core/l10n/money_format.h"
#include "core/permissions/permission_providers.h"
#include "core/session/desk_actor_repository.h"
#include "core/sync_engine/sync_engine_providers.h"
#include "core/time/clinic_time_providers.h"
#include "core/undo/desk_undo_providers.h"
#include "core/undo/desk_undo_texts.h"
#include "core/widgets/desk_toast.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/patients/application/patient_list_providers.h"
#include "features/patients/data/patient_credit_api.h"
#include "features/patients/patients_feature.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_credit_deposit_panel.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/patients/presentation/patients_screen.h"
#include "foundation/router/route_table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace navira {
namespace {

using namespace std::chrono_literals;
using json::Json;
namespace texts = patients_texts;

// Drives the patient panels with simulated clicks and typing, then checks what the panels show
// against what the fake server recorded and what the local database keeps. A deposit goes from a
// panel, or straight from PatientCreditApi, to the server, and a rewrite callback may replace or
// drop the answer on its way back. The idempotency key on each request tells a retry from a new
// deposit. Requests with an unknown outcome are kept in the local database per person and patient,
// so later panels, a restart and a change of receptionist can all be tried. The registration tests
// need their order: register with sync off, pass the undo window, then turn sync on.
constexpr char kCreditPathPattern[] = "/credit";

// Adds to the desk fixture the patients feature, fixed permissions and helpers that open panels
// and bend the server's answers. A helper that returns a widget pointer has already waited until
// the widget is ready, so a test can use it at once.
class PatientServerTest : public DeskFixture
{
public:
    PatientServerTest()
    {
        // The permissions are given as already loaded data, so no screen has to wait for them:
        // creating and updating patients, and creating billing entries.
        container.overrideWithValue(
            operatorPermissionsProvider,
            state::AsyncValue<OperatorPermissionSnapshot>::data(
                OperatorPermissionSnapshot{{QStringLiteral("patient.create"),
                                            QStringLiteral("patient.update"),
                                            QStringLiteral("billing.create")},
                                           true}));
        // An empty roster, also already loaded: the patient forms open without a therapist list to
        // fetch.
        container.overrideWithValue(patientTherapistRosterProvider,
                                    PatientTherapistRoster::data({}));
        registerDeskFeature_features_patients(registry);
    }
    ~PatientServerTest() override
    {
        // The rewrite set by depositWithALostAnswer refers to a flag local to the test body, which
        // is gone by now. It is taken out first, so that closing the desk cannot lead to an answer
        // that reads the flag.
        clinic->setAnswerRewrite({});
        // The open deposits and the registry go with this class: the desk closes before they do.
        closeDesk();
    }

    // Sends only the press, with no release, straight to the widget whether or not it has the
    // focus. sendEvent delivers before it returns and does not take ownership, so the event can
    // live on the stack.
    static void key(QWidget *target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    // The undo button of the toast titled `title`.
    QAbstractButton *undoOf(const QString &title) const
    {
        // Several toasts may be up at once, so the card is found by its title first and the button
        // by its text second. A card with the right title but no undo button is passed over, and
        // the search goes on.
        for (DeskToastCard *card : ui.window()->findChildren<DeskToastCard *>()) {
            if (card->titleLabel() && card->titleLabel()->text() == title) {
                for (QAbstractButton *button : card->actionButtons()) {
                    if (button->text() == undo_texts::kUndoAction)
                        return button;
                }
            }
        }
        // Null means that no such toast is up or that it offers no undo; callers must check before
        // clicking.
        return nullptr;
    }

    // Holds reads of the balance as well as deposits, since both use this path. A test that
    // reasons about deposits alone has to pick out the POST requests.
    std::vector<test::RecordedRequest> creditRequests(const QString &patient) const
    {
        return requestsTo("/v1/patients/" + patient.toStdString() + kCreditPathPattern);
    }

    // Every credit deposit answers `status` with `body` (the server still judges it first).
    void answerDepositsWith(int status, const Json &body)
    {
        // Status and body are captured by value because the callback runs long after this call
        // returns. It stays in force, for any patient, until the next setAnswerRewrite, and an
        // empty function restores the server's own answers.
        clinic->setAnswerRewrite(
            [status, body](const test::RecordedRequest &request, test::CannedReply &reply) {
                // Only POST is touched, so balance reads still get the server's true answer while
                // deposits are being refused.
                if (request.method == "POST" && request.path.find("/credit") != std::string::npos) {
                    reply.status = status;
                    reply.body = body.dump();
                }
            });
    }

    PatientCreditDepositPanel *openDeposit(const QString &patient)
    {
        return openDepositIn(container, patient);
    }
    // Takes the container as an argument so that the restart test can open a panel on providers
    // made anew, while the other tests go through openDeposit with the fixture's own.
    PatientCreditDepositPanel *openDepositIn(state::ProviderContainer &in, const QString &patient)
    {
        auto *panel = new PatientCreditDepositPanel(in, patient);
        // showPanel returns a task for the panel's result. No test awaits it; it is held in the
        // fixture for as long as the panel may be open.
        deposits.push_back(panel->showPanel(ui.window(), texts::text(texts::kAddCredit)));
        // The panel looks up a kept request asynchronously. Without this wait a test reading
        // frozen() straight away could see an unfrozen panel merely because the lookup had not
        // finished.
        ui.waitUntil([panel] { return panel->knowsPending(); });
        return panel;
    }

    // A deposit of `amount` by the method tile, sent while the server records deposits but their
    // answers are lost (as long as `dropping` holds): the panel is left frozen.
    PatientCreditDepositPanel *depositWithALostAnswer(const QString &patient,
                                                      std::size_t methodTile,
                                                      const QString &amount,
                                                      std::atomic<bool> &dropping)
    {
        // The flag is captured by reference, so the caller's variable must live as long as this
        // rewrite is installed. Setting it to false lets answers through again without a new
        // rewrite; it is atomic because the callback reads it while the test may change it.
        clinic->setAnswerRewrite(
            [&dropping](const test::RecordedRequest &request, test::CannedReply &reply) {
                if (request.method == "POST" && request.path.find("/credit") != std::string::npos
                    && dropping)
                    reply.dropConnection = true;
            });
        PatientCreditDepositPanel *panel = openDeposit(patient);
        // The tile index picks the method: the tests below find CARD_TERMINAL for 1 and TRANSFER
        // for 2.
        QTest::mouseClick(panel->methodTiles()[methodTile], Qt::LeftButton);
        panel->amountEdit()->setFocus();
        type(panel->amountEdit(), amount);
        QTest::mouseClick(panel->submitButton(), Qt::LeftButton);
        // Waits for the end of the attempt, not for success: a lost answer leaves the panel open
        // and no longer busy. This relies on the panel being busy by the time the click returns,
        // or the wait would end at once.
        ui.waitUntil([panel] { return !panel->isBusy(); });
        return panel;
    }

    // The rows the mirror keeps for money requests whose outcome is unknown.
    qint64 pendingMoneyRows()
    {
        // Counts across all patients and owners, unlike pendingFor, which sees only the signed-in
        // person's request for one patient. It can therefore show that a row still exists though
        // it is offered to nobody. A missing value counts as 0.
        return await(database->read([](sql::Connection &c) {
            return c
                .queryValue(
                    "SELECT COUNT(*) FROM desktop_reference_cache"
                    " WHERE cache_key LIKE 'pending_money:%'")
                .value_or(sql::Value(qint64(0)))
                .toInt64();
        }));
    }

    PatientsScreen *openPatientsScreen()
    {
        // The page is made through the route that the feature registered, so this also proves that
        // "/patients" leads to a PatientsScreen; for another page type the cast would give null.
        router::RouteTable table(registry.routes());
        auto *screen = qobject_cast<PatientsScreen *>(
            registry.makePage({container,
                               table.match(router::Location::parse(QStringLiteral("/patients"))),
                               nullptr}));
        ui.show(screen, {1280, 900});
        // The total of the list is read right after this helper returns, so the first load must
        // have finished.
        ui.waitUntil([screen] { return screen->view().load == PatientsLoad::loaded; });
        return screen;
    }

    // A patient registered by keys on the patients page (with sync off, the server has not had
    // the registration); the patient's panel, once it shows the new patient.
    PatientSlideoverBody *registerByKeys(PatientsScreen *screen)
    {
        QTest::mouseClick(screen->registerButton(), Qt::LeftButton);
        // The form opens asynchronously, so it is awaited, then left to settle before its fields
        // are looked up and typed into.
        ui.waitUntil([this] { return ui.window()->findChild<PatientRegisterForm *>() != nullptr; });
        ui.settle();
        PatientRegisterForm *form = ui.window()->findChild<PatientRegisterForm *>();
        form->fields()->firstName()->input()->setFocus();
        type(form->fields()->firstName()->input(), texts::text("نیلوفر"));
        form->fields()->lastName()->input()->setFocus();
        type(form->fields()->lastName()->input(), texts::text("کاظمی"));
        form->fields()->phone()->input()->setFocus();
        // Typed in Persian digits with the leading zero. The server ends up with +989354443322 for
        // this number, which is how the sync test finds the patient again.
        type(form->fields()->phone()->input(), texts::text("۰۹۳۵۴۴۴۳۳۲۲"));
        // Enter in the phone field sends the form, whereas Enter in a name field only moves on to
        // the next one.
        key(form->fields()->phone()->input(), Qt::Key_Return);
        // The panel can exist before its patient is loaded. Waiting for both the item and the edit
        // button lets callers read the id and click edit at once.
        ui.waitUntil([this] {
            auto *panel = ui.window()->findChild<PatientSlideoverBody *>();
            return panel && panel->view().item && panel->editButton();
        });
        return ui.window()->findChild<PatientSlideoverBody *>();
    }

    // The pages are made from this registry, so it has to outlast them; the destructor closes the
    // desk for that reason.
    DeskFeatureRegistry registry;
    std::vector<QCoro::Task<QVariant>> deposits;
};

// Goes through the API without a panel, to pin down which answers are a clear refusal and which
// leave the outcome open. Only a clear refusal may give up the key: after an open outcome the
// server may hold the deposit already, and a new key would charge the patient twice.
TEST_F(PatientServerTest, DepositVerdictsDecideWhetherTheKeyIsKept)
{
    const QString patient = QString::fromStdString(patientId);
    PatientCreditApi api(client);
    struct Case
    {
        int status;
        Json body;
        bool keep;
        QString message;
    };
    // 409, 429 and 500 leave the outcome open, so the key is kept; 422, 403 and 400 are refusals,
    // so it is not. The 201 without balance data is open too, with a text of its own. The 422 row
    // shows that the server's own message is used, with the spaces around it trimmed.
    const Case cases[] = {
        {409, Json{{"error", {{"code", "CONFLICT"}}}}, true, texts::text(texts::kDepositUnknown)},
        {429, Json::object(), true, texts::text(texts::kDepositUnknown)},
        {500, Json::object(), true, texts::text(texts::kDepositUnknown)},
        {422, Json{{"message", "  مبلغ مجاز نیست  "}}, false, texts::text("مبلغ مجاز نیست")},
        {403, Json::object(), false, texts::text(texts::kCreditForbidden)},
        {400, Json::object(), false, texts::text(texts::kCreditFailed)},
        {201, Json{{"ok", true}}, true, texts::text(texts::kDepositUnknownNoData)},
    };
    for (const Case &c : cases) {
        answerDepositsWith(c.status, c.body);
        // Each case has its own key, such as key-409, so that the server never takes one case for
        // a retry of another.
        PatientCreditDepositRequest request{patient,
                                            clinicId(),
                                            5000,
                                            QStringLiteral("CASH"),
                                            std::nullopt,
                                            QStringLiteral("key-%1").arg(c.status),
                                            QString()};
        try {
            await(api.deposit(request));
            ADD_FAILURE() << c.status << " taken for a deposit";
        } catch (const PatientCreditRefused &refused) {
            EXPECT_EQ(refused.keepIdempotencyKey(), c.keep) << c.status;
            EXPECT_EQ(refused.message(), c.message) << c.status;
        }
    }
    clinic->setAnswerRewrite({});
    // With the rewrite gone the server's own answer comes through, and the same call now returns a
    // deposit instead of throwing.
    const PatientCreditDeposit done = await(api.deposit({patient,
                                                         clinicId(),
                                                         5000,
                                                         QStringLiteral("TRANSFER"),
                                                         texts::text("پیش‌پرداخت"),
                                                         QStringLiteral("key-ok"),
                                                         QString()}));
    EXPECT_TRUE(done.balance.has_value());
    EXPECT_EQ(done.currency, QStringLiteral("IRT"));
    const auto sent = creditRequests(patient);
    ASSERT_FALSE(sent.empty());
    // The body carries the amount, method and note and nothing else: the clinic travels in the
    // X-Clinic-ID header, and the key and user id stay out of the JSON.
    EXPECT_EQ(Json::parse(sent.back().body),
              (Json{{"amount", 5000}, {"method", "TRANSFER"}, {"note", "پیش‌پرداخت"}}));
    EXPECT_EQ(sent.back().header("X-Clinic-ID"), clinicId().toStdString());
    // Compared with the balance the deposit returned rather than with a fixed sum, because the
    // server judged the rewritten cases above as well and may have booked them.
    EXPECT_EQ(await(api.fetch(clinicId(), patient)).balance, done.balance);
}

// Takes one panel through three attempts: 409 freezes it, the retry is refused with 422 and
// unfreezes it, and the third goes through. The first two must carry the same key and the third a
// different one.
TEST_F(PatientServerTest, TheSameKeyIsResentAfter409AndANewOneAfterARefusal)
{
    const QString patient = QString::fromStdString(patientId);
    // The deposit panel opens over a window, so an empty widget is shown to give it one.
    ui.show(new QWidget, {1100, 800});
    PatientCreditDepositPanel *panel = openDeposit(patient);
    panel->amountEdit()->setFocus();
    // Persian digits on entry and spaces around the note: the request must hold the number 250000
    // and the trimmed note, as checked on the recorded body below.
    type(panel->amountEdit(), texts::text("۲۵۰۰۰۰"));
    panel->noteEdit()->setFocus();
    type(panel->noteEdit(), texts::text("  پیش‌پرداخت  "));
    answerDepositsWith(409, Json::object());
    QTest::mouseClick(panel->submitButton(), Qt::LeftButton);
    ui.waitUntil([panel] { return !panel->isBusy(); });
    // An assertion that ends the test, since the retry checks mean nothing unless the panel is
    // holding on to its first request.
    ASSERT_TRUE(panel->frozen());
    EXPECT_EQ(panel->submitButton()->label(), texts::text(texts::kDepositRetry));
    EXPECT_FALSE(panel->amountEdit()->isEnabled()) << "nothing can change a frozen request";
    EXPECT_FALSE(panel->methodTiles()[1]->isEnabled());
    EXPECT_TRUE(panel->cancelButton()->isEnabled()) << "but the panel may be closed";

    // Typed changes cannot reach the retry: it sends the identical body and key.
    answerDepositsWith(422, Json{{"message", " مبلغ بیش از سقف است "}});
    QTest::mouseClick(panel->submitButton(), Qt::LeftButton);
    ui.waitUntil([panel] { return !panel->isBusy(); });
    auto sent = creditRequests(patient);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    // Compared as raw text, not as parsed JSON, so even a change in field order or spacing between
    // the two attempts would show.
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(Json::parse(sent[0].body),
              (Json{{"amount", 250000}, {"method", "CASH"}, {"note", "پیش‌پرداخت"}}));
    EXPECT_FALSE(panel->frozen()) << "a refusal unlocks the panel";
    EXPECT_TRUE(panel->amountEdit()->isEnabled());

    // The server's own answer is needed now, because the panel closes only when a deposit
    // succeeds.
    clinic->setAnswerRewrite({});
    QTest::mouseClick(panel->submitButton(), Qt::LeftButton);
    ui.waitUntil([panel] { return panel->isClosed(); });
    sent = creditRequests(patient);
    EXPECT_NE(sent.back().header("Idempotency-Key"), sent[0].header("Idempotency-Key"))
        << "the attempt after a refusal is a new request";
}

// The first panel is closed with its outcome unknown and a second one takes the request over. The
// money is right only if the server counts both sends as one deposit: 1000 + 50000 = 51000, not
// 101000.
TEST_F(PatientServerTest, ALostAnswerIsRetriedFromTheNextPanelAndChargedOnce)
{
    const QString patient = QString::fromStdString(patientId);
    clinic->setPatientCredit(patientId, 1000);
    ui.show(new QWidget, {1100, 800});
    std::atomic<bool> dropping = true;
    PatientCreditDepositPanel *panel
        = depositWithALostAnswer(patient, 1, QStringLiteral("50000"), dropping);
    EXPECT_TRUE(panel->frozen());
    EXPECT_EQ(clinic->creditDepositsMade(), 1) << "the server did record it";

    // Offline with an unknown outcome: the panel can still be closed; the request is kept.
    panel->setOffline(true);
    // Sending needs the server, so submit is off while offline, but cancel has to keep working or
    // the user would be stuck in the panel.
    EXPECT_FALSE(panel->submitButton()->isEnabled());
    EXPECT_TRUE(panel->offlineBanner()->isVisible());
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    ui.waitUntil([panel] { return panel->isClosed(); });
    dropping = false;

    // Nothing is typed into this panel: the method, amount and key must all come from the kept
    // request.
    PatientCreditDepositPanel *next = openDeposit(patient);
    ASSERT_TRUE(next->frozen()) << "the next deposit for the patient offers the same request";
    EXPECT_TRUE(next->pendingBanner()->isVisible());
    EXPECT_EQ(next->method(), QStringLiteral("CARD_TERMINAL"));
    // The field shows the amount grouped and in Persian digits, while amount() gives the plain
    // number 50000 for the same text.
    EXPECT_EQ(next->amountEdit()->text(), QStringLiteral("۵۰٬۰۰۰"));
    EXPECT_EQ(next->amount(), 50000);
    QTest::mouseClick(next->submitButton(), Qt::LeftButton);
    ui.waitUntil([next] { return next->isClosed(); });
    EXPECT_EQ(clinic->creditDepositsMade(), 1) << "charged once";
    EXPECT_EQ(clinic->patientCredit(patientId), 51000);
    // Every deposit sent carries the one key (the retry then reads the balance held now).
    std::vector<test::RecordedRequest> sent;
    for (const auto &request : creditRequests(patient)) {
        if (request.method == "POST")
            sent.push_back(request);
    }
    ASSERT_GE(sent.size(), 2u);
    for (const auto &request : sent)
        EXPECT_EQ(request.header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    // Success has to remove the kept request; otherwise the next panel for this patient would
    // offer a deposit that is already settled.
    EXPECT_FALSE(await(container.read(patientCreditPendingDepositsProvider)->pendingFor(patient)));
}

// Like the test before it, but with a restart between the two panels, so the request can only come
// from the database file. The sum proves the single charge: 1000 + 70000 = 71000.
TEST_F(PatientServerTest, ADepositWhoseAnswerIsLostIsRetriedAfterARestartAndChargedOnce)
{
    const QString patient = QString::fromStdString(patientId);
    clinic->setPatientCredit(patientId, 1000);
    ui.show(new QWidget, {1100, 800});
    std::atomic<bool> dropping = true;
    PatientCreditDepositPanel *panel
        = depositWithALostAnswer(patient, 2, QStringLiteral("70000"), dropping);
    ASSERT_TRUE(panel->frozen());
    EXPECT_EQ(clinic->creditDepositsMade(), 1) << "the server did record it";
    QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
    ui.waitUntil([panel] { return panel->isClosed(); });
    dropping = false;

    // The program ends and starts again: a new database object over the same file, and the
    // application's providers made anew. Nothing of the first run's memory is left.
    std::shared_ptr<db::LocalDatabase> reopened = openDatabase();
    // From here the member names the newly opened database, for the services made below, and the
    // local variable holds the first one, which stays open.
    std::swap(database, reopened);
    {
        state::ProviderContainer restarted;
        provideServices(restarted, timers);
        // The permissions were an override of this fixture's constructor, so the new container
        // needs them handed over.
        restarted.overrideWithValue(operatorPermissionsProvider,
                                    container.read(operatorPermissionsProvider));
        // The undo coordinator may ask for a sync; here that request finishes at once and does
        // nothing, so no sync run mixes with the retry.
        restarted.overrideWithValue(
            deskSyncRequestProvider,
            DeskUndoCoordinator::SyncRequest([]() -> QCoro::Task<> { co_return; }));
        ui.installToastSink(restarted);
        PatientCreditDepositPanel *next = openDepositIn(restarted, patient);
        ASSERT_TRUE(next->frozen()) << "the request and its key outlived the program";
        EXPECT_EQ(next->method(), QStringLiteral("TRANSFER"));
        EXPECT_EQ(next->amountEdit()->text(), QStringLiteral("۷۰٬۰۰۰"));
        QTest::mouseClick(next->submitButton(), Qt::LeftButton);
        ui.waitUntil([next] { return next->isClosed(); });
        EXPECT_EQ(clinic->creditDepositsMade(), 1) << "charged once";
        EXPECT_EQ(clinic->patientCredit(patientId), 71000);
        EXPECT_FALSE(
            await(restarted.read(patientCreditPendingDepositsProvider)->pendingFor(patient)));
        // The panel goes before the providers it was made with.
        QPointer<PatientCreditDepositPanel> alive(next);
        ui.settle();
        // Settling may already have deleted the closed panel. The QPointer is null in that case
        // and deleting null does nothing; otherwise the panel is deleted here, before the block
        // ends and takes its container along.
        delete alive.data();
    }
    // Swapped back after the new container is gone, so the database closed next is the second one,
    // with no providers left on it. The fixture carries on with the first.
    std::swap(database, reopened);
    await(reopened->close());
    std::vector<test::RecordedRequest> sent;
    for (const auto &request : creditRequests(patient)) {
        if (request.method == "POST")
            sent.push_back(request);
    }
    // The server's record spans both runs, so the list holds the send from before the restart and
    // the retry after it, and the loop can compare their keys.
    ASSERT_GE(sent.size(), 2u);
    for (const auto &request : sent)
        EXPECT_EQ(request.header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    // Read through the first database object: the row that the second one removed is gone from the
    // shared file.
    EXPECT_EQ(pendingMoneyRows(), 0);
}

// The server answers a retried deposit with the answer it kept from the first time; when the
// balance moved since (another desk's deposit), the toast tells the balance held now.
TEST_F(PatientServerTest, ADepositRetriedAfterALostAnswerToastsTheBalanceHeldNow)
{
    const QString patient = QString::fromStdString(patientId);
    clinic->setPatientCredit(patientId, 1'000'000);
    ui.show(new QWidget, {1100, 800});
    std::atomic<bool> dropping = true;
    PatientCreditDepositPanel *panel
        = depositWithALostAnswer(patient, 0, QStringLiteral("1000000"), dropping);
    ASSERT_TRUE(panel->frozen());
    ASSERT_EQ(clinic->patientCredit(patientId), 2'000'000) << "the server did record it";
    dropping = false;
    // The server took the balance from 1,000,000 to 2,000,000 with the lost deposit; 3,000,000 now
    // makes the first answer out of date. That gives the toast two different sums to choose
    // between.
    clinic->setPatientCredit(patientId, 3'000'000);  // another desk's deposit meanwhile

    // The retry comes from the same frozen panel, with no closing and reopening in between.
    QTest::mouseClick(panel->submitButton(), Qt::LeftButton);
    ui.waitUntil([panel] { return panel->isClosed(); });
    EXPECT_EQ(clinic->creditDepositsMade(), 1) << "charged once";
    const auto toastTitled = [this](const QString &title) {
        for (DeskToastCard *card : ui.window()->findChildren<DeskToastCard *>()) {
            if (card->titleLabel() && card->titleLabel()->text() == title)
                return true;
        }
        return false;
    };
    const QString held = QString::fromUtf8(patients_texts::kDepositDoneBalance)
                         + MoneyFormat::format(3'000'000, QStringLiteral("IRT"));
    // Waiting for the right toast first gives the check for the old sum its meaning: by then the
    // deposit's toast is up, so the old sum is not missing merely because it is too early.
    ui.waitUntil([&] { return toastTitled(held); });
    EXPECT_TRUE(toastTitled(held));
    EXPECT_FALSE(toastTitled(QString::fromUtf8(patients_texts::kDepositDoneBalance)
                             + MoneyFormat::format(2'000'000, QStringLiteral("IRT"))));
}

// Puts a request straight into the store, as if its answer had been lost, and follows it through a
// change of user and a sign-out. Being hidden and being deleted are told apart by counting the
// rows themselves.
TEST_F(PatientServerTest, APendingDepositIsOfferedOnlyToWhoSentItAndGoesWithTheSignOutWipe)
{
    const QString patient = QString::fromStdString(patientId);
    const std::shared_ptr<PatientCreditPendingDeposits> pending
        = container.read(patientCreditPendingDepositsProvider);
    const std::optional<db::PendingMoneyOwner> owner = await(activeCreditOwner(container));
    ASSERT_TRUE(owner);
    // Ownership is judged by user id, so an empty one would make the checks on the second person
    // pointless.
    ASSERT_FALSE(owner->userId.isEmpty());
    const PatientCreditDepositRequest request{patient,
                                              owner->clinicId,
                                              40000,
                                              QStringLiteral("CASH"),
                                              std::nullopt,
                                              QStringLiteral("key-kept"),
                                              owner->userId};
    await(pending->keep(request));
    EXPECT_EQ(await(pending->pendingFor(patient)), request);
    EXPECT_FALSE(await(pending->pendingFor(QStringLiteral("another-patient"))));

    // Another person signs in at this desk: the first one's request is not theirs to send.
    await(DeskActorRepository(database, clock)
              .establishOnlineActor(owner->clinicId, QStringLiteral("نفر دیگر"), "other-user"));
    EXPECT_FALSE(await(pending->pendingFor(patient)));
    ui.show(new QWidget, {1100, 800});
    PatientCreditDepositPanel *panel = openDeposit(patient);
    EXPECT_FALSE(panel->frozen());
    // Hidden from the other person but still stored, so its owner can retry it later.
    EXPECT_EQ(pendingMoneyRows(), 1);

    // Signing out wipes it with the session.
    await(repository->clearLocalCacheForLogout());
    EXPECT_EQ(pendingMoneyRows(), 0);
}

// Two receptionists at one desk: A's deposit has an unknown outcome when B takes the desk over
// and deposits for the same patient. B is told of A's deposit, B's own never takes its place,
// and A still finds hers, with her key, when she is back.
TEST_F(PatientServerTest, AColleaguesPendingDepositIsToldOfAndNeverReplaced)
{
    const QString patient = QString::fromStdString(patientId);
    const std::shared_ptr<PatientCreditPendingDeposits> pending
        = container.read(patientCreditPendingDepositsProvider);
    const std::optional<db::PendingMoneyOwner> first = await(activeCreditOwner(container));
    ASSERT_TRUE(first);
    const PatientCreditDepositRequest hers{patient,
                                           first->clinicId,
                                           40000,
                                           QStringLiteral("CASH"),
                                           std::nullopt,
                                           QStringLiteral("key-of-a"),
                                           first->userId};
    await(pending->keep(hers));
    EXPECT_FALSE(await(pending->othersAwaiting(patient))) << "her own is no colleague's";

    DeskActorRepository actors(database, clock);
    await(actors.establishOnlineActor(first->clinicId, QStringLiteral("نفر دیگر"), "other-user"));
    EXPECT_TRUE(await(pending->othersAwaiting(patient)));
    ui.show(new QWidget, {1100, 800});
    PatientCreditDepositPanel *panel = openDeposit(patient);
    // The notice about a colleague's deposit may appear after openDeposit returns, so it is
    // awaited. isVisibleTo asks whether the banner would show within the panel, whatever the state
    // of the window around it.
    ui.waitUntil([panel] { return panel->othersBanner()->isVisibleTo(panel); });
    EXPECT_FALSE(panel->frozen());
    // Only the user id and key differ from hers. The clinic, patient and amount are the same, so a
    // store that told requests apart by patient alone would overwrite hers here.
    PatientCreditDepositRequest his = hers;
    his.userId = QStringLiteral("other-user");
    his.idempotencyKey = QStringLiteral("key-of-b");
    await(pending->keep(his));
    EXPECT_EQ(await(pending->pendingFor(patient)), his);
    // drop names only the patient, so it must act on the signed-in person's request and leave the
    // colleague's in place; the last checks confirm that hers survived.
    await(pending->drop(patient));
    EXPECT_FALSE(await(pending->pendingFor(patient)));

    // The user id, not the display name, brings her request back, key included. His was dropped,
    // so no colleague's deposit is left to tell of.
    await(actors.establishOnlineActor(first->clinicId, QStringLiteral("نفر اول"), first->userId));
    EXPECT_EQ(await(pending->pendingFor(patient)), hers);
    EXPECT_FALSE(await(pending->othersAwaiting(patient)));
}

// Covers two ways of having no balance: the server cannot be reached, or no clinic is active. Both
// give an empty PatientCredit instead of an error, and the known balance of 7000 is read first to
// show that the fetch itself works.
TEST_F(PatientServerTest, CreditReadsOfflineOrWithoutAClinicGiveNoBalance)
{
    const QString patient = QString::fromStdString(patientId);
    clinic->setPatientCredit(patientId, 7000);
    PatientCreditApi api(client);
    EXPECT_EQ(await(api.fetch(clinicId(), patient)), (PatientCredit{7000, QStringLiteral("IRT")}));
    // Every answer is dropped this time, reads included, unlike the deposit rewrites above.
    clinic->setAnswerRewrite([](const test::RecordedRequest &, test::CannedReply &reply) {
        reply.dropConnection = true;
    });
    EXPECT_EQ(await(api.fetch(clinicId(), patient)), PatientCredit{}) << "offline: not known";
    clinic->setAnswerRewrite({});

    await(database->write(
        [](sql::Connection &c) { c.execute("UPDATE clinic_connections SET is_active = 0"); }));
    // The two fetches above are on the server's record; they are cleared so that the final check
    // sees only what the provider sends.
    server.clearRequests();
    // Followed, as the panel follows it, so the member stays while it loads.
    state::Subscription following
        = container.listen(patientCreditProvider(patient), [](auto &&...) {});
    // A null value means still loading, so this waits for a result before its content is compared.
    ui.waitUntil([&] { return container.read(patientCreditProvider(patient)).value() != nullptr; });
    EXPECT_EQ(*container.read(patientCreditProvider(patient)).value(), PatientCredit{});
    EXPECT_TRUE(creditRequests(patient).empty()) << "no server call without an active clinic";
}

// Follows one patient from this desk to the server. The registration, the undone edit and the
// final edit all happen while sync is off, so the server must end with one new record that holds
// only the last surname.
TEST_F(PatientServerTest, ARegistrationOfflineEditedAndUndoneReachesTheServerOnceWithTheEdit)
{
    // The sync controller finishes its start before anything is registered, since the test later
    // switches sync on through it.
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    PatientsScreen *screen = openPatientsScreen();
    const int before = screen->view().page.total;
    const std::size_t serverBefore = clinic->records("patients").size();

    PatientSlideoverBody *panel = registerByKeys(screen);
    ui.waitUntil([screen, before] { return screen->view().page.total == before + 1; });
    // The id given on this desk, remembered because the server's id replaces it after the sync;
    // the change of id is how the test knows that the registration was taken.
    const QString localId = panel->view().item->id;

    // Edit, then take the edit back inside its 30 seconds. Each edit shows one card: "saved",
    // with the undo of the edit on it.
    const auto edit = [&](const QString &lastName) {
        // Made before the edit starts and local to it, so each edit is counted on its own and a
        // toast left from an earlier one does not add to it.
        const testing::ToastWatch watch(ui.toastCards);
        QTest::mouseClick(panel->editButton(), Qt::LeftButton);
        ui.waitUntil([this] { return ui.window()->findChild<PatientEditForm *>() != nullptr; });
        ui.settle();
        PatientEditForm *editForm = ui.window()->findChild<PatientEditForm *>();
        QLineEdit *input = editForm->fields()->lastName()->input();
        input->setFocus();
        // The old surname is selected so that typing replaces it instead of adding to it.
        input->selectAll();
        type(input, lastName);
        // Enter in a name moves on to the next field; the button sends the form.
        QTest::mouseClick(editForm->submitButton(), Qt::LeftButton);
        ui.waitUntil([editForm] { return editForm->isClosed(); });
        // The form closing is not enough: the panel must show the new name too, since the next
        // step reads or undoes what the panel holds.
        ui.waitUntil(
            [&] { return panel->view().item && panel->view().item->lastName == lastName; });
        EXPECT_EQ(watch.count(), 1u) << "one toast for the edit";
    };
    edit(texts::text("کاظمی‌نژاد"));
    advance(5s);
    // Five seconds into the thirty, the card must still be up with its undo button.
    QAbstractButton *undo = undoOf(texts::text(texts::kPatientSaved));
    ASSERT_NE(undo, nullptr);
    QTest::mouseClick(undo, Qt::LeftButton);
    // Back to the surname as registered, which shows that the undo took back the edit alone and
    // not the registration.
    ui.waitUntil(
        [&] { return panel->view().item && panel->view().item->lastName == texts::text("کاظمی"); });

    edit(texts::text("کاظم‌زاده"));
    advance(31s);
    // Sync comes on only after 31 seconds, once the undo window of the last edit has closed, so
    // nothing sent can still be taken back.
    await(controller.setSyncEnabled(true));
    ui.settle();

    int matching = 0;
    for (const Json &p : clinic->records("patients")) {
        // Matched by phone, the one value that no edit touched; matching by surname could miss a
        // second copy sent with an old name.
        if (p.value("phone", std::string()) == "+989354443322") {
            ++matching;
            EXPECT_EQ(p.value("last_name", std::string()), "کاظم‌زاده");
            EXPECT_EQ(p.value("first_name", std::string()), "نیلوفر");
        }
    }
    EXPECT_EQ(matching, 1) << "the server holds the patient once, with the edit";
    EXPECT_EQ(clinic->records("patients").size(), serverBefore + 1);
    // The panel stays open through the sync and must move over to the server's id by itself, with
    // its state then clean.
    ui.waitUntil([&] { return panel->view().item && panel->view().item->id != localId; });
    EXPECT_EQ(panel->view().item->syncState, QStringLiteral("clean"));
}

// The server holds no credit for a patient it has not had: the panel of a patient registered on
// this desk asks nothing while the registration waits (the desk's own id would answer 404), and
// reads the credit under the server's id once the registration is taken.
TEST_F(PatientServerTest, ThePanelReadsTheCreditOfANewPatientOnceTheServerHasIt)
{
    SyncController &controller = container.notifier(syncControllerProvider);
    await(controller.initialised());
    PatientSlideoverBody *panel = registerByKeys(openPatientsScreen());
    const QString localId = panel->view().item->id;
    // The provider settles on an empty credit under the desk's own id. Waiting for that value
    // first means that the check for no requests is made after the provider has had its turn.
    ui.waitUntil([&] { return container.read(patientCreditProvider(localId)).value() != nullptr; });
    EXPECT_EQ(*container.read(patientCreditProvider(localId)).value(), PatientCredit{});
    EXPECT_TRUE(creditRequests(localId).empty()) << "asked under the desk's own id";

    // The registration's undo window passes, and it is sent.
    advance(31s);
    // The registration can leave the desk now; the wait that follows ends when the panel carries
    // the id from the server.
    await(controller.setSyncEnabled(true));
    ui.waitUntil([&] { return panel->view().item && panel->view().item->id != localId; });
    const QString serverId = panel->view().item->id;
    // The panel has to ask by itself, because the test never reads the provider under the new id.
    ui.waitUntil([&] { return !creditRequests(serverId).empty(); });
    // Checked again at the end, since the switch of ids could also have set off a read under the
    // old one.
    EXPECT_TRUE(creditRequests(localId).empty());
}

}  // namespace
}  // namespace navira
