// The snapshot file module against a host table double: the file as xz and a Python reader
// of its own see it, the load path and its limits, the progress and the failure paths.
#include "core/snapshot.h"
#include "snapshot_stream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "core/codeimg.h"
#include "core/const.h"
#include "core/inststat.h"
#include "core/itrace.h"
#include "core/msg.h"
#include "core/util.h"
#include "core/snapshot_priv.h"

using namespace snaptest;

namespace {

// The GUI side as the tests see it: texts, items and what the module called.
struct HOST {
  // Texts that _GetText hands out when a save asks for them. What a load delivers goes to the Set
  // lists below, so source and result never mix.
  std::string Console, Terminal, Setup;
  std::vector<SNAPSHOT_ITEM> Items;
  // A negative value makes _ReadItem fail with that value, which is how a test provokes a failing
  // save.
  I32 ReadResult = 0;
  // Each write is kept with its own copy of the bytes, so a test can look at them after the load
  // has returned.
  std::vector<std::pair<SNAPSHOT_ITEM, BYTES>> Written;
  std::vector<std::string> ConsoleSet, TerminalSet, SetupSet;
  std::vector<int> Progress;
  std::vector<std::string> Calls; // "LoadStart", "LoadDone -1", ...
  // SNAPSHOT_IsLoadInProgress() sampled inside the start and done callbacks, since after
  // SNAPSHOT_Load has returned the flag can no longer show its state during the load.
  bool LoadFlagAtStart = false, LoadFlagAtDone = false;
  std::function<void()> OnGetItems; // runs when the save asks for the items
};
// The table entries are plain function pointers without a context argument, so they reach the
// fixture's HOST through this pointer. SetUp sets it and TearDown clears it. Assigning HOST{} to
// Host keeps the address valid.
HOST* _p;

// Target memory as a function of the address. The product alone repeats every 256 bytes; the
// second term shifts the pattern per 256-byte block, so 0x20000000 gives 0 and 0x20000100 gives 1.
// Data taken from a wrong block therefore shows up in a comparison.
U8 _ByteAt(U64 Addr) {
  return (U8)(Addr * 13 + (Addr >> 8));
}

// Fills the item from _ByteAt, then reports progress in steps of 32000 bytes with the last step
// holding the rest. A 100-byte item reports once with 100; 16 MiB reports 525 times, the last time
// with 9216.
I32 _ReadItem(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus,
              SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) {
  // The failure leaves both buffers unwritten and reports no progress.
  if (_p->ReadResult < 0) return _p->ReadResult;
  for (U64 i = 0; i < pItem->Size; i++) {
    pData[i] = _ByteAt(pItem->Addr + i);
    // Every byte gets its own status, and here all are marked alike.
    pStatus[i] = 1;
  }
  // in pieces, as the target reads are done
  for (U64 Done = 0; Done < pItem->Size; Done += 32000)
    if (pfProgress) pfProgress(std::min<U64>(32000, pItem->Size - Done));
  return 0;
}

// Records the write in call order. An item that arrives in several pieces gives one entry per
// piece, each with its own address and size.
I32 _WriteItem(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC*) {
  _p->Written.push_back({*pItem, BYTES(pData, pData + pItem->Size)});
  return 0;
}

// Works in two ways: with n of 0 or no array it returns the number of items, otherwise it copies
// at most n of them and returns how many it copied. The hook runs on either kind of call.
U32 _GetItems(U32 n, SNAPSHOT_ITEM* pa) {
  if (_p->OnGetItems) _p->OnGetItems();
  if (n == 0 || pa == nullptr) return (U32)_p->Items.size();
  U32 k = std::min<U32>(n, (U32)_p->Items.size());
  std::copy(_p->Items.begin(), _p->Items.begin() + k, pa);
  return k;
}

// Returns the full length without the terminator, whether or not anything was copied. The copy is
// all or nothing and needs room for the terminator: a text of 6 characters is copied into 7 bytes,
// but not into 6.
U32 _GetText(const std::string& s, U32 Capacity, char* pBuf) {
  if (pBuf && Capacity > s.size()) memcpy(pBuf, s.c_str(), s.size() + 1);
  return (U32)s.size();
}

// Unlike _GetText this returns 0 instead of a length, so the caller has only the buffer to go by.
I32 _Field(const char* s, U32 Capacity, char* pBuf) {
  if (pBuf && Capacity) UTIL_StrCopy(pBuf, s, Capacity);
  return 0;
}

// The entries are positional and must follow the member order of SNAPSHOT_HOST_API. Several
// neighbours share one signature, so swapping two of them would still compile and show only as
// wrong texts in the tests.
const SNAPSHOT_HOST_API _Api = {
    _ReadItem,
    _WriteItem,
    _GetItems,
    [](int Percent) -> I32 {
      _p->Progress.push_back(Percent);
      return 0;
    },
    [](const char*) {},
    [](int r) {
      // The result becomes part of the recorded name, so one comparison of Calls checks both the
      // order of the callbacks and their results.
      _p->Calls.push_back("LoadDone " + std::to_string(r));
      _p->LoadFlagAtDone = SNAPSHOT_IsLoadInProgress();
    },
    [] {
      _p->Calls.push_back("LoadStart");
      _p->LoadFlagAtStart = SNAPSHOT_IsLoadInProgress();
    },
    [](int r) { _p->Calls.push_back("SaveDone " + std::to_string(r)); },
    [](U32 Flags) -> int {
      _p->Calls.push_back("SaveStart " + std::to_string(Flags));
      return 0;
    },
    [](U32 n, const char* s) -> I32 {
      // Built from pointer and length, so the recorded text has exactly the length the module
      // passed, even with a zero byte inside.
      _p->ConsoleSet.push_back(std::string(s, n));
      return 0;
    },
    [](U32 c, char* b) { return _GetText(_p->Console, c, b); },
    [](U32 n, const char* s) -> I32 {
      _p->TerminalSet.push_back(std::string(s, n));
      return 0;
    },
    [](U32 c, char* b) { return _GetText(_p->Terminal, c, b); },
    [](U32 n, const char* s) -> I32 {
      _p->SetupSet.push_back(std::string(s, n));
      return 0;
    },
    [](U32 c, char* b) { return _GetText(_p->Setup, c, b); },
    [](U32 c, char* b) { return _Field("LM3S6965", c, b); },
    [](U32 c, char* b) { return _Field("Cortex-M3", c, b); },
    [](U32 c, char* b) { return _Field("Simulator", c, b); },
    [](U32 c, char* b) { return _Field("basic_m3_O0.elf", c, b); },
    [](U32 c, char* b) { return _Field("basic.ydebug", c, b); },
    [](U32 c, char* b) { return _Field("data: little endian, code: little endian", c, b); },
    nullptr, // every item fits
};

// Runs a shell command and returns what it wrote to standard output. The test fails on a non-zero
// exit status, which for a pipeline is that of its last command.
std::string _Run(const std::string& Cmd) {
  FILE* p = popen(Cmd.c_str(), "r");
  std::string s;
  char ac[4096];
  size_t n;
  // Reads to the end of the output before pclose, so the command can't block on a full pipe. If
  // popen failed, the loop is skipped and the result is empty.
  while (p && (n = fread(ac, 1, sizeof(ac), p)) > 0)
    s.append(ac, n);
  if (p) {
    EXPECT_EQ(pclose(p), 0) << Cmd << "\n" << s;
  }
  return s;
}

// A final newline adds no empty element, so "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> _Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream is(s);
  for (std::string l; std::getline(is, l);)
    v.push_back(l);
  return v;
}

