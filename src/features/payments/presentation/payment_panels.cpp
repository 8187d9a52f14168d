/*
 * Builds the two side panels of a payment, its details and its printable receipt, on one base that
 * reads the payment and the clinic and keeps them as one view value. bind() has to run after
 * construction: it renders the first values and then listens, and each change passes through
 * render() into the subclass's rebuild(), which makes the whole body anew. Shared helpers turn a
 * loading, failed or missing payment into a ring or one line of text. The functions at the end
 * create a panel, bind it and wait on its slide-over; the detail panel's print button opens the
 * receipt panel.
 */
#include "features/payments/presentation/payment_panels.h"

#include "core/db/local_database_providers.h"
#include "core/errors/desk_error_message.h"
#include "core/l10n/bidi_text.h"
#include "core/l10n/money_format.h"
#include "core/l10n/money_words.h"
#include "core/l10n/persian_numerals.h"
#include "core/printing/print_providers.h"
#include "core/screen/desk_feature_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/time/clinic_time_providers.h"
#include "core/time/persian_date_time.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_confirm.h"
#include "core/widgets/desk_progress_ring.h"
#include "core/widgets/desk_skeleton.h"
#include "core/widgets/desk_toast.h"
#include "core/widgets/nv_host.h"
#include "features/payments/application/payment_providers.h"
#include "features/payments/domain/payment_printouts.h"
#include "features/payments/payments_texts.h"
#include "features/payments/presentation/payment_columns.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace navira {

