#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

namespace navira::plugins {

// Opens a web address with the desktop's opener (`opener`, xdg-open on the path when empty) and
// tells whether a program took it. The toolkit's own launch reports success as soon as the opener
// has started, so a desktop without a browser ("no method available") went unseen: here the
// opener's failing exit is a false. An opener still running after `patience` is running a browser
// in its foreground: that is a true, and it is left running. Without an opener the toolkit's
// launch decides.
QCoro::Task<bool> openWebAddress(QUrl url,
                                 QString opener = {},
                                 std::chrono::milliseconds patience = std::chrono::seconds(3));

}  // namespace navira::plugins
