// The assembler-source writer's code and data output: functions with their comment blocks and
// directives, instruction lines with symbolic operands, tables and pools inside code, data
// objects and plain data.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include <elf.h>

#include "core/coreif.h"
#include "device/CDASM_priv.h"
#include "device/corequery.h"
#include "elf/elfp.h"

namespace DASM {

namespace {

const char* const s_sCodeStars =
    "*********************************************************************";
const U32 MAX_LINE = 1023;
const U32 COMMENT_COLUMN = 35;

// Register names by number, as operands name them.
const char* const s_asReg[] = {"R0", "R1", "R2",  "R3",  "R4",  "R5", "R6", "R7",
                               "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};
const char* const s_asRegLower[] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                    "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

// The register named at the start of the text: its number, or -1.
int _RegAt(const char* s) {
  for (int r = 15; r >= 0; r--) {
    const size_t n = strlen(s_asReg[r]);
    if (strncasecmp(s, s_asReg[r], n) == 0) return r;
  }
  return -1;
}

U64 _Align() {
  return std::max<U32>(Core::Info.InstAlignment, 1);
}

U32 _MinInst() {
  return std::max<U32>(Core::Info.MinInstLen, 1);
}

// The decoded instruction of the line being written.
struct INST {
  INST_INFO Info = {}; // its information
  int DestReg = -1;    // register named first, -1 none
  int BaseReg = -1;    // register named after the first '[', -1 none
};

int _DecodeInst(U64 Addr, const char* sText, INST* p) {
  *p = INST{};
  if (Core::GetInstInfo(Addr, &p->Info) != 0) return -1;
  if (sText == nullptr) return 0;
  const char* s = strchr(sText, ' ');
  if (s != nullptr) {
    while (*s == ' ')
      ++s;
    p->DestReg = _RegAt(s);
  }
  const char* b = strchr(sText, '[');
  if (b != nullptr) p->BaseReg = _RegAt(b + 1);
  return 0;
}

// Replaces the first tab by blanks so that the operands start at the operand column; every
// further tab becomes one blank.
void _AlignOperands(std::string* ps) {
  const size_t Tab = ps->find('\t');
  if (Tab == std::string::npos) return;
  const size_t Start = ps->rfind(' ', Tab) == std::string::npos ? 0 : ps->rfind(' ', Tab) + 1;
  const size_t Len = Tab - Start;
  const size_t Col = _OperandColumn();
  const size_t Pad = Len + 1 < Col ? Col - 1 - Len : 1;
  ps->replace(Tab, 1, std::string(Pad, ' '));
  std::replace(ps->begin(), ps->end(), '\t', ' ');
}

// Replaces the operands (from the operand column, or behind the first sAfter there) by sNew.
void _ReplaceOperands(std::string* ps, const char* sAfter, const std::string& sNew) {
  const size_t Col = _OperandColumn() - 1;
  if (ps->size() < Col) return;
  size_t At = Col;
  const size_t Found = ps->find(sAfter, Col);
  if (Found != std::string::npos) At = Found + strlen(sAfter);
  const size_t Comment = ps->find("//", At);
  std::string sTail = Comment != std::string::npos ? " " + ps->substr(Comment) : std::string();
  *ps = ps->substr(0, At) + sNew + sTail;
}

// Moves the first "//" to the comment column; drops a comment of fewer than 4 characters.
void _AlignComment(std::string* ps) {
  const size_t At = ps->find("//");
  if (At == std::string::npos) return;
  if (ps->size() - At < 4) {
    ps->erase(At);
    while (!ps->empty() && ps->back() == ' ')
      ps->pop_back();
    return;
  }
  size_t Code = At;
  while (Code > 0 && (*ps)[Code - 1] == ' ')
    --Code;
  const size_t Pad = Code + 1 < COMMENT_COLUMN ? COMMENT_COLUMN - 1 - Code : 1;
  ps->replace(Code, At - Code, std::string(Pad, ' '));
}

int _ReadInstWord(CDASM* p, U64 Addr, U32* pWord);

// An adr at the address (a 2-byte ADR or a 4-byte Thumb-2 ADR): its destination register and
// the address it computes; -1 for any other instruction.
int _DecodeAdr(CDASM* p, U64 Addr, I32 Len, U64* pTarget) {
  const U64 Base = (Addr + 4) & ~3ULL; // the PC as the adr reads it, word-aligned
  U32 w = 0;
  if (Len == 2 && _ReadDataItem(p, Addr, 2, &w) == 0 && w >= 0xA000 && w <= 0xA7FF) {
    *pTarget = Base + 4 * (U64)(w & 0xFF);
    return (int)((w >> 8) & 7);
  }
  if (Len != 4 || _ReadInstWord(p, Addr, &w) != 0) return -1;
  const bool Add = (w & 0xFBFF8000) == 0xF20F0000;
  if (!Add && (w & 0xFBFF8000) != 0xF2AF0000) return -1;
  const U64 Imm = ((w >> 15) & 0x800) | ((w >> 4) & 0x700) | (w & 0xFF); // i:imm3:imm8
  *pTarget = Add ? Base + Imm : Base - Imm;
  return (int)((w >> 8) & 0xF);
}

// The words a load within 8 bytes after the adr reads through the adr's register: 1, 2 for a
// dual load, 0 when there is no such load.
U32 _AdrLoadWords(CDASM* p, U64 Addr, int Reg) {
  for (U64 a = Addr; a < Addr + 8; a += _Align()) {
    INST_INFO i = {};
    if (Core::IsDataAddr(a) || Core::GetInstInfo(a, &i) != 0) continue;
    char ac[Core::CORE_ITEM_ASM_TEXT_SIZE];
    if (Core::GetItemAsmText(a, ac, sizeof(ac)) <= 0 || strncasecmp(ac, "ldr", 3) != 0) continue;
    U32 w = 0;
    int Base = -1;
    if (i.Size == 4 && _ReadInstWord(p, a, &w) == 0) {
      Base = (int)((w >> 16) & 0xF);
    } else if (i.Size == 2 && _ReadDataItem(p, a, 2, &w) == 0) {
      Base = (int)((w >> 3) & 7);
    }
    if (Base != Reg) continue;
    return i.Size == 4 && (w & 0xFE500000) == 0xE8500000 ? 2 : 1;
  }
  return 0;
}

// An adr whose address lies in a pool of its own function, read by a load through the adr's
// register, is written as an adr to the function's next pool label (plus the offset of a
// later word); the pool output puts the label in front of the first word so addressed.
void _RewriteAdr(CDASM* p, U64 Addr, I32 Len, std::string* ps) {
  if (p->Func <= 0) return;
  U64 Target = 0;
  const int Reg = _DecodeAdr(p, Addr, Len, &Target);
  if (Reg < 0 || Target <= Addr + 8 || Target >= p->SecEnd) return;
  const DASM_SYMBOL& f = p->aSym[(size_t)p->Func];
  if (!_IsValidName(f.sLabel) || Target >= f.End || !Core::IsDataAddr(Target)) return;
  U32 n = _AdrLoadWords(p, Addr, Reg);
  if (n == 0) return;
  if (Target + 4 > p->SecEnd) {
    _Message("data item address range out of bounds");
    return;
  }
  if (n == 2 && Target + 8 > p->SecEnd) {
    _Message("data item address range out of bounds");
    n = 1;
  }
  if (p->PoolWords != 0 && Target < p->PoolAddr) return; // before the label: left as it is
  if (p->PoolWords == 0) p->PoolAddr = Target;
  char ac[MAX_LINE + 1];
  const std::string sPool = "_" + f.sLabel + "_pool_" + std::to_string(p->FuncPools + 1);
  if (Target == p->PoolAddr) {
    snprintf(ac, sizeof(ac), "adr\t%s, %s", s_asRegLower[Reg], sPool.c_str());
  } else {
    snprintf(ac, sizeof(ac), "adr\t%s, %s + 0x%X", s_asRegLower[Reg], sPool.c_str(),
             (U32)(Target - p->PoolAddr));
  }
  std::string s = ac;
  _AlignOperands(&s);
  *ps = s;
  p->PoolWords += n;
}

// One instruction line at the address into *ps; the item length (0 or less: none).
I32 _PrintInstLine(CDASM* p, U64 Addr, std::string* ps) {
  char ac[Core::CORE_ITEM_ASM_TEXT_SIZE];
  const I32 Len = Core::GetItemAsmText(Addr, ac, sizeof(ac));
  std::string s(ac);
  if (Len <= 0) {
    _Message("disassembly of memory location %.08X failed.", (U32)Addr);
    *ps = s;
    return Len;
  }
  for (size_t i = 0; (i = s.find(';', i)) != std::string::npos;)
    s.replace(i, 1, "//");
  const size_t W = s.find(".W");
  if (W != std::string::npos) s.erase(W, 2);
  _AlignOperands(&s);
  const size_t Col = _OperandColumn();
  for (size_t i = 0; i + 1 < Col && i < s.size(); i++)
    s[i] = (char)tolower((unsigned char)s[i]);
  // An address in brackets after the comment mark: keep the bracket's inner text.
  const size_t Comment = s.find("//");
  const size_t Open = Comment != std::string::npos ? s.find('[', Comment) : std::string::npos;
  if (Open != std::string::npos && Open + 11 < s.size() && s[Open + 11] == ']') {
    const bool Eq = Open + 13 < s.size() && s[Open + 13] == '=';
    const size_t From = Open + (Eq ? 14 : 12);
    const std::string sKeep = From < s.size() ? s.substr(From, Eq ? 14 : 12) : std::string();
    s = s.substr(0, Open) + sKeep;
  }
  INST i;
  _DecodeInst(Addr, s.c_str(), &i);
  p->LastMode = i.Info.Mode;
  const bool HasAccess = i.Info.AccessAddr != 0;
  if ((i.Info.Flags & CORE_INST_ACCESS_TARGET) && HasAccess) {
    const std::string sLabel = _GetLabelText(p, i.Info.AccessAddr);
    if (!sLabel.empty()) _ReplaceOperands(&s, ", ", sLabel);
  }
  // A literal load written through the PC keeps its offset, which assembles to the same
  // encoding; otherwise the literal's value is written symbolically.
  std::string sUpper = s;
  std::transform(sUpper.begin(), sUpper.end(), sUpper.begin(), ::toupper);
  if ((i.Info.Flags & CORE_INST_LITERAL) && HasAccess && sUpper.find("[PC") == std::string::npos) {
    U32 v = 0;
    const U32 Size = Core::GetAddrSize(i.Info.AccessAddr);
    if (Size == 4 && _ReadDataItem(p, i.Info.AccessAddr, 4, &v) == 0) {
      _ReplaceOperands(&s, "=", _SymbolicValue(p, v, true));
    }
  }
  _RewriteAdr(p, Addr, Len, &s);
  _AlignComment(&s);
  *ps = s.substr(0, MAX_LINE);
  return Len;
}

// Label of a code address inside the function: the label text, else an untyped symbol there.
std::string _CodeLabel(CDASM* p, U64 Addr) {
  if (std::binary_search(p->aLabel.begin(), p->aLabel.end(), Addr)) {
    const std::string s = _GetLabelText(p, Addr);
    if (!s.empty()) return s;
  }
  const I64 Sym = _SymAt(p, Addr, true, Core::CORE_SYM_ANY);
  if (Sym > 0 && p->aSym[(size_t)Sym].Kind == DASM_SYM_UNTYPED &&
      _IsValidName(p->aSym[(size_t)Sym].sLabel)) {
    return p->aSym[(size_t)Sym].sLabel;
  }
  return std::string();
}

// One line of a code run as the movw/movt search sees it.
struct RUN_LINE {
  size_t Start;      // offset of the line in the run's text
  std::string sText; // the line without its newline
  std::string sMnem; // its mnemonic
  int Reg;           // register of its first operand, -1 none
  std::string sImm;  // the text after the first ',' (blanks skipped)
};

std::vector<RUN_LINE> _SplitRun(const std::string& s) {
  std::vector<RUN_LINE> a;
  for (size_t At = 0; At < s.size();) {
    size_t End = s.find('\n', At);
    if (End == std::string::npos) End = s.size();
    RUN_LINE l{At, s.substr(At, End - At), std::string(), -1, std::string()};
    size_t i = l.sText.find_first_not_of(' ');
    const size_t j = i == std::string::npos ? i : l.sText.find(' ', i);
    if (j != std::string::npos) {
      l.sMnem = l.sText.substr(i, j - i);
      const size_t k = l.sText.find_first_not_of(' ', j);
      if (k != std::string::npos) l.Reg = _RegAt(l.sText.c_str() + k);
      const size_t c = l.sText.find(',', j);
      if (c != std::string::npos) {
        const size_t d = l.sText.find_first_not_of(' ', c + 1);
        if (d != std::string::npos) l.sImm = l.sText.substr(d);
      }
    }
    a.push_back(l);
    At = End + 1;
  }
  return a;
}

// The immediate of "#value" (decimal or "0x" hexadecimal); false when there is none.
bool _ParseImm(const std::string& s, U32* pValue) {
  if (s.size() < 2 || s[0] != '#') return false;
  char* pEnd = nullptr;
  const unsigned long v = strtoul(s.c_str() + 1, &pEnd, 0);
  if (pEnd == s.c_str() + 1 || (*pEnd != 0 && *pEnd != ' ')) return false;
  *pValue = (U32)v;
  return true;
}

// The label of an address loaded by a movw/movt pair; empty when none. A Thumb function's
// start would get the Thumb bit from the linker, so it is not taken.
std::string _MovwMovtLabel(CDASM* p, U64 Value) {
  for (U32 Kind : {Core::CORE_SYM_FUNC, Core::CORE_SYM_OBJECT, Core::CORE_SYM_ANY}) {
    const I64 Sym = _SymAt(p, Value, true, Kind);
    if (Sym <= 0 || p->aSym[(size_t)Sym].Start != Value) continue;
    if (Kind == Core::CORE_SYM_FUNC && Core::Info.MinInstLen == 2) break;
    return p->aSym[(size_t)Sym].sLabel;
  }
  const std::string s = _SymbolicValue(p, Value, false);
  return s.rfind("0x", 0) == 0 ? std::string() : s;
}

// Makes the addresses that movw/movt pairs of the run's text load symbolic.
void _SymboliseMovwMovt(CDASM* p, std::string* ps) {
  std::vector<RUN_LINE> a = _SplitRun(*ps);
  for (int Reg = 0; Reg < 16; Reg++) {
    for (size_t t = 0; t < a.size(); t++) {
      if (a[t].Reg != Reg || strncasecmp(a[t].sMnem.c_str(), "movt", 4) != 0) continue;
      size_t w = t;
      while (w-- > 0) {
        if (a[w].Reg == Reg && (strncasecmp(a[w].sMnem.c_str(), "movw", 4) == 0 ||
                                strncasecmp(a[w].sMnem.c_str(), "mov.w", 5) == 0)) {
          break;
        }
      }
      U32 Hi = 0;
      U32 Lo = 0;
      if (w == (size_t)-1 || !_ParseImm(a[t].sImm, &Hi) || !_ParseImm(a[w].sImm, &Lo)) continue;
      const U64 Value = ((U64)(Hi & 0xFFFF) << 16) | (Lo & 0xFFFF);
      const std::string sLabel = _MovwMovtLabel(p, Value);
      if (!_IsValidName(sLabel)) continue;
      std::string sT = std::string("movt\t") + s_asRegLower[Reg] + ", #:upper16:" + sLabel;
      std::string sW = std::string("movw\t") + s_asRegLower[Reg] + ", #:lower16:" + sLabel;
      _AlignOperands(&sT);
      _AlignOperands(&sW);
      ps->replace(a[t].Start, a[t].sText.size(), "    " + sT);
      a = _SplitRun(*ps);
      ps->replace(a[w].Start, a[w].sText.size(), "    " + sW);
      a = _SplitRun(*ps);
    }
  }
}

// The code run of the current block; its bytes.
I64 _PrintCodeRun(CDASM* p, TEXT* pOut) {
  U64 a = p->BlockStart - p->BlockStart % _Align();
  while (a < p->BlockEnd && !Core::IsDataAddr(a)) {
    if (a != p->FuncStart) {
      const std::string sLabel = _CodeLabel(p, a);
      if (!sLabel.empty()) pOut->Add("%s:\n", sLabel.c_str());
    }
    std::string sLine;
    I32 Len = _PrintInstLine(p, a, &sLine);
    pOut->Add("    %s\n", sLine.c_str());
    if (Len <= 0) {
      INST_INFO i = {};
      Len = Core::GetInstInfo(a, &i) == 0 && i.Size > 0 ? (I32)i.Size : (I32)_Align();
    }
    a += (U64)Len;
  }
  _SymboliseMovwMovt(p, pOut->ps);
  const U64 n = a > p->BlockStart ? a - p->BlockStart : 0;
  return n < 0x80000000ULL ? (I64)n : 0;
}

// One data item at the address into the output; its size, 0 when it cannot be read.
U32 _PrintDataItem(CDASM* p, U64 Addr, U32 Size, TEXT* pOut) {
  U32 v = 0;
  if (_ReadDataItem(p, Addr, Size, &v) != 0) return 0;
  char ac[64];
  const char* sDirective = Size == 1 ? ".byte" : Size == 2 ? ".hword" : ".word";
  snprintf(ac, sizeof(ac), Size == 1 ? "0x%.02X" : Size == 2 ? "0x%.04X" : "0x%.08X", v);
  std::string sOperand = ac;
  if ((p->BlockKind == DASM_BLOCK_TBB || p->BlockKind == DASM_BLOCK_TBH) && v != 0) {
    const std::string sTarget = _GetLabelText(p, p->BlockStart + 2 * (U64)v);
    const std::string sBase = _GetLabelText(p, p->BlockStart - 4);
    if (!sTarget.empty() && !sBase.empty()) {
      sOperand = "(" + sTarget + " - " + sBase + " - 4) / 2";
    }
  } else if (p->BlockKind == DASM_BLOCK_ADDR && Size == 4) {
    const U64 Target = v - v % _Align();
    const std::string s = _GetLabelText(p, Target);
    INST_INFO i = {};
    const bool Arm = Core::GetInstInfo(Target, &i) == 0 && i.Mode == CORE_MODE_ARM;
    if (!s.empty()) sOperand = s + (Arm || v == Target ? "" : " + 1");
  } else if (Size == Core::GetAddrSize(Addr)) {
    sOperand = _SymbolicValue(p, v, false);
  }
  std::string sLine = std::string(sDirective) + "\t" + sOperand;
  _AlignOperands(&sLine);
  pOut->Add("    %s\n", sLine.c_str());
  return Size;
}

// Items of the block's item size, then of halved sizes down to 1 byte; the bytes printed.
I64 _PrintDataBlock(CDASM* p, U64 Start, U64 End, U32 ItemSize, TEXT* pOut) {
  U64 a = Start;
  for (U32 Size = ItemSize; Size >= 1; Size /= 2) {
    while (End - a >= Size) {
      const U32 n = _PrintDataItem(p, a, Size, pOut);
      if (n == 0) return (I64)(a - Start);
      a += n;
    }
    if (Size == 1) break;
  }
  return (I64)(a - Start);
}

// The data block; the pool label of the adr instructions before it goes in front of the word
// they address, and the pool ends with ".pool". The bytes printed.
I64 _PrintDataRun(CDASM* p, TEXT* pOut) {
  const U64 Start = p->BlockStart;
  const U64 End = p->BlockEnd;
  if (p->PoolWords == 0 || p->Func <= 0 || p->PoolAddr < Start || p->PoolAddr >= End)
    return _PrintDataBlock(p, Start, End, p->ItemSize, pOut);
  const I64 n = _PrintDataBlock(p, Start, p->PoolAddr, p->ItemSize, pOut);
  if (n != (I64)(p->PoolAddr - Start)) return n;
  pOut->Add("_%s_pool_%d:\n", p->aSym[(size_t)p->Func].sLabel.c_str(), (int)p->FuncPools + 1);
  const I64 m = _PrintDataBlock(p, p->PoolAddr, End, p->ItemSize, pOut);
  pOut->Add("    .pool\n");
  p->PoolWords = 0;
  p->FuncPools++;
  return n + m;
}

// The instruction word at the address, halfwords exchanged for Thumb; 0 or -1.
int _ReadInstWord(CDASM* p, U64 Addr, U32* pWord) {
  U32 Lo = 0;
  U32 Hi = 0;
  if (_ReadDataItem(p, Addr, 2, &Hi) != 0 || _ReadDataItem(p, Addr + 2, 2, &Lo) != 0) return -1;
  *pWord = (Hi << 16) | Lo;
  return 0;
}

// The next mapping-symbol boundary after the address; the section end when none.
U64 _NextMapBoundary(const CDASM* p, U64 Addr, bool* pOk) {
  *pOk = true;
  const I64 Index = Core::FindMappingSymbol(Addr);
  if (Index < 0) {
    U8 Kind = 0;
    U64 Start = 0;
    // Before the first mapping symbol: the first one is the boundary.
    for (I64 i = 0; Core::GetMappingSymbol(i, &Kind, &Start) == 0; i++) {
      if (Start > Addr) return std::min(Start, p->SecEnd);
    }
    return p->SecEnd;
  }
  U8 Kind = 0;
  U64 Start = 0;
  for (I64 i = Index + 1; Core::GetMappingSymbol(i, &Kind, &Start) == 0; i++) {
    if (Start > Addr) return std::min(Start, p->SecEnd);
  }
  return p->SecEnd;
}

// The block at the address: kind, end and item size.
int _UpdateBlock(CDASM* p, U64 Addr) {
  bool Ok = true;
  U64 End = _NextMapBoundary(p, Addr, &Ok);
  if (!Ok) {
    _Message("failed to update information for the memory block starting at %08X", (U32)Addr);
    return -1;
  }
  for (U64 a = Addr + _MinInst() + _Align() - 1; a < End; a += _Align()) {
    const U64 Aligned = a - a % _Align();
    if (Aligned > Addr && _SymAt(p, Aligned, true, Core::CORE_SYM_FUNC) > 0) {
      End = Aligned;
      break;
    }
  }
  p->BlockStart = Addr;
  p->BlockEnd = std::min(End, p->SecEnd);
  p->BlockKind = DASM_BLOCK_CODE;
  if (!Core::IsDataAddr(Addr)) return 0;
  U64 Before = Addr;
  INST_INFO i = {};
  while (Before >= p->SecStart + 2 && Core::GetInstInfo(Before - 2, &i) == 0 &&
         (i.Flags & CORE_INST_FILLER)) {
    Before -= 2;
  }
  U32 w = 0;
  p->BlockKind = DASM_BLOCK_POOL;
  if (Before >= p->SecStart + 4 && _ReadInstWord(p, Before - 4, &w) == 0) {
    const U32 Masked = w & ~0x000F000Fu;
    if (Masked == 0xE8D0F000) {
      p->BlockKind = DASM_BLOCK_TBB;
    } else if (Masked == 0xE8D0F010) {
      p->BlockKind = DASM_BLOCK_TBH;
    } else if ((w & 0xF000) == 0xF000 &&
               ((w & 0xFFF00FC0) == 0xF8500000 || (w & 0x0E500010) == 0x06100000)) {
      p->BlockKind = DASM_BLOCK_ADDR;
    }
  }
  const U64 Size = p->BlockEnd - p->BlockStart;
  p->ItemSize = p->BlockKind == DASM_BLOCK_TBB   ? 1
                : p->BlockKind == DASM_BLOCK_TBH ? 2
                                                 : (U32)std::min<U64>(Size, 4);
  if ((p->BlockKind == DASM_BLOCK_TBB || p->BlockKind == DASM_BLOCK_TBH) &&
      p->BlockEnd < p->SecEnd) {
    const U64 NextEnd = _NextMapBoundary(p, p->BlockEnd, &Ok);
    if (Ok && NextEnd - p->BlockEnd == 2) p->BlockEnd = NextEnd;
  }
  return 0;
}

bool _FallsThrough(const CDASM* p, const DASM_SYMBOL& f) {
  // A symbol's size is outside input: the walk stays inside the section.
  const U64 End = std::min(f.End, p->SecEnd);
  for (U64 a = End - _MinInst(); a >= f.Start && a < End; a -= _MinInst()) {
    if (Core::IsDataAddr(a) || !Core::IsInstAnalyzed(a)) continue;
    INST_INFO i = {};
    if (Core::GetInstInfo(a, &i) != 0) return true;
    if (i.Flags & CORE_INST_FILLER) continue;
    return !(i.Flags & CORE_INST_TRANSFER);
  }
  return false;
}

void _RemoveTrailingNops(CDASM* p, std::string* ps) {
  if (!(p->Options.Flags & DASM_FLAG_REMOVE_NOPS) || !p->LastBlockCode) return;
  for (;;) {
    if (ps->size() < 2) return;
    const size_t LineStart = ps->rfind('\n', ps->size() - 2);
    if (LineStart == std::string::npos) return; // the buffer's first line stays
    const std::string sTail = ps->substr(ps->size() >= 5 ? ps->size() - 5 : 0);
    if (sTail.find("nop") == std::string::npos) return;
    ps->erase(LineStart + 1);
    p->FuncCodeBytes -= std::min<U64>(p->FuncCodeBytes, 2);
  }
}

void _PrintFunction(CDASM* p, const std::string& sBody, TEXT* pOut) {
  if (sBody.empty()) return;
  const DASM_SYMBOL* f = p->Func > 0 ? &p->aSym[(size_t)p->Func] : nullptr;
  const std::string sLabel = f ? f->sLabel : std::string();
  pOut->Add("/%s\n*\n*       Function %s\n*\n", s_sCodeStars,
            sLabel.empty() ? "?" : sLabel.c_str());
  pOut->Add("*       Start:   0x%.08X\n", (U32)p->FuncStart);
  if (p->FuncPoolBytes) {
    pOut->Add("*       Size:    %d + %d Pool\n", (int)p->FuncCodeBytes, (int)p->FuncPoolBytes);
  } else {
    pOut->Add("*       Size:    %d\n", (int)p->FuncCodeBytes);
  }
  if (p->FallsThrough) pOut->Add("*       Note:    Tail optimized - Keep with code following\n");
  if (f != nullptr) {
    std::vector<std::string> aCaller;
    for (I32 c : p->aaCallers[(size_t)p->Func])
      aCaller.push_back(p->aSym[(size_t)c].sLabel.substr(0, 1023));
    std::sort(aCaller.begin(), aCaller.end());
    for (size_t k = 0; k < aCaller.size(); k++) {
      pOut->Add(k == 0 ? "*       Callers: %s\n" : "*                %s\n", aCaller[k].c_str());
    }
  }
  pOut->Add("*/\n");
  if (f != nullptr && sLabel.empty()) _Message("function with empty name encountered");
  if (f != nullptr && !sLabel.empty()) {
    if (p->FuncStart == ELFP_GetEntryPoint(p->pFile)) pOut->Add("    .global %s\n", sLabel.c_str());
    if (p->LastMode != 0 && p->LastMode != p->AnnouncedMode) {
      pOut->Add(p->LastMode == CORE_MODE_THUMB ? "    .thumb\n" : "    .arm\n");
      p->AnnouncedMode = p->LastMode;
    }
    if (p->LastMode == CORE_MODE_THUMB) pOut->Add("    .thumb_func\n");
    if (p->MayAlign) {
      I32 Align = 16;
      while (Align > 1 && p->FuncStart % (U64)Align != 0)
        Align /= 2;
      const I32 Max = p->Options.MaxFuncAlign;
      if (Max != 0 && Align >= Max) Align = Max == DASM_ALIGN_DEFAULT ? Align : Max;
      pOut->Add("    .balign %d\n", Align);
    }
    pOut->Add("    .type %s, %%function\n%s:\n", sLabel.c_str(), sLabel.c_str());
  }
  pOut->Put(sBody);
  pOut->Add("\n");
}

// Makes the symbol at the address the current function.
void _StartFunction(CDASM* p, I64 Sym, U64 Addr) {
  const bool PrevFalls = p->FallsThrough;
  p->Func = Sym;
  p->FuncStart = Sym > 0 ? p->aSym[(size_t)Sym].Start : Addr;
  p->FallsThrough = Sym > 0 && _FallsThrough(p, p->aSym[(size_t)Sym]);
  p->MayAlign = !PrevFalls;
  p->FuncCodeBytes = p->FuncPoolBytes = 0;
  p->LastBlockCode = false;
  p->PoolWords = 0;
  p->FuncPools = 0;
}

// The function or untyped symbol at the address; -1 for code of no symbol.
I64 _SymbolOf(CDASM* p, U64 Addr) {
  const I64 f = _SymAt(p, Addr, false, Core::CORE_SYM_FUNC);
  if (f > 0) return f;
  const I64 u = _SymAt(p, Addr, true, Core::CORE_SYM_ANY);
  if (u > 0 && p->aSym[(size_t)u].Kind == DASM_SYM_UNTYPED) return u;
  // Inside an untyped symbol's code the symbol stays current.
  return p->Func > 0 && p->aSym[(size_t)p->Func].Kind == DASM_SYM_UNTYPED ? p->Func : -1;
}

} // namespace

int _PrintCodeSection(CDASM* p, U64 Start, TEXT* pOut) {
  const size_t Cap = std::max<size_t>(50 * (size_t)p->MaxFuncSize, 4 * 1024);
  std::string sRun;
  std::string sFunc;
  bool Overflow = false;
  TEXT Run{&sRun, Cap, &Overflow};
  TEXT Func{&sFunc, Cap, &Overflow};
  p->Func = -1;
  p->FuncStart = Start;
  p->FallsThrough = false;
  bool First = true;
  for (U64 a = Start;;) {
    const I64 Sym = a < p->SecEnd ? _SymbolOf(p, a) : -1;
    if (First || Sym != p->Func || a >= p->SecEnd) {
      if (!First) {
        _RemoveTrailingNops(p, &sFunc);
        _PrintFunction(p, sFunc, pOut);
      }
      First = false;
      if (a >= p->SecEnd) break;
      _StartFunction(p, Sym, a);
      sFunc.clear();
    }
    if (_UpdateBlock(p, a) != 0) return -1;
    sRun.clear();
    const bool Code = p->BlockKind == DASM_BLOCK_CODE;
    const I64 n = Code ? _PrintCodeRun(p, &Run) : _PrintDataRun(p, &Run);
    if (n < 1 || Overflow) return Overflow ? -1 : 0;
    if (p->BlockKind == DASM_BLOCK_TBH || p->BlockKind == DASM_BLOCK_ADDR) {
      Func.Add("    .balign %u\n", p->ItemSize);
    }
    if (!Code && a != p->FuncStart) {
      const std::string sLabel = _CodeLabel(p, a);
      if (!sLabel.empty()) Func.Add("%s:\n", sLabel.c_str());
    }
    Func.Put(sRun);
    (Code ? p->FuncCodeBytes : p->FuncPoolBytes) += (U64)n;
    p->LastBlockCode = Code;
    a += (U64)n;
    _Progress(p, (double)n, (double)p->CodeBytes);
  }
  return Overflow ? -1 : 0;
}

void _CollectTableLabels(CDASM* p) {
  for (U32 i = 1; i < p->NumSections; i++) {
    if (!(ELFP_GetSectionFlags(p->pFile, i) & SHF_EXECINSTR) ||
        ELFP_GetSectionData(p->pFile, i) == nullptr) {
      continue;
    }
    p->SecIndex = i;
    p->SecStart = ELFP_GetSectionAddr(p->pFile, i);
    p->SecEnd = p->SecStart + ELFP_GetSectionSize(p->pFile, i);
    p->pSecData = ELFP_GetSectionData(p->pFile, i);
    for (U64 a = p->SecStart; a < p->SecEnd;) {
      if (!Core::IsDataAddr(a) || _UpdateBlock(p, a) != 0 || p->BlockEnd <= a) {
        a += _Align();
        continue;
      }
      const bool Tb = p->BlockKind == DASM_BLOCK_TBB || p->BlockKind == DASM_BLOCK_TBH;
      if (Tb) p->aLabel.push_back(p->BlockStart - 4);
      for (U64 e = p->BlockStart; Tb || p->BlockKind == DASM_BLOCK_ADDR;) {
        U32 v = 0;
        if (e + p->ItemSize > p->BlockEnd || _ReadDataItem(p, e, p->ItemSize, &v) != 0) break;
        if (Tb && v != 0) p->aLabel.push_back(p->BlockStart + 2 * (U64)v);
        if (!Tb) p->aLabel.push_back(v - v % _Align());
        e += p->ItemSize;
      }
      a = p->BlockEnd;
    }
  }
  p->pSecData = nullptr;
}

// ---- Data sections ----

namespace {

// Offset of the next object start from the address within 3 bytes: 0 to 3, or -1.
I32 _NextObjectOffset(CDASM* p, U64 Addr, I64* pSym) {
  for (I32 n = 0; n <= 3; n++) {
    const I64 s = _SymAt(p, Addr + (U64)n, true, Core::CORE_SYM_OBJECT);
    if (s > 0 && p->aSym[(size_t)s].Start >= Addr) {
      *pSym = s;
      return n;
    }
  }
  return -1;
}

// The next object start at or after the address; the section end when none.
U64 _NextObjectStart(CDASM* p, U64 Addr) {
  for (U64 a = Addr; a < p->SecEnd; a++) {
    const I64 s = _SymAt(p, a, true, Core::CORE_SYM_OBJECT);
    if (s > 0) return a;
  }
  return p->SecEnd;
}

U64 _PrintObject(CDASM* p, I64 Sym, TEXT* pOut) {
  const DASM_SYMBOL& s = p->aSym[(size_t)Sym];
  if (s.sLabel.empty()) {
    _Message("object with empty name @ ");
    return 0;
  }
  pOut->Add("/%s\n*\n*       Object %s\n*       Start: 0x%.08X\n*       Size:  %d\n*/\n",
            s_sCodeStars, s.sLabel.c_str(), (U32)s.Start, (int)s.Size);
  pOut->Add("    .type %s, %%object\n    .size %s, %d\n%s:\n", s.sLabel.c_str(), s.sLabel.c_str(),
            (int)s.Size, s.sLabel.c_str());
  p->BlockKind = DASM_BLOCK_OBJECT;
  p->BlockStart = s.Start;
  const U64 End = std::min(s.End, p->SecEnd);
  const U32 ItemSize = std::min<U32>(Core::GetAddrSize(s.Start), 4);
  const I64 n = _PrintDataBlock(p, s.Start, End, ItemSize ? ItemSize : 4, pOut);
  if ((U64)n < s.Size) {
    _Message("failed to print the assembly code of data symbol %s", s.sLabel.c_str());
    return 0;
  }
  return (U64)n;
}

} // namespace

int _PrintDataSection(CDASM* p, U64 Start, TEXT* pOut) {
  if (p->pSecData == nullptr) {
    _Message("data section pointer invalid");
    return -1;
  }
  const char* sKind = (ELFP_GetSectionFlags(p->pFile, p->SecIndex) & 1) ? "RW Data" : "RO Data";
  bool PrevPlain = false;
  bool First = true;
  for (U64 c = Start; c < p->SecEnd;) {
    I64 Sym = -1;
    const I32 f = _NextObjectOffset(p, c, &Sym);
    U64 n = 0;
    if (f == 0 && p->aSym[(size_t)Sym].Size > 0) {
      if (!First) pOut->Add("\n");
      n = _PrintObject(p, Sym, pOut);
      PrevPlain = false;
    }
    if (n == 0) {
      const U64 Next = _NextObjectStart(p, c + 1);
      const U64 Room = std::min(Next, p->SecEnd) - c;
      const U32 Size = (c % 4 == 0 && Room >= 4) ? 4 : (c % 2 == 0 && Room >= 2) ? 2 : 1;
      if (!PrevPlain) {
        if (!First) pOut->Add("\n");
        pOut->Add("/%s\n*\n*       %s \n*/\n", s_sCodeStars, sKind);
      }
      const I64 u = _SymAt(p, c, true, Core::CORE_SYM_ANY);
      if (u > 0 && p->aSym[(size_t)u].Kind == DASM_SYM_UNTYPED &&
          _IsValidName(p->aSym[(size_t)u].sLabel)) {
        pOut->Add("%s:\n", p->aSym[(size_t)u].sLabel.c_str());
      }
      p->BlockKind = DASM_BLOCK_OBJECT;
      n = _PrintDataItem(p, c, Size, pOut);
      if (n == 0) {
        _Message("failed to print the data item @ %X", (U32)c);
        return -1;
      }
      PrevPlain = true;
    }
    First = false;
    c += n;
    _Progress(p, (double)n, (double)p->DataBytes);
  }
  return 0;
}

} // namespace DASM
