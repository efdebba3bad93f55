// The assembler-source writer's context, symbol names and labels, header and section layout.
#include "device/CDASM.h"

#include <algorithm>
#include <new>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <map>

#include <elf.h>

#include "core/coreif.h"
#include "device/CDASM_priv.h"
#include "device/corequery.h"
#include "elf/elfp.h"

namespace DASM {

namespace {

// Both hooks are static, so all contexts share them; either may be null, which drops its calls.
MESSAGE_HOOK* s_pfMessage = nullptr;
PROGRESS_HOOK* s_pfProgress = nullptr;

// Each use adds one character, a leading '/' or a trailing '*', which makes the 70-character frame
// line. The assertion below counts 70 as well, but there it is 69 stars plus the terminating zero.
const char* const s_sStars =
    "*********************************************************************";
static_assert(sizeof("*********************************************************************") == 70,
              "69 stars");

// The section flags written: letter in the header, letter in the directive, flag bit.
constexpr struct {
  // The table order is the order of the letters in the text: an allocated, executable section
  // gives "AX" in the header and "ax" in the directive.
  char Header;
  char Directive;
  U32 Bit;
} s_aFlag[] = {{'A', 'a', SHF_ALLOC}, {'W', 'w', SHF_WRITE},   {'X', 'x', SHF_EXECINSTR},
               {'M', 'M', SHF_MERGE}, {'S', 'S', SHF_STRINGS}, {'G', 'G', SHF_GROUP},
               {'T', 'T', SHF_TLS}};

// The section type names of the directive.
constexpr struct {
  U32 Type;
  const char* sName;
} s_aType[] = {{SHT_PROGBITS, "progbits"},     {SHT_NOTE, "note"},
               {SHT_NOBITS, "nobits"},         {SHT_INIT_ARRAY, "init_array"},
               {SHT_FINI_ARRAY, "fini_array"}, {SHT_PREINIT_ARRAY, "preinit_array"}};

const char* const s_asMonth[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The maker lines of the header, centred in the 70-character frame.
const char* const s_asMaker[] = {"Tavio, by Korvan", "Source-level debugging for microcontrollers",
                                 "Tavio debugger"};

// Equal names get equal hashes, which is all the sort in _InitSymbols needs; different names may
// collide, so the names are compared afterwards. The sum wraps at 32 bits. Example: "a" gives 5381
// * 33 + 97 = 177670.
U32 _Hash(const std::string& s) {
  U32 h = 5381;
  for (char c : s)
    h = h * 33 + (U32)(I32)(signed char)c;
  return s.empty() ? 0 : h;
}

// A section is exported when it is allocated PROGBITS, is not empty and starts inside a loadable
// segment that has bytes in the file. The same test selects the header's table rows, the byte
// totals that size the text buffer, and the sections Export prints, so the three agree.
bool _IsExportable(const CDASM* p, U32 i) {
  const ELF_FILE* f = p->pFile;
  if (ELFP_GetSectionType(f, i) != SHT_PROGBITS || !(ELFP_GetSectionFlags(f, i) & SHF_ALLOC)) {
    return false;
  }
  const U64 Addr = ELFP_GetSectionAddr(f, i);
  const U64 Size = ELFP_GetSectionSize(f, i);
  if (Size == 0 || Addr == ~0ULL) return false;
  // Segment addresses are taken as the file gives them, so the section address is brought back to
  // its unrelocated value before the comparison.
  const U64 a = ELFP_UnrelocateAddr(Addr, 0);
  for (U32 s = 0; s < ELFP_GetSegmentCount(f); s++) {
    if (ELFP_GetSegmentType(f, s) != PT_LOAD || ELFP_GetSegmentFileSize(f, s) == 0) continue;
    const U64 v = ELFP_GetSegmentVAddr(f, s);
    // Comparing the offset a - v instead of v + size keeps a segment that ends at the top of the
    // address space from overflowing.
    if (a >= v && a - v < ELFP_GetSegmentMemSize(f, s)) return true;
  }
  return false;
}

bool _IsCode(const CDASM* p, U32 i) {
  return (ELFP_GetSectionFlags(p->pFile, i) & SHF_EXECINSTR) != 0;
}

// The section holding the address; -1 when none.
I32 _SectionOf(const CDASM* p, U64 Addr) {
  // Section 0 is the ELF null section, which leaves indices above 0 for real hits.
  for (U32 i = 1; i < p->NumSections; i++) {
    const U64 s = ELFP_GetSectionAddr(p->pFile, i);
    if (!(ELFP_GetSectionFlags(p->pFile, i) & SHF_ALLOC) || s == ~0ULL) continue;
    if (Addr >= s && Addr - s < ELFP_GetSectionSize(p->pFile, i)) return (I32)i;
  }
  return -1;
}

// On a header failure this returns before any section or size is read. The byte totals are then
// not used and Create gives up. An unknown load address is merely reported, and the work goes on
// without the vector section fallback.
int _InitProgramInfo(CDASM* p) {
  U8 abHeader[ELFP_HEADER32_SIZE];
  U32 Data = 0;
  U32 Inst = 0;
  if (!ELFP_GetHeader32(p->pFile, abHeader) ||
      Core::GetProgramByteOrders(abHeader, &Data, &Inst) != 0) {
    _Message("failed to obtain ELF file byte order information");
    p->BigEndian = false;
    return -1;
  }
  p->BigEndian = Data == 1;
  p->LoadAddr = ELFP_GetLowestLoadAddr(p->pFile);
  if (p->LoadAddr == ~0ULL) {
    _Message("in CDASM::InitProgramInfo: program load address indeterminable.");
  }
  p->NumSections = ELFP_GetNumSections(p->pFile);
  p->VectorSection = ELFP_FindSection(p->pFile, ".vectors");
  // Without a section named .vectors, the section at the lowest load address is taken to start
  // with the vector table.
  if (p->VectorSection < 0 && p->LoadAddr != ~0ULL) p->VectorSection = _SectionOf(p, p->LoadAddr);
  for (U32 i = 1; i < ELFP_GetNumElfSyms(p->pFile); i++) {
    const U64 Size = ELFP_GetElfSymRecord(p->pFile, i)->st_size;
    const U8 Type = ELFP_GetElfSymType(p->pFile, i);
    if (Type == STT_FUNC) p->MaxFuncSize = std::max(p->MaxFuncSize, Size);
    if (Type == STT_OBJECT) p->MaxObjSize = std::max(p->MaxObjSize, Size);
  }
  // Code and data bytes are summed for exportable sections only; Create derives the text buffer
  // size from the sum and refuses a program where it is zero.
  for (U32 i = 1; i < p->NumSections; i++) {
    if (!_IsExportable(p, i)) continue;
    (_IsCode(p, i) ? p->CodeBytes : p->DataBytes) += ELFP_GetSectionSize(p->pFile, i);
  }
  return 0;
}

// The unique label of a symbol whose name repeats at other values; empty when none.
std::string _MakeUniqueLabel(const CDASM* p, const DASM_SYMBOL& s) {
  // Appends the section index to the name: "init" in section 3 becomes "init_3". Names are cut to
  // 1023 characters in _InitSymbols, so the suffix fits the buffer.
  if (!_IsValidName(s.sName)) return std::string();
  const I64 Section = ELFP_GetElfSymSectionIndex(p->pFile, (U32)s.Index);
  if (Section < 0) return std::string();
  char ac[1100];
  snprintf(ac, sizeof(ac), "%s_%d", s.sName.c_str(), (int)Section);
  return ac;
}

// Builds aSym with the same indices as the ELF symbol table, so an index from the ELF reader or
// the core can be used directly. Then it gives each symbol its label: the plain name, or a unique
// one where the name also occurs at another address.
void _InitSymbols(CDASM* p) {
  const U32 n = ELFP_GetNumElfSyms(p->pFile);
  // At least one element is kept even for a file without symbols; element 0 stands for the null
  // symbol and is never filled.
  p->aSym.assign(std::max<U32>(n, 1), DASM_SYMBOL{});
  const U64 Align = std::max<U32>(Core::Info.InstAlignment, 1);
  for (U32 i = 1; i < n; i++) {
    const U64 Handle = ELFP_GetElfSymHandle(p->pFile, i);
    if (Handle == 0) continue;
    DASM_SYMBOL& s = p->aSym[i];
    const U8 Type = ELFP_GetElfSymType(p->pFile, i);
    s.Index = (I32)i;
    s.Kind = Type == STT_NOTYPE                            ? DASM_SYM_UNTYPED
             : Type == STT_OBJECT                          ? DASM_SYM_OBJECT
             : (Type == STT_FUNC || Type == STT_GNU_IFUNC) ? DASM_SYM_FUNC
                                                           : DASM_SYM_OTHER;
    s.Start = ELFP_GetElfSymAddrByIndex(p->pFile, i);
    // Rounding down removes the Thumb bit from a function address: with an alignment of 2, 0x8001
    // becomes 0x8000. End is computed from the rounded start.
    if (s.Kind == DASM_SYM_FUNC) s.Start -= s.Start % Align;
    s.Size = ELFP_GetElfSymRecord(p->pFile, i)->st_size;
    s.End = s.Start + s.Size;
    const char* sDemangled =
        (p->Options.Flags & DASM_FLAG_DEMANGLE) != 0 ? ELFP_GetSymDemangledName(Handle) : nullptr;
    const char* sName = sDemangled ? sDemangled : ELFP_GetElfSymName(p->pFile, i);
    // The cut leaves room for the suffixes that the 1100-character label buffers add later.
    s.sName = std::string(sName ? sName : "").substr(0, 1023);
  }
  // Names that occur at different values get unique labels.
  std::vector<U32> aOrder;
  for (U32 i = 1; i < p->aSym.size(); i++)
    aOrder.push_back(i);
  std::vector<U32> aHash(p->aSym.size());
  for (U32 i : aOrder)
    aHash[i] = _Hash(p->aSym[i].sName);
  // Sorting by hash brings equal names next to each other, so comparing neighbours is enough to
  // find repeats; being stable, the sort keeps symbol table order within one hash.
  std::stable_sort(aOrder.begin(), aOrder.end(), [&](U32 a, U32 b) { return aHash[a] < aHash[b]; });
  std::vector<bool> abMarked(p->aSym.size());
  for (size_t k = 1; k < aOrder.size(); k++) {
    const DASM_SYMBOL& a = p->aSym[aOrder[k - 1]];
    const DASM_SYMBOL& b = p->aSym[aOrder[k]];
    // Two symbols of one name at the same address are aliases, and this pair alone does not call
    // for a unique label.
    if (aHash[aOrder[k - 1]] == aHash[aOrder[k]] && a.sName == b.sName && a.Start != b.Start &&
        !a.sName.empty()) {
      abMarked[aOrder[k - 1]] = abMarked[aOrder[k]] = true;
    }
  }
  // Without a parent symbol to tell them apart, two such names in one section would still
  // share a label; the later one also gets its symbol index, so the text assembles.
  std::map<std::string, U64> Used;
  for (U32 i = 1; i < p->aSym.size(); i++) {
    DASM_SYMBOL& s = p->aSym[i];
    std::string sUnique = abMarked[i] ? _MakeUniqueLabel(p, s) : std::string();
    if (!sUnique.empty()) {
      auto It = Used.find(sUnique);
      // Example: two statics "init" in section 3 at 0x100 and 0x200, with symbol indices 7 and 12,
      // become "init_3" and "init_3_12". A repeat at the address already recorded keeps the shared
      // label.
      if (It != Used.end() && It->second != s.Start) sUnique += "_" + std::to_string(i);
      Used.emplace(sUnique, s.Start);
    }
    s.sLabel = sUnique.empty() ? s.sName : sUnique;
  }
}

void _AddLabel(CDASM* p, U64 Addr) {
  // Labels are gathered unsorted and with duplicates; _CollectLabels sorts and thins them once at
  // the end.
  p->aLabel.push_back(Addr);
}

void _AddCaller(CDASM* p, I64 Callee, I64 Caller) {
  // The search keeps a caller from being listed twice when it calls the same function from several
  // places. Create must have sized aaCallers to match aSym first.
  std::vector<I32>& a = p->aaCallers[(size_t)Callee];
  if (std::find(a.begin(), a.end(), (I32)Caller) == a.end()) a.push_back((I32)Caller);
}

// Walks the function symbols and records as labels their starts and the addresses their
// instructions access, and notes who calls whom. It needs aSym, aaCallers and the section count to
// be set up already.
void _CollectLabels(CDASM* p) {
  const U64 Align = std::max<U32>(Core::Info.InstAlignment, 1);
  for (U32 Pos = 0; Pos < ELFP_GetNumFuncSyms(p->pFile); Pos++) {
    const I64 Sym = ELFP_GetFuncSymIndex(p->pFile, Pos);
    if (Sym <= 0 || (size_t)Sym >= p->aSym.size()) continue;
    const DASM_SYMBOL& f = p->aSym[(size_t)Sym];
    _AddLabel(p, f.Start);
    // A size that reaches past its section (a broken file) ends the walk at the section's end.
    const I32 Sec = _SectionOf(p, f.Start);
    if (Sec < 0) continue;
    const U64 SecEnd = ELFP_GetSectionAddr(p->pFile, Sec) + ELFP_GetSectionSize(p->pFile, Sec);
    const U64 End = std::min(f.End, SecEnd);
    // The step is the instruction alignment, not the instruction length, so addresses that hold
    // data or no analyzed instruction are passed over one by one.
    for (U64 a = f.Start; a < End; a += Align) {
      INST_INFO i = {};
      if (Core::IsDataAddr(a) || !Core::IsInstAnalyzed(a) || Core::GetInstInfo(a, &i) != 0) {
        continue;
      }
      if (!(i.Flags & CORE_INST_ACCESS_TARGET) || i.AccessAddr == 0) continue;
      _AddLabel(p, i.AccessAddr);
      // An access counts as a call when it hits the exact start of another function; a function
      // that refers to itself is not its own caller.
      const I64 Callee = _SymAt(p, i.AccessAddr, true, Core::CORE_SYM_FUNC);
      if (Callee > 0 && Callee != Sym) _AddCaller(p, Callee, Sym);
    }
  }
  // Table labels must be added before the sort, because _GetLabelText finds labels by binary
  // search and numbers them by their position in the sorted list without duplicates.
  _CollectTableLabels(p);
  std::sort(p->aLabel.begin(), p->aLabel.end());
  p->aLabel.erase(std::unique(p->aLabel.begin(), p->aLabel.end()), p->aLabel.end());
}

// ---- Header ----

void _Centred(TEXT* pOut, const char* s) {
  // Two border stars and 68 characters give the 70-character frame. Longer text is clipped, and an
  // odd remainder goes to the right: 43 characters get 12 blanks before and 13 after.
  const int Width = 68;
  const int n = std::min<int>((int)strlen(s), Width);
  const int Left = (Width - n) / 2;
  pOut->Add("*%*s%.*s%*s*\n", Left, "", n, s, Width - n - Left, "");
}

void _ValueLine(TEXT* pOut, U32 Column, const char* sLabel, const char* sValue) {
  // A label that reaches the value column still gets one blank, so the value never runs into it.
  const int Pad = std::max<int>(1, (int)Column - (int)strlen(sLabel));
  pOut->Add("%s%*s%s\n", sLabel, Pad, "", sValue);
}

size_t _LongestSectionName(const CDASM* p) {
  size_t n = 0;
  for (U32 i = 1; i < p->NumSections; i++) {
    const char* s = ELFP_GetSectionName(p->pFile, i);
    if (s) n = std::max(n, strlen(s));
  }
  return n;
}

std::string _Producer(const CDASM* p) {
  // Copying stops at the first character outside letters, digits, blank, comma, point and
  // underscore. The text lands inside the header's block comment, and without '*' and '/' it
  // cannot close that comment early.
  const char* s = ELFP_GetProducer(p->pFile);
  std::string r;
  for (; s && *s && r.size() < 2047; ++s) {
    if (!isalnum((unsigned char)*s) && !strchr(" ,._", *s)) break;
    r += *s;
  }
  return r;
}

void _PrintFlags(const CDASM* p, U32 i, bool Directive, std::string* ps) {
  const U32 Flags = ELFP_GetSectionFlags(p->pFile, i);
  for (const auto& f : s_aFlag) {
    if (Flags & f.Bit) *ps += Directive ? f.Directive : f.Header;
  }
}

void _PrintHeader(CDASM* p, TEXT* pOut) {
  const U32 v = p->Options.Version;
  const U32 Rev = v % 100;
  pOut->Add("/%s\n", s_sStars);
  // The version packs major * 10000 + minor * 100 + revision, with the revision shown as a letter:
  // 33804 prints as V3.38d, and revision 0 prints a blank.
  pOut->Add("*            Disassembly export, generated by Tavio V%u.%u%c           *\n", v / 10000,
            (v % 10000) / 100, Rev > 0 ? (char)('a' + Rev - 1) : ' ');
  for (const char* s : s_asMaker)
    _Centred(pOut, s);
  pOut->Add("%s*\n", s_sStars);
  pOut->Add("\n-------------------------- END-OF-HEADER -----------------------------\n\n");
  pOut->Add("File    : %s\n", p->sOutFile.c_str());
  const time_t Now = time(nullptr);
  struct tm t = {};
  localtime_r(&Now, &t);
  pOut->Add("%d %s %d %.02d:%.02d\n", t.tm_mday, s_asMonth[t.tm_mon], t.tm_year + 1900, t.tm_hour,
            t.tm_min);
  pOut->Add("Source  : %s\n\n", p->sProgram.c_str());
  pOut->Add("Additional Information:\n\n");
  const size_t Longest = _LongestSectionName(p);
  // The section table below has 4 blanks, the name, and two 10-character fields with a blank after
  // each column, so its flags start at the longest name + 27. Using the same column lines the
  // option values up with the flags: a longest name of 12 gives column 39.
  const U32 V = (U32)Longest + 27;
  const I32 Align = p->Options.MaxFuncAlign;
  char acAlign[16];
  snprintf(acAlign, sizeof(acAlign), "%d", Align);
  const bool Plain = Align == 1 || Align == 2 || Align == 4 || Align == 8 || Align == 16;
  pOut->Add("  Export Options:\n");
  _ValueLine(pOut, V, "    Export whole file:", "Yes");
  _ValueLine(pOut, V, "    Remove NOPs at end of function:",
             (p->Options.Flags & DASM_FLAG_REMOVE_NOPS) ? "Yes" : "No");
  _ValueLine(pOut, V,
             "    Demangle symbol names:", (p->Options.Flags & DASM_FLAG_DEMANGLE) ? "Yes" : "No");
  _ValueLine(pOut, V, "    Maximum Function Alignment:",
             Plain                         ? acAlign
             : Align == DASM_ALIGN_DEFAULT ? "Default"
                                           : "None");
  pOut->Add("\n  Application Information:\n");
  _ValueLine(pOut, V, "    Producer:", _Producer(p).c_str());
  U64 NumRelocs = 0;
  for (U32 i = 1; i < p->NumSections; i++) {
    const U64 e = ELFP_GetSectionEntSize(p->pFile, i);
    if (e != 0) NumRelocs += ELFP_GetSectionSize(p->pFile, i) / e;
  }
  _ValueLine(pOut, V, "    Relocation symbols available:", NumRelocs > 0 ? "Yes" : "No");
  pOut->Add("\n  Exported Sections:\n");
  // The width serves as both minimum and maximum in the rows, so a name over 256 characters is
  // clipped and the columns stay aligned.
  const int W = (int)std::min<size_t>(Longest, 256);
  pOut->Add("    %-*s %-10s %-10s %s\n", W, "Name", "Start", "Size", "Flags");
  for (U32 i = 1; i < p->NumSections; i++) {
    if (!_IsExportable(p, i)) continue;
    const char* s = ELFP_GetSectionName(p->pFile, i);
    std::string sFlags;
    _PrintFlags(p, i, false, &sFlags);
    pOut->Add("    %-*.*s 0x%.08X 0x%.08X %s\n", W, W, s ? s : "",
              (U32)ELFP_GetSectionAddr(p->pFile, i), (U32)ELFP_GetSectionSize(p->pFile, i),
              sFlags.c_str());
  }
}

// ---- Sections ----

int _SelectSection(CDASM* p, U32 i) {
  // Makes the section current: _ReadDataItem and the section printers work on these fields. They
  // are set even when this fails, so a caller must heed the result, and both problems are reported
  // if both occur.
  p->SecIndex = i;
  p->SecStart = ELFP_GetSectionAddr(p->pFile, i);
  p->SecEnd = p->SecStart + ELFP_GetSectionSize(p->pFile, i);
  p->pSecData = ELFP_GetSectionData(p->pFile, i);
  const char* s = ELFP_GetSectionName(p->pFile, i);
  p->sSecName = s ? s : "";
  int r = 0;
  if (p->pSecData == nullptr) {
    _Message("the data pointer of ELF data section %d is invalid", (int)i);
    r = -1;
  }
  if (s == nullptr) {
    _Message("failed to obtain the name of ELF data section %d", (int)i);
    r = -1;
  }
  return r;
}

void _BlockComment(TEXT* pOut, const char* sKind, const char* sName, U64 Start, U64 Size,
                   bool Section) {
  // "Start:" is as wide as a five-letter kind and its blank. The padding covers the rest, so the
  // values stand under the name: two blanks for "Section", one for "Object".
  const std::string sPad(strlen(sKind) > 5 ? strlen(sKind) - 5 : 0, ' ');
  pOut->Add("/%s\n*\n*       %s %s\n", s_sStars, sKind, sName);
  pOut->Add("*       Start:%s0x%.08X\n*       Size: %s%d\n", sPad.c_str(), (U32)Start, sPad.c_str(),
            (int)Size);
  if (Section) pOut->Add("*\n%s*\n", s_sStars);
  pOut->Add("*/\n");
}

// Writes, for example, .section ".text", "ax", %progbits. A section without listed flags gets no
// flag string, and a type missing from the table gets no type.
int _PrintDirective(CDASM* p, TEXT* pOut) {
  if (p->sSecName.empty()) {
    _Message("invalid section name");
    return -1;
  }
  std::string s = ".section \"" + p->sSecName + "\"";
  std::string sFlags;
  _PrintFlags(p, p->SecIndex, true, &sFlags);
  if (!sFlags.empty()) s += ", \"" + sFlags + "\"";
  const U32 Type = ELFP_GetSectionType(p->pFile, p->SecIndex);
  for (const auto& t : s_aType) {
    // The type is introduced by '%' because the GNU assembler for Arm reads '@' as the start of a
    // comment.
    if (t.Type == Type) s += std::string(", %") + t.sName;
  }
  pOut->Add("    %s\n", s.c_str());
  return 0;
}

// The vector table symbol's label; empty when none.
std::string _VectorSymbol(const CDASM* p) {
  // The first name is searched through all symbols before the second is tried. Demangled names are
  // compared here whatever the export option says; failing both names, an untyped symbol at the
  // section start serves.
  for (const char* sName : {"_vectors", "__Vectors"}) {
    for (size_t i = 1; i < p->aSym.size(); i++) {
      const U64 Handle = ELFP_GetElfSymHandle(p->pFile, (U32)i);
      const char* s = Handle ? ELFP_GetSymDemangledName(Handle) : nullptr;
      if (s == nullptr) s = ELFP_GetElfSymName(p->pFile, (U32)i);
      if (s && strcmp(s, sName) == 0) return p->aSym[i].sName;
    }
  }
  for (size_t i = 1; i < p->aSym.size(); i++) {
    const DASM_SYMBOL& s = p->aSym[i];
    if (s.Kind == DASM_SYM_UNTYPED && s.Start == p->SecStart && _IsValidName(s.sLabel)) {
      return s.sLabel;
    }
  }
  return std::string();
}

void _PrintVectorHeader(CDASM* p, TEXT* pOut) {
  const U64 Size = p->SecEnd - p->SecStart;
  _BlockComment(pOut, "Section", p->sSecName.c_str(), p->SecStart, Size, true);
  _PrintDirective(p, pOut);
  pOut->Add("\n");
  _BlockComment(pOut, "Object", "Vectors", p->SecStart, Size, false);
  const std::string sSym = _VectorSymbol(p);
  // The label line is left open; _PrintSection ends it with the newline it adds after the header.
  if (!sSym.empty()) pOut->Add("    .global %s\n%s:", sSym.c_str(), sSym.c_str());
}

// The vector table's words; the bytes it covers (0 when there is no table).
U64 _PrintVectorTable(CDASM* p, TEXT* pOut) {
  // Prints words until one is not accepted as a vector and returns the bytes covered, so that
  // _PrintSection can go on behind them. Example: if word 16 is refused, the result is 64 and the
  // rest starts at offset 0x40.
  const U64 NumWords = (p->SecEnd - p->SecStart) / 4;
  if (NumWords == 0 || p->pSecData == nullptr) {
    _Message("invalid vector table size");
    return 0;
  }
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  U64 i = 0;
  for (; i < NumWords; i++) {
    U32 v = 0;
    if (_ReadDataItem(p, p->SecStart + 4 * i, 4, &v) != 0) break;
    // The first word is written as a number, since on a Cortex-M it is the initial stack pointer
    // and not a handler; zero words are unused entries and do not end the table.
    if (i == 0 || v == 0) {
      pOut->Add("    .word 0x%X\n", v);
      continue;
    }
    // Without a plug-in check there is nothing to end the table early, and all words of the
    // section count as vectors.
    if (pAPI != nullptr && pAPI->pfVectorCheck != nullptr) {
      int IsVector = 0;
      if (pAPI->pfVectorCheck(v, p->SecStart, &IsVector) != 0 || IsVector == 0) break;
    }
    const I64 Sym = _SymAt(p, v, true, Core::CORE_SYM_FUNC);
    if (Sym > 0 && _IsValidName(p->aSym[(size_t)Sym].sName)) {
      pOut->Add("    .word %s\n", p->aSym[(size_t)Sym].sLabel.c_str());
    } else {
      pOut->Add("    .word 0x%X\n", v);
    }
  }
  pOut->Add("\n");
  return 4 * i;
}

int _PrintSection(CDASM* p, U32 i, TEXT* pOut) {
  int r = _SelectSection(p, i);
  const bool IsVector = (I32)i == p->VectorSection;
  if (IsVector) {
    _PrintVectorHeader(p, pOut);
  } else {
    _BlockComment(pOut, "Section", p->sSecName.c_str(), p->SecStart, p->SecEnd - p->SecStart, true);
    if (_PrintDirective(p, pOut) != 0) r = -1;
  }
  pOut->Add("\n");
  U64 Start = p->SecStart;
  if (IsVector && p->pSecData != nullptr) {
    Start += _PrintVectorTable(p, pOut);
    if (Start >= p->SecEnd) {
      pOut->Add("\n");
      return r;
    }
  }
  // The body is printed only when the section was selected without error and, outside the vector
  // section, its directive could be written.
  if (r == 0) {
    r = _IsCode(p, i) ? _PrintCodeSection(p, Start, pOut) : _PrintDataSection(p, Start, pOut);
  }
  pOut->Add("\n");
  // The overflow flag stays set once a piece of text did not fit, so a section with a gap in its
  // text is reported as failed even if its printer succeeded.
  return *pOut->pOverflow ? -1 : r;
}

} // namespace

// One call formats at most 2047 characters and cuts the rest; longer text has to go through Put.
void TEXT::Add(const char* sFormat, ...) {
  char ac[2048];
  va_list Args;
  va_start(Args, sFormat);
  const int n = vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  if (n < 0) return;
  Put(std::string(ac, std::min<size_t>((size_t)n, sizeof(ac) - 1)));
}

// A piece is added whole or not at all. The text never grows past Capacity, which Create reserved,
// so appending needs no new memory.
void TEXT::Put(const std::string& s) {
  if (ps->size() + s.size() > Capacity) {
    *pOverflow = true;
    return;
  }
  ps->append(s);
}

void _Message(const char* sFormat, ...) {
  if (s_pfMessage == nullptr) return;
  char ac[1024];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  s_pfMessage(ac, 1);
}

// Adds a share to the running percentage and calls the hook only when the whole number changes.
// Export starts LastProgress at -1, so 0 percent is reported too.
void _Progress(CDASM* p, double Bytes, double Total) {
  if (Total <= 0) return;
  p->Progress += (float)(100.0 * Bytes / Total);
  const int Now = (int)p->Progress;
  if (Now != p->LastProgress && s_pfProgress != nullptr) s_pfProgress(Now);
  p->LastProgress = Now;
}

U32 _OperandColumn() {
  return std::max<U32>(Core::Info.MaxMnemonicLen, 2);
}

// Rejects names that cannot serve as labels in the output, among them the Arm mapping symbols such
// as $t and $d, which mark code and data ranges.
bool _IsValidName(const std::string& s) {
  return !s.empty() && s[0] != '$' && s[0] != '.' && s[0] != '?';
}

// Turns "none", the null symbol and an index beyond aSym all into -1, so a positive result can
// index aSym without a further check.
I64 _SymAt(const CDASM* p, U64 Addr, bool Exact, U32 Kind) {
  const I64 i = Core::GetSymbolAtAddr(Addr, Exact, Kind, nullptr, nullptr);
  return i > 0 && (size_t)i < p->aSym.size() ? i : -1;
}

// The untyped symbol containing the address (or starting there); -1.
static I64 _UntypedAt(const CDASM* p, U64 Addr, bool Exact) {
  // The kind is tested after the lookup: if the core answers with a typed symbol, the result is
  // -1.
  const I64 i = _SymAt(p, Addr, Exact, Core::CORE_SYM_ANY);
  return i > 0 && p->aSym[(size_t)i].Kind == DASM_SYM_UNTYPED ? i : -1;
}

// A symbol's start gives its own label, another collected label a numbered name, and any other
// address an offset. With main at 0x100 and labels at 0x100, 0x110 and 0x124, address 0x124 gives
// "_main_2" and 0x11A gives "main+0x1A". Empty when no function or untyped symbol holds the
// address.
std::string _GetLabelText(const CDASM* p, U64 Addr) {
  const I64 Func = _SymAt(p, Addr, false, Core::CORE_SYM_FUNC);
  I64 Ordinal = -1;
  auto It = std::lower_bound(p->aLabel.begin(), p->aLabel.end(), Addr);
  if (It != p->aLabel.end() && *It == Addr) {
    Ordinal = 0;
    // Counts the earlier labels in the same function. The function's start is itself a label, so
    // the first label inside the body gets number 1.
    while (It != p->aLabel.begin() && _SymAt(p, *(It - 1), false, Core::CORE_SYM_FUNC) == Func) {
      --It;
      Ordinal++;
    }
  }
  const I64 Sym = Func > 0 ? Func : _UntypedAt(p, Addr, false);
  if (Sym <= 0 || p->aSym[(size_t)Sym].sLabel.empty()) return std::string();
  const DASM_SYMBOL& s = p->aSym[(size_t)Sym];
  char ac[1100];
  if (Addr == s.Start && _IsValidName(s.sName)) return s.sLabel;
  if (Ordinal >= 1) {
    snprintf(ac, sizeof(ac), "_%s_%u", s.sLabel.c_str(), (U32)Ordinal);
  } else {
    snprintf(ac, sizeof(ac), "%s+0x%X", s.sLabel.c_str(), (U32)(Addr - s.Start));
  }
  return ac;
}

// Section-relative text of an address; empty when no named section holds it.
static std::string _GetSectionRelText(const CDASM* p, U64 Addr) {
  const I32 i = _SectionOf(p, Addr);
  const char* s = i > 0 ? ELFP_GetSectionName(p->pFile, (U32)i) : nullptr;
  if (s == nullptr || *s == 0) return std::string();
  const U64 Start = ELFP_GetSectionAddr(p->pFile, (U32)i);
  char ac[1100];
  if (Addr == Start) return s;
  snprintf(ac, sizeof(ac), "%s+0x%X", s, (U32)(Addr - Start));
  return ac;
}

// Whether the value lies in the file image of a loadable segment (end included), or, for an
// object, in its memory range.
static bool _InLoadedImage(const CDASM* p, U64 Value, bool Object) {
  for (U32 s = 0; s < ELFP_GetSegmentCount(p->pFile); s++) {
    if (ELFP_GetSegmentType(p->pFile, s) != PT_LOAD) continue;
    const U64 FileSize = ELFP_GetSegmentFileSize(p->pFile, s);
    const U64 Phys = ELFP_GetSegmentPAddr(p->pFile, s);
    // The physical range covers code and constants; the virtual range below is for variables that
    // run at another address than they are loaded from. With a segment loaded at 0x08004000 and
    // running at 0x20000000, a pointer to 0x20000010 passes only through the second test.
    if (Value >= Phys && Value - Phys <= FileSize) return true;
    const U64 Virt = ELFP_GetSegmentVAddr(p->pFile, s);
    if (Object && FileSize != 0 && Value >= Virt &&
        Value - Virt < ELFP_GetSegmentMemSize(p->pFile, s)) {
      return true;
    }
  }
  return false;
}

// Looks for a function, then an object, then an untyped symbol, and writes the value as label,
// label plus offset, or section plus offset when the label is not usable. Everything else stays a
// plain number, which assembles to the same value.
std::string _SymbolicValue(const CDASM* p, U64 Value, bool /*Literal*/) {
  char ac[1100];
  I64 Sym = _SymAt(p, Value, false, Core::CORE_SYM_FUNC);
  if (Sym <= 0) Sym = _SymAt(p, Value, false, Core::CORE_SYM_OBJECT);
  if (Sym <= 0) Sym = _UntypedAt(p, Value, false);
  if (Sym > 0) {
    const DASM_SYMBOL& s = p->aSym[(size_t)Sym];
    // A Thumb function's address in data gets the Thumb bit from the linker, so an even value
    // inside one cannot be written through its label.
    const bool ThumbBitAdded =
        s.Kind == DASM_SYM_FUNC && (Value & 1) == 0 && Core::Info.MinInstLen == 2;
    // Example: for a Thumb function f at 0x8000, the value 0x8001 becomes "f+0x1", while 0x8004 is
    // written as 0x00008004.
    if (!ThumbBitAdded && _InLoadedImage(p, Value, s.Kind == DASM_SYM_OBJECT)) {
      if (Value < s.Start) {
        _Message("cannot print symbol label: label value out of bounds");
      } else if (_IsValidName(s.sLabel) && Value == s.Start) {
        return s.sLabel;
      } else if (_IsValidName(s.sLabel)) {
        snprintf(ac, sizeof(ac), "%s+0x%X", s.sLabel.c_str(), (U32)(Value - s.Start));
        return ac;
      }
      const std::string sRel = _GetSectionRelText(p, Value);
      if (!sRel.empty()) return sRel;
    }
  }
  snprintf(ac, sizeof(ac), "0x%.08X", (U32)Value);
  return ac;
}

int _ReadDataItem(CDASM* p, U64 Addr, U32 Size, U32* pValue) {
  *pValue = 0;
  if (Size != 1 && Size != 2 && Size != 4) {
    _Message("invalid data item size");
    return -1;
  }
  // Addr is compared with SecEnd before the subtraction, so the remaining length cannot wrap
  // around; an item that would cross the section end is refused.
  if (p->pSecData == nullptr || Addr < p->SecStart || Addr > p->SecEnd || p->SecEnd - Addr < Size) {
    _Message("data item address range out of bounds");
    return -1;
  }
  const U8* pb = p->pSecData + (Addr - p->SecStart);
  // The bytes 12 34 read as 0x1234 in a big-endian program and as 0x3412 in a little-endian one,
  // whatever the host's byte order.
  for (U32 i = 0; i < Size; i++) {
    *pValue |= (U32)pb[i] << (8 * (p->BigEndian ? Size - 1 - i : i));
  }
  return 0;
}

void SetHooks(MESSAGE_HOOK* pfMessage, PROGRESS_HOOK* pfProgress) {
  s_pfMessage = pfMessage;
  s_pfProgress = pfProgress;
}

// On success the caller owns the context and must pass it to Destroy; on failure *ppContext stays
// null. The file is kept by pointer, not copied, so it has to outlive the context. Symbols and
// caller lists come before the labels, which index into both.
int Create(ELF_FILE* pFile, const char* sProgramFile, const DASM_OPTIONS* pOptions,
           CDASM** ppContext) {
  if (ppContext == nullptr) return -1;
  *ppContext = nullptr;
  if (pFile == nullptr) return -1;
  CDASM* p = new (std::nothrow) CDASM;
  if (p == nullptr) return -1;
  if (pOptions) p->Options = *pOptions;
  p->pFile = pFile;
  p->sProgram = std::string(sProgramFile ? sProgramFile : "").substr(0, 255);
  const bool Info = _InitProgramInfo(p) == 0;
  try {
    _InitSymbols(p);
    p->aaCallers.assign(p->aSym.size(), {});
    p->aLabel.reserve(1024);
  } catch (const std::bad_alloc&) {
    _Message("out of memory");
    Destroy(p);
    return -1;
  }
  if (Info) _CollectLabels(p);
  const U64 Bytes = Info ? p->DataBytes + p->CodeBytes : 0;
  if (Bytes == 0) {
    _Message("invalid program size info");
    Destroy(p);
    return -1;
  }
  // Allows 50 characters for each program byte: 1000 bytes give a capacity of 66384.
  p->TextCapacity = 50 * Bytes + 16384; // the header besides the sections
  try {
    p->sText.reserve(p->TextCapacity);
  } catch (...) {
    // Catches everything, because reserve throws length_error for an impossible size and bad_alloc
    // when memory runs out.
    _Message("failed to allocate text buffer");
    Destroy(p);
    return -1;
  }
  *ppContext = p;
  return 0;
}

// Returns the text in memory and writes no file; the output name only appears in the header. The
// text belongs to the context and is valid until the next Export or Destroy. After a failed
// section the result is -1, but *psText still gives the text up to that point.
int Export(CDASM* p, const char* sOutputFile, const char** psText) {
  if (p == nullptr || sOutputFile == nullptr || psText == nullptr) return -1;
  // State of an earlier run is reset here, so one context can be exported repeatedly.
  p->Func = -1;
  p->BlockKind = DASM_BLOCK_CODE;
  p->Progress = 0;
  p->LastProgress = -1;
  p->Overflow = false;
  p->sText.clear();
  const char* s = sOutputFile;
  for (const char* c = sOutputFile; *c; ++c) {
    // Both separators count, so a path of either style is reduced to its last part.
    if (*c == '/' || *c == '\\') s = c + 1;
  }
  p->sOutFile = std::string(s).substr(0, 255);
  TEXT Out{&p->sText, p->TextCapacity, &p->Overflow};
  int Result = 0;
  _PrintHeader(p, &Out);
  // Closes the header comment; unified syntax lets the assembler take Arm and Thumb instructions
  // in one notation.
  Out.Add("*/\n    .syntax unified\n\n");
  for (U32 i = 0; i < p->NumSections; i++) {
    if (!_IsExportable(p, i)) continue;
    int r = -1;
    try {
      r = _PrintSection(p, i, &Out);
    } catch (const std::bad_alloc&) {
      _Message("failed to allocate text buffers"); // a section's work buffers
    }
    if (r != 0) {
      p->Overflow = false; // room for the message's consequence: the text ends here
      _Message("failed to print section %s", p->sSecName.c_str());
      Result = -1;
      break;
    }
  }
  *psText = p->sText.c_str();
  return Result;
}

void Destroy(CDASM* p) {
  // Null is allowed. The text returned by Export goes away with the context.
  delete p;
}

} // namespace DASM
