#pragma once

// The page a shell route shows until its screen exists: its title in a page header.

#include <QString>

class QWidget;

namespace navira {

// The title of a shell page by its path (without query); the front desk's for any other path.
QString shellPageTitle(const QString &path);

QWidget *makeShellPlainPage(const QString &path, QWidget *parent = nullptr);

}  // namespace navira
