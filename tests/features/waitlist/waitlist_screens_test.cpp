// The waitlist's screens drawn from their views: the list's priorities, its "not sent" badge and
// cancel marks; the panel's standing offer (an expired one cannot be booked), its candidate slots
// only for an entry still on the list, its waiting decisions; and the dialogs' rules (a declined
// contact needs a reason, a required reason, the offer deadline capped at the slot's start).

#include "core/theme/app_theme.h"
#include "core/time/clinic_time_providers.h"
#include "features/waitlist/presentation/waitlist_detail.h"
#include "features/waitlist/presentation/waitlist_dialogs.h"
#include "features/waitlist/presentation/waitlist_screen.h"
#include "features/waitlist/waitlist_texts.h"
#include "foundation/time/clock.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace texts = waitlist_texts;

// In Tehran, the zone the views use, this is 08:30. The clock and the views share the constant, so
// every deadline below can be worked out by hand from it.
const Instant kScreenNow = *Instant::parseIso(QStringLiteral("2026-03-02T05:00:00Z"));

// The smallest entry a view can draw. It is clean by default, so the "not sent" badge appears only
// where a test marks the entry dirty.
WaitlistEntry listed(const char *id, const char *priority, const char *status = "ACTIVE")
{
    WaitlistEntry e;
    e.id = QString::fromLatin1(id);
    e.clinicId = QStringLiteral("clinic-1");
    e.patientDisplayName = QStringLiteral("نیلوفر رضایی");
    e.priority = QString::fromLatin1(priority);
    e.status = QString::fromLatin1(status);
    e.syncState = QStringLiteral("clean");
    e.preferredWeekdaysJson = QStringLiteral("[]");
    return e;
}

// Therapist-1 is the default because the tests with candidates make that therapist the preferred
// one, which turns a default slot into an exact match.
BookableSlot freeSlot(const char *id, Instant start, const char *therapist = "therapist-1")
{
    BookableSlot s;
    s.id = QString::fromLatin1(id);
    s.therapistProfileId = QString::fromLatin1(therapist);
    s.startAt = start;
    s.status = SlotStatus::free;
    s.appointmentType = QStringLiteral("IN_PERSON");
    return s;
}

// Screens are fed hand-built views through render(), or dialogs their arguments, so each test
// decides exactly what is shown. Rendering again on the same widget must replace what the earlier
// view drew.
class WaitlistScreensTest : public ::testing::Test
{
public:
    WaitlistScreensTest()
    {
        // Set before any widget exists, since screens and dialogs receive the container in their
        // constructors.
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(clock));
    }
    // Members are destroyed in reverse order, so the container would go before ui does. Closing
    // the window in the destructor's body happens while container and clock are both still alive.
    ~WaitlistScreensTest() override { ui.closeWindow(); }

    // An offered entry with every permission granted, so a button that is missing or disabled is
    // explained by the entry's state and not by the user's rights. Only the deadline varies.
    WaitlistDetailView offeredView(Instant deadline)
    {
        WaitlistDetailView view;
        WaitlistEntry e = listed("entry-1", "HIGH", "OFFERED");
        // Thirty hours on is 11:00 UTC the next day. The slot lies well ahead, so an expired offer
        // in these tests is due to its deadline and never to a slot that has begun.
        e.offeredSlotStartAt = kScreenNow + std::chrono::hours(30);
        e.offeredSlotEndAt = kScreenNow + std::chrono::hours(30) + std::chrono::minutes(45);
        e.offerExpiresAt = deadline;
        // The view lists no therapist with this id, so the panel also has to cope with an offer
        // whose therapist it cannot name.
        e.offeredTherapistProfileId = QStringLiteral("therapist-unknown");
        view.entry = e;
        view.now = kScreenNow;
        view.zone = QTimeZone("Asia/Tehran");
        view.mayConvert = view.mayRequeue = view.mayDecline = view.mayOffer = true;
        view.mayLogContact = true;
        return view;
    }

    testing::DeskScreenFixture ui;
    // The clock stands at the same instant as the view's now until someone moves it, which keeps
    // expiry checks repeatable.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kScreenNow);
    state::ProviderContainer container;
};