namespace {

// Keeps a label's lines at the far end of its own direction, the end the reading stops at,
// whatever the direction of its text (a clinic named in Latin letters too). An absolute
// alignment does not turn with the direction, so it is set again when the label's direction
// changes: a receipt built before the panel stood in the right-to-left desk otherwise kept the
// end of a left-to-right widget.
class FarEndOfLine : public QObject
{
public:
    // Applies the alignment once straight away, then leaves later changes of direction to the
    // filter. The label is the filter's parent, so the filter is deleted together with it.
    static void keep(QLabel *label)
    {
        label->installEventFilter(new FarEndOfLine(label));
        apply(label);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes before the label is first shown, which catches a direction settled between
        // building and showing. The cast holds because keep() installs the filter on labels only.
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Polish)
            apply(static_cast<QLabel *>(watched));
        // The event is only observed: the base returns false, so the label still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    using QObject::QObject;
    static void apply(QLabel *label)
    {
        // Without AlignAbsolute Qt would mirror AlignLeft in a right-to-left label and put the
        // text at the right, where reading starts. With it, a right-to-left label ends at the left
        // edge and a left-to-right one at the right edge.
        label->setAlignment(
            Qt::AlignAbsolute | Qt::AlignVCenter
            | (label->layoutDirection() == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight));
    }
};

QString panelText(const char *text)
{
    return QString::fromUtf8(text);
}

QLabel *panelLabel(const QString &text,
                   int size,
                   int weight,
                   const QColor &color,
                   QWidget *parent,
                   bool ltr = false)
{
    // The style starts from the theme's current body font, so a label keeps the look of the moment
    // it was made; a theme switch reaches it only through a rebuild.
    QLabel *label = deskPlainLabel(
        text, deskStyleAt(AppTheme::current().bodyMedium, size, weight), color, parent);
    label->setWordWrap(true);
    // Digits and isolates would otherwise pull a line to the left edge of a right-to-left panel.
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // The leading edge follows the label's own direction, so this moves the line to the left edge
    // as well as setting its reading order. Callers that want it centred set the alignment again
    // afterwards.
    if (ltr)
        label->setLayoutDirection(Qt::LeftToRight);
    return label;
}

// A tracking code is copied and read out as it stands: its own digits, isolated in its own
// order inside the right-to-left line.
QString trackingCodeLine(const QString &code)
{
    return panelText(payments_texts::kTrackingCode) + BidiText::ltr(code);
}

// Collects the visible words under a widget. findChildren goes down through nested widgets, so
// text inside cards is included, and the result follows the object tree rather than positions on
// the screen. A null `content`, as before the first render, gives an empty list.
QStringList labelTexts(const QWidget *content)
{
    QStringList texts;
    if (!content)
        return texts;
    for (const QObject *child : content->findChildren<QObject *>()) {
        if (const auto *label = qobject_cast<const QLabel *>(child)) {
            if (!label->text().isEmpty())
                texts << label->text();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(child)) {
            if (!button->text().isEmpty())
                texts << button->text();
        } else if (const auto *badge = qobject_cast<const DeskBadge *>(child)) {
            // DeskBadge is asked for its look because it is neither a QLabel nor a button to the
            // casts above; its label is added even when empty.
            texts << badge->look().label;
        }
    }
    return texts;
}

// Says how much of the payment became credit; an empty result means there is nothing to say, and
// the caller adds no label. With an amount of 1000 and a credit of 1000 the sentence for the whole
// is used. With a credit of 300 the line names 300 as credit and the other 700 next to the
// payment's method.
QString detailCreditLine(const PaymentListItem &item, const QString &currency)
{
    if (item.creditAmount <= 0)
        return {};
    if (item.creditAmount == item.amount)
        return panelText(payments_texts::kDetailCreditWhole);
    return panelText(payments_texts::kDetailCreditStart)
           + MoneyFormat::format(item.creditAmount, currency)
           + panelText(payments_texts::kDetailCreditMiddle)
           + MoneyFormat::format(item.amount - item.creditAmount, currency) + QLatin1Char(' ')
           + paymentMethodLabel(item.method) + panelText(payments_texts::kDetailCreditEnd);
}

// Loading, failed, missing, or the item.
const PaymentListItem *panelState(const PaymentPanelView &view,
                                  QVBoxLayout *column,
                                  QWidget *content,
                                  const char *failed,
                                  const char *missing,
                                  bool ringWhileLoading)
{
    const DeskColors colors(content);
    const auto &payment = view.payment;
    // The error is shown only when there is no value to fall back on: a payment already read stays
    // on the panel when a later read fails.
    if (payment.hasError() && !payment.value()) {
        column->addWidget(panelLabel(panelText(failed), 14, 500, colors.deskDanger(), content));
        return nullptr;
    }
    // No value and no error means that the read is still under way.
    if (!payment.value()) {
        if (ringWhileLoading) {
            column->addWidget(new DeskProgressRing(28, 3, content), 0, Qt::AlignHCenter);
        } else {
            column->addWidget(panelLabel(panelText(payments_texts::kReceiptLoading),
                                         14,
                                         500,
                                         colors.deskTextMuted(),
                                         content));
        }
        return nullptr;
    }
    // The value is itself an optional. Here the read has finished and its optional is empty, so
    // there is no such payment.
    if (!*payment.value()) {
        column->addWidget(panelLabel(panelText(missing), 14, 500, colors.deskTextMuted(), content));
        return nullptr;
    }
    // The pointer leads into the view that was passed in, which for both panels is m_view. It
    // holds only until render() stores the next view, so handlers that run later must copy what
    // they need from the item.
    return &**payment.value();
}

void addSectionTitle(QVBoxLayout *column, const char *title, QWidget *content)
{
    const DeskColors colors(content);
    column->addWidget(panelLabel(panelText(title), 13, 700, colors.deskTextStrong(), content));
}

}  // namespace

PaymentPanelScreen::PaymentPanelScreen(state::ProviderContainer &container,
                                       QString paymentId,
                                       QWidget *parent)
    : DeskOverlayScreen(container, parent), m_id(std::move(paymentId))
{
    m_body = new QVBoxLayout(this);
    m_body->setContentsMargins(20, 16, 20, 16);
    m_body->setSpacing(0);
    // The body took the colours of the theme it was built in: a live switch builds it again.
    deskFollowTheme(this, [this] {
        // Before the first render there is nothing to redraw, and bind() will draw in the theme of
        // that moment. Afterwards rebuild() is called directly, because render() would drop a view
        // that has not changed.
        if (m_rendered)
            rebuild();
    });
}

