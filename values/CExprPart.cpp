// The memory image: one range walk over the image's byte runs.
#include "values/CExprPart.h"

void CExprPart::Clear() {
  Ranges.clear();
  Name.clear();
  MaxRead = 0;
  pData = 0;
}

QByteArray CExprPart::Read(U64 Addr, U64 Size) const {
  if (pData == 0 || Addr == ~0ull) return {};
  const U64 n = Size < MaxRead ? Size : MaxRead;
  const U64 Last = Addr + n < Addr ? ~0ull : Addr + n;
  U64 Pos = 0; // image offset of the current range's first byte
  for (const CAddrRange& r : Ranges) {
    if (r.Start <= Addr && r.End() >= Last) {
      const char* p = reinterpret_cast<const char*>(pData + Pos + (Addr - r.Start));
      return QByteArray(p, (qsizetype)n);
    }
    Pos += r.Size;
  }
  return {};
}
