// Data breakpoint records with values_m3_O0.elf loaded: the user-file line and the command
// arguments written and read back field by field, the lines and texts as they stand, bad values
// and their warnings, the location parse, and every object arm-none-eabi-nm lists located where
// gdb's "print &name" puts it on QEMU.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstring>
#include <sstream>

#include "bpwin_fixture.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/windows/breakpoints/bptext.h"
#include "gui/windows/breakpoints/wprec.h"
#include "symbols/symdb.h"
#include "tests/support/test_tool.h"
#include "tests/symbols/log_capture.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// Fixture that also checks the log. A test that provokes warnings has to read and clear them
// itself before it ends, as LinesRead does after every row, or TearDown fails it.
class WpRec : public BpWinTest {
protected:
  void SetUp() override {
    BpWinTest::SetUp();
    ASSERT_TRUE(Load("values_m3_O0.elf"));
    // Drops whatever the fixture and the load wrote, so that TearDown sees only lines the test
    // body caused.
    Log.Clear();
  }
  // EXPECT rather than ASSERT for the log check: a failure must not return early and skip the log
  // reset and the base class's clean-up, which the next test relies on.
  void TearDown() override {
    EXPECT_EQ(QStringList(), Log.All()) << "log lines nobody expected";
    LOG_Reset();
    BpWinTest::TearDown();
  }
  // A line of values.c with code, and one without.
  U32 CodeLine(bool Code) {
    const CSrcLoc f = CSrcLoc::FromText(QStringLiteral("values.c:1"));
    // Gives the first line from 1 to 399 whose answer equals Code. Source lines count from 1, so
    // the 0 returned below can only mean that none was found.
    for (U32 n = 1; n < 400; n++) {
      if (ELF_SrcLocHasCode(CSrcLoc(f.FileNo, n)) == Code) return n;
    }
    return 0;
  }
  CLogCapture Log; // console lines; none may be left unexpected
};

// Builds a record from WP_Default, so fields without a parameter, such as InUse, keep their
// default.
CWatchpoint _Wp(U64 Addr, U64 AddrMask, U32 Type, U32 Size, U64 Value, U64 ValueMask, U32 State,
                const char* sSymbol = "") {
  CWatchpoint w = WP_Default();
  w.Addr = Addr;
  w.AddrMask = AddrMask;
  w.AccessType = Type;
  w.AccessSize = Size;
  w.Value = Value;
  w.ValueMask = ValueMask;
  w.State = State;
  // Copies at most one byte less than the field holds. The last byte is never written here and
  // stays as WP_Default set it.
  strncpy(w.Symbol, sSymbol, sizeof(w.Symbol) - 1);
  return w;
}

// Leaves out State and InUse, because the user-file line and the command arguments give different
// results for them. Callers check those two themselves.
void _ExpectSame(const CWatchpoint& a, const CWatchpoint& b) {
  EXPECT_EQ(a.Addr, b.Addr);
  EXPECT_EQ(a.AddrMask, b.AddrMask);
  EXPECT_EQ(a.Value, b.Value);
  EXPECT_EQ(a.ValueMask, b.ValueMask);
  EXPECT_EQ(a.AccessType, b.AccessType);
  EXPECT_EQ(a.AccessSize, b.AccessSize);
  EXPECT_EQ(WP_GetSymbol(a), WP_GetSymbol(b));
}

