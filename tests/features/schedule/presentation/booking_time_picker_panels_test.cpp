/*
 * Checks the parts of the booking time picker without the engine behind them. Tables of cases run
 * the plain functions that give a day cell its look, read a typed length and build labels. The
 * free time fields are then tested as a shown widget: key and mouse events go in, lengthChosen
 * comes out, and the fixture answers with present as the engine would. That round trip matters,
 * because the answer arrives while the person is still typing.
 */
#include "features/schedule/presentation/booking_time_picker_panels.h"

#include "core/l10n/persian_numerals.h"
#include "core/theme/desk_colors.h"
#include "features/schedule/booking_time_texts.h"
#include "support/screen/desk_screen_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace navira {
namespace {

namespace pickerTexts = booking_time_texts;

// Expected texts are written with ASCII digits for easy reading and turned into Persian ones here.
QString pickerFa(const char *text)
{
    return PersianNumerals::toPersian(QString::fromUtf8(text));
}

// The day cells: today is Tuesday 22 December 2026 (1 Dey 1405).
TEST(BookingDayCellLookTest, FreeCountsHeatAndTappableDays)
{
    const QDate today(2026, 12, 22);
    const QDate selected(2026, 12, 24);
    // A row gives the day as an offset from today together with its counts and mode, followed by
    // the look expected for it.
    struct Case
    {
        const char *name;
        int dayOffset;
        bool outside;
        int free;
        int taken;
        bool freeMode;
        bool tappable;
        QString secondLine;
        BookingDayHeat heat;
        QString label;
    };
    // The rows stand at the edges of the rules. One free slot gives the heat one, two and three
    // give fewer, four gives many. In slot mode a future day needs a free slot to be tappable,
    // while today is tappable without one and free mode opens an empty future day. A past day
    // stays closed even with five free slots in free mode.
    const Case cases[] = {
        {"future, no free, slot mode",
         3,
         false,
         0,
         0,
         false,
         false,
         QString(),
         BookingDayHeat::none,
         pickerFa("25")},
        {"future, no free, free mode",
         3,
         false,
         0,
         0,
         true,
         true,
         QString(),
         BookingDayHeat::none,
         pickerFa("25")},
        {"future, full",
         3,
         false,
         0,
         3,
         false,
         false,
         pickerTexts::kFull,
         BookingDayHeat::none,
         pickerFa("25") + QStringLiteral("، ") + pickerTexts::kFull},
        {"one free",
         3,
         false,
         1,
         2,
         false,
         true,
         pickerFa("1") + pickerTexts::kFreeSuffix,
         BookingDayHeat::one,
         pickerFa("25") + QStringLiteral("، ") + pickerFa("1") + pickerTexts::kFreeSlotsSuffix},
        {"three free",
         3,
         false,
         3,
         0,
         false,
         true,
         pickerFa("3") + pickerTexts::kFreeSuffix,
         BookingDayHeat::fewer,
         pickerFa("25") + QStringLiteral("، ") + pickerFa("3") + pickerTexts::kFreeSlotsSuffix},
        {"four free",
         3,
         false,
         4,
         0,
         false,
         true,
         pickerFa("4") + pickerTexts::kFreeSuffix,
         BookingDayHeat::many,
         pickerFa("25") + QStringLiteral("، ") + pickerFa("4") + pickerTexts::kFreeSlotsSuffix},
        {"today, nothing free",
         0,
         false,
         0,
         0,
         false,
         true,
         QString(),
         BookingDayHeat::none,
         pickerFa("22")},
        {"past, free counted but no heat",
         -1,
         false,
         5,
         0,
         true,
         false,
         pickerFa("5") + pickerTexts::kFreeSuffix,
         BookingDayHeat::none,
         pickerFa("21") + QStringLiteral("، ") + pickerFa("5") + pickerTexts::kFreeSlotsSuffix},
        {"next month, two free",
         12,
         true,
         2,
         0,
         false,
         true,
         pickerFa("2") + pickerTexts::kFreeSuffix,
         BookingDayHeat::fewer,
         pickerFa("3") + QStringLiteral("، ") + pickerFa("2") + pickerTexts::kFreeSlotsSuffix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QDate date = today.addDays(c.dayOffset);
        // The cell's number is the Gregorian day here, which is why the labels read 25 for 22 + 3,
        // and 3 for the cell twelve days on, 3 January. Day 5 of the week is Friday in Qt.
        const JalaliMonthCell cell{date, date.day(), c.outside, date.dayOfWeek() == 5};
        const BookingDayCellLook look
            = bookingDayCellLook(cell, today, selected, {c.free, c.taken}, c.freeMode);
        EXPECT_EQ(look.tappable, c.tappable);
        EXPECT_EQ(look.secondLine, c.secondLine);
        EXPECT_EQ(look.heat, c.heat);
        EXPECT_EQ(look.accessibleLabel, c.label);
        EXPECT_EQ(look.past, c.dayOffset < 0);
        EXPECT_EQ(look.isToday, c.dayOffset == 0);
        EXPECT_EQ(look.selected, date == selected);
    }
    const DeskColors light = DeskColors::forDarkMode(false);
    EXPECT_EQ(bookingHeatColor(BookingDayHeat::one, light), light.deskAccentBg());
    EXPECT_EQ(bookingHeatColor(BookingDayHeat::fewer, light), light.deskAccentBorder());
    EXPECT_EQ(bookingHeatColor(BookingDayHeat::many, light), QColor(0xA8, 0xE6, 0xDE));
    // No heat is told by an invalid colour, so a caller can test for it instead of comparing
    // shades.
    EXPECT_FALSE(bookingHeatColor(BookingDayHeat::none, light).isValid());
}

TEST(BookingPickerTextsTest, LengthsTimesAndLabels)
{
    struct LengthCase
    {
        const char *typed;
        std::optional<int> length;
    };
    // A positive number is pulled into the range 5 to 480: 3 becomes 5 and 1200 becomes 480. Zero,
    // a minus value, letters and empty text give no length at all instead of the lower bound.
    // Spaces around the number are ignored, and Persian and Arabic-Indic digits read like ASCII
    // ones.
    const LengthCase lengths[] = {
        {"3", 5},
        {"600", 480},
        {"45", 45},
        {" 90 ", 90},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"ab", std::nullopt},
        {"", std::nullopt},
        {"۴۵", 45},
        {"٩٠", 90},
        {"۱۲۰۰", 480},
    };
    for (const LengthCase &c : lengths)
        EXPECT_EQ(parseCustomBookingLength(QString::fromUtf8(c.typed)), c.length) << c.typed;

    EXPECT_EQ(bookingTimeLabel(QTime(9, 5)), pickerFa("09:05"));
    // The end wraps past midnight: 23:30 plus 60 minutes reads 00:30, with no sign of the next
    // day.
    EXPECT_EQ(bookingEndLabel(QTime(23, 30), 60), pickerFa("00:30"));
    EXPECT_EQ(bookingEndLabel(QTime(10, 40), 45), pickerFa("11:25"));
    EXPECT_EQ(bookingSlotStatusLabel(SlotStatus::held), pickerTexts::kStatusHeld);
    EXPECT_EQ(bookingSlotStatusLabel(SlotStatus::unknown), pickerTexts::kStatusUnknown);

    // 07:00Z is 10:30 in Tehran, and 45 minutes later it is 11:15, the range expected in the
    // tooltip.
    const Instant start = *Instant::parseIso(QStringLiteral("2026-12-22T07:00:00Z"));
    const DaySlotView view{start, 45, SlotStatus::booked, QStringLiteral("IN_PERSON"), {}, {}};
    // The range stands between U+2066 and U+2069, the Unicode left-to-right isolate and its end.
    // Without them the surrounding right-to-left text could show the start and end swapped.
    EXPECT_EQ(bookingSlotTooltip(view, QStringLiteral("Asia/Tehran")),
              pickerTexts::kStatusBooked + pickerTexts::kJoin + QChar(0x2066) + pickerFa("10:30")
                  + QStringLiteral("–") + pickerFa("11:15") + QChar(0x2069));
}

// Plays the engine's part for the fields: it records the chosen length and presents it back at a
// fixed start of 10:00.
class BookingFreeTimeFieldsTest : public ::testing::Test
{
public:
    BookingFreeTimeFieldsTest()
    {
        fields = new BookingFreeTimeFields;
        // The engine answers every length with itself, as it does.
        QObject::connect(fields, &BookingFreeTimeFields::lengthChosen, fields, [this](int minutes) {
            reported.push_back(minutes);
            // Runs inside the signal, so the fields get their answer in the middle of handling a
            // key. Leaving this out would hide trouble such as the custom field closing under the
            // person typing.
            fields->present(QTime(10, 0), minutes);
        });
        // The connection already exists at this point, yet reported must stay empty: a length that
        // is presented is not a length that was chosen.
        fields->present(QTime(10, 0), 45);
        ui.show(fields, {640, 200});
    }

