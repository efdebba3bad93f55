// Shared set-up of the ELF parser tests.

#include "elfp_test_util.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "core/coreif.h"
#include "elf/elfmsg.h"
#include "elf/elfp_priv.h"

// Captures the parser's messages for the tests, resets the shared state around each test, and
// supplies expected values by turning readelf's text into records. SetUp installs a callback that
// sorts what the parser sends into these two lists, and TearDown fails on what is left in s_Msgs
// and closes files still open. The lists are static because the callback captures nothing. The
// _Exercise functions instead check no results: they read what the parser hands out, so that a
// sanitizer can catch a bad extent.
std::vector<TEST_MSG> CElfpTest::s_Msgs;
std::vector<std::string> CElfpTest::s_Infos;

namespace {

// Volatile, so that the compiler must keep the reads whose results are added here. The sum has no
// meaning and may wrap.
volatile U32 _Sink; // where touched bytes go

// Reading both ends is enough to expose a wrong extent: for 16 bytes these are p[0] and p[15].
// Size 0 has to return early, since Size - 1 would wrap to a huge index.
void _Touch(const U8* p, U64 Size) {
  if (p == nullptr || Size == 0) return;
  _Sink += p[0] + p[Size - 1];
}

void _ExerciseSections(ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumSections(pFile);
  // Runs to Num inclusive, so that the queries also see the first index past the end.
  for (U32 i = 0; i <= Num; ++i) {
    const char* s = ELFP_GetSectionName(pFile, i);
    if (s) _Sink += (U32)strlen(s);
    // A NOBITS section can have a size without having bytes in the file, so its size must not be
    // used as a readable extent.
    if (ELFP_GetSectionType(pFile, i) != SHT_NOBITS) {
      _Touch(ELFP_GetSectionData(pFile, i), ELFP_GetSectionSize(pFile, i));
    }
    // An offset inside the section: 8 for a size of 16. For an empty section it is 0, where the
    // parser must return null or a byte that can be read.
    _Touch(ELFP_GetSectionDataAt(pFile, i, ELFP_GetSectionSize(pFile, i) / 2), 1);
    _Sink += (U32)(ELFP_GetSectionAddr(pFile, i) + ELFP_GetSectionEntSize(pFile, i) +
                   ELFP_GetSectionFlags(pFile, i) + ELFP_GetSegmentOfSection(pFile, i));
    I32 r = ELFP_FindRelocSection(pFile, i);
    ELF_RELOC Reloc;
    // Entries are read until the first one the parser refuses, so no count is needed. A negative r
    // means there is no relocation section, and the loop is skipped.
    for (U32 e = 0; r >= 0 && ELFP_GetRelocEntry(pFile, r, e, &Reloc) == 0; ++e) {
      _Sink += Reloc.Type;
    }
  }
}

void _ExerciseSegments(ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumSegments(pFile);
  for (U32 i = 0; i <= Num; ++i) {
    // The file size and not the memory size, because only that many bytes come from the image.
    _Touch(ELFP_GetSegmentData(pFile, i), ELFP_GetSegmentFileSize(pFile, i));
    _Sink += ELFP_GetSegmentType(pFile, i) + (U32)ELFP_GetSegmentVAddr(pFile, i);
  }
  _Sink += (U32)ELFP_GetLowestLoadAddr(pFile);
}

void _ExerciseSymbols(ELF_FILE* pFile) {
  U32 Num = ELFP_GetNumElfSyms(pFile);
  for (U32 i = 0; i <= Num; ++i) {
    const char* s = ELFP_GetElfSymName(pFile, i);
    if (s) _Sink += (U32)strlen(s);
    // The address feeds the lookups below, so they search for values that occur in the file, and
    // in the last round for the answer to an index out of range.
    U64 a = ELFP_GetElfSymAddrByIndex(pFile, i);
    _Sink += (U32)ELFP_GetElfSymSectionIndex(pFile, i) + (U32)ELFP_GetElfSymHandle(pFile, i);
    for (I32 Type : {0, 1, 2, 16})
      _Sink += (U32)ELFP_FindElfSymsAtAddr(pFile, a, false, Type);
    _Sink += (U32)ELFP_FindElfSymByAddr(pFile, a, false) + (U32)_ELFP_FindFileSymPos(pFile, i);
  }
}

} // namespace

