// A test helper that runs the whole program.
#include "driver/mendex.h"
