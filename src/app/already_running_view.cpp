#include "app/already_running_view.h"

#include "app/app_texts.h"
#include "core/widgets/desk_buttons.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace navira::app {

AlreadyRunningView::AlreadyRunningView(std::function<void(int)> exitProcess, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alreadyRunning"));
    setLayoutDirection(Qt::RightToLeft);
    if (!exitProcess)
        exitProcess = [](int code) {
            std::exit(code);
        };
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    auto *text = new QLabel(QString::fromUtf8(kAlreadyRunning), this);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("alreadyRunningText"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto *close = deskButton(QString::fromUtf8(kAlreadyRunningClose), DeskButtonKind::filled, this);
    close->setObjectName(QStringLiteral("alreadyRunningClose"));
    connect(close, &QPushButton::clicked, this, [exitProcess] { exitProcess(0); });
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

}  // namespace navira::app
