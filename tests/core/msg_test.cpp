// Tests of the message catalogue: the prepared texts of all entries, printing by number, the
// prefix look-up and the translation of ELF parser messages.

#include "core/msg.h"

#include <gtest/gtest.h>

#include "thread_util.h"

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// A message is named, never numbered: a bare number does not convert to an id.
static_assert(!std::is_convertible_v<int, MSG_ID>, "ids only by name");
static_assert(!std::is_invocable_v<decltype(MSG_GetEntry), int>, "MSG_GetEntry takes a name");
// The size has its own parameter, so the only argument in question is the first. An int would
// otherwise slip in unnoticed, as message numbers are plain integers elsewhere.
static_assert(!std::is_invocable_v<decltype(MSG_Format), int, char*, I32>, "MSG_Format too");
// The counterpart to the two checks above: they would also hold if the parameter list had changed
// and nothing could be passed at all. This one shows that the id type is what decides.
static_assert(std::is_invocable_v<decltype(MSG_Format), MSG_ID, char*, I32>, "and the name works");

class MsgTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. The tests read the prepared texts in acText, so
  // the catalogue must be filled before any of them starts.
  static void SetUpTestSuite() { MSG_InitCatalogue(); }
};

// Treats null and "" alike, so a check does not depend on which of the two an entry uses for a
// text it does not have.
bool IsEmptyText(const char* s) {
  return s == nullptr || s[0] == '\0';
}

// The form every entry must take, built from the entry's own fields.
std::string ExpectedForm(const MSG_ENTRY& Entry) {
  // One documentation text is enough to count as documented. It decides, together with the flags,
  // whether the message carries a word and its number.
  bool HasDoc =
      !IsEmptyText(Entry.sDescription) || !IsEmptyText(Entry.sCause) || !IsEmptyText(Entry.sRemedy);
  // Information messages and undocumented entries get the bare text. The full stop is added
  // without looking at the text, so one that already ends in a full stop is printed with two.
  if ((Entry.Flags & MSG_INFO) || !HasDoc) return std::string(Entry.sText) + ".";
  const char* sWord = (Entry.Flags & MSG_WARNING) ? "warning" : "error";
  return std::string(sWord) + " (" + std::to_string(Entry.Id) + "): " + Entry.sText + ".";
}

// Counts each percent sign as one argument. A literal "%%" would count as two, so this agrees with
// NumArgs only for texts without one.
I32 CountPercent(const char* s) {
  I32 n = 0;
  for (; *s; ++s) {
    n += (*s == '%');
  }
  return n;
}

TEST_F(MsgTest, EveryEntryHasItsNumberFlagsAndPreparedForm) {
  // A run of consecutive ids, both ends included, whose entries share the same flags.
  struct FLAG_RANGE {
    I32 FirstId, LastId;
    U32 Flags;
  };
  const FLAG_RANGE aRange[] = {
      {0, 99, 0x44},    {100, 174, 0x42}, {175, 236, 0x41},
      {237, 247, 0x1A}, {248, 250, 0x42}, {251, 267, 0x1A},
  };
  I32 NextId = 0;
  for (const FLAG_RANGE& Range : aRange) {
    // Each range must begin right after the previous one ended. Together with the final count this
    // proves that the table covers each id once, without a gap or an overlap.
    ASSERT_EQ(Range.FirstId, NextId);
    for (I32 Id = Range.FirstId; Id <= Range.LastId; ++Id, ++NextId) {
      const MSG_ENTRY* pEntry = MSG_GetEntry(static_cast<MSG_ID>(Id));
      ASSERT_NE(pEntry, nullptr) << Id;
      EXPECT_EQ(pEntry->Id, Id);
      EXPECT_EQ(pEntry->Flags, Range.Flags) << Id;
      ASSERT_FALSE(IsEmptyText(pEntry->sText)) << Id;
      // NumArgs is compared with a fresh count over the text, so changing a text without preparing
      // the entry anew would be noticed.
      EXPECT_EQ(pEntry->NumArgs, CountPercent(pEntry->sText)) << Id;
      EXPECT_EQ(pEntry->acText, ExpectedForm(*pEntry)) << Id;
      // Only texts without arguments can be printed in a loop like this. The others need values of
      // the types that their conversions ask for.
      if (pEntry->NumArgs == 0) {
        char acBuf[MSG_TEXT_SIZE];
        EXPECT_EQ(MSG_Format(static_cast<MSG_ID>(Id), acBuf, sizeof(acBuf)), ExpectedForm(*pEntry))
            << Id;
      }
    }
  }
  EXPECT_EQ(NextId, MSG_NUM_ENTRIES);
  // The number of entries is itself one past the last valid id, so it is the nearest value that
  // must give null. The cast -1 checks the lower end.
  EXPECT_EQ(MSG_GetEntry(MSG_NUM_ENTRIES), nullptr);
  EXPECT_EQ(MSG_GetEntry(static_cast<MSG_ID>(-1)), nullptr);
}

