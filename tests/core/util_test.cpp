// String, number, time and size helpers.

#include "core/util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The size counts the terminator, so 8 bytes hold seven characters. A size of 0 or a null source
// leaves the old text in place. UTIL_StrCopy255 takes no size and may write 256 bytes, so its
// target must be that large.
TEST(UtilStrings, CopiesAreCutAndTerminated) {
  char acBuf[8];
  UTIL_StrCopy(acBuf, "abcdefghij", sizeof(acBuf));
  EXPECT_STREQ(acBuf, "abcdefg");
  strcpy(acBuf, "keep");
  UTIL_StrCopy(acBuf, "new", 0);
  UTIL_StrCopy(acBuf, nullptr, 8);
  EXPECT_STREQ(acBuf, "keep");

  char acLong[300];
  std::string Long(300, 'y');
  EXPECT_EQ(UTIL_StrCopy255(acLong, Long.c_str()), 255u);
  EXPECT_EQ(strlen(acLong), 255u);
  EXPECT_EQ(UTIL_StrCopy255(nullptr, "a"), 0u);

  // The third argument limits how much of the source is taken and the fourth is the size of the
  // whole buffer. Three letters make six, then only three more fit beside the terminator, and a
  // full buffer stays as it is.
  char acApp[10] = "abc";
  UTIL_StrAppend(acApp, "defghijkl", 3, sizeof(acApp));
  EXPECT_STREQ(acApp, "abcdef");
  UTIL_StrAppend(acApp, "ghijkl", 100, sizeof(acApp));
  EXPECT_STREQ(acApp, "abcdefghi");
  UTIL_StrAppend(acApp, "z", 100, sizeof(acApp));
  EXPECT_STREQ(acApp, "abcdefghi");

  // A null source gives an allocated empty text, so the result can be used and freed without a
  // check. The caller owns it and releases it with free.
  char* p = UTIL_StrDup(nullptr);
  EXPECT_STREQ(p, "");
  free(p);
  p = UTIL_StrDup("text");
  EXPECT_STREQ(p, "text");
  free(p);
}

// A UTF-8 text is cut before a whole character, never inside one.
TEST(UtilStrings, Utf8CopiesAreCutAtCharacterBoundaries) {
  struct CASE {
    const char* sSrc; // text copied
    U32 Size;         // buffer size
    const char* sWant;
  };
  // The size includes the terminator: "ab" and a two-byte character need 2 + 2 + 1 = 5 bytes, so
  // at size 4 the character is left out. If the first character does not fit, the result is empty.
  const CASE aCase[] = {
      {"abcdef", 4, "abc"},
      {"ab\xC3\xA9", 4, "ab"},         // e acute would need a fifth byte
      {"ab\xC3\xA9", 5, "ab\xC3\xA9"}, // fits whole
      {"a\xC3\xA9z", 4, "a\xC3\xA9"},  // cut right after a whole character
      {"a\xE2\x82\xACz", 3, "a"},      // euro sign, cut after its lead byte
      {"a\xE2\x82\xACz", 4, "a"},      // and inside it
      {"a\xE2\x82\xACz", 5, "a\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80x", 4, ""}, // four-byte character
      {"\xF0\x9F\x98\x80x", 5, "\xF0\x9F\x98\x80"},
      {"", 4, ""},
  };
  for (const CASE& c : aCase) {
    char acBuf[16];
    // Without the fill, a zero that happened to be in the buffer could hide a terminator that was
    // not written.
    memset(acBuf, 'x', sizeof(acBuf));
    UTIL_StrCopyUtf8(acBuf, c.sSrc, c.Size);
    EXPECT_STREQ(acBuf, c.sWant) << c.sSrc << " " << c.Size;
  }
  char acKeep[8] = "keep";
  UTIL_StrCopyUtf8(acKeep, "new", 0);
  UTIL_StrCopyUtf8(acKeep, nullptr, 8);
  EXPECT_STREQ(acKeep, "keep");
}

