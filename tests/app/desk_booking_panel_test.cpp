// The booking panel of the composed desk, opened by keys against the fake clinic: it opens on the
// day the desk shows with the keyboard in its patient search, and the name typed there goes on
// into the registration of a new patient.
#include "app/composed_desk_fixture.h"
#include "core/forms/desk_form_field.h"
#include "core/time/zoned_wall_clock.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/booking_time_engine.h"
#include "features/schedule/presentation/booking_time_picker_panels.h"
#include "features/schedule/schedule_texts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace navira::app {
namespace {

class DeskBookingPanelTest : public ComposedDeskTest
{
protected:
    // The front desk moved a day on with the arrow key, then B: the booking panel, once it holds
    // the keyboard.
    BookingSlideoverBody *openBookingOnTheNextDay()
    {
        frontDesk()->setFocus(Qt::OtherFocusReason);
        const QDate today = frontDesk()->view().today;
        press(Qt::Key_Left);
        if (!waitFor([&] { return frontDesk()->view().anchor == today.addDays(1); }))
            return nullptr;
        frontDesk()->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_B);
        BookingSlideoverBody *booking = nullptr;
        waitFor([&] {
            booking = shown<BookingSlideoverBody>();
            return booking && focused() && booking->window()->isActiveWindow();
        });
        return booking;
    }

    // A name typed into the booking's patient search that finds nobody, then the search's
    // «ثبت مراجع»: the registration form, or null when a step did not come.
    PatientRegisterForm *registerANameNotFound(BookingSlideoverBody *booking, const QString &name)
    {
        PatientPicker *picker = booking->patientPicker();
        typeText(name);
        m_clock.advance(std::chrono::seconds(1));
        if (!waitFor([&] {
                return !picker->isLoading() && picker->options().empty() && picker->registerRow()
                       && picker->registerRow()->isVisible();
            }))
            return nullptr;
        QAbstractButton *registerButton = picker->registerRow()->findChild<QAbstractButton *>();
        if (!registerButton)
            return nullptr;
        QTest::mouseClick(registerButton, Qt::LeftButton);
        PatientRegisterForm *form = nullptr;
        waitFor([&] { return (form = shown<PatientRegisterForm>()) != nullptr; });
        return form;
    }
};

// B over another day than today: the panel's calendar opens on that day, the patient search has
// the keyboard, and Tab moves on inside the form, never to the panel's close button.
TEST_F(DeskBookingPanelTest, BOpensOnTheShownDayWithTheKeyboardInThePatientSearch)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QDate shownDay = frontDesk()->view().today.addDays(1);
    BookingSlideoverBody *booking = openBookingOnTheNextDay();
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->timeEngine()->selectedDay(), shownDay);
    ASSERT_TRUE(reaches([&] { return focused() == booking->patientPicker()->queryField(); }))
        << (focused() ? focused()->metaObject()->className() : "nothing");
    const auto *panel = qobject_cast<DeskSlideoverPanel *>(DeskOverlayRoute::of(booking)->page());
    ASSERT_TRUE(panel);
    press(Qt::Key_Tab);
    EXPECT_NE(focused(), panel->closeButton());
    EXPECT_TRUE(focused() && booking->isAncestorOf(focused()))
        << (focused() ? focused()->metaObject()->className() : "nothing");
}

// A name the search does not find, then «ثبت مراجع»: the registration opens with the name in its
// fields and says the booking goes on after it; registered with a mobile, the new patient is the
// booking's, and the registration raised one toast.
TEST_F(DeskBookingPanelTest, ANameNotFoundGoesOnIntoTheRegistrationAndBackToTheBooking)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    BookingSlideoverBody *booking = openBookingByKey();
    ASSERT_TRUE(booking);
    PatientRegisterForm *form
        = registerANameNotFound(booking, QStringLiteral("ترانه  صدری\u200Cنژاد "));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->fields()->firstName()->input()->text(), QStringLiteral("ترانه"));
    EXPECT_EQ(form->fields()->lastName()->input()->text(), QStringLiteral("صدری\u200Cنژاد"));
    const QWidget *panel = DeskOverlayRoute::of(form)->page();
    const auto labelShown = [&](const QString &text) {
        for (const QLabel *label : panel->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(labelShown(schedule_texts::kRegisterThenBook));
    EXPECT_FALSE(labelShown(patients_texts::text(patients_texts::kRegisterSubtitle)));

    QTest::mouseClick(form->fields()->phone()->input(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == form->fields()->phone()->input(); }));
    type(QStringLiteral("09127778899"));
    const ToastWatch watch(toasts());
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        const auto &patient = booking->formState().patient;
        return !shown<PatientRegisterForm>() && patient
               && patient->displayName.contains(QStringLiteral("ترانه"));
    }));
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    EXPECT_EQ(watch.count(), 1u) << "one toast per registration";
}

// How the registration's send is answered: at once, or applied with its answer lost and sent
// again, the server answering the repeat as it is set to.
struct RegistrationAnswer
{
    const char *name;
    bool lost;
    test::RepeatAnswer repeat;
};