// An entry whose text holds two "%" takes two arguments; the catalogue has such entries.
TEST_F(MsgTest, EntryWithTwoPercentSignsTakesTwoArguments) {
  int nEntries = 0;
  for (I32 Id = 0; Id < MSG_NUM_ENTRIES; ++Id) {
    const MSG_ENTRY* pEntry = MSG_GetEntry(static_cast<MSG_ID>(Id));
    ASSERT_NE(pEntry, nullptr) << Id;
    if (CountPercent(pEntry->sText) != 2) continue;
    nEntries++;
    EXPECT_EQ(pEntry->NumArgs, 2) << Id;
  }
  // Without this count the test would pass even if no entry had two percent signs and nothing had
  // been compared.
  EXPECT_GT(nEntries, 0);
}

TEST_F(MsgTest, DocumentedEntriesCarryAllThreePlainTexts) {
  // Six single ids, then 0 to 14 and 100 to 132 from the loops below: 6 + 15 + 33 = 54. A
  // duplicate would make the set smaller and fail the size check.
  std::set<I32> Documented = {78, 84, 86, 90, 134, 135};
  for (I32 Id = 0; Id <= 14; ++Id)
    Documented.insert(Id);
  for (I32 Id = 100; Id <= 132; ++Id)
    Documented.insert(Id);
  ASSERT_EQ(Documented.size(), 54u);
  for (I32 Id = 0; Id < MSG_NUM_ENTRIES; ++Id) {
    const MSG_ENTRY* pEntry = MSG_GetEntry(static_cast<MSG_ID>(Id));
    bool Doc = Documented.count(Id) != 0;
    EXPECT_EQ(!IsEmptyText(pEntry->sDescription), Doc) << Id;
    EXPECT_EQ(!IsEmptyText(pEntry->sCause), Doc) << Id;
    EXPECT_EQ(!IsEmptyText(pEntry->sRemedy), Doc) << Id;
    // Plain text means no reference markup left in it. strstr needs a real string, so sRemedy has
    // to be non-null here even for an undocumented entry.
    EXPECT_EQ(std::strstr(pEntry->sRemedy, "\\ref"), nullptr) << Id;
  }
  // Numbered causes are kept in one line, each with its number in front, and not broken into
  // several lines.
  EXPECT_STREQ(MSG_GetEntry(MSG_ELF_NO_MAGIC)->sCause, "1. Wrong file selected  2. File corrupted");
  EXPECT_STREQ(MSG_GetEntry(MSG_ELF_VERSION_NOT_CURRENT)->sCause,
               "Incorrect toolchain settings or build target");
  EXPECT_STREQ(MSG_GetEntry(MSG_ELF_TOO_MANY_FILES)->sRemedy,
               "Contact Korvan support (see Support)");
  EXPECT_STREQ(MSG_GetEntry(MSG_POWER_NOT_STARTED)->sRemedy,
               "1. Enable power output (see Power Sampling Window). 2. Update Yelkin software "
               "drivers (e.g. by using the Yelkin DLL Updater tool)");
}

TEST_F(MsgTest, FormatPrintsLiteralRows) {
  struct CASE {
    MSG_ID Id;
    const char* sExpected;
  };
  // Covers the forms side by side: a documented error with its number, bare texts, a text ending
  // in a space and one ending in a full stop. The last two show that the closing stop is simply
  // appended.
  const CASE aCase[] = {
      {MSG_ELF_NO_MAGIC, "error (0): File not tagged with ELF magic number."},
      {MSG_CONNECTION_FAILED, "Connection failed."},
      {MSG_QBX_ACTIVATION_FAILED, "error (78): Failed to activate QBX ."},
      {MSG_SCRIPT_RELOAD_BUSY,
       "Project script cannot be reloaded while script function is being executed.."},
      {MSG_BMA_BY_HALT, "Using stop mode for background memory accesses: "
                        "https://www.korvan.com/doc/background-memory-access."},
      {MSG_PRODUCER_ONLY, "Error only applicable for DWARF producers."},
  };
  for (const CASE& Case : aCase) {
    char acBuf[MSG_TEXT_SIZE];
    EXPECT_STREQ(MSG_Format(Case.Id, acBuf, sizeof(acBuf)), Case.sExpected) << Case.Id;
  }
}

