// The tokenizer of source lines, the line start states and the token colours: tables of
// cases, then every line of the firmware fixtures' C sources.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"

namespace {

// One expected token: text, start and class.
struct TOKEN {
  // The text also gives the expected length: the tests build each wanted range from Start and
  // Text.size().
  QString Text;
  I32 Start;
  // Written as a bare number in the tables: 1 comment, 2 string, 3 keyword, 4 directive, 5
  // identifier, 6 mnemonic, 7 label or other disassembly word, 8 immediate, 9 register. Text
  // without a token, such as blanks, operators and plain numbers, is simply not listed.
  I32 Class;
};

struct TOKENIZE_CASE {
  const char* sName;
  // 0 is plain text, 1 C, 2 C++ and 3 assembler; the same line can give other tokens in another
  // mode, as "int" does in modes 0 and 1.
  I32 Mode;
  QString Text;
  I32 StateIn;
  QList<TOKEN> Tokens; // in order
  I32 StateOut;
};

// Gives each range as [text@start:class], so "  int x;" in mode 1 reads "[int@2:3][x@6:5]".
// Classes is indexed in step with Ranges and must have at least as many entries.
std::string _Show(const QList<SYNTAX_RANGE>& Ranges, const QList<I32>& Classes,
                  const QString& Text) {
  std::string s;
  for (int k = 0; k < Ranges.size(); k++) {
    s += "[" + Text.mid(Ranges[k].Start, Ranges[k].Len).toStdString() + "@" +
         std::to_string(Ranges[k].Start) + ":" + std::to_string(Classes[k]) + "]";
  }
  return s;
}

TEST(SyntaxTest, TokenizerModesZeroToThree) {
  // Used with the word followed by "<", where class 5 is expected, while the same word ending the
  // line is expected as keyword class 3. It is 16 characters long, so "int" starts at column 17.
  const QString LongCast = "reinterpret_cast<int>(p)";
  // clang-format off
  const TOKENIZE_CASE Cases[] = {
    {"keyword and identifier", 1, "  int x;", 0, {{"int", 2, 3}, {"x", 6, 5}}, 0},
    {"long keyword before a separator", 1, LongCast, 0,
     {{"reinterpret_cast", 0, 5}, {"int", 17, 3}, {"p", 22, 5}}, 0},
    {"long keyword at the end", 1, "reinterpret_cast", 0, {{"reinterpret_cast", 0, 3}}, 0},
    {"identifier at the end is no token", 1, "x = y", 0, {{"x", 0, 5}}, 0},
    {"sizeof after =", 1, "x=sizeof(y)", 0, {{"x", 0, 5}, {"y", 9, 5}}, 0},
    {"sizeof after a blank", 1, "x = sizeof(y)", 0, {{"x", 0, 5}, {"sizeof", 4, 3}, {"y", 11, 5}}, 0},
    {"keyword before . or =", 1, "int.a int=", 0, {{"int", 0, 5}, {"int", 6, 5}}, 0},
    {"no keywords in plain mode", 0, "int x;", 0, {{"int", 0, 5}, {"x", 4, 5}}, 0},
    {"C++ keywords", 2, "class A;", 0, {{"class", 0, 3}, {"A", 6, 5}}, 0},
    {"include without blank", 1, "#include<stdio.h>", 0, {{"#include", 0, 4}, {"<stdio.h>", 8, 2}}, 0},
    {"include with blank", 1, "#include <stdio.h>", 0, {{"#include", 0, 4}, {"stdio", 10, 5}}, 0},
    {"if defined", 1, "#if defined(X)", 0, {{"#if", 0, 4}, {"defined", 4, 5}, {"X", 12, 5}}, 0},
    {"long directive word", 1, "#includexy x", 0, {}, 0},
    {"unknown directive word", 1, "#foo x", 0, {}, 0},
    {"directive at the end", 1, "#endif", 0, {{"#endif", 0, 4}}, 0},
    {"escaped quote stays open", 1, R"(s = "a\"b" ;)", 0, {{"s", 0, 5}, {R"("a\"b")", 4, 2}}, 0},
    {"two backslashes close", 1, R"("a\\" x;)", 0, {{R"("a\\")", 0, 2}, {"x", 6, 5}}, 0},
    {"string open at the end", 1, "\"abc", 0, {{"\"abc", 0, 2}}, 5},
    {"string carried in", 1, "de\" x;", 5, {{"de\"", 0, 2}, {"x", 4, 5}}, 0},
    {"wide character prefix", 1, "L'x'", 0, {{"L", 0, 5}}, 0},
    {"digit separator", 1, "1'000", 0, {}, 0},
    {"character literal", 1, "c = 'a';", 0, {{"c", 0, 5}, {"'a'", 4, 2}}, 0},
    {"block comment open at the end", 1, "a /* b", 0, {{"a", 0, 5}, {"/* b", 2, 1}}, 1},
    {"block comment carried in", 1, "c */ d;", 1, {{"c */", 0, 1}, {"d", 5, 5}}, 0},
    {"empty line in a block comment", 1, "", 1, {{"", 0, 1}}, 1},
    {"slash star slash", 1, "/*/ x", 0, {{"/*/", 0, 1}}, 0},
    {"line comment", 1, "x; // c", 0, {{"x", 0, 5}, {"// c", 3, 1}}, 0},
    {"line comment with line feed", 0, "// a\nb;", 0, {{"// a\n", 0, 1}}, 0},
    {"assembler comment", 3, "mov r0, r1 ; copy", 0,
     {{"mov", 0, 5}, {"r0", 4, 5}, {"r1", 8, 5}, {"; copy", 11, 1}}, 0},
    {"semicolon outside assembler", 1, "a; b;", 0, {{"a", 0, 5}, {"b", 3, 5}}, 0},
    {"non-Latin-1 character", 1, QString::fromUtf8("\xE2\x82\xAC int x;"), 0,
     {{"int", 2, 3}, {"x", 6, 5}}, 0},
  };
  // clang-format on
  for (const TOKENIZE_CASE& c : Cases) {
    QList<SYNTAX_RANGE> Ranges;
    QList<I32> Classes;
    // A copy, because the tokenizer takes the start state and returns the end state through the
    // same variable, and the case table is const.
    I32 State = c.StateIn;
    SYNTAX_Tokenize(c.Mode, 0, c.Text, Ranges, Classes, State);
    QList<SYNTAX_RANGE> WantRanges;
    QList<I32> WantClasses;
    for (const TOKEN& t : c.Tokens) {
      WantRanges.append({t.Start, (I32)t.Text.size()});
      WantClasses.append(t.Class);
      // Catches a wrong Start or Text in the table, which would otherwise look like a tokenizer
      // failure.
      EXPECT_EQ(c.Text.mid(t.Start, t.Text.size()), t.Text) << c.sName; // the table itself
    }
    EXPECT_TRUE(Ranges == WantRanges && Classes == WantClasses)
        << c.sName << ": " << _Show(Ranges, Classes, c.Text);
    EXPECT_EQ(State, c.StateOut) << c.sName;
  }
}

// A disassembly line: words left of the mnemonic field are labels, inside it mnemonics, right of
// it labels while the register map knows no registers (no core plug-in here); immediates run
// over digits, hex letters and a trailing comma; bracketed references to ">" or the end.
TEST(SyntaxTest, TokenizerModeFourWithoutRegisterMap) {
  // The mnemonic width is global and later tests read it too, so it is put back at the end. The
  // checks in between are EXPECTs, which do not leave the test early, so the restoring line is
  // reached.
  const U32 OldLen = Core::Info.MaxMnemonicLen;
  // With a field of 6 columns from column 0, "r1" in "mov r1" starts at 4 and counts as a
  // mnemonic, while in "mov    r1, #0xFF" it starts at 7 and becomes a label.
  Core::Info.MaxMnemonicLen = 6;
  struct CASE {
    const char* sName;
    // Column where the mnemonic field starts. With 6, "main:" at column 0 lies left of it and is a
    // label, and "push" at column 6 is the mnemonic.
    I32 MnemonicCol;
    QString Text;
    QList<TOKEN> Tokens;
  };
  // clang-format off
  const CASE Cases[] = {
    {"mnemonic and operand words", 0, "push   {r7, lr}", {{"push", 0, 6}, {"r7", 8, 7}, {"lr", 12, 7}}},
    {"immediate to the bracket", 0, "ldr    r0, [pc, #224]", {{"ldr", 0, 6}, {"r0", 7, 7}, {"pc", 12, 7}, {"#224", 16, 8}}},
    {"reference", 0, "bl     188 <fib>", {{"bl", 0, 6}, {"<fib>", 11, 7}}},
    {"immediate with its comma", 0, "add    r0, #4, lsl", {{"add", 0, 6}, {"r0", 7, 7}, {"#4,", 11, 8}, {"lsl", 15, 7}}},
    {"hex immediate", 0, "mov    r1, #0xFF", {{"mov", 0, 6}, {"r1", 7, 7}, {"#0xFF", 11, 8}}},
    {"a word inside the field is a mnemonic", 0, "mov r1", {{"mov", 0, 6}, {"r1", 4, 6}}},
    {"label left of the field", 6, "main: push", {{"main:", 0, 7}, {"push", 6, 6}}},
    {"no word after a tab", 0, "bx\tlr", {{"bx", 0, 6}}},
    {"dotted mnemonic", 0, "b.n 1b4 <fib+0x2c>", {{"b.n", 0, 6}, {"<fib+0x2c>", 8, 7}}},
    {"reference open at the end", 0, "b <x", {{"b", 0, 6}, {"<x", 2, 7}}},
    {"immediate at the end", 0, "svc #1", {{"svc", 0, 6}, {"#1", 4, 8}}},
    {"empty line", 0, "", {}},
  };
  // clang-format on
  for (const CASE& c : Cases) {
    SCOPED_TRACE(c.sName);
    QList<SYNTAX_RANGE> Ranges;
    QList<I32> Classes;
    // Starts with a state that would turn the whole line into a comment in the C modes, so the
    // check after the call proves that it is both ignored and cleared.
    I32 State = SYNTAX_STATE_BLOCK_COMMENT; // mode 4 carries no state
    SYNTAX_Tokenize(SYNTAX_MODE_DISASM, c.MnemonicCol, c.Text, Ranges, Classes, State);
    EXPECT_EQ(SYNTAX_STATE_NONE, State);
    QList<SYNTAX_RANGE> WantRanges;
    QList<I32> WantClasses;
    for (const TOKEN& t : c.Tokens) {
      WantRanges.append({t.Start, (I32)t.Text.size()});
      WantClasses.append(t.Class);
    }
    // Compares the rendered lists, so one check covers count, text, start and class, and a failure
    // prints both sides.
    EXPECT_EQ(_Show(WantRanges, WantClasses, c.Text), _Show(Ranges, Classes, c.Text));
  }
  EXPECT_FALSE(SYNTAX_IsCpuRegisterName(QStringLiteral("r0"))); // no register map
  Core::Info.MaxMnemonicLen = OldLen;
}

// A register name is one whose installed location lies in registers only: one register or
// register-offset piece, or two pieces that start in a register and do not mix in memory.
ELF_SYM_LOC _TestRegLoc(const QString& Name) {
  struct ROW {
    const char* sName;
    // The first 0 ends the list, so a single-piece location has its kind in the first entry.
    U32 aKind[2]; // 0: no piece
  };
  static const ROW aRow[] = {
      {"acc", {LOC_REG, 0}},        {"base", {LOC_REG_OFFSET, 0}},
      {"pair", {LOC_REG, LOC_REG}}, {"mixed", {LOC_REG, LOC_ADDR}},
      {"periph", {LOC_ADDR, 0}},    {"memfirst", {LOC_ADDR, LOC_REG}},
  };
  // Zeroed, so a name that no row matches comes back with NumPieces 0, which the test expects to
  // mean "no register".
  ELF_SYM_LOC Loc = {};
  for (const ROW& r : aRow) {
    // Ignores case, which is why "ACC" is expected to be a register just like "acc".
    if (Name.compare(QLatin1String(r.sName), Qt::CaseInsensitive) != 0) continue;
    // Appends one piece per kind and counts NumPieces up: "acc" ends with 1, "pair" and "mixed"
    // with 2. Only Kind is filled in, the other fields stay zero.
    for (U32 k = 0; k < 2 && r.aKind[k] != 0; k++)
      Loc.aPieces[Loc.NumPieces++].Kind = r.aKind[k];
  }
  return Loc;
}

TEST(SyntaxTest, RegisterNamesByTheInstalledLocationService) {
  // The function is installed for the whole process, so it has to be taken out again before the
  // test ends; otherwise the expectation elsewhere that "r0" is no register would depend on this
  // function.
  SYNTAX_SetRegisterLocationFunc(&_TestRegLoc);
  const struct {
    const char* sWord;
    bool IsReg;
  } aCase[] = {{"acc", true},       {"ACC", true},      {"base", true},
               {"pair", true},      {"mixed", false},   {"periph", false},
               {"memfirst", false}, {"unknown", false}, {"", false}};
  for (const auto& c : aCase)
    EXPECT_EQ(c.IsReg, SYNTAX_IsCpuRegisterName(QLatin1String(c.sWord))) << c.sWord;
  // In a disassembly line, only operand words past the mnemonic field ask.
  const U32 OldLen = Core::Info.MaxMnemonicLen;
  Core::Info.MaxMnemonicLen = 6;
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  I32 State = 0;
  // The first "acc" is at column 0, inside the mnemonic field, and stays a mnemonic although it
  // names a register. The second is at column 7 and becomes a register; "periph" at column 12 lies
  // in memory and becomes a label.
  SYNTAX_Tokenize(SYNTAX_MODE_DISASM, 0, QStringLiteral("acc    acc, periph"), Ranges, Classes,
                  State);
  EXPECT_EQ(QList<I32>({SYNTAX_MNEMONIC, SYNTAX_REGISTER, SYNTAX_LABEL}), Classes);
  // Without a function no word is a register, not even "acc", which was one a moment ago.
  SYNTAX_SetRegisterLocationFunc(nullptr);
  EXPECT_FALSE(SYNTAX_IsCpuRegisterName(QStringLiteral("acc")));
  Core::Info.MaxMnemonicLen = OldLen;
}

// The gaps between tokens become ranges of class 0. For {2,3} and {6,1} in a text of 8, gaps are
// added at 0 (length 2), 5 (length 1) and 7 (length 1). An empty text still yields one range
// {0,0}, so a line has at least one range to draw or walk.
TEST(SyntaxTest, FillGapsCoversTheText) {
  struct FILL_CASE {
    QList<SYNTAX_RANGE> In;
    I32 Len;
    QList<SYNTAX_RANGE> Out;
    QList<I32> Classes;
  };
  const FILL_CASE Cases[] = {
      {{}, 0, {{0, 0}}, {0}},
      {{}, 5, {{0, 5}}, {0}},
      {{{2, 3}, {6, 1}}, 8, {{0, 2}, {2, 3}, {5, 1}, {6, 1}, {7, 1}}, {0, 3, 0, 5, 0}},
      {{{0, 8}}, 8, {{0, 8}}, {3}},
      {{{1, 1}, {2, 1}}, 3, {{0, 1}, {1, 1}, {2, 1}}, {0, 3, 5}},
      // Unsorted kept; no gap is added over text a range already covers.
      {{{3, 4}, {1, 1}}, 7, {{0, 3}, {3, 4}, {1, 1}}, {0, 3, 5}},
  };
  for (const FILL_CASE& c : Cases) {
    QList<SYNTAX_RANGE> Ranges = c.In;
    QList<I32> Classes;
    // The first range gets 3 and the others 5, so the expected classes show whether each class
    // stayed with its range when gaps were inserted.
    for (int k = 0; k < c.In.size(); k++)
      Classes.append(k == 0 ? 3 : 5);
    SYNTAX_FillGaps(Ranges, Classes, c.Len);
    EXPECT_TRUE(Ranges == c.Out) << _Show(Ranges, Classes, QString(c.Len, 'x'));
    EXPECT_EQ(Classes, c.Classes);
  }
}

TEST(SyntaxTest, LineStartStates) {
  struct STATE_CASE {
    QString Text;
    QList<I32> States;
  };
  const STATE_CASE Cases[] = {
      {"", {}},
      {"a", {0}},
      {"a\n", {0, 0}},
      {"a /* b\nc */ d\ne", {0, 1, 0}},
      {"// x /*\ny", {0, 0}},
      {"\"a\nb\"\nc", {0, 5, 0}},
      {"'\n'\n", {0, 6, 0}},
      {"; /* asm\nx */", {0, 1}}, // the scan has no mode
      {"/*/\nx", {0, 0}},
      {"x\\\"\ny\"", {0, 5}}, // an escaped double quote opens here
      {"a'b\nc", {0, 0}},
  };
  for (const STATE_CASE& c : Cases) {
    EXPECT_EQ(SYNTAX_GetLineStartStates(c.Text), c.States) << c.Text.toStdString();
  }
}

TEST(SyntaxTest, TablesAndTokenColors) {
  // Exact sizes: adding or removing a word in either table means changing the number here.
  EXPECT_EQ(SYNTAX_GetKeywords().size(), 92);
  EXPECT_EQ(SYNTAX_GetDirectives().size(), 12);
  EXPECT_TRUE(SYNTAX_GetKeywords().contains("reinterpret_cast"));
  EXPECT_TRUE(SYNTAX_GetDirectives().contains("#warning"));
  int Argc = 1;
  char acName[] = "syntax_test";
  char* apArgv[] = {acName, nullptr};
  // The palette used below needs an application object. Qt keeps references to Argc and apArgv, so
  // both are declared before App and outlive it.
  QGuiApplication App(Argc, apArgv);
  // The colour settings are shared state, so they are set back before the defaults in the table
  // are compared.
  SYSVAR_Reset();
  ResetAppearance();
  // Classes 0 and 5 are left out because they take their colour from the palette and are checked
  // separately below.
  const struct {
    I32 Class;
    I32 ColorId;
    QRgb Default;
  } Colors[] = {
      {1, COLOR_SYNTAX_COMMENT, qRgb(0, 128, 0)},    {2, COLOR_SYNTAX_STRING, qRgb(178, 34, 34)},
      {3, COLOR_SYNTAX_KEYWORD, qRgb(0, 0, 250)},    {4, COLOR_SYNTAX_DIRECTIVE, qRgb(0, 0, 250)},
      {6, COLOR_SYNTAX_MNEMONIC, qRgb(139, 0, 139)}, {7, COLOR_SYNTAX_LABEL, qRgb(0, 0, 0)},
      {8, COLOR_SYNTAX_IMMEDIATE, qRgb(139, 0, 0)},  {9, COLOR_SYNTAX_REGISTER, qRgb(0, 0, 139)},
  };
  for (const auto& c : Colors) {
    EXPECT_EQ(SYNTAX_GetTokenColor(c.Class).rgb(), c.Default) << c.Class;
    // The class number is the blue part, so each class gets its own colour and a class mapped to
    // another's setting would show the wrong value.
    SetAppColor(c.ColorId, QColor(1, 2, c.Class), false); // each call reads the current value
    EXPECT_EQ(SYNTAX_GetTokenColor(c.Class), QColor(1, 2, c.Class)) << c.Class;
  }
  // Plain text and identifiers follow the palette, not COLOR_SYNTAX_TEXT.
  QPalette Palette = QGuiApplication::palette();
  Palette.setColor(QPalette::Text, QColor(10, 20, 30));
  QGuiApplication::setPalette(Palette);
  // A red that differs from the palette's (10, 20, 30), so the next check fails if plain text took
  // its colour from this setting.
  SetAppColor(COLOR_SYNTAX_TEXT, QColor(200, 0, 0), false);
  // 10 and -1 lie outside the token classes and must fall back to the text colour like 0 and 5.
  for (I32 Class : {0, 5, 10, -1})
    EXPECT_EQ(SYNTAX_GetTokenColor(Class), GetTextColor(true));
  EXPECT_EQ(GetTextColor(true), QColor(10, 20, 30));
  ResetAppearance();
}

// Every line of the firmware fixtures' C sources, line by line as the editor colours them.
TEST(SyntaxTest, EveryLineOfTheFirmwareSources) {
  const QDir Dir(QStringLiteral(FIRMWARE_SOURCE_DIR));
  const QStringList Files = Dir.entryList({"*.c", "*.h", "*.cpp", "*.s"}, QDir::Files);
  // Guards against a wrong directory, where the loop below would have nothing to check.
  ASSERT_GE(Files.size(), 20);
  int Lines = 0, Comments = 0, Keywords = 0;
  for (const QString& Name : Files) {
    QFile f(Dir.filePath(Name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    const QString Text = QString::fromUtf8(f.readAll());
    // Headers count as C, so C++ keywords are expected only in .cpp files.
    const I32 Mode = Name.endsWith(".s") ? 3 : Name.endsWith(".cpp") ? 2 : 1;
    const QStringList Split = Text.split('\n');
    const QList<I32> Starts = SYNTAX_GetLineStartStates(Text);
    // Needed before Starts is indexed by line. The two counts agree for a final line feed, but an
    // empty file would stop the test here: split gives one line for it and the state scan none.
    ASSERT_EQ(Starts.size(), Split.size()) << Name.toStdString();
    // Starts anew for each file and is then carried through its lines by the tokenizer. It must be
    // compared with Starts[i] before the call that overwrites it.
    I32 State = 0;
    for (int i = 0; i < Split.size(); i++) {
      const QString& Line = Split[i];
      const std::string Where = Name.toStdString() + ":" + std::to_string(i + 1);
      // The start states of the whole text are those the tokenizer carries from line to line.
      EXPECT_EQ(Starts[i], State) << Where;
      QList<SYNTAX_RANGE> Ranges;
      QList<I32> Classes;
      SYNTAX_Tokenize(Mode, 0, Line, Ranges, Classes, State);
      // Stops the test here because the loop below reads Classes at each index of Ranges.
      ASSERT_EQ(Ranges.size(), Classes.size()) << Where;
      I32 End = 0;
      for (int k = 0; k < Ranges.size(); k++) {
        const QString Token = Line.mid(Ranges[k].Start, Ranges[k].Len);
        EXPECT_GE(Ranges[k].Start, End) << Where; // ascending, no overlap
        // Zero is allowed: an empty line inside a block comment gives one comment token without
        // length.
        EXPECT_GE(Ranges[k].Len, 0) << Where;
        End = Ranges[k].Start + Ranges[k].Len;
        EXPECT_LE(End, Line.size()) << Where;
        // Classes not listed here, such as strings, get only the range checks above.
        switch (Classes[k]) {
        case SYNTAX_KEYWORD:
          EXPECT_TRUE(SYNTAX_GetKeywords().contains(Token)) << Where;
          // Assembler lines have no keywords, so a word like "int" there must come out as an
          // identifier.
          EXPECT_NE(Mode, 3) << Where;
          Keywords++;
          break;
        case SYNTAX_DIRECTIVE:
          EXPECT_TRUE(SYNTAX_GetDirectives().contains(Token)) << Where;
          break;
        case SYNTAX_COMMENT:
          Comments++;
          break;
        case SYNTAX_IDENTIFIER:
          EXPECT_FALSE(Token.isEmpty()) << Where;
          EXPECT_TRUE(Token[0].isLetter() || Token[0] == '_') << Where;
          break;
        }
      }
      // The gaps filled, the ranges cover the line once.
      SYNTAX_FillGaps(Ranges, Classes, Line.size());
      // The column covered so far. Each range must start exactly there, which rules out gaps and
      // overlaps together; on an empty line the single range {0,0} leaves it at 0.
      I32 At = 0;
      for (const SYNTAX_RANGE& r : Ranges) {
        EXPECT_EQ(r.Start, At) << Where;
        At = r.Start + r.Len;
      }
      EXPECT_EQ(At, Line.size()) << Where;
      Lines++;
    }
  }
  // Lower limits for the totals: without them the test would also pass if the tokenizer returned
  // no tokens at all.
  EXPECT_GT(Lines, 1000);
  EXPECT_GT(Comments, 100);
  EXPECT_GT(Keywords, 1000);
}

} // namespace