// Lines of the reader that start with the prefix.
std::vector<std::string> _Only(const std::vector<std::string>& v, const std::string& Prefix) {
  std::vector<std::string> r;
  // rfind with start position 0 can match only at the beginning of the line, so a prefix occurring
  // later in a line doesn't count.
  for (const auto& l : v)
    if (l.rfind(Prefix, 0) == 0) r.push_back(l);
  return r;
}

std::string _Hex(const std::string& s) {
  std::string r;
  char ac[3];
  // The unsigned type matters: a negative char would be widened with its sign and print more than
  // two digits, which ac would cut to "ff".
  for (unsigned char c : s) {
    snprintf(ac, sizeof(ac), "%02x", c);
    r += ac;
  }
  return r;
}

// The module puts its text into the shared message buffer. Returning a std::string copies it, so a
// later message can't change what a test compares.
std::string _ErrorText() {
  SNAPSHOT_GetErrorText();
  return MSG_GetSharedBuf();
}

// Connects the module to the recording host and to small stores of its own. Tests fill the stores
// with FillSession or write content by hand, then run a save or a load and look at Host and the
// stores.
class SnapshotTest : public StreamTest {
protected:
  void SetUp() override {
    // Has to be set before the table is installed, because the entries use _p without checking it.
    _p = &Host;
    SNAPSHOT_SetHostAPI(&_Api, SNAPSHOT_VERSION);
    // The module works on these two buffers through the pointers registered below, so tests can
    // inspect them directly after a load.
    FIFO_Resize(&Power, 64);
    FIFO_Resize(&Data, 48);
    SNAPSHOT_SetSampleStores(&Power, &Data);
    ITRACE_Init(1000, 1);
    // Four arrays, so that the first and the third, which FillSession fills and the count checks
    // read, both exist.
    for (int i = 0; i < 4; i++)
      INSTSTAT_Create(4);
  }
  // The module is detached from the host table and the sample stores before their memory is freed
  // and _p is cleared.
  void TearDown() override {
    SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
    SNAPSHOT_SetSampleStores(nullptr, nullptr);
    free(Power.pData);
    free(Data.pData);
    ITRACE_Exit();
    // Destroys the first array until none is left, which also works when a test has already
    // destroyed them itself.
    while (INSTSTAT_GetNumArrays() > 0)
      INSTSTAT_Destroy(INSTSTAT_GetArray(0));
    CODEIMG_Clear();
    _p = nullptr;
  }

