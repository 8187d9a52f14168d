#pragma once

#include "engine/navira_engine.h"

#include <QObject>

// The host's side of the top-level window: every event goes to the engine's plug-ins first.
// A close that no plug-in takes hides the window instead of closing it (it leaves the screen,
// the engine and the loop go on); the loop ends only when the window is destroyed.
class HostWindowFilter : public QObject
{
public:
    explicit HostWindowFilter(NaviraViewControllerRef controller, QObject *parent = nullptr)
        : QObject(parent), m_controller(controller)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NaviraViewControllerRef m_controller;
};
