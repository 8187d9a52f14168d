/*
 * Flushes a descriptor with fsync, which returns 0 on success.
 */
#include "core/platform/file_sync.h"

#include <unistd.h>

namespace navira::platform {

bool syncFileToDisk(int descriptor)
{
    return ::fsync(descriptor) == 0;
}

}  // namespace navira::platform
