/*
 * Stacks a page and a full-size notice as two children of one widget that has no layout, so both
 * are sized by hand. The sync state's activity drives the notice: follow passes the current state
 * and each later one to setActivity, which shows the notice while the activity is pulling and
 * hides it otherwise. The page stays shown underneath, and whatever puts a page or the notice in
 * front ends by raising the notice.
 */
#include "app/desk_sync_gate.h"

#include "app/app_texts.h"
#include "core/widgets/desk_progress_ring.h"

#include <QLabel>
#include <QVBoxLayout>

namespace navira::app {
namespace {

// The notice keeps its own light colours in both themes.
constexpr QRgb kSyncGateBackground = 0xFFFAFBFC;
constexpr QRgb kSyncGateTitleColor = 0xFF0F172A;
constexpr QRgb kSyncGateDetailColor = 0xFF64748B;

QLabel *syncGateLabel(const char *text, int pixelSize, bool bold, QRgb color, QWidget *parent)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

DeskSyncGate::DeskSyncGate(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deskSyncGate"));
    m_notice = new QWidget(this);
    m_notice->setObjectName(QStringLiteral("deskSyncNotice"));
    // A plain child widget paints no background by default, so without the fill the page would
    // show through.
    m_notice->setAutoFillBackground(true);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kSyncGateBackground));
    m_notice->setPalette(palette);
    // Takes the pointer, never the keyboard.
    m_notice->setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(m_notice);
    column->addStretch(1);
    auto *ring = new DeskProgressRing(36, 3, m_notice);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(syncGateLabel(kSyncGateTitle, 20, true, kSyncGateTitleColor, m_notice));
    column->addSpacing(8);
    column->addWidget(syncGateLabel(kSyncGateDetail, 13, false, kSyncGateDetailColor, m_notice));
    column->addStretch(1);
    // Hidden explicitly, so that showing the gate does not show the notice along with it.
    m_notice->hide();
}

void DeskSyncGate::setPage(QWidget *page)
{
    if (page == m_page)
        return;
    // The old page may be the sender of the navigation that replaces it: it goes only after the
    // current event.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    if (m_page) {
        // A page made inside the gate stays where it is: a move would drop its focused field.
        if (m_page->parentWidget() != this)
            m_page->setParent(this);
        m_page->setGeometry(rect());
        m_page->show();
    }
    // A page that has just become a child is stacked on top, so one set during a pull would
    // otherwise cover the notice.
    m_notice->raise();
}

void DeskSyncGate::follow(const state::StateNotifier<SyncSnapshot> &sync)
{
    m_subscription
        = sync.listen([this](const SyncSnapshot &snapshot) { setActivity(snapshot.activity); });
    // Applied by hand, so that a pull already running when the gate starts to follow is covered at
    // once instead of at the next change.
    setActivity(sync.state().activity);
}

void DeskSyncGate::setActivity(DeskSyncActivity activity)
{
    const bool cover = activity == DeskSyncActivity::pulling;
    m_notice->setGeometry(rect());
    m_notice->setVisible(cover);
    if (cover)
        m_notice->raise();
}

bool DeskSyncGate::isCovering() const
{
    // Reads the notice's own hidden flag: isVisible would be false whenever the gate or its window
    // is not shown, even during a pull.
    return !m_notice->isHidden();
}

void DeskSyncGate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_page)
        m_page->setGeometry(rect());
    m_notice->setGeometry(rect());
}

}  // namespace navira::app
