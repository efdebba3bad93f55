// Location texts and program reports: the short text of where a symbol lives, and the
// program segments and data sections tables of the log.
#include <QMap>
#include <QStringList>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <string>
#include <vector>

#include "core/coreif.h"
#include "core/log.h"
#include "core/print.h"
#include "core/strconv.h"
#include "core/util.h"
#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

namespace {

const int LINE_SIZE = 512;      // a report line
const int LOC_TEXT_SIZE = 2048; // a location text

// Stays null until ELF_SetRegisterNamesFunc is called, so _ELF_GetRegNameText tests it before the
// call and falls back to the register number.
QStringList (*_pfGetRegisterNames)(U32 RegNo) = nullptr; // installed by the register window

// One line of a report to the log, without its line feed.
void _Print(const char* sLine) {
  QString Text = QString::fromUtf8(sLine);
  // Report formats end in a line feed, while LOG_Info gets the text without it. Just one is
  // removed, so a text ending in two would keep the first.
  if (Text.endsWith('\n')) Text.chop(1);
  LOG_Info(Text);
}

std::string _Dashes(int n) {
  return UTIL_GetDashes(n);
}

std::string _Num(U64 Value, int Width) {
  return UTIL_U64ToDecGrouped(Value, Width).acText;
}

// Two hex digits per address byte: a size of 4 gives 8 digits, a size of 8 gives 16. A size of 0
// gives 0, which both tables replace by 8.
U32 _DisplayDigits() {
  return 2 * Core::Info.CodeAddrSize;
}

// The four sizes of one report line: code, read-only, read-write and zero-initialised.
struct SIZES {
  // The index is the column: 0 code, 1 read-only, 2 read-write, 3 zero-initialised. Code that
  // fills or prints the array relies on this order.
  U64 a[4] = {};
  U64 Total() const { return a[0] + a[1] + a[2] + a[3]; }
  void Add(const SIZES& o) {
    for (int i = 0; i < 4; i++)
      a[i] += o.a[i];
  }
};

// The sizes of one section as the sections table counts it.
SIZES _SectionSizes(const ELF_FILE* pFile, U32 i) {
  // Starts as all zeros, and at most one column is set below. A section that matches no case adds
  // nothing to the totals.
  SIZES s;
  const U32 Flags = ELFP_GetSectionFlags(pFile, i);
  const U32 Type = ELFP_GetSectionType(pFile, i);
  const U64 Size = ELFP_GetSectionSize(pFile, i);
  const char* sName = ELFP_GetSectionName(pFile, i);
  // Tested first, so an executable section counts as code whatever its type or write flag.
  if (Flags & SHF_EXECINSTR) {
    s.a[0] = Size;
  } else if (Type == SHT_PROGBITS) {
    s.a[(Flags & SHF_WRITE) ? 2 : 1] = Size;
  } else if (Type == SHT_NOBITS) {
    // The type alone does not decide the column: a SHT_NOBITS section whose name contains ".bss"
    // counts as zero-initialised, one named ".noinit" as read-write. The match is case-sensitive
    // and may be anywhere in the name.
    s.a[(sName != nullptr && strstr(sName, ".bss") != nullptr) ? 3 : 2] = Size;
  }
  return s;
}

// The sections in the table's order: header order, or by lower-case name with the last of
// equal names.
std::vector<U32> _SectionOrder(const ELF_FILE* pFile, bool ByName) {
  const U32 N = ELFP_GetNumSections(pFile);
  std::vector<U32> Order;
  if (!ByName) {
    for (U32 i = 0; i < N; i++)
      Order.push_back(i);
    return Order;
  }
  // The map does the sorting, as it iterates in key order. Inserting an existing key replaces its
  // index: with ".text" at 1 and ".TEXT" at 4, just 4 remains.
  QMap<QString, U32> Named;
  for (U32 i = 0; i < N; i++) {
    const char* sName = ELFP_GetSectionName(pFile, i);
    Named.insert(QString::fromUtf8(sName != nullptr ? sName : "").toLower(), i);
  }
  for (U32 i : Named)
    Order.push_back(i);
  return Order;
}

// acLine must hold LINE_SIZE bytes and must not be the buffer behind sLead, which is read while
// acLine is written.
void _PrintSizes(char* acLine, const char* sLead, const SIZES& s, int W) {
  PRINT_Format(acLine, LINE_SIZE, "%s    %s    %s    %s    %s\n", sLead, _Num(s.a[0], W).c_str(),
               _Num(s.a[1], W).c_str(), _Num(s.a[2], W).c_str(), _Num(s.a[3], W).c_str());
  _Print(acLine);
}

} // namespace

void ELF_SetRegisterNamesFunc(QStringList (*pfGetRegisterNames)(U32 RegNo)) {
  _pfGetRegisterNames = pfGetRegisterNames;
}

