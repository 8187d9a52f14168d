// Entry points of the composed desk, each reached by keys and clicks on the real widgets of the
// desk that startDesk builds, against the fake clinic: each ends with the server holding the
// change once, or the screen showing what was asked.
#include "app/composed_desk_fixture.h"
#include "core/l10n/file_number_format.h"
#include "core/l10n/persian_numerals.h"
#include "core/widgets/desk_overlay.h"
#include "features/day_notes/presentation/day_note_modal.h"
#include "features/front_desk/presentation/workspace/empty_slot_menu.h"
#include "features/front_desk/presentation/workspace/front_desk_day_grid.h"
#include "features/front_desk/presentation/workspace/front_desk_month_view.h"
#include "features/front_desk/presentation/workspace/front_desk_week_view.h"
#include "features/patients/patients_texts.h"
#include "features/patients/presentation/patient_form_panels.h"
#include "features/patients/presentation/patient_slideover.h"
#include "features/patients/presentation/patients_screen.h"
#include "features/patients/presentation/patients_table.h"
#include "features/schedule/presentation/appointment_panel.h"
#include "features/schedule/presentation/appt_dialog_kit.h"
#include "features/schedule/presentation/block_time_dialog.h"
#include "features/schedule/presentation/booking_slideover.h"
#include "features/schedule/presentation/take_payment_panel.h"
#include "features/schedule/presentation/walk_in_slideover.h"
#include "features/schedule/schedule_texts.h"
#include "features/shell/presentation/command_palette_dialog.h"
#include "features/shell/presentation/desktop_shell.h"
#include "features/shell/presentation/shell_sidebar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

namespace navira::app {
namespace {

class DeskEntryPointsTest : public ComposedDeskTest
{
protected:
    FrontDeskDayGrid *grid() const { return frontDesk()->dayGrid(); }

    bool toastShows(const QString &text) const
    {
        for (const QLabel *label : m_view->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }

    ::testing::AssertionResult overlaysClosed()
    {
        closeAllDeskOverlays(m_view);
        return reaches([&] {
            return !shown<BookingSlideoverBody>() && !shown<WalkInSlideoverBody>()
                   && !shown<BlockTimeDialog>() && !shown<AppointmentSlideoverBody>()
                   && !shown<DayNoteModal>() && !shown<PatientSlideoverBody>();
        });
    }
};

// B, W and X on the front desk start their flows with today's therapist columns: they wait for
// the day's snapshot instead of telling the receptionist there is no therapist; N opens the day
// note.
TEST_F(DeskEntryPointsTest, QuickCreateKeysStartTheirFlowsWithTodaysTherapists)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const std::size_t therapists = frontDesk()->view().snapshot->therapists.size();
    ASSERT_GT(therapists, 0u);
    const struct
    {
        const char *name;
        Qt::Key key;
        std::function<bool()> opened;
    } cases[] = {
        {"booking",
         Qt::Key_B,
         [&] {
             return shown<BookingSlideoverBody>() != nullptr;
         }},
        {"walk-in",
         Qt::Key_W,
         [&] {
             return shown<WalkInSlideoverBody>() != nullptr;
         }},
        {"block time",
         Qt::Key_X,
         [&] {
             const BlockTimeDialog *dialog = shown<BlockTimeDialog>();
             return dialog && dialog->therapistChips().size() == therapists;
         }},
        {"day note",
         Qt::Key_N,
         [&] {
             return shown<DayNoteModal>() != nullptr;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        frontDesk()->setFocus(Qt::OtherFocusReason);
        press(c.key);
        EXPECT_TRUE(reaches(c.opened));
        EXPECT_FALSE(toastShows(schedule_texts::kNoTherapist));
        ASSERT_TRUE(overlaysClosed());
    }
}

// Each page of the sidebar opens in the shell and marks its entry; the front desk's toolbar
// switches between the day, the week and the month.
TEST_F(DeskEntryPointsTest, TheSidebarOpensEachPageAndTheToolbarEachView)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const ShellSidebar *sidebar = shown<ShellSidebar>();
    ASSERT_NE(sidebar, nullptr);
    // The entries are drawn again as the page changes: each is looked up by its route.
    const auto entryOf = [&](const QString &route) -> SidebarNavItem * {
        for (SidebarNavItem *item : sidebar->navItems())
            if (item->data().route == route)
                return item;
        return nullptr;
    };
    QStringList routes;
    for (const SidebarNavItem *item : sidebar->navItems())
        routes << item->data().route;
    ASSERT_GE(routes.size(), 6) << "the admin may open every page";
    for (const QString &route : routes) {
        SCOPED_TRACE(route.toStdString());
        QTest::mouseClick(entryOf(route), Qt::LeftButton);
        EXPECT_TRUE(reaches([&] {
            const DesktopShell *shell = shown<DesktopShell>();
            const SidebarNavItem *entry = entryOf(route);
            return path() == route && shell && shell->page() && shell->page()->isVisible() && entry
                   && entry->isSelected();
        }));
    }

    QTest::mouseClick(entryOf(routes.front()), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return path() == QLatin1String(desk_paths::kFrontDesk); }));
    ASSERT_TRUE(reaches([&] { return frontDesk() && frontDesk()->isVisible(); }));
    const struct
    {
        const char *name;
        FrontDeskView view;
        std::function<bool()> shows;
    } views[] = {
        {"week",
         FrontDeskView::week,
         [&] {
             return shown<WeekScheduleList>() != nullptr;
         }},
        {"month",
         FrontDeskView::month,
         [&] {
             return shown<FrontDeskMonthView>() != nullptr;
         }},
        {"day",
         FrontDeskView::day,
         [&] {
             return grid()->isVisible();
         }},
    };
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        QTest::mouseClick(frontDesk()->viewButton(v.view), Qt::LeftButton);
        EXPECT_TRUE(reaches([&] { return frontDesk()->view().view() == v.view && v.shows(); }));
    }
}

