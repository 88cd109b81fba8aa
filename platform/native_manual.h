// Where a user of the system the program is built for reads its manual, for the usage texts to
// point there: on Windows the zip holds each manual as a text file beside its program; elsewhere
// the manual pages are installed for man.
#pragma once

namespace mendex {

#ifdef _WIN32
inline constexpr bool kManualBesideTheProgram = true;
#else
inline constexpr bool kManualBesideTheProgram = false;
#endif

}  // namespace mendex
