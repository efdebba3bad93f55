// Source locations: key equality and hash, file numbers, descriptors, and the services that
// the upper layers install.

#include "core/srcloc.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// djb2 hashes of normalised lower-case paths, computed by an independent implementation.
const U32 FILE_MAIN_C = 0x0D38083B;       // "main.c"
// The drive prefix is part of the hashed text, so this number differs from that of the relative
// path src/main.c. The constants hold what CalcFileNo must give after backslashes became slashes
// and letters became lower case.
const U32 FILE_C_SRC_MAIN_C = 0xE6CD731E; // "c:/src/main.c"
const U32 FILE_SRC_MAIN_C = 0x6A96E172;   // "src/main.c"
const U32 FILE_NS_UTIL_CPP = 0x83B632C0;  // "src/ns::util.cpp"

TEST(SrcLoc, KeyIsFileAndLine) {
  // The first row differs in column and status alone and still counts as equal; a change of line
  // or of file number makes the keys differ.
  struct ROW {
    CSrcLoc a, b;
    bool Equal;
  };
  const ROW aRows[] = {
      {{7, 12, 1, 0}, {7, 12, 9, 3}, true},
      {{7, 12}, {7, 13}, false},
      {{7, 12}, {8, 12}, false},
  };
  for (const ROW& r : aRows) {
    EXPECT_EQ(r.a == r.b, r.Equal);
    EXPECT_EQ(r.a != r.b, !r.Equal);
    if (r.Equal) {
      EXPECT_EQ(qHash(r.a), qHash(r.b));
    }
  }

  struct HASH_ROW {
    U32 FileNo, Line;
    size_t Hash;
  };
  const HASH_ROW aHashes[] = {
      {0, 0, 22103}, {1, 2, 22136}, {0xFFFFFFFF, 5, 22077}, {0x9E3779B9, 100, 683152418}};
  for (const HASH_ROW& r : aHashes) {
    // Column 3 and status 1 must not enter the hash, because locations that compare equal have to
    // hash alike for QHash to find them.
    EXPECT_EQ(qHash(CSrcLoc(r.FileNo, r.Line, 3, 1)), r.Hash);
    EXPECT_EQ(qHash(CSrcLoc(r.FileNo, r.Line), 12345), r.Hash) << "the seed is not used";
  }

  QHash<CSrcLoc, int> Lines;
  Lines.insert(CSrcLoc(7, 12, 1), 1);
  // This key equals the one before it, so QHash replaces the value 1 by 2 and adds no entry. That
  // leaves two entries, and a lookup with yet another column, 9, finds the 2.
  Lines.insert(CSrcLoc(7, 12, 5), 2);
  Lines.insert(CSrcLoc(7, 13, 1), 3);
  EXPECT_EQ(Lines.size(), 2);
  EXPECT_EQ(Lines.value(CSrcLoc(7, 12, 9)), 2);
}

TEST(SrcLoc, FileNumberIsHashOfCleanLowerCasePath) {
  for (const char* sPath :
       {"src/main.c", "src\\main.c", "SRC/./Main.C", "src//main.c", "lib/../src/main.c"}) {
    EXPECT_EQ(CSrcLoc::CalcFileNo(sPath), FILE_SRC_MAIN_C) << sPath;
  }
  // With no characters to mix in, djb2 stays at its start value 5381, so an empty path does not
  // hash to 0.
  EXPECT_EQ(CSrcLoc::CalcFileNo(""), 5381u);
}

