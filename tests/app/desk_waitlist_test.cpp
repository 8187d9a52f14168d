// The waitlist on the composed desk against the fake clinic server: a patient put on the list
// through the entry form, by keys and by clicks, online and offline; the server holds the entry
// once after sync.
#include "app/composed_desk_fixture.h"

#include "core/forms/desk_form_field.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/shell/presentation/shell_sidebar.h"
#include "features/waitlist/presentation/waitlist_entry_form.h"
#include "features/waitlist/presentation/waitlist_screen.h"

#include <QComboBox>

namespace navira::app {
namespace {

class DeskWaitlistTest : public ComposedDeskTest
{
protected:
    // The waitlist page, opened from the sidebar.
    WaitlistScreen *openWaitlist()
    {
        const ShellSidebar *sidebar = shown<ShellSidebar>();
        if (!sidebar)
            return nullptr;
        for (SidebarNavItem *item : sidebar->navItems())
            if (item->data().route == QLatin1String(desk_paths::kWaitlist))
                QTest::mouseClick(item, Qt::LeftButton);
        WaitlistScreen *screen = nullptr;
        waitFor([&] {
            screen = shown<WaitlistScreen>();
            return screen && screen->addButton()->isVisible();
        });
        return screen;
    }
    // «افزودن به لیست انتظار» clicked on the waitlist page: the form, or null.
    WaitlistEntryForm *openTheAddForm()
    {
        WaitlistScreen *screen = openWaitlist();
        if (!screen)
            return nullptr;
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        WaitlistEntryForm *form = nullptr;
        waitFor([&] { return (form = shown<WaitlistEntryForm>()) != nullptr; });
        return form;
    }
    // Tab until `target` has the focus, as a person moves through a form.
    bool tabUntil(const QWidget *target)
    {
        for (int step = 0; step < 80; ++step) {
            if (focused() == target)
                return true;
            press(Qt::Key_Tab);
        }
        return focused() == target;
    }
    // The patient the receptionist puts on the list: on no list yet.
    QString bahareh() const
    {
        return mirrorValue(QStringLiteral("SELECT COALESCE((SELECT id FROM patients WHERE"
                                          " display_name = 'بهاره صفایی'), '')"))
            .toText();
    }
    // The server's waitlist entries of the patient.
    int entriesOnServer(const QString &patientId) const
    {
        int count = 0;
        for (const auto &entry : m_clinic->records("waitlist_entries"))
            count += entry.value("patient_id", std::string()) == patientId.toStdString() ? 1 : 0;
        return count;
    }
    // Every request of the desk goes unanswered, as when the network is down; or none.
    void dropEveryRequest(bool dropped)
    {
        if (dropped)
            m_clinic->setAnswerRewrite([](const test::RecordedRequest &, test::CannedReply &reply) {
                reply.dropConnection = true;
            });
        else
            m_clinic->setAnswerRewrite({});
    }
};

struct AddCase
{
    const char *name;
    bool byKeys;
    bool offline;
};

class DeskWaitlistAddTest : public DeskWaitlistTest, public ::testing::WithParamInterface<AddCase>
{};

// «لیست انتظار» → «افزودن به لیست انتظار» → «بهاره» typed → her row chosen (Down and Enter, or a
// click) shows her card and lets «ثبت» add the entry, which reaches the server once.
TEST_P(DeskWaitlistAddTest, APatientPickedInTheFormIsPutOnTheListOnce)
{
    const AddCase &c = GetParam();
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const QString patientId = bahareh();
    ASSERT_FALSE(patientId.isEmpty());
    ASSERT_EQ(entriesOnServer(patientId), 0);
    if (c.offline)
        dropEveryRequest(true);

    WaitlistScreen *screen = openWaitlist();
    ASSERT_NE(screen, nullptr);
    if (c.byKeys) {
        ASSERT_TRUE(tabUntil(screen->addButton()));
        press(Qt::Key_Space);
    } else {
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    }
    WaitlistEntryForm *form = nullptr;
    ASSERT_TRUE(reaches([&] { return (form = shown<WaitlistEntryForm>()) != nullptr; }));
    auto *picker = qobject_cast<PatientPicker *>(form->patientPicker());
    ASSERT_NE(picker, nullptr);

    if (c.byKeys)
        ASSERT_TRUE(tabUntil(picker->queryField()));
    else
        QTest::mouseClick(picker->queryField(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == picker->queryField(); }));
    typeText(QStringLiteral("بهاره"));
    m_clock.advance(std::chrono::seconds(1));
    int row = -1;
    ASSERT_TRUE(reaches([&] {
        row = -1;
        for (std::size_t i = 0; i < picker->options().size(); ++i)
            if (picker->options()[i].id == patientId)
                row = int(i);
        return !picker->isLoading() && picker->isOpen() && row >= 0;
    }));
    if (c.byKeys) {
        for (int i = 0; i <= row; ++i)
            press(Qt::Key_Down);
        press(Qt::Key_Return);
    } else {
        const QRect at
            = picker->optionsList()->visualRect(picker->optionsList()->model()->index(row, 0));
        QTest::mouseClick(
            picker->optionsList()->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    }
    // She is chosen: her card stands where the search was.
    ASSERT_TRUE(reaches([&] { return picker->card()->isVisible(); }));
    EXPECT_FALSE(picker->queryField()->isVisible());
    ASSERT_TRUE(form->patient());
    EXPECT_EQ(form->patient()->id, patientId);
    EXPECT_EQ(picker->selected()->id, patientId);
    ASSERT_TRUE(form->submitButton()->isEnabled());

    if (c.byKeys) {
        ASSERT_TRUE(tabUntil(form->submitButton()));
        press(Qt::Key_Space);
    } else {
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    }
    ASSERT_TRUE(reaches([&] { return shown<WaitlistEntryForm>() == nullptr; }));
    const QString actionId = queuedActionId("CreateWaitlistEntry");
    ASSERT_FALSE(actionId.isEmpty());
    EXPECT_EQ(mirrorValue(QStringLiteral("SELECT COUNT(*) FROM waitlist_entries WHERE"
                                         " patient_id = '%1'")
                              .arg(patientId))
                  .toInt64(),
              1);

    if (c.offline) {
        // Sent while the network is down: nothing reaches the server, the entry stays queued.
        ASSERT_TRUE(sendNow());
        ASSERT_TRUE(
            reaches([&] { return sync().state == DeskSyncState::offline && !syncRunning(); }));
        EXPECT_EQ(entriesOnServer(patientId), 0);
        EXPECT_FALSE(m_clinic->actionVerdict(actionId.toStdString()));
        dropEveryRequest(false);
        testing::waitForTask(container().notifier(syncControllerProvider).syncNow());
    }
    ASSERT_TRUE(sent({actionId}));
    EXPECT_EQ(entriesOnServer(patientId), 1);
    EXPECT_TRUE(reaches([&] {
        return mirrorValue(QStringLiteral("SELECT COUNT(*) FROM waitlist_entries WHERE"
                                          " patient_id = '%1' AND sync_state = 'clean'")
                               .arg(patientId))
                   .toInt64()
               == 1;
    }));
}

INSTANTIATE_TEST_SUITE_P(Ways,
                         DeskWaitlistAddTest,
                         ::testing::Values(AddCase{"ByClicksOnline", false, false},
                                           AddCase{"ByKeysOnline", true, false},
                                           AddCase{"ByClicksOffline", false, true},
                                           AddCase{"ByKeysOffline", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The picker's «ثبت مراجع» by keys: typed a name nobody has, Down reaches the register row and
// Enter opens the registration with what was typed.
TEST_F(DeskWaitlistTest, TheFormsPickerRegistersANewPatientByKeys)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    WaitlistEntryForm *form = openTheAddForm();
    ASSERT_NE(form, nullptr);
    auto *picker = qobject_cast<PatientPicker *>(form->patientPicker());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(tabUntil(picker->queryField()));
    typeText(QStringLiteral("نیلوفر تازه\u200Cوارد"));
    m_clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(reaches([&] {
        return !picker->isLoading() && picker->isOpen() && picker->registerRow()->isVisible();
    }));
    // Down past the rows the search found, if any.
    for (std::size_t row = 0; row <= picker->options().size(); ++row)
        press(Qt::Key_Down);
    EXPECT_TRUE(picker->isRegisterCurrent()) << picker->options().size() << " rows";
    press(Qt::Key_Return);
    PatientRegisterForm *registration = nullptr;
    ASSERT_TRUE(reaches([&] { return (registration = shown<PatientRegisterForm>()) != nullptr; }));
    EXPECT_TRUE(
        registration->fields()->firstName()->input()->text().contains(QStringLiteral("نیلوفر")));
}

// «افزودن به لیست انتظار» opens with the caret in the patient search; after × on the picked
// patient the keyboard is back in the search, so Down moves through its list and never changes
// «منبع» behind the receptionist's back.
TEST_F(DeskWaitlistTest, TheFormStartsInTheSearchAndAClearedPatientLeavesTheSourceAlone)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    WaitlistEntryForm *form = openTheAddForm();
    ASSERT_NE(form, nullptr);
    auto *picker = qobject_cast<PatientPicker *>(form->patientPicker());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(reaches([&] { return focused() == picker->queryField(); }))
        << (focused() ? focused()->metaObject()->className() : "no focus");

    const QString patientId = bahareh();
    ASSERT_FALSE(patientId.isEmpty());
    typeText(QStringLiteral("بهاره"));
    m_clock.advance(std::chrono::seconds(1));
    int row = -1;
    ASSERT_TRUE(reaches([&] {
        row = -1;
        for (std::size_t i = 0; i < picker->options().size(); ++i)
            if (picker->options()[i].id == patientId)
                row = int(i);
        return !picker->isLoading() && picker->isOpen() && row >= 0;
    }));
    for (int i = 0; i <= row; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_TRUE(reaches([&] { return picker->card()->isVisible(); }));
    const QString source = form->sourceBox()->currentText();

    QTest::mouseClick(picker->clearButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return picker->queryField()->isVisible(); }));
    EXPECT_TRUE(reaches([&] { return focused() == picker->queryField(); }))
        << (focused() ? focused()->metaObject()->className() : "no focus");
    press(Qt::Key_Down);
    EXPECT_EQ(form->sourceBox()->currentText(), source);
}

}  // namespace
}  // namespace navira::app