// Every field through the user-file line and through the command arguments. The arguments
// leave the state unknown and keep 32 bits of the address, mask and value.
TEST_F(WpRec, LineAndArgumentsRoundTripEveryField) {
  // Looked up at run time, so the rows hold wherever the linker puts v_int.
  const U64 Int = ELF_ResolveLocationAddr(QStringLiteral("v_int"));
  // The address, address mask and value of every row fit in 32 bits; wider ones would come back
  // cut from the arguments. The rows with a symbol keep AddrMask 0, because an argument list that
  // starts with a symbol has no place for an address mask. Size 3 has no name and must survive as
  // a number.
  const CWatchpoint aRows[] = {
      WP_Default(),
      _Wp(0, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ULL, BP_STATE_ON),
      _Wp(0x20000000, 0xFF, AT_READ_WRITE, AW_ANY, 0x12, ~0ULL, BP_STATE_ON),
      _Wp(0x20000004, 0x3, AT_READ_ONLY, AW_BYTE, 0, 0xFFFFFF00, BP_STATE_DISABLED),
      _Wp(0xFFFFFFFC, 0, AT_NO_ACCESS, AW_HALF_WORD, 0xFFFFFFFF, 0, BP_STATE_ON_HIDDEN),
      _Wp(0x1000, 0xFFFFFFFF, AT_WRITE_ONLY, AW_WORD, 0x80000000, 0x7FFFFFFF, BP_STATE_MIXED),
      _Wp(0x1000, 0, AT_WRITE_ONLY, 3, 0, ~0ULL, BP_STATE_OFF),
      _Wp(Int, 0, AT_READ_WRITE, AW_WORD, 5, 0xFFFF0000, BP_STATE_ON, "v_int"),
      _Wp(Int + 4, 0, AT_READ_ONLY, AW_ANY, 0, ~0ULL, BP_STATE_DISABLED, "(&v_int)[1]"),
  };
  for (const CWatchpoint& w : aRows) {
    const QString Line = WP_GetUserFileLine(w);
    SCOPED_TRACE(Line.toStdString());
    const CWatchpoint r = WP_FromUserFileLine(Line);
    _ExpectSame(w, r);
    EXPECT_EQ(w.State, r.State);
    // A record read from a line is not in use yet, while one made from arguments below has InUse
    // 1.
    EXPECT_EQ(0, r.InUse);
    CWatchpoint a = WP_Default();
    const QStringList Args = WP_GetCommandArgs(w);
    // The result also tells the kind of location, so a record with a symbol must come back through
    // its symbol and not through its address.
    EXPECT_EQ(WP_GetSymbol(w).isEmpty() ? WP_LOC_ADDR : WP_LOC_SYMBOL, WP_FromCommandArgs(Args, &a))
        << Args.join(' ').toStdString();
    _ExpectSame(w, a);
    EXPECT_EQ((U32)BP_STATE_UNKNOWN, a.State);
    EXPECT_EQ(1, a.InUse);
    EXPECT_TRUE(WP_MatchesCommandArgs(w, Args));
  }
}

