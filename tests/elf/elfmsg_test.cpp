// Tests of the ELF parser messages: texts of the parser codes, the senders, the DWARF library's
// error handler and the text copy helper.

#include "elf/elfmsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/print.h"
#include "elf/dwarf/dwarf_error.h"

namespace {

// A message as it arrived; the record itself is valid only during the call.
struct RECEIVED {
  I32 Code;
  U32 Flags;
  I32 Location;
  U32 NumArgs;
  // Kept beside the text copies to tell a null pointer from an empty text and to check identity.
  // The text behind a pointer may be gone after the call, so compare the address and read asArgs
  // instead.
  const char* apArgs[4];  // pointers as sent
  std::string asArgs[4];  // their texts, "" for none
  const char* sText;      // pointer as sent
  std::string Text;       // its text
  std::string Operation;  // sOperation, "" for none
  std::string Translated; // the catalogue's text of the message, "" when it has no entry
};

// The callback is a plain function without a context pointer, so it shares its results with the
// tests through this list.
std::vector<RECEIVED> _aReceived;

std::string TextOf(const char* s) {
  // A std::string must not be made from a null pointer, so null becomes "".
  return s ? s : "";
}

void Receive(const ELF_MSG* pMsg) {
  RECEIVED r;
  r.Code = pMsg->Code;
  r.Flags = pMsg->Flags;
  r.Location = pMsg->Location;
  r.NumArgs = pMsg->NumArgs;
  // Copies all four slots whatever NumArgs says, so a test can also check that the slots past the
  // count are null.
  for (int i = 0; i < 4; ++i) {
    r.apArgs[i] = pMsg->apArgs[i];
    r.asArgs[i] = TextOf(pMsg->apArgs[i]);
  }
  r.sText = pMsg->sText;
  r.Text = TextOf(pMsg->sText);
  r.Operation = TextOf(pMsg->sOperation);
  MSG_ENTRY Entry;
  // The translation has to happen here, while the record is still valid.
  r.Translated = MSG_FromParserMsg(pMsg, &Entry) == 0 ? Entry.acText : "";
  _aReceived.push_back(r);
}

class ElfMsgTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { MSG_InitCatalogue(); }
  void SetUp() override {
    _aReceived.clear();
    // The argument record is global, and a test may leave arguments in it, as
    // NothingIsSentWithoutCallback does. Without this reset they would go out with the next test's
    // error.
    ELFP_MsgArgs = {};
    ELFP_SetMsgCallback(&Receive);
  }
  // Unhooks Receive, so messages sent between tests do not land in the list.
  void TearDown() override { ELFP_SetMsgCallback(nullptr); }
};

bool IsArgRecordEmpty() {
  const ELF_MSG_ARGS& a = ELFP_MsgArgs;
  return a.NumArgs == 0 && !a.apArgs[0] && !a.apArgs[1] && !a.apArgs[2] && !a.apArgs[3];
}

TEST_F(ElfMsgTest, MsgTextOfParserCodes) {
  struct CASE {
    I32 Code;
    const char* sText;
  };
  const CASE aCase[] = {
      {ELFP_MSG_INVALID_HANDLE, "Invalid ELF file handle"},
      {ELFP_MSG_DWARF5_PARTIAL,
       "compilation unit with DWARF5 debug information detected - DWARF5 is not yet fully "
       "supported"},
      {ELFP_MSG_DIE_FAILED, "a debug information entry (DIE) at a specific data section offset "
                            "could not be parsed/generated"},
      {ELFP_MSG_DWARF_INIT_FAILED, "failed to initialize libdwarf library"},
      {42, ""},
      {75, ""},
      {0, ""},
      {-1, ""},
  };
  for (const CASE& Case : aCase) {
    // Codes without a text must give an empty string rather than null; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(ELFP_GetMsgText(Case.Code), Case.sText) << Case.Code;
  }
}

