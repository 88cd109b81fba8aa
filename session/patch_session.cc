#include "session/patch_session.h"

namespace mendex {

void ClearPendingBlock(PatchSession& session) {
  session.PendingCommand.clear();
  session.BlockLineNumber = 0;
  session.DataKind.clear();
  session.MatchBytes.Release();
  session.DataBytes.Release();
  session.FirstOffset = 0;
  session.SecondOffset = 0;
  session.DataCount = 0;
  session.AlreadyPresentCode = 0;
  session.DeclaredChecksum = 0;
  session.MatchCount = 0;
  session.MatchRequired = 0;
  session.MatchBytesParsed = 0;
  session.DataBytesParsed = 0;
  session.ChecksumSum = 0;
}

}  // namespace mendex