  // A session with something in every store.
  void FillSession() {
    std::vector<U64> aAddr = {0x1008, 0x1004, 0x1000};
    ITRACE_AddInsts(aAddr.size(), aAddr.data(), 0, nullptr, true, false, 1, nullptr);
    // Static, so the code bytes outlive this function.
    static U8 abCode[16] = {1, 2, 3, 4};
    CODEIMG_SEGMENT Seg = {0x1000, 0x1000, 16, 16, 0, 40, 1, abCode};
    CODEIMG_SetSegments(1, &Seg);
    // Different counts and stamps in the two arrays make their sums recognizable after a load: 5 +
    // 7 = 12 for the count and 3 + 4 = 7 for the stamp.
    INSTSTAT_Set(INSTSTAT_GetArray(0), 0x1000, 5);
    INSTSTAT_Set(INSTSTAT_GetArray(2), 0x1000, 7);
    INSTSTAT_SetStamp(INSTSTAT_GetArray(0), 3);
    INSTSTAT_SetStamp(INSTSTAT_GetArray(2), 4);
    // The item size is set before the write. The 16 bytes are then two items of 8, and the 4 bytes
    // written to Data are one item of 4.
    Power.ItemSize = 8;
    FIFO_Write(&Power, "powerpowerpower!", 16);
    Data.ItemSize = 4;
    FIFO_Write(&Data, "data", 4);
    Host.Setup = "a;b[2]";
    Host.Console = "one\ntwo\nthree\n";
    Host.Terminal = "hello\n";
    // One memory item and one register item. The memory item is longer than the 64 data bytes the
    // reader prints, so the check of its line also covers that cut.
    Host.Items = {{SNAPSHOT_ITEM_MEMORY, 0x20000000, 100}, {SNAPSHOT_ITEM_CPU_REG, 15, 8}};
  }

  // The reader's lines for a file, decompressed by xz.
  std::vector<std::string> Walk(const std::string& File) {
    // SNAPSHOT_READER is a string literal joined into the command at compile time. Both paths
    // stand in single quotes, so blanks in them are harmless but a single quote would end the
    // argument.
    std::string Out = _Run("xz --format=lzma -dc '" + File + "' | python3 '" SNAPSHOT_READER "'");
    return _Lines(Out);
  }

  HOST Host;
  FIFO_BUFFER Power = {}, Data = {};
};

// Every section, as xz decompresses it and the reader walks it.
TEST_F(SnapshotTest, FileWithEverySectionReadsWithOutsideTools) {
  FillSession();
  std::string File = Path("full.ysnap");
  // Flags of 0 leave nothing out, which is why all nine sections are expected below.
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0), 0) << _ErrorText();
  std::vector<std::string> L = Walk(File);
  ASSERT_FALSE(L.empty());
  EXPECT_EQ(L[0], "file 0xC6F2A1254ABCDBCD");
  std::vector<std::string> Keys = _Only(L, "key ");
  ASSERT_EQ(Keys.size(), 9u);
  const char* const asKey[] = {
      "Producer:",     "Created:",      "Target device:", "CPU model:", "Emulator model:",
      "Program file:", "Project file:", "Byte order:",    "Data size:"};
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(Keys[i].substr(4, strlen(asKey[i])), asKey[i]) << Keys[i];
  EXPECT_EQ(Keys[0], "key Producer:\tTavio V3.30b");
  EXPECT_EQ(Keys[2], "key Target device:\tLM3S6965");
  EXPECT_EQ(Keys[7], "key Byte order:\tdata: little endian, code: little endian");
  EXPECT_EQ(Keys[8], "key Data size:\t1 KB");
  std::vector<std::string> Sections = _Only(L, "section ");
  const char* const asOrder[] = {"trace",   "counts", "counts", "samples", "setup",
                                 "samples", "log",    "log",    "target"};
  // Has to stop the test on failure, because the loop and the checks below index the list without
  // testing its size.
  ASSERT_EQ(Sections.size(), 9u);
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(Sections[i].substr(8, strlen(asOrder[i])), asOrder[i]) << Sections[i];
  EXPECT_EQ(Sections[4], "section setup 0xCFBD1334CABC62AD 0x12");
  EXPECT_EQ(Sections[6], "section log 0xCFBD1254CABC62AD 0x12");
  EXPECT_EQ(Sections[8], "section target 0xCFABCD125462ABCD 0xA0"); // 4 + 24 + 100 + 24 + 8
  std::vector<std::string> Texts = _Only(L, "text ");
  ASSERT_EQ(Texts.size(), 3u);
  EXPECT_EQ(Texts[0], "text 6 " + _Hex(Host.Setup));
  EXPECT_EQ(Texts[1], "text 14 " + _Hex(Host.Console));
  EXPECT_EQ(Texts[2], "text 6 " + _Hex(Host.Terminal));
  std::vector<std::string> Items = _Only(L, "item ");
  ASSERT_EQ(Items.size(), 2u);
  // The line gives the full size of 0x64 but the data of only the first 64 bytes, so only those
  // are rebuilt here.
  std::string Bytes;
  for (U64 a = 0x20000000; a < 0x20000000 + 64; a++)
    Bytes += (char)_ByteAt(a);
  EXPECT_EQ(Items[0], "item 0x1 0x20000000 0x64 " + _Hex(Bytes));
  // The 15 characters cover flags, address and the start of the size; the rest of the register
  // line is not compared.
  EXPECT_EQ(Items[1].substr(0, 15), "item 0x4 0xF 0x");
  EXPECT_EQ(L.back(), "end");
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"SaveStart 0", "SaveDone 0"}));
  EXPECT_EQ(Host.Progress.back(), 100);

  // and back: every store gets what was saved
  Host = HOST{};
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << _ErrorText();
  EXPECT_EQ(Host.ConsoleSet, (std::vector<std::string>{"one\ntwo\nthree\n"}));
  EXPECT_EQ(Host.TerminalSet, (std::vector<std::string>{"hello\n"}));
  EXPECT_EQ(Host.SetupSet, (std::vector<std::string>{"a;b[2]"}));
  ASSERT_EQ(Host.Written.size(), 2u);
  EXPECT_EQ(Host.Written[0].first.Addr, 0x20000000u);
  EXPECT_EQ(Host.Written[0].second[3], _ByteAt(0x20000003));
  // The stores still held the saved session when the load began. Finding 3 instructions and not 6,
  // and 16 bytes and not 32, shows that a load replaces the contents instead of appending.
  EXPECT_EQ(ITRACE_GetNumInsts(), 3u);
  EXPECT_EQ(Power.TotalWritten, 16u);
  EXPECT_EQ(memcmp(Power.pData, "powerpowerpower!", 16), 0);
  EXPECT_EQ(Data.TotalWritten, 4u);
  // the first count section held the first array plus the third, with the stamps summed
  EXPECT_EQ(INSTSTAT_Get(INSTSTAT_GetArray(2), 0x1000), 12u);
  EXPECT_EQ(INSTSTAT_GetStamp(INSTSTAT_GetArray(2)), 7u);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"LoadStart", "LoadDone 0"}));
  // The flag has to be set before LoadStart is called and cleared only after LoadDone has
  // returned, so that the host can ask for it in both callbacks.
  EXPECT_TRUE(Host.LoadFlagAtStart);
  EXPECT_TRUE(Host.LoadFlagAtDone);
  EXPECT_FALSE(SNAPSHOT_IsLoadInProgress());

  // the preview: the producer text and the size on disk
  char acInfo[SNAPSHOT_INFO_SIZE];
  ASSERT_EQ(SNAPSHOT_ReadInfo(File.c_str(), acInfo), 0);
  std::vector<std::string> Info = _Lines(acInfo);
  // The nine key lines of the producer text plus the file size line that SNAPSHOT_ReadInfo
  // appends.
  ASSERT_EQ(Info.size(), 10u);
  EXPECT_EQ(Info[0], "Producer:       \tTavio V3.30b");
  EXPECT_EQ(Info[9], "File size: \t1 KB");
}