TEST(SrcLoc, FromTextDescriptors) {
  struct ROW {
    const char* sText;
    U32 FileNo, Line, Column, Status;
  };
  // No service is installed here, so a file name is hashed instead of looked up. Line and column
  // follow the C prefixes: 0x10 is 16, 010 is 8, and 08 fails because 8 is no octal digit.
  // 99999999999 fails because it exceeds 32 bits. The colons of a drive letter or of "ns::util"
  // belong to the path, and a line or file number of 0 gives no location.
  const ROW aRows[] = {
      {"main.c:12", FILE_MAIN_C, 12, 0, 0},
      {"main.c:12:5", FILE_MAIN_C, 12, 5, 0},
      {"  Main.C:0x10:010  ", FILE_MAIN_C, 16, 8, 0},
      {"main.c:12:x", FILE_MAIN_C, 12, 0, 0}, // a bad column is logged and read as 0
      {"C:/src/main.c:7", FILE_C_SRC_MAIN_C, 7, 0, 0},
      {"c:\\SRC\\main.c:7:3", FILE_C_SRC_MAIN_C, 7, 3, 0},
      {"src/./main.c:1", FILE_SRC_MAIN_C, 1, 0, 0},
      {"src/ns::util.cpp:10", FILE_NS_UTIL_CPP, 10, 0, 0},
      {"7:30", 7, 30, 0, 0}, // a number is the file number itself
      // No location: why, in Status.
      {"main.c:abc", 0, 0, 0, SRCLOC_STATUS_BAD_LINE},
      {"main.c:99999999999", 0, 0, 0, SRCLOC_STATUS_BAD_LINE},
      {"main.c:-1", 0, 0, 0, SRCLOC_STATUS_BAD_LINE},
      {"main.c:08", 0, 0, 0, SRCLOC_STATUS_BAD_LINE},
      {"C:/src/main.c:x", 0, 0, 0, SRCLOC_STATUS_BAD_LINE},
      {"main.c", 0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR},
      {"C:/src/main.c", 0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR},
      {"main.c:0", 0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR},
      {"0:5", 0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR},
      {"0x8000100", 0, 0, 0, SRCLOC_STATUS_NO_ADDR_LINE}, // an address nothing locates
      {"", 0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR},
  };
  for (const ROW& r : aRows) {
    CSrcLoc Loc = CSrcLoc::FromText(r.sText);
    EXPECT_EQ(Loc.FileNo, r.FileNo) << r.sText;
    EXPECT_EQ(Loc.Line, r.Line) << r.sText;
    EXPECT_EQ(Loc.Column, r.Column) << r.sText;
    EXPECT_EQ(Loc.Status, r.Status) << r.sText;
    // For results of FromText, validity and a zero status go together; a caller may test either.
    EXPECT_EQ(Loc.IsValid(), r.Status == 0) << r.sText;
  }
}

TEST(SrcLoc, WithoutServices) {
  CSrcLoc Loc(FILE_MAIN_C, 1, 1);
  EXPECT_EQ(Loc.GetFilePath(), QString());
  // Offset 0 is a real position, the start of the text, so a missing text has to be reported as
  // -1.
  EXPECT_EQ(Loc.GetTextOffset(), -1);

  // These variables feed the expansion that works without a service: one with a value, one set but
  // empty, and one removed in case the environment already has it.
  qputenv("TAVIO_SRCLOC_A", "/opt/a");
  qputenv("TAVIO_SRCLOC_EMPTY", "");
  qunsetenv("TAVIO_SRCLOC_UNSET");
  struct ROW {
    const char* sPath;
    const char* sExpanded;
  };
  // Three notations are expanded, and the rest of the text, backslashes included, stays as it is.
  // A name without brackets runs as far as it can, so "$TAVIO_SRCLOC_Ax" asks for another variable
  // and not for TAVIO_SRCLOC_A followed by x. Unset or empty variables, unknown names and
  // unfinished notations keep their original text.
  const ROW aRows[] = {
      {"$(TAVIO_SRCLOC_A)/x.c", "/opt/a/x.c"},
      {"%TAVIO_SRCLOC_A%\\x.c", "/opt/a\\x.c"},
      {"$TAVIO_SRCLOC_A/x.c", "/opt/a/x.c"},
      {"$(TAVIO_SRCLOC_A)$TAVIO_SRCLOC_A", "/opt/a/opt/a"},
      {"$TAVIO_SRCLOC_Ax/y", "$TAVIO_SRCLOC_Ax/y"},
      {"$(TAVIO_SRCLOC_UNSET)/%TAVIO_SRCLOC_EMPTY%/x",
       "$(TAVIO_SRCLOC_UNSET)/%TAVIO_SRCLOC_EMPTY%/x"},
      {"$(DocDir)/y", "$(DocDir)/y"},
      {"100% $5 $( $(TAVIO_SRCLOC_A %", "100% $5 $( $(TAVIO_SRCLOC_A %"},
  };
  for (const ROW& r : aRows)
    EXPECT_EQ(SRCIF_ExpandPath(r.sPath), r.sExpanded) << r.sPath;
}

// A test double of the upper layers: one known file, number 42.
const U32 KNOWN_FILE = 42;
const char _sKnownText[] = "ab\ncd\n\nlast"; // lines start at 0, 3, 6 and 7; 11 characters