class DeskBookingAfterRegistrationTest :
    public DeskBookingPanelTest,
    public ::testing::WithParamInterface<RegistrationAnswer>
{};

// A name not found, registered from the booking panel, and a free time of a therapist booked for
// the new patient: the booking waits in the outbox for the registration, whichever screen queued
// them, and reaches the server under the server's patient id (the server here refuses an action
// that still names a local id it has mapped), once. When the registration's answer is lost, the
// next run pulls the patient under the server's id before the registration goes again; whether
// the server says it replays it or accepts it again word for word, the desk's copy is mapped onto
// the server's and the patient is held once.
TEST_P(DeskBookingAfterRegistrationTest, ABookingForAPatientJustRegisteredWaitsForTheRegistration)
{
    const RegistrationAnswer c = GetParam();
    m_clinic->refuseStaleLocalIds(true);
    m_clinic->answerRepeatsWith(c.repeat);
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    BookingSlideoverBody *booking = openBookingByKey();
    ASSERT_TRUE(booking);
    PatientRegisterForm *form
        = registerANameNotFound(booking, QStringLiteral("نیلوفر کاظمی\u200Cپور"));
    ASSERT_TRUE(form);
    QTest::mouseClick(form->fields()->phone()->input(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == form->fields()->phone()->input(); }));
    type(QStringLiteral("09127778851"));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] {
        const auto &patient = booking->formState().patient;
        return !shown<PatientRegisterForm>() && patient
               && patient->displayName.contains(QStringLiteral("نیلوفر"));
    }));
    const QString registration = queuedActionId("CreatePatient");
    ASSERT_FALSE(registration.isEmpty());

    // A therapist with a free slot still ahead today, chosen by keys, and its chip clicked.
    const QString zone = frontDesk()->view().zone;
    const QString today = frontDesk()->view().today.toString(Qt::ISODate);
    QString therapistId;
    int minute = -1;
    for (const auto &slot : m_clinic->records("bookable_slots")) {
        const auto start
            = Instant::parseIso(QString::fromStdString(slot.value("start_at", std::string())));
        if (!start || slot.value("status", std::string()) != "free"
            || slot.value("location_id", std::string()) != m_clinic->locationId(0))
            continue;
        const ZonedWallParts wall = zonedWallParts(*start, zone);
        if (wall.date == today && wall.minuteOfDay > kWorldClinicMinute + 5) {
            therapistId = QString::fromStdString(slot.value("therapist_profile_id", std::string()));
            minute = wall.minuteOfDay;
            break;
        }
    }
    ASSERT_GE(minute, 0) << "the demo clinic keeps a free slot later today";
    ASSERT_TRUE(chooseTherapistByKeys(booking, therapistId));
    BookingSlotChips *chips = booking->timeEngine()->slotPanel()->chips();
    int chip = -1;
    ASSERT_TRUE(reaches([&] {
        const auto &all = chips->chips();
        chip = -1;
        for (int i = 0; i < int(all.size()); ++i)
            if (zonedWallParts(all[std::size_t(i)].view.startAt, zone).minuteOfDay == minute)
                chip = i;
        return chip >= 0 && all[std::size_t(chip)].pickable;
    }));
    QTest::mouseClick(chips, Qt::LeftButton, Qt::NoModifier, chips->chipRect(chip).center());
    ASSERT_TRUE(reaches([&] { return booking->saveButton()->isEnabled(); }));
    QTest::mouseClick(booking->saveButton(), Qt::LeftButton);
    const QString booked = queuedActionId("CreateAppointment");
    ASSERT_FALSE(booked.isEmpty());
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT depends_on_action_ids_json FROM sync_outbox"
                                         " WHERE client_action_id = '%1'")
                              .arg(booked))
                  .toText(),
              QStringLiteral("[\"%1\"]").arg(registration));

    if (c.lost) {
        loseTheNextPushAnswer();
        ASSERT_TRUE(leftForARetry(registration, {registration, booked}));
    }
    ASSERT_TRUE(sent({registration, booked}));
    EXPECT_EQ(pushesOf(registration) > 1, c.lost);
    EXPECT_EQ(pushesOf(booked), 1u);
    const auto patientId
        = m_clinic->actionVerdict(registration.toStdString())->value("entity_id", std::string());
    const auto appointmentId
        = m_clinic->actionVerdict(booked.toStdString())->value("entity_id", std::string());
    const auto served = m_clinic->record("appointments", appointmentId);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->value("patient_id", std::string()), patientId);
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM patients WHERE"
                                         " instr(display_name, 'نیلوفر') > 0"))
                  .toInt64(),
              1)
        << "the mirror holds the patient once";
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM patients WHERE id = '%1'")
                              .arg(QString::fromStdString(patientId)))
                  .toInt64(),
              1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers,
    DeskBookingAfterRegistrationTest,
    ::testing::Values(
        RegistrationAnswer{"Answered", false, test::RepeatAnswer::DuplicateReplay},
        RegistrationAnswer{"LostThenReplayed", true, test::RepeatAnswer::DuplicateReplay},
        RegistrationAnswer{"LostThenAcceptedWordForWord", true, test::RepeatAnswer::FirstVerdict}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace navira::app
