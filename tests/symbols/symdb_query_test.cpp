// The symbol database's queries beside nm, readelf, objdump and llvm-dwarfdump: resolved
// location texts, searches by name, scope and display names, location texts, the program
// reports and the instruction addresses of lines.
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <map>
#include <set>
#include <sstream>

#include "core/coreif.h"
#include "core/srcloc.h"
#include "core/util.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/elfp_handle.h"
#include "symbols/symdb_priv.h"
#include "tests/elf/elfp_test_util.h"
#include "tests/symbols/log_capture.h"
#include "tests/symbols/symdb_test_util.h"

namespace {

const SYMDB_FIXTURE C_DWARF5 = {"c_dwarf5", false};
const SYMDB_FIXTURE CPP_PROG = {"cpp_prog", false};
const SYMDB_FIXTURE C_FIXTURES[] = {
    {"c_dwarf2", false}, {"c_dwarf3", false}, {"c_dwarf4", false}, {"c_dwarf5", false}};

// One defined symbol of nm -S.
struct NM_SYM {
  U64 Addr;
  U64 Size;
  char Type;
  std::string Name;
};

std::vector<NM_SYM> _Nm(const SYMDB_FIXTURE& f) {
  std::vector<NM_SYM> Out;
  std::istringstream In(TEST_RunTool("nm -S --defined-only '" + SymDbFixturePath(f) + "'"));
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string Addr, Size, Type, Name;
    if (!(Fields >> Addr >> Size >> Type >> Name)) continue; // no size
    Out.push_back({std::stoull(Addr, nullptr, 16), std::stoull(Size, nullptr, 16), Type[0], Name});
  }
  return Out;
}

// The lowest address of each line of prog.c among readelf's decoded statement rows.
std::map<U32, U64> _ProgLines(const SYMDB_FIXTURE& f) {
  std::map<U32, U64> Lowest;
  std::istringstream In(
      TEST_RunTool("readelf --debug-dump=decodedline -W '" + SymDbFixturePath(f) + "'"));
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::vector<std::string> w;
    for (std::string s; Fields >> s;)
      w.push_back(s);
    if (w.size() < 4 || w[0] != "prog.c" || w[2].rfind("0x", 0) != 0) continue;
    if (w[1].find_first_not_of("0123456789") != std::string::npos) continue;
    const U32 l = (U32)std::stoul(w[1]);
    const U64 a = std::stoull(w[2], nullptr, 16);
    if (!Lowest.count(l) || a < Lowest[l]) Lowest[l] = a;
  }
  return Lowest;
}

class CSymDbQueryTest : public CSymDbTest {
protected:
  void SetUp() override {
    CSymDbTest::SetUp();
    ELF_InstallSrcLocServices();
  }
  void TearDown() override {
    SRCIF_SetServices(nullptr);
    CSymDbTest::TearDown();
  }
  // The first handle of a name among globals and ELF symbols, ordered.
  static ELF_SYM_HANDLE _Find(const char* sName) {
    const QSymList L = ELF_FindSymsByName(sName, true, false, false, true, true);
    return L.isEmpty() ? 0 : L.first();
  }
};

} // namespace

TEST_F(CSymDbQueryTest, ResolvedTextsMatchNmAndReadelf) {
  for (const SYMDB_FIXTURE& f : C_FIXTURES) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    int Kind = 0;
    std::map<std::string, int> Count;
    const std::vector<NM_SYM> Nm = _Nm(f);
    for (const NM_SYM& s : Nm)
      Count[s.Name]++;
    int NumFuncs = 0;
    for (const NM_SYM& s : Nm) {
      if ((s.Type != 'T' && s.Type != 't') || Count[s.Name] != 1) continue;
      SCOPED_TRACE(s.Name);
      const CAddrRange R = ELF_ResolveLocation(QString::fromStdString(s.Name), &Kind);
      EXPECT_EQ(Kind, ELF_LOC_SYMBOL);
      EXPECT_EQ(R.Start, s.Addr);
      EXPECT_EQ(R.Size, s.Size);
      NumFuncs++;
    }
    EXPECT_GE(NumFuncs, 6);
    // A name that reads as a hexadecimal number is the symbol; with "0x" it is the address.
    for (const char* sName : {"add", "ab", "bA"}) {
      const auto It =
          std::find_if(Nm.begin(), Nm.end(), [&](const NM_SYM& s) { return s.Name == sName; });
      ASSERT_NE(It, Nm.end());
      EXPECT_EQ(ELF_ResolveLocationAddr(sName), It->Addr) << sName;
    }
    EXPECT_EQ(ELF_ResolveLocation("0xadd", &Kind).Start, 0xADDu);
    EXPECT_EQ(Kind, ELF_LOC_ADDR);
    EXPECT_EQ(ELF_ResolveLocation("1000", &Kind).Start, 0x1000u);
    EXPECT_EQ(Kind, ELF_LOC_ADDR);
    for (const auto& [Line, Addr] : _ProgLines(f)) {
      const QString Text = QString("prog.c:%1").arg(Line);
      const CAddrRange R = ELF_ResolveLocation(Text, &Kind);
      EXPECT_EQ(Kind, ELF_LOC_SRC_LINE) << Text.toStdString();
      EXPECT_EQ(R.Start, Addr) << Text.toStdString();
    }
    EXPECT_EQ(ELF_ResolveLocation("no_such_symbol", &Kind).Start, 0u);
    EXPECT_EQ(Kind, ELF_LOC_NONE);
    EXPECT_EQ(ELF_ResolveLocationAddr("no_such_symbol"), ~0ull);
    ELF_Close();
  }
}

TEST_F(CSymDbQueryTest, EveryGlobalOfNmIsFoundByNameAtItsAddress) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  int Num = 0;
  for (const NM_SYM& s : _Nm(C_DWARF5)) {
    if (!isupper((unsigned char)s.Type)) continue;
    SCOPED_TRACE(s.Name);
    const ELF_SYM_HANDLE h = _Find(s.Name.c_str());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ELF_GetSymAddr(h, true), s.Addr);
    EXPECT_EQ(ELF_GetSymName(h).toStdString(), s.Name);
    Num++;
  }
  EXPECT_GE(Num, 12);
  // Equal djb2 hashes of ab and bA do not mix them up.
  EXPECT_EQ(UTIL_HashStr("ab"), UTIL_HashStr("bA"));
  EXPECT_NE(_Find("ab"), _Find("bA"));
}

TEST_F(CSymDbQueryTest, StaticFunctionsOfTwoFilesAreQualifiedByTheirFile) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const QSymList Helpers = ELF_FindSymsByName("helper", true, false, false, false, true);
  ASSERT_EQ(Helpers.size(), 2);
  QSet<QString> Scopes, Qualified;
  for (ELF_SYM_HANDLE h : Helpers) {
    Scopes.insert(ELF_GetSymScopeName(h));
    Qualified.insert(ELF_GetSymQualifiedName(h, false));
  }
  EXPECT_EQ(Scopes, QSet<QString>({"prog.c", "util.c"}));
  EXPECT_EQ(Qualified, QSet<QString>({"prog.c::helper", "util.c::helper"}));
  const ELF_SYM_HANDLE Sum = _Find("Sum");
  EXPECT_EQ(ELF_GetSymQualifiedName(Sum, false), "Sum"); // unique
  EXPECT_EQ(ELF_GetSymQualifiedName(Sum, true), "prog.c::Sum");
  EXPECT_EQ(ELF_GetSymDisplayName(Sum), "Sum(const int*, int)");
  EXPECT_EQ(ELF_GetFuncSrcFileName(Sum), "prog.c");
  EXPECT_TRUE(ELF_IsFuncPointer(_Find("Mixer")));
  EXPECT_FALSE(ELF_IsFuncPointer(_Find("Greeting")));
  EXPECT_EQ(ELF_GetSymSize(_Find("Grid")), 48u);
  EXPECT_EQ(ELF_GetAccessText(0), "");
  EXPECT_EQ(ELF_GetAccessText(3), "private");
}

