#pragma once

namespace navira::engine {

// Installs Qt's own Persian texts (the file chooser, the text fields' context menus, the
// standard buttons), bundled with the program, on the application: every dialog Qt draws for the
// desk then speaks Persian like the rest. Once per process; later calls answer the same. Needs a
// QCoreApplication. False when the bundled catalogue could not be loaded.
bool installQtPersianTranslation();

}  // namespace navira::engine
