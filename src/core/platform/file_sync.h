#pragma once

namespace navira::platform {

// Pushes what was written through an open file descriptor (the runtime library's, as
// QFile::handle() gives it) down to the disk; false when the system refuses.
bool syncFileToDisk(int descriptor);

}  // namespace navira::platform