TEST_F(SnapshotTest, AllFlagsGiveOnlyTheFrame) {
  FillSession();
  // With no items the target section is still written. It then holds just the 4-byte item count,
  // hence the size of 0x4 below.
  Host.Items.clear();
  std::string File = Path("frame.ysnap");
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0x7F), 0) << _ErrorText();
  std::vector<std::string> L = Walk(File);
  EXPECT_EQ(_Only(L, "section "),
            (std::vector<std::string>{"section target 0xCFABCD125462ABCD 0x4"}));
  EXPECT_TRUE(_Only(L, "item ").empty());
  EXPECT_EQ(_Only(L, "key ").size(), 9u);
  EXPECT_EQ(L.back(), "end");
  BYTES Content = ReadStreamContent(File);
  // The length of the producer text follows the 8-byte file magic. It is read from the file
  // because the text contains parts that vary, such as the creation time.
  U32 n = (U32)Get(Content, 8, 4);
  // In order: file magic, text length, text, then magic, size field and item count of the target
  // section, and the 8-byte end mark. Any additional section would make the content longer.
  EXPECT_EQ(Content.size(), 8u + 4u + n + 8u + 8u + 4u + 8u);
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << _ErrorText();
  EXPECT_TRUE(Host.ConsoleSet.empty());
  EXPECT_TRUE(Host.Written.empty());
}

// The version field of the producer text.
TEST_F(SnapshotTest, ProducerVersionLetter) {
  // The last two digits choose the letter and the ones before them the numbers: 33002 is 3, 30 and
  // letter 2, giving V3.30b; 40126 is 4, 1 and letter 26, giving V4.1z without a leading zero.
  const struct {
    U32 Version;
    const char* sProducer;
  } aCase[] = {
      {33002, "Producer:       \tTavio V3.30b"},
      {33000, "Producer:       \tTavio V3.30"},
      {40126, "Producer:       \tTavio V4.1z"},
  };
  for (const auto& c : aCase) {
    // The version is handed over together with the table, so each row installs the same table
    // again.
    SNAPSHOT_SetHostAPI(&_Api, c.Version);
    std::string File = Path("v.ysnap");
    ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0x7F), 0);
    char acInfo[SNAPSHOT_INFO_SIZE];
    ASSERT_EQ(SNAPSHOT_ReadInfo(File.c_str(), acInfo), 0);
    std::string First = _Lines(acInfo)[0];
    // a version without letter ends in a blank
    EXPECT_EQ(First.substr(0, strlen(c.sProducer)), c.sProducer) << c.Version;
    EXPECT_EQ(First.size(), strlen(c.sProducer) + (c.Version % 100 ? 0 : 1)) << c.Version;
  }
}

// Content bytes of a snapshot made by hand: the file magic, a producer text of the length,
// then the sections given.
BYTES _Content(const BYTES& Sections, U32 ProducerLength = 3) {
  BYTES b;
  Put(&b, SNAPSHOT_FILE_MAGIC, 8);
  Put(&b, ProducerLength, 4);
  b.insert(b.end(), ProducerLength, 'p');
  b.insert(b.end(), Sections.begin(), Sections.end());
  return b;
}

// Length is written as given and need not match Text, so a case can announce more bytes than
// follow.
BYTES _Log(U32 Length, const std::string& Text) {
  BYTES b;
  Put(&b, SNAPSHOT_LOG_MAGIC, 8);
  Put(&b, Length, 4);
  b.insert(b.end(), Text.begin(), Text.end());
  return b;
}

