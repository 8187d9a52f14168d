#include "core/platform/file_sync.h"

#include <io.h>

namespace navira::platform {

bool syncFileToDisk(int descriptor)
{
    // _commit flushes the descriptor's file buffers to the disk (FlushFileBuffers).
    return _commit(descriptor) == 0;
}

}  // namespace navira::platform