TEST(UtilStrings, Replace) {
  struct ROW {
    const char* sText;
    U32 Size;
    const char* sPattern;
    const char* sRepl;
    bool All;
    I32 Result;
    const char* sAfter;
  };
  // The size counts the terminator: "aaXaa" needs 6 bytes, so size 5 fails for all matches but is
  // enough for the first one alone, "aaXa". On failure the text is left untouched and not half
  // replaced. A pattern that does not occur is a success, an empty pattern is an error. Inserted
  // text is not searched again, or replacing a by aa would not end.
  const ROW aRows[] = {
      {"aXa", 6, "a", "aa", true, 0, "aaXaa"},
      {"aXa", 5, "a", "aa", true, -1, "aXa"},
      {"aXa", 5, "a", "aa", false, 0, "aaXa"},
      {"aXa", 4, "a", "aa", false, -1, "aXa"},
      {"abcabc", 7, "bc", "", true, 0, "aa"},
      {"abc", 4, "zz", "y", false, 0, "abc"},
      {"abc", 4, "", "y", true, -1, "abc"},
      {"one two one", 32, "one", "three", true, 0, "three two three"},
  };
  for (const ROW& Row : aRows) {
    char acBuf[64];
    strcpy(acBuf, Row.sText);
    I32 r = Row.All ? UTIL_ReplaceAll(Row.Size, acBuf, Row.sPattern, Row.sRepl)
                    : UTIL_ReplaceFirst(Row.Size, acBuf, Row.sPattern, Row.sRepl);
    EXPECT_EQ(r, Row.Result) << Row.sText << " " << Row.sPattern;
    EXPECT_STREQ(acBuf, Row.sAfter);
  }
  EXPECT_EQ(UTIL_ReplaceAll(10, nullptr, "a", "b"), -1);
}

// UTIL_AddQuotes has no size argument and counts on a buffer of 256 bytes: 253 characters, two
// quotes and the terminator fill it exactly. One character more is refused and the text stays
// unquoted.
TEST(UtilStrings, QuotesNamesBlanksAndDashes) {
  char acBuf[256] = "ab";
  EXPECT_EQ(UTIL_AddQuotes(acBuf), 0);
  EXPECT_STREQ(acBuf, "\"ab\"");
  std::string s253(253, 'q'), s254(254, 'q');
  strcpy(acBuf, s254.c_str());
  EXPECT_EQ(UTIL_AddQuotes(acBuf), -1);
  EXPECT_EQ(std::string(acBuf), s254);
  strcpy(acBuf, s253.c_str());
  EXPECT_EQ(UTIL_AddQuotes(acBuf), 0);
  EXPECT_EQ(strlen(acBuf), 255u);
  EXPECT_EQ(UTIL_AddQuotes(nullptr), -1);

  // Both kinds of separator are recognized, whatever the platform, and a null path gives an empty
  // name.
  EXPECT_STREQ(UTIL_GetFileName("C:\\src\\main.c"), "main.c");
  EXPECT_STREQ(UTIL_GetFileName("/a/b/c.h"), "c.h");
  EXPECT_STREQ(UTIL_GetFileName("plain"), "plain");
  EXPECT_STREQ(UTIL_GetFileName(nullptr), "");

  EXPECT_STREQ(UTIL_GetBlanks(0), "");
  EXPECT_STREQ(UTIL_GetBlanks(-3), "");
  EXPECT_STREQ(UTIL_GetBlanks(3), "   ");
  EXPECT_EQ(std::string(UTIL_GetBlanks(25)), std::string(25, ' '));
  EXPECT_STREQ(UTIL_GetDashes(12), "------------");
  EXPECT_STREQ(UTIL_GetDashes(0), "");
}

// djb2 over signed characters, computed independently of the helper.
U64 _ReferenceDjb2(const std::string& Text) {
  U64 h = 5381;
  for (char c : Text)
    h = h * 33 + (U64)(long long)(signed char)c;
  return h;
}

TEST(UtilStrings, HashIsDjb2OverSignedBytes) {
  for (const char* s : {"", "main.c", "c:/work/project/src/main.c",
                        "d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.c", "\xFF\x80"}) {
    EXPECT_EQ(UTIL_HashStr(s), _ReferenceDjb2(s)) << s;
  }
  // The empty text keeps the start value 5381, so it can be told apart from null, which gives 0.
  EXPECT_EQ(UTIL_HashStr(""), 5381u);
  EXPECT_EQ(UTIL_HashStr("a"), 5381u * 33 + 'a');
  EXPECT_EQ(UTIL_HashStr("\xE9"), 5381u * 33 - 23);
  EXPECT_EQ(UTIL_HashStr(nullptr), 0u);
}