// Lines and texts as they stand on a core with 4-byte addresses.
TEST_F(WpRec, LinesAndTextsAsWritten) {
  // The expected lines pad addresses and address masks to eight digits, which holds only for this
  // address size.
  ASSERT_EQ(4u, Core::Info.CodeAddrSize);
  struct CASE {
    CWatchpoint w;
    // Null where only the display texts are checked.
    const char* sLine;
    const char* sLocation; // display text, separators removed
    const char* sDescription;
  };
  // Set mask bits are ignored bits. A mask of whole hex digits shows them as X: 0x20000000 with
  // 0xFF gives 200000XX, value 0x1234 with 0xF00 gives 0x1X34. A mask that splits a digit becomes
  // a condition: 0x2000000F with 0x3 gives Addr & 0xFFFFFFFC = 0x2000000C. Fields at their default
  // (Write, any size, value mask of all ones, unknown state) are left out of the line. Type 9 and
  // size 3 have no name, so the line holds the numbers and the description is empty.
  const CASE aCases[] = {
      {WP_Default(), "DataBreakpoint=0x00000000", "0x0", "Write, Automatic"},
      {_Wp(0x20000000, 0xFF, AT_READ_WRITE, AW_ANY, 0x12, ~0ULL, BP_STATE_ON),
       "DataBreakpoint=0x20000000, AddrMask=000000FF, AccessType=Read/Write, MatchValue=0x12, "
       "State=On",
       "200000XX", "Read/Write, Automatic"},
      {_Wp(0x20000000, 0x3, AT_READ_ONLY, AW_WORD, 0, ~0ULL, BP_STATE_ON),
       "DataBreakpoint=0x20000000, AddrMask=00000003, AccessType=Read, AccessSize=4 Bytes, "
       "State=On",
       "20000000", "Read, 4 Bytes, Addr & 0xFFFFFFFC = 0x20000000"},
      {_Wp(0x2000000F, 0x3, AT_READ_ONLY, AW_WORD, 0, ~0ULL, BP_STATE_OFF),
       "DataBreakpoint=0x2000000F, AddrMask=00000003, AccessType=Read, AccessSize=4 Bytes, "
       "State=Off",
       "2000000F", "Read, 4 Bytes, Addr & 0xFFFFFFFC = 0x2000000C"},
      {_Wp(0x12, 0xF0, AT_WRITE_ONLY, AW_BYTE, 0x12, ~0xFFULL, BP_STATE_DISABLED),
       "DataBreakpoint=0x00000012, AddrMask=000000F0, AccessSize=1 Byte, MatchValue=0x12, "
       "ValueMask=0xFFFFFFFFFFFFFF00, State=Disabled",
       "X2", "Write, 1 Byte, Value = 0x12"},
      {_Wp(0x100, 0, AT_READ_WRITE, AW_ANY, 0x12, ~0xFFULL, BP_STATE_ON), nullptr, "0x100",
       "Read/Write, Automatic, Value = 0x12"},
      {_Wp(0x100, 0, AT_WRITE_ONLY, AW_HALF_WORD, 0x1234, 0xF00, BP_STATE_ON), nullptr, "0x100",
       "Write, 2 Bytes, Value = 0x1X34"},
      {_Wp(0x100, 0, AT_WRITE_ONLY, AW_ANY, 0x1234, 0x3, BP_STATE_ON), nullptr, "0x100",
       "Write, Automatic, Value & 0xFFFC = 0x1234"},
      {_Wp(0x100, 0, AT_WRITE_ONLY, AW_ANY, 0, 0x1, BP_STATE_ON), nullptr, "0x100",
       "Write, Automatic, Value & 0xE = 0x0"},
      {_Wp(0x100, 0, AT_WRITE_ONLY, AW_ANY, 0x77, 0, BP_STATE_ON), nullptr, "0x100",
       "Write, Automatic, Value = 0x77"},
      // A break on change: the mask ignores the whole compared word, no value condition.
      {_Wp(0x100, 0, AT_WRITE_ONLY, AW_ANY, 0, 0xFFFFFFFF, BP_STATE_ON), nullptr, "0x100",
       "Write, Automatic"},
      {_Wp(0x100, 0, 9, 3, 0, ~0ULL, BP_STATE_ON, "v_int"),
       "DataBreakpoint=v_int, AccessType=9, AccessSize=3, State=On", "v_int", ""},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sLocation);
    if (c.sLine != nullptr) {
      EXPECT_EQ(QString::fromLatin1(c.sLine), WP_GetUserFileLine(c.w));
    }
    QString Display = WP_GetLocationDisplayText(c.w);
    // The display text groups hex digits with a separator; removing it and the blanks lets the
    // table hold plain digits.
    Display.remove(StrConv::HexBlockSeparator()).remove(QLatin1Char(' '));
    EXPECT_EQ(QString::fromLatin1(c.sLocation), Display);
    EXPECT_EQ(QString::fromLatin1(c.sDescription), WP_GetDescription(c.w));
  }
  const CWatchpoint w = _Wp(0x20000000, 0xFF, AT_READ_WRITE, AW_HALF_WORD, 0x12, 0xF, 5);
  // Indexed by key number, so the order must follow the user keys and there must be one entry for
  // each of the WP_NUM_USER_KEYS keys. With true as last argument the access type and size come as
  // constant names, not as the "Read/Write" of the user file.
  const char* asNames[] = {"0x20000000", "000000FF", "AT_READ_WRITE",   "AW_HALF_WORD",
                           "0x12",       "0xF",      "BP_STATE_UNKNOWN"};
  for (int Key = 0; Key < WP_NUM_USER_KEYS; Key++) {
    EXPECT_EQ(QString::fromLatin1(asNames[Key]), WP_GetKeyValue(w, Key, true));
  }
  // The argument form differs from the key form: the address mask is 0xFF instead of 000000FF, and
  // the state is missing.
  EXPECT_EQ(QStringList({"0x20000000", "0xFF", "AT_READ_WRITE", "AW_HALF_WORD", "0x12", "0xF"}),
            WP_GetCommandArgs(w));
}