void CElfpTest::SetUp() {
  // Static lists outlive a test, so they are emptied before the new callback can add to them.
  s_Msgs.clear();
  s_Infos.clear();
  ELFP_SetMsgCallback([](const ELF_MSG* pMsg) {
    // Both conditions are needed: a warning may have code 0 too, and it must reach s_Msgs, where a
    // test has to take it.
    if (pMsg->Code == 0 && pMsg->Flags == ELFP_FLAGS_INFO) {
      s_Infos.push_back(pMsg->sText ? pMsg->sText : "");
      return;
    }
    std::vector<std::string> Args;
    // Reads at most four arguments whatever NumArgs says, and stores a null one as "" so that
    // positions are kept. Text and arguments are copied into strings and don't depend on the
    // parser's buffers later.
    for (U32 i = 0; i < pMsg->NumArgs && i < 4; ++i)
      Args.push_back(pMsg->apArgs[i] != nullptr ? pMsg->apArgs[i] : "");
    s_Msgs.push_back({pMsg->Code, pMsg->Flags, pMsg->sText ? pMsg->sText : "", Args});
  });
  Core::InstAlignment = 1;
}

std::vector<TEST_MSG> CElfpTest::TakeMsgs() {
  std::vector<TEST_MSG> v;
  // Leaves s_Msgs empty, so what is taken here can't fail the test in TearDown.
  v.swap(s_Msgs);
  return v;
}

// Judges the leftover messages first and closes files afterwards, with the callback still
// installed. Messages sent while closing are therefore not counted, and the next SetUp discards
// them.
void CElfpTest::TearDown() {
  for (const TEST_MSG& m : s_Msgs)
    ADD_FAILURE() << "message nobody took: " << m.Code << " " << m.Text;
  s_Msgs.clear();
  for (I32 Slot = 0; Slot < ELF_MAX_FILES; ++Slot)
    ELFP_CloseFile(ELFP_GetSlotFile(Slot));
  ELFP_SetMsgCallback(nullptr);
  ELFP_SetProgramFileFunc(nullptr);
  ELFP_ClearRelocations();
  // This is a global of the core that a test may have changed; the next test must not inherit it.
  Core::InstAlignment = 1;
}

// Only builds the path. Whether the file exists is not checked, and the test for a failed open
// relies on that.
std::string HostFixture(const char* sName) {
  return std::string(TAVIO_HOST_FIXTURES) + "/" + sName;
}

std::string FirmwareFixture(const char* sName) {
  return std::string(TAVIO_FIRMWARE_ELF_FIXTURES) + "/" + sName;
}

// The slot numbers are written out, while TearDown loops to ELF_MAX_FILES; a change of that
// constant has to be followed here.
bool NoSlotTaken() {
  return ELFP_GetSlotFile(0) == nullptr && ELFP_GetSlotFile(1) == nullptr;
}

void ExerciseQueries(ELF_FILE* pFile) {
  _ExerciseSections(pFile);
  _ExerciseSegments(pFile);
  _ExerciseSymbols(pFile);
  _Sink += (U32)ELFP_GetEntryPoint(pFile) + ELFP_GetNumFuncSyms(pFile);
}

std::vector<RE_SECTION> ReadelfSections(const std::string& Path) {
  std::vector<RE_SECTION> Out;
  std::istringstream In(TEST_RunTool("readelf -SW '" + Path + "'"));
  for (std::string Line; std::getline(In, Line);) {
    size_t Open = Line.find('['), Close = Line.find(']');
    if (Open == std::string::npos || Close == std::string::npos || Close < Open) continue;
    std::string Index = Line.substr(Open + 1, Close - Open - 1);
    // Accepts only a number with blanks, as in "[ 1]"; the column heading "[Nr]" is dropped here.
    if (Index.find_first_not_of(" 0123456789") != std::string::npos) continue;
    std::istringstream Fields(Line.substr(Close + 1));
    RE_SECTION s = {};
    s.Index = (U32)strtoul(Index.c_str(), nullptr, 10);
    std::string Addr, Off, Size, EntSize;
    // Section 0 has no name, so its columns would be read one place too far left.
    if (s.Index == 0 || !(Fields >> s.Name >> s.Type >> Addr >> Off >> Size >> EntSize)) continue;
    std::vector<std::string> Rest;
    for (std::string w; Fields >> w;)
      Rest.push_back(w);
    // The flags column is blank when no flag is set. After the entry size, "AX 0 0 4" leaves four
    // words and "0 0 1" only three, so three words mean no flags.
    if (Rest.size() == 4) s.Flags = Rest[0];
    s.Addr = strtoull(Addr.c_str(), nullptr, 16);
    s.Offset = strtoull(Off.c_str(), nullptr, 16);
    s.Size = strtoull(Size.c_str(), nullptr, 16);
    Out.push_back(s);
  }
  return Out;
}