TEST_F(MsgTest, FormatAppliesArguments) {
  char acBuf[MSG_TEXT_SIZE];
  EXPECT_STREQ(MSG_Format(MSG_CORRUPT_RECORD, acBuf, sizeof(acBuf), "a.hex", 7),
               "Could not open file a.hex: file contains corrupt data record at line 7.");
  EXPECT_STREQ(MSG_Format(MSG_SECTION_EMPTY, acBuf, sizeof(acBuf), ".bss"),
               "warning (102): ELF data section .bss is empty..");
  EXPECT_STREQ(MSG_Format(MSG_POWER_FREQ_NOT_SUPPORTED, acBuf, sizeof(acBuf), "200 kHz", "100 kHz"),
               "warning (131): The requested power sampling frequency (200 kHz) is not supported. "
               "Selecting 100 kHz.");
  // 5000000000 does not fit in 32 bits, so the cycle must be passed and printed as a 64-bit value.
  // The second argument is an ordinary unsigned, and mixing up the two would spoil both.
  EXPECT_STREQ(MSG_Format(MSG_INVALID_TIMESTAMP, acBuf, sizeof(acBuf), 5000000000ull, 12u),
               "Invalid trace timestamp detected at cycle 5000000000, buffer index 12.");
  // Outside text is an argument, printed as it is.
  EXPECT_STREQ(MSG_Format(MSG_FILE_NOT_FOUND_NAMED, acBuf, sizeof(acBuf), "%n%s.c"),
               "File not found: %n%s.c.");
  // The plain form leaves out the closing full stop and, as the next check shows, also the word
  // and number in front.
  EXPECT_STREQ(MSG_FormatPlain(MSG_CORRUPT_RECORD, acBuf, sizeof(acBuf), "b.hex", 3),
               "Could not open file b.hex: file contains corrupt data record at line 3");
  EXPECT_STREQ(MSG_FormatPlain(MSG_ELF_NO_MAGIC, acBuf, sizeof(acBuf)),
               "File not tagged with ELF magic number");
}

TEST_F(MsgTest, InvalidIdPrintsNothing) {
  for (MSG_ID Id : {MSG_NUM_ENTRIES, static_cast<MSG_ID>(-1), static_cast<MSG_ID>(100000)}) {
    char acBuf[16];
    // The fill shows that an invalid id leaves the caller's buffer alone. The empty string
    // returned is therefore not in acBuf, and a caller has to use the returned pointer.
    std::memset(acBuf, 'x', sizeof(acBuf));
    EXPECT_STREQ(MSG_Format(Id, acBuf, sizeof(acBuf)), "") << Id;
    EXPECT_STREQ(MSG_FormatPlain(Id, acBuf, sizeof(acBuf)), "") << Id;
    for (char c : acBuf)
      EXPECT_EQ(c, 'x');
    EXPECT_STREQ(MSG_Format(Id, nullptr, 0), "") << Id;
    EXPECT_EQ(MSG_InitEntry(Id), -1) << Id;
  }
}

TEST_F(MsgTest, SmallBufferIsCutAndTerminated) {
  char acBuf[16];
  std::memset(acBuf, 'x', sizeof(acBuf));
  // Size 10 leaves room for 9 characters and the terminator. The loop below checks that nothing is
  // written from index 10 on.
  const char* s = MSG_Format(MSG_CONNECTION_FAILED, acBuf, 10);
  EXPECT_EQ(s, acBuf);
  EXPECT_STREQ(s, "Connectio");
  for (size_t i = 10; i < sizeof(acBuf); ++i)
    EXPECT_EQ(acBuf[i], 'x');
  EXPECT_STREQ(MSG_FormatPlain(MSG_CONNECTION_FAILED, acBuf, 5), "Conn");
  // A null buffer with a size other than 0 gives an empty text. Null together with size 0 is what
  // selects the shared buffer, as the next test uses it.
  EXPECT_STREQ(MSG_FormatPlain(MSG_CONNECTION_FAILED, nullptr, 5), "");
}