// Lines read: the fields they give and the warnings they leave.
TEST_F(WpRec, LinesRead) {
  // Compared with contains(), so the missing first letter makes the match independent of its case.
  // Each row appends the rejected text.
  const QString TypeWarn = QStringLiteral("onfiguration error. not a valid access type ");
  const QString SizeWarn = QStringLiteral("onfiguration error. not a valid access size ");
  const QString StateWarn = QStringLiteral("onfiguration error. not a valid breakpoint state ");
  struct CASE {
    const char* sLine;
    U64 Addr;
    U64 AddrMask;
    U32 Type;
    U32 Size;
    U32 State;
    QStringList Log;
  };
  // Numbers are hexadecimal with or without 0x: 100 is 0x100, and 100000000 needs 33 bits, so the
  // address becomes ~0. Value names ignore case but keys do not: "state=On" leaves the state at 5.
  // A missing access type gives 1, a rejected one gives 2 and a warning. State 257 is 0x101 and
  // comes back as 1, while 7 gives 0 and a warning. An unreadable AddrMask gives 0 without a
  // warning, and text after a second "=" is dropped.
  const CASE aCases[] = {
      {"DataBreakpoint=0x00000000, State=On", 0, 0, 1, 0, 1, {}},
      {"DataBreakpoint=100, AccessType=Read/Write", 0x100, 0, 2, 0, 5, {}},
      {"DataBreakpoint=100, AccessType=AT_READ_WRITE", 0x100, 0, 2, 0, 5, {}},
      {"DataBreakpoint=100, AccessType=read/write", 0x100, 0, 2, 0, 5, {}},
      {"DataBreakpoint=100, AccessType=2", 0x100, 0, 2, 0, 5, {}},
      {"DataBreakpoint=100, AccessType=7", 0x100, 0, 2, 0, 5, {TypeWarn + "7"}},
      {"DataBreakpoint=100, AccessType=Readd", 0x100, 0, 2, 0, 5, {TypeWarn + "Readd"}},
      {"DataBreakpoint=100, AccessSize=3", 0x100, 0, 1, 3, 5, {}},
      {"DataBreakpoint=100, AccessSize=1 Byte", 0x100, 0, 1, 1, 5, {}},
      {"DataBreakpoint=100, AccessSize=AW_AUTO", 0x100, 0, 1, 0, 5, {}},
      {"DataBreakpoint=100, AccessSize=5", 0x100, 0, 1, 0, 5, {SizeWarn + "5"}},
      {"DataBreakpoint=100, State=257", 0x100, 0, 1, 0, 1, {}},
      {"DataBreakpoint=100, State=6", 0x100, 0, 1, 0, 6, {}},
      {"DataBreakpoint=100, State=7", 0x100, 0, 1, 0, 0, {StateWarn + "7"}},
      {"DataBreakpoint=100, State=Onn", 0x100, 0, 1, 0, 0, {StateWarn + "Onn"}},
      {"DataBreakpoint=100, AddrMask=xyz, State=On", 0x100, 0, 1, 0, 1, {}},
      {"DataBreakpoint=100, AddrMask=0xF0=1, State=On", 0x100, 0xF0, 1, 0, 1, {}},
      {"DataBreakpoint=100,, AddrMask= 0F ,,state=On,", 0x100, 0xF, 1, 0, 5, {}},
      {"DataBreakpoint=100000000, State=On", ~0ULL, 0, 1, 0, 1, {}},
      {"DataBreakpoint=FFFFFFFF, State=On", 0xFFFFFFFF, 0, 1, 0, 1, {}},
      {"DataBreakpoint=no_such_thing, State=On", ~0ULL, 0, 1, 0, 1, {}},
      {"State=On", 0, 0, 1, 0, 1, {}},
      {"", 0, 0, 1, 0, 5, {}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sLine);
    const CWatchpoint w = WP_FromUserFileLine(QString::fromLatin1(c.sLine));
    EXPECT_EQ(c.Addr, w.Addr);
    EXPECT_EQ(c.AddrMask, w.AddrMask);
    EXPECT_EQ(c.Type, w.AccessType);
    EXPECT_EQ(c.Size, w.AccessSize);
    EXPECT_EQ(c.State, w.State);
    const QStringList Lines = Log.All();
    // Cleared before the assertion, so a failing row does not also set off the check in TearDown.
    Log.Clear();
    // The count must match exactly, so a warning too many fails as well. It has to be fatal
    // because the loop indexes c.Log by the lines found.
    ASSERT_EQ(c.Log.size(), Lines.size()) << Lines.join('\n').toStdString();
    for (int i = 0; i < Lines.size(); i++)
      EXPECT_TRUE(Lines[i].contains(c.Log[i])) << Lines[i].toStdString();
  }
}