TEST_F(CSymDbQueryTest, MemberFunctionsFollowTheTwoNamePreferences) {
  ASSERT_EQ(Open(CPP_PROG), 0);
  ELF_SYM_HANDLE Area = 0;
  for (ELF_SYM_HANDLE h : ELF_FindSymsByName("Area", true, false, false, false, true)) {
    if (ELF_IsFunc(h) && ELF_GetSymName(ELF_GetParentType(h)) == "Square") Area = h;
  }
  ASSERT_NE(Area, 0u);
  // The display name and what it begins with (made without the parameter types), per
  // preferences, in the order they are set.
  const struct {
    int Prefix, Signatures;
    QString Name, Start;
  } aRows[] = {
      {1, 1, "Square::Area(" + ELF_GetFuncParamsText(Area) + ")", "Square::Area("},
      {0, 1, "Area(" + ELF_GetFuncParamsText(Area) + ")", "Area("},
      {0, 0, "Area", "Area"},
      {1, 0, "Square::Area", "Square::Area"},
      {1, 1, "Square::Area(" + ELF_GetFuncParamsText(Area) + ")", "Square::Area("},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(testing::Message() << Row.Prefix << Row.Signatures);
    SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, Row.Prefix);
    SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, Row.Signatures);
    EXPECT_EQ(ELF_GetSymDisplayName(Area), Row.Name);
    EXPECT_EQ(ELF_GetSymDisplayNameStart(Area), Row.Start);
  }
  // A symbol that is no function begins with its whole name.
  const ELF_SYM_HANDLE Type = ELF_GetParentType(Area);
  EXPECT_EQ(ELF_GetSymDisplayNameStart(Type), ELF_GetSymDisplayName(Type));
  EXPECT_EQ(ELF_GetSymScopeName(Area), "geo::Square");
  const ELF_SYM_HANDLE Square = ELF_GetParentType(Area);
  EXPECT_EQ(ELF_GetNumBaseClasses(Square), 1u);
  EXPECT_EQ(ELF_GetBaseClassesText(Square), "class Shape"); // the type text of the entry
}

namespace {

// The numbers of a report line after its first Skip words (grouped digits joined).
std::vector<U64> _Numbers(const QString& Line, int Skip) {
  static const QRegularExpression Columns("\\s{4,}");
  QStringList Parts = Line.trimmed().split(Columns, Qt::SkipEmptyParts);
  std::vector<U64> Out;
  for (int i = Skip; i < Parts.size(); i++) {
    bool Ok = false;
    const U64 v = QString(Parts[i]).remove(' ').toULongLong(&Ok);
    if (Ok) Out.push_back(v);
  }
  return Out;
}

// Code, read-only, read-write and zero-initialised sizes of readelf's sections.
std::array<U64, 4> _Classify(const RE_SECTION& s) {
  std::array<U64, 4> a = {};
  if (s.Flags.find('A') == std::string::npos) return a;
  if (s.Flags.find('X') != std::string::npos) {
    a[0] = s.Size;
  } else if (s.Type == "PROGBITS") {
    a[s.Flags.find('W') != std::string::npos ? 2 : 1] = s.Size;
  } else if (s.Type == "NOBITS") {
    a[s.Name.find(".bss") != std::string::npos ? 3 : 2] = s.Size;
  }
  return a;
}

} // namespace

TEST_F(CSymDbQueryTest, ReportsSumTheAllocatedSectionsOfReadelf) {
  for (const SYMDB_FIXTURE& f : {C_DWARF5, SYMDB_FIXTURE{"thumb_le_dw4.elf", true}}) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    const std::vector<RE_SECTION> Sections = ReadelfSections(SymDbFixturePath(f));
    const std::vector<RE_SEGMENT> Segments = ReadelfSegments(SymDbFixturePath(f));
    std::array<U64, 4> Total = {};
    std::vector<std::array<U64, 4>> PerSeg(Segments.size());
    for (const RE_SECTION& s : Sections) {
      const std::array<U64, 4> a = _Classify(s);
      for (size_t Seg = 0; Seg < Segments.size(); Seg++) {
        const RE_SEGMENT& g = Segments[Seg];
        if (s.Addr < g.VAddr || s.Addr - g.VAddr >= g.MemSize || s.Size == 0) continue;
        for (int i = 0; i < 4; i++)
          PerSeg[Seg][i] += a[i];
        break;
      }
      for (int i = 0; i < 4; i++)
        Total[i] += a[i];
    }
    CLogCapture Log;
    ELF_PrintSectionInfo(false);
    QStringList Lines = Log.Lines(CONSOLE_CLASS_STANDARD);
    ASSERT_GE(Lines.size(), 5);
    EXPECT_EQ(Lines[0], "Data sections:");
    EXPECT_EQ(Lines.last(), Lines[2]); // the rule closes the table
    const std::vector<U64> Sums = _Numbers(Lines[Lines.size() - 2], 1);
    EXPECT_EQ(Sums, std::vector<U64>(Total.begin(), Total.end()));
    Log.Clear();
    ELF_PrintSegments();
    Lines = Log.Lines(CONSOLE_CLASS_STANDARD);
    ASSERT_EQ(Lines.size(), (int)Segments.size() + 7);
    EXPECT_EQ(Lines[0], "Program segments:");
    std::array<U64, 4> SegTotal = {};
    for (size_t Seg = 0; Seg < Segments.size(); Seg++) {
      const std::array<U64, 4>& a = PerSeg[Seg];
      const std::vector<U64> Row = _Numbers(Lines[3 + (int)Seg], 1);
      EXPECT_EQ(Row, std::vector<U64>({a[0] + a[1] + a[2] + a[3], a[0], a[1], a[2], a[3]}))
          << Lines[3 + (int)Seg].toStdString();
      for (int i = 0; i < 4; i++)
        SegTotal[i] += a[i];
    }
    const std::vector<U64> SegSums = _Numbers(Lines[Lines.size() - 3], 1);
    EXPECT_EQ(SegSums, std::vector<U64>({SegTotal[0] + SegTotal[1] + SegTotal[2] + SegTotal[3],
                                         SegTotal[0], SegTotal[1], SegTotal[2], SegTotal[3]}));
    EXPECT_TRUE(Lines.last().startsWith("For further information"));
    ELF_Close();
  }
}

namespace {

// llvm-dwarfdump's frame-base offsets of the locals: (function, local) -> offset.
std::map<std::pair<std::string, std::string>, long long> _FbregLocals(const SYMDB_FIXTURE& f) {
  std::map<std::pair<std::string, std::string>, long long> Out;
  std::istringstream In(
      TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + SymDbFixturePath(f) + "'"));
  static const QRegularExpression Tag("^0x[0-9a-f]+:( +)DW_TAG_(\\w+)");
  static const QRegularExpression Name("DW_AT_name\\s+\\(\"([^\"]*)\"\\)");
  static const QRegularExpression Fbreg("DW_AT_location\\s+\\(DW_OP_fbreg ([-+]?\\d+)\\)");
  std::vector<std::pair<int, std::string>> Funcs; // enclosing subprograms: indent, name
  std::string TagName, SymName;
  int Indent = 0;
  for (std::string Line; std::getline(In, Line);) {
    const QString L = QString::fromStdString(Line);
    if (auto m = Tag.match(L); m.hasMatch()) {
      Indent = (int)m.capturedLength(1);
      TagName = m.captured(2).toStdString();
      SymName.clear();
      while (!Funcs.empty() && Funcs.back().first >= Indent)
        Funcs.pop_back();
      if (TagName == "subprogram") Funcs.push_back({Indent, ""});
      continue;
    }
    if (auto m = Name.match(L); m.hasMatch() && SymName.empty()) {
      SymName = m.captured(1).toStdString();
      if (TagName == "subprogram" && !Funcs.empty()) Funcs.back().second = SymName;
    }
    if (auto m = Fbreg.match(L); m.hasMatch() && !Funcs.empty() &&
                                 (TagName == "variable" || TagName == "formal_parameter")) {
      Out[{Funcs.back().second, SymName}] = m.captured(1).toLongLong();
    }
  }
  return Out;
}

} // namespace