// Kept apart from the constructor because render() ends in the subclass's rebuild(), and a virtual
// call from the base constructor would not reach it. The first values are read and drawn before
// the listeners are set, so the panel has a body from the start.
void PaymentPanelScreen::bind()
{
    PaymentPanelView view;
    view.payment = container().read(paymentByIdProvider(m_id));
    // While the clinic has no value yet, the view keeps its default one; the listener below fills
    // in the name and the currency when they arrive.
    if (const auto *clinic = container().read(paymentClinicContextProvider).value())
        view.clinic = *clinic;
    // The time is stored in the view rather than read while drawing, so a rebuild for a theme
    // switch shows the same moment on the receipt as before.
    view.now = container().read(clockProvider)->now();
    render(view);
    listen(paymentByIdProvider(m_id), [this](const auto &next) {
        // Starting from a copy of the last view keeps the clinic as it was; only the payment and
        // the time are replaced.
        PaymentPanelView changed = m_view;
        changed.payment = next;
        changed.now = container().read(clockProvider)->now();
        render(changed);
    });
    listen(paymentClinicContextProvider, [this](const auto &next) {
        // A clinic read that is loading or has failed without a value leaves the last known name
        // and currency in place.
        if (!next.value())
            return;
        PaymentPanelView changed = m_view;
        changed.clinic = *next.value();
        render(changed);
    });
}

// Draws a view unless it equals the one on screen. Skipping an equal view keeps the present
// widgets, together with states such as a button disabled by a click. m_rendered lets the first
// view through even when it equals the default one.
void PaymentPanelScreen::render(const PaymentPanelView &view)
{
    if (m_rendered && view == m_view)
        return;
    m_rendered = true;
    // Stored before rebuild(), which takes no argument and reads everything from m_view.
    m_view = view;
    rebuild();
}

QStringList PaymentPanelScreen::shownTexts() const
{
    return labelTexts(m_content);
}

QVBoxLayout *PaymentPanelScreen::freshBody()
{
    // The widgets of the last render go; a new content widget takes their place.
    if (m_content) {
        m_body->removeWidget(m_content);
        // Deleted later, not at once, because a rebuild can be reached from a handler of a button
        // that sits in this very content. Pointers that a subclass keeps into the old content must
        // be renewed or cleared by its rebuild().
        m_content->deleteLater();
    }
    // One widget holds everything a render makes, so the next render can drop it in a single step.
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_body->addWidget(m_content);
    return column;
}

PaymentDetailPanel::PaymentDetailPanel(state::ProviderContainer &container,
                                       QString paymentId,
                                       QWidget *parent)
    : PaymentPanelScreen(container, std::move(paymentId), parent)
{}