TEST_F(MsgTest, SharedBufferBelongsToTheCallingThread) {
  const char* sMain = MSG_Format(MSG_CONNECTION_FAILED, nullptr, 0);
  EXPECT_STREQ(sMain, "Connection failed.");
  // The same pointer comes back, so the first text is overwritten. That is why sMain reads as the
  // second message at the end of the test.
  EXPECT_EQ(MSG_Format(MSG_CONNECTION_LOST, nullptr, 0), sMain); // reused by the same thread
  const char* sOther = nullptr;
  std::string OtherText;
  std::thread Worker([&] {
    sOther = MSG_Format(MSG_READY, nullptr, 0);
    // The text is copied while the worker still runs, since its buffer belongs to that thread.
    // After the join only the pointer value is compared, never what it points to.
    OtherText = sOther;
  });
  Worker.join();
  EXPECT_NE(sOther, sMain);
  EXPECT_EQ(OtherText, "Ready.");
  EXPECT_STREQ(sMain, "Connection to target device lost.");
}

// Threads print into their shared buffers at once: each text is its own thread's.
TEST_F(MsgTest, ThreadsPrintAtOnce) {
  int Wrong = RunInThreads(4, 2000, [](int t, int i) {
    // Thread and step number together choose the message, so at the same step neighbouring threads
    // print different texts. Sharing one buffer would then mix them up.
    MSG_ID Id = (t + i) % 2 == 0 ? MSG_CONNECTION_FAILED : MSG_READY;
    char acExpected[MSG_TEXT_SIZE];
    // The expected text goes into a local buffer, which no other thread can reach, before the
    // shared one is filled and compared with it.
    MSG_Format(Id, acExpected, sizeof(acExpected));
    return strcmp(MSG_Format(Id, nullptr, 0), acExpected) == 0;
  });
  EXPECT_EQ(Wrong, 0);
}

TEST_F(MsgTest, FindBestMatchTakesLongestPrefixThenLowestId) {
  struct CASE {
    const char* sText;
    I32 ExpectedId;
  };
  // The first two rows differ only in the word after "Cannot show", so the longer common beginning
  // decides. The rows with "warning (102): " and "error (0): " show that a finished message,
  // prefix included, is recognised too.
  const CASE aCase[] = {
      {"Cannot show source for symbol main", 96},
      {"Cannot show disassembly for symbol main", 95},
      {"warning (102): ELF data section .bss is empty..", 102},
      {"error (0): File not tagged", 0},
      {"Unknown ", 50},        // ties with all other "Unknown ..." entries
      {"Breakpoint ", 153},    // ties with 154..156
      {"Breakpoint not", 154}, // longer than 153, ties with 155, 156
      {"Breakpoint not enabled.", 155},
      {"%s: no more", 235}, // texts are compared, never applied
      {"zzz", -1},
      {"", -1},
  };
  for (const CASE& Case : aCase) {
    EXPECT_EQ(MSG_FindBestMatch(Case.sText), Case.ExpectedId) << Case.sText;
  }
  EXPECT_EQ(MSG_FindBestMatch(nullptr), -1);
}

TEST_F(MsgTest, ParserCodesMapToCatalogueEntries) {
  struct CASE {
    I32 Code;
    I32 ExpectedId;
  };
  // The codes do not follow the ids by a fixed distance: 7 gives 107 but 10 gives 106 and 15 gives
  // 112. They need a table, so the irregular places are listed here.
  const CASE aCase[] = {
      {1, 100},  {6, 105},  {7, 107},  {9, 109},  {10, 106}, {11, 110}, {12, 111}, {13, 113},
      {14, 114}, {15, 112}, {16, 115}, {26, 125}, {27, 237}, {50, 260}, {51, 127}, {52, 128},
      {54, 129}, {55, 261}, {61, 267}, {62, 126}, {63, 0},   {74, 11},
  };
  for (const CASE& Case : aCase) {
    ELF_MSG Msg = {};
    Msg.Code = Case.Code;
    MSG_ENTRY Result;
    ASSERT_EQ(MSG_FromParserMsg(&Msg, &Result), 0) << Case.Code;
    const MSG_ENTRY* pEntry = MSG_GetEntry(static_cast<MSG_ID>(Case.ExpectedId));
    EXPECT_EQ(Result.Id, Case.ExpectedId) << Case.Code;
    EXPECT_EQ(Result.Flags, pEntry->Flags) << Case.Code;
    // Compares pointers, not text: the result refers to the catalogue's own string.
    EXPECT_EQ(Result.sRemedy, pEntry->sRemedy) << Case.Code;
    // The arguments are already printed into the result's text, so none remain to be supplied,
    // whatever number the catalogue entry takes.
    EXPECT_EQ(Result.NumArgs, 0) << Case.Code;
  }
}