// Locations: addresses first (a name of hexadecimal digits is one), then expressions with an
// address, then source lines; symbol texts cut to 255 bytes on a character boundary.
TEST_F(WpRec, LocationsAndSymbols) {
  const U64 Int = ELF_ResolveLocationAddr(QStringLiteral("v_int"));
  const U32 Code = CodeLine(true), NoCode = CodeLine(false);
  const CSrcLoc f = CSrcLoc::FromText(QStringLiteral("values.c:1"));
  const U64 LineAddr = ELF_GetSrcLocAddr(CSrcLoc(f.FileNo, Code));
  // 305 characters: the trailing blanks do not change what the expression names, but the text is
  // longer than the 255 bytes a record keeps.
  const QString Long = QStringLiteral("v_int") + QString(300, QLatin1Char(' '));
  struct CASE {
    QString Text;
    int Result;
    U64 Addr;
    QString Symbol;
  };
  // "&v_int" is a value without an address of its own and is refused, while "*&v_int" names the
  // object again and is accepted. Only expression locations store a symbol text; plain addresses
  // and source lines leave it empty.
  const CASE aCases[] = {
      {"0x20000000", WP_LOC_ADDR, 0x20000000, {}},
      {"20000000", WP_LOC_ADDR, 0x20000000, {}},
      {"cafe", WP_LOC_ADDR, 0xCAFE, {}},
      {"0xFFFFFFFFFFFFFFFF", WP_LOC_ADDR, ~0ULL, {}},
      {"v_int", WP_LOC_SYMBOL, Int, "v_int"},
      {"&v_int", WP_LOC_NONE, ~0ULL, {}},
      {"*&v_int", WP_LOC_SYMBOL, Int, "*&v_int"},
      {Long, WP_LOC_SYMBOL, Int, Long.left(255)},
      {QStringLiteral("values.c:%1").arg(Code), WP_LOC_SRCLINE, LineAddr, {}},
      {QStringLiteral("values.c:%1").arg(NoCode), WP_LOC_NONE, ~0ULL, {}},
      {"no_such_thing", WP_LOC_NONE, ~0ULL, {}},
      {"", WP_LOC_NONE, ~0ULL, {}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Text.left(40).toStdString());
    // Starts with address 1 and symbol "old", so a result that leaves either field untouched shows
    // up. A failed parse must set the address to ~0 and empty the symbol too.
    CWatchpoint w = _Wp(1, 0, 1, 0, 0, ~0ULL, 5, "old");
    EXPECT_EQ(c.Result, WP_ParseLocation(c.Text, &w));
    EXPECT_EQ(c.Addr, w.Addr);
    EXPECT_EQ(c.Symbol, WP_GetSymbol(w));
  }
  // FromSymbol: data only; the value zero-extended.
  const CWatchpoint s = WP_FromSymbol(Long, BP_STATE_ON, AT_READ_ONLY, AW_WORD, 0xFFFFFFFF, 7);
  EXPECT_EQ(Int, s.Addr);
  EXPECT_EQ(255, (int)strlen(s.Symbol));
  // A sign extension would give 0xFFFFFFFFFFFFFFFF here.
  EXPECT_EQ(0xFFFFFFFFULL, s.Value);
  EXPECT_EQ(7u, s.ValueMask);
  EXPECT_EQ(1, s.InUse);
  EXPECT_EQ((U32)BP_STATE_ON, s.State);
  // A function, an unknown name and an expression without an address: none of them is a data
  // object.
  for (const char* sNone : {"main", "no_such_thing", "1 + 2"}) {
    const CWatchpoint d = WP_FromSymbol(QString::fromLatin1(sNone), BP_STATE_ON, 0, 0, 0, 0);
    EXPECT_FALSE(WP_IsValid(d)) << sNone;
    const CWatchpoint Default = WP_Default();
    // Compares the whole record, bytes behind the symbol's end included. The BP_STATE_ON passed in
    // must not survive either.
    EXPECT_EQ(0, memcmp(&d, &Default, sizeof(d))) << sNone;
  }
  // The cut never splits a character.
  struct CUT {
    QString Text;
    int Bytes;
  };
  // In UTF-8 U+00E9 takes 2 bytes and U+20AC takes 3. With a limit of 255, 127 * 2 = 254 fits and
  // a leading "a" makes it 255; 85 * 3 = 255 fits exactly, and behind "ab" only 84 fit, 2 + 84 * 3
  // = 254.
  const CUT aCuts[] = {{QString(200, QChar(0xE9)), 254},
                       {QStringLiteral("a") + QString(200, QChar(0xE9)), 255},
                       {QString(100, QChar(0x20AC)), 255},
                       {QStringLiteral("ab") + QString(100, QChar(0x20AC)), 254}};
  for (const CUT& c : aCuts) {
    const QByteArray b = BPTEXT_CutUtf8(c.Text, 255);
    EXPECT_EQ(c.Bytes, b.size());
    // Half a character would decode to a replacement character, and the result would no longer be
    // a prefix of the text.
    EXPECT_TRUE(c.Text.startsWith(QString::fromUtf8(b)));
  }
}

