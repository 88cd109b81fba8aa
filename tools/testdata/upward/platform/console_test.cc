// A test of the bottom layer that reaches the top one through a helper.
#include "testing/run_helper.h"