TEST(UtilNumbers, HexAndDecimalTexts) {
  char acBuf[32];
  EXPECT_STREQ(UTIL_U64ToHex(acBuf, 0), "0x0");
  EXPECT_STREQ(UTIL_U64ToHex(nullptr, 0x1F), "0x1F");
  EXPECT_STREQ(UTIL_U64ToHex(acBuf, ~0ull), "0xFFFFFFFFFFFFFFFF");
  // The last argument is the number of digits: 4 pads AB to 00AB, 2 keeps only the low digits of
  // 0x12345, and 0 takes as many as the value needs.
  EXPECT_STREQ(UTIL_U64ToHexEx(acBuf, 0xAB, false, 4), "00AB");
  EXPECT_STREQ(UTIL_U64ToHexEx(acBuf, 0x12345, true, 2), "0x45");
  EXPECT_STREQ(UTIL_U64ToHexEx(acBuf, 0x12345, true, 0), "0x12345");
  EXPECT_EQ(UTIL_NumHexDigits(0), 1u);
  EXPECT_EQ(UTIL_NumHexDigits(0x10), 2u);
  EXPECT_EQ(UTIL_NumHexDigits(~0ull), 16u);
  EXPECT_EQ(UTIL_Log10(9), 0);
  EXPECT_EQ(UTIL_Log10(10), 1);
  EXPECT_EQ(UTIL_Log10(~0ull), 19);

  struct ROW {
    U64 Value;
    I32 Width;
    const char* sText;
  };
  // A width of 0 means no padding. Otherwise the text has exactly that many characters, set to the
  // right: 12 puts three blanks before the nine characters, and 5 cuts from the left and keeps "4
  // 567", losing the high digits.
  const ROW aRows[] = {
      {0, 0, "0"},
      {999, 0, "999"},
      {1000, 0, "1 000"},
      {1234567, 0, "1 234 567"},
      {1234567, 12, "   1 234 567"},
      {1234567, 5, "4 567"},
      {1234567890123ull, 0, "1 234 567 890 123"},
      {18446744073709551615ull, 0, "18 446 744 073 709 551 615"},
  };
  for (const ROW& Row : aRows)
    EXPECT_STREQ(UTIL_U64ToDecGrouped(Row.Value, Row.Width).acText, Row.sText);
}

// Each thread has its own shared text buffer.
TEST(UtilNumbers, SharedBufferIsPerThread) {
  const char* pMain = UTIL_U64ToHex(nullptr, 0x11);
  const char* pOther = nullptr;
  // The other thread has ended after the join and its buffer may be gone with it, so pOther is
  // only compared and not read.
  std::thread([&] { pOther = UTIL_U64ToHex(nullptr, 0x22); }).join();
  EXPECT_NE(pMain, pOther);
  EXPECT_STREQ(pMain, "0x11");
}

// Threads use their shared text buffers and the clock at once: every text stays the calling
// thread's own until its next call, as when one thread runs alone; the clock never goes back.
TEST(UtilNumbers, ThreadsUseTheirBuffersAtOnce) {
  const int kThreads = 4;
  const int kRounds = 2000;
  // Filled before the threads start and only read afterwards, so they can share it without a lock.
  std::vector<std::string> aTime; // the texts of one thread alone
  for (int i = 0; i < kRounds; i++)
    aTime.push_back(UTIL_TimeToStr((U64)i * 1234567ull, true, true, true));
  std::atomic<int> Wrong{0};
  std::vector<std::thread> aThread;
  for (int t = 0; t < kThreads; t++) {
    aThread.emplace_back([t, &aTime, &Wrong] {
      U32 LastTime = OSUTIL_GetTime();
      for (int i = 0; i < kRounds; i++) {
        // The thread's number is in the upper half, so a text from another thread cannot match by
        // chance: thread 1 in round 5 expects 0x200000005.
        U64 Value = ((U64)(t + 1) << 32) | (U64)i;
        char acHex[32];
        snprintf(acHex, sizeof(acHex), "0x%llX", (unsigned long long)Value);
        // Gives t * 10 + 1 to t * 10 + 7 blanks. These ranges do not overlap between threads, so a
        // length written by another thread is noticed.
        I32 NumBlanks = t * 10 + i % 7 + 1;
        // Each text is compared before the next helper is called, because that call may reuse the
        // same buffer.
        bool Ok = strcmp(UTIL_U64ToHex(nullptr, Value), acHex) == 0;
        Ok = Ok && strlen(UTIL_GetBlanks(NumBlanks)) == (size_t)NumBlanks;
        Ok = Ok && UTIL_TimeToStr((U64)i * 1234567ull, true, true, true) == aTime[(size_t)i];
        U32 Time = OSUTIL_GetTime();
        Ok = Ok && Time >= LastTime;
        LastTime = Time;
        Wrong += Ok ? 0 : 1;
      }
    });
  }
  for (std::thread& t : aThread)
    t.join();
  EXPECT_EQ(Wrong.load(), 0);
}

