#include "core/widgets/desk_toast.h"

#include "core/errors/desk_error_message.h"
#include "core/theme/app_theme.h"
#include "core/theme/desk_colors.h"
#include "core/theme/desk_palette.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_overlay.h"
#include "core/widgets/desk_services.h"
#include "core/widgets/desk_tooltip.h"
#include "core/widgets/nv_host.h"
#include "core/widgets/nv_icon.h"
#include "core/widgets/widget_texts.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace navira {

namespace {

constexpr int kPreferredCardWidth = 360;

std::atomic<int> &toastIdCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}

DeskToneColor toastAccentOf(DeskToastVariant variant)
{
    switch (variant) {
        case DeskToastVariant::success:
            return DeskPalette::kToastSuccess;
        case DeskToastVariant::info:
            return DeskPalette::kToastInfo;
        case DeskToastVariant::warning:
            return DeskPalette::kToastWarning;
        case DeskToastVariant::error:
            break;
    }
    return DeskPalette::kToastError;
}

NvGlyphId toastGlyphOf(DeskToastVariant variant)
{
    switch (variant) {
        case DeskToastVariant::success:
            return NvGlyphId::Done;
        case DeskToastVariant::info:
            return NvGlyphId::Info;
        case DeskToastVariant::warning:
            return NvGlyphId::Warning;
        case DeskToastVariant::error:
            break;
    }
    return NvGlyphId::Alert;
}

// Two soft layers under a rounded rectangle, offset downward.
void paintToastShadow(QPainter &p, const QRectF &r, double radius)
{
    p.setPen(Qt::NoPen);
    const QColor near = QColor::fromRgba(DeskPalette::kShadowNear);
    const QColor far = QColor::fromRgba(DeskPalette::kShadowFar);
    for (int i = 4; i >= 1; --i) {
        p.setBrush(far);
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
    p.setBrush(near);
    p.drawRoundedRect(r.adjusted(-1, 0, 1, 2), radius + 1, radius + 1);
}

}  // namespace

// ---- controller ----

DeskToastController::DeskToastController(QObject *parent)
    : StateNotifier<std::vector<DeskToastData>>({}, parent)
{}

DeskToastController &DeskToastController::app()
{
    static auto *controller = new DeskToastController;
    return *controller;
}

std::chrono::milliseconds DeskToastController::defaultDuration(DeskToastVariant variant)
{
    return variant == DeskToastVariant::error ? std::chrono::milliseconds(8000)
                                              : std::chrono::milliseconds(5000);
}

int DeskToastController::show(const QString &message,
                              DeskToastVariant variant,
                              DeskToastOptions options)
{
    const int id = ++toastIdCounter();
    DeskToastData data;
    data.id = id;
    data.message = message;
    data.title = std::move(options.title);
    data.variant = variant;
    data.duration = options.duration.value_or(defaultDuration(variant));
    data.actions = std::move(options.actions);
    data.requestId = std::move(options.requestId);
    data.selectableMessage = options.selectableMessage;
    data.undoOffer = options.undoOffer;
    data.goesOnLock = options.goesOnLock;
    if (m_disposed)
        return id;
    auto next = state();
    next.push_back(std::move(data));
    setState(std::move(next));
    if (int(state().size()) > kMaxVisible)
        dismiss(state().front().id);
    return id;
}

int DeskToastController::showToast(DeskToastVariant variant,
                                   const QString &text,
                                   std::optional<DeskToastAction> action)
{
    DeskToastOptions options;
    if (action)
        options.actions.push_back(std::move(*action));
    return show(text, variant, std::move(options));
}

int DeskToastController::lastId()
{
    return toastIdCounter().load();
}