// The length appears twice, first as an 8-byte field and then as the 4-byte length directly before
// the text.
BYTES _Setup(U32 Length, const std::string& Text) {
  BYTES b;
  Put(&b, SNAPSHOT_SETUP_MAGIC, 8);
  Put(&b, Length, 8);
  Put(&b, Length, 4);
  b.insert(b.end(), Text.begin(), Text.end());
  return b;
}

// The 8-byte size field stays at 4 even when items follow. Loads of such content succeed, so the
// loader goes by the item count and not by this field. Count and the item sizes are also
// independent of the data supplied.
BYTES _Target(U32 Count, const std::vector<std::pair<SNAPSHOT_ITEM, std::string>>& Items) {
  BYTES b;
  Put(&b, SNAPSHOT_TARGET_MAGIC, 8);
  Put(&b, 4, 8);
  Put(&b, Count, 4);
  for (const auto& i : Items) {
    Put(&b, i.first.Flags, 8);
    Put(&b, i.first.Addr, 8);
    Put(&b, i.first.Size, 8);
    b.insert(b.end(), i.second.begin(), i.second.end());
  }
  return b;
}

// Joins the sections and adds the 8 zero bytes that end a snapshot. The case of an item cut short
// leaves this function out on purpose: its item claims 12 bytes and has 4, and the 8 zero bytes
// would fill it up exactly.
BYTES _Cat(std::initializer_list<BYTES> Parts) {
  BYTES r;
  for (const auto& p : Parts)
    r.insert(r.end(), p.begin(), p.end());
  Put(&r, 0, 8);
  return r;
}

// Loads of hand-made content: which host entries are called and the error text.
TEST_F(SnapshotTest, LoadEdgeCases) {
  const struct {
    const char* sName;
    // The cases around a limit come in pairs where possible. A log of 10,000,001 bytes is refused
    // for its size, while one of 10,000,000 passes that check and fails only because the data
    // ends.
    BYTES Content;
    I32 Result;
    const char* sError;
    std::vector<std::string> Console, Terminal;
  } aCase[] = {
      // one log section: it is the console's, whatever was saved
      {"terminal only", _Content(_Cat({_Log(3, "t\nx")})), 0, "", {"t\nx"}, {}},
      {"empty console keeps the console",
       _Content(_Cat({_Log(0, ""), _Log(2, "t\n")})),
       0,
       "",
       {},
       {"t\n"}},
      {"log too long",
       _Content(_Cat({_Log(10000001, "")})),
       -1,
       "the log data stored within the session file exceeds the size limit",
       {},
       {}},
      {"log at the limit, cut short",
       _Content(_Cat({_Log(10000000, "abc")})),
       -1,
       "failed to read log from session file: read past end of file",
       {},
       {}},
      {"setup too long",
       _Content(_Cat({_Setup(100001, "")})),
       -1,
       "the data sampling setup stored within the session file exceeds the size limit",
       {},
       {}},
      {"too many items",
       _Content(_Cat({_Target(100001, {})})),
       -1,
       "failed to load target data from session file: invalidate number of items",
       {},
       {}},
      {"item of size 0",
       _Content(_Cat({_Target(1, {{{1, 0x100, 0}, ""}})})),
       -1,
       "failed to load target data from session file: item 1 of 1 (address 0x100, 0 bytes): "
       "invalid item size",
       {},
       {}},
      {"item above the limit",
       _Content(_Cat({_Target(1, {{{1, 0x100, 1000000001}, ""}})})),
       -1,
       "failed to load target data from session file: item 1 of 1 (address 0x100, 1000000001 "
       "bytes): invalid item size",
       {},
       {}},
      // a damaged size larger than the rest of the file is refused before anything is allocated
      {"item larger than the file",
       _Content(_Cat({_Target(1, {{{1, 0x100, 900000000}, "ab"}})})),
       -1,
       "failed to load target data from session file: item 1 of 1 (address 0x100, 900000000 "
       "bytes): invalid item size",
       {},
       {}},
      {"item cut short",
       _Content(_Target(1, {{{1, 0x100, 12}, "abcd"}})),
       -1,
       "failed to load target data from session file: item 1 of 1 (address 0x100, 12 bytes): "
       "invalid item size",
       {},
       {}},
      {"foreign magic", BYTES(40, 0x11), -1, "failed to load debug snapshot", {}, {}},
      {"producer of 100,001 bytes",
       _Content(_Cat({}), 100001),
       -1,
       "failed to load debug snapshot",
       {},
       {}},
      {"producer of 100,000 bytes", _Content(_Cat({}), 100000), 0, "", {}, {}},
      {"no content", BYTES{}, -1, "failed to load debug snapshot: read past end of file", {}, {}},
  };
  for (const auto& c : aCase) {
    // A fresh host per case, since the recorded texts and calls would otherwise pile up from case
    // to case.
    Host = HOST{};
    std::string File = WriteContent("edge.ysnap", c.Content);
    EXPECT_EQ(SNAPSHOT_Load(File.c_str()), c.Result) << c.sName;
    // A failed load names the file first.
    EXPECT_EQ(_ErrorText(), (c.Result < 0 ? File + ": " : std::string()) + c.sError) << c.sName;
    EXPECT_EQ(Host.ConsoleSet, c.Console) << c.sName;
    EXPECT_EQ(Host.TerminalSet, c.Terminal) << c.sName;
    // LoadDone has to be the last call after a failure too, or a host that prepared itself at
    // LoadStart would never be released.
    EXPECT_EQ(Host.Calls.back(), "LoadDone " + std::to_string(c.Result)) << c.sName;
    EXPECT_FALSE(SNAPSHOT_IsLoadInProgress()) << c.sName;
  }
  EXPECT_EQ(SNAPSHOT_Load(Path("missing.ysnap").c_str()), -1);
  EXPECT_EQ(_ErrorText(),
            Path("missing.ysnap") + ": failed to open session file: could not open file");
}