    void openCustom()
    {
        QTest::mouseClick(fields->customChip(), Qt::LeftButton);
        ASSERT_TRUE(fields->customField()->hasFocus());
        // The first typed key then replaces the length already shown.
        fields->customField()->selectAll();
    }
    // Text as the keyboard sends it, one key at a time.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Persian digits have no Qt key code, so the event carries the character as text with
            // key code 0.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(fields->customField(), &press);
        }
    }

    testing::DeskScreenFixture ui;
    BookingFreeTimeFields *fields = nullptr;
    std::vector<int> reported;
};

TEST_F(BookingFreeTimeFieldsTest, CustomLengthIsClampedTo5And480)
{
    openCustom();
    EXPECT_TRUE(reported.empty());  // opening the custom field reports nothing
    type(QStringLiteral("3"));
    // The report is raised to the lower bound of 5 while the field keeps the 3, because more
    // digits may follow.
    EXPECT_EQ(reported, std::vector<int>{5});
    EXPECT_EQ(fields->customField()->text(), QStringLiteral("۳"));  // not clamped while typing

    fields->customField()->selectAll();
    reported.clear();
    type(QStringLiteral("600"));
    // One report per key: 6, then 60, then 600 cut to 480.
    EXPECT_EQ(reported, (std::vector<int>{6, 60, 480}));
    EXPECT_TRUE(fields->customMode());
}

