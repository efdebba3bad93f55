// The breakpoint record with basic_m3_O0.elf loaded: its user-file text written and read back
// field by field, the texts as they stand, bad values and their warnings, the location and
// description texts, merging, the task filter through a recording task list, and the condition
// judged over the full 64-bit value of values_m3_O0.elf's v_ullong on the simulated board.
#include <gtest/gtest.h>

#include <functional>

#include "bpwin_fixture.h"
#include "core/coreif.h"
#include "core/memcache.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice_priv.h"
#include "gui/widgets/colors.h"
#include "symbols/symdb.h"
#include "tests/symbols/log_capture.h"
#include "values/CExpression.h"

namespace {

// SetUp loads the ELF, resolves basic.c to a file number and empties the captured log. TearDown
// then fails a test that left a log line behind, so a test that provokes warnings has to take them
// out with Log.Clear() itself.
class BpRec : public BpWinTest {
protected:
  void SetUp() override {
    BpWinTest::SetUp();
    ASSERT_TRUE(Load("basic_m3_O0.elf"));
    // Resolving the name needs the symbols of the ELF just loaded. Line() and Path both build on
    // the file number found here.
    Basic = CSrcLoc::FromText(QStringLiteral("basic.c:1"));
    Path = Basic.GetFilePath();
    // Drops whatever the load has logged, so that TearDown judges the lines of the test body
    // alone.
    Log.Clear();
  }
  void TearDown() override {
    // An EXPECT, not an ASSERT: a failure here must not skip the resets below.
    EXPECT_EQ(QStringList(), Log.All()) << "log lines nobody expected";
    LOG_Reset();
    // The task list is static and outlives a record. A test that leaves early through an ASSERT
    // skips its own reset, and the next test would then call into a task double that is gone.
    CBreakpoint::SetTaskList(nullptr);
    BpWinTest::TearDown();
  }
  CSrcLoc Line(U32 n) const { return CSrcLoc(Basic.FileNo, n); }
  CSrcLoc Basic;
  QString Path;
  CLogCapture Log; // console lines; none may be left unexpected
};

// Every field the text keeps, compared one by one.
void _ExpectSameWritten(const CBreakpoint& a, const CBreakpoint& b) {
  // ActualImpl, HitCount and Source are not compared, because ToUserFileText leaves them out. A
  // field newly added to the text needs a line here, or the round trip will not notice its loss.
  EXPECT_EQ(a.Addr, b.Addr);
  EXPECT_EQ(a.Loc.FileNo, b.Loc.FileNo);
  EXPECT_EQ(a.Loc.Line, b.Loc.Line);
  EXPECT_EQ(a.Loc.Column, b.Loc.Column);
  EXPECT_EQ(a.PermittedImpl, b.PermittedImpl);
  EXPECT_EQ(a.State, b.State);
  EXPECT_EQ(a.Condition, b.Condition);
  EXPECT_EQ(a.TriggerOnChange, b.TriggerOnChange);
  EXPECT_EQ(a.TaskName, b.TaskName);
  EXPECT_EQ(a.SkipCount, b.SkipCount);
  EXPECT_EQ(a.ReloadSkip, b.ReloadSkip);
  EXPECT_EQ(a.ConsoleMsg, b.ConsoleMsg);
  EXPECT_EQ(a.PopupMsg, b.PopupMsg);
  EXPECT_EQ(a.ScriptCallback, b.ScriptCallback);
}

// Each row changes the record of an address or a line; the text read back gives it again.
TEST_F(BpRec, UserFileTextRoundTripsEveryField) {
  typedef std::function<void(CBreakpoint&)> EDIT;
  // The first row leaves the base as it is. The text rows aim at the characters the format itself
  // uses: commas, quotes, an equals sign, doubled quotes inside a value. The task name "0x20" must
  // come back as that text and not as a number.
  const EDIT aEdits[] = {
      [](CBreakpoint&) {},
      [](CBreakpoint& b) { b.PermittedImpl = BP_TYPE_SOFT; },
      [](CBreakpoint& b) { b.PermittedImpl = BP_TYPE_Pending; },
      [](CBreakpoint& b) { b.PermittedImpl = BP_TYPE_MIXED; },
      [](CBreakpoint& b) { b.State = BP_STATE_ON; },
      [](CBreakpoint& b) { b.State = BP_STATE_UNKNOWN; },
      [](CBreakpoint& b) { b.Condition = QStringLiteral("i == 5"); },
      [](CBreakpoint& b) { b.Condition = QStringLiteral("f(a, b) > 2"); },
      [](CBreakpoint& b) { b.Condition = QStringLiteral("s == \"a,b\""); },
      [](CBreakpoint& b) { b.Condition = QStringLiteral("c == '\"'"); },
      [](CBreakpoint& b) { b.Condition = QStringLiteral("\"x\"[0]"); },
      [](CBreakpoint& b) { b.Condition = QStringLiteral("a == \"\" && b == \"\""); },
      [](CBreakpoint& b) { b.TriggerOnChange = true; },
      [](CBreakpoint& b) { b.TaskName = QStringLiteral("Idle Task"); },
      [](CBreakpoint& b) { b.TaskName = QStringLiteral("0x20"); },
      [](CBreakpoint& b) { b.SkipCount = 3; },
      [](CBreakpoint& b) { b.SkipCount = 2147483647; },
      [](CBreakpoint& b) { b.ReloadSkip = true; },
      [](CBreakpoint& b) { b.ConsoleMsg = QStringLiteral("stop, now"); },
      [](CBreakpoint& b) { b.ConsoleMsg = QStringLiteral("say \"hi\""); },
      [](CBreakpoint& b) { b.PopupMsg = QStringLiteral("hit here"); },
      [](CBreakpoint& b) { b.PopupMsg = QStringLiteral(",,"); },
      [](CBreakpoint& b) { b.ScriptCallback = QStringLiteral("OnHit"); },
      [](CBreakpoint& b) { b.ScriptCallback = QStringLiteral("a=b, c"); },
      [](CBreakpoint& b) {
        // Sets the fields together, so that a value whose quoting ends at the wrong place would
        // spill into the items after it.
        b.State = BP_STATE_DISABLED;
        b.PermittedImpl = BP_TYPE_HARD;
        b.Condition = QStringLiteral("x, y");
        b.TaskName = QStringLiteral("T, 1\"");
        b.TriggerOnChange = b.ReloadSkip = true;
        b.SkipCount = 9;
        b.ConsoleMsg = b.PopupMsg = b.ScriptCallback = QStringLiteral("\"q\", \"r\"");
      },
  };
  // Address 0 is a real address and must not be taken for "no address", which is ~0. The two line
  // bases differ in the column, which has to survive as well.
  const CBreakpoint aBases[] = {CBreakpoint(0x08000100, BP_STATE_OFF, BP_TYPE_ANY),
                                CBreakpoint(0, BP_STATE_OFF, BP_TYPE_ANY), CBreakpoint(Line(42)),
                                CBreakpoint(CSrcLoc(Basic.FileNo, 42, 7))};
  // Runs on across the bases and names the failing row. With 25 edits for a base, row 42 is base 1
  // (42 / 25) and edit 17 (42 % 25), both counted from 0.
  int Row = 0;
  for (const CBreakpoint& Base : aBases) {
    for (const EDIT& Edit : aEdits) {
      // A fresh copy for each edit, so that edits do not add up over the rows.
      CBreakpoint b = Base;
      Edit(b);
      const QString Text = b.ToUserFileText();
      SCOPED_TRACE(QStringLiteral("row %1: %2").arg(Row++).arg(Text).toStdString());
      _ExpectSameWritten(b, CBreakpoint::FromUserFileText(Text));
      // The constructor taking a text must read it just as FromUserFileText does.
      _ExpectSameWritten(b, CBreakpoint(Text));
    }
  }
}

// The written texts as they stand; texts without commas and trailing quotes keep the plain
// format, the others come in quotes with inner quotes doubled.
TEST_F(BpRec, UserFileTextsAsWritten) {
  // The expected texts carry eight address digits, which holds for four-byte code addresses. With
  // another size the rows below would fail for that reason alone.
  ASSERT_EQ(4u, Core::Info.CodeAddrSize);
  CBreakpoint Line42(Line(42));
  Line42.State = BP_STATE_ON;
  Line42.Condition = QStringLiteral("i > 2");
  Line42.SkipCount = 3;
  // State off and type any are the defaults and produce no item, so each row below shows just the
  // item its edit adds.
  CBreakpoint Addr(0x100, BP_STATE_OFF, BP_TYPE_ANY);
  struct CASE {
    std::function<void(CBreakpoint&)> Edit; // on the record of 0x100
    QString Items;                          // text after "Breakpoint=0x00000100"
  };
  // Fields at their default are left out, and so are ActualImpl, Source and HitCount even when
  // set. "Idle" stands bare while "Idle Task" is quoted. For s == "x" the inner quotes are
  // doubled, so the text ends in three quotes: two for the inner one and one that closes the
  // value.
  const CASE aCases[] = {
      {[](CBreakpoint&) {}, QString()},
      {[](CBreakpoint& b) { b.PermittedImpl = BP_TYPE_SOFT; }, ", Permitted Impl.=BP_TYPE_SOFT"},
      {[](CBreakpoint& b) { b.PermittedImpl = BP_TYPE_Pending; },
       ", Permitted Impl.=BP_TYPE_PENDING"},
      {[](CBreakpoint& b) { b.ActualImpl = BP_TYPE_SOFT; }, QString()},
      {[](CBreakpoint& b) { b.State = BP_STATE_DISABLED; }, ", State=BP_STATE_DISABLED"},
      {[](CBreakpoint& b) { b.Condition = QStringLiteral("a == b"); }, ", Condition=\"a == b\""},
      {[](CBreakpoint& b) { b.Condition = QStringLiteral("f(a, b) > 2"); },
       ", Condition=\"f(a, b) > 2\""},
      {[](CBreakpoint& b) { b.Condition = QStringLiteral("s == \"x\""); },
       ", Condition=\"s == \"\"x\"\"\""},
      {[](CBreakpoint& b) { b.TriggerOnChange = true; }, ", TriggerOnChange=1"},
      {[](CBreakpoint& b) { b.TaskName = QStringLiteral("Idle"); }, ", TaskName=Idle"},
      {[](CBreakpoint& b) { b.TaskName = QStringLiteral("Idle Task"); },
       ", TaskName=\"Idle Task\""},
      {[](CBreakpoint& b) { b.SkipCount = -2; }, ", SkipCount=-2"},
      {[](CBreakpoint& b) { b.ReloadSkip = true; }, ", ReloadSkip=1"},
      {[](CBreakpoint& b) { b.ConsoleMsg = QStringLiteral("stop, now"); },
       ", ConsoleMsg=\"stop, now\""},
      {[](CBreakpoint& b) { b.PopupMsg = QStringLiteral("hello there"); },
       ", PopupMsg=\"hello there\""},
      {[](CBreakpoint& b) { b.ScriptCallback = QStringLiteral("OnHit"); },
       ", ScriptCallback=OnHit"},
      {[](CBreakpoint& b) { b.Source = QStringLiteral("x = 1;"); }, QString()},
      {[](CBreakpoint& b) { b.HitCount = 5; }, QString()},
  };
  for (const CASE& c : aCases) {
    CBreakpoint b = Addr;
    c.Edit(b);
    EXPECT_EQ(QStringLiteral("Breakpoint=0x00000100") + c.Items, b.ToUserFileText());
  }
  // A default record has neither an address nor a line, so there is nothing to write.
  EXPECT_EQ(QString(), CBreakpoint().ToUserFileText());
  // A line breakpoint is written with the full path, followed by the items that differ from their
  // defaults, in the order state, condition, skip count.
  EXPECT_EQ(QStringLiteral("Breakpoint=%1:42, State=BP_STATE_ON, Condition=\"i > 2\", SkipCount=3")
                .arg(Path),
            Line42.ToUserFileText());
  // The source text, never written, formats simplified and quoted by the same rules.
  CBreakpoint Src;
  // Trimming leaves q and a quote. The trailing quote alone forces quoting, and doubling it gives
  // "q""".
  Src.Source = QStringLiteral("  q\"  ");
  EXPECT_EQ(QStringLiteral("\"q\"\"\""), Src.FormatKeyValue(BP_KEY_SOURCE));
  // The run of space, tab and space inside the text shrinks to one space, and the outer blanks go.
  Src.Source = QStringLiteral(" a \t b ");
  EXPECT_EQ(QStringLiteral("\"a b\""), Src.FormatKeyValue(BP_KEY_SOURCE));
  // Keys outside the table, below and just past its end, give an empty text.
  EXPECT_EQ(QString(), Addr.FormatKeyValue(-1));
  EXPECT_EQ(QString(), Addr.FormatKeyValue(BP_NUM_USER_KEYS));
  // ActualImpl can be formatted by its key although ToUserFileText never writes it. A new record
  // starts with the hardware type there.
  EXPECT_EQ(QStringLiteral("BP_TYPE_HARD"), Addr.FormatKeyValue(BP_KEY_ACTUAL_IMPL));
}

// Texts read: the fields they give and the log lines they leave.
TEST_F(BpRec, UserFileTextsRead) {
  const QString StateWarn = QStringLiteral("configuration error. not a valid breakpoint state ");
  const QString TypeWarn = QStringLiteral("configuration error. not a valid breakpoint type ");
  const QString Syntax = QStringLiteral("Syntax error in user preference file (.ydebug.user): ");
  struct CASE {
    QString Text;
    // ~0 where the text gives no usable address.
    U64 Addr;
    I32 State;
    I32 Permitted;
    QString Condition;
    I32 SkipCount;
    QStringList Log; // each line holds its text
  };
  // Addresses are read as hex with or without a prefix, so 100 is 0x100, and one wider than the
  // core's four bytes gives ~0. A bad state or type warns and leaves the default. Keys are case
  // sensitive while values are not: "state=On" changes nothing. "Actual Impl." lands in
  // PermittedImpl. A quote inside a quoted value ends it only before a comma or the end of the
  // text, which is how c == '"' survives, and an unclosed value stops at the comma.
  const CASE aCases[] = {
      {"Breakpoint=0x08000100, State=BP_STATE_ON", 0x08000100, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=08000100, State=On", 0x08000100, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=0X08000100, State=bp_state_on", 0x08000100, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=100,State=1", 0x100, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=100, State=257", 0x100, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=100, State=-1", 0x100, BP_STATE_OFF, 0, {}, 0, {StateWarn + "-1"}},
      {"Breakpoint=100, State=6", 0x100, BP_STATE_OFF, 0, {}, 0, {StateWarn + "6"}},
      {"Breakpoint=100, State=OFFX", 0x100, BP_STATE_OFF, 0, {}, 0, {StateWarn + "OFFX"}},
      {"Breakpoint=100, State=Mixed", 0x100, BP_STATE_MIXED, 0, {}, 0, {}},
      {"Breakpoint=100, Permitted Impl.=7", 0x100, 0, BP_TYPE_ANY, {}, 0, {TypeWarn + "7"}},
      {"Breakpoint=100, Permitted Impl.=Software", 0x100, 0, BP_TYPE_SOFT, {}, 0, {}},
      {"Breakpoint=100, Permitted Impl.=BP_TYPE_Pending", 0x100, 0, BP_TYPE_Pending, {}, 0, {}},
      {"Breakpoint=100, Permitted Impl.=bp_type_pending", 0x100, 0, BP_TYPE_Pending, {}, 0, {}},
      {"Breakpoint=100, Actual Impl.=BP_TYPE_FLASH", 0x100, 0, BP_TYPE_FLASH, {}, 0, {}},
      {"Breakpoint=100,, State=On,", 0x100, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=100, bogus, State=On", 0x100, BP_STATE_ON, 0, {}, 0, {Syntax + " bogus"}},
      {"Breakpoint=100, Unknown=5, Source=x y, state=On", 0x100, 0, 0, {}, 0, {}},
      {"Breakpoint=100, Condition=\"f(a, b) > 2\", SkipCount=4", 0x100, 0, 0, "f(a, b) > 2", 4, {}},
      {"Breakpoint=100, Condition=\"c == '\"'\", SkipCount=3", 0x100, 0, 0, "c == '\"'", 3, {}},
      {"Breakpoint=100, Condition=x == 1", 0x100, 0, 0, "x == 1", 0, {}},
      {"Breakpoint=100, Condition=\"a, SkipCount=2", 0x100, 0, 0, "a", 2, {}},
      {"Breakpoint=100, SkipCount=abc", 0x100, 0, 0, {}, 0, {}},
      {"Breakpoint=100, SkipCount=-1", 0x100, 0, 0, {}, 0, {}},
      {"Breakpoint=10000000000000000", ~0ULL, 0, 0, {}, 0, {}},
      {"Breakpoint=0x100000000, State=On", ~0ULL, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=0xFFFFFFFF, State=On", 0xFFFFFFFF, BP_STATE_ON, 0, {}, 0, {}},
      {"Breakpoint=nowhere", ~0ULL, 0, 0, {}, 0, {}},
      {"", ~0ULL, 0, 0, {}, 0, {}},
      {",,,", ~0ULL, 0, 0, {}, 0, {}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Text.toStdString());
    const CBreakpoint b = CBreakpoint::FromUserFileText(c.Text);
    EXPECT_EQ(c.Addr, b.Addr);
    EXPECT_EQ(c.State, b.State);
    EXPECT_EQ(c.Permitted, b.PermittedImpl);
    // Holds for the "Actual Impl." row too, since reading a text does not touch ActualImpl.
    EXPECT_EQ(BP_TYPE_HARD, b.ActualImpl);
    EXPECT_EQ(c.Condition, b.Condition);
    EXPECT_EQ(c.SkipCount, b.SkipCount);
    // The lines are taken and cleared before the ASSERT below, so a row's warnings reach neither
    // the next row nor TearDown.
    const QStringList Lines = Log.All();
    Log.Clear();
    // Must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(c.Log.size(), Lines.size()) << Lines.join('\n').toStdString();
    // The log writes a line's first letter upper case.
    for (int i = 0; i < Lines.size(); i++) {
      // Dropping the first letter of the expected text lets "configuration error" match the logged
      // "Configuration error".
      EXPECT_TRUE(Lines[i].contains(c.Log[i].mid(1))) << Lines[i].toStdString();
    }
  }
  // A location text: the line of the file, at the column given.
  const CBreakpoint b = CBreakpoint::FromUserFileText(QStringLiteral("Breakpoint=basic.c:42:3"));
  // Reading a location does not resolve it to an address: the record keeps file, line and column,
  // and Addr stays at ~0.
  EXPECT_EQ(~0ULL, b.Addr);
  EXPECT_EQ(Basic.FileNo, b.Loc.FileNo);
  EXPECT_EQ(42u, b.Loc.Line);
  EXPECT_EQ(3u, b.Loc.Column);
  // Flags: any non-zero number sets them.
  const CBreakpoint f =
      CBreakpoint::FromUserFileText(QStringLiteral("TriggerOnChange=2, ReloadSkip=x"));
  // The text has no Breakpoint item, and the flags are read all the same. The "x" given for
  // ReloadSkip is no number and leaves that flag false.
  EXPECT_TRUE(f.TriggerOnChange);
  EXPECT_FALSE(f.ReloadSkip);
}

// Every type and state value: its name written, read back by name, display text and number.
TEST_F(BpRec, EveryTypeAndStateReadsBack) {
  struct CASE {
    // Selects the field under test: State for BP_KEY_STATE, otherwise PermittedImpl.
    int Key;
    I32 Value;
    const char* sName;
    const char* sDisplay;
  };
  const CASE aCases[] = {
      {BP_KEY_PERMITTED_IMPL, 0, "BP_TYPE_ANY", "Any"},
      {BP_KEY_PERMITTED_IMPL, 1, "BP_TYPE_HARD", "Hardware"},
      {BP_KEY_PERMITTED_IMPL, 2, "BP_TYPE_SOFT", "Software"},
      {BP_KEY_PERMITTED_IMPL, 3, "BP_TYPE_FLASH", "Flash"},
      {BP_KEY_PERMITTED_IMPL, 4, "BP_TYPE_RAM", "RAM"},
      {BP_KEY_PERMITTED_IMPL, 5, "BP_TYPE_PENDING", "Pending"},
      {BP_KEY_PERMITTED_IMPL, 6, "BP_TYPE_MIXED", "Mixed"},
      {BP_KEY_STATE, 0, "BP_STATE_OFF", "Off"},
      {BP_KEY_STATE, 1, "BP_STATE_ON", "On"},
      {BP_KEY_STATE, 2, "BP_STATE_DISABLED", "Disabled"},
      {BP_KEY_STATE, 3, "BP_STATE_ON_HIDDEN", "Hidden"},
      {BP_KEY_STATE, 4, "BP_STATE_MIXED", "Mixed"},
      {BP_KEY_STATE, 5, "BP_STATE_UNKNOWN", "Unknown"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CBreakpoint b;
    (c.Key == BP_KEY_STATE ? b.State : b.PermittedImpl) = c.Value;
    EXPECT_EQ(QString::fromLatin1(c.sName), b.FormatKeyValue(c.Key));
    EXPECT_STREQ(c.sDisplay, CONST_GetDisplayText(c.sName));
    // The name and the number are tried for each row. The display text is added in lower case,
    // which shows that the lookup ignores case.
    QStringList Texts = {QString::fromLatin1(c.sName), QString::number(c.Value)};
    // "Mixed" is also a state's display text, which the lookup meets first (rows below).
    if (c.Value != BP_TYPE_MIXED || c.Key != BP_KEY_PERMITTED_IMPL) {
      Texts << QString::fromLatin1(c.sDisplay).toLower();
    }
    for (const QString& Text : Texts) {
      CBreakpoint r;
      // 99 is no valid state or type, so a parse that returns true without storing a value is
      // caught.
      r.State = r.PermittedImpl = 99;
      EXPECT_TRUE(r.ParseKeyValue(c.Key, Text)) << Text.toStdString();
      EXPECT_EQ(c.Value, c.Key == BP_KEY_STATE ? r.State : r.PermittedImpl) << Text.toStdString();
    }
  }
  // "Mixed" names a state and a type; a type read from it takes the state's value 4.
  CBreakpoint m;
  EXPECT_TRUE(m.ParseKeyValue(BP_KEY_PERMITTED_IMPL, QStringLiteral("Mixed")));
  // The value 4 is BP_TYPE_RAM when seen as a type, while the mixed type is 6. A mixed type
  // therefore has to be given by its name BP_TYPE_MIXED or its number.
  EXPECT_EQ(BP_STATE_MIXED, m.PermittedImpl);
  // Source is not a key that can be read, and neither is a key outside the table. Both are refused
  // with false.
  EXPECT_FALSE(m.ParseKeyValue(BP_KEY_SOURCE, QStringLiteral("x")));
  EXPECT_FALSE(m.ParseKeyValue(-1, QStringLiteral("x")));
}

// The display form names the function where the line's first address starts it, else the
// short location; the full form is the path; addresses have the core's 8 digits.
TEST_F(BpRec, LocationTexts) {
  // Line numbers start at 1, so 0 can mean "not found yet".
  U32 Entry = 0, Body = 0;
  // Looks the two lines up in the symbols instead of fixing their numbers here. Entry becomes the
  // first line whose address is the start of a function, Body the first line with code that is
  // not, and the search ends once both are known.
  for (U32 n = 1; n <= 204 && (Entry == 0 || Body == 0); n++) {
    const U64 a = ELF_GetSrcLocAddr(Line(n));
    // Lines without code, such as comments and blank lines, have no address.
    if (a == ~0ULL) continue;
    const bool Starts = ELF_GetSymAddr(ELF_GetFuncAtAddr(a, false), true) == a;
    if (Starts && Entry == 0) Entry = n;
    if (!Starts && Body == 0) Body = n;
  }
  ASSERT_NE(0u, Entry);
  ASSERT_NE(0u, Body);
  const U64 a = ELF_GetSrcLocAddr(Line(Entry));
  EXPECT_EQ(ELF_GetSymDisplayName(ELF_GetFuncAtAddr(a, false)),
            CBreakpoint(Line(Entry)).GetLocationText());
  EXPECT_EQ(QStringLiteral("basic.c:%1").arg(Body), CBreakpoint(Line(Body)).GetLocationText());
  EXPECT_EQ(QStringLiteral("%1:%2").arg(Path).arg(Body),
            CBreakpoint(Line(Body)).GetFullLocationText());
  // Seven significant digits, so the padding to eight shows in both forms.
  const CBreakpoint At(0x800010A, BP_STATE_ON, BP_TYPE_ANY);
  EXPECT_EQ(QStringLiteral("0x0800010A"), At.GetFullLocationText());
  // The display form may group its digits. Separators and blanks are taken out so that the digits
  // alone are compared, and these come without the 0x prefix.
  QString Display = At.GetLocationText();
  Display.remove(StrConv::HexBlockSeparator());
  Display.remove(QLatin1Char(' '));
  EXPECT_EQ(QStringLiteral("0800010A"), Display);
}

// MergeDefaults takes the other record's value for each listed field still at its default;
// MoveToAddr makes an address breakpoint and keeps the rest.
TEST_F(BpRec, MergeDefaultsAndMoveToAddr) {
  // Gives the fields values other than their defaults, so a field that is merged, or wrongly
  // merged, shows up in Fresh.
  CBreakpoint Other(0x200, BP_STATE_ON, BP_TYPE_SOFT);
  Other.Loc = Line(9);
  Other.ActualImpl = BP_TYPE_FLASH;
  Other.HitCount = 4;
  Other.LastCondValue = 1;
  Other.Condition = QStringLiteral("c");
  Other.TaskName = QStringLiteral("t");
  Other.TriggerOnChange = Other.ReloadSkip = Other.IsDerived = true;
  Other.SkipCount = 2;
  Other.ConsoleMsg = QStringLiteral("m1");
  Other.PopupMsg = QStringLiteral("m2");
  Other.ScriptCallback = QStringLiteral("m3");
  Other.Source = QStringLiteral("src");
  CBreakpoint Fresh(Line(42));
  Fresh.MergeDefaults(Other);
  EXPECT_EQ(0x200u, Fresh.Addr);
  EXPECT_EQ(42u, Fresh.Loc.Line);
  EXPECT_EQ(BP_STATE_ON, Fresh.State);
  EXPECT_EQ(BP_TYPE_SOFT, Fresh.PermittedImpl);
  // ActualImpl, HitCount and LastCondValue belong to the running breakpoint and not to its
  // settings, so the merge leaves them at their defaults. IsDerived and the source text stay
  // behind in the same way.
  EXPECT_EQ(BP_TYPE_HARD, Fresh.ActualImpl);
  EXPECT_EQ(0u, Fresh.HitCount);
  EXPECT_EQ(~0ULL, Fresh.LastCondValue);
  EXPECT_EQ(QStringLiteral("c"), Fresh.Condition);
  EXPECT_EQ(QStringLiteral("t"), Fresh.TaskName);
  EXPECT_TRUE(Fresh.TriggerOnChange && Fresh.ReloadSkip);
  EXPECT_FALSE(Fresh.IsDerived);
  EXPECT_EQ(2, Fresh.SkipCount);
  EXPECT_EQ(QStringLiteral("m1m2m3"), Fresh.ConsoleMsg + Fresh.PopupMsg + Fresh.ScriptCallback);
  EXPECT_EQ(QString(), Fresh.GetSource());
  // Address, state, type and skip count are already set here, so the other record must not replace
  // them.
  CBreakpoint Set(0x300, BP_STATE_DISABLED, BP_TYPE_HARD);
  Set.SkipCount = 7;
  Set.MergeDefaults(Other);
  EXPECT_EQ(0x300u, Set.Addr);
  EXPECT_EQ(BP_STATE_DISABLED, Set.State);
  EXPECT_EQ(BP_TYPE_HARD, Set.PermittedImpl);
  EXPECT_EQ(7, Set.SkipCount);

  CBreakpoint m(Line(42));
  m.State = BP_STATE_ON;
  m.Condition = QStringLiteral("k");
  // Changes the record in place and also returns it. The loop below checks both, as a caller may
  // use either.
  const CBreakpoint Copy = m.MoveToAddr(0x400);
  for (const CBreakpoint& r : {m, Copy}) {
    EXPECT_EQ(0x400u, r.Addr);
    EXPECT_FALSE(r.Loc.IsValid());
    // Both numbers are unsigned, so a sum of 0 stands for file and line being reset together.
    EXPECT_EQ(0u, r.Loc.FileNo + r.Loc.Line);
    EXPECT_EQ(BP_STATE_ON, r.State);
    EXPECT_EQ(QStringLiteral("k"), r.GetCondition().Condition);
  }
  const CBreakpointExtraActions x = Other.GetExtraActions();
  EXPECT_EQ(QStringLiteral("m1 m2 m3"), x.ConsoleMsg + ' ' + x.PopupMsg + ' ' + x.ScriptCallback);
  const CBreakpointCondition c = Other.GetCondition();
  EXPECT_TRUE(c.TriggerOnChange && c.ReloadSkip);
  EXPECT_EQ(2, c.SkipCount);
  EXPECT_EQ(QStringLiteral("t"), c.TaskName);
}

// The description's text and coloured runs: K keyword, V value, '-' none.
TEST_F(BpRec, DescriptionPiecesAndColours) {
  // The expected colours are derived from the current theme, so the test does not depend on fixed
  // colour values.
  const QColor Dim = GetTextColor(false);
  const QRgb K = AdjustColor(Dim, 110).rgb();
  const QRgb V = GetAppColor(COLOR_SYNTAX_KEYWORD).darker(115).rgb();
  // With equal colours the rows could not tell a keyword from a value.
  ASSERT_NE(K, V);
  struct PIECE {
    const char* sText;
    char Kind;
  };
  struct CASE {
    std::function<void(CBreakpoint&)> Edit;
    std::vector<PIECE> Pieces;
  };
  // A message shows up as the word "message" and not with its own text, and a negative skip count
  // shows nothing. In the second row "When" is the run at 0 with length 4, " x > 1" the run at 4
  // with length 6, " in task " the run at 10 with length 9, and "T1" starts at 19. Neighbouring
  // runs of one colour, such as "3 skipped" and " (reload)", stay separate.
  const CASE aCases[] = {
      {[](CBreakpoint&) {}, {}},
      {[](CBreakpoint& b) {
         b.Condition = QStringLiteral("x > 1");
         b.TaskName = QStringLiteral("T1");
         b.SkipCount = 3;
         b.ReloadSkip = true;
         b.ScriptCallback = QStringLiteral("OnHit");
       },
       {{"When", 'K'},
        {" x > 1", 'V'},
        {" in task ", 'K'},
        {"T1", 'V'},
        {" and ", 'K'},
        {"3 skipped", 'V'},
        {" (reload)", 'V'},
        {", ", '-'},
        {"call ", 'K'},
        {"OnHit", 'V'}}},
      {[](CBreakpoint& b) {
         b.Condition = QStringLiteral("v");
         b.TriggerOnChange = true;
       },
       {{"When", 'K'}, {" v", 'V'}, {" changes", 'V'}}},
      {[](CBreakpoint& b) { b.TaskName = QStringLiteral("7"); }, {{"Task ", 'K'}, {"7", 'V'}}},
      {[](CBreakpoint& b) { b.SkipCount = 2; }, {{"Skip 2", 'V'}}},
      {[](CBreakpoint& b) { b.SkipCount = -2; }, {}},
      {[](CBreakpoint& b) { b.PopupMsg = QStringLiteral("p"); },
       {{"show ", 'K'}, {"message", 'V'}}},
      {[](CBreakpoint& b) {
         b.ConsoleMsg = QStringLiteral("c");
         b.Source = QStringLiteral("x = 1;");
       },
       {{"show ", 'K'}, {"message", 'V'}, {", ", '-'}, {"x = 1;", 'K'}}},
      {[](CBreakpoint& b) { b.ActualImpl = b.PermittedImpl = BP_TYPE_Pending; },
       {{"Type=", 'K'}, {"Pending", 'V'}}},
  };
  for (const CASE& c : aCases) {
    CBreakpoint b;
    c.Edit(b);
    QString Text;
    QList<TEXT_SPAN> Expected;
    for (const PIECE& p : c.Pieces) {
      const QString t = QString::fromLatin1(p.sText);
      // An uncoloured piece gets no span, yet its text still moves the start of the runs after it.
      if (p.Kind != '-')
        Expected.append(TEXT_SPAN{(I32)Text.size(), (I32)t.size(), p.Kind == 'K' ? K : V});
      Text += t;
    }
    SCOPED_TRACE(Text.toStdString());
    // GetDescription has to append to the caller's list. This entry in front must survive, which
    // is why the results are compared from index 1.
    QList<TEXT_SPAN> Spans = {TEXT_SPAN{99, 1, 0}};
    EXPECT_EQ(Text, b.GetDescription(Spans));
    ASSERT_EQ(Expected.size() + 1, Spans.size());
    for (int i = 0; i < Expected.size(); i++) {
      EXPECT_EQ(Expected[i].Start, Spans[i + 1].Start) << i;
      EXPECT_EQ(Expected[i].Len, Spans[i + 1].Len) << i;
      EXPECT_EQ(Expected[i].Color, Spans[i + 1].Color) << i;
    }
  }
}

// A recording task list: the calls it saw, and its rows (row 0 first).
struct TASK_DOUBLE {
  QStringList Calls;
  U64 Active = 0;
  QStringList Names;
  // Runs parallel to Names: the id at an index belongs to the name at the same index.
  QList<U64> Ids;
};
// The callbacks below capture nothing and reach the test's double through this pointer. It has to
// be set before _TaskList is installed and must not outlive the double, which lives on the test's
// stack.
TASK_DOUBLE* g_pTasks = nullptr;

const BP_TASK_LIST _TaskList = {
    [](bool Force) { g_pTasks->Calls << QStringLiteral("Refresh(%1)").arg(Force); },
    []() { return g_pTasks->Active; },
    [](const QString& Name) {
      g_pTasks->Calls << QStringLiteral("Find(%1)").arg(Name);
      // indexOf is case sensitive and gives -1 for an unknown name, which becomes row 0. "idle"
      // therefore finds "Main" and not "Idle".
      return std::max(0, (int)g_pTasks->Names.indexOf(Name));
    },
    [](int Row) { return g_pTasks->Ids.value(Row); },
    nullptr,
    nullptr,
};

// The task filter: a number with automatic base is an id, any other text a name whose row
// gives the id (row 0 when none); without a task list every halt matches.
TEST_F(BpRec, TaskFilterThroughTheTaskList) {
  TASK_DOUBLE Tasks;
  Tasks.Names = {QStringLiteral("Main"), QStringLiteral("Idle"), QStringLiteral("Idle Task")};
  Tasks.Ids = {0x10, 0x20, 8};
  g_pTasks = &Tasks;
  struct CASE {
    const char* sTask;
    U64 Active;
    bool Match;
    QStringList Calls;
  };
  // The base follows the prefix: "010" is octal and matches id 8, while "10" is decimal ten and
  // does not. An empty name matches without asking the list. "Nope" falls back to row 0 with id
  // 0x10, so it matches while that task is active and fails for 0x20.
  const CASE aCases[] = {
      {"", 8, true, {}},
      {"8", 8, true, {"Refresh(1)"}},
      {"0x8", 8, true, {"Refresh(1)"}},
      {"010", 8, true, {"Refresh(1)"}},
      {"10", 8, false, {"Refresh(1)"}},
      {"Idle", 0x20, true, {"Refresh(1)", "Find(Idle)"}},
      {"Idle Task", 8, true, {"Refresh(1)", "Find(Idle Task)"}},
      {"idle", 0x20, false, {"Refresh(1)", "Find(idle)"}},
      {"Nope", 0x10, true, {"Refresh(1)", "Find(Nope)"}},
      {"Nope", 0x20, false, {"Refresh(1)", "Find(Nope)"}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sTask);
    CBreakpoint b(0x100, BP_STATE_ON, BP_TYPE_ANY);
    b.TaskName = QString::fromLatin1(c.sTask);
    // Checked while no list is installed, for the rows that mismatch later as well.
    EXPECT_TRUE(b.IsTaskMatch()) << "no task list";
    CBreakpoint::SetTaskList(&_TaskList);
    Tasks.Active = c.Active;
    Tasks.Calls.clear();
    EXPECT_EQ(c.Match, b.IsTaskMatch());
    EXPECT_EQ(c.Calls, Tasks.Calls);
    CBreakpoint::SetTaskList(nullptr);
  }
  g_pTasks = nullptr;
}

// The window's answer to the device's condition request goes through the task list: the
// breakpoint halts only in the task it names, and always without a task list.
TEST_F(BpRec, ConditionRequestAsksTheTaskList) {
  TASK_DOUBLE Tasks;
  Tasks.Names = {QStringLiteral("Main"), QStringLiteral("Idle")};
  Tasks.Ids = {0x10, 0x20};
  g_pTasks = &Tasks;
  // A real code address is needed, because the breakpoint is set through the window and the
  // device.
  const U64 a = ELF_ResolveLocationAddr(QStringLiteral("main"));
  pWin->SetBPOnAddrAsync(a, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  struct CASE {
    const char* sTask;
    const char* sCondition;
    U64 Active;
    bool Installed;
    bool Halt;
    QStringList Calls;
  };
  // "32" is 0x20 in decimal and so misses the active task 0x10. In the row with condition "0" the
  // task matches, but the condition alone prevents the halt. The last row names a task that is not
  // active, yet halts because no list is installed.
  const CASE aCases[] = {
      {"0x20", "1", 0x20, true, true, {"Refresh(1)"}},
      {"32", "1", 0x10, true, false, {"Refresh(1)"}},
      {"Idle", "1", 0x20, true, true, {"Refresh(1)", "Find(Idle)"}},
      {"Idle", "0", 0x20, true, false, {"Refresh(1)", "Find(Idle)"}},
      {"Nope", "1", 0x10, true, true, {"Refresh(1)", "Find(Nope)"}},
      {"Nope", "1", 0x20, true, false, {"Refresh(1)", "Find(Nope)"}},
      {"Idle", "1", 0x10, false, true, {}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.sTask).arg(c.Active).toStdString());
    // Works on a copy of the window's record and hands it back through EditBP. The change has to
    // settle before the request below, or the old task name or condition could be judged.
    CBreakpoint b = pWin->GetBPByAddr(a);
    b.TaskName = QString::fromLatin1(c.sTask);
    b.Condition = QString::fromLatin1(c.sCondition);
    pWin->EditBP(b);
    ASSERT_TRUE(Settle());
    CBreakpoint::SetTaskList(c.Installed ? &_TaskList : nullptr);
    Tasks.Active = c.Active;
    Tasks.Calls.clear();
    // The device's lock stays held until the answer is read, so its thread leaves it alone.
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    // Emptied first, so that the value read below can only be the answer to this request.
    DEVICE_PEEK::CondAnswerCell(pDevice).store(CDevice::CELL_EMPTY);
    pWin->OnDeviceEvalBPCondition(a);
    // The answer carries the verdict in bit 0 of the address: for a breakpoint at 0x100, 0x101
    // means halt and 0x100 means go on.
    EXPECT_EQ(c.Halt ? (a | 1) : (a & ~1ULL), DEVICE_PEEK::CondAnswerCell(pDevice).load());
    EXPECT_EQ(c.Calls, Tasks.Calls);
    // Takes the answer away again before the lock is released at the end of the pass, so the
    // device's thread does not find it.
    DEVICE_PEEK::CondAnswerCell(pDevice).store(CDevice::CELL_EMPTY);
  }
  CBreakpoint::SetTaskList(nullptr);
  g_pTasks = nullptr;
}

// Loads the ELF that holds the 64-bit variable and keeps its address. Write() puts a value there,
// after which a test can evaluate a condition on it.
class BpRecCondition : public BpWinTest {
protected:
  void SetUp() override {
    BpWinTest::SetUp();
    ASSERT_TRUE(Load("values_m3_O0.elf"));
    Addr = ELF_ResolveLocationAddr(QStringLiteral("v_ullong"));
  }
  // Stores the low byte first, as the little-endian target reads it: 0x100000000 becomes four zero
  // bytes, a 1 and three more zero bytes. A failed ASSERT in here ends this helper but not the
  // calling test.
  void Write(U64 Value) {
    U8 ab[8];
    for (int i = 0; i < 8; i++)
      ab[i] = (U8)(Value >> (8 * i));
    ASSERT_EQ(8, pDevice->WriteMemSimple(Addr, 8, 0, 0, nullptr, ab));
    // The write goes to the device directly. Without this the evaluation could still see the
    // previous value in the memory cache.
    MEMCACHE_API.InvalidateAll();
  }
  U64 Addr = ~0ULL;
};

// The condition is judged over the full 64 bits: 0x100000000 has a low word of 0 and still
// halts; the value is kept whole, the all-ones value too.
TEST_F(BpRecCondition, ConditionJudgesAll64Bits) {
  // Without the symbol, Write() would aim at address ~0.
  ASSERT_NE(~0ULL, Addr);
  struct STEP {
    U64 Value;     // v_ullong before the evaluation
    bool Change;   // TriggerOnChange
    bool Met;      // result
    U64 LastValue; // LastCondValue after it
  };
  // With TriggerOnChange the first evaluation just records the value, so 1 is not met there. The
  // step from 1 to 0x100000001 changes the high word alone and is met, and repeating the value is
  // not. In the last run a change to 0 is met, since the change counts and not whether the value
  // is non-zero.
  const std::vector<std::vector<STEP>> aRuns = {
      {{0x100000000ull, false, true, 0x100000000ull}},
      {{0, false, false, 0}},
      {{0xFFFFFFFF00000000ull, false, true, 0xFFFFFFFF00000000ull}},
      {{~0ULL, false, true, ~0ULL}},
      {{1, true, false, 1},
       {0x100000001ull, true, true, 0x100000001ull},
       {0x100000001ull, true, false, 0x100000001ull}},
      {{0x100000000ull, true, false, 0x100000000ull}, {0, true, true, 0}},
  };
  for (const std::vector<STEP>& Run : aRuns) {
    // One record serves a whole run, because LastCondValue has to carry over from step to step. A
    // new run starts without a previous value.
    CBreakpoint b(0x100, BP_STATE_ON, BP_TYPE_ANY);
    b.Condition = QStringLiteral("v_ullong");
    for (const STEP& s : Run) {
      SCOPED_TRACE(QString::number(s.Value, 16).toStdString());
      Write(s.Value);
      b.TriggerOnChange = s.Change;
      EXPECT_EQ(s.Met, b.EvalCondition());
      EXPECT_EQ(s.LastValue, b.LastCondValue);
    }
  }
  // A condition that does not parse is met, one whose evaluation fails is not.
  CBreakpoint Bad(0x100, BP_STATE_ON, BP_TYPE_ANY);
  Bad.Condition = QStringLiteral("v_ullong @");
  // A condition that cannot be parsed halts the target instead of silently disabling the
  // breakpoint. An unknown name parses, so it fails later, during evaluation, and does not halt.
  EXPECT_TRUE(Bad.EvalCondition());
  Bad.Condition = QStringLiteral("no_such_name == 1");
  EXPECT_FALSE(Bad.EvalCondition());
}

} // namespace