void PaymentDetailPanel::rebuild()
{
    QVBoxLayout *column = freshBody();
    // These three pointed into the content that has just been dropped. They stay null when the
    // payment cannot be shown, and the last two also when it has no such link.
    m_print = nullptr;
    m_appointment = nullptr;
    m_patient = nullptr;
    const PaymentListItem *item = panelState(m_view,
                                             column,
                                             m_content,
                                             payments_texts::kDetailFailed,
                                             payments_texts::kDetailMissing,
                                             true);
    if (!item) {
        // panelState has already put its ring or message into the column; the stretch holds it at
        // the top.
        column->addStretch(1);
        return;
    }
    const DeskColors colors(this);
    const QString currency = m_view.clinic.currency;

    column->addWidget(panelLabel(panelText(payments_texts::kIdentifierPrefix)
                                     + item->reference.value_or(panelText(payments_texts::kNone)),
                                 13,
                                 600,
                                 colors.deskTextLabel(),
                                 m_content));
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new DeskBadge(paymentSaveBadge(item->saveState, this), m_content));
    badges->addWidget(
        new DeskBadge(paymentMethodBadge(item->displayMethod(), true, this), m_content));
    // The stretch takes up the rest of the row, so the badges keep their own width at its start.
    badges->addStretch(1);
    column->addLayout(badges);

    auto *amountBox = new QWidget(m_content);
    auto *amountColumn = new QVBoxLayout(amountBox);
    amountColumn->setContentsMargins(0, 0, 0, 0);
    amountColumn->addWidget(panelLabel(
        panelText(payments_texts::kAmountCaption), 12, 500, colors.deskTextMuted(), amountBox));
    amountColumn->addWidget(panelLabel(MoneyFormat::format(item->amount, currency),
                                       26,
                                       800,
                                       colors.deskTextStrong(),
                                       amountBox,
                                       true));
    if (const QString credit = detailCreditLine(*item, currency); !credit.isEmpty())
        amountColumn->addWidget(panelLabel(credit, 12, 500, colors.deskTextMuted(), amountBox));
    column->addWidget(new DeskCard(amountBox, QMargins(16, 12, 16, 12), std::nullopt, m_content));

    addSectionTitle(column, payments_texts::kAllocation, m_content);
    // Whom the payment was taken from, even when it belongs to a visit: money to return goes back
    // to them, and the visit may have left the mirror.
    if (item->patientName && (item->appointmentId || item->invoiceId)) {
        // With neither a visit nor an invoice, the last branch below names the patient, so this
        // condition keeps the name from being shown twice.
        m_patient = panelLabel(panelText(payments_texts::kPatientPrefix) + *item->patientName,
                               13,
                               500,
                               colors.deskTextBody(),
                               m_content);
        column->addWidget(m_patient);
    }
    // The visit comes before the invoice: a payment that has both shows the link to the
    // appointment and not the invoice line.
    if (item->appointmentId) {
        auto *link = new DeskGlyphButton(
            NvGlyphId::Calendar, panelText(payments_texts::kLinkedToAppointment), 16, m_content);
        link->setColor(colors.deskAccent());
        m_appointment = link;
        // Copied for the handler, since `item` points into m_view and a later render may replace
        // it before the click.
        const QString appointmentId = *item->appointmentId;
        connect(link, &QAbstractButton::clicked, this, [this, appointmentId] {
            // Without a registry the click does nothing.
            if (const auto registry = container().read(deskFeatureRegistryProvider))
                registry->openRecord(DeskRecordKind::appointment, container(), this, appointmentId);
        });
        column->addWidget(hostedGlyphButton(link), 0, Qt::AlignLeading);
    } else if (item->invoiceId) {
        column->addWidget(panelLabel(panelText(payments_texts::kLinkedToInvoice),
                                     13,
                                     500,
                                     colors.deskTextBody(),
                                     m_content));
    } else {
        // A payment tied to neither a visit nor an invoice belongs to the patient directly; if the
        // name is unknown too, a general wording stands in for it.
        const QString patient = item->patientName
                                    ? panelText(payments_texts::kPatientPrefix) + *item->patientName
                                    : panelText(payments_texts::kLinkedPatient);
        column->addWidget(panelLabel(patient, 13, 500, colors.deskTextBody(), m_content));
    }

    addSectionTitle(column, payments_texts::kStatusChanges, m_content);
    column->addWidget(panelLabel(panelText(payments_texts::kReceivedAtPrefix)
                                     + PersianDateTime::jalaliDateTimeIsolated(item->receivedAt),
                                 12,
                                 500,
                                 colors.deskTextBody(),
                                 m_content));
    if (item->receivedByName) {
        column->addWidget(
            panelLabel(panelText(payments_texts::kReceiverPrefix) + *item->receivedByName,
                       12,
                       500,
                       colors.deskTextBody(),
                       m_content));
    }
    if (!item->saveState.detail.isEmpty()) {
        column->addWidget(
            panelLabel(item->saveState.detail, 12, 500, colors.deskTextBody(), m_content));
    }
    if (item->note) {
        addSectionTitle(column, payments_texts::kNoteSection, m_content);
        column->addWidget(panelLabel(*item->note, 12, 500, colors.deskTextBody(), m_content));
    }
    addSectionTitle(column, payments_texts::kProofSection, m_content);
    // Either the tracking code or the card digits are enough for the proof card; the muted line
    // appears only when both are absent.
    if (!item->referenceCode && !item->cardLastFour) {
        column->addWidget(panelLabel(
            panelText(payments_texts::kNoProof), 12, 500, colors.deskTextMuted(), m_content));
    } else {
        auto *proof = new QWidget(m_content);
        auto *proofColumn = new QVBoxLayout(proof);
        proofColumn->setContentsMargins(0, 0, 0, 0);
        if (item->referenceCode) {
            proofColumn->addWidget(panelLabel(
                trackingCodeLine(*item->referenceCode), 12, 500, colors.deskTextBody(), proof));
        }
        if (item->cardLastFour) {
            // Unlike the tracking code, which keeps its own digits, the card digits are turned
            // into Persian ones, and the whole line is laid out left to right.
            proofColumn->addWidget(panelLabel(panelText(payments_texts::kCardPrefix)
                                                  + PersianNumerals::toPersian(*item->cardLastFour),
                                              12,
                                              500,
                                              colors.deskTextBody(),
                                              proof,
                                              true));
        }
        column->addWidget(
            new DeskCard(proof, QMargins(12, 8, 12, 8), colors.deskSurfaceSubtle(), m_content));
    }
    // Pushes the row of actions to the bottom when the panel is taller than its text.
    column->addStretch(1);

    auto *actions = new QHBoxLayout;
    // isFinal() chooses the wording and canPrint() decides whether the button works; the two are
    // asked separately, so a provisional payment can be printable too.
    m_print = deskButton(panelText(item->isFinal() ? payments_texts::kPrintReceipt
                                                   : payments_texts::kPrintProvisional),
                         DeskButtonKind::outlined,
                         m_content);
    m_print->setEnabled(item->canPrint());
    const QString id = item->id;
    connect(m_print, &QAbstractButton::clicked, this, [this, id] {
        // The receipt opens as a panel of its own, with this panel as its context.
        run(openPaymentReceipt(container(), this, id));
    });
    auto *close = deskButton(panelText(payments_texts::kClose), DeskButtonKind::text, m_content);
    connect(close, &QAbstractButton::clicked, this, [this] { closeOverlay(); });
    actions->addWidget(m_print);
    m_markReturned = nullptr;
    // Marking goes by the client action's id, so a payment to return that has no such id gets no
    // button.
    if (item->saveState.kind == PaymentSaveKind::toReturn && item->clientActionId) {
        m_markReturned = deskButton(
            panelText(payments_texts::kMarkReturned), DeskButtonKind::filled, m_content);
        m_markReturned->setAccessibleName(panelText(payments_texts::kMarkReturned));
        const QString action = *item->clientActionId;
        // The payment leaves the list once marked, and nothing brings it back: the receptionist
        // confirms it, on a dialog that opens on «انصراف», naming whom and how much.
        DeskConfirmOptions confirm;
        confirm.description = panelText(payments_texts::kMarkReturnedDescription);
        confirm.tone = DeskConfirmTone::danger;
        if (item->patientName)
            confirm.details.push_back(
                {panelText(payments_texts::kMarkReturnedPatient), *item->patientName});
        confirm.details.push_back({panelText(payments_texts::kMarkReturnedAmount),
                                   MoneyFormat::format(item->amount, currency)});
        // The options are captured by value: the dialog names the patient and the amount that were
        // on the panel when the button was made.
        connect(m_markReturned, &QAbstractButton::clicked, this, [this, action, confirm] {
            // Disabled before the dialog opens, so a second click cannot start a second
            // confirmation.
            m_markReturned->setEnabled(false);
            run(DeskConfirm::show(this,
                                  panelText(payments_texts::kMarkReturned),
                                  panelText(payments_texts::kMarkReturnedTitle),
                                  confirm),
                [this, action](bool confirmed) {
                    if (!confirmed) {
                        // Only a refusal gives the button back. After a confirmation it stays
                        // disabled while the marking runs, and the panel closes at the end.
                        m_markReturned->setEnabled(true);
                        return;
                    }
                    run(markPaymentMoneyReturned(container().read(paymentMirrorRepositoryProvider),
                                                 container().read(db::localDatabaseProvider),
                                                 container().read(clockProvider),
                                                 action),
                        [this](bool marked) {
                            // The toast is given the window and not this panel, because the panel
                            // closes right after it. That happens on failure as well, so the toast
                            // is what tells the two outcomes apart.
                            DeskToast::show(
                                window(),
                                panelText(marked ? payments_texts::kMarkedReturned
                                                 : payments_texts::kMarkReturnedFailed),
                                marked ? DeskToastVariant::success : DeskToastVariant::error);
                            closeOverlay();
                        });
                });
        });
        actions->addWidget(m_markReturned);
    }
    actions->addStretch(1);
    actions->addWidget(close);
    column->addLayout(actions);
}