TEST_F(WaitlistScreensTest, TheListShowsPrioritiesTheNotSentBadgeAndCancelMarksWhenAllowed)
{
    auto *screen = new WaitlistScreen(container);
    ui.show(screen);
    EXPECT_TRUE(screen->showsEmptyState());

    WaitlistEntry unsent = listed("a", "URGENT");
    // An unsent change takes over the status cell: the entry is ACTIVE, but "not sent" is what the
    // badge says.
    unsent.syncState = QStringLiteral("dirty");
    WaitlistEntry nameless = listed("b", "SOMEDAY");
    // A missing name falls back to the general word for a patient, while a phone of spaces is
    // shown as empty rather than as blanks.
    nameless.patientDisplayName = QString();
    nameless.patientPhone = QStringLiteral("   ");
    // Both permission flags are off here, so the add button and the cancel marks must be missing.
    // The second render turns both on with the same entries, so the difference can only come from
    // the flags.
    screen->render({{unsent, nameless}, false, false});
    ui.settle();
    EXPECT_FALSE(screen->showsEmptyState());
    EXPECT_FALSE(screen->addButton()->isVisibleTo(screen)) << "no waitlist.create";
    const DeskListModel *model = screen->table()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->cell(0, WaitlistScreen::priority).badgeLook->label, texts::kPriorityUrgent);
    const DeskBadge::Look pending = *model->cell(0, WaitlistScreen::status).badgeLook;
    EXPECT_EQ(pending.label, texts::kNotSent);
    EXPECT_TRUE(pending.dot);
    EXPECT_EQ(pending.semanticLabel, texts::kNotSentSpoken);
    const DeskBadge::Look active = *model->cell(1, WaitlistScreen::status).badgeLook;
    EXPECT_EQ(active.label, texts::kStatusActive);
    EXPECT_EQ(active.color, QColor::fromRgba(0xFF109385u));
    // An unknown priority is shown by its raw code instead of being hidden or relabelled as
    // normal.
    EXPECT_EQ(model->cell(1, WaitlistScreen::priority).badgeLook->label, QStringLiteral("SOMEDAY"));
    EXPECT_EQ(model->cell(1, WaitlistScreen::patient).text, texts::kPatient);
    EXPECT_TRUE(model->cell(1, WaitlistScreen::phone).text.isEmpty());
    EXPECT_FALSE(model->cell(0, WaitlistScreen::cancel).badgeLook) << "no waitlist.update";

    screen->render({{unsent, nameless}, true, true});
    EXPECT_TRUE(screen->addButton()->isVisibleTo(screen));
    // The cell is read again after the second render, as the earlier reading belongs to the view
    // without permissions.
    const auto mark = screen->table()->model()->cell(0, WaitlistScreen::cancel).badgeLook;
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->semanticLabel, texts::kCancelTooltip);
}

TEST_F(WaitlistScreensTest, AnExpiredOfferCannotBeBookedButCanBeReturnedOrDeclined)
{
    auto *detail = new WaitlistDetail(container, QStringLiteral("entry-1"));
    ui.show(detail);
    // The deadline is 04:59 UTC, one minute before the view's now, so the offer has just lapsed
    // while the entry's status still says OFFERED.
    detail->render(offeredView(kScreenNow - std::chrono::minutes(1)));
    ASSERT_NE(detail->offerCard(), nullptr);
    // Offering is permitted in this view, but an entry that already has an offer gets no candidate
    // slots, not even once the offer has expired.
    EXPECT_EQ(detail->candidatesCard(), nullptr);
    ASSERT_NE(detail->convertButton(), nullptr);
    EXPECT_FALSE(detail->convertButton()->isEnabled());
    EXPECT_TRUE(detail->requeueButton()->isEnabled());
    EXPECT_TRUE(detail->declineButton()->isEnabled());
    ASSERT_NE(detail->expiredLabel(), nullptr);
    EXPECT_EQ(detail->expiredLabel()->text(), texts::kExpiredNote);

    // The same panel is drawn again with the deadline two hours ahead. Booking must come back and
    // the expired note must go, which shows that nothing sticks from the first view.
    detail->render(offeredView(kScreenNow + std::chrono::hours(2)));
    EXPECT_TRUE(detail->convertButton()->isEnabled());
    EXPECT_EQ(detail->expiredLabel(), nullptr);
}