int DeskToastController::confirmAction(int since, const QString &title, std::optional<QString> line)
{
    auto next = state();
    const auto offer = std::find_if(next.rbegin(), next.rend(), [since](const DeskToastData &t) {
        return t.undoOffer && t.id > since;
    });
    if (offer == next.rend() || m_disposed) {
        DeskToastOptions options;
        options.title = title;
        options.selectableMessage = true;
        return show(line.value_or(QString()), DeskToastVariant::success, std::move(options));
    }
    // The offer keeps its id, buttons and time: only what it says grows.
    offer->title = title;
    if (line && !line->isEmpty())
        offer->message = *line + QLatin1Char('\n') + offer->message;
    const int id = offer->id;
    setState(std::move(next));
    return id;
}

void DeskToastController::dismiss(int id)
{
    if (m_disposed)
        return;
    const auto &list = state();
    if (std::none_of(list.begin(), list.end(), [id](const auto &t) { return t.id == id; }))
        return;
    auto next = list;
    std::erase_if(next, [id](const auto &t) { return t.id == id; });
    setState(std::move(next));
}

void DeskToastController::dismissForLock()
{
    if (m_disposed)
        return;
    const auto &list = state();
    if (std::none_of(list.begin(), list.end(), [](const auto &t) { return t.goesOnLock; }))
        return;
    auto next = list;
    std::erase_if(next, [](const auto &t) { return t.goesOnLock; });
    setState(std::move(next));
}

// ---- posting ----

DeskToastController &DeskToast::controllerFor(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<const DeskToastHost *>(w))
            return host->controller();
    }
    return DeskToastController::app();
}

int DeskToast::show(const QWidget *context, const QString &message, DeskToastVariant variant)
{
    return controllerFor(context).show(message, variant);
}

int DeskToast::success(const QWidget *context, const QString &message)
{
    return controllerFor(context).show(message, DeskToastVariant::success);
}

int DeskToast::error(const QWidget *context, const QString &message)
{
    return controllerFor(context).show(message, DeskToastVariant::error);
}

int DeskToast::notify(const QWidget *context,
                      const QString &message,
                      const QString &title,
                      DeskToastVariant variant,
                      std::vector<DeskToastAction> actions,
                      std::optional<QString> requestId,
                      bool selectableMessage)
{
    DeskToastOptions options;
    options.title = title;
    options.actions = std::move(actions);
    options.requestId = std::move(requestId);
    options.selectableMessage = selectableMessage;
    return controllerFor(context).show(message, variant, std::move(options));
}

int DeskSaveToast::show(const QWidget *context,
                        const QString &title,
                        std::optional<QString> displayId)
{
    DeskToastOptions options;
    options.title = title;
    options.selectableMessage = true;
    return DeskToast::controllerFor(context).show(
        displayId.value_or(QString()), DeskToastVariant::success, std::move(options));
}

int DeskSaveToast::confirm(const QWidget *context,
                           int since,
                           const QString &title,
                           std::optional<QString> displayId)
{
    return DeskToast::controllerFor(context).confirmAction(since, title, std::move(displayId));
}

int DeskSaveToast::showFailure(const QWidget *context,
                               const std::exception_ptr &error,
                               std::optional<QString> title)
{
    DeskToastOptions options;
    options.title = title.value_or(WidgetTexts::kNotSaved);
    options.requestId = requestIdOf(error);
    return DeskToast::controllerFor(context).show(
        deskErrorMessage(error), DeskToastVariant::error, std::move(options));
}

// ---- tracking-identifier row ----

ToastCopyId::ToastCopyId(const QString &requestId, QWidget *parent)
    : QWidget(parent), m_requestId(requestId)
{
    const AppThemeData &theme = AppTheme::current();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_text = new QLabel(this);
    m_text->setLayoutDirection(Qt::LeftToRight);
    m_text->setTextFormat(Qt::PlainText);
    // Isolated left to right, so the identifier keeps its order inside right-to-left text.
    const QString full = WidgetTexts::kTrackingIdPrefix + QChar(0x2066) + requestId + QChar(0x2069);
    m_text->setToolTip(deskPlainToolTip(full));
    // The bundled font's digits are of one width already (Qt 6.4 cannot ask for "tnum").
    m_text->setFont(theme.bodySmall.font());
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, DeskColors(this).deskTextMuted());
    m_text->setPalette(pal);
    m_text->setMinimumWidth(40);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_text->setProperty("deskFullText", full);
    row->addWidget(m_text, 1);
    m_button = new DeskGlyphButton(NvGlyphId::Copy, WidgetTexts::kCopy, 14, this);
    m_button->setTextStyle(theme.labelMedium);
    m_button->setColor(DeskColors(this).deskTextSubtle());
    // A toast never takes the keyboard: the focus stays where the user works.
    m_button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(hostedGlyphButton(m_button));
    connect(m_button, &QAbstractButton::clicked, this, &ToastCopyId::copy);
    m_text->setText(full);
}