// The patients page opens with the caret in its search, however it is reached: «0912» typed at
// once is the search.
TEST_F(DeskEntryPointsTest, ThePatientsPageOpensWithTheKeysInItsSearch)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    struct Route
    {
        const char *name;
        std::function<::testing::AssertionResult()> open;
    };
    const Route routes[] = {
        {"the sidebar",
         [&] {
             return openFromSidebar(desk_paths::kPatients);
         }},
        {"the command palette",
         [&]() -> ::testing::AssertionResult {
             const auto chosen
                 = chooseInPalette(QStringLiteral("مراجع"), [](const PaletteHit &hit) {
                       return hit.kind == PaletteHitKind::page
                              && hit.route == QLatin1String(desk_paths::kPatients);
                   });
             if (!chosen)
                 return chosen;
             return reaches([&] { return path() == QLatin1String(desk_paths::kPatients); });
         }},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.name);
        ASSERT_TRUE(openFromSidebar(desk_paths::kFrontDesk));
        ASSERT_TRUE(reaches([&] { return frontDesk() != nullptr; }));
        ASSERT_TRUE(route.open());
        const PatientsScreen *screen = shown<PatientsScreen>();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(focused());
        typeText(QStringLiteral("0912"));
        EXPECT_EQ(PersianNumerals::toLatin(screen->searchField()->text()), QStringLiteral("0912"))
            << "the keys went to " << focused()->metaObject()->className();
        EXPECT_EQ(focused(), screen->searchField());
    }
}

// The take-payment panel of an appointment whose patient has clinic credit offers it, and a
// payment wholly from credit is settled on the server once.
TEST_F(DeskEntryPointsTest, APaymentFromClinicCreditIsSettledOnTheServerOnce)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // A block that may still be paid, with its patient.
    const std::optional<UnpaidBlock> unpaid = unpaidBlock();
    ASSERT_TRUE(unpaid) << "the demo clinic books unpaid appointments today";
    const FrontDeskDayGrid::Block block = unpaid->block;
    const qint64 due = unpaid->due;
    const QString patientId = unpaid->patientId;
    m_clinic->setPatientCredit(patientId.toStdString(), due * 2);

    // The block opens its panel; its payment button the take-payment panel with the credit.
    TakePaymentPanel *payment = openTakePayment(
        block, [](TakePaymentPanel *panel) { return panel->creditBox()->isVisible(); });
    ASSERT_NE(payment, nullptr);
    EXPECT_EQ(payment->state().creditBalance, std::optional<qint64>(due * 2));
    QTest::mouseClick(payment->submitButton(), Qt::LeftButton);

    const std::string id = block.appointment.id.toStdString();
    const QString paymentsPath
        = QStringLiteral("/appointments/%1/payments").arg(block.appointment.id);
    ASSERT_TRUE(reaches([&] {
        const auto row = m_clinic->record("appointments", id);
        return row && row->value("is_paid", false);
    }));
    EXPECT_EQ(requestsTo(paymentsPath), 1u);
    EXPECT_EQ(m_clinic->record("appointments", id)->value("payment_method", std::string()),
              "WALLET");
}