QString _GetFilePath(U32 FileNo) {
  return FileNo == KNOWN_FILE ? "C:/work/Main.c" : QString();
}
// The flag is ignored here, so both of its values give the same text. An empty string means that
// the file has no text.
QString _GetDocument(U32 FileNo, bool) {
  return FileNo == KNOWN_FILE ? _sKnownText : QString();
}
U32 _FindFileNo(const QString& Path) {
  return Path.compare("main.c", Qt::CaseInsensitive) == 0 ? KNOWN_FILE : SRCLOC_NO_FILE;
}
CSrcLoc _AddrSrcLoc(U64 Addr) {
  if (Addr == 0x8000) return CSrcLoc(KNOWN_FILE, 3);
  if (Addr == 0xADD) return CSrcLoc(KNOWN_FILE, 4);
  return CSrcLoc();
}
CSrcLoc _SymbolSrcLoc(const QString& Text) {
  return Text == "add" ? CSrcLoc(KNOWN_FILE, 7) : CSrcLoc(); // a function named like a number
}
QString _ExpandPath(const QString& Path) {
  return "expanded:" + Path;
}
// This is a global that outlives a test; a test that changes it must set it back to 1, or later
// tests get long names where they expect short ones.
int _NumFilesNamedMain = 1; // program source files named Main.c
int _CountFilesWithName(const QString& Name) {
  return Name == "Main.c" ? _NumFilesNamedMain : 0;
}

class SrcLocServices : public ::testing::Test {
protected:
  void SetUp() override {
    // The initialisers go by position, so their order has to follow the members of SRCIF_SERVICES.
    SRCIF_SERVICES Services = {_GetFilePath, _GetDocument,        _FindFileNo,  _AddrSrcLoc,
                               _ExpandPath,  _CountFilesWithName, _SymbolSrcLoc};
    SRCIF_SetServices(&Services);
  }
  // The services are global state. Left installed, they would change the results of tests that
  // expect none, such as the plain FromText and path expansion tests.
  void TearDown() override { SRCIF_SetServices(nullptr); }
};

TEST_F(SrcLocServices, AreUsed) {
  EXPECT_EQ(CSrcLoc(KNOWN_FILE, 1).GetFilePath(), "C:/work/Main.c");
  EXPECT_EQ(CSrcLoc(7, 1).GetFilePath(), QString());
  EXPECT_EQ(SRCIF_ExpandPath("$(ProjectDir)/a"), "expanded:$(ProjectDir)/a");

  struct ROW {
    const char* sText;
    U32 Flags;
    CSrcLoc Expected;
  };
  const ROW aRows[] = {
      {"MAIN.C:5:2", 0, {KNOWN_FILE, 5, 2, 0}},
      {"nosuch.c:5", 0, {0, 0, 0, SRCLOC_STATUS_BAD_FILE}},
      {"9:5", 0, {9, 5, 0, 0}},
      {"0x8000", 0, {KNOWN_FILE, 3, 0, 0}},
      {"0x9000", 0, {0, 0, 0, SRCLOC_STATUS_NO_ADDR_LINE}},
      {"8000", 0, {KNOWN_FILE, 3, 0, 0}}, // hexadecimal without a prefix
      {"func", 0, {0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR}},
      {"func", 1, {0, 0, 0, SRCLOC_STATUS_NO_SYM_LINE}},
      {"0x9000", 1, {0, 0, 0, SRCLOC_STATUS_NO_SYM_LINE}}, // with symbols, the symbol status
      {"0x8000", 1, {KNOWN_FILE, 3, 0, 0}},                // no symbol: the address
      {"add", 0, {KNOWN_FILE, 4, 0, 0}},                   // no symbols: the address 0xADD
      {"add", 1, {KNOWN_FILE, 7, 0, 0}},                   // the symbol wins
      {"main.c:abc", 1, {0, 0, 0, SRCLOC_STATUS_BAD_LINE}},
      {"nosuch.c:10", 1, {0, 0, 0, SRCLOC_STATUS_BAD_FILE}},
      {"main.c:0", 0, {0, 0, 0, SRCLOC_STATUS_NO_DESCRIPTOR}}, // not valid: on to the routes
  };
  for (const ROW& r : aRows) {
    CSrcLoc Loc = CSrcLoc::FromText(r.sText, r.Flags);
    // Equality looks at file and line alone, so column and status need their own checks.
    EXPECT_EQ(Loc, r.Expected) << r.sText;
    EXPECT_EQ(Loc.Column, r.Expected.Column) << r.sText;
    EXPECT_EQ(Loc.Status, r.Expected.Status) << r.sText;
  }
}

TEST_F(SrcLocServices, ToStringNamesTheFileShortWhenUnique) {
  EXPECT_EQ(CSrcLoc(KNOWN_FILE, 5, 2).ToString(), "Main.c:5:2");
  // With two files of the same name the short form would be ambiguous, so ToString must switch to
  // the full path.
  _NumFilesNamedMain = 2;
  EXPECT_EQ(CSrcLoc(KNOWN_FILE, 5).ToString(), "C:/work/Main.c:5");
  _NumFilesNamedMain = 1;
  EXPECT_EQ(CSrcLoc(7, 5).ToString(), QString());
}