TEST_F(ElfMsgTest, ErrorsAndWarningsCarryCodeFlagsAndText) {
  struct CASE {
    // Holding the sender as a pointer lets errors and warnings run through the same checks.
    void (*pfReport)(I32);
    I32 Code;
    U32 Flags;
    const char* sText;
    // Errors are expected with an "error (n):" prefix and the recursion warning without one; the
    // DWARF5 warning is expected to have no translation.
    const char* sTranslated;
  };
  const CASE aCase[] = {
      {&_ELFP_ReportError, ELFP_MSG_NO_MAGIC, 0x44, "file not tagged with ELF magic number",
       "error (0): File not tagged with ELF magic number."},
      {&_ELFP_ReportError, ELFP_MSG_OUT_OF_MEMORY, 0x44, "parser is out of memory",
       "error (9): Parser is out of memory."},
      {&_ELFP_ReportWarning, ELFP_MSG_RECURSION_LIMIT, 0x42,
       "Recursion limit exceeded in ELF parser", "Recursion limit exceeded in ELF parser."},
      {&_ELFP_ReportWarning, ELFP_MSG_DWARF5_PARTIAL, 0x42,
       "compilation unit with DWARF5 debug information detected - DWARF5 is not yet fully "
       "supported",
       ""},
  };
  for (const CASE& Case : aCase) {
    // Emptied for each case, so the size check below counts the messages of this case alone.
    _aReceived.clear();
    Case.pfReport(Case.Code);
    // Stops the test before r would refer to an element that does not exist.
    ASSERT_EQ(_aReceived.size(), 1u) << Case.Code;
    const RECEIVED& r = _aReceived[0];
    EXPECT_EQ(r.Code, Case.Code);
    EXPECT_EQ(r.Flags, Case.Flags);
    EXPECT_EQ(r.Text, Case.sText);
    EXPECT_EQ(r.Location, 0);
    EXPECT_EQ(r.NumArgs, 0u);
    EXPECT_EQ(r.apArgs[0], nullptr);
    EXPECT_EQ(r.Operation, "");
    EXPECT_EQ(r.Translated, Case.sTranslated);
  }
}

TEST_F(ElfMsgTest, InfoLineSendsTheMessageBuffer) {
  PRINT_Format(ELFP_acMsgBuf, sizeof(ELFP_acMsgBuf), "DWARF Version: %d", 4);
  _ELFP_ReportInfo();
  ASSERT_EQ(_aReceived.size(), 1u);
  EXPECT_EQ(_aReceived[0].Code, 0);
  EXPECT_EQ(_aReceived[0].Flags, 0x19u);
  // Compares addresses: the message has to point at the shared buffer itself and not at a copy.
  EXPECT_EQ(_aReceived[0].sText, ELFP_acMsgBuf);
  EXPECT_EQ(_aReceived[0].Text, "DWARF Version: 4");
  EXPECT_EQ(_aReceived[0].Translated, "");
}

TEST_F(ElfMsgTest, SizeCheckFailureZeroesSizeAndReports) {
  U64 Size = 123;
  // Size is passed by pointer because the report also resets it: 123 has to become 0. The address
  // is expected in hexadecimal without a prefix.
  _ELFP_ReportSizeCheckFailed(&Size, 0x20001F00u);
  EXPECT_EQ(Size, 0u);
  ASSERT_EQ(_aReceived.size(), 1u);
  EXPECT_EQ(_aReceived[0].Code, 0);
  EXPECT_EQ(_aReceived[0].Flags, 0x19u);
  EXPECT_EQ(_aReceived[0].Text,
            "Symbol at address 20001F00: did not pass allocation size sanity check");
}

TEST_F(ElfMsgTest, NothingIsSentWithoutCallback) {
  ELFP_SetMsgCallback(nullptr);
  _ELFP_ReportError(ELFP_MSG_NO_MAGIC);
  _ELFP_ReportWarning(ELFP_MSG_LINES_FAILED);
  _ELFP_ReportInfo();
  U64 Size = 8;
  _ELFP_ReportSizeCheckFailed(&Size, 0x1000);
  // The size is reset even though nobody receives the report, so callers may rely on it without a
  // callback.
  EXPECT_EQ(Size, 0u);
  ELFP_MsgArgs.apArgs[0] = "kept";
  ELFP_MsgArgs.NumArgs = 1;
  DWARF_ERROR Error = {};
  Error.Code = 1;
  _ELFP_OnDwarfError(&Error, &ELFP_MsgArgs);
  EXPECT_TRUE(_aReceived.empty());
  EXPECT_STREQ(ELFP_MsgArgs.apArgs[0], "kept"); // left for the next report
}

