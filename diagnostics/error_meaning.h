// What each error number means, in a few words: the patch data errors 2001 to 2014 and the
// failure numbers of the platform. Standard error and mendex-make's reports use these words;
// the manual page says the same at more length.
#pragma once

#include <string>

namespace mendex {

// The meaning of `number`, or "failure N of the system" for a number without one.
std::string MeaningOf(int number);

}  // namespace mendex