void ToastCopyId::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QString full = m_text->property("deskFullText").toString();
    m_text->setText(m_text->fontMetrics().elidedText(full, Qt::ElideRight, m_text->width()));
}

ToastCopyId::~ToastCopyId()
{
    if (m_timer)
        deskTimerSource().cancel(m_timer);
}

void ToastCopyId::copy()
{
    if (!deskClipboard().setText(m_requestId))
        return;
    setCopied(true);
    if (m_timer)
        deskTimerSource().cancel(m_timer);
    QPointer<ToastCopyId> self(this);
    m_timer = deskTimerSource().singleShot(kCopiedFor, [self] {
        if (!self)
            return;
        self->m_timer = 0;
        self->setCopied(false);
    });
}

void ToastCopyId::restyle()
{
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, DeskColors(this).deskTextMuted());
    m_text->setPalette(pal);
    setCopied(m_copied);
}

void ToastCopyId::setCopied(bool copied)
{
    m_copied = copied;
    const DeskColors colors(this);
    m_button->setGlyph(copied ? NvGlyphId::Check : NvGlyphId::Copy);
    m_button->setLabel(copied ? WidgetTexts::kCopied : WidgetTexts::kCopy);
    m_button->setColor(copied ? colors.deskSuccess() : colors.deskTextSubtle());
}

namespace {
bool clickMeantBeneath(QWidget *card, const QPoint &global);
}  // namespace

// ---- card ----