TEST(UtilNumbers, TimeTexts) {
  struct ROW {
    U64 Value;
    bool Unit, Ns, Grouped;
    const char* sText;
  };
  // With Ns the value counts nanoseconds and gets nine decimals, without it microseconds and six.
  // Minutes and hours appear only when they are needed, and hours are not turned into days: 90061
  // seconds give 25:01:01.
  const ROW aRows[] = {
      {1500000, true, true, true, "0.001 500 000 s"},
      {61000000000ull, false, true, false, "01:01.000000000"},
      {3723004005006ull, false, true, true, "1:02:03.004 005 006"},
      {1500, true, false, false, "0.001500 s"},
      {59999999, false, false, true, "59.999 999"},
      {60000000, false, false, false, "01:00.000000"},
      {90061000001ull, true, false, false, "25:01:01.000001 s"},
  };
  for (const ROW& Row : aRows) {
    EXPECT_STREQ(UTIL_TimeToStr(Row.Value, Row.Unit, Row.Ns, Row.Grouped), Row.sText);
  }
  EXPECT_EQ(UTIL_TimeFieldWidth(0), 13);
  EXPECT_EQ(UTIL_TimeFieldWidth(60000000001ull), 16);
  EXPECT_EQ(UTIL_TimeFieldWidth(3600000000000001ull), 22);
}

TEST(UtilNumbers, SizeTexts) {
  struct ROW {
    I64 Bytes;
    const char* sText;
  };
  // A larger unit is used only where the text stays exact, so 4 GB plus one byte is written out in
  // bytes. GB is the largest unit, which makes 5 << 40 read 5120 GB. The result is the length of
  // the text.
  const ROW aRows[] = {
      {0, "0 Bytes"},         {1, "1 Byte"},
      {-1, "-1 Byte"},        {1023, "1023 Bytes"},
      {-7, "-7 Bytes"},       {1536, "1.5 KB"},
      {2048, "2 KB"},         {512, "512 Bytes"},
      {3ll << 19, "1.5 MB"},  {1ll << 29, "512 MB"},
      {3ll << 29, "1.5 GB"},  {4ll << 30, "4 GB"},
      {5ll << 40, "5120 GB"}, {(4ll << 30) + 1, "4294967297 Bytes"},
  };
  for (const ROW& Row : aRows) {
    char acBuf[64];
    EXPECT_EQ(UTIL_SizeToStr(Row.Bytes, acBuf), strlen(Row.sText));
    EXPECT_STREQ(acBuf, Row.sText);
  }

  // An entry is a count and a size, and a zero entry ends the list. The first list adds up to 2 *
  // 512 + 1 * 1024 = 2048 bytes. The result is the total over the lists, while the text keeps one
  // part for each.
  const UTIL_SIZE_ENTRY aCode[] = {{2, 512}, {1, 1024}, {0, 0}};
  const UTIL_SIZE_ENTRY aBig[] = {{4, 1 << 30}, {0, 0}};
  const UTIL_SIZE_ENTRY* apLists[] = {aCode, aBig};
  char acBuf[256];
  EXPECT_EQ(UTIL_SizesToStr(apLists, 2, acBuf), 2048u + (4ull << 30));
  EXPECT_STREQ(acBuf, "2 KB + 4 GB");
  EXPECT_EQ(UTIL_SizesToStr(apLists, 0, acBuf), 0u);
  EXPECT_STREQ(acBuf, "-");
}

