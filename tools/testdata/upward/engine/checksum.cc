// An engine file that includes the dispatcher above it.
#include "engine/checksum.h"

#include "script/line_dispatcher.h"
