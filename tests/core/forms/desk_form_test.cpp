#include "core/forms/desk_form.h"
#include "core/forms/desk_submit_button.h"
#include "core/forms/desk_time_field.h"
#include "core/forms/form_texts.h"
#include "core/forms/money_input_field.h"
#include "core/widgets/desk_progress_ring.h"
#include "support/screen/desk_screen_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {
namespace {

using testing::DeskScreenFixture;

const QString kRequired = QStringLiteral("نام مراجع را بنویسید.");
const QString kSixDigits = QStringLiteral("رمز باید ۶ رقم باشد.");
const QString kMismatch = QStringLiteral("رمز جدید و تکرار آن یکسان نیستند.");

// Characters typed one key at a time, each key carrying its text (QTest maps only ASCII).
void typeInto(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

bool pressEnter(QWidget *target, bool autoRepeat = false)
{
    QKeyEvent press(
        QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
    QCoreApplication::sendEvent(target, &press);
    return press.isAccepted();
}

TEST(DeskFormRuleTest, RulesAnswerWithTheirMessageOrNothing)
{
    QString other = QStringLiteral("135790");
    const struct
    {
        const char *name;
        DeskFormRule rule;
        QString value;
        std::optional<QString> expected;
    } cases[] = {
        {"required, empty", desk_rules::required(kRequired), QString(), kRequired},
        {"required, given", desk_rules::required(kRequired), QStringLiteral("سارا"), std::nullopt},
        {"six digits", desk_rules::digits(6, kSixDigits), QStringLiteral("135790"), std::nullopt},
        {"five digits", desk_rules::digits(6, kSixDigits), QStringLiteral("13579"), kSixDigits},
        {"seven digits", desk_rules::digits(6, kSixDigits), QStringLiteral("1357901"), kSixDigits},
        // The rule sees the field's value, whose digits are ASCII already: a Persian digit here
        // came from somewhere else and is no digit of a PIN.
        {"a Persian digit",
         desk_rules::digits(6, kSixDigits),
         QStringLiteral("13579۰"),
         kSixDigits},
        {"a letter", desk_rules::digits(6, kSixDigits), QStringLiteral("13579a"), kSixDigits},
        {"same", desk_rules::sameAs([&] { return other; }, kMismatch), other, std::nullopt},
        {"different",
         desk_rules::sameAs([&] { return other; }, kMismatch),
         QStringLiteral("135791"),
         kMismatch},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.rule(c.value), c.expected) << c.name;
}

class DeskFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        form = new DeskForm(page);
        name = form->addField(
            QStringLiteral("نام مراجع"),
            {DeskFieldOptions::Kind::text, false, {}, 0, {desk_rules::required(kRequired)}});
        pin = form->addField(
            QStringLiteral("رمز جدید"),
            {DeskFieldOptions::Kind::number, true, {}, 6, {desk_rules::digits(6, kSixDigits)}});
        repeat = form->addField(QStringLiteral("تکرار رمز جدید"),
                                {DeskFieldOptions::Kind::number, true, {}, 6, {}});
        repeat->addRule(desk_rules::sameAs([this] { return pin->value(); }, kMismatch));
        other = new QPushButton(QStringLiteral("نمایش رمز"), form);
        form->addWidget(other);
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
        column->addWidget(form);
        submit = new DeskSubmitButton(QStringLiteral("ثبت"));
        cancel = new QPushButton(QStringLiteral("انصراف"));
        column->addWidget(cancel);
        column->addWidget(submit);
        form->setSubmitButton(submit);
        form->disableWhileBusy(cancel);
        form->onSubmit([this] { ++submits; });
        ui.show(page, {480, 520});
        ui.window()->activateWindow();
        QCoreApplication::processEvents();
    }

    static QWidget *focused() { return QApplication::focusWidget(); }

    DeskScreenFixture ui;
    DeskForm *form = nullptr;
    DeskFormField *name = nullptr;
    DeskFormField *pin = nullptr;
    DeskFormField *repeat = nullptr;
    QPushButton *other = nullptr;
    QPushButton *cancel = nullptr;
    DeskSubmitButton *submit = nullptr;
    int submits = 0;
    int otherClicks = 0;
};

TEST_F(DeskFormTest, ErrorsShowUnderTheirFieldsAndTheFirstTakesTheFocus)
{
    pin->setValue(QStringLiteral("1357"));
    repeat->setValue(QStringLiteral("1357"));
    submit->click();
    EXPECT_EQ(submits, 0);
    // Each field's message sits in that field's own line, right under its input.
    for (auto [field, message] : {std::pair{name, kRequired}, std::pair{pin, kSixDigits}}) {
        EXPECT_EQ(field->error(), message);
        EXPECT_TRUE(field->errorLine()->isVisible());
        EXPECT_EQ(field->errorLine()->text(), message);
        EXPECT_GT(field->errorLine()->y(), field->input()->y());
        EXPECT_TRUE(field->input()->property("deskError").toBool());
        EXPECT_EQ(field->input()->accessibleDescription(), message);
    }
    EXPECT_EQ(repeat->error(), std::nullopt);
    EXPECT_FALSE(repeat->errorLine()->isVisible());
    EXPECT_EQ(focused(), name->input());

    // With the name given, the focus goes to the next refused field.
    name->setValue(QStringLiteral("سارا کریمی"));
    repeat->setValue(QStringLiteral("1358"));
    form->submit();
    EXPECT_EQ(name->error(), std::nullopt);
    EXPECT_FALSE(name->input()->property("deskError").toBool());
    EXPECT_EQ(repeat->error(), kMismatch);
    EXPECT_EQ(focused(), pin->input());

    // Typing into a refused field takes its error away at once.
    typeInto(pin->input(), QStringLiteral("9"));
    EXPECT_EQ(pin->error(), std::nullopt);
    EXPECT_FALSE(pin->errorLine()->isVisible());
    EXPECT_EQ(repeat->error(), kMismatch);

    pin->setValue(QStringLiteral("135790"));
    repeat->setValue(QStringLiteral("135790"));
    EXPECT_TRUE(form->submit());
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(repeat->error(), std::nullopt);
}

TEST_F(DeskFormTest, ATrailingControlSitsBesideTheInputAboveTheErrorLine)
{
    auto *eye = new QPushButton(QStringLiteral("نمایش"));
    pin->setTrailingWidget(eye);
    pin->setError(kSixDigits);
    QCoreApplication::processEvents();
    ASSERT_TRUE(eye->isVisible());
    EXPECT_EQ(eye->parentWidget(), pin);
    // On the input's row, on its trailing side (the left in a right-to-left form).
    EXPECT_LT(eye->geometry().top(), pin->input()->geometry().bottom());
    EXPECT_GT(eye->geometry().bottom(), pin->input()->geometry().top());
    EXPECT_LT(eye->geometry().right(), pin->input()->geometry().left());
    EXPECT_GT(pin->errorLine()->y(), eye->geometry().bottom());
}

TEST_F(DeskFormTest, NumberFieldsTakeDigitsOfEveryKindAndGiveAscii)
{
    const struct
    {
        const char *name;
        QString typed;
        QString shown;
        QString value;
    } cases[] = {
        {"Persian", QStringLiteral("۴۸۲۹۱۳"), QStringLiteral("۴۸۲۹۱۳"), QStringLiteral("482913")},
        {"Arabic-Indic",
         QStringLiteral("٤٨٢٩١٣"),
         QStringLiteral("۴۸۲۹۱۳"),
         QStringLiteral("482913")},
        {"ASCII", QStringLiteral("482913"), QStringLiteral("۴۸۲۹۱۳"), QStringLiteral("482913")},
        {"mixed", QStringLiteral("۴8٢۹1٣"), QStringLiteral("۴۸۲۹۱۳"), QStringLiteral("482913")},
        {"letters and signs are refused",
         QStringLiteral("4a8-2 ۹x"),
         QStringLiteral("۴۸۲۹"),
         QStringLiteral("4829")},
        {"no more than the limit",
         QStringLiteral("۱۲۳۴۵۶۷۸"),
         QStringLiteral("۱۲۳۴۵۶"),
         QStringLiteral("123456")},
    };
    // An open number field (a national code) shows every digit in Persian as it is typed; a
    // masked one (a PIN) filters the same and gives the same value.
    auto *code = form->addField(QStringLiteral("کد ملی"),
                                {DeskFieldOptions::Kind::number, false, {}, 6, {}});
    for (DeskFormField *field : {code, pin}) {
        EXPECT_EQ(field->input()->layoutDirection(), Qt::LeftToRight);
        field->input()->setFocus();
        for (const auto &c : cases) {
            field->setValue(QString());
            typeInto(field->input(), c.typed);
            if (field == code) {
                EXPECT_EQ(field->input()->text(), c.shown) << c.name;
            }
            EXPECT_EQ(field->value(), c.value) << c.name;
        }
    }
    // Text fields keep what was typed, trimmed; a masked text field (a password) keeps it whole.
    name->setValue(QStringLiteral("  سارا ۱۲ "));
    EXPECT_EQ(name->value(), QStringLiteral("سارا ۱۲"));
    auto *password
        = form->addField(QStringLiteral("گذرواژه"), {DeskFieldOptions::Kind::text, true});
    password->setValue(QStringLiteral(" a b "));
    EXPECT_EQ(password->value(), QStringLiteral(" a b "));
    EXPECT_EQ(password->input()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(pin->input()->echoMode(), QLineEdit::Password);
    // Masked in the desk's own bullet from the start, not only once the theme has been switched.
    EXPECT_EQ(password->input()->displayText(), QString(5, QChar(0x2022)));
}

TEST_F(DeskFormTest, EnterSubmitsOncePerPressAndPressesAFocusedButton)
{
    name->setValue(QStringLiteral("سارا کریمی"));
    pin->setValue(QStringLiteral("۱۳۵۷۹۰"));
    repeat->setValue(QStringLiteral("135790"));
    repeat->input()->setFocus();
    EXPECT_TRUE(pressEnter(repeat->input()));
    EXPECT_EQ(submits, 1);
    // A held key sends nothing more.
    pressEnter(repeat->input(), true);
    EXPECT_EQ(submits, 1);
    // Enter in another field submits too.
    name->input()->setFocus();
    pressEnter(name->input());
    EXPECT_EQ(submits, 2);
    // On a focused button Enter presses that button, and sends nothing.
    other->setFocus();
    pressEnter(other);
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(submits, 2);
    // A refused form is not sent by Enter either.
    name->setValue(QString());
    name->input()->setFocus();
    pressEnter(name->input());
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(name->error(), kRequired);
}

TEST_F(DeskFormTest, ABusyFormKeepsItsFieldsAndDoesNotSendAgain)
{
    name->setValue(QStringLiteral("سارا کریمی"));
    pin->setValue(QStringLiteral("135790"));
    repeat->setValue(QStringLiteral("135790"));
    form->onSubmit([this] {
        ++submits;
        form->setBusy(true);
    });
    repeat->input()->setFocus();
    pressEnter(repeat->input());
    ASSERT_EQ(submits, 1);
    EXPECT_TRUE(form->isBusy());
    EXPECT_TRUE(submit->isBusy());
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(submit->text().isEmpty());
    EXPECT_EQ(submit->accessibleName(), QStringLiteral("ثبت"));
    auto *ring = submit->findChild<DeskProgressRing *>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_FALSE(cancel->isEnabled());
    for (DeskFormField *field : form->fields())
        EXPECT_TRUE(field->input()->isReadOnly());
    // The focus stays in the field it was in.
    EXPECT_EQ(focused(), repeat->input());

    pressEnter(repeat->input());
    submit->click();
    EXPECT_FALSE(form->submit());
    EXPECT_EQ(submits, 1);

    // The answer: a refusal of the whole form, shown on the form's line.
    form->setBusy(false);
    form->setError(QStringLiteral("رمز ۶ رقمی نادرست است."));
    EXPECT_TRUE(form->errorLine()->isVisible());
    EXPECT_EQ(submit->text(), QStringLiteral("ثبت"));
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_FALSE(ring->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(repeat->input()->isReadOnly());
    // The next submit starts without it.
    form->submit();
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(form->error(), std::nullopt);
    EXPECT_FALSE(form->errorLine()->isVisible());
}

// Enter in a field made to move on (a first name) goes to the next field and sends nothing; in
// the last field it sends the form.
TEST_F(DeskFormTest, EnterInAFieldThatMovesOnGoesToTheNextField)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *names = new DeskForm(page);
    DeskFieldOptions movesOn;
    movesOn.enterMovesOn = true;
    movesOn.rules = {desk_rules::required(kRequired)};
    DeskFormField *first = names->addField(QStringLiteral("نام"), movesOn);
    DeskFormField *last = names->addField(QStringLiteral("نام خانوادگی"), movesOn);
    DeskFormField *phone = names->addField(QStringLiteral("موبایل"));
    int sent = 0;
    names->onSubmit([&sent] { ++sent; });
    column->addWidget(names);
    ui.show(page, {480, 400});
    ui.window()->activateWindow();
    QCoreApplication::processEvents();

    first->input()->setFocus();
    typeInto(first->input(), QStringLiteral("سارا"));
    EXPECT_TRUE(pressEnter(first->input()));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(focused(), last->input());
    EXPECT_EQ(last->error(), std::nullopt) << "nothing was checked";
    typeInto(last->input(), QStringLiteral("کریمی"));
    pressEnter(last->input());
    EXPECT_EQ(focused(), phone->input());
    EXPECT_EQ(sent, 0);
    pressEnter(phone->input());
    EXPECT_EQ(sent, 1);
}

// The money field takes digits of either keyboard layout (and what a pasted amount carries),
// regroups them in Persian digits with the caret at the end, and spells the amount out.
TEST_F(DeskFormTest, TheMoneyFieldRegroupsAndSpellsWhatIsTyped)
{
    auto *field = new MoneyInputField(QStringLiteral("IRT"));
    std::vector<qint64> reported;
    field->setOnChanged([&reported](qint64 amount) { reported.push_back(amount); });
    ui.show(field, QSize(400, 120));
    EXPECT_EQ(field->input()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(field->unitLabel()->text(), QStringLiteral("تومان"));
    field->input()->setFocus();
    typeInto(field->input(), QStringLiteral("۱۲۵۰۰۰۰"));
    EXPECT_EQ(field->input()->text(), QStringLiteral("۱٬۲۵۰٬۰۰۰"));
    EXPECT_EQ(field->amount(), 1'250'000);
    EXPECT_EQ(reported.back(), 1'250'000);
    EXPECT_EQ(field->wordsLabel()->text(), QStringLiteral("یک میلیون و دویست و پنجاه هزار تومان"));
    EXPECT_EQ(field->input()->cursorPosition(), field->input()->text().size());

    typeInto(field->input(), QStringLiteral("x"));
    EXPECT_EQ(field->amount(), 1'250'000);
    // Editing in the middle moves the caret to the end after regrouping.
    field->input()->setCursorPosition(1);
    typeInto(field->input(), QStringLiteral("9"));
    EXPECT_EQ(field->amount(), 19'250'000);
    EXPECT_EQ(field->input()->cursorPosition(), field->input()->text().size());

    field->input()->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(field->input(), &erase);
    EXPECT_EQ(field->amount(), 0);
    EXPECT_EQ(field->input()->text(), QString());
    EXPECT_EQ(field->wordsLabel()->text(), form_texts::kNoAmountWords);
    EXPECT_TRUE(form_texts::kNoAmountWords.endsWith(QStringLiteral("—")));
    EXPECT_EQ(reported.back(), 0);

    const struct
    {
        const char *typed;
        qint64 amount;
        const char *shown;
    } cases[] = {
        {"۱۲.۵", 125, "۱۲۵"},
        {"1,000", 1000, "۱٬۰۰۰"},
        {"٢٠٠٥", 2005, "۲٬۰۰۵"},
        {"۵۲۰000", 520000, "۵۲۰٬۰۰۰"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        field->setAmount(0);
        typeInto(field->input(), QString::fromUtf8(c.typed));
        EXPECT_EQ(field->amount(), c.amount);
        EXPECT_EQ(reported.back(), c.amount);
        EXPECT_EQ(field->input()->text(), QString::fromUtf8(c.shown));
    }
}

TEST(DeskTimeFieldTest, ReadsTimesInEveryDigitSet)
{
    const struct
    {
        const char *text;
        std::optional<QTime> time;
    } cases[] = {
        {"17:00", QTime(17, 0)},
        {"۱۸:۳۰", QTime(18, 30)},
        {"١٨:٣٠", QTime(18, 30)},
        {"1830", QTime(18, 30)},
        {"9:5", QTime(9, 5)},
        {" ۰۸.۱۵ ", QTime(8, 15)},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12", std::nullopt},
        {"ab:cd", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeskTimeField::parse(QString::fromUtf8(c.text)), c.time) << c.text;
    EXPECT_EQ(DeskTimeField::format(QTime(17, 0)), QStringLiteral("۱۷:۰۰"));
    EXPECT_EQ(DeskTimeField::format(QTime(9, 5)), QStringLiteral("۰۹:۰۵"));
}

// Keys on the field: the hours on the left, overwritten digit by digit; Up and Down step the
// section at the caret; a paste that reads as a time replaces the value, anything else leaves it.
TEST_F(DeskFormTest, TheTimeFieldTakesTypedTimesAndStepsItsSections)
{
    auto *field = new DeskTimeField(QTime(9, 0));
    QTime reported;
    QObject::connect(field, &DeskTimeField::timeChanged, [&reported](QTime t) { reported = t; });
    ui.show(field, QSize(200, 60));
    EXPECT_EQ(field->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(field->text(), QStringLiteral("۰۹:۰۰"));
    field->setFocus();
    const auto key = [field](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &press);
    };
    key(Qt::Key_Home);
    typeInto(field, QStringLiteral("۱۷۰۰"));
    EXPECT_EQ(field->time(), QTime(17, 0));
    EXPECT_EQ(reported, QTime(17, 0));
    EXPECT_EQ(field->text(), QStringLiteral("۱۷:۰۰"));
    key(Qt::Key_Home);
    typeInto(field, QStringLiteral("29"));
    EXPECT_EQ(field->time(), QTime(23, 0)) << "no hour past 23";
    key(Qt::Key_Home);
    typeInto(field, QStringLiteral("8:7"));
    EXPECT_EQ(field->time(), QTime(8, 7));
    key(Qt::Key_Home);
    key(Qt::Key_Up);
    EXPECT_EQ(field->time(), QTime(9, 7));
    field->setMinuteStep(5);
    key(Qt::Key_End);
    key(Qt::Key_Down);
    EXPECT_EQ(field->time(), QTime(9, 2));
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->time(), QTime(9, 0));
    typeInto(field, QStringLiteral("۴"));
    EXPECT_EQ(field->time(), QTime(9, 4));
    // A pasted text goes through the same reading.
    field->setText(QStringLiteral("۱۸:۳۰"));
    EXPECT_EQ(field->time(), QTime(18, 30));
    field->setText(QStringLiteral("hello"));
    EXPECT_EQ(field->time(), QTime(18, 30));
    EXPECT_EQ(field->text(), QStringLiteral("۱۸:۳۰"));
}

}  // namespace
}  // namespace navira