// Argument lists: their results, the records they make and the records they match.
TEST_F(WpRec, CommandArguments) {
  const U64 Int = ELF_ResolveLocationAddr(QStringLiteral("v_int"));
  const U32 Code = CodeLine(true);
  const QString Src = QStringLiteral("values.c:%1").arg(Code);
  const U64 LineAddr = ELF_GetSrcLocAddr(CSrcLoc::FromText(Src));
  struct CASE {
    QStringList Args;
    int Result;
    // The defaults let rows that expect a failure give only the arguments and the result.
    U64 Addr = 0, AddrMask = 0;
    U32 Type = 0, Size = 0;
    U64 Value = 0, ValueMask = 0;
  };
  // A negative result is the position of the first bad argument, counted from 1; an empty list
  // gives -1. With an address the second argument is the address mask, with a symbol or a source
  // line it is the access type, so a bad type is -3 for the first and -2 for the others. Results
  // 0, 1 and 2 stand for address, symbol and source line. The wide row is cut to 32 bits,
  // 0x120000010 to 0x20000010, except for its value mask.
  const CASE aCases[] = {
      {{"0x20000000", "0xFF", "AT_READ_ONLY", "AW_WORD", "0x12", "0xFFFFFF00"},
       0,
       0x20000000,
       0xFF,
       0,
       4,
       0x12,
       0xFFFFFF00},
      {{"0x20000000", "0xFF", "bogus"}, -3},
      {{"0x20000000", "zz"}, -2},
      {{"0x20000000", "0", "Read", "bogus"}, -4},
      {{"0x20000000", "0", "Read", "1 Byte", "zz"}, -5},
      {{"0x20000000", "0", "Read", "1 Byte", "1", "zz"}, -6},
      {{"v_int", "bogus"}, -2},
      {{"v_int", "Read", "AW_BYTE", "zz"}, -4},
      {{"v_int", "Read", "AW_BYTE", "12", "zz"}, -5},
      {{"nowhere"}, -1},
      {{}, -1},
      {{"0x120000010", "0x1F0000000F", "2", "4", "0x1000000FF", "0x1FFFFFFFF"},
       0,
       0x20000010,
       0xF,
       2,
       4,
       0xFF,
       0x1FFFFFFFFULL},
      {{"20000000"}, 0, 0x20000000, 0, AT_WRITE_ONLY, AW_ANY, 0, ~0ULL},
      {{"v_int", "Read/Write", "2", "0x1FFFFFFFF", "FF00"}, 1, Int, 0, 2, 2, 0xFFFFFFFF, 0xFF00},
      {{"v_int", "9", "3"}, 1, Int, 0, 9, 3, 0, ~0ULL},
      {{Src, "Read", "AW_WORD", "5"}, 2, LineAddr, 0, 0, 4, 5, ~0ULL},
      {{Src, "bogus"}, -2},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    CWatchpoint w = WP_Default();
    ASSERT_EQ(c.Result, WP_FromCommandArgs(c.Args, &w));
    if (c.Result < 0) {
      // A list that cannot be parsed must not match even a default record.
      EXPECT_FALSE(WP_MatchesCommandArgs(WP_Default(), c.Args));
      continue;
    }
    EXPECT_EQ(c.Addr, w.Addr);
    EXPECT_EQ(c.AddrMask, w.AddrMask);
    EXPECT_EQ(c.Type, w.AccessType);
    EXPECT_EQ(c.Size, w.AccessSize);
    EXPECT_EQ(c.Value, w.Value);
    EXPECT_EQ(c.ValueMask, w.ValueMask);
    // Matching has to cut numbers as parsing does: the list with 0x120000010 must find the record
    // at 0x20000010.
    EXPECT_TRUE(WP_MatchesCommandArgs(w, c.Args));
  }
  // Matching compares only what the list gives.
  const CWatchpoint a = _Wp(0x20000000, 0xFF, AT_READ_ONLY, AW_WORD, 0x12, 0xFF00, BP_STATE_ON);
  const CWatchpoint s =
      WP_FromSymbol(QStringLiteral("v_int"), BP_STATE_ON, AT_READ_ONLY, AW_WORD, 3, 0);
  struct MATCH {
    const CWatchpoint* pW;
    QStringList Args;
    bool Match;
  };
  // Arguments left out match anything; those given must all agree, so a value mask of 0xFF01
  // against 0xFF00 fails. Symbols are compared with case.
  const MATCH aMatches[] = {
      {&a, {"0x20000000"}, true},
      {&a, {"0x20000000", "0xFF"}, true},
      {&a, {"0x20000000", "0xF"}, false},
      {&a, {"0x20000000", "0xFF", "Read"}, true},
      {&a, {"0x20000000", "0xFF", "Write"}, false},
      {&a, {"0x20000000", "0xFF", "Read", "AW_BYTE"}, false},
      {&a, {"0x20000000", "0xFF", "Read", "AW_WORD", "0x12"}, true},
      {&a, {"0x20000000", "0xFF", "Read", "AW_WORD", "0x13"}, false},
      {&a, {"0x20000000", "0xFF", "Read", "AW_WORD", "0x12", "0xFF01"}, false},
      {&a, {"0x20000004"}, false},
      {&a, {"v_int"}, false},
      {&s, {"v_int"}, true},
      {&s, {"v_int", "Read", "4 Bytes", "3", "0"}, true},
      {&s, {"v_int", "Write"}, false},
      {&s, {"v_int", "Read", "AW_WORD", "4"}, false},
      {&s, {"V_INT"}, false},
      // An address list names the data breakpoint of a symbol at that address too.
      {&s, {QStringLiteral("0x%1").arg(Int, 0, 16)}, true},
  };
  for (const MATCH& m : aMatches) {
    EXPECT_EQ(m.Match, WP_MatchesCommandArgs(*m.pW, m.Args)) << m.Args.join(' ').toStdString();
  }
}