TEST_F(WaitlistScreensTest, CandidateSlotsAndOffersAreOnlyForEntriesStillOnTheList)
{
    auto *detail = new WaitlistDetail(container, QStringLiteral("entry-1"));
    ui.show(detail);
    WaitlistDetailView view = offeredView(kScreenNow);
    // The near slot starts earlier, after one hour against three, so time cannot be what sorts
    // them. It is with therapist-2 while the entry prefers therapist-1, which makes it the near
    // miss.
    view.cachedSlots = {freeSlot("exact", kScreenNow + std::chrono::hours(3)),
                        freeSlot("near", kScreenNow + std::chrono::hours(1), "therapist-2")};
    view.entry->preferredTherapistProfileId = QStringLiteral("therapist-1");
    // The view keeps its slots, its offer data and all its permissions. The status alone has to be
    // enough to take the cards and the contact button away.
    for (const char *status : {"BOOKED", "DECLINED", "EXPIRED", "CANCELLED"}) {
        SCOPED_TRACE(status);
        view.entry->status = QString::fromLatin1(status);
        detail->render(view);
        EXPECT_EQ(detail->candidatesCard(), nullptr);
        EXPECT_EQ(detail->offerCard(), nullptr);
        EXPECT_EQ(detail->historyContactButton(), nullptr);
        // A finished entry is still an entry, so the note for a missing one must not appear. That
        // case comes at the end, when the view holds none.
        EXPECT_EQ(detail->missingLabel(), nullptr);
    }
    // A contacted entry is still waiting, so the same slots that were withheld above are now
    // offered.
    view.entry->status = QStringLiteral("CONTACTED");
    detail->render(view);
    ASSERT_NE(detail->candidatesCard(), nullptr);
    ASSERT_NE(detail->exactTable(), nullptr);
    ASSERT_NE(detail->nearMissTable(), nullptr);
    EXPECT_EQ(detail->exactTable()->rows().front().slot.id, QStringLiteral("exact"));
    EXPECT_EQ(detail->nearMissTable()->rows().front().slot.id, QStringLiteral("near"));
    // Column 2 names what does not fit, here the therapist.
    EXPECT_EQ(detail->nearMissTable()->model()->cell(0, 2).badgeLook->label,
              texts::kMismatchTherapist);
    EXPECT_NE(detail->historyContactButton(), nullptr);

    // With no entry in the view, the panel explains that it is no longer active instead of staying
    // blank.
    view.entry.reset();
    detail->render(view);
    ASSERT_NE(detail->missingLabel(), nullptr);
    EXPECT_EQ(detail->missingLabel()->text(), texts::kNoLongerActive);
}

// In the detail as wide as its side panel, a candidate's therapist reads in full, long names too,
// and so does the time; the offer badge is whole.
TEST_F(WaitlistScreensTest, CandidateTherapistsAreNamedInFull)
{
    auto *detail = new WaitlistDetail(container, QStringLiteral("entry-1"));
    // The width is the point of this test: a wider window would leave room for the names whatever
    // the columns did.
    ui.show(detail, QSize(672, 1000));
    WaitlistDetailView view = offeredView(kScreenNow);
    view.entry->status = QStringLiteral("CONTACTED");
    view.entry->preferredTherapistProfileId = QStringLiteral("therapist-1");
    TherapistDemo first;
    first.id = QStringLiteral("therapist-1");
    // Both names contain a zero-width non-joiner, as Persian compound surnames often do.
    first.name = QStringLiteral("دکتر نرگس صالحی\u200Cنژاد");
    TherapistDemo second;
    second.id = QStringLiteral("therapist-2");
    second.name = QStringLiteral("امیرحسین کاظمی\u200Cپور");
    // Slots carry only a therapist's id, so without this list the cells would have no names to
    // measure.
    view.therapists = {first, second};
    view.cachedSlots = {freeSlot("exact", kScreenNow + std::chrono::hours(3)),
                        freeSlot("near", kScreenNow + std::chrono::hours(1), "therapist-2")};
    detail->render(view);
    // The geometry read below is only meaningful once the layout has settled.
    ui.settle();
    const QFontMetrics metrics(AppTheme::current().bodyMedium.font());
    for (DeskTable<WaitlistCandidate> *table : {detail->exactTable(), detail->nearMissTable()}) {
        ASSERT_NE(table, nullptr);
        DeskListView *list = table->view();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            for (int column : {0, 1}) {
                const QModelIndex index = table->model()->index(row, column);
                const QString text = table->model()->cell(row, column).text;
                const QRect box = list->cellContentRect(list->visualRect(index), column);
                // A cell must be at least as wide as its text drawn in the body font; any narrower
                // and the text would have to be cut.
                EXPECT_GE(box.width(), metrics.horizontalAdvance(text)) << text.toStdString();
            }
            const QModelIndex offer = table->model()->index(row, 3);
            const DeskListCell cell = table->model()->cell(row, 3);
            ASSERT_TRUE(cell.badgeLook);
            // The offer cell holds a badge, so it is measured against the badge's full size and
            // not against the width of its text.
            EXPECT_GE(list->cellContentRect(list->visualRect(offer), 3).width(),
                      DeskBadge::sizeFor(*cell.badgeLook).width());
        }
    }
}

