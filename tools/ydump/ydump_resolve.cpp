// ydump resolve: location texts resolved by the symbol database, one line per text.
#include "tools/ydump/ydump_resolve.h"

#include <cstdio>

#include "core/coreif.h"
#include "symbols/symdb.h"

// Opens the file once, resolves each text in argument order and prints straight to stdout,
// bypassing YDUMP_Printf's buffer. An unresolved text doesn't change the result.
int YDUMP_Resolve(const char* sPath, int NumTexts, char** pasTexts) {
  if (ELF_Open(QString::fromUtf8(sPath)) != 0) return 1;
  ELF_InstallSrcLocServices();
  for (int i = 0; i < NumTexts; i++) {
    const QString Text = QString::fromUtf8(pasTexts[i]);
    int Kind = ELF_LOC_NONE;
    const CAddrRange R = ELF_ResolveLocation(Text, &Kind);
    // An empty text prints as "-", so the line keeps its first field.
    const char* sText = pasTexts[i][0] != 0 ? pasTexts[i] : "-";
    if (Kind < 0) {
      printf("%s -1 - -\n", sText);
    } else {
      printf("%s %d 0x%llx 0x%llx\n", sText, Kind, (unsigned long long)R.Start,
             (unsigned long long)R.Size);
    }
  }
  // No ELF_Close here: ydump-sym's main still collects the damage messages first.
  return 0;
}