PaymentReceiptPanel::PaymentReceiptPanel(state::ProviderContainer &container,
                                         QString paymentId,
                                         QWidget *parent)
    : PaymentPanelScreen(container, std::move(paymentId), parent)
{
    // Made without a parent: it is handed to the side panel through the options in
    // openPaymentReceipt, and until then the destructor below answers for it.
    m_footer = new QWidget;
    // Made before the panel takes it: the desk reads right to left.
    m_footer->setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout(m_footer);
    row->setContentsMargins(20, 8, 20, 8);
    m_print = deskButton(panelText(payments_texts::kPrint), DeskButtonKind::outlined, m_footer);
    // Stays disabled until rebuild() finds a payment that can be printed.
    m_print->setEnabled(false);
    row->addWidget(m_print);
    row->addStretch(1);
    // With `this` as the context, the connection ends with the panel even if the footer outlives
    // it.
    connect(m_print, &QAbstractButton::clicked, this, [this] { print(); });
}

// The null test covers a footer whose new owner has already deleted it, and the parent test one
// that still belongs to somebody else.
PaymentReceiptPanel::~PaymentReceiptPanel()
{
    // A footer that no side panel took is still ours.
    if (m_footer && !m_footer->parent())
        delete m_footer.data();
}

void PaymentReceiptPanel::rebuild()
{
    QVBoxLayout *column = freshBody();
    const PaymentListItem *item = panelState(m_view,
                                             column,
                                             m_content,
                                             payments_texts::kReceiptFailed,
                                             payments_texts::kReceiptMissing,
                                             false);
    // The button lives in the footer, outside the content that is replaced, so each rebuild has to
    // set its state, also back to disabled when there is no item.
    m_print->setEnabled(item && item->canPrint());
    if (item && item->saveState.kind == PaymentSaveKind::needsReview) {
        const DeskColors colors(this);
        column->addWidget(panelLabel(panelText(payments_texts::kReceiptNeedsReview),
                                     14,
                                     500,
                                     colors.deskDanger(),
                                     m_content));
        // From here the payment is treated like one that could not be shown: the warning stands
        // alone and no sheet is drawn.
        item = nullptr;
    }
    if (!item) {
        column->addStretch(1);
        return;
    }
    // Paper in both themes: white with dark text. Its quieter lines still read at 4.5:1 and more
    // on the white (a lighter grey such as #777 falls just short).
    const QColor ink(0x11, 0x11, 0x11);
    // The inks are fixed values instead of theme colours, since the sheet stays white in the dark
    // theme. This grey on white gives a contrast of about 7.5:1.
    const QColor muted(0x55, 0x55, 0x55);
    const QString currency = m_view.clinic.currency;
    auto *sheet = new QWidget(m_content);
    auto *paper = new QVBoxLayout(sheet);
    paper->setContentsMargins(0, 0, 0, 0);
    paper->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *titleBlock = new QVBoxLayout;
    titleBlock->addWidget(panelLabel(item->printTitle(), 17, 700, ink, sheet));
    // The moment shown is the one kept in the view; print() reads the clock again for the paper
    // itself.
    titleBlock->addWidget(panelLabel(
        panelText(payments_texts::kPrintedAt) + PersianDateTime::jalaliDateTimeIsolated(m_view.now),
        11,
        500,
        muted,
        sheet));
    // The clinic and the reference stand at the far end, as on the printed page, in a block as
    // wide as the title's: sized to its text alone, a wrapped name filled the block to its edge
    // and the ink of its last letter was cut off.
    auto *referenceBlock = new QVBoxLayout;
    const auto referenceLine = [&](const QString &text) {
        QLabel *line = panelLabel(text, 11, 500, muted, sheet);
        FarEndOfLine::keep(line);
        referenceBlock->addWidget(line);
    };
    if (!m_view.clinic.clinicName.isEmpty())
        referenceLine(m_view.clinic.clinicName);
    // A final payment must have a reference, as it is read here without a check. Any other payment
    // is identified by its client action's id, or by the placeholder when it has none.
    const QString reference = item->isFinal()
                                  ? *item->reference
                                  : item->clientActionId.value_or(panelText(payments_texts::kNone));
    referenceLine(item->referenceLabel() + QStringLiteral(": ") + reference);
    // Equal stretch factors are what give the two blocks the same width.
    head->addLayout(titleBlock, 1);
    head->addLayout(referenceBlock, 1);
    paper->addLayout(head);
    auto *rule = new QFrame(sheet);
    rule->setFrameShape(QFrame::HLine);
    paper->addWidget(rule);
    for (const QString &line : {panelText(payments_texts::kAmountReceived)}) {
        QLabel *caption = panelLabel(line, 11, 500, muted, sheet);
        caption->setAlignment(Qt::AlignHCenter);
        paper->addWidget(caption);
    }
    // The figure stands without its unit, which gets a smaller line of its own below.
    QLabel *amount = panelLabel(MoneyFormat::grouped(item->amount), 26, 800, ink, sheet, true);
    // Replaces the leading alignment from panelLabel; without it, this left-to-right label would
    // sit at the left edge of the sheet.
    amount->setAlignment(Qt::AlignHCenter);
    paper->addWidget(amount);
    QLabel *unit = panelLabel(moneyUnitWord(currency), 11, 500, muted, sheet);
    unit->setAlignment(Qt::AlignHCenter);
    paper->addWidget(unit);
    // An empty sentence means there is no credit to mention, and the line is left out instead of
    // taking up space.
    if (const QString credit = paymentReceiptCreditSentence(*item, currency); !credit.isEmpty()) {
        QLabel *note = panelLabel(credit, 11, 500, muted, sheet);
        note->setAlignment(Qt::AlignHCenter);
        paper->addWidget(note);
    }
    for (const auto &[label, value] : paymentReceiptRows(*item)) {
        auto *row = new QHBoxLayout;
        QLabel *name = panelLabel(label, 12, 500, muted, sheet);
        // Each row is a layout of its own and knows nothing of the others' widths, so a fixed name
        // width is what lines up the values. The value takes the rest of the row and wraps there.
        name->setFixedWidth(130);
        row->addWidget(name);
        row->addWidget(panelLabel(value, 12, 500, ink, sheet), 1);
        paper->addLayout(row);
    }
    if (item->note) {
        paper->addWidget(panelLabel(panelText(payments_texts::kNoteSection), 12, 700, ink, sheet));
        paper->addWidget(panelLabel(*item->note, 12, 500, ink, sheet));
    }
    // Without a tracking code or card digits the section is dropped, title included, whereas the
    // detail panel says that there is no proof.
    if (item->referenceCode || item->cardLastFour) {
        paper->addWidget(panelLabel(panelText(payments_texts::kProofSection), 12, 700, ink, sheet));
        if (item->referenceCode) {
            paper->addWidget(
                panelLabel(trackingCodeLine(*item->referenceCode), 11, 500, muted, sheet));
        }
        if (item->cardLastFour) {
            paper->addWidget(panelLabel(panelText(payments_texts::kCardPrefix)
                                            + PersianNumerals::toPersian(*item->cardLastFour),
                                        11,
                                        500,
                                        muted,
                                        sheet,
                                        true));
        }
    }
    auto *bottomRule = new QFrame(sheet);
    bottomRule->setFrameShape(QFrame::HLine);
    paper->addWidget(bottomRule);
    paper->addWidget(panelLabel(item->printDisclosure(), 11, 500, muted, sheet));
    column->addWidget(new DeskCard(sheet, QMargins(24, 20, 24, 20), QColor(Qt::white), m_content));
    column->addStretch(1);
}

