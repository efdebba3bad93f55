// Fuzz target: a source location descriptor. The first byte chooses whether symbols are
// allowed; the rest is the text. A location made is valid with status 0, and its line and
// column read back from a descriptor of its file number; a text that gives none leaves every
// field 0 but a status that says why.

#include <cstdint>
#include <cstdlib>

#include "core/srcloc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size < 1) return 0;
  const QString Text = QString::fromUtf8((const char*)pData + 1, (qsizetype)(Size - 1));
  const CSrcLoc Loc = CSrcLoc::FromText(Text, pData[0] & 1);
  if (!Loc.IsValid()) {
    if (Loc.FileNo != 0 || Loc.Line != 0 || Loc.Column != 0) abort();
    if (Loc.Status < SRCLOC_STATUS_NO_DESCRIPTOR || Loc.Status > SRCLOC_STATUS_NO_SYM_LINE) abort();
    if (Loc.GetStatusText().isEmpty()) abort();
    return 0;
  }
  if (Loc.Status != SRCLOC_STATUS_OK) abort();
  const CSrcLoc Back = CSrcLoc::FromText(Loc.AppendLineCol(QString::number(Loc.FileNo)));
  if (Back != Loc || Back.Column != Loc.Column) abort();
  return 0;
}
