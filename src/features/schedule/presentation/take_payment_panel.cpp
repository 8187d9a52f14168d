/*
 * Collects a payment for one appointment and records it. The panel keeps what was chosen or typed
 * in m_state, and refresh() derives the visible boxes, the texts and the submit button from it, so
 * the handlers change the state first and redraw after. submit() puts the validated input into a
 * result that outlasts the closing, then closes the panel. openApptTakePaymentDrawer loads the
 * appointment and the credit, shows the panel, and makes the payment call itself once the panel
 * has closed.
 */
#include "features/schedule/presentation/take_payment_panel.h"

#include "core/forms/money_input_field.h"
#include "core/l10n/money_format.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_choice_tile.h"
#include "core/widgets/desk_switch.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/appointments/application/appointment_actions.h"
#include "features/appointments/application/front_desk_providers.h"
#include "features/patients/application/patient_credit_providers.h"
#include "features/schedule/application/appointment_panel_providers.h"
#include "features/schedule/appointment_panel_texts.h"
#include "features/schedule/booking_time_texts.h"
#include "features/schedule/domain/appointment_panel_rules.h"
#include "features/schedule/presentation/appt_dialog_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <iterator>

namespace navira {

namespace panel_texts = appointment_panel_texts;

namespace {

// The position ties a code to its glyph and its tile: index 1 is CARD_TERMINAL, the card glyph and
// m_tiles[1]. Change this list and the glyph list together.
const char *const kCounterMethods[] = {"CASH", "CARD_TERMINAL", "TRANSFER"};

QLabel *paymentLine(QWidget *parent)
{
    QLabel *label = deskPlainLabel(QString(),
                                   deskStyleAt(AppTheme::current().bodySmall, 12),
                                   DeskColors(parent).deskTextMuted(),
                                   parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

TakePaymentPanel::TakePaymentPanel(state::ProviderContainer &container,
                                   qint64 amountDue,
                                   std::optional<qint64> creditBalance,
                                   QWidget *parent)
    : DeskOverlayScreen(container, parent)
    , m_state(initialTakePaymentState(amountDue, creditBalance))
{
    const DeskColors colors(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The credit box.
    m_creditBox = new QWidget(this);
    auto *credit = new QVBoxLayout(m_creditBox);
    credit->setContentsMargins(12, 10, 12, 10);
    auto *creditHead = new QHBoxLayout;
    m_creditTitle = paymentLine(m_creditBox);
    creditHead->addWidget(m_creditTitle, 1);
    m_switch = new DeskSwitch(m_creditBox);
    m_switch->setCheckable(true);
    m_switch->setAccessibleName(panel_texts::kCreditBalance);
    // Stores only the wish. refresh() then sets the switch to the derived useCredit, which may
    // differ from what was clicked.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.creditSwitch = on;
        refresh();
    });
    creditHead->addWidget(m_switch);
    credit->addLayout(creditHead);
    m_creditLine = paymentLine(m_creditBox);
    credit->addWidget(m_creditLine);
    m_creditNote = paymentLine(m_creditBox);
    m_creditNote->setText(panel_texts::kCreditOnlineNote);
    credit->addWidget(m_creditNote);
    m_creditBox->setObjectName(QStringLiteral("takePaymentCredit"));
    m_creditBox->setStyleSheet(
        QStringLiteral("#takePaymentCredit { background: %1; border-radius: 8px; }")
            .arg(colors.deskAccentBg().name(QColor::HexArgb)));
    column->addWidget(m_creditBox);

    // The method tiles.
    m_methodBox = new QWidget(this);
    auto *methods = new QVBoxLayout(m_methodBox);
    methods->setContentsMargins(0, 0, 0, 0);
    // The label is made without a parent; Qt gives it one when it is added to a layout that
    // belongs to a widget.
    methods->addWidget(new ApptFieldLabel(panel_texts::kMethod, true));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    const NvGlyphId glyphs[] = {NvGlyphId::Cash, NvGlyphId::Card, NvGlyphId::Bank};
    for (std::size_t i = 0; i < std::size(kCounterMethods); ++i) {
        const QString code = QString::fromLatin1(kCounterMethods[i]);
        auto *tile = new DeskChoiceTile(glyphs[i], appointmentPaymentMethodLabel(code));
        // Clicking the tile that is already chosen keeps it chosen, because refresh() sets the
        // checked marks from m_state.method and not from the click.
        connect(tile, &QAbstractButton::clicked, this, [this, code] {
            m_state.method = code;
            refresh();
        });
        m_tiles.push_back(tile);
        tiles->addWidget(hostedGlyphButton(tile), 1);
    }
    methods->addLayout(tiles);
    column->addWidget(m_methodBox);

    // The amount.
    m_amountBox = new QWidget(this);
    auto *amount = new QVBoxLayout(m_amountBox);
    amount->setContentsMargins(0, 0, 0, 0);
    amount->addWidget(new ApptFieldLabel(panel_texts::kAmount, true));
    m_amount = new MoneyInputField(QString(), m_amountBox);
    m_amount->input()->setAccessibleName(panel_texts::kAmount);
    // Filled before the change handler is attached, so this first value cannot reach refresh()
    // while m_fullChip, m_summary and m_submit do not exist yet.
    m_amount->setAmount(m_state.amountDue);
    m_amount->setOnChanged([this](qint64 typed) {
        // Anything below 1 is stored as empty text, so a typed 0 counts as no amount, while 250000
        // is stored as "250000".
        m_state.amountText = typed >= 1 ? QString::number(typed) : QString();
        refresh();
    });
    connect(m_amount->input(), &QLineEdit::returnPressed, this, [this] { submit(); });
    amount->addWidget(m_amount);
    m_amountLine = paymentLine(m_amountBox);
    // Its colour tells an error; a style sheet's polish (the panel it opens in) puts back the
    // palette the line was first polished with, so the colour is given again after one.
    m_amountLine->installEventFilter(this);
    amount->addWidget(m_amountLine);
    QLabel *full = paymentLine(m_amountBox);
    full->setText(panel_texts::kCounterMustBeFull);
    amount->addWidget(full);
    auto *chip = new ApptChoiceChip(
        panel_texts::kFullAmountChip + MoneyFormat::toman(m_state.amountDue), false, m_amountBox);
    // Sets both the field and the state, so the result does not depend on whether setAmount calls
    // the change handler.
    connect(chip, &QAbstractButton::clicked, this, [this] {
        m_amount->setAmount(m_state.amountDue);
        m_state.amountText = QString::number(m_state.amountDue);
        refresh();
    });
    m_fullChip = chip;
    amount->addWidget(chip, 0, Qt::AlignLeading);
    column->addWidget(m_amountBox);

    // The note.
    column->addWidget(new ApptFieldLabel(panel_texts::kNote, false, true));
    m_note = new QLineEdit(this);
    apptInputDecoration(m_note, QString());
    // The note is stored without a refresh: it is in the state when submit() runs, but typing it
    // redraws nothing.
    connect(m_note, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.noteText = text;
    });
    column->addWidget(m_note);

    m_summary = paymentLine(this);
    column->addWidget(m_summary);
    column->addStretch(1);

    // The footer.
    m_footer = new QWidget;
    // The footer is not added to the column. The opener hands it over through the slide-over
    // options, which is why it starts without a parent.
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->addStretch(1);
    m_cancel = deskButton(booking_time_texts::kCancel, DeskButtonKind::text, m_footer);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    footer->addWidget(m_cancel);
    m_submit = new DeskFilledButton(takePaymentSubmitLabel(m_state.amountDue), m_footer);
    m_submit->setColors(colors.deskAccent(), colors.deskSurface());
    connect(m_submit, &QAbstractButton::clicked, this, [this] { submit(); });
    footer->addWidget(m_submit);

    // Focus given to the panel goes to the amount field, so typing can start there.
    setFocusProxy(m_amount);
    // Must come after the widgets are built, since refresh() touches nearly all of them, including
    // the button in the footer.
    refresh();
    // The credit box, its lines and the submit button were coloured for the theme the panel
    // opened in: a live switch recolours them (light lines stayed on the light box).
    deskFollowTheme(this, [this, full] {
        // The colours are read again here, as those of the constructor belong to the theme in use
        // when the panel was built.
        const DeskColors now(this);
        m_creditBox->setStyleSheet(
            QStringLiteral("#takePaymentCredit { background: %1; border-radius: 8px; }")
                .arg(now.deskAccentBg().name(QColor::HexArgb)));
        // m_amountLine is left out on purpose: its colour depends on whether it tells an error,
        // and the refresh() at the end sets it.
        for (QLabel *line : {m_creditTitle, m_creditLine, m_creditNote, full, m_summary})
            deskStyleLabel(
                line, deskStyleAt(AppTheme::current().bodySmall, 12), now.deskTextMuted());
        m_submit->setColors(now.deskAccent(), now.deskSurface());
        refresh();
    });
}

QLineEdit *TakePaymentPanel::amountField() const
{
    return m_amount->input();
}

void TakePaymentPanel::refresh()
{
    const DeskColors colors(this);
    // The derived values are worked out anew on each call and not kept, so they cannot lag behind
    // m_state.
    const TakePaymentDerived d = deriveTakePayment(m_state);
    const qint64 balance = m_state.creditBalance.value_or(0);
    // A missing balance counts as zero, so the box shows only for a known credit above zero.
    m_creditBox->setVisible(balance > 0);
    m_creditTitle->setText(panel_texts::kCreditBalance + MoneyFormat::toman(balance));
    {
        // Without the blocker, setChecked would emit toggled, whose handler would overwrite the
        // person's wish in creditSwitch with the derived value and call refresh() again.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(d.useCredit);
    }
    m_creditLine->setText(takePaymentCreditLine(m_state));
    m_creditNote->setVisible(d.useCredit);
    // When credit covers the whole sum nothing is left to pay at the counter, so no method is
    // asked for.
    m_methodBox->setVisible(!d.creditCoversAll);
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChecked(m_state.method == QLatin1String(kCounterMethods[i]));
    // With credit in use the amount cannot be typed; the box returns when the switch is turned
    // off.
    m_amountBox->setVisible(!d.useCredit);
    bool isError = false;
    const std::optional<QString> line = takePaymentAmountLine(m_state, &isError);
    m_amountLine->setText(line.value_or(QString()));
    deskStyleLabel(m_amountLine,
                   deskStyleAt(AppTheme::current().bodySmall, 12),
                   isError ? colors.deskDanger() : colors.deskTextMuted());
    // The chip is offered only when it would change something: with 300000 due it shows at 200000
    // typed and hides at 300000.
    m_fullChip->setVisible(m_state.amountDue >= 1 && d.amountTyped != m_state.amountDue);
    const QString summary = takePaymentSummary(m_state);
    m_summary->setText(summary);
    m_summary->setVisible(!summary.isEmpty());
    m_submit->setEnabled(d.canSubmit);
}

bool TakePaymentPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The call is queued so that the colour is set after the style change has been handled, not in
    // the middle of it. With this as its context, Qt drops the call if the panel is destroyed
    // first.
    if (watched == m_amountLine && event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    // The event is only observed here and goes on to the base class.
    return DeskOverlayScreen::eventFilter(watched, event);
}

void TakePaymentPanel::submit()
{
    // The Return key gets here too, and a disabled submit button does not stop it, so the state is
    // checked again; an incomplete one does nothing and the panel stays open.
    const std::optional<TakePaymentInput> input = takePaymentSubmission(m_state);
    if (!input)
        return;
    *m_result = input;
    // Closing comes after the result is stored, because the opener reads it as soon as the panel
    // has closed.
    closeOverlay(true);
}

QCoro::Task<bool> openApptTakePaymentDrawer(QWidget *context,
                                            state::ProviderContainer &container,
                                            QString appointmentId)
{
    const QPointer<QWidget> view(context);
    const auto repository = container.read(appointmentPanelRepositoryProvider);
    // An unknown id ends the flow without a message, as does a calling widget that vanished during
    // the load.
    const std::optional<db::Appointment> row = co_await repository->appointment(appointmentId);
    if (!row || !view)
        co_return false;
    // A reason means that this appointment takes no payment: it is shown as information and no
    // panel is built.
    if (const std::optional<QString> reason = appointmentUnpayableReason(*row)) {
        DeskToast::show(view, *reason, DeskToastVariant::info);
        co_return false;
    }
    const qint64 due = appointmentAmountDue(*row);
    std::optional<qint64> balance;
    // Without a patient there is no credit to read; the balance stays unset and the panel hides
    // its credit box.
    if (row->patientId && !row->patientId->isEmpty()) {
        const PatientCreditReader readCredit = container.read(patientCreditReaderProvider);
        balance = co_await readCredit(*row->patientId);
        if (!view)
            co_return false;
    }
    auto *panel = new TakePaymentPanel(container, due, balance);
    // Taken before the panel is shown, so the answer can be read afterwards without touching the
    // panel.
    const auto result = panel->result();
    DeskSlideoverOptions options;
    options.footer = panel->footer();
    const QString name = row->patientDisplayName && !row->patientDisplayName->trimmed().isEmpty()
                             ? row->patientDisplayName->trimmed()
                             : panel_texts::kPatientFallback;
    co_await panel->showPanel(view, panel_texts::kTakePaymentTitle + name, options);
    // An empty result means the panel was closed without submitting. If the calling widget is
    // gone, nothing is recorded even when an input was submitted.
    if (!*result || !view)
        co_return false;
    const TakePaymentInput input = **result;
    // Read before the payment starts, so the mark lies before any toast shown while it runs;
    // confirm() receives it below.
    const int since = DeskToastController::lastId();
    try {
        const auto actions = container.read(appointmentActionsProvider);
        // Below 1 there is no credit part, and the plain payment call is enough.
        if (input.creditAmount < 1)
            co_await actions->recordPayment(input.amount, appointmentId, input.method, input.note);
        else {
            // One call carries the counter amount and the credit amount together. The credit
            // provider is refreshed only afterwards, and only if it has already been created, so
            // no balance is loaded that nobody asked for.
            co_await actions->recordCreditPayment(
                input.amount, appointmentId, input.creditAmount, input.method, input.note);
            // Whoever shows the patient's credit (the patient panel) reads the new balance.
            if (const auto credit = patientCreditProvider(row->patientId.value_or(QString()));
                container.isCreated(credit))
                container.notifier(credit).refresh();
        }
    } catch (...) {
        if (view)
            DeskSaveToast::showFailure(view, std::current_exception(), panel_texts::kPaymentFailed);
        // False tells the caller that no payment was confirmed, whether or not the toast could be
        // shown.
        co_return false;
    }
    if (view) {
        refreshScheduleProviders(container);
        DeskSaveToast::confirm(view, since, panel_texts::kPaymentSaved);
    }
    // True even when the calling widget has gone by now, because the payment has been recorded;
    // only the refresh and the confirmation are left out.
    co_return true;
}

}  // namespace navira