TEST_F(SrcLocServices, TextForms) {
  struct ROW {
    CSrcLoc Loc;
    const char *sShort, *sLong, *sNum, *sAppended;
  };
  // The short and long forms are empty for an invalid location, while ToNumString and
  // AppendLineCol print the numbers regardless. AppendLineCol leaves out a column of 0, as in
  // "x:40"; ToNumString prints it. The last row shows that the largest values print as unsigned
  // numbers and not as -1.
  const ROW aRows[] = {
      {{KNOWN_FILE, 5, 2}, "Main.c:5:2", "C:/work/Main.c:5:2", "42: 5: 2", "x:5:2"},
      {{KNOWN_FILE, 40}, "Main.c:40", "C:/work/Main.c:40", "42: 40: 0", "x:40"},
      {{12, 40, 0}, ":40", ":40", "12: 40: 0", "x:40"},  // valid, but no path known
      {{KNOWN_FILE, 0, 3}, "", "", "42: 0: 3", "x:0:3"}, // invalid: line 0
      {{0xFFFFFFFF, 4294967295u, 4294967295u},
       "",
       "",
       "4294967295: 4294967295: 4294967295",
       "x:4294967295:4294967295"},
  };
  for (const ROW& r : aRows) {
    EXPECT_EQ(r.Loc.ToShortString(), r.sShort) << r.sNum;
    EXPECT_EQ(r.Loc.ToLongString(), r.sLong) << r.sNum;
    EXPECT_EQ(r.Loc.ToNumString(), r.sNum);
    EXPECT_EQ(r.Loc.AppendLineCol("x"), r.sAppended) << r.sNum;
  }
}

TEST(SrcLoc, StatusTexts) {
  const char* const asText[] = {
      "",
      "Not a valid source location descriptor",
      "Invalid file number or not an ELF source file path",
      "Invalid line number",
      "Address without source line information",
      "Symbol without source line information",
      "",
      "",
  };
  // The status is the index into the table, so the bound 8 must match the number of its entries.
  // Status 0 and the values above 5 give an empty text.
  for (U32 Status = 0; Status < 8; Status++) {
    EXPECT_EQ(CSrcLoc(0, 0, 0, Status).GetStatusText(), asText[Status]) << Status;
  }
  EXPECT_EQ(CSrcLoc(0, 0, 0, 0xFFFFFFFF).GetStatusText(), "");
}

// A line's text: without a document service the file text stands in.
TEST_F(SrcLocServices, TextLines) {
  // The split keeps the empty third line, which gives four lines. Line numbers start at 1, hence
  // the index Line - 1.
  const QStringList Lines = QString(_sKnownText).split(QLatin1Char('\n'));
  for (U32 Line = 1; Line <= (U32)Lines.size(); ++Line)
    EXPECT_EQ(Lines[(int)Line - 1], CSrcLoc(KNOWN_FILE, Line).GetTextLine()) << Line;
  EXPECT_EQ(QString(), CSrcLoc(KNOWN_FILE, (U32)Lines.size() + 1).GetTextLine());
  EXPECT_EQ(QString(), CSrcLoc(KNOWN_FILE, 0).GetTextLine());
  EXPECT_EQ(QString(), CSrcLoc(7, 1).GetTextLine()); // no text
  EXPECT_EQ(QString(_sKnownText), CSrcLoc(KNOWN_FILE, 1).GetDocument(true));
}

TEST_F(SrcLocServices, TextOffsets) {
  struct ROW {
    U32 FileNo, Line, Column;
    I32 Offset;
  };
  const ROW aRows[] = {
      {KNOWN_FILE, 1, 0, 0},  {KNOWN_FILE, 1, 1, 0},  {KNOWN_FILE, 1, 2, 1},
      {KNOWN_FILE, 2, 0, 3},  {KNOWN_FILE, 2, 1, 3},  {KNOWN_FILE, 3, 1, 6},
      {KNOWN_FILE, 4, 4, 10}, {KNOWN_FILE, 4, 9, 10}, {KNOWN_FILE, 4, 0xFFFFFFFF, 10},
      {KNOWN_FILE, 5, 1, -1}, {KNOWN_FILE, 0, 1, -1}, {7, 1, 1, -1}, // 7: no text
  };
  for (const ROW& r : aRows) {
    EXPECT_EQ(CSrcLoc(r.FileNo, r.Line, r.Column).GetTextOffset(), r.Offset)
        << r.FileNo << ":" << r.Line << ":" << r.Column;
  }
}

} // namespace