TEST_F(CSymDbQueryTest, LocationTextsOfLocalsAreTheFrameBaseOffsetsOfLlvmDwarfdump) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const auto Expected = _FbregLocals(C_DWARF5);
  ASSERT_FALSE(Expected.empty());
  int Num = 0;
  for (ELF_SYM_HANDLE f : ELF_GetFuncs()) {
    const U64 Pc = ELF_GetSymAddr(f, true);
    ELF_SetLocalScope(Pc);
    for (ELF_SYM_HANDLE h : ELF_GetLocalSyms(true)) {
      const auto Key =
          std::make_pair(ELF_GetSymName(f).toStdString(), ELF_GetSymName(h).toStdString());
      if (!Expected.count(Key)) continue;
      const long long n = Expected.at(Key);
      const QString Want =
          n == 0 ? "[BP]" : QString("[BP %1 %2]").arg(n < 0 ? "-" : "+").arg(qAbs(n));
      EXPECT_EQ(ELF_GetSymLocText(ELF_GetSymLoc(h, Pc), false), Want)
          << Key.first << "." << Key.second;
      Num++;
    }
  }
  EXPECT_GE(Num, 5);
  // Code of _start lives at DW_OP_breg7 RSP+8, in memory at a register plus an offset.
  const ELF_SYM_HANDLE Start =
      ELF_FindSymsByName("_start", true, false, false, false, false).value(0);
  ELF_SetLocalScope(ELF_GetSymAddr(Start, true));
  const QSymList Code = ELF_FindSymsByName("Code", false, true, false, false, false);
  ASSERT_EQ(Code.size(), 1);
  const ELF_SYM_LOC Loc = ELF_GetSymLoc(Code[0], ELF_GetSymAddr(Start, true));
  ASSERT_EQ(Loc.aPieces[0].Kind, (U32)LOC_MEM_REG_OFFSET);
  EXPECT_EQ(ELF_GetSymLocText(Loc, false), "[R7] + 8");
}

// A function's frame base and a local's description depend on the PC: at the first, middle and
// last address of every function, each is made once and then kept, and answers as the parser
// does; another stack pointer column makes it again.
TEST_F(CSymDbQueryTest, FrameBasesAndLocalsAreMadeOncePerPc) {
  for (const SYMDB_FIXTURE& f : C_FIXTURES) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    int Num = 0;
    for (ELF_SYM_HANDLE Func : ELF_GetFuncs()) {
      const CAddrRange R = ELF_GetFuncAddrRange(Func);
      if (R.Size == 0) continue;
      ELF_SetLocalScope(R.Start);
      QSymList aSyms = ELF_GetLocalSyms(true);
      aSyms.prepend(Func);
      for (const U64 Pc : {R.Start, R.Start + R.Size / 2, R.End() - 1}) {
        for (ELF_SYM_HANDLE h : aSyms) {
          SCOPED_TRACE(ELF_GetSymName(h).toStdString());
          const U64 Made = _ELF_GetNumPcLocsMade();
          const ELF_SYM_LOC First = ELF_GetSymLoc(h, Pc);
          EXPECT_LE(_ELF_GetNumPcLocsMade() - Made, 1u);
          EXPECT_TRUE(SameLoc(First, _ELF_GetParserSymLoc(h, Pc)));
          const U64 Kept = _ELF_GetNumPcLocsMade();
          EXPECT_TRUE(SameLoc(ELF_GetSymLoc(h, Pc), First));
          EXPECT_EQ(_ELF_GetNumPcLocsMade(), Kept);
          Num++;
        }
      }
    }
    EXPECT_GE(Num, 20);
    const ELF_SYM_HANDLE Main =
        ELF_FindSymsByName("main", true, false, false, false, false).value(0);
    const U64 Pc = ELF_GetSymAddr(Main, true);
    ELF_GetSymLoc(Main, Pc);
    const U64 Made = _ELF_GetNumPcLocsMade();
    Core::DwarfSpReg = Core::DwarfSpReg + 1;
    ELF_GetSymLoc(Main, Pc);
    Core::DwarfSpReg = Core::DwarfSpReg - 1;
    EXPECT_EQ(_ELF_GetNumPcLocsMade() - Made, 1u);
  }
}

namespace {

int s_CallsOut = 0; // calls of the frame services below
int s_LockFree = 0; // of them, those during which another thread's query finished
U64 s_FramePc = 0;  // the selected frame's PC they give

// Whether another thread gets the database's lock now: its query finishes within 10 s. The
// thread is left to finish on its own, since while the lock is held it cannot.
void _NoteCallOut() {
  s_CallsOut++;
  auto pDone = std::make_shared<std::promise<void>>();
  std::future<void> Done = pDone->get_future();
  std::thread([pDone] {
    ELF_HasSrcLoc(s_FramePc);
    pDone->set_value();
  }).detach();
  if (Done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) s_LockFree++;
}

} // namespace

// The calls out to the frame services hold none of the caller's holds of the database's lock,
// also under a lock the caller took itself: the services read the target under the device
// lock, which the device thread holds while it asks the database (the two threads waited for
// each other when a window drew a pointer's text during a halt). Each query that calls out,
// and the holds are back after it.
TEST_F(CSymDbQueryTest, CallsOutToTheFrameServicesHoldNoLock) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const auto Fbreg = _FbregLocals(C_DWARF5);
  ASSERT_FALSE(Fbreg.empty());
  const std::string Func = Fbreg.begin()->first.first, Name = Fbreg.begin()->first.second;
  const ELF_SYM_HANDLE f =
      ELF_FindSymsByName(QString::fromStdString(Func), true, false, false, false, false).value(0);
  ASSERT_NE(f, 0u);
  s_FramePc = ELF_GetSymAddr(f, true);
  ELF_SetLocalScope(s_FramePc);
  const ELF_SYM_HANDLE Local =
      ELF_FindSymsByName(QString::fromStdString(Name), false, true, false, false, false).value(0);
  ASSERT_NE(Local, 0u) << Func << "." << Name;
  ELF_CALLSTACK_SERVICES Services = {};
  Services.pfGetSelectedFramePC = [] {
    _NoteCallOut();
    return s_FramePc;
  };
  Services.pfEvalSymLoc = [](const ELF_SYM_LOC* pIn, ELF_SYM_LOC* pOut) {
    _NoteCallOut();
    *pOut = *pIn;
    return true;
  };
  ELF_SetCallStackServices(&Services);
  const std::pair<const char*, std::function<void()>> aQueries[] = {
      {"ELF_GetSymAddr", [&] { ELF_GetSymAddr(Local, false); }},
      {"ELF_GetSymLoc", [&] { ELF_GetSymLoc(Local, ELF_NO_ADDR); }},
      {"ELF_FindSymsByAddr", [&] { ELF_FindSymsByAddr(0x1234, false, true, false); }},
      {"ELF_GetSelectedFramePC", [&] { ELF_GetSelectedFramePC(); }},
  };
  for (const auto& q : aQueries) {
    for (int Holds = 0; Holds < 3; Holds++) {
      SCOPED_TRACE(std::string(q.first) + ", holds " + std::to_string(Holds));
      for (int i = 0; i < Holds; i++)
        ELF_Mutex().lock();
      ELF_SetLocalScope(s_FramePc); // the locals' address index built anew
      s_CallsOut = s_LockFree = 0;
      q.second();
      EXPECT_GT(s_CallsOut, 0);
      EXPECT_EQ(s_LockFree, s_CallsOut);
      const int Back = ELF_Mutex().ReleaseAll();
      EXPECT_EQ(Back, Holds);
    }
  }
  ELF_SetCallStackServices(nullptr);
}

// The kind of a handle asked before its entry was read is not kept: once a query reads the
// entry (the type of a variable), the same handle has the entry's tag. A window's row left
// from another program image asks such handles, and the type of a global then read as of no
// kind. values_m3_O2.elf: v_nodes is a node_t[3], at the type offset llvm-dwarfdump gives.
TEST_F(CSymDbQueryTest, AKindAskedBeforeTheEntryIsReadIsNotKept) {
  const SYMDB_FIXTURE f{"../sim/values_m3_O2.elf", true};
  ASSERT_EQ(Open(f), 0);
  const std::string Dump =
      TEST_RunTool("llvm-dwarfdump-14 --name=v_nodes '" + SymDbFixturePath(f) + "'");
  const QRegularExpressionMatch m =
      QRegularExpression("DW_AT_type\\s+\\((0x[0-9a-f]+) \"node_t\\[3\\]\"\\)")
          .match(QString::fromStdString(Dump));
  ASSERT_TRUE(m.hasMatch()) << Dump;
  const ELF_SYM_HANDLE Nodes =
      ELF_FindSymsByName("v_nodes", true, false, false, false, false).value(0);
  ASSERT_NE(Nodes, 0u);
  const ELF_SYM_HANDLE Type =
      (Nodes & ~ELF_DIE_KEY_MASK) | _ELFP_MakeDieKey(m.captured(1).toULongLong(nullptr, 16), 1);
  EXPECT_EQ(ELF_VALUE_KIND_NONE, ELF_GetSymKind(Type)) << "the entry is not read yet";
  EXPECT_EQ(Type, ELF_GetSymType(Nodes, true));
  EXPECT_EQ((U32)DW_TAG_array_type, ELF_GetSymKind(Type));
}

