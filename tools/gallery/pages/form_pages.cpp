// Gallery pages of the form kit and the overlay base: a dialog whose form refused two fields,
// a side panel whose form is being sent, and the money field typed on either keyboard layout.

#include "core/forms/desk_form.h"
#include "core/forms/desk_submit_button.h"
#include "core/forms/money_input_field.h"
#include "core/screen/desk_overlay_screen.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "gallery_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira::gallery {
namespace {

// The container of the page's overlays, alive as long as the page's window; attached after the
// widgets so it goes after them.
class FormGalleryContainer : public QObject
{
public:
    state::ProviderContainer container;
};

QString formGalleryText(const char *text)
{
    return QString::fromUtf8(text);
}

// A page of the desk behind the overlay: its title and a few lines.
void formGalleryBehind(GalleryContext &ctx, const char *title)
{
    const AppThemeData &theme = AppTheme::current();
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(deskPlainLabel(formGalleryText(title),
                                     deskStyleAt(theme.titleLarge, 20, 700),
                                     &DeskColors::deskTextStrong));
    column->addWidget(deskPlainLabel(formGalleryText("۱۲ نوبت امروز، ۳ نوبت در انتظار پذیرش"),
                                     theme.bodyMedium,
                                     &DeskColors::deskTextMuted));
    column->addStretch(1);
}

// A new patient's dialog, as a feature would write it on the kit.
class PatientFormGallery final : public DeskOverlayScreen
{
public:
    explicit PatientFormGallery(state::ProviderContainer &container) : DeskOverlayScreen(container)
    {
        const AppThemeData &theme = AppTheme::current();
        setFixedWidth(440);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(0);
        column->addWidget(deskPlainLabel(formGalleryText("مراجع جدید"),
                                         deskStyleAt(theme.titleMedium, 15),
                                         &DeskColors::deskTextStrong,
                                         this));
        column->addSpacing(16);
        form = new DeskForm(this);
        name = form->addField(formGalleryText("نام و نام خانوادگی"));
        name->addRule(desk_rules::required(formGalleryText("نام و نام خانوادگی را بنویسید.")));
        DeskFieldOptions number;
        number.kind = DeskFieldOptions::Kind::number;
        number.maxLength = 11;
        phone = form->addField(formGalleryText("تلفن همراه"), number);
        number.maxLength = 10;
        nationalCode = form->addField(formGalleryText("کد ملی"), number);
        nationalCode->addRule(desk_rules::digits(10, formGalleryText("کد ملی باید ۱۰ رقم باشد.")));
        column->addWidget(form);
        column->addSpacing(20);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto *cancel = new QPushButton(formGalleryText("انصراف"), this);
        cancel->setProperty("deskVariant", "text");
        buttons->addWidget(cancel);
        auto *save = new DeskSubmitButton(formGalleryText("ذخیرهٔ مراجع"), "filled", this);
        buttons->addWidget(save);
        column->addLayout(buttons);
        form->setSubmitButton(save);
        form->disableWhileBusy(cancel);
    }

    DeskForm *form = nullptr;
    DeskFormField *name = nullptr;
    DeskFormField *phone = nullptr;
    DeskFormField *nationalCode = nullptr;
};

// A counter payment's side panel, its "ثبت پرداخت" in the panel's footer.
class PaymentFormGallery final : public DeskOverlayScreen
{
public:
    PaymentFormGallery(state::ProviderContainer &container, DeskSubmitButton *save)
        : DeskOverlayScreen(container)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        form = new DeskForm(this);
        DeskFieldOptions amount;
        amount.kind = DeskFieldOptions::Kind::number;
        amount.placeholder = formGalleryText("به ریال");
        form->addField(formGalleryText("مبلغ (ریال)"), amount)
            ->setValue(formGalleryText("۱۲۵۰۰۰۰"));
        form->addField(formGalleryText("بابت"))
            ->setValue(formGalleryText("جلسهٔ ششم گفتاردرمانی، دکتر نرگس صالحی"));
        column->addWidget(form);
        column->addStretch(1);
        form->setSubmitButton(save);
    }

    DeskForm *form = nullptr;
};

}  // namespace

NAVIRA_GALLERY_PAGE(form_dialog_errors, "فرم در پنجره: خطاها زیر هر فیلد", 900, 600)
{
    formGalleryBehind(ctx, "مراجعان");
    auto *holder = new FormGalleryContainer;
    auto *dialog = new PatientFormGallery(holder->container);
    dialog->openDialog(ctx.window);
    holder->setParent(ctx.window);
    dialog->phone->setValue(formGalleryText("۰۹۱۲۱۲۳۴۵۶۷"));
    dialog->nationalCode->setValue(formGalleryText("۰۰۷۱۲۳۴۵"));
    dialog->form->submit();
}

NAVIRA_GALLERY_PAGE(form_panel_busy, "فرم در پنل کناری: در حال ثبت", 1100, 560)
{
    formGalleryBehind(ctx, "پرداخت‌های امروز");
    auto *holder = new FormGalleryContainer;
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto *save = new DeskSubmitButton(formGalleryText("ثبت پرداخت"));
    row->addWidget(save);
    auto *panel = new PaymentFormGallery(holder->container, save);
    DeskSlideoverOptions options;
    options.subtitle = formGalleryText("مریم احمدی، پرونده P-10231");
    options.footer = footer;
    panel->openPanel(ctx.window, formGalleryText("پرداخت جدید"), options);
    holder->setParent(ctx.window);
    panel->form->setBusy(true);
}

// The money field as typed: one amount on a Persian keyboard, one on a US layout (grouped in
// Persian digits all the same), and an empty one with its hint and dash.
NAVIRA_GALLERY_PAGE(money_input_field, "فیلد مبلغ با مبلغ به حروف", 560, 360)
{
    auto *column = new QVBoxLayout(ctx.window);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    const auto typeInto = [](MoneyInputField *field, const QString &keys) {
        for (const QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field->input(), &press);
        }
    };
    auto *persian = new MoneyInputField(QStringLiteral("IRT"), ctx.window);
    auto *latin = new MoneyInputField(QStringLiteral("IRT"), ctx.window);
    auto *empty = new MoneyInputField(QStringLiteral("IRT"), ctx.window);
    column->addWidget(persian);
    column->addWidget(latin);
    column->addWidget(empty);
    column->addStretch(1);
    ctx.window->show();
    QApplication::setActiveWindow(ctx.window);
    typeInto(latin, QStringLiteral("2005000"));
    persian->input()->setFocus();
    typeInto(persian, QStringLiteral("۱۲۵۰۰۰۰"));
    ctx.showsKeyboardFocus = true;
    ctx.advanceMs(100);
}

}  // namespace navira::gallery
