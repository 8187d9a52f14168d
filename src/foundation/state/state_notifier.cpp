// Gives the moc output of NotifierBase a translation unit of its own.
#include "foundation/state/state_notifier.h"