// Every object arm-none-eabi-nm lists: FromSymbol and ParseLocation give the address gdb's
// "print &name" gives on QEMU. Names the compiler made (a "." in them) name nothing for gdb
// and for us.
TEST_F(WpRec, EveryObjectWhereGdbPutsIt) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  std::istringstream Lines(TEST_RunTool("arm-none-eabi-nm --format=sysv " + ElfPath.toStdString()));
  QStringList Names;
  for (std::string s; std::getline(Lines, s);) {
    const QStringList f = QString::fromStdString(s).split(QLatin1Char('|'));
    // The sysv format separates its columns with "|": the name is column 0 and the symbol type
    // column 3. The size check skips headings and blank lines, and trimming removes the column
    // padding.
    if (f.size() > 3 && f[3].trimmed() == QLatin1String("OBJECT")) Names << f[0].trimmed();
  }
  // Static objects in different scopes can share a name, and a lookup by name gives one answer for
  // all of them.
  Names.removeDuplicates();
  // Keeps an empty or misread listing from passing with nothing compared.
  ASSERT_GT(Names.size(), 40);
  QStringList Commands;
  for (const QString& n : Names)
    Commands << QStringLiteral("print &%1").arg(n);
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ElfPath, QStringLiteral("main"), Commands, &Replies, &Why))
      << Why.toStdString();
  // Replies are matched to names by index, so the two lists must be equally long.
  ASSERT_EQ(Names.size(), Replies.size());
  // From "$1 = (int *) 0x20000010 <v_int>" this captures 0x20000010. The type in parentheses is
  // optional, and the greedy match also spans types with parentheses inside, such as (int (*)[4]).
  static const QRegularExpression Addr(QStringLiteral("^\\$\\d+ = (?:\\(.*\\) )?(0x[0-9a-f]+)"));
  int Compared = 0;
  for (int i = 0; i < Names.size(); i++) {
    SCOPED_TRACE(Names[i].toStdString());
    const QRegularExpressionMatch m = Addr.match(Replies[i].Output);
    // ~0 stands for "gdb gave no address". WP_ParseLocation leaves the same value on failure, so
    // one comparison below covers both outcomes.
    const U64 Gdb =
        Replies[i].Failed || !m.hasMatch() ? ~0ULL : m.captured(1).toULongLong(nullptr, 16);
    // Works both ways: a plain name gdb cannot find fails, and so does a dotted name it can.
    EXPECT_EQ(Gdb == ~0ULL, Names[i].contains(QLatin1Char('.'))) << Replies[i].Output.toStdString();
    CWatchpoint w = WP_Default();
    const int Kind = WP_ParseLocation(Names[i], &w);
    EXPECT_EQ(Gdb, w.Addr);
    EXPECT_EQ(Gdb == ~0ULL ? WP_LOC_NONE : WP_LOC_SYMBOL, Kind);
    const CWatchpoint s = WP_FromSymbol(Names[i], BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, ~0ULL);
    EXPECT_EQ(Gdb != ~0ULL, WP_IsValid(s));
    if (Gdb != ~0ULL) {
      EXPECT_EQ(Gdb, s.Addr);
    }
    Compared += Gdb != ~0ULL;
  }
  // Names that fail on both sides agree as well, so enough real addresses must have been compared.
  EXPECT_GT(Compared, 40);
}

} // namespace