// A free quarter hour's menu blocks the time: the grid stops shading it as free at once (from the
// blocked time written here) and after the sync that sends it (from the server's slots), and the
// server holds the block once. The undo offer is the block's one toast.
TEST_F(DeskEntryPointsTest, TimeBlockedFromTheEmptySlotMenuLeavesTheFreeShadingAndSyncsOnce)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    const auto freeAt = [&](int column, int minute) {
        for (const MinuteBand &band : grid()->columns()[std::size_t(column)].freeBands)
            if (band.first <= minute && minute < band.end)
                return true;
        return false;
    };
    // A free quarter hour, where no appointment lies.
    const std::optional<std::pair<int, int>> free = freeQuarterHourInView();
    ASSERT_TRUE(free) << "the demo clinic publishes free slots today";
    const auto [column, minute] = *free;
    const QString therapistId = grid()->columns()[std::size_t(column)].therapist.id;
    const std::size_t blocksBefore = m_clinic->records("availability_exceptions").size();
    const auto blocksOf = [&](const QString &therapist) {
        const auto rows = m_clinic->records("availability_exceptions");
        return std::count_if(rows.begin(), rows.end(), [&](const auto &row) {
            return row.value("therapist_profile_id", std::string()) == therapist.toStdString();
        });
    };
    const auto therapistBlocksBefore = blocksOf(therapistId);

    // Right click → the menu → X: the block-time dialog on that therapist and time, confirmed.
    ASSERT_TRUE(openEmptySlotMenu(column, minute));
    press(Qt::Key_X);
    BlockTimeDialog *dialog = nullptr;
    ASSERT_TRUE(reaches([&] { return (dialog = shown<BlockTimeDialog>()) != nullptr; }));
    const ToastWatch watch(toasts());
    QTest::mouseClick(dialog->footer()->primaryButton(), Qt::LeftButton);

    // At once, from the row written here.
    ASSERT_TRUE(reaches([&] { return !freeAt(column, minute); }));
    ASSERT_TRUE(reaches([&] { return shownButton(undo_texts::kUndoAction) != nullptr; }));
    EXPECT_EQ(watch.count(), 1u) << "one toast per block";
    // Sent once; still blocked after the sync, from the server's own data.
    ASSERT_TRUE(sendNow());
    ASSERT_TRUE(reaches([&] {
        return m_clinic->records("availability_exceptions").size() == blocksBefore + 1
               && syncedAndIdle() && sync().pendingCount == 0;
    }));
    EXPECT_EQ(blocksOf(therapistId), therapistBlocksBefore + 1);
    EXPECT_FALSE(freeAt(column, minute));
}

// A week row: a click opens the appointment's panel, a right click and the menu key its menu.
TEST_F(DeskEntryPointsTest, AWeekRowOpensItsPanelAndItsMenuByRightClickAndMenuKey)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    QTest::mouseClick(frontDesk()->viewButton(FrontDeskView::week), Qt::LeftButton);
    WeekScheduleList *list = nullptr;
    int item = -1;
    ASSERT_TRUE(reaches([&] {
        list = shown<WeekScheduleList>();
        if (!list)
            return false;
        for (int i = 0; i < int(list->entries().size()) && item < 0; ++i)
            if (list->entries()[std::size_t(i)].kind == WeekScheduleList::Entry::Kind::row)
                item = i;
        return item >= 0;
    }));
    list->setFocusedItem(item);
    const auto menuShown = [&] {
        for (QMenu *menu : m_view->findChildren<QMenu *>())
            if (menu->objectName() == QLatin1String("appointmentContextMenu") && menu->isVisible())
                return menu;
        return static_cast<QMenu *>(nullptr);
    };
    const QPoint center = list->itemViewportRect(item).center();

    QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, center);
    ASSERT_TRUE(reaches([&] { return menuShown() != nullptr; }));
    menuShown()->close();
    ASSERT_TRUE(reaches([&] { return menuShown() == nullptr; }));

    list->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(list->focusedItem(), item);
    press(Qt::Key_Menu);
    ASSERT_TRUE(reaches([&] { return menuShown() != nullptr; }));
    menuShown()->close();
    ASSERT_TRUE(reaches([&] { return menuShown() == nullptr; }));
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(reaches([&] { return menuShown() != nullptr; }));
    menuShown()->close();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    ASSERT_TRUE(reaches([&] { return shown<AppointmentSlideoverBody>() != nullptr; }));
}