// Prints the payment the panel holds at the moment of the click, with a freshly read time. The
// outcome comes back through one of two callbacks, a toast that the receipt is ready or one with
// the error.
void PaymentReceiptPanel::print()
{
    // Two steps are tested before the address is taken: there must be a value, and the optional in
    // it must hold a payment.
    const PaymentListItem *item
        = m_view.payment.value() && *m_view.payment.value() ? &**m_view.payment.value() : nullptr;
    // Asked again here, so that printing depends on the payment itself and not only on the state
    // of the button.
    if (!item || !item->canPrint())
        return;
    // Copied now because the success callback runs later, when the view may hold another state of
    // the payment.
    const QString title = item->printTitle();
    run(
        printPaymentReceipt(container().read(privatePrintServiceProvider),
                            *item,
                            m_view.clinic.clinicName,
                            m_view.clinic.currency,
                            container().read(clockProvider)->now()),
        [this, title](const QString &) {
            DeskToast::notify(this,
                              QString(),
                              title + panelText(payments_texts::kReadyToPrint),
                              DeskToastVariant::success);
        },
        [this](std::exception_ptr error) {
            // If the panel was closed while the job ran, the failure is not reported, as the toast
            // would be raised on a closed panel.
            if (isClosed())
                return;
            DeskToast::notify(this,
                              deskErrorMessage(error),
                              panelText(payments_texts::kReceiptPrintFailed),
                              DeskToastVariant::error);
        });
}

QCoro::Task<> openPaymentDetailSlideover(state::ProviderContainer &container,
                                         QWidget *context,
                                         QString paymentId)
{
    auto *panel = new PaymentDetailPanel(container, std::move(paymentId));
    // Bound before it is shown, so the panel slides in with its ring, message or details already
    // in place.
    panel->bind();
    DeskSlideoverOptions options;
    options.width = 576;
    co_await panel->showPanel(context, panelText(payments_texts::kDetailTitle), options);
}

QCoro::Task<> openPaymentReceipt(state::ProviderContainer &container,
                                 QWidget *context,
                                 QString paymentId)
{
    auto *panel = new PaymentReceiptPanel(container, std::move(paymentId));
    panel->bind();
    DeskSlideoverOptions options;
    options.width = 672;
    // The print button sits in this footer and not in the panel's body, so without this line the
    // receipt would open with no button to print it.
    options.footer = panel->footer();
    co_await panel->showPanel(context, panelText(payments_texts::kPrintTitleFinal), options);
}

}  // namespace navira