// A file damaged at its end (the compressed stream cut short, as a full disk or a copy that
// stopped leaves it): every failure names the file, and one that falls in the target data
// names the section's failure instead of "(null)".
TEST_F(SnapshotTest, DamagedFileNamesTheFileAndTheItem) {
  // Pseudo-random text compresses poorly, so the compressed file stays large. The fixed seed gives
  // the same bytes, and so the same cuts, on each run.
  std::string Noise(20000, ' ');
  U32 Seed = 12345;
  for (char& c : Noise) {
    // The unsigned multiplication wraps in a defined way. The character comes from the upper half
    // of the seed, as the low bits of such a generator repeat after short periods; the results run
    // from ' ' to 'y'.
    Seed = Seed * 1103515245u + 12345u;
    c = (char)(' ' + (Seed >> 16) % 90);
  }
  const BYTES Content =
      _Content(_Cat({_Log((U32)Noise.size(), Noise), _Target(1, {{{1, 0x20000000, 4}, "abcd"}})}));
  const std::string Whole = WriteContent("whole.ysnap", Content);
  QFile In(QString::fromStdString(Whole));
  ASSERT_TRUE(In.open(QIODevice::ReadOnly));
  const QByteArray Bytes = In.readAll();
  bool InTargetData = false;
  // The target section is the last one in the content, so cuts of growing size at the end of the
  // file move the point of failure through it.
  for (int Cut = 1; Cut <= 40; Cut++) {
    SCOPED_TRACE("cut by " + std::to_string(Cut));
    const std::string File = Path("cut.ysnap");
    QFile Out(QString::fromStdString(File));
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Out.write(Bytes.left(Bytes.size() - Cut));
    Out.close();
    Host = HOST{};
    // A load that succeeds in spite of the cut has no failure text to check.
    if (SNAPSHOT_Load(File.c_str()) == 0) continue;
    const std::string Text = _ErrorText();
    EXPECT_EQ(Text.rfind(File + ": ", 0), 0u) << Text;
    EXPECT_EQ(Text.find("(null)"), std::string::npos) << Text;
    if (Text.find("failed to load target data") != std::string::npos) InTargetData = true;
  }
  // Makes sure at least one cut failed in the target section; without that, the loop could pass
  // without having tested the case it is meant for.
  EXPECT_TRUE(InTargetData);
}

TEST_F(SnapshotTest, ReadInfoLimits) {
  const struct {
    const char* sName;
    BYTES Content;
    I32 Result;
  } aCase[] = {
      {"producer of 9,999 bytes", _Content(_Cat({}), 9999), 0},
      {"producer of 10,000 bytes", _Content(_Cat({}), 10000), -1},
      {"foreign magic", BYTES(40, 0x11), -1},
  };
  for (const auto& c : aCase) {
    std::string File = WriteContent("info.ysnap", c.Content);
    char acInfo[SNAPSHOT_INFO_SIZE];
    EXPECT_EQ(SNAPSHOT_ReadInfo(File.c_str(), acInfo), c.Result) << c.sName;
    // With a producer text of 9,999 bytes, the text alone reaches the last place before the
    // terminator at index 9999, so nothing of the size line remains.
    if (c.Result == 0) {
      // the size line is cut to what the buffer holds
      EXPECT_EQ(strlen(acInfo), (size_t)SNAPSHOT_INFO_SIZE - 1) << c.sName;
      EXPECT_EQ(std::string(acInfo + 9999), "") << c.sName;
    }
  }
  // The preview has a lower limit than the load: the same 10,000 bytes that SNAPSHOT_ReadInfo
  // refuses are loaded without error.
  EXPECT_EQ(SNAPSHOT_Load(WriteContent("big.ysnap", _Content(_Cat({}), 10000)).c_str()), 0);
  std::string Empty = Path("empty.ysnap");
  // A file of zero bytes, unlike the "no content" case of the load test, which writes a stream
  // with nothing in it. It has an error text of its own.
  std::ofstream(Empty).close();
  char acInfo[SNAPSHOT_INFO_SIZE];
  EXPECT_EQ(SNAPSHOT_ReadInfo(Empty.c_str(), acInfo), -1);
  EXPECT_EQ(_ErrorText(), "empty session file");
}

// A failed save keeps what was there and leaves no partial file.
TEST_F(SnapshotTest, FailedSaveKeepsTheOldFile) {
  FillSession();
  std::string File = Path("keep.ysnap");
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0), 0);
  BYTES Before = ReadFileBytes(File);
  // From here on reading an item fails. That happens after the save has begun writing, so the old
  // file survives only because the new data goes to a separate ".part" file.
  Host.ReadResult = -1;
  Host.Calls.clear();
  EXPECT_EQ(SNAPSHOT_Save(File.c_str(), 0), -1);
  EXPECT_EQ(_ErrorText(),
            "failed to store target data to session file failed to read target data item");
  EXPECT_EQ(ReadFileBytes(File), Before);
  // access returns 0 for an existing file, so a non-zero result means the partial file was
  // removed.
  EXPECT_NE(access((File + ".part").c_str(), F_OK), 0);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"SaveStart 0", "SaveDone -1"}));

  std::string NoFolder = Path("no/such/folder/a.ysnap");
  Host.Calls.clear();
  EXPECT_EQ(SNAPSHOT_Save(NoFolder.c_str(), 0), -1);
  EXPECT_EQ(_ErrorText(), "could not open session file: could not open file");
  // the host hears of the save also when the file could not be opened
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"SaveStart 0", "SaveDone -1"}));
}