TEST(UtilParse, Integers) {
  I32 v = 0;
  // A leading 0 does not mean octal here: "012" is 12. Signs, leading blanks and 0x without digits
  // are refused.
  EXPECT_EQ(UTIL_ParseInt("0x1F", &v), 0);
  EXPECT_EQ(v, 31);
  EXPECT_EQ(UTIL_ParseInt("012", &v), 0);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(UTIL_ParseInt("-5", &v), -1);
  EXPECT_EQ(UTIL_ParseInt(" 5", &v), -1);
  EXPECT_EQ(UTIL_ParseInt("0x", &v), -1);

  struct ROW {
    const char* sText;
    I32 Result;
    U64 Value;
  };
  // Characters before the number, such as "#" or "= ", are skipped. Sixteen digits fill 64 bits,
  // so a seventeenth is an error and is not cut off.
  const ROW aHex[] = {
      {"#0x1234", 0, 0x1234},
      {"zz", -1, 0},
      {"12345678901234567", -1, 0},
      {"FFFFFFFFFFFFFFFF", 0, 0xFFFFFFFFFFFFFFFFull},
      {"= 0x80000000", 0, 0x80000000ull},
      {"0x123456789ABCDEF0", 0, 0x123456789ABCDEF0ull},
  };
  for (const ROW& Row : aHex) {
    U64 Out = 0;
    EXPECT_EQ(UTIL_ParseHex(Row.sText, &Out), Row.Result) << Row.sText;
    if (Row.Result == 0) {
      EXPECT_EQ(Out, Row.Value) << Row.sText;
    }
  }
  // A null result pointer is allowed and turns the call into a mere check of the text.
  EXPECT_EQ(UTIL_ParseHex("abc", nullptr), 0);

  // The pointer moves past the field so that calls can follow one another. A minus sign gives the
  // two's complement in 64 bits. On failure the pointer does not move, not even over the blank.
  const char* p = " \t-0x10 rest";
  U64 Out = 0;
  EXPECT_EQ(UTIL_ParseHexField(&p, &Out), 0);
  EXPECT_EQ(Out, (U64)-16);
  EXPECT_STREQ(p, " rest");
  EXPECT_EQ(UTIL_ParseHexField(&p, &Out), -1);
  EXPECT_STREQ(p, " rest");
}

TEST(UtilParse, ByteOrder) {
  const U8 aBytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(UTIL_LoadU64(aBytes, true), 0x0102030405060708ull);
  EXPECT_EQ(UTIL_LoadU64(aBytes, false), 0x0807060504030201ull);
  EXPECT_EQ(UTIL_LoadU32(aBytes, true), 0x01020304u);
  EXPECT_EQ(UTIL_LoadU32(aBytes, false), 0x04030201u);
}

std::string _BoxText;
// The handler is a plain function without a context argument, so it leaves its text in a variable
// outside the test.
void _RecordBox(const char* sTitle, const char* sText) {
  _BoxText = std::string(sTitle) + "|" + sText;
}

TEST(UtilOs, AllocAndFree) {
  OSUTIL_SetErrorBoxHandler(_RecordBox);
  void* p = OSUTIL_Alloc(16);
  ASSERT_NE(p, nullptr);
  OSUTIL_Free(p);
  OSUTIL_Free(nullptr);
  EXPECT_EQ(_BoxText, "");
  OSUTIL_SetErrorBoxHandler(nullptr);
}

class UtilFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char acDir[] = "/tmp/tavio-util-XXXXXX";
    ASSERT_NE(mkdtemp(acDir), nullptr);
    Dir = acDir;
    Path = Dir + "/f.bin";
  }
  void TearDown() override {
    // The file goes first, because rmdir removes only an empty directory. If the test created no
    // file, unlink just fails.
    unlink(Path.c_str());
    rmdir(Dir.c_str());
  }
  // Uses the system calls directly, so the helper under test does not check itself. It returns at
  // most 63 bytes, and an empty text if reading fails.
  std::string Read() {
    int fd = open(Path.c_str(), O_RDONLY);
    char acBuf[64] = {};
    ssize_t n = read(fd, acBuf, sizeof(acBuf) - 1);
    close(fd);
    return std::string(acBuf, n > 0 ? (size_t)n : 0);
  }
  void Write(int fd, const char* s) { ASSERT_EQ(write(fd, s, strlen(s)), (ssize_t)strlen(s)); }
  std::string Dir, Path;
};