DeskToastCard::DeskToastCard(const DeskToastData &data,
                             DeskToastController *controller,
                             QWidget *parent)
    : QFrame(parent), m_data(data), m_controller(controller)
{
    const AppThemeData &theme = AppTheme::current();
    const bool dark = isDarkMode(parent);
    setObjectName(QStringLiteral("desk-toast-%1").arg(data.id));
    setMinimumWidth(300);
    setMaximumWidth(400);
    setAttribute(Qt::WA_Hover);
    // A toast never takes the keyboard, neither when it appears nor when it is clicked: the
    // focus stays where the user works, so a Space or Enter meant for the page cannot press the
    // toast's undo, and the page's keys keep working while toasts come and go.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(19, 15, 15, 21);  // inside the shadow's margin
    row->setSpacing(10);
    auto *glyph = new NvIcon(toastGlyphOf(data.variant), this);
    glyph->setIconSize(20);
    glyph->setColor(accent());
    row->addWidget(glyph, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    const bool hasTitle = data.title && !data.title->trimmed().isEmpty();
    if (hasTitle) {
        m_title = new QLabel(*data.title, this);
        m_title->setWordWrap(true);
        m_title->setTextFormat(Qt::PlainText);
        deskStyleLabel(m_title, theme.titleMedium, DeskPalette::kToastTitle.pick(dark));
        column->addWidget(m_title);
    }
    if (!data.message.isEmpty()) {
        if (hasTitle)
            column->addSpacing(3);
        m_message = new QLabel(data.message, this);
        m_message->setWordWrap(true);
        m_message->setTextFormat(Qt::PlainText);
        if (data.selectableMessage) {
            m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
            m_message->setFocusPolicy(Qt::NoFocus);
        }
        deskStyleLabel(
            m_message,
            hasTitle ? theme.bodyMedium : theme.titleMedium,
            hasTitle ? DeskPalette::kToastMessage.pick(dark) : DeskPalette::kToastTitle.pick(dark));
        column->addWidget(m_message);
    }
    if (data.requestId) {
        column->addSpacing(8);
        m_copyRow = new ToastCopyId(*data.requestId, this);
        column->addWidget(m_copyRow);
    }
    if (!data.actions.empty()) {
        column->addSpacing(8);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(4);
        actions->setContentsMargins(0, 0, 0, 0);
        for (const DeskToastAction &action : data.actions) {
            auto *button = deskButton(action.label, DeskButtonKind::text, this);
            button->setFocusPolicy(Qt::NoFocus);
            button->installEventFilter(this);
            auto onPressed = action.onPressed;
            connect(button, &QPushButton::clicked, this, [this, onPressed] {
                QPointer<DeskToastCard> self(this);
                if (onPressed)
                    onPressed();
                if (self)
                    dismissSelf();
            });
            actions->addWidget(button);
            m_actionButtons.push_back(button);
        }
        actions->addStretch(1);
        column->addLayout(actions);
    }
    row->addLayout(column, 1);

    auto *close = new DeskGlyphButton(NvGlyphId::Close, QString(), 14, this);
    close->setAccessibleName(WidgetTexts::kCloseToast);
    close->setToolTip(WidgetTexts::kCloseToast);
    close->setFocusPolicy(Qt::NoFocus);
    close->setColor(DeskColors::forDarkMode(dark).deskTextMuted());
    connect(close, &QAbstractButton::clicked, this, &DeskToastCard::dismissSelf);
    m_close = close;
    row->addWidget(hostedGlyphButton(close), 0, Qt::AlignTop);

    QStringList spoken;
    if (hasTitle)
        spoken << *data.title;
    if (!data.message.isEmpty())
        spoken << data.message;
    setAccessibleName(spoken.join(QStringLiteral(". ")));

    // A theme switch while the toast shows: its texts and glyphs take the new theme's colours.
    deskFollowTheme(this, [this, glyph, close, hasTitle] {
        const bool nowDark = isDarkMode(parentWidget());
        const AppThemeData &now = AppTheme::current();
        glyph->setColor(accent());
        close->setColor(DeskColors::forDarkMode(nowDark).deskTextMuted());
        if (m_title)
            deskStyleLabel(m_title, now.titleMedium, DeskPalette::kToastTitle.pick(nowDark));
        if (m_message)
            deskStyleLabel(m_message,
                           hasTitle ? now.bodyMedium : now.titleMedium,
                           hasTitle ? DeskPalette::kToastMessage.pick(nowDark)
                                    : DeskPalette::kToastTitle.pick(nowDark));
        if (m_copyRow)
            m_copyRow->restyle();
        update();
    });

    // Neither the entrance nor the life is shortened by the reduce-motion wish: a notice must
    // stay long enough to be read.
    m_life
        = std::make_unique<DeskAnimation>([this](double) { update(); }, [this] { dismissSelf(); });
    m_life->setDurationMs(int(data.duration.count()));
}

DeskToastCard::~DeskToastCard() = default;

void DeskToastCard::retell(const DeskToastData &data)
{
    if (data.title == m_data.title && data.message == m_data.message)
        return;
    m_data.title = data.title;
    m_data.message = data.message;
    if (m_title && data.title)
        m_title->setText(*data.title);
    if (m_message)
        m_message->setText(data.message);
    QStringList spoken;
    if (m_title)
        spoken << m_title->text();
    if (m_message && !m_message->text().isEmpty())
        spoken << m_message->text();
    setAccessibleName(spoken.join(QStringLiteral(". ")));
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

QColor DeskToastCard::accent() const
{
    return toastAccentOf(m_data.variant).pick(isDarkMode(parentWidget()));
}

double DeskToastCard::lifeProgress() const
{
    return m_life->value();
}

double DeskToastCard::entryProgress() const
{
    return m_entry ? m_entry->value() : 0.0;
}

bool DeskToastCard::isLifePaused() const
{
    return m_life->isPaused();
}

void DeskToastCard::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    QPointer<DeskToastCard> self(this);
    m_entry = std::make_unique<DeskAnimation>(
        [self](double v) {
            if (!self)
                return;
            emit self->entryMoved();
            if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(self->graphicsEffect()))
                e->setOpacity(deskEaseOut(v));
        },
        [self] {
            if (self)
                self->setGraphicsEffect(nullptr);
        });
    m_entry->setDurationMs(kEntryMs);
    m_entry->forward();
    m_life->forward();
    if (underMouse())
        m_life->pause();
    QAccessibleEvent announce(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

void DeskToastCard::enterEvent(QEnterEvent *event)
{
    QFrame::enterEvent(event);
    m_life->pause();
}

void DeskToastCard::leaveEvent(QEvent *event)
{
    QFrame::leaveEvent(event);
    m_life->resume();
}

void DeskToastCard::settleAt(const QPoint &place)
{
    if (m_place == place)
        return;
    m_place = place;
    TimerSource &timers = deskTimerSource();
    m_settling = ScopedTimer(timers, timers.singleShot(kSettleMs, [] {}));
}

bool DeskToastCard::isSettling() const
{
    return m_settling.isActive();
}

bool DeskToastCard::eventFilter(QObject *watched, QEvent *event)
{
    // A press on an action while the card is settling over a control or a click area was aimed
    // at what stood there a moment ago (a block of the day grid under a card that just came):
    // it presses nothing.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (isSettling()
                && clickMeantBeneath(this,
                                     static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))
                return true;
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

void DeskToastCard::dismissSelf()
{
    if (m_controller)
        m_controller->dismiss(m_data.id);
}

void DeskToastCard::paintEvent(QPaintEvent *)
{
    const bool dark = isDarkMode(parentWidget());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(5, 3, -5, -7);
    const double radius = 8;
    paintToastShadow(p, r, radius);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, DeskPalette::kToastBackground.pick(dark));
    // The countdown bar along the bottom edge, shrinking towards the start side.
    p.save();
    p.setClipPath(shape);
    QColor bar = accent();
    bar.setAlphaF(0.55f);
    const double w = r.width() * (1 - m_life->value());
    const QRectF barRect = layoutDirection() == Qt::RightToLeft
                               ? QRectF(r.right() - w, r.bottom() - 2, w, 2)
                               : QRectF(r.left(), r.bottom() - 2, w, 2);
    p.fillRect(barRect, bar);
    p.restore();
    p.setPen(QPen(DeskPalette::kToastBorder.pick(dark), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// ---- host ----

DeskToastHost::DeskToastHost(QWidget *child, DeskToastController *controller, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_controller(controller ? controller : &DeskToastController::app())
{
    // The desk's window is made with its toast host: from then on the overlays know whether the
    // keyboard brought the focus to the widget that opens them.
    deskWatchFocusArrivals();
    if (child) {
        child->setParent(this);
        child->show();
    }
    m_connection
        = connect(m_controller.data(), &state::NotifierBase::changed, this, [this] { sync(); });
    sync();
}

DeskToastHost::~DeskToastHost()
{
    disconnect(m_connection);
    // The layer is the window's child; a host that goes before its window takes it along.
    delete m_layer.data();
}

QWidget *DeskToastHost::cardLayer()
{
    QWidget *top = window();
    if (!m_layer) {
        m_layer = new QWidget(top);
        m_layer->setObjectName(QString::fromLatin1(kCardLayerName));
    } else if (m_layer->parentWidget() != top) {
        m_layer->setParent(top);
    }
    // The cards read in the desk's direction whatever the window's: the close button at the
    // end, the glyph at the start.
    m_layer->setLayoutDirection(layoutDirection());
    return m_layer;
}

void DeskToastHost::raiseCards(QWidget *window)
{
    if (!window)
        return;
    if (auto *layer = window->findChild<QWidget *>(QString::fromLatin1(kCardLayerName),
                                                   Qt::FindDirectChildrenOnly)) {
        if (layer->isVisible())
            layer->raise();
    }
    // An overlay that opens may stand where the cards stand.
    for (DeskToastHost *host : window->findChildren<DeskToastHost *>()) {
        if (host->m_layer && !host->m_order.empty()) {
            host->choosePlacement();
            host->relayout();
        }
    }
}

std::vector<DeskToastCard *> DeskToastHost::cards() const
{
    std::vector<DeskToastCard *> out;
    for (int id : m_order) {
        if (auto card = m_cards.value(id))
            out.push_back(card);
    }
    return out;
}

DeskToastCard *DeskToastHost::card(int id) const
{
    return m_cards.value(id);
}

void DeskToastHost::sync()
{
    if (!m_controller)
        return;
    const auto &list = m_controller->state();
    std::vector<int> order;
    for (const DeskToastData &t : list)
        order.push_back(t.id);
    // A removed card disappears at once; it is deleted later, as its own timer may be the
    // caller.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (std::find(order.begin(), order.end(), it.key()) == order.end()) {
            if (it.value()) {
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = m_cards.erase(it);
        } else {
            ++it;
        }
    }
    for (const DeskToastData &t : list) {
        if (const auto shown = m_cards.value(t.id)) {
            shown->retell(t);
            continue;
        }
        auto *card = new DeskToastCard(t, m_controller, cardLayer());
        connect(card, &DeskToastCard::entryMoved, this, &DeskToastHost::relayout);
        m_cards.insert(t.id, card);
    }
    m_order = std::move(order);
    m_keepClear.clear();
    if (m_child && !m_order.empty()) {
        for (QWidget *w : m_child->findChildren<QWidget *>()) {
            if (w->property(kKeepClear).toBool())
                m_keepClear.emplace_back(w);
        }
    }
    for (DeskToastCard *card : cards())
        card->ensurePolished();
    choosePlacement();
    relayout();
    for (DeskToastCard *card : cards()) {
        card->raise();
        card->show();
    }
    if (m_layer) {
        m_layer->setVisible(!m_order.empty());
        m_layer->raise();
    }
}

void DeskToastHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect());
    if (!m_order.empty())
        choosePlacement();
    relayout();
}

int DeskToastHost::startInset() const
{
    if (!m_child)
        return 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int inset = 0;
    for (const QPointer<QWidget> &w : m_keepClear) {
        if (!w || !w->isVisible())
            continue;
        const QRect g(w->mapTo(this, QPoint(0, 0)), w->size());
        // Only a strip that stands on the start edge pushes the cards aside.
        if (rtl && g.right() >= width() - 1)
            inset = std::max(inset, width() - g.left());
        else if (!rtl && g.left() <= 0)
            inset = std::max(inset, g.right() + 1);
    }
    return inset;
}

std::vector<QSize> DeskToastHost::cardSizes() const
{
    const int maxWidth = std::max(0, width() - 2 * kEdge - startInset());
    std::vector<QSize> sizes;
    for (DeskToastCard *card : cards()) {
        const int w = std::clamp(std::max(card->sizeHint().width(), kPreferredCardWidth),
                                 300,
                                 std::min(400, std::max(300, maxWidth)));
        const int h
            = card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
        sizes.emplace_back(w, h);
    }
    return sizes;
}

QRect DeskToastHost::stackRect(Corner corner, const std::vector<QSize> &sizes) const
{
    int w = 0;
    int h = 0;
    for (const QSize &size : sizes) {
        w = std::max(w, size.width());
        h += size.height() + (h ? kGap : 0);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool atEnd = corner == Corner::bottomEnd || corner == Corner::topEnd;
    const bool atBottom = corner == Corner::bottomEnd || corner == Corner::bottomStart;
    const int inset = atEnd ? 0 : startInset();
    // The start is the right edge in right-to-left.
    const bool onRight = rtl != atEnd;
    const int x = onRight ? width() - kEdge - inset - w : kEdge + inset;
    const int y = atBottom ? height() - kEdge - h : kEdge;
    return QRect(x, y, w, h);
}

namespace {

// A control a click is meant for: a field, a button, a choice.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// Whether the page beneath the card at `global` answers a click there (a control, or a click
// area such as the day grid), as if the cards were not there.
bool clickMeantBeneath(QWidget *card, const QPoint &global)
{
    QWidget *layer = card->parentWidget();
    QWidget *top = card->window();
    if (!layer || !top)
        return false;
    const bool transparent = layer->testAttribute(Qt::WA_TransparentForMouseEvents);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget *under = top->childAt(top->mapFromGlobal(global));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
    for (QWidget *w = under; w && w != top; w = w->parentWidget())
        if (isControl(w) || w->property(DeskToastHost::kClickArea).toBool())
            return true;
    return false;
}

}  // namespace

void DeskToastHost::choosePlacement()
{
    QWidget *top = window();
    const std::vector<QSize> sizes = cardSizes();
    if (!top || sizes.empty())
        return;
    // What a click can reach now: the open dialogs and side panels, whose barrier keeps the
    // page beneath out of reach; the page when none is open.
    std::vector<QWidget *> reachable;
    std::vector<QRect> panels;
    if (const DeskOverlayHost *overlays = DeskOverlayHost::find(top)) {
        for (DeskOverlayRoute *route : overlays->openRoutes()) {
            if (QWidget *page = route->page()) {
                reachable.push_back(page);
                panels.emplace_back(page->mapTo(top, QPoint(0, 0)), page->size());
            }
        }
    }
    if (reachable.empty() && m_child)
        reachable.push_back(m_child);
    std::vector<QRect> controls;
    for (QWidget *area : reachable) {
        for (QWidget *w : area->findChildren<QWidget *>()) {
            if ((!isControl(w) && !w->property(kClickArea).toBool()) || !w->isVisible())
                continue;
            const QRect seen = w->visibleRegion().boundingRect();
            if (!seen.isEmpty())
                controls.emplace_back(seen.translated(w->mapTo(top, QPoint(0, 0))));
        }
    }
    const QPoint origin = mapTo(top, QPoint(0, 0));
    // A corner over no control wins, then one over no panel: the first such in order.
    int best = -1;
    int bestScore = 0;
    for (const Corner corner :
         {Corner::bottomEnd, Corner::topEnd, Corner::bottomStart, Corner::topStart}) {
        const QRect area = stackRect(corner, sizes).translated(origin);
        int score = 0;
        for (const QRect &control : controls)
            score += area.intersects(control) ? 1000 : 0;
        for (const QRect &panel : panels)
            score += area.intersects(panel) ? 1 : 0;
        if (best < 0 || score < bestScore) {
            best = int(corner);
            bestScore = score;
        }
    }
    m_corner = Corner(best);
}

void DeskToastHost::relayout()
{
    if (cards().empty())
        return;
    const std::vector<QSize> sizes = cardSizes();
    const QRect stack = stackRect(m_corner, sizes);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool onRight = rtl != (m_corner == Corner::bottomEnd || m_corner == Corner::topEnd);
    int y = stack.top();
    std::vector<std::pair<DeskToastCard *, QRect>> placed;
    QRect bounds;
    std::size_t i = 0;
    for (DeskToastCard *card : cards()) {
        const QSize size = sizes[i++];
        const double entry = deskEaseOut(card->entryProgress());
        const int slide = int((1 - entry) * 0.2 * size.height());
        const int x = onRight ? stack.right() + 1 - size.width() : stack.left();
        card->settleAt(mapTo(window(), QPoint(x, y)));
        placed.emplace_back(card, QRect(QPoint(x, y - slide), size));
        bounds |= placed.back().second;
        y += size.height() + kGap;
    }
    // The layer covers the cards and no more: the window's clicks elsewhere reach what is below.
    QWidget *layer = cardLayer();
    layer->setGeometry(bounds.translated(mapTo(layer->parentWidget(), QPoint(0, 0))));
    QRegion cardsOnly;
    for (const auto &[card, area] : placed) {
        card->setGeometry(area.translated(-bounds.topLeft()));
        cardsOnly += card->geometry();
    }
    layer->setMask(cardsOnly);
}

}  // namespace navira
