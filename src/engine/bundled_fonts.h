#pragma once

#include <QString>
#include <QStringList>

namespace navira::engine {

// The UI font family, bundled with the program.
inline constexpr const char *kUiFontFamily = "Vazirmatn";
// The marks the UI font lacks (U+2E31, a word-separating middle dot; the key hints' arrows), made
// by the build (cmake/make_marks_font.py); it follows the UI font in every font's family list.
inline constexpr const char *kMarksFontFamily = "Navira Marks";

// The UI font's family list: the UI font, then the marks font.
QStringList uiFontFamilies();

// Registers the bundled font files with the application's font database (once per process;
// later calls answer the same). Needs a QGuiApplication. Answers the families registered,
// empty when none could be loaded. Tools that draw text in the UI font call this too.
QStringList loadBundledFonts();

// The font's licence (SIL Open Font License), shipped with it, for the attribution notice.
QString bundledFontLicenceText();

}  // namespace navira::engine
