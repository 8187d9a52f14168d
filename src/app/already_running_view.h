#pragma once

#include <QWidget>

#include <functional>

namespace navira::app {

// The whole application of a second instance: one sentence that the desk is already open and a
// button that ends this process with exit code 0. It starts nothing and binds no window.
class AlreadyRunningView : public QWidget
{
    Q_OBJECT

public:
    // `exitProcess` ends the process with the given code (std::exit unless a test gives another).
    explicit AlreadyRunningView(std::function<void(int)> exitProcess = {},
                                QWidget *parent = nullptr);
};

}  // namespace navira::app