// A patient's row opens the patient panel headed by the patient's name and file number, read
// before the panel fixes its header. Its edit shows one card, the save with its undo, and reaches
// the server once.
TEST_F(DeskEntryPointsTest, APatientRowOpensThePanelHeadedByTheNameAndFileAndItsEditSyncsOnce)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    root().router().go(QString::fromLatin1(desk_paths::kPatients));
    PatientsTableView *table = listedPatients();
    ASSERT_TRUE(table);
    const PatientListItem patient = table->patientsModel()->rows().front();
    ASSERT_FALSE(patient.displayName.trimmed().isEmpty());
    QTest::mouseClick(table->viewport(),
                      Qt::LeftButton,
                      Qt::NoModifier,
                      table->cellRect(0, PatientsTableModel::name).center());
    DeskSlideoverPanel *panel = nullptr;
    ASSERT_TRUE(reaches([&] {
        const auto *body = shown<PatientSlideoverBody>();
        for (QWidget *up = body ? body->parentWidget() : nullptr; up && !panel;
             up = up->parentWidget())
            panel = qobject_cast<DeskSlideoverPanel *>(up);
        return panel != nullptr;
    }));
    QStringList texts;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(patient.displayName)) << texts.join(u'|').toStdString();
    const std::optional<QString> file = FileNumberFormat::display(patient.fileNumber, patient.id);
    ASSERT_TRUE(file);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(patients_texts::kFilePrefix) + *file))
        << texts.join(u'|').toStdString();

    PatientSlideoverBody *body = shown<PatientSlideoverBody>();
    ASSERT_TRUE(reaches([&] { return body->editButton() && body->editButton()->isVisible(); }));
    QTest::mouseClick(body->editButton(), Qt::LeftButton);
    PatientEditForm *form = nullptr;
    ASSERT_TRUE(reaches([&] { return (form = shown<PatientEditForm>()) != nullptr; }));
    QLineEdit *lastName = form->fields()->lastName()->input();
    QTest::mouseClick(lastName, Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return focused() == lastName; }));
    lastName->selectAll();
    const QString renamed = QStringLiteral("رحیمی‌پور");
    typeText(renamed);
    const ToastWatch watch(toasts());
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(reaches([&] { return !shown<PatientEditForm>(); }));
    EXPECT_EQ(watch.count(), 1u) << "one toast for the edit";
    const QString actionId = queuedActionId("UpdatePatient");
    ASSERT_FALSE(actionId.isEmpty());
    ASSERT_TRUE(sent({actionId}));
    const std::optional<nlohmann::ordered_json> onServer
        = m_clinic->record("patients", patient.id.toStdString());
    ASSERT_TRUE(onServer);
    EXPECT_EQ(QString::fromStdString(onServer->value("last_name", std::string())), renamed);
    EXPECT_EQ(pushesOf(actionId), 1u);
}

// Ctrl+K, a patient's name and Enter on a result open that record's panel: the patient's own, and
// one of the patient's appointments.
TEST_F(DeskEntryPointsTest, ThePalettesResultsOpenTheirRecords)
{
    signInToTodaysFrontDesk();
    if (HasFatalFailure())
        return;
    // A patient with an appointment today.
    const AppointmentDemo appointment = frontDesk()->view().visibleAppointments().front();
    const QString name
        = mirrorValue(QStringLiteral("SELECT COALESCE((SELECT display_name FROM patients"
                                     " WHERE id = (SELECT patient_id FROM appointments"
                                     " WHERE id = '%1')), '')")
                          .arg(appointment.id))
              .toText();
    ASSERT_FALSE(name.isEmpty());
    const struct
    {
        const char *name;
        PaletteHitKind kind;
        std::function<bool()> opened;
    } cases[] = {
        {"patient",
         PaletteHitKind::patient,
         [&] {
             return shown<PatientSlideoverBody>() != nullptr;
         }},
        {"appointment",
         PaletteHitKind::appointment,
         [&] {
             return shown<AppointmentSlideoverBody>() != nullptr;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            chooseInPalette(name, [&](const PaletteHit &hit) { return hit.kind == c.kind; }));
        EXPECT_TRUE(reaches(c.opened));
        ASSERT_TRUE(overlaysClosed());
        ASSERT_TRUE(reaches([&] { return !shown<CommandPaletteDialog>(); }));
    }
}

}  // namespace
}  // namespace navira::app