const char* _ELF_GetRegNameText(U32 RegNo) {
  // One buffer per thread, overwritten by the next call on that thread that looks up or builds a
  // name. Callers that keep the text must copy it.
  static thread_local char acName[64];
  // The two special values are handled before the installed function is asked, so it is not called
  // with them.
  if (RegNo == ELF_LOC_REG_SAME_VALUE) return "same as caller";
  if (RegNo == ELF_LOC_REG_UNDEFINED) return "<undefined>";
  const QStringList Names = _pfGetRegisterNames ? _pfGetRegisterNames(RegNo) : QStringList();
  if (Names.isEmpty()) {
    snprintf(acName, sizeof(acName), "R%u", RegNo);
  } else {
    UTIL_StrCopy(acName, Names.first().toUtf8().constData(), sizeof(acName));
  }
  return acName;
}

QString ELF_GetSymLocText(const ELF_SYM_LOC& Loc, bool Compact) {
  // The text describes the first piece alone, even if the location has more.
  const ELF_LOC_PIECE& p = Loc.aPieces[0];
  // Kind 6 keeps its register and offset in the inner piece's fields.
  const bool Inner = p.Kind == LOC_MEM_REG_OFFSET;
  const I64 Offset = Inner ? p.SubOffset : p.Offset;
  const U32 Reg = Inner ? (U32)p.SubReg : p.Reg;
  const char* s = Offset < 0 ? "-" : "+";
  // The sign is kept in s, so n is the magnitude: an offset of -8 becomes "-" and 8, printed as
  // "SP - 8".
  const long long n = Offset < 0 ? -(long long)Offset : (long long)Offset;
  const std::string Name = _ELF_GetRegNameText(Reg);
  const QString A =
      "[" + StrConv::HexToStr(p.Addr, _DisplayDigits(), !Compact, Compact, false) + "]";
  char ac[LOC_TEXT_SIZE];
  const bool Off = Offset != 0;
  switch (p.Kind) {
  case LOC_CONST:
    return QStringLiteral("const");
  case LOC_ADDR:
    return A;
  case LOC_ADDR_OFFSET:
    // Joined without blanks, unlike the register forms: an offset of 4 puts "+4" straight after
    // the bracket.
    return Off ? A + s + QString::number(n) : A;
  case LOC_REG:
    return QString::fromStdString(Name);
  case LOC_REG_OFFSET:
    if (!Off) return QString::fromStdString(Name);
    snprintf(ac, sizeof(ac), "%s %s %lld", Name.c_str(), s, n);
    break;
  case LOC_MEM_REG_OFFSET:
    if (!Off) {
      snprintf(ac, sizeof(ac), "[%s]", Name.c_str());
    } else {
      snprintf(ac, sizeof(ac), "[R%u] %s %lld", Reg, s, n);
    }
    break;
  // clang-format off
  case LOC_SP_OFFSET:           snprintf(ac, sizeof(ac), Off ? "SP %s %lld" : "SP", s, n); break;
  // A zero offset picks the format without conversions. The arguments s and n are then passed but
  // ignored, which printf formats allow.
  case LOC_BP_OFFSET:           snprintf(ac, sizeof(ac), Off ? "BP %s %lld" : "BP", s, n); break;
  case LOC_CFA_OFFSET:          snprintf(ac, sizeof(ac), Off ? "CFA %s %lld" : "CFA", s, n); break;
  case LOC_MEM_SP_OFFSET:       snprintf(ac, sizeof(ac), Off ? "[SP %s %lld]" : "[SP]", s, n); break;
  case LOC_MEM_BP_OFFSET:       snprintf(ac, sizeof(ac), Off ? "[BP %s %lld]" : "[BP]", s, n); break;
  case LOC_MEM_CFA_OFFSET:      snprintf(ac, sizeof(ac), Off ? "[CFA %s %lld]" : "[CFA]", s, n); break;
  case LOC_PARENT_VALUE_OFFSET: snprintf(ac, sizeof(ac), Off ? "Parent value %s %lld" : "Parent value", s, n); break;
  case LOC_PARENT_LOC_OFFSET:   snprintf(ac, sizeof(ac), Off ? "Parent loc %s %lld" : "Parent loc", s, n); break;
  // clang-format on
  case LOC_ENTRY_VALUE:
    return QStringLiteral("? (on entry)");
  default:
    return QStringLiteral("N/A");
  }
  return QString::fromUtf8(ac);
}