// The operations of a location that a record cannot describe move with the relocation rules,
// as a record's addresses do: -O2 keeps main's `cell` as DW_OP_addr, DW_OP_stack_value.
TEST_F(CSymDbQueryTest, OperationsOfAComputedLocationAreRelocated) {
  ASSERT_EQ(Open(SYMDB_FIXTURE{"../sim/values_m3_O2.elf", true}), 0);
  const ELF_SYM_HANDLE Main = ELF_FindSymsByName("main", true, false, false, false, false).value(0);
  const U64 Pc = ELF_GetSymAddr(Main, true);
  ELF_SetLocalScope(Pc);
  const QSymList Cell = ELF_FindSymsByName("cell", false, true, false, false, false);
  ASSERT_EQ(Cell.size(), 1);
  const QList<DWARF_LOC> Ops = ELF_GetSymLocOps(Cell[0], Pc, 2).Ops;
  ASSERT_EQ(Ops.size(), 2);
  ASSERT_EQ(Ops[0].Op, DW_OP_addr);
  ELFP_AddRelocation("0x20000000-0x20010000", 0x100);
  const QList<DWARF_LOC> Moved = ELF_GetSymLocOps(Cell[0], Pc, 2).Ops;
  ELFP_ClearRelocations();
  ASSERT_EQ(Moved.size(), 2);
  EXPECT_EQ(Moved[0].Operand1, Ops[0].Operand1 + 0x100);
  EXPECT_EQ(Moved[1].Op, DW_OP_stack_value);
}

// The operations own their blocks: inspect's `arg` at its end is DW_OP_entry_value(DW_OP_reg0),
// DW_OP_stack_value, and the entry value's block stays readable once the file is closed.
TEST_F(CSymDbQueryTest, OperationsOwnTheirBlocks) {
  ASSERT_EQ(Open(SYMDB_FIXTURE{"../sim/values_m3_O2.elf", true}), 0);
  const ELF_SYM_HANDLE Func =
      ELF_FindSymsByName("inspect", true, false, false, false, false).value(0);
  const CAddrRange R = ELF_GetFuncAddrRange(Func);
  const U64 Pc = R.Start + R.Size - 2;
  ELF_SetLocalScope(Pc);
  const QSymList Arg = ELF_FindSymsByName("arg", false, true, false, false, false);
  ASSERT_EQ(Arg.size(), 1);
  ELF_LOC_OPS Ops = ELF_GetSymLocOps(Arg[0], Pc, 2);
  ELF_Close();
  ASSERT_EQ(Ops.Ops.size(), 2);
  ASSERT_EQ(Ops.Ops[0].Op, DW_OP_entry_value);
  ASSERT_EQ(Ops.Ops[0].Operand1, 1u);
  const U8* pBlock = (const U8*)(uintptr_t)Ops.Ops[0].Operand2;
  EXPECT_EQ(pBlock, (const U8*)Ops.Bytes.constData());
  EXPECT_EQ(pBlock[0], DW_OP_reg0);
  // A copy shares the bytes the operations point to.
  const ELF_LOC_OPS Copy = Ops;
  Ops = ELF_LOC_OPS();
  EXPECT_EQ(((const U8*)(uintptr_t)Copy.Ops[0].Operand2)[0], DW_OP_reg0);
}

TEST(SymDbLocText, EveryPieceKind) {
  // clang-format off
  struct CASE { U32 Kind; U32 Reg; I64 Offset; U64 Addr; const char* sText; };
  const CASE aCases[] = {
    {LOC_CONST, 0, 5, 0, "const"},
    {LOC_ADDR, 0, 8, 0x100, "[0x00000100]"},
    {LOC_ADDR_OFFSET, 0, 8, 0x100, "[0x00000100]+8"},
    {LOC_ADDR_OFFSET, 0, -4, 0x100, "[0x00000100]-4"},
    {LOC_REG, 3, 0, 0, "R3"},
    {LOC_REG_OFFSET, 3, -2, 0, "R3 - 2"},
    {LOC_MEM_REG_OFFSET, 1035, 0, 0, "[same as caller]"},
    {LOC_SP_OFFSET, 0, 4, 0, "SP + 4"},
    {LOC_BP_OFFSET, 0, 0, 0, "BP"},
    {LOC_CFA_OFFSET, 0, -8, 0, "CFA - 8"},
    {LOC_MEM_SP_OFFSET, 0, -4, 0, "[SP - 4]"},
    {LOC_MEM_BP_OFFSET, 0, 8, 0, "[BP + 8]"},
    {LOC_MEM_CFA_OFFSET, 0, 0, 0, "[CFA]"},
    {LOC_PARENT_VALUE_OFFSET, 0, 2, 0, "Parent value + 2"},
    {LOC_PARENT_LOC_OFFSET, 0, 0, 0, "Parent loc"},
    {LOC_ENTRY_VALUE, 0, 0, 0, "? (on entry)"},
    {LOC_STACK_VALUE, 0, 0, 0, "N/A"},
    {LOC_NONE, 0, 0, 0, "N/A"},
  };
  // clang-format on
  const U32 PrevSize = Core::Info.CodeAddrSize;
  Core::Info.CodeAddrSize = 4;
  for (const CASE& c : aCases) {
    ELF_SYM_LOC Loc = {};
    Loc.NumPieces = 1;
    ELF_LOC_PIECE& p = Loc.aPieces[0];
    p.Kind = c.Kind;
    p.Addr = c.Addr;
    p.Reg = c.Reg;
    p.Offset = c.Offset;
    if (c.Kind == LOC_MEM_REG_OFFSET)
      p.SubReg = c.Reg, p.SubOffset = c.Offset, p.SubKind = LOC_REG_OFFSET;
    EXPECT_EQ(ELF_GetSymLocText(Loc, false), c.sText) << c.Kind;
  }
  EXPECT_STREQ(_ELF_GetRegNameText(1034), "<undefined>");
  Core::Info.CodeAddrSize = PrevSize;
}

namespace {

// A core plug-in double whose instruction lengths come from an objdump -d listing.
std::map<U64, U32> g_InstLens;

int _InstInfo(U32, U64 Addr, INST_INFO* pInfo) {
  auto It = g_InstLens.find(Addr);
  if (It == g_InstLens.end()) return -1;
  pInfo->Size = It->second;
  return 0;
}

std::map<U64, U32> _ObjdumpInsts(const std::string& Path) {
  std::map<U64, U32> Out;
  std::istringstream In(TEST_RunTool("objdump -d --insn-width=16 '" + Path + "'"));
  static const QRegularExpression Row("^\\s*([0-9a-f]+):\\t((?:[0-9a-f]{2} )+)\\s*\\t");
  for (std::string Line; std::getline(In, Line);) {
    const auto m = Row.match(QString::fromStdString(Line));
    if (m.hasMatch()) Out[m.captured(1).toULongLong(nullptr, 16)] = (U32)(m.captured(2).size() / 3);
  }
  return Out;
}

} // namespace

TEST_F(CSymDbQueryTest, InstructionAddressesOfEveryLineMatchObjdump) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  g_InstLens = _ObjdumpInsts(SymDbFixturePath(C_DWARF5));
  ASSERT_FALSE(g_InstLens.empty());
  EXPECT_TRUE(ELF_GetLineInstAddrs(ELF_GetSymAddr(_Find("main"), true)).isEmpty()); // no plug-in
  CORE_PLUGIN_API API = {};
  API.pfInstInfo = _InstInfo;
  Core::SetPluginAPI(&API);
  Core::PluginLoaded = true;
  QList<U64> LineAddrs;
  QList<CSrcLoc> Lines;
  {
    QMutexLocker Lock(&ELF_Mutex());
    LineAddrs = g_SymDb.LineAddrs;
    Lines = _ELF_GetCodeLines();
  }
  int Num = 0;
  for (const CSrcLoc& Line : Lines) {
    std::vector<U64> Want;
    for (U64 x : ELF_GetSrcLocAddrs(Line)) {
      if (std::find(Want.begin(), Want.end(), x) != Want.end()) continue;
      // The last row at an address decides its line; a line it hides there owns no code.
      const CSrcLoc At = ELF_GetSrcLoc(x);
      if (At.FileNo != Line.FileNo || At.Line != Line.Line) continue;
      // Up to the next line address where another line begins, within the function.
      const CAddrRange Func = ELF_GetFuncAddrRange(ELF_GetFuncAtAddr(x, false));
      U64 End = Func.End();
      for (U64 a : LineAddrs) {
        const CSrcLoc l = ELF_GetSrcLoc(a);
        if (a > x && a < End && (l.FileNo != Line.FileNo || l.Line != Line.Line)) End = a;
      }
      for (auto It = g_InstLens.lower_bound(x); It != g_InstLens.end() && It->first < End; ++It)
        Want.push_back(It->first);
    }
    const QList<U64> Got = ELF_GetSrcLineAddrs(Line);
    EXPECT_EQ(std::vector<U64>(Got.begin(), Got.end()), Want) << Line.FileNo << ":" << Line.Line;
    Num++;
  }
  EXPECT_GE(Num, 20);
  Core::PluginLoaded = false;
  Core::SetPluginAPI(nullptr);
}

