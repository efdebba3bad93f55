// ydump's commands over the debug loader's lists:
//
//   ydump globals FILE   ADDRESS SIZE NAME TYPE (every variable of the global list; ADDRESS is
//                        the memory piece of its location, "-" without one; TYPE the C type
//                        text, the rest of the line)
//   ydump dwfuncs FILE   LOWPC SIZE NAME (every function of the function list; LOWPC "-"
//                        without an address range, SIZE the byte size of the code range)
//   ydump srclines FILE  ADDRESS LINE COLUMN FLAGS FILEKEY PATH (every line row as the parser
//                        hands it out; FLAGS hex, PATH "-" when the library cannot give it)

#include "tools/ydump/ydump_debug.h"
#include "tools/ydump/ydump_out.h"

#include <cstdio>

#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"

namespace {

const char* _Text(const char* sText) {
  return (sText == nullptr || sText[0] == '\0') ? "-" : sText;
}

void _PrintAddr(bool Valid, U64 Addr) {
  if (Valid) {
    YDUMP_Printf("0x%llx ", (unsigned long long)Addr);
  } else {
    YDUMP_Printf("- ");
  }
}

} // namespace

int YDUMP_DumpGlobals(const ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumGlobalVars(pFile);
  for (U32 i = 0; i < Num; ++i) {
    ELF_SYM_HANDLE Handle = ELFP_GetGlobalVar(pFile, i);
    ELF_SYM_LOC Loc;
    ELFP_GetSymLoc(&Loc, Handle, 0);
    bool IsAddr = Loc.NumPieces == 1 && Loc.aPieces[0].Kind == LOC_ADDR;
    _PrintAddr(IsAddr, Loc.aPieces[0].Addr);
    YDUMP_Printf("0x%llx %s ", (unsigned long long)ELFP_GetSymSize(Handle),
                 _Text(ELFP_GetSymName(Handle)));
    YDUMP_Printf("%s\n", _Text(ELFP_GetDieTypeName(ELFP_GetDie(Handle))));
  }
  return 0;
}

int YDUMP_DumpDwarfFuncs(const ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumFuncs(pFile);
  for (U32 i = 0; i < Num; ++i) {
    ELF_SYM_HANDLE Handle = ELFP_GetFunc(pFile, i);
    U64 aRange[2] = {0, 0};
    bool HasRange = ELFP_GetSymAddrRanges(Handle, 1, aRange) > 0;
    _PrintAddr(HasRange, aRange[0]);
    YDUMP_Printf("0x%llx %s\n", (unsigned long long)(aRange[1] - aRange[0]),
                 _Text(ELFP_GetSymName(Handle)));
  }
  return 0;
}

int YDUMP_DumpSrcLines(const ELF_FILE* pFile) {
  ELF_LINE_ROW Row = {};
  for (U32 i = 0; ELFP_GetLineSrcFile(pFile, i, &Row) == 0; ++i) {
    YDUMP_Printf("0x%llx %u %u 0x%x 0x%x %s\n", (unsigned long long)Row.Addr, Row.Line, Row.Column,
                 Row.Flags, Row.FileKey, _Text(Row.sFilePath));
  }
  return 0;
}
