#include "features/settings/presentation/change_pin_dialog.h"

#include "core/errors/desk_error_message.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_progress_ring.h"
#include "features/settings/domain/settings_rules.h"
#include "features/settings/settings_texts.h"
#include "foundation/state/guarded_task.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace {

QString pinDialogText(const char *text)
{
    return QString::fromUtf8(text);
}

// A masked PIN entry: "•" for each character, the numeric keyboard, laid out left to right like
// any number.
QLineEdit *pinField(const QString &label, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    field->setLayoutDirection(Qt::LeftToRight);
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(label);
    return field;
}

}  // namespace

ChangePinDialog::ChangePinDialog(SettingsSessionEvents events, QWidget *parent)
    : QWidget(parent), m_events(std::move(events))
{
    const AppThemeData &theme = AppTheme::current();
    const DeskColors colors(this);
    const QString title = pinDialogText(settings_texts::kChangePinTitle);
    setAccessibleName(title);
    setFixedWidth(kWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(0);
    auto *heading = new QLabel(title, this);
    deskStyleLabel(heading, deskStyleAt(theme.titleMedium, 15), colors.deskTextStrong());
    column->addWidget(heading);
    column->addSpacing(16);

    auto addField = [&](const char *labelText) {
        const QString text = pinDialogText(labelText);
        auto *label = new QLabel(text, this);
        deskStyleLabel(label, theme.labelMedium, colors.deskTextLabel());
        column->addWidget(label);
        column->addSpacing(6);
        QLineEdit *field = pinField(text, this);
        label->setBuddy(field);
        column->addWidget(field);
        column->addSpacing(12);
        return field;
    };
    m_current = addField(settings_texts::kCurrentPin);
    m_new = addField(settings_texts::kNewPin);
    m_repeat = addField(settings_texts::kRepeatPin);
    connect(m_repeat, &QLineEdit::returnPressed, this, &ChangePinDialog::submit);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setObjectName(QStringLiteral("changePinError"));
    deskStyleLabel(m_errorLabel, theme.bodySmall, colors.deskDanger());
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = deskButton(pinDialogText(settings_texts::kCancel), DeskButtonKind::text, this);
    m_cancel = cancel;
    auto *submit = deskButton(pinDialogText(settings_texts::kSubmit), DeskButtonKind::filled, this);
    submit->setMinimumWidth(88);
    m_submit = submit;
    // The spinner sits inside "ثبت", at its start, while the change runs.
    m_spinner = new DeskProgressRing(14, 1.75, submit);
    m_spinner->setColor(theme.primaryOnDark);
    m_spinner->hide();
    buttons->addWidget(cancel);
    buttons->addWidget(submit);
    column->addLayout(buttons);

    connect(m_submit, &QAbstractButton::clicked, this, &ChangePinDialog::submit);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (auto *route = DeskOverlayRoute::of(this))
            route->close(false);
    });
}

QCoro::Task<bool> ChangePinDialog::show(QWidget *context, SettingsSessionEvents events)
{
    auto *dialog = new ChangePinDialog(std::move(events));
    const QVariant answer = co_await showDeskDialog(context, dialog);
    co_return answer.isValid() && answer.toBool();
}

void ChangePinDialog::submit()
{
    if (m_busy)
        return;
    const QString next = normalizedPinEntry(m_new->text());
    if (next != normalizedPinEntry(m_repeat->text())) {
        setError(pinDialogText(settings_texts::kPinMismatch));
        return;
    }
    setError(std::nullopt);
    if (!m_events.changePin)
        return;
    setBusy(true);
    state::runGuarded(
        this,
        m_events.changePin(normalizedPinEntry(m_current->text()), next),
        [this](std::optional<QString> refusal) { answered(refusal); },
        [this](std::exception_ptr failure) { answered(deskErrorMessage(failure)); });
}

void ChangePinDialog::answered(const std::optional<QString> &refusal)
{
    if (!refusal) {
        if (auto *route = DeskOverlayRoute::of(this))
            route->close(true);
        return;
    }
    setBusy(false);
    setError(*refusal);
}

void ChangePinDialog::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setAccessibleName(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    if (m_error && QAccessible::isActive()) {
        QAccessibleEvent alert(m_errorLabel, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

void ChangePinDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_spinner->setVisible(busy);
    if (busy) {
        // The start of the button is its right edge in a right-to-left row.
        const int x = layoutDirection() == Qt::RightToLeft
                          ? m_submit->width() - m_spinner->width() - 10
                          : 10;
        m_spinner->move(x, (m_submit->height() - m_spinner->height()) / 2);
    }
}

QSize ChangePinDialog::sizeHint() const
{
    return {kWidth,
            heightForWidth(kWidth) > 0 ? heightForWidth(kWidth) : QWidget::sizeHint().height()};
}

void ChangePinDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DeskColors(this).deskSurface());
    p.drawRoundedRect(rect(), 14, 14);
}

}  // namespace navira
