/*
 * Puts together a single centred notice whose button ends the process. The constructor does all
 * the work: it hands the sentence and the action to a shared body widget, then searches that
 * widget for the label and button it made, to give them object names.
 */
#include "app/already_running_view.h"

#include "app/app_texts.h"
#include "core/widgets/desk_buttons.h"
#include "core/widgets/desk_state.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstdlib>

namespace navira::app {

AlreadyRunningView::AlreadyRunningView(std::function<void(int)> exitProcess, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alreadyRunning"));
    setLayoutDirection(Qt::RightToLeft);
    // The desk's own background behind the notice, as behind every screen of the desk.
    setAutoFillBackground(true);
    // Calling an empty std::function throws, so the default is filled in before the button's
    // lambda takes its copy.
    if (!exitProcess)
        exitProcess = [](int code) {
            std::exit(code);
        };
    const QString sentence = QString::fromUtf8(kAlreadyRunning);
    DeskStateBody::Content content;
    content.title = sentence;
    content.glyph = NvGlyphId::Clinic;
    content.tone = DeskStateTone::brand;
    content.action = DeskStateAction{QString::fromUtf8(kAlreadyRunningClose), [exitProcess] {
                                         exitProcess(0);
                                     }};
    auto *body = new DeskStateBody(std::move(content), this);
    // The label is recognised by its exact text, the same string that went in as the title.
    for (QLabel *label : body->findChildren<QLabel *>())
        if (label->text() == sentence)
            label->setObjectName(QStringLiteral("alreadyRunningText"));
    if (QAbstractButton *close = body->actionButton())
        close->setObjectName(QStringLiteral("alreadyRunningClose"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(body, 1, Qt::AlignCenter);
}

}  // namespace navira::app