void ELF_PrintSegments() {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_FILE* pFile = ELFP_GetCurFile();
  const U32 N = ELFP_GetNumSegments(pFile);
  if (N == 0) return;
  // D is the digits of an address and W the column width, at least 9. With 4-byte addresses D is 8
  // and W is 9, so one blank precedes the address; with 8-byte addresses both are 16.
  const int D = _DisplayDigits() != 0 ? (int)_DisplayDigits() : 8;
  const int W = qMax(D, 9);
  std::vector<U64> aCode(N), aRo(N), aRw(N), aZi(N);
  // The arrays are passed without a length, so each must already have one element per segment.
  _ELF_SumSegmentSizes(aCode.data(), aRo.data(), aRw.data(), aZi.data());
  char acLine[LINE_SIZE];
  const std::string Dash = _Dashes(W);
  // Shared by the heading and the dashes, with widths passed as arguments. A change of columns
  // must also be made in the row and total formats below.
  const char* sHead = "%*s    %*s    %*s    %*s    %*s    %*s    %*s\n";
  _Print("Program segments:\n");
  PRINT_Format(acLine, LINE_SIZE, sHead, W, "Address", W, "Size", W, "Code", W, "RO Data", W,
               "RW Data", W, "ZI Data", 3, "Flg");
  _Print(acLine);
  PRINT_Format(acLine, LINE_SIZE, sHead, W, Dash.c_str(), W, Dash.c_str(), W, Dash.c_str(), W,
               Dash.c_str(), W, Dash.c_str(), W, Dash.c_str(), 3, "---");
  // Copied because acLine is reused for each row, while the rule is printed again around the
  // total.
  const std::string Rule = acLine;
  _Print(acLine);
  SIZES Sum;
  for (U32 i = 0; i < N; i++) {
    SIZES s;
    s.a[0] = aCode[i], s.a[1] = aRo[i], s.a[2] = aRw[i], s.a[3] = aZi[i];
    Sum.Add(s);
    char acLead[LINE_SIZE];
    // The size shown is the sum of the four columns, not a size read from the segment header.
    PRINT_Format(acLead, LINE_SIZE, "%s%0*llX    %s", UTIL_GetBlanks(W - D), D,
                 (unsigned long long)ELFP_GetSegmentVAddr(pFile, i), _Num(s.Total(), W).c_str());
    PRINT_Format(acLine, LINE_SIZE, "%s    %s    %s    %s    %s    %*s\n", acLead,
                 _Num(s.a[0], W).c_str(), _Num(s.a[1], W).c_str(), _Num(s.a[2], W).c_str(),
                 _Num(s.a[3], W).c_str(), 3, _ELF_GetSegFlagsText(ELFP_GetSegmentFlags(i)));
    _Print(acLine);
  }
  _Print(Rule.c_str());
  PRINT_Format(acLine, LINE_SIZE, "%*s    %s    %s    %s    %s    %s    %*s\n", W,
               "Total:", _Num(Sum.Total(), W).c_str(), _Num(Sum.a[0], W).c_str(),
               _Num(Sum.a[1], W).c_str(), _Num(Sum.a[2], W).c_str(), _Num(Sum.a[3], W).c_str(), 3,
               "");
  _Print(acLine);
  _Print(Rule.c_str());
  _Print("For further information on ELF file data sections, execute command "
         "Elf.PrintSectionInfo(0).");
}

void ELF_PrintSectionInfo(bool SortByName) {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_FILE* pFile = ELFP_GetCurFile();
  if (ELFP_GetNumSections(pFile) == 0) return;
  // Width of the name column, shared by the heading, the dashes, the rows and the total so that
  // they line up.
  const int M = _ELF_GetMaxSectionNameLen();
  // Without a core the address gets 8 digits, as in the segments table, so that it fills its
  // column.
  const int D = _DisplayDigits() != 0 ? (int)_DisplayDigits() : 8;
  const int W = qMax(D, 9);
  char acLine[LINE_SIZE];
  _Print("Data sections:\n");
  PRINT_Format(acLine, LINE_SIZE, "%-*s    %*s    %*s    %*s    %*s    %*s\n", M, "Name", W,
               "Address", W, "Code", W, "RO Data", W, "RW Data", W, "ZI Data");
  _Print(acLine);
  const std::string NameDash = _Dashes(M), Dash = _Dashes(W);
  PRINT_Format(acLine, LINE_SIZE, "%s    %s    %s    %s    %s    %s\n", NameDash.c_str(),
               Dash.c_str(), Dash.c_str(), Dash.c_str(), Dash.c_str(), Dash.c_str());
  const std::string Rule = acLine;
  _Print(acLine);
  SIZES Sum;
  for (U32 i : _SectionOrder(pFile, SortByName)) {
    // Sections without SHF_ALLOC, such as debug information, occupy no memory at run time. They
    // are left out of both the rows and the total.
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_ALLOC) == 0) continue;
    const SIZES s = _SectionSizes(pFile, i);
    Sum.Add(s);
    const char* sName = ELFP_GetSectionName(pFile, i);
    char acLead[LINE_SIZE];
    PRINT_Format(acLead, LINE_SIZE, "%-*s    %s%0*llX", M, sName != nullptr ? sName : "",
                 UTIL_GetBlanks(W - D), D, (unsigned long long)ELFP_GetSectionAddr(pFile, i));
    _PrintSizes(acLine, acLead, s, W);
  }
  _Print(Rule.c_str());
  char acLead[LINE_SIZE];
  // The address column is filled with blanks, so the lead is as wide as that of a row and the sums
  // fall under their columns.
  PRINT_Format(acLead, LINE_SIZE, "%*s    %*s", M, "Total:", W, "");
  _PrintSizes(acLine, acLead, Sum, W);
  _Print(Rule.c_str());
}