namespace {

// A line of readelf's decoded line table: file name (no folder) and line.
using RE_LINE = std::pair<std::string, U32>;

std::string _BaseName(const std::string& s) {
  return s.substr(s.find_last_of('/') + 1);
}

// Per line address, the lines that begin there by readelf --debug-dump=decodedline: a kept row
// (a statement row, or any row of a table without statements) begins its line when the kept
// row before it in its sequence names another line, or none does. As the database reads the
// table, line 0 stands for the line of the row before it in the same file, and a row at the
// first address of another sequence (its own sequence's end) is left out.
std::map<U64, std::set<RE_LINE>> _ReadelfLineBegins(const std::string& Path) {
  struct ROW {
    RE_LINE Line;
    U64 Addr;
    bool Stmt;
    int Seq;
  };
  std::vector<ROW> Rows;
  std::set<U64> SeqStarts;
  std::istringstream In(TEST_RunTool("readelf --debug-dump=decodedline -W '" + Path + "'"));
  bool UsesStmt = false, NewSeq = true;
  int Seq = 0;
  RE_LINE Prev;
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (w.size() < 3 || w[2].rfind("0x", 0) != 0) continue;
    if (w[1] == "-") { // the end of a sequence
      NewSeq = true;
      continue;
    }
    if (w[1].find_first_not_of("0123456789") != std::string::npos) continue;
    const U64 Addr = std::stoull(w[2], nullptr, 16);
    if (NewSeq) SeqStarts.insert(Addr), Seq++;
    NewSeq = false;
    RE_LINE Line = {_BaseName(w[0]), (U32)std::stoul(w[1])};
    if (Line.second == 0 && Line.first == Prev.first) Line.second = Prev.second;
    Prev = Line;
    Rows.push_back({Line, Addr, w.back() == "x", Seq});
    UsesStmt |= w.back() == "x";
  }
  std::map<U64, std::set<RE_LINE>> Begins;
  const ROW* pLast = nullptr; // the kept row before, in the sequence
  std::map<int, U64> FirstAddr;
  for (const ROW& r : Rows) {
    FirstAddr.emplace(r.Seq, r.Addr);
    if ((UsesStmt && !r.Stmt) || (r.Addr != FirstAddr[r.Seq] && SeqStarts.count(r.Addr))) continue;
    if (pLast == nullptr || pLast->Seq != r.Seq || pLast->Line != r.Line)
      Begins[r.Addr].insert(r.Line);
    pLast = &r;
  }
  return Begins;
}

} // namespace

// Where a line begins is decided per line: a statement row of it follows a row of another line.
// At -O2 lines share addresses, and a line begins at an address that another line decides
// (gdb's breakpoints of lines 101 and 102 of basic_m3_O2 at 0x1d4, line 100's address). Every
// line at every line address of the host fixtures and of every simulator program against
// readelf's rows; an address is a line start when one of its lines begins there.
TEST_F(CSymDbQueryTest, LinesBeginWhereReadelfsRowsChangeLine) {
  std::vector<SYMDB_FIXTURE> Fixtures(std::begin(SYMDB_aFixtures), std::end(SYMDB_aFixtures));
  std::vector<std::string> Sims; // every program of the simulator's firmware
  for (const QString& Name :
       QDir(QString::fromStdString(FirmwareFixture("../sim"))).entryList({"*.elf"}, QDir::Files))
    Sims.push_back("../sim/" + Name.toStdString());
  ASSERT_GT(Sims.size(), 10u);
  for (const std::string& Sim : Sims)
    Fixtures.push_back({Sim.c_str(), true});
  for (const SYMDB_FIXTURE& f : Fixtures) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    const auto Begins = _ReadelfLineBegins(SymDbFixturePath(f));
    QList<U64> LineAddrs;
    {
      QMutexLocker Lock(&ELF_Mutex());
      LineAddrs = g_SymDb.LineAddrs;
    }
    ASSERT_GT(LineAddrs.size(), 20);
    int Checked = 0, Hidden = 0; // lines that begin where another line decides
    for (U64 a : LineAddrs) {
      const QSrcLoc Locs = ELF_GetSrcLocs(a);
      bool Any = false;
      for (qsizetype i = 0; i < Locs.size(); i++) {
        const CSrcLoc& l = Locs[i];
        const RE_LINE Line = {_BaseName(ELF_GetSrcFilePath(l.FileNo).toStdString()), l.Line};
        const bool Want = Begins.count(a) && Begins.at(a).count(Line);
        EXPECT_EQ(ELF_IsSrcLineStartAddr(l, a), Want)
            << std::hex << a << std::dec << " " << Line.first << ":" << Line.second;
        Any |= Want;
        Hidden += Want && i + 1 < Locs.size();
        Checked++;
      }
      EXPECT_EQ(ELF_IsLineStartAddr(a), Any) << std::hex << a;
    }
    EXPECT_GT(Checked, 20);
    if (std::string(f.sName).find("basic_m3_O2") != std::string::npos) {
      EXPECT_GT(Hidden, 0);
      const U32 Basic = ELF_GetSrcFileNo("basic.c");
      EXPECT_TRUE(ELF_IsSrcLineStartAddr(CSrcLoc(Basic, 101), 0x1d4));
      EXPECT_TRUE(ELF_IsSrcLineStartAddr(CSrcLoc(Basic, 102), 0x1d4));
      EXPECT_EQ(ELF_GetSrcLoc(0x1d4).Line, 100u);
    }
    ELF_Close();
  }
}