TEST_F(UtilFiles, OpenFlags) {
  const U32 RW = OSUTIL_FILE_READ | OSUTIL_FILE_WRITE;
  // Neither reading nor truncating creates a missing file; that needs OSUTIL_FILE_CREATE.
  EXPECT_EQ(OSUTIL_OpenFile(Path.c_str(), OSUTIL_FILE_READ), OSUTIL_INVALID_FILE);
  EXPECT_EQ(OSUTIL_OpenFile(Path.c_str(), RW | OSUTIL_FILE_TRUNCATE), OSUTIL_INVALID_FILE);

  int fd = OSUTIL_OpenFile(Path.c_str(), RW | OSUTIL_FILE_CREATE | OSUTIL_FILE_NEW);
  ASSERT_GE(fd, 0);
  Write(fd, "hello");
  close(fd);
  // OSUTIL_FILE_NEW insists on a new file, so the same call fails now that the file exists.
  EXPECT_EQ(OSUTIL_OpenFile(Path.c_str(), RW | OSUTIL_FILE_CREATE | OSUTIL_FILE_NEW),
            OSUTIL_INVALID_FILE);

  fd = OSUTIL_OpenFile(Path.c_str(), OSUTIL_FILE_WRITE | OSUTIL_FILE_APPEND);
  ASSERT_GE(fd, 0);
  Write(fd, "!");
  close(fd);
  EXPECT_EQ(Read(), "hello!");

  // Creating without truncating opens the existing file with its contents kept and starts at
  // offset 0, so only the first letter is replaced.
  fd = OSUTIL_OpenFile(Path.c_str(), OSUTIL_FILE_WRITE | OSUTIL_FILE_CREATE);
  ASSERT_GE(fd, 0);
  Write(fd, "J");
  close(fd);
  EXPECT_EQ(Read(), "Jello!");

  fd = OSUTIL_OpenFile(Path.c_str(), OSUTIL_FILE_WRITE | OSUTIL_FILE_CREATE | OSUTIL_FILE_TRUNCATE);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(Read(), "");
}

TEST(UtilOs, ClockStartsAtZeroAndIsMonotonic) {
  U32 t0 = OSUTIL_GetTime();
  EXPECT_LT(t0, 1000u);
  U32 t1 = t0;
  // A second thread must read the same clock and not one that starts with the thread. The join
  // makes its write to t1 visible here.
  std::thread([&] { t1 = OSUTIL_GetTime(); }).join();
  EXPECT_GE(t1, t0);
}

} // namespace

// Populating keeps every byte, inside and around whole pages, for starts and sizes that are
// and are not page aligned; a populated fresh region takes no fault when it is written.
TEST(UtilMemory, PopulateForWriteKeepsBytesAndTakesTheFaults) {
  const size_t Page = (size_t)sysconf(_SC_PAGESIZE);
  struct CASE {
    size_t Start; // from a page boundary
    size_t Size;
  };
  // These cover an empty range, one inside a page, exactly one page, a page's length that contains
  // no whole page, whole pages with loose ends on both sides, and two bytes across a boundary.
  const CASE aCases[] = {{0, 0}, {0, 1}, {0, Page}, {1, Page}, {7, 3 * Page + 5}, {Page - 1, 2}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(c.Start) + "+" + std::to_string(c.Size));
    // Rounding the start up loses at most Page - 1 bytes, so more than four pages remain. The
    // largest case ends at 3 * Page + 12.
    std::vector<unsigned char> Buf(5 * Page);
    unsigned char* pBase =
        (unsigned char*)(((uintptr_t)Buf.data() + Page - 1) & ~(uintptr_t)(Page - 1));
    for (size_t i = 0; i < 3 * Page + 5 && pBase + i < Buf.data() + Buf.size(); ++i)
      pBase[i] = (unsigned char)(i * 7 + 1);
    std::vector<unsigned char> Before(Buf);
    OSUTIL_PopulateForWrite(pBase + c.Start, c.Size);
    // The whole buffer is compared, so a change before or after the given range is noticed too.
    EXPECT_EQ(Buf, Before);
  }
#ifdef MADV_POPULATE_WRITE
  const size_t Size = 64 * Page;
  // A new anonymous mapping has no pages behind it yet, so without populating, the first access to
  // a page would take a fault.
  unsigned char* p = (unsigned char*)mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  OSUTIL_PopulateForWrite(p, Size);
  struct rusage Before, After;
  getrusage(RUSAGE_SELF, &Before);
  for (size_t i = 0; i < Size; i += Page) {
    EXPECT_EQ(p[i], 0);
    p[i] = 1;
  }
  getrusage(RUSAGE_SELF, &After);
  // The counter covers the whole process, so a few faults from elsewhere are allowed. Populating
  // has to keep the count well below the 64 pages touched.
  EXPECT_LT(After.ru_minflt - Before.ru_minflt, 16) << "64 pages written";
  munmap(p, Size);
#endif
}