TEST_F(WaitlistScreensTest, DecisionsNotYetSentAreListedWithTheirState)
{
    auto *detail = new WaitlistDetail(container, QStringLiteral("entry-1"));
    ui.show(detail);
    WaitlistDetailView view = offeredView(kScreenNow + std::chrono::hours(1));
    db::SyncOutboxData offer;
    offer.localSummary = QStringLiteral("پیشنهاد نوبت به لیست انتظار");
    offer.status = QStringLiteral("queued");
    // Copied from the offer and then changed, so the two rows differ just in the summary and the
    // state under test.
    db::SyncOutboxData contact = offer;
    contact.localSummary = QStringLiteral("ثبت تماس لیست انتظار");
    contact.status = QStringLiteral("blocked");
    view.intents = {offer, contact};
    detail->render(view);
    ASSERT_NE(detail->pendingTable(), nullptr);
    EXPECT_EQ(detail->pendingTable()->model()->cell(0, 2).text, texts::kStateQueued);
    EXPECT_EQ(detail->pendingTable()->model()->cell(1, 2).text, texts::kStateBlocked);
    // With no decision waiting the whole card goes, not only its rows.
    view.intents.clear();
    detail->render(view);
    EXPECT_EQ(detail->pendingCard(), nullptr);
}

TEST_F(WaitlistScreensTest, ADeclinedContactNeedsAReason)
{
    auto *dialog = new WaitlistContactDialog(container);
    ui.show(dialog);
    // An untouched dialog is a valid draft: a phone call without an answer needs no note, so it
    // can be submitted at once.
    EXPECT_EQ(dialog->draft(),
              (WaitlistContactDraft{QStringLiteral("PHONE"), QStringLiteral("NO_ANSWER"), {}}));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    // The position is looked up in the list of outcomes, so the box has to offer them in that same
    // order.
    dialog->outcomeBox()->setCurrentIndex(
        int(kWaitlistContactOutcomes.indexOf(QStringLiteral("DECLINED"))));
    // Spaces do not count as a reason. The label and the hint change as well, so the user is told
    // why the button is off.
    dialog->noteEdit()->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(dialog->noteLabel()->text(), texts::kDeclineReason);
    EXPECT_EQ(dialog->hintLabel()->text(), texts::kDeclinedNeedsReason);
    dialog->noteEdit()->setPlainText(QStringLiteral("ساعت مناسب نیست"));
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    // The note is emptied before the outcome changes, so the button can only come back because the
    // first outcome asks for no reason.
    dialog->noteEdit()->setPlainText(QString());
    dialog->outcomeBox()->setCurrentIndex(0);
    EXPECT_TRUE(dialog->submitButton()->isEnabled());
    EXPECT_EQ(dialog->hintLabel()->text(), texts::kOptional);
}