TEST_F(CSymDbQueryTest, SourceFilesByNumberPathNameAndAlias) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const U32 Prog = ELF_GetSrcFileNo("prog.c");
  ASSERT_NE(Prog, ELF_NO_FILE);
  const QString Path = ELF_GetSrcFilePath(Prog);
  EXPECT_TRUE(Path.endsWith("/prog.c"));
  EXPECT_EQ(ELF_GetSrcFileNo(Path), Prog);
  EXPECT_EQ(ELF_GetSrcFileNo("/elsewhere/PROG.C"), Prog); // by file name, any case
  EXPECT_EQ(ELF_GetSrcFileNo("nothing.c"), ELF_NO_FILE);
  EXPECT_EQ(ELF_GetSrcFileNo(""), ELF_NO_FILE);
  EXPECT_EQ(ELF_CountSrcFilesWithName("Prog.c"), 1);
  EXPECT_EQ(ELF_CountSrcFilesWithName("nothing.c"), 0);
  // Every listed file's name, in any case, counts the listed paths that end in that name.
  const QStringList Paths = ELF_GetSrcFilePaths();
  for (const QString& p : Paths) {
    const QString Name = YFile::GetFileName(p);
    int Count = 0;
    for (const QString& q : Paths)
      Count += YFile::GetFileName(q).compare(Name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    EXPECT_EQ(ELF_CountSrcFilesWithName(Name.toUpper()), Count) << p.toStdString();
  }
  EXPECT_EQ(ELF_GetSrcFileNos().indexOf(Prog), ELF_GetSrcFilePaths().indexOf(Path));
  EXPECT_TRUE(ELF_SrcFileExists(Prog));
  EXPECT_FALSE(ELF_SrcFileExists(12345));
  // The file's code is its functions' code: Sum, helper, Square, main and add.
  const QAddrRanges Funcs = ELF_GetSrcFileFuncRanges(Prog);
  EXPECT_EQ(Funcs.size(), 5);
  EXPECT_TRUE(ELF_GetSrcFileNonFuncRanges(Prog).isEmpty());
  U64 Size = 0;
  for (const CAddrRange& r : Funcs)
    Size += r.Size;
  EXPECT_EQ(ELF_GetSrcFileCodeSize(Prog), Size);
  EXPECT_EQ(ELF_GetSrcFileAddrRange(Prog).Start, Funcs.first().Start);
  EXPECT_EQ(ELF_GetSrcFileLineCount(Prog), 0u); // no core support plug-in
  // A missing file located elsewhere.
  const U32 Missing = ELF_GetSrcFileNo("fixture.h");
  if (Missing != ELF_NO_FILE && !ELF_SrcFileExists(Missing)) {
    ELF_SetSrcFileAlias(ELF_GetSrcFilePath(Missing), "/tmp/found/fixture_copy.h");
    EXPECT_EQ(ELF_GetSrcFileNo("/tmp/found/fixture_copy.h"), Missing);
    EXPECT_TRUE(ELF_SrcFileExists(Missing));
  }
  // The file finder resolved prog.c elsewhere: the resolved path finds the file; empty paths
  // and a path of no program file change nothing.
  ELF_MapResolvedSrcPath(Path, "/resolved/src/prog_copy.c");
  EXPECT_EQ(ELF_GetSrcFileNo("/resolved/src/prog_copy.c"), Prog);
  EXPECT_TRUE(ELF_SrcFileExists(Prog));
  ELF_MapResolvedSrcPath("", "/resolved/other.c");
  ELF_MapResolvedSrcPath(Path, "");
  ELF_MapResolvedSrcPath("/no/such/file.c", "/resolved/none.c");
  EXPECT_EQ(ELF_GetSrcFileNo("/resolved/other.c"), ELF_NO_FILE);
  EXPECT_EQ(ELF_GetSrcFileNo("/resolved/none.c"), ELF_NO_FILE);
}

TEST_F(CSymDbQueryTest, LinesAndLocationsOfFunctions) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const ELF_SYM_HANDLE Main = _Find("main");
  const CAddrRange R = ELF_GetFuncAddrRange(Main);
  const U32 Prog = ELF_GetSrcFileNo("prog.c");
  const std::map<U32, U64> Lines = _ProgLines(C_DWARF5);
  // main is declared on the line of its first address.
  const CSrcLoc Decl = ELF_GetFuncSrcLoc(Main);
  EXPECT_EQ(Decl.FileNo, Prog);
  EXPECT_EQ(Lines.at(Decl.Line), R.Start);
  EXPECT_EQ(ELF_GetSymNavSrcLoc(Main), Decl);
  const ELF_FUNC_SRC_RANGE SrcRange = ELF_GetFuncSrcRange(Main);
  EXPECT_EQ(SrcRange.First.Line, Decl.Line);
  EXPECT_GT(SrcRange.Last.Line, Decl.Line + 3);
  EXPECT_EQ(ELF_GetSrcLocFunc(CSrcLoc(Prog, Decl.Line + 1)), Main);
  // Stepping from main's first line lands on the next line that has code.
  EXPECT_TRUE(ELF_IsLineStartAddr(R.Start));
  U64 Next = 0;
  ASSERT_EQ(ELF_FindNextSrcLineAddr(R.Start, &Next), 0);
  EXPECT_NE(ELF_GetSrcLoc(Next).Line, Decl.Line);
  EXPECT_EQ(ELF_FindNextSrcLineAddr(R.Start, nullptr), -1);
  const CSrcLoc NextCode = ELF_GetNextCodeSrcLoc(CSrcLoc(Prog, Decl.Line));
  EXPECT_EQ(NextCode.Line, ELF_GetSrcLoc(Next).Line);
  EXPECT_EQ(ELF_GetNextCodeSrcLoc(CSrcLoc(Prog, 0xFFFFFF00)), CSrcLoc());
  EXPECT_TRUE(ELF_SrcLocHasStatementAddr(Decl));
  // A global keeps the description of its first request; an empty one is not kept.
  const ELF_SYM_HANDLE Counter = _Find("Counter");
  const ELF_SYM_LOC Loc = ELF_GetSymLoc(Counter, R.Start);
  ASSERT_EQ(Loc.NumPieces, 1u);
  EXPECT_EQ(ELF_GetSymLoc(Counter, 0).aPieces[0].Addr, Loc.aPieces[0].Addr);
  EXPECT_EQ(ELF_GetSymDeclSrcLoc(Counter).FileNo, Prog);
  EXPECT_EQ(ELF_GetSymLoc(0, R.Start).NumPieces, 0u);
  // Lists and scopes.
  EXPECT_TRUE(ELF_GetFuncs().contains(Main));
  EXPECT_EQ(ELF_GetAllFuncAddrRanges().size(), ELF_GetFuncs().size());
  EXPECT_TRUE(ELF_GetGlobalVars().contains(Counter));
  EXPECT_FALSE(ELF_GetFuncsWithoutSrc().contains(Main));
  ELF_SetLocalScope(R.Start);
  const QSymList Locals = ELF_GetLocalSyms(true);
  ASSERT_EQ(Locals.size(), 1); // pt
  EXPECT_EQ(ELF_GetSymName(Locals[0]), "pt");
  EXPECT_TRUE(ELF_IsLocalSym(Locals[0]));
  EXPECT_EQ(ELF_FilterSymsByScope(Locals, Main), Locals);
  EXPECT_TRUE(ELF_FilterSymsByScope(Locals, _Find("Sum")).isEmpty());
}

TEST_F(CSymDbQueryTest, MacrosOfTheProgram) {
  ASSERT_EQ(Open(SYMDB_FIXTURE{"c_g3", false}), 0);
  EXPECT_EQ(ELF_MapName("FIXTURE_LIMIT"), "4");
  EXPECT_EQ(ELF_MapName("FIXTURE_TWICE(x)"), "((x) * 2)");
  EXPECT_EQ(ELF_MapName("UTIL_BIAS"), "3");
  EXPECT_EQ(ELF_MapName("NO_SUCH_MACRO"), "");
}

TEST_F(CSymDbQueryTest, LineBlocksAndDataPiecesWithACoreDouble) {
  ASSERT_EQ(Open(C_DWARF5), 0);
  const CAddrRange Sum = ELF_GetFuncAddrRange(_Find("Sum"));
  EXPECT_TRUE(ELF_GetRangeLineBlocks(Sum).isEmpty()); // no plug-in
  g_InstLens = _ObjdumpInsts(SymDbFixturePath(C_DWARF5));
  CORE_PLUGIN_API API = {};
  API.pfInstInfo = _InstInfo;
  Core::SetPluginAPI(&API);
  Core::PluginLoaded = true;
  _ELF_ClearPluginCaches();
  // One block per distinct line of Sum, each starting at that line's lowest address in Sum.
  std::set<std::pair<U32, U32>> Distinct;
  for (U64 a = Sum.Start; a < Sum.End(); a++) {
    const CSrcLoc l = ELF_GetSrcLoc(a);
    if (l.IsValid()) Distinct.insert({l.FileNo, l.Line});
  }
  const QAddrRanges Blocks = ELF_GetRangeLineBlocks(Sum);
  EXPECT_EQ((size_t)Blocks.size(), Distinct.size());
  EXPECT_EQ(ELF_GetRangeLineCount(Sum), Distinct.size());
  for (const CAddrRange& b : Blocks) {
    EXPECT_GE(b.Start, Sum.Start);
    EXPECT_LE(b.End(), Sum.End());
  }
  EXPECT_EQ(ELF_GetRangesLineCount({Sum, Sum}), 2 * Distinct.size());
  const CSrcLoc First = ELF_GetSrcLoc(Sum.Start);
  const QAddrRanges Runs = ELF_GetLineBlocksInRange(First, Sum);
  ASSERT_FALSE(Runs.isEmpty());
  EXPECT_EQ(Runs.first().Start, Sum.Start);
  // Code only: no data pieces; a range reaching past the last symbol is left whole.
  EXPECT_TRUE(ELF_GetRangeDataPieces(Sum).isEmpty());
  Core::PluginLoaded = false;
  Core::SetPluginAPI(nullptr);
  _ELF_ClearPluginCaches();
}

