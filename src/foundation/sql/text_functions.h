#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace navira::sql {

// A deterministic SQL function of one text argument (NULL gives NULL).
using TextFunction = QString (*)(QStringView text);

// Every connection opened after this call defines `name(text)` as `fn`, so that triggers of a
// schema may call it whichever connection writes their tables. Register before the first
// connection opens (at static initialisation, from the code that owns the schema); a later
// registration of the same name replaces the function for connections opened after it. `name`
// must outlive the process (a literal).
void registerTextFunction(const char *name, TextFunction fn);

// A deterministic SQL function of one text argument giving bytes (a sort key, say), registered
// the same way, so that an index on its value can be kept by whichever connection writes.
using BlobFunction = QByteArray (*)(QStringView text);

void registerBlobFunction(const char *name, BlobFunction fn);

}  // namespace navira::sql
