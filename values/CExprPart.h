// CExprPart: a memory image that stands in for the target. An expression evaluated against a
// copy of target memory taken earlier (data sampling) reads its symbols' bytes from here
// instead of the live target. Copied freely; the image bytes stay the owner's.
#pragma once

#include <QByteArray>
#include <QString>

#include "core/qutil.h"
#include "core/types.h"

class CExprPart {
public:
  QAddrRanges Ranges; // target ranges the image holds, in the order their bytes follow
  QString Name;       // kept with the image; left empty by every user
  U64 MaxRead = 0;    // most bytes one read takes
  U64 pData = 0;      // host address of the bytes of all ranges in turn; 0 no image

  void Clear();
  // Whether reads go to the image rather than the target.
  bool HasRanges() const { return !Ranges.isEmpty(); }
  // The bytes [Addr, Addr + min(Size, MaxRead)) when one range holds all of them; empty
  // otherwise and without image bytes.
  QByteArray Read(U64 Addr, U64 Size) const;
};