// Every address of a block that ELF_GetAddrBlock gives answers as the per-address queries do,
// over all of the code of the -O0 fixtures and of firmware with inlined instances, sequences
// of their own and functions without lines.
TEST_F(CSymDbQueryTest, AddressBlocksAnswerAsThePerAddressQueries) {
  std::vector<SYMDB_FIXTURE> aFixture(std::begin(SYMDB_aFixtures), std::end(SYMDB_aFixtures));
  for (const char* sName :
       {"../sim/basic_m3_O2.elf", "../sim/pieces_m3_O2.elf", "../sim/libc_m3_Os.elf",
        "../sim/stepping_m3_O0.elf", "../sim/cpp_m3_O0.elf"}) {
    aFixture.push_back({sName, true});
  }
  for (const SYMDB_FIXTURE& f : aFixture) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    U64 Lo, Hi;
    {
      QMutexLocker Lock(&ELF_Mutex());
      ASSERT_FALSE(g_SymDb.LineAddrs.isEmpty());
      Lo = g_SymDb.LineAddrs.first();
      Hi = g_SymDb.LineAddrs.last() + 0x100;
    }
    const U64 Align = f.Arm ? 2 : 1;
    int NumWide = 0;
    for (U64 a = Lo; a < Hi; a += Align) {
      const ELF_ADDR_BLOCK B = ELF_GetAddrBlock(a);
      ASSERT_TRUE(B.Holds(a)) << std::hex << a;
      NumWide += B.End - B.Start > 4 * Align;
      for (U64 x = B.Start; x < B.End; x++) {
        const CSrcLoc Loc = ELF_GetSrcLoc(x);
        ASSERT_TRUE(Loc.FileNo == B.Loc.FileNo && Loc.Line == B.Loc.Line &&
                    ELF_HasSrcLoc(x) == B.HasLoc && ELF_GetFuncAtAddr(x, false) == B.Func)
            << std::hex << "block of " << a << " at " << x;
      }
    }
    EXPECT_GT(NumWide, 10);
    ELF_Close();
  }
  EXPECT_FALSE(ELF_GetAddrBlock(ELF_NO_ADDR).Holds(ELF_NO_ADDR));
}

// At -O2 main's inlined update_scalars has pieces [0x334, 0x400), [0x402, 0x406), [0x408, 0x40c)
// (llvm-dwarfdump): main's instructions at 0x400 and 0x406 lie in one-instruction gaps. Pieces
// no further apart than the longest instruction are one, so the gaps are the instance's: it is
// the function there and holds them; no address past its ends.
TEST_F(CSymDbQueryTest, GapsOfAnInlinedInstanceAreTheInstances) {
  ASSERT_EQ(Open({"../sim/basic_m3_O2.elf", true}), 0);
  const ELF_SYM_HANDLE Inst = ELF_GetFuncAtAddr(0x3fe, false);
  ASSERT_EQ(ELF_GetSymKind(Inst), (U32)DW_TAG_inlined_subroutine);
  EXPECT_EQ(ELF_GetSymName(Inst).toStdString(), "update_scalars");
  const ELF_SYM_HANDLE Main = ELF_GetFuncAtAddr(0x410, false);
  EXPECT_EQ(ELF_GetSymName(Main).toStdString(), "main");
  for (U64 Gap : {0x400ull, 0x406ull}) {
    EXPECT_EQ(ELF_GetFuncAtAddr(Gap, false), Inst) << std::hex << Gap;
    EXPECT_EQ(ELF_GetFuncAtAddr(Gap, true), Main) << std::hex << Gap;
    EXPECT_TRUE(ELF_SymRangesHold(Inst, Gap)) << std::hex << Gap;
  }
  for (U64 In : {0x334ull, 0x402ull, 0x40aull})
    EXPECT_TRUE(ELF_SymRangesHold(Inst, In)) << std::hex << In;
  for (U64 Out : {0x330ull, 0x332ull, 0x40cull, 0x40eull})
    EXPECT_FALSE(ELF_SymRangesHold(Inst, Out)) << std::hex << Out;
  EXPECT_FALSE(ELF_SymRangesHold(0, 0x400));
}

namespace {

// An inlined instance of llvm-dwarfdump's DIE dump: its offset and its pieces by start.
struct DUMP_INSTANCE {
  U64 Offset;
  std::vector<std::pair<U64, U64>> Pieces;
};

std::vector<DUMP_INSTANCE> _DumpedInstances(const std::string& Path) {
  std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
  static const QRegularExpression Die("^(0x[0-9a-f]+):\\s+DW_TAG_(\\w+)");
  static const QRegularExpression Piece("\\[(0x[0-9a-f]+), (0x[0-9a-f]+)\\)");
  std::vector<DUMP_INSTANCE> Out;
  bool InInstance = false;
  for (std::string s; std::getline(In, s);) {
    const QString Line = QString::fromStdString(s);
    const QRegularExpressionMatch d = Die.match(Line);
    if (d.hasMatch()) {
      InInstance = d.captured(2) == "inlined_subroutine";
      if (InInstance) Out.push_back({d.captured(1).toULongLong(nullptr, 16), {}});
      continue;
    }
    if (!InInstance) continue;
    if (Line.contains("DW_AT_low_pc") || Line.contains("DW_AT_high_pc")) {
      InInstance = false; // one range: no gap
      Out.pop_back();
      continue;
    }
    const QRegularExpressionMatch p = Piece.match(Line);
    const U64 Start = p.captured(1).toULongLong(nullptr, 16);
    const U64 End = p.captured(2).toULongLong(nullptr, 16);
    if (p.hasMatch() && Start < End) Out.back().Pieces.push_back({Start, End});
  }
  for (DUMP_INSTANCE& i : Out)
    std::sort(i.Pieces.begin(), i.Pieces.end());
  return Out;
}

// Whether the function is the instance or lies inside it.
bool _IsOrIsInside(ELF_SYM_HANDLE f, ELF_SYM_HANDLE Inst) {
  const QSymList Chain = ELF_GetSymScopeChain(f);
  return f == Inst || Chain.contains(Inst);
}

} // namespace

// Every gap between two pieces of every inlined instance (llvm-dwarfdump's ranges) of the
// optimised firmware: a gap of at most one Thumb-2 instruction (4 bytes) is the instance's, the
// function there is the instance or one inside it (unless another instance's piece holds the
// address); a wider gap is not the instance's.
TEST_F(CSymDbQueryTest, EveryGapOfAnInlinedInstanceFollowsTheInstructionLength) {
  QStringList Files = QDir(QString::fromStdString(FirmwareFixture("../sim")))
                          .entryList({"*_O1.elf", "*_O2.elf", "*_Os.elf"}, QDir::Files);
  ASSERT_TRUE(Files.contains("split_m3_O2.elf"));
  int NumNarrow = 0, NumWide = 0;
  for (const QString& File : Files) {
    SCOPED_TRACE(File.toStdString());
    const std::string Name = "../sim/" + File.toStdString();
    ASSERT_EQ(Open({Name.c_str(), true}), 0);
    ELF_SYM_HANDLE Base = 0; // a DIE's handle: its file bits make the instances' handles
    for (ELF_SYM_HANDLE h : ELF_GetFuncs()) {
      if (!ELF_IsElfSymHandle(h)) Base = h;
    }
    ASSERT_NE(Base, 0u);
    const std::vector<DUMP_INSTANCE> Dumped = _DumpedInstances(FirmwareFixture(Name.c_str()));
    // Whether a piece of another instance holds the address: that instance's instruction.
    auto OthersHold = [&](const DUMP_INSTANCE& Self, U64 a) {
      for (const DUMP_INSTANCE& o : Dumped) {
        for (const auto& p : o.Pieces) {
          if (&o != &Self && p.first <= a && a < p.second) return true;
        }
      }
      return false;
    };
    for (const DUMP_INSTANCE& d : Dumped) {
      const ELF_SYM_HANDLE Inst = (Base & ~ELF_DIE_KEY_MASK) | _ELFP_MakeDieKey(d.Offset, 1);
      // Only instances with code: those the database finds at their first address.
      if (!_IsOrIsInside(ELF_GetFuncAtAddr(d.Pieces.front().first, false), Inst)) continue;
      for (size_t i = 1; i < d.Pieces.size(); i++) {
        const U64 From = d.Pieces[i - 1].second, To = d.Pieces[i].first;
        if (To <= From) continue;
        const bool Narrow = To - From <= 4;
        (Narrow ? NumNarrow : NumWide)++;
        for (U64 a = From; a < To; a += 2) {
          EXPECT_EQ(Narrow, ELF_SymRangesHold(Inst, a)) << std::hex << d.Offset << " at " << a;
          if (Narrow && !OthersHold(d, a)) {
            EXPECT_TRUE(_IsOrIsInside(ELF_GetFuncAtAddr(a, false), Inst))
                << std::hex << d.Offset << " at " << a;
          }
        }
      }
    }
    ELF_Close();
  }
  EXPECT_GT(NumNarrow, 5);
  EXPECT_GT(NumWide, 5);
}