std::vector<RE_SEGMENT> ReadelfSegments(const std::string& Path) {
  std::vector<RE_SEGMENT> Out;
  std::istringstream In(TEST_RunTool("readelf -lW '" + Path + "'"));
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    RE_SEGMENT s = {};
    std::string Off, VAddr, PAddr, FileSize, MemSize;
    if (!(Fields >> s.Type >> Off >> VAddr >> PAddr >> FileSize >> MemSize)) continue;
    // Program header lines have hexadecimal numbers in the second and third column; headings and
    // other text of at least six words fail this test.
    if (Off.rfind("0x", 0) != 0 || VAddr.rfind("0x", 0) != 0) continue;
    s.Offset = strtoull(Off.c_str(), nullptr, 16);
    s.VAddr = strtoull(VAddr.c_str(), nullptr, 16);
    s.PAddr = strtoull(PAddr.c_str(), nullptr, 16);
    s.FileSize = strtoull(FileSize.c_str(), nullptr, 16);
    s.MemSize = strtoull(MemSize.c_str(), nullptr, 16);
    Out.push_back(s);
  }
  return Out;
}

std::vector<RE_SYMBOL> ReadelfSymbols(const std::string& Path) {
  std::vector<RE_SYMBOL> Out;
  std::istringstream In(TEST_RunTool("readelf -sW '" + Path + "'"));
  bool On = false;
  for (std::string Line; std::getline(In, Line);) {
    // Each table heading switches the reading on or off, so the symbols of ".dynsym" are skipped.
    if (Line.rfind("Symbol table", 0) == 0) On = Line.find("'.symtab'") != std::string::npos;
    std::istringstream Fields(Line);
    RE_SYMBOL s = {};
    std::string Num, Value, Size, Bind, Vis, Ndx;
    if (!On || !(Fields >> Num >> Value >> Size >> s.Type >> Bind >> Vis >> Ndx)) continue;
    if (Num.empty() || Num.back() != ':') continue;
    // Takes the rest of the line, so a name with blanks stays whole. For a symbol without a name
    // nothing is left to read, and Name keeps its initial "".
    std::getline(Fields >> std::ws, s.Name);
    s.Index = (U32)strtoul(Num.c_str(), nullptr, 10);
    s.Value = strtoull(Value.c_str(), nullptr, 16);
    // Base 0 reads a decimal size as well as one with a 0x prefix: "16" and "0x10" both give 16.
    s.Size = strtoull(Size.c_str(), nullptr, 0);
    Out.push_back(s);
  }
  return Out;
}

void ForEachListedDie(ELF_FILE* pFile, const std::function<void(U64 Handle)>& Visit) {
  // Two parallel tables: the count and the getter of a list must stand at the same position, and
  // the loop bound of 4 must match their length.
  U32(*const apfCount[])
  (const ELF_FILE*) = {ELFP_GetNumGlobalVars, ELFP_GetNumFuncs, ELFP_GetNumInlineFuncs,
                       ELFP_GetNumTypes};
  U64(*const apfGet[])
  (const ELF_FILE*, U32) = {ELFP_GetGlobalVar, ELFP_GetFunc, ELFP_GetInlineFunc, ELFP_GetType};
  for (size_t List = 0; List < 4; ++List) {
    for (U32 i = 0; i < apfCount[List](pFile); ++i)
      Visit(apfGet[List](pFile, i));
  }
}

bool SameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces) return false;
  // At most two pieces are compared, even when NumPieces is larger. Two descriptions with no
  // pieces are equal.
  for (U32 i = 0; i < a.NumPieces && i < 2; ++i) {
    const ELF_LOC_PIECE &p = a.aPieces[i], &q = b.aPieces[i];
    if (p.Kind != q.Kind || p.Addr != q.Addr || p.Size != q.Size || p.Reg != q.Reg ||
        p.Offset != q.Offset || p.Value != q.Value || p.SubKind != q.SubKind ||
        p.SubAddr != q.SubAddr || p.SubReg != q.SubReg || p.SubOffset != q.SubOffset) {
      return false;
    }
  }
  return true;
}
