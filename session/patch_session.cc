#include "session/patch_session.h"

namespace mendex {

void Block::Clear() {
  MatchBytes.Release();
  DataBytes.Release();
  // Everything else back to its start value; the lists keep their room.
  BoundedList<Int16> match = std::move(MatchBytes);
  BoundedList<Int16> data = std::move(DataBytes);
  *this = Block{};
  MatchBytes = std::move(match);
  DataBytes = std::move(data);
}

}  // namespace mendex