TEST_F(ElfMsgTest, DwarfErrorMovesArgumentsAndClearsRecord) {
  DWARF_ERROR Error = {};
  Error.Code = 32; // attribute not found
  Error.sOperation = "dwarf_attr";
  Error.Location = 3;
  ELFP_MsgArgs.apArgs[0] = "DW_AT_name";
  ELFP_MsgArgs.apArgs[1] = "main";
  ELFP_MsgArgs.NumArgs = 2;
  // The second parameter is the context pointer. Passing the address of the global record is what
  // makes the handler take its arguments.
  _ELFP_OnDwarfError(&Error, &ELFP_MsgArgs);
  EXPECT_TRUE(IsArgRecordEmpty());

  Error.Code = 33; // DIE not found
  Error.Location = 1;
  // Slot 1 is not set again. If the first report had left "main" there, the second message would
  // count two arguments instead of one.
  ELFP_MsgArgs.apArgs[0] = "0x1c";
  ELFP_MsgArgs.NumArgs = 1;
  _ELFP_OnDwarfError(&Error, &ELFP_MsgArgs);
  EXPECT_TRUE(IsArgRecordEmpty());

  ASSERT_EQ(_aReceived.size(), 2u);
  const RECEIVED& First = _aReceived[0];
  EXPECT_EQ(First.Code, 32);
  EXPECT_EQ(First.Flags, 0x44u);
  EXPECT_EQ(First.Location, 3);
  EXPECT_EQ(First.Operation, "dwarf_attr");
  // A library error comes without a text of its own; the catalogue builds the sentence from the
  // code and the arguments.
  EXPECT_EQ(First.sText, nullptr);
  EXPECT_EQ(First.NumArgs, 2u);
  EXPECT_EQ(First.asArgs[0], "DW_AT_name");
  EXPECT_EQ(First.asArgs[1], "main");
  EXPECT_EQ(First.apArgs[2], nullptr);
  EXPECT_EQ(First.Translated, "Attribute DW_AT_name for symbol main was not found.");
  const RECEIVED& Second = _aReceived[1];
  EXPECT_EQ(Second.NumArgs, 1u);
  EXPECT_EQ(Second.asArgs[0], "0x1c");
  EXPECT_EQ(Second.Translated,
            "A debug information entry at debug section offset 0x1c was not found.");
}

TEST_F(ElfMsgTest, DwarfErrorArgumentEdgeCases) {
  DWARF_ERROR Error = {};
  Error.ElfCode = 27; // code 0: the ELF code is reported
  ELFP_MsgArgs.apArgs[0] = "a";
  ELFP_MsgArgs.apArgs[2] = "c"; // after a gap: not counted
  // NumArgs was left at 0, yet one argument is expected, so the count comes from the pointers up
  // to the first null: "a" counts, slot 1 is null, and "c" is not reached.
  _ELFP_OnDwarfError(&Error, &ELFP_MsgArgs);

  ELFP_MsgArgs.apArgs[0] = "other";
  // ElfCode is still 27 here; a nonzero Code takes precedence, so 28 is reported.
  Error.Code = 28;
  _ELFP_OnDwarfError(&Error, nullptr); // not the parser's record: no arguments taken
  // The record is emptied although its argument was not sent, so "other" cannot turn up in a later
  // message.
  EXPECT_TRUE(IsArgRecordEmpty());

  // A null error sends nothing, which is why the count below stays at 2.
  _ELFP_OnDwarfError(nullptr, &ELFP_MsgArgs);

  ASSERT_EQ(_aReceived.size(), 2u);
  EXPECT_EQ(_aReceived[0].Code, 27);
  EXPECT_EQ(_aReceived[0].NumArgs, 1u);
  EXPECT_EQ(_aReceived[0].asArgs[0], "a");
  EXPECT_EQ(_aReceived[1].Code, 28);
  EXPECT_EQ(_aReceived[1].NumArgs, 0u);
  EXPECT_EQ(_aReceived[1].apArgs[0], nullptr);
}

TEST(ElfCopyText, CopiesBoundedAndTerminated) {
  struct CASE {
    const char* sSrc;
    // Counts the terminator, while Result does not: "abcdef" with size 4 gives "abc" and 3.
    I32 Size;
    const char* sExpected; // null: nothing written
    U32 Result;
  };
  const CASE aCase[] = {
      {"abc", 1, "", 0}, {"abcdef", 4, "abc", 3}, {"ab", 10, "ab", 2},     {"abc", 4, "abc", 3},
      {"", 5, "", 0},    {"abc", 0, nullptr, 0},  {"abc", -3, nullptr, 0}, {nullptr, 5, nullptr, 0},
  };
  for (const CASE& Case : aCase) {
    char acBuf[16];
    // The filler shows which bytes the copy touched.
    std::memset(acBuf, 'x', sizeof(acBuf));
    EXPECT_EQ(_ELFP_CopyText(acBuf, Case.sSrc, Case.Size), Case.Result) << Case.Size;
    if (Case.sExpected) {
      EXPECT_STREQ(acBuf, Case.sExpected);
      // The bytes after the terminator must keep the filler, so the copy may not pad the rest of
      // the buffer.
      for (size_t i = std::strlen(Case.sExpected) + 1; i < sizeof(acBuf); ++i) {
        EXPECT_EQ(acBuf[i], 'x');
      }
    } else {
      // With size 0, a negative size or a null source not even a terminator is written.
      EXPECT_EQ(acBuf[0], 'x');
    }
  }
  EXPECT_EQ(_ELFP_CopyText(nullptr, "abc", 4), 0u);
}

} // namespace