namespace {

// gdb's address of a name in a process of its own (what gdb chooses among several definitions
// depends on the units an earlier command read); -1 when gdb places it nowhere.
U64 _GdbAddress(const std::string& Path, const std::string& Name) {
  const std::string Out =
      TEST_RunTool("gdb-multiarch -batch -nx -ex 'info address " + Name + "' '" + Path + "' 2>&1");
  const QRegularExpressionMatch m =
      QRegularExpression(" at (?:address )?(0x[0-9a-f]+)").match(QString::fromStdString(Out));
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ELF_NO_ADDR;
}

} // namespace

// dups_m3_O0.elf defines its file-local functions and data once in each of two files. Every
// name nm lists, resolved by ydump in processes of a fixed and of random hash seeds (Qt draws a
// new seed where QT_HASH_SEED is unset), gets one answer in all of them, gdb's: the definition
// of the first unit. The linker's untyped symbols (_sdata, _ebss) name no location here.
TEST_F(CSymDbQueryTest, EveryNameResolvesToGdbsDefinitionWhateverTheHashSeed) {
  const std::string Path = FirmwareFixture("../sim/dups_m3_O0.elf");
  std::istringstream Syms(TEST_RunTool("readelf -sW '" + Path + "'"));
  std::set<std::string> Names, Untyped;
  std::map<std::string, int> Count;
  for (std::string s; std::getline(Syms, s);) {
    std::istringstream Fields(s);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (w.size() < 8 || !isdigit((unsigned char)w[0][0]) || w[6] == "UND" || w[3] == "FILE" ||
        w[3] == "SECTION") {
      continue;
    }
    if (w[7][0] == '$') continue; // mapping symbols
    Names.insert(w[7]);
    Count[w[7]]++;
    if (w[3] == "NOTYPE") Untyped.insert(w[7]);
  }
  int NumDuplicated = 0;
  for (const auto& [Name, n] : Count)
    NumDuplicated += n > 1;
  ASSERT_GE(NumDuplicated, 3) << "the fixture defines scale, step and tally twice";
  std::string Args;
  for (const std::string& Name : Names)
    Args += " '" + Name + "'";
  std::vector<std::string> Answers;
  for (const char* sSeed : {"QT_HASH_SEED=0", "", "", "", "", "", ""}) {
    Answers.push_back(TEST_RunTool(std::string("env -u QT_HASH_SEED ") + sSeed + " " + YDUMP +
                                   " resolve '" + Path + "'" + Args + " 2>/dev/null"));
    EXPECT_EQ(Answers.front(), Answers.back()) << "another hash seed, another answer";
  }
  std::istringstream In(Answers.front());
  size_t NumAnswers = 0;
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::string Name, Kind, Addr;
    Fields >> Name >> Kind >> Addr;
    if (!Names.count(Name)) continue;
    NumAnswers++;
    const U64 Gdb = _GdbAddress(Path, Name);
    if (Untyped.count(Name)) {
      EXPECT_EQ("-1", Kind) << Name;
      continue;
    }
    ASSERT_NE(Gdb, ELF_NO_ADDR) << Name;
    EXPECT_EQ(Gdb, std::stoull(Addr, nullptr, 16)) << Name;
  }
  EXPECT_EQ(Names.size(), NumAnswers);
}

namespace {

// The line of each statement row of objdump --dwarf=decodedline by address, file name part and
// line: the last row at an address wins (as the database keeps an address's last location);
// the ends of sequences and rows of line 0 are left out.
std::map<U64, std::pair<std::string, U32>> _DecodedLineRows(const SYMDB_FIXTURE& f) {
  const std::string Tool = f.Arm ? "arm-none-eabi-objdump" : "objdump";
  std::istringstream In(TEST_RunTool(Tool + " --dwarf=decodedline '" + SymDbFixturePath(f) + "'"));
  std::map<U64, std::pair<std::string, U32>> Rows;
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (w.size() < 4 || w[2].rfind("0x", 0) != 0 || w.back() != "x") continue;
    if (w[1].find_first_not_of("0123456789") != std::string::npos || w[1] == "0") continue;
    Rows[std::stoull(w[2], nullptr, 16)] = {_BaseName(w[0]), (U32)std::stoul(w[1])};
  }
  return Rows;
}

} // namespace

// The lines of a function's range found in one walk are the blocks of ELF_GetRangeLineBlocks,
// each with the location at its start and the runs of ELF_GetLineBlocksInRange; and every
// statement row of objdump's decoded line table inside a function lies in a run of its line.
TEST_F(CSymDbQueryTest, LineRunsOfARangeMatchTheLineQueriesAndTheDecodedLineTable) {
  std::vector<SYMDB_FIXTURE> aFixture(std::begin(SYMDB_aFixtures), std::end(SYMDB_aFixtures));
  for (const char* sName : {"../sim/trace_m3_O1.elf", "../sim/basic_m3_O2.elf",
                            "../sim/pieces_m3_O2.elf", "../sim/libc_m3_Os.elf"}) {
    aFixture.push_back({sName, true});
  }
  CORE_PLUGIN_API API = {};
  Core::SetPluginAPI(&API);
  for (const SYMDB_FIXTURE& f : aFixture) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    Core::PluginLoaded = false;
    EXPECT_TRUE(ELF_GetRangeLineRuns(ELF_GetAllFuncAddrRanges().first()).isEmpty());
    Core::PluginLoaded = true;
    _ELF_ClearPluginCaches();
    // Address -> the line of the run that holds it.
    std::map<U64, std::pair<std::string, U32>> RunLine;
    std::map<U64, U64> RunEnd;  // run start -> end
    std::map<U64, U64> FuncEnd; // function start -> end
    for (const CAddrRange& R : ELF_GetAllFuncAddrRanges()) {
      if (R.Size == 0 || R.Start == ELF_NO_ADDR) continue;
      FuncEnd[R.Start] = qMax(FuncEnd[R.Start], R.End());
      SCOPED_TRACE(std::to_string(R.Start));
      const QList<ELF_LINE_RUNS> Lines = ELF_GetRangeLineRuns(R);
      const QAddrRanges Blocks = ELF_GetRangeLineBlocks(R);
      ASSERT_EQ(Lines.size(), Blocks.size());
      for (qsizetype i = 0; i < Lines.size(); i++) {
        const ELF_LINE_RUNS& l = Lines[i];
        EXPECT_EQ(l.Block, Blocks[i]);
        EXPECT_EQ(l.Loc, ELF_GetSrcLoc(Blocks[i].Start));
        EXPECT_EQ(l.Loc.Column, ELF_GetSrcLoc(Blocks[i].Start).Column);
        EXPECT_EQ(l.Runs, ELF_GetLineBlocksInRange(l.Loc, Blocks[i]));
        const std::string File = _BaseName(ELF_GetSrcFilePath(l.Loc.FileNo).toStdString());
        for (const CAddrRange& Run : l.Runs) {
          RunLine[Run.Start] = {File, l.Loc.Line};
          RunEnd[Run.Start] = Run.End();
        }
      }
    }
    int Checked = 0;
    for (const auto& [Addr, Line] : _DecodedLineRows(f)) {
      auto Func = FuncEnd.upper_bound(Addr);
      if (Func == FuncEnd.begin() || (--Func)->second <= Addr) continue; // outside functions
      auto It = RunEnd.upper_bound(Addr);
      ASSERT_TRUE(It != RunEnd.begin() && (--It)->second > Addr) << std::hex << Addr;
      EXPECT_EQ(RunLine[It->first], Line) << std::hex << Addr;
      Checked++;
    }
    EXPECT_GT(Checked, 10);
    ELF_Close();
  }
  Core::PluginLoaded = false;
  Core::SetPluginAPI(nullptr);
  _ELF_ClearPluginCaches();
}