// The file descriptor open on the path, found through /proc; -1 when none.
int _FindFd(const std::string& Path) {
  // Starts at 3 to pass over the standard streams. Numbers that are not open make readlink fail
  // and are skipped.
  for (int Fd = 3; Fd < 1024; Fd++) {
    char acLink[64], acTarget[4096];
    snprintf(acLink, sizeof(acLink), "/proc/self/fd/%d", Fd);
    // readlink adds no terminator, so the string is built from the returned length. The link holds
    // an absolute path, which Path must match exactly.
    ssize_t n = readlink(acLink, acTarget, sizeof(acTarget) - 1);
    if (n > 0 && std::string(acTarget, (size_t)n) == Path) return Fd;
  }
  return -1;
}

// A stream whose header cannot be written fails the save: half-way through, the file under
// the stream is swapped for a pipe, which takes the compressed bytes but cannot seek back.
TEST_F(SnapshotTest, CloseThatCannotWriteTheHeaderFailsTheSave) {
  std::string File = Path("pipe.ysnap");
  int aPipe[2] = {-1, -1};
  ASSERT_EQ(pipe(aPipe), 0);
  // The save asks for the items while its ".part" file is open, which makes this the moment to
  // exchange the file.
  Host.OnGetItems = [&] {
    int Fd = _FindFd(File + ".part");
    ASSERT_GE(Fd, 0);
    // dup2 puts the pipe behind the same descriptor number, so the stream keeps writing without
    // noticing the change.
    ASSERT_EQ(dup2(aPipe[1], Fd), Fd);
  };
  // Nobody reads from the pipe, so the output has to fit into its buffer, and flag value 0x7F
  // keeps it small. The read end stays open until the save is over, because writing to a pipe
  // without a reader raises SIGPIPE.
  EXPECT_EQ(SNAPSHOT_Save(File.c_str(), 0x7F), -1);
  close(aPipe[0]);
  close(aPipe[1]);
  EXPECT_EQ(_ErrorText(), "failed to save debug snapshot: could not write file header");
  EXPECT_NE(access(File.c_str(), F_OK), 0);
  EXPECT_NE(access((File + ".part").c_str(), F_OK), 0);
}

// Progress of a large save: at most once per percent point, rising, ending at 100.
TEST_F(SnapshotTest, ProgressOncePerPercentPoint) {
  Host.Items = {{SNAPSHOT_ITEM_MEMORY, 0x20000000, 16u << 20}};
  std::string File = Path("big.ysnap");
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0x7C), 0) << _ErrorText();
  // The host reports 525 steps for this item. The lower bound shows that progress is passed on
  // during the save, and the upper bound of 101 is one call for each value from 0 to 100.
  ASSERT_GE(Host.Progress.size(), 40u);
  EXPECT_LE(Host.Progress.size(), 101u);
  for (size_t i = 1; i < Host.Progress.size(); i++)
    EXPECT_GT(Host.Progress[i], Host.Progress[i - 1]) << i;
  EXPECT_EQ(Host.Progress.back(), 100);
  // The load starts again from a low percentage, so its values are collected separately.
  Host.Progress.clear();
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << _ErrorText();
  EXPECT_LE(Host.Progress.size(), 101u);
  EXPECT_EQ(Host.Progress.back(), 100);
}

// A host table without entries: nothing is called, the save and the load still work.
TEST_F(SnapshotTest, MissingHostEntriesAreSkipped) {
  FillSession();
  // Host stays filled, so an entry called in spite of this would leave its trace in Host.Calls or
  // put text into the file.
  SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
  std::string File = Path("bare.ysnap");
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0), 0) << _ErrorText();
  std::vector<std::string> L = Walk(File);
  EXPECT_EQ(_Only(L, "key ")[2], "key Target device:\t");
  // The three text sections are still written, each with length 0, so the file keeps its usual
  // layout.
  EXPECT_EQ(_Only(L, "text "), (std::vector<std::string>{"text 0 ", "text 0 ", "text 0 "}));
  EXPECT_EQ(SNAPSHOT_Load(File.c_str()), 0) << _ErrorText();
  EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(SnapshotTest, ErrorTextCutForTheMessageBuffer) {
  // Of 400 characters 255 remain; the longer text is shortened and not refused.
  SNAPSHOT_SetErrorText(std::string(400, 'e').c_str());
  EXPECT_EQ(SNAPSHOT_GetErrorText(), 0);
  EXPECT_EQ(std::string(MSG_GetSharedBuf()), std::string(255, 'e'));
}

} // namespace