// A Persian note typed into the call's note box stands at the right of the box, as the dialog's
// one-line fields do, not at the left.
TEST_F(WaitlistScreensTest, ATypedPersianNoteStandsAtTheRight)
{
    auto *dialog = new WaitlistContactDialog(container);
    ui.show(dialog);
    QPlainTextEdit *note = dialog->noteEdit();
    // Focus comes first so that the keystrokes reach the box. Typing, unlike setPlainText, takes
    // the path of a user's own input.
    note->setFocus();
    testing::DeskScreenFixture::type(note, QStringLiteral("ساعت مناسب نیست"));
    ui.settle();
    ASSERT_EQ(note->toPlainText(), QStringLiteral("ساعت مناسب نیست"));
    // Inside the document's margin on either side.
    const qreal margin = note->document()->documentMargin();
    // The natural rectangle covers only the text itself. The full line rectangle would span the
    // box and say nothing about the side the text stands on.
    const QRectF line = note->document()->firstBlock().layout()->lineAt(0).naturalTextRect();
    const qreal width = note->viewport()->width() - 2 * margin;
    // A short note that starts beyond the middle cannot be aligned to the left. The next check
    // then holds its right end to within two pixels of the edge.
    EXPECT_GT(line.left() - margin, width / 2) << line.left() << " of " << width;
    EXPECT_NEAR(line.right() - margin, width, 2.0);
}

TEST_F(WaitlistScreensTest, AReasonIsRequiredOnlyWhereAsked)
{
    // The fourth value is the one that matters: true makes the reason required, and the second
    // dialog passes false.
    auto *required = new WaitlistReasonDialog(container,
                                              {texts::kDeclineTitle,
                                               texts::kDeclineMessage,
                                               texts::kDeclineReason,
                                               true,
                                               texts::kSubmit});
    ui.show(required);
    EXPECT_FALSE(required->confirmButton()->isEnabled());
    required->reasonEdit()->setPlainText(QStringLiteral("  "));
    EXPECT_FALSE(required->confirmButton()->isEnabled());
    required->reasonEdit()->setPlainText(QStringLiteral("دور است"));
    EXPECT_TRUE(required->confirmButton()->isEnabled());
    auto *optional = new WaitlistReasonDialog(container,
                                              {texts::kRequeueTitle,
                                               texts::kRequeueMessage,
                                               texts::kReason,
                                               false,
                                               texts::kRequeueConfirm});
    // Enabled without a word typed, and without the dialog being shown, so the state is already
    // right after construction.
    EXPECT_TRUE(optional->confirmButton()->isEnabled());
    // This dialog was never handed to the fixture's window and has no other owner, so the test
    // deletes it.
    delete optional;
}

TEST_F(WaitlistScreensTest, TheOfferDeadlineStopsAtTheSlotsStartAndNamesTheEntriesAhead)
{
    // The slot starts ten hours from now, at 15:00 UTC. That lies between the shortest choice of
    // two hours and the longer ones, so both a capped and an uncapped deadline can be reached.
    WaitlistCandidate candidate{
        freeSlot("slot-1", kScreenNow + std::chrono::hours(10)),
        ZonedDateTime(kScreenNow + std::chrono::hours(10), QTimeZone("Asia/Tehran")),
        {}};
    WaitlistEntry ahead = listed("ahead", "URGENT");
    ahead.patientDisplayName = QStringLiteral("مهسا نوری");
    auto *dialog
        = new WaitlistOfferDialog(container, candidate, {ahead}, QStringLiteral("دکتر احمدی"));
    ui.show(dialog);
    // The dialog opens at 24 hours, which is the third chip.
    EXPECT_EQ(dialog->hours(), 24);
    EXPECT_TRUE(dialog->hourChips()[2]->isChecked());
    // Now plus 48 hours would be two days on, long after the slot has begun. The deadline is
    // therefore the slot's start, and the flag in the expiry is true to mark it as capped.
    dialog->chooseHours(48);
    EXPECT_EQ(dialog->expiry(), (WaitlistOfferExpiry{true, candidate.slot.startAt}));
    EXPECT_TRUE(dialog->deadlineLabel()->text().endsWith(texts::kCappedAtStart));
    // The first chip means two hours, so the deadline is 07:00 UTC, before the slot's start. It
    // stands as chosen, and the note about the cap must disappear again.
    QTest::mouseClick(dialog->hourChips()[0], Qt::LeftButton);
    EXPECT_EQ(dialog->expiry(), (WaitlistOfferExpiry{false, kScreenNow + std::chrono::hours(2)}));
    EXPECT_FALSE(dialog->deadlineLabel()->text().endsWith(texts::kCappedAtStart));
    EXPECT_TRUE(dialog->contendersLabel()->text().contains(QStringLiteral("مهسا نوری")));
}

}  // namespace
}  // namespace navira
