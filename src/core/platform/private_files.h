#pragma once

#include <QString>

class QFileDevice;

namespace navira::platform {

// The support folder holds the patient mirror, its sealed key, the sync facts, the settings and
// the staged documents: only the account that runs the desk may read them, whatever the
// process's umask. On Linux a folder is left 0700 and a file 0600; on Windows the folder sits
// in the person's own profile, which its access list already keeps to them, so these only make
// the folder.

// Makes the folder (and the folders above it) when missing and leaves it to its owner; false
// only when it cannot be made (a mode the system refuses to change leaves the write to go on,
// as before).
bool makePrivateFolder(const QString &folder);

// Leaves a file to its owner: an open one (a QSaveFile's temporary before a byte is written),
// or one on the disk, made empty when missing (a database file before the library opens it:
// the files it adds beside it take its mode). False when the system refuses.
bool keepFilePrivate(QFileDevice &file);
bool makePrivateFile(const QString &path);

// At start: the folder, made when missing, and everything under it that a wider umask or an
// older desk left open to others, back to their owner. Links are neither followed nor changed.
// False when the folder cannot be made or an entry's mode not changed.
bool tightenPrivateFolder(const QString &folder);

}  // namespace navira::platform