TEST_F(MsgTest, ParserCodesWithoutEntryAreNotTranslated) {
  // 53 is a gap between translated codes, 0 and 75 lie next to the translated codes 1 and 74, and
  // -1 is negative.
  for (I32 Code : {53, 0, 75, -1}) {
    ELF_MSG Msg = {};
    Msg.Code = Code;
    MSG_ENTRY Result;
    // A known pattern over the whole structure, padding included, lets memcmp show that a failed
    // translation writes not a single byte.
    std::memset(&Result, 0xAB, sizeof(Result));
    MSG_ENTRY Before;
    std::memcpy(&Before, &Result, sizeof(Result));
    EXPECT_EQ(MSG_FromParserMsg(&Msg, &Result), -1) << Code;
    EXPECT_EQ(std::memcmp(&Before, &Result, sizeof(Result)), 0) << Code;
  }
  MSG_ENTRY Result;
  EXPECT_EQ(MSG_FromParserMsg(nullptr, &Result), -1);
}

TEST_F(MsgTest, ParserArgumentsArePrintedAsText) {
  struct CASE {
    I32 Code;
    const char* apArgs[4];
    const char* sExpected;
  };
  // An argument that is null prints as "?". A path is cut down to what follows its last slash or
  // backslash, for both kinds of separator. Percent signs in an argument are printed as they
  // stand, and an argument the text has no place for is ignored.
  const CASE aCase[] = {
      {62,
       {"0x1c", nullptr},
       "warning (126): The DWARF parser reports that a debugging information entry (DIE) at "
       "section offset 0x1c, section ?, could not be parsed/generated."},
      {3, {"C:\\src\\main.c"}, "warning (102): ELF data section main.c is empty.."},
      {3, {"/home/user/build/app.elf"}, "warning (102): ELF data section app.elf is empty.."},
      {3, {"%n%x"}, "warning (102): ELF data section %n%x is empty.."},
      {6,
       {"DW_AT_name", "main", "DW_FORM_strx1"},
       "warning (105): Attribute DW_AT_name of symbol main has unsupported format DW_FORM_strx1."},
      {34, {"0x8000124"}, "No call frame information for PC 0x8000124."},
      {29, {nullptr}, "The data section ? was not found."},
      {63, {"ignored"}, "error (0): File not tagged with ELF magic number."},
  };
  for (const CASE& Case : aCase) {
    ELF_MSG Msg = {};
    Msg.Code = Case.Code;
    // Copies the pointers, not the strings. Both arrays must have the same size, as the length is
    // taken from the destination.
    std::memcpy(Msg.apArgs, Case.apArgs, sizeof(Msg.apArgs));
    MSG_ENTRY Result;
    ASSERT_EQ(MSG_FromParserMsg(&Msg, &Result), 0) << Case.Code;
    EXPECT_STREQ(Result.acText, Case.sExpected);
  }
}

TEST_F(MsgTest, LongParserArgumentIsCut) {
  std::string Long(400, 'a');
  ELF_MSG Msg = {};
  Msg.Code = 29;
  Msg.apArgs[0] = Long.c_str();
  MSG_ENTRY Result;
  ASSERT_EQ(MSG_FromParserMsg(&Msg, &Result), 0);
  // The 400 characters do not fit, so the text fills its buffer up to the terminator. The check
  // below makes sure that the cut falls at the end and the beginning is intact.
  EXPECT_EQ(std::strlen(Result.acText), MSG_TEXT_SIZE - 1u);
  EXPECT_EQ(std::string(Result.acText).rfind("The data section aaa", 0), 0u);
}

} // namespace