// "300" passes through 30 and "450" through 45, both presets: the field stays open while the
// person types, and the last value wins.
TEST_F(BookingFreeTimeFieldsTest, TypingPastAPresetKeepsTheCustomField)
{
    openCustom();
    type(QStringLiteral("300"));
    // The 3 is reported as 5, then 30 and 300 go out as they are. The fixture presents the 30
    // back, and that must not close the field before the last zero.
    EXPECT_EQ(reported, (std::vector<int>{5, 30, 300}));
    EXPECT_TRUE(fields->customMode());
    EXPECT_TRUE(fields->customField()->isVisible());
    EXPECT_EQ(fields->customField()->text(), QStringLiteral("۳۰۰"));  // shown in Persian digits
    EXPECT_FALSE(fields->lengthChip(30)->isChecked());

    fields->customField()->selectAll();
    type(QString::fromUtf8("۴۵"));  // Persian digits
    EXPECT_EQ(reported.back(), 45);
    EXPECT_TRUE(fields->customMode());

    // Leaving the field shows the preset on its chip.
    QTest::mouseClick(fields->startButton(), Qt::LeftButton);
    // The click takes the person out of the field. Since 45 is a preset, custom mode ends and the
    // chip takes over.
    EXPECT_FALSE(fields->customMode());
    EXPECT_FALSE(fields->customField()->isVisible());
    EXPECT_TRUE(fields->lengthChip(45)->isChecked());
}

TEST_F(BookingFreeTimeFieldsTest, NothingIsReportedForZeroMinusOrLetters)
{
    openCustom();
    // None of these gives a length, so the last valid one stays in force and the host hears
    // nothing.
    for (const char *typed : {"0", "-", "a"}) {
        fields->customField()->selectAll();
        type(QString::fromLatin1(typed));
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(BookingFreeTimeFieldsTest, PresetsAndTheEndTime)
{
    EXPECT_TRUE(fields->lengthChip(45)->isChecked());
    EXPECT_FALSE(fields->customMode());
    QTest::mouseClick(fields->lengthChip(90), Qt::LeftButton);
    EXPECT_EQ(reported, std::vector<int>{90});
    EXPECT_TRUE(fields->lengthChip(90)->isChecked());
    EXPECT_FALSE(fields->lengthChip(45)->isChecked());
    // 10:00 plus 90 minutes. The end time follows from the length the fixture presented back.
    EXPECT_EQ(fields->endText(), pickerTexts::kEndPrefix + pickerFa("11:30"));

    // A length from the engine that is no preset opens the custom field with it.
    fields->present(QTime(23, 30), 50);
    EXPECT_TRUE(fields->customMode());
    EXPECT_EQ(fields->customField()->text(), QStringLiteral("۵۰"));
    // 23:30 plus 50 minutes passes midnight and reads 00:20.
    EXPECT_EQ(fields->endText(), pickerTexts::kEndPrefix + pickerFa("00:20"));

    // The fields just ask for the time picker by signal; opening it is left to whoever listens.
    QSignalSpy picker(fields, &BookingFreeTimeFields::timePickerRequested);
    QTest::mouseClick(fields->startButton(), Qt::LeftButton);
    EXPECT_EQ(picker.count(), 1);
}

}  // namespace
}  // namespace navira