namespace {

// A host without the code profile's arrays reads the count sections and drops them.
TEST_F(SnapshotTest, CountsLoadWithoutTheCodeProfileArrays) {
  FillSession();
  std::string File = Path("counts.ysnap");
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0), 0) << _ErrorText();
  // The arrays exist during the save and are gone before the load, so the file has count sections
  // with no place to go.
  while (INSTSTAT_GetNumArrays() > 0)
    INSTSTAT_Destroy(INSTSTAT_GetArray(0));
  Host = HOST{};
  EXPECT_EQ(SNAPSHOT_Load(File.c_str()), 0) << _ErrorText();
  // The load must not create arrays of its own. The checks below show that the sections after the
  // counts are still found, so the dropped counts were read in full.
  EXPECT_EQ(INSTSTAT_GetNumArrays(), 0u);
  EXPECT_EQ(Host.ConsoleSet, (std::vector<std::string>{"one\ntwo\nthree\n"}));
  EXPECT_EQ(Host.Written.size(), 2u);
}

// A memory item reaches the host in pieces at rising addresses, never decoded whole; a register
// item larger than a piece is refused, and so is an item the host says the device cannot hold,
// before any of its data is decoded.
TEST_F(SnapshotTest, LargeItemsReachTheHostInPieces) {
  // Three full pieces and a rest of 5 bytes. That makes four writes for the memory item, and the
  // register item brings the total to five.
  const U64 Big = 3 * (U64)SNAPSHOT_ITEM_PIECE_SIZE + 5;
  std::string Data((size_t)Big, '\0');
  // Marks spread over the zeros, 1 at offset 0, 2 at 4093 and so on, make a lost, repeated or
  // exchanged piece visible in the comparison.
  for (size_t i = 0; i < Data.size(); i += 4093)
    Data[i] = (char)(i / 4093 + 1);
  const BYTES Content =
      _Content(_Cat({_Target(2, {{{SNAPSHOT_ITEM_MEMORY, 0x20000000, Big}, Data},
                                 {{SNAPSHOT_ITEM_CPU_REG, 15, 8}, "abcdefgh"}})}));
  const std::string File = WriteContent("big.ysnap", Content);
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << _ErrorText();
  // The buffer never grew beyond one piece, although the item is more than three times as large.
  EXPECT_EQ(SNAPSHOT_GetLargestItemBuffer(), (U64)SNAPSHOT_ITEM_PIECE_SIZE);
  ASSERT_EQ(Host.Written.size(), 5u);
  std::string Joined;
  // Leaves out the last write, which is the register item.
  for (size_t i = 0; i + 1 < Host.Written.size(); i++) {
    const SNAPSHOT_ITEM& Piece = Host.Written[i].first;
    EXPECT_EQ(Piece.Flags, SNAPSHOT_ITEM_MEMORY);
    // The address must equal the base plus all bytes received so far, so the pieces follow each
    // other without gap or overlap.
    EXPECT_EQ(Piece.Addr, 0x20000000 + Joined.size());
    EXPECT_LE(Piece.Size, (U64)SNAPSHOT_ITEM_PIECE_SIZE);
    Joined.append(Host.Written[i].second.begin(), Host.Written[i].second.end());
  }
  // A plain comparison inside EXPECT_TRUE, so a mismatch doesn't print both strings in full.
  EXPECT_TRUE(Joined == Data);
  EXPECT_EQ(Host.Written.back().first.Addr, 15u);
  EXPECT_EQ(std::string(Host.Written.back().second.begin(), Host.Written.back().second.end()),
            "abcdefgh");

  const struct {
    const char* sName;
    SNAPSHOT_ITEM Item;
    bool HostRefuses; // the host's check refuses every memory item
    const char* sReason;
  } aRefused[] = {
      {"register larger than a piece",
       {SNAPSHOT_ITEM_CPU_REG, 15, (U64)SNAPSHOT_ITEM_PIECE_SIZE + 1},
       false,
       "invalid item size"},
      {"more than the device holds",
       {SNAPSHOT_ITEM_MEMORY, 0x20000000, Big},
       true,
       "item does not fit the device's memory"},
  };
  for (const auto& Row : aRefused) {
    SCOPED_TRACE(Row.sName);
    // Each row works on a copy, so the check added for one row doesn't reach the shared table or
    // the next row.
    SNAPSHOT_HOST_API Api = _Api;
    if (Row.HostRefuses)
      Api.pfCheckItem = [](const SNAPSHOT_ITEM* p) -> I32 {
        return (p->Flags & SNAPSHOT_ITEM_MEMORY) ? -1 : 0;
      };
    SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
    Host = HOST{};
    const std::string Name = WriteContent(
        "refused.ysnap",
        _Content(_Cat({_Target(1, {{Row.Item, std::string((size_t)Row.Item.Size, 'z')}})})));
    EXPECT_EQ(SNAPSHOT_Load(Name.c_str()), -1);
    // The file and the item lead the reason.
    const std::string Text = _ErrorText();
    const std::string Lead = Name + ": failed to load target data from session file: item 1 of 1 (";
    EXPECT_EQ(Text.substr(0, Lead.size()), Lead) << Text;
    EXPECT_GE(Text.size(), strlen(Row.sReason));
    // Compares the end of the text with the reason. The min keeps the start position from wrapping
    // below zero when the text is shorter than the reason.
    EXPECT_EQ(Text.substr(Text.size() - std::min(Text.size(), strlen(Row.sReason))), Row.sReason);
    EXPECT_TRUE(Host.Written.empty());
    // Zero means no item buffer was needed at all, so the refusal came before any data was
    // decoded.
    EXPECT_EQ(SNAPSHOT_GetLargestItemBuffer(), 0u);
  }
}

} // namespace