namespace {

// Kept apart from WpRec because it loads another program and does not check the log.
class WpRecTarget : public BpWinTest {};

// Data breakpoints made from command arguments for the globals of watch_m3_O0.elf halt the
// simulated board at the PC and line where gdb's watch, rwatch and awatch stop on QEMU, one
// after the other in the program's order of accesses; a value condition stops only on the
// write of the matching value, as gdb's conditional watch does.
TEST_F(WpRecTarget, DataBreakpointsHaltWhereGdbWatchStops) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(Load("watch_m3_O0.elf"));
  const U64 Block = ELF_ResolveLocationAddr(QStringLiteral("w_block"));
  ASSERT_NE(~0ULL, Block);
  // Elements 1 and 2 of w_block, which has 4-byte elements, written as addresses so that the
  // address form of the arguments is tested on the target too.
  const QString Block1 = QStringLiteral("0x%1").arg(Block + 4, 0, 16);
  const QString Block2 = QStringLiteral("0x%1").arg(Block + 8, 0, 16);
  struct CASE {
    QString Gdb;      // gdb's command
    QStringList Args; // our command arguments
  };
  // The order matters: each case runs on from the halt of the one before, so moving a row changes
  // where both debuggers stop. In the conditional row 5050505 is hexadecimal, and the value mask 0
  // makes every bit count. In the last row the address mask 3 covers the four bytes of w_block[1].
  const CASE aCases[] = {
      {"watch w_byte", {"w_byte", "AT_WRITE_ONLY", "AW_BYTE"}},
      {"watch w_half", {"w_half", "Write"}},
      {"watch w_word", {"w_word", "AT_WRITE_ONLY", "AW_WORD"}},
      {"rwatch w_byte", {"w_byte", "Read", "1 Byte"}},
      {"rwatch w_half", {"w_half", "AT_READ_ONLY", "AW_HALF_WORD"}},
      {"awatch w_word", {"w_word", "Read/Write", "AW_WORD"}},
      {"watch w_block[2]", {Block2, "0", "AT_WRITE_ONLY", "AW_WORD"}},
      {"watch w_word if w_word == 0x05050505", {"w_word", "Write", "AW_WORD", "5050505", "0"}},
      {"rwatch w_block[1]", {Block1, "3", "AT_READ_ONLY", "AW_ANY"}},
  };
  QStringList Commands;
  for (const CASE& c : aCases) {
    // Six commands for each case; the loop below picks replies 6 * i + 2 to 6 * i + 4, so adding
    // or moving a command means changing those indexes. The final delete removes the watchpoint
    // before the next case continues.
    Commands << c.Gdb << "continue"
             << "print/x $pc"
             << "info line *$pc"
             << "print/x w_word"
             << "delete";
  }
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ElfPath, QStringLiteral("main"), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  pWin->BreakSet(QStringLiteral("main"), BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  // The board must stand at main before the first data breakpoint is set, or it could stop on
  // accesses in the startup code.
  ASSERT_EQ(ELF_ResolveLocationAddr(QStringLiteral("main")), RunToHalt());
  static const QRegularExpression Pc(QStringLiteral("= (0x[0-9a-f]+)"));
  static const QRegularExpression Line(QStringLiteral("^Line (\\d+) of"));
  // What is set on the target now: empty in the first round, later the record of the previous
  // case, which is cleared before the next is set.
  QList<CWatchpoint> Set;
  for (int i = 0; i < (int)(sizeof(aCases) / sizeof(aCases[0])); i++) {
    const CASE& c = aCases[i];
    SCOPED_TRACE(c.Gdb.toStdString());
    const U64 GdbPc = Pc.match(Replies[6 * i + 2].Output).captured(1).toULongLong(nullptr, 16);
    const U32 GdbLine = Line.match(Replies[6 * i + 3].Output).captured(1).toUInt();
    const QString GdbWord = ORACLE_PrintValue(Replies[6 * i + 4].Output);
    // A reply without an address converts to 0, so this catches a gdb command that failed.
    ASSERT_NE(0u, GdbPc) << Replies[6 * i + 2].Output.toStdString();
    pWin->ClearWatchpointsOnTarget(Set);
    CWatchpoint w = WP_Default();
    ASSERT_GE(WP_FromCommandArgs(c.Args, &w), 0);
    // Command arguments leave the state unknown, so it has to be switched on here.
    w.State = BP_STATE_ON;
    Set = {w};
    pWin->SetWatchpointsOnTarget(Set);
    ASSERT_TRUE(Settle());
    // The new data breakpoint must be there exactly once.
    ASSERT_EQ(1, pWin->GetWPsMatching(c.Args).size());
    const U64 Ours = RunToHalt();
    EXPECT_EQ(GdbPc, Ours);
    EXPECT_EQ(GdbLine, ELF_GetSrcLoc(Ours).Line);
    bool Ok = false;
    const U64 Word =
        CExpression::EvaluateText(QStringLiteral("w_word"), CSrcLoc()).GetValueU64(&Ok, true);
    // The same PC can be reached more than once, so the value of w_word also shows that both
    // stopped at the same moment of the run. It is formatted as gdb's print/x does, with 0x and no
    // leading zeros.
    EXPECT_EQ(GdbWord, QStringLiteral("0x%1").arg(Word, 0, 16)) << Ok;
  }
}

} // namespace
