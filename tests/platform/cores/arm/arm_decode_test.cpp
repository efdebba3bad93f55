// The plug-in's decoding against arm-none-eabi-objdump -d over every committed firmware
// fixture: instruction sizes, mnemonics and operands (after the accepted differences listed in
// objdump_accepted.txt), and the values of data stretches. Then the instruction records of a
// few instruction kinds. Then the records told from the encoding alone against Capstone's.
#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <QRegularExpression>
#include <QString>

#include "platform/cores/arm/arm_priv.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

// One line of objdump -d: an instruction, a data item or a row of dumped bytes.
struct OD_LINE {
  U32 Addr;                // address
  std::vector<U32> aWords; // dumped row: its 32-bit items (bytes combined in target order)
  U32 Size;                // instruction or data item size (from the raw digits)
  std::string sMnemonic;   // mnemonic or ".word"/".short"/".byte"
  std::string sOperands;   // operand text, objdump's comment included
  bool Elided;             // objdump left out zero bytes after it ("...")
};

std::vector<std::string> _Split(const std::string& s, char c) {
  std::vector<std::string> a;
  std::string sPart;
  std::istringstream In(s);
  while (std::getline(In, sPart, c)) {
    a.push_back(sPart);
  }
  return a;
}

std::string _Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The 32-bit items of a dumped row: bytes "XX XX ..", half-words "XXXX XXXX .." or words
// "XXXXXXXX ..", each shown as a value in the target's byte order.
std::vector<U32> _DumpedWords(const std::string& sRow, bool BigEndian) {
  std::vector<U8> abBytes; // in memory order
  std::istringstream In(sRow);
  std::string sItem;
  while (In >> sItem && (sItem.size() == 2 || sItem.size() == 4 || sItem.size() == 8) &&
         sItem.find_first_not_of("0123456789abcdef") == std::string::npos) {
    U32 v = (U32)std::stoul(sItem, nullptr, 16);
    size_t n = sItem.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      size_t Shift = 8 * (BigEndian ? n - 1 - i : i);
      abBytes.push_back((U8)(v >> Shift));
    }
  }
  std::vector<U32> aWords;
  for (size_t i = 0; i + 4 <= abBytes.size(); i += 4) {
    const U8* b = &abBytes[i];
    aWords.push_back(BigEndian ? (U32)(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3])
                               : (U32)(b[3] << 24 | b[2] << 16 | b[1] << 8 | b[0]));
  }
  return aWords;
}

// Parses "addr:\traw\tmnemonic\toperands[\tcomment]" and dumped rows ("addr:\titems  ascii").
std::vector<OD_LINE> _Objdump(const std::string& sElf, const std::string& sOptions,
                              bool BigEndian) {
  std::vector<OD_LINE> a;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d " + sOptions + " " + sElf));
  std::string sLine;
  while (std::getline(In, sLine)) {
    if (_Trim(sLine) == "..." && !a.empty()) {
      a.back().Elided = true;
      continue;
    }
    std::vector<std::string> f = _Split(sLine, '\t');
    if (f.size() < 2 || f[0].empty() || f[0].back() != ':' ||
        f[0].find_first_not_of(" 0123456789abcdef:") != std::string::npos) {
      continue;
    }
    OD_LINE L{(U32)std::stoul(_Trim(f[0]), nullptr, 16), {}, 0, "", "", false};
    std::string sRaw = _Trim(f[1]);
    if (f.size() == 2) {
      L.aWords = _DumpedWords(sRaw, BigEndian);
      EXPECT_FALSE(L.aWords.empty()) << sLine;
      a.push_back(L);
      continue;
    }
    size_t Digits = 0;
    for (char c : sRaw) {
      Digits += isxdigit((unsigned char)c) != 0;
    }
    L.Size = (U32)Digits / 2;
    L.sMnemonic = _Trim(f[2]);
    for (size_t i = 3; i < f.size(); ++i) {
      L.sOperands += (i > 3 ? "\t" : "") + f[i];
    }
    L.sOperands = _Trim(L.sOperands);
    a.push_back(L);
  }
  return a;
}

// The accepted differences: pairs of a regular expression and its replacement, applied in
// order to both texts before they are compared.
std::vector<std::pair<QRegularExpression, QString>> _Normaliser() {
  std::vector<std::pair<QRegularExpression, QString>> a;
  std::ifstream File(OBJDUMP_ACCEPTED);
  EXPECT_TRUE(File.good()) << OBJDUMP_ACCEPTED;
  std::string sLine;
  while (std::getline(File, sLine)) {
    if (sLine.empty() || sLine[0] == '#') {
      continue;
    }
    size_t Tab = sLine.find('\t');
    EXPECT_NE(Tab, std::string::npos) << sLine;
    QRegularExpression Re(QString::fromStdString(sLine.substr(0, Tab)));
    EXPECT_TRUE(Re.isValid()) << sLine;
    a.emplace_back(Re, QString::fromStdString(sLine.substr(Tab + 1)));
  }
  return a;
}

std::string _Normalise(const std::string& s,
                       const std::vector<std::pair<QRegularExpression, QString>>& a) {
  QString q = QString::fromStdString(s);
  for (const auto& Rule : a) {
    q.replace(Rule.first, Rule.second);
  }
  return q.toStdString();
}

// The Cortex-M programs among the fixtures; the A32 builds ("a32_*.elf") hold code that a
// Cortex-M core does not run, and the decoder decodes Thumb code only.
std::vector<std::string> _Fixtures() {
  std::vector<std::string> a;
  for (const char* sDir : {FIRMWARE_ROOT "/sim", FIRMWARE_ROOT "/elf"}) {
    DIR* pDir = opendir(sDir);
    EXPECT_NE(pDir, nullptr) << sDir;
    for (dirent* p = pDir ? readdir(pDir) : nullptr; p != nullptr; p = readdir(pDir)) {
      std::string sName = p->d_name;
      if (sName.size() > 4 && sName.compare(sName.size() - 4, 4, ".elf") == 0 &&
          sName.rfind("a32_", 0) != 0) {
        a.push_back(std::string(sDir) + "/" + sName);
      }
    }
    if (pDir) closedir(pDir);
  }
  return a;
}

// The executable sections of the file as the host's memory (bytes in file order).
TEST_ELF _CodeImage(const std::string& sElf) {
  TEST_ELF Elf;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -h " + sElf));
  std::string sLine, sPrev;
  while (std::getline(In, sLine)) {
    if (sLine.find("CODE") != std::string::npos) {
      std::istringstream f(sPrev);
      std::string sIdx, sName, sSize, sVma;
      f >> sIdx >> sName >> sSize >> sVma;
      // Tests of this file run as parallel processes: each needs its own scratch file.
      std::string sBin = std::string(TEST_TMP_DIR "/section_") + std::to_string(getpid()) + ".bin";
      TEST_RunTool("arm-none-eabi-objcopy -O binary -j " + sName + " " + sElf + " " + sBin);
      std::ifstream Bin(sBin, std::ios::binary);
      TEST_ELF::SEGMENT Seg{(U32)std::stoul(sVma, nullptr, 16),
                            {std::istreambuf_iterator<char>(Bin), {}}};
      EXPECT_EQ(Seg.Data.size(), std::stoul(sSize, nullptr, 16)) << sName;
      Elf.aSegments.push_back(Seg);
      std::remove(sBin.c_str());
    }
    sPrev = sLine;
  }
  return Elf;
}

std::string _DataText(U64 Addr, U32 NumBytes) {
  char ac[64];
  int n = TEST_API().pfDataText(Addr, NumBytes, ac, sizeof(ac));
  return n < 0 ? "" : ac;
}

// A data line: ".word 0x..", ".short", ".byte"; or a dumped row, as 32-bit items.
void _CheckData(const OD_LINE& L) {
  for (size_t i = 0; i < L.aWords.size(); ++i) {
    char acWant[32];
    snprintf(acWant, sizeof(acWant), "DC32\t0x%08x", L.aWords[i]);
    EXPECT_EQ(_DataText(L.Addr + 4 * i, 4), acWant) << std::hex << L.Addr + 4 * i;
  }
  if (!L.aWords.empty()) {
    return;
  }
  const char* sDC = L.Size == 4 ? "DC32" : L.Size == 2 ? "DC16" : "DC8";
  EXPECT_EQ(_DataText(L.Addr, L.Size), std::string(sDC) + "\t" + L.sOperands) << std::hex << L.Addr;
}

// Every line of objdump's listing against the plug-in initialised with the flags.
void _CompareWithObjdump(const std::string& sElf, const std::string& sOptions, U32 Flags) {
  SCOPED_TRACE(sElf + " " + sOptions);
  static const auto Normaliser = _Normaliser();
  const bool BigEndian = sElf.find("_be_") != std::string::npos;
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3, Flags, BigEndian ? 1 : 0).API;
  TEST_HostReadFromElf(_CodeImage(sElf));
  TEST_HostSetSymbols(TEST_TextSymbols(sElf));
  int NumInsts = 0;
  const std::vector<OD_LINE> aLine = _Objdump(sElf, sOptions, BigEndian);
  for (size_t i = 0; i < aLine.size(); ++i) {
    const OD_LINE& L = aLine[i];
    if (!L.aWords.empty() || L.sMnemonic[0] == '.') {
      _CheckData(L);
      continue;
    }
    ++NumInsts;
    INST_INFO Info;
    ASSERT_EQ(0, API.pfInstInfo(CORE_MODE_THUMB, L.Addr, &Info)) << std::hex << L.Addr;
    EXPECT_EQ(L.Size, Info.Size) << std::hex << L.Addr;
    U32 Step = i + 1 < aLine.size() && !L.Elided ? aLine[i + 1].Addr - L.Addr : 0;
    if (Step != 0 && Step <= 4) { // the next line follows (no section gap, nothing elided)
      EXPECT_EQ(Step, Info.Size) << std::hex << L.Addr;
    }
    int Size = 0;
    std::string sText = TEST_InstText(L.Addr, &Size);
    EXPECT_EQ((int)L.Size, Size) << std::hex << L.Addr;
    std::string sWant = L.sMnemonic + (L.sOperands.empty() ? "" : "\t" + L.sOperands);
    const std::string sWantN = _Normalise(sWant, Normaliser);
    const std::string sTextN = _Normalise(sText, Normaliser);
    EXPECT_EQ(sWantN.substr(0, sWantN.find('\t')), sTextN.substr(0, sTextN.find('\t')))
        << std::hex << L.Addr << " " << sText;
    EXPECT_EQ(sWantN, sTextN) << std::hex << L.Addr;
  }
  EXPECT_GT(NumInsts, 20);
  TEST_LoadPlugin(TEST_CORE_M3);
}

} // namespace

TEST(ArmDecode, MatchesObjdumpOnEveryFixture) {
  for (const std::string& sElf : _Fixtures()) {
    _CompareWithObjdump(sElf, "", TEST_DEFAULT_FLAGS);
  }
}

// Numeric register names (r0-r15) against objdump's raw register names.
TEST(ArmDecode, NumericRegisterNamesMatchObjdump) {
  _CompareWithObjdump(FIRMWARE_ROOT "/sim/rtos_m3_O1.elf", "-M reg-names-raw",
                      CORE_INIT_FLAG_ALWAYS);
  _CompareWithObjdump(FIRMWARE_ROOT "/sim/basic_m3_O2.elf", "-M reg-names-raw",
                      CORE_INIT_FLAG_ALWAYS);
}

namespace {

// What the instruction record should say, read from objdump's text of the instruction.
struct EXPECTED_INFO {
  I32 Flags;       // CORE_INST_* bits
  U64 AccessAddr;  // branch target or literal address; 0 when none
  I32 StackAdjust; // change of SP
};

bool _StartsWith(const std::string& s, const char* sPrefix) {
  return s.compare(0, strlen(sPrefix), sPrefix) == 0;
}

int _ListCount(const std::string& s) {
  size_t b = s.find('{');
  return b == std::string::npos ? 0 : 1 + (int)std::count(s.begin() + b, s.end(), ',');
}

// The number after the last '#', or 0.
I32 _Imm(const std::string& s) {
  size_t h = s.rfind('#');
  return h == std::string::npos ? 0 : (I32)std::stol(s.substr(h + 1));
}

// objdump's target "addr <sym>" of a direct branch, or the literal address of its comment.
U64 _HexAfter(const std::string& s, size_t Pos) {
  return std::stoull(s.substr(Pos), nullptr, 16);
}

// Branches, calls and returns by mnemonic.
I32 _FlowFlags(const std::string& M, const std::string& Ops, U64* pTarget) {
  const I32 Direct = CORE_INST_TRANSFER | CORE_INST_ACCESS_TARGET | CORE_INST_TARGET_KNOWN;
  const std::string Base = M.substr(0, M.find('.'));
  static const std::vector<std::string> asCond = {"eq", "ne", "cs", "cc", "mi", "pl", "vs",
                                                  "vc", "hi", "ls", "ge", "lt", "gt", "le"};
  bool CondBranch = Base.size() == 3 && Base[0] == 'b' &&
                    std::find(asCond.begin(), asCond.end(), Base.substr(1)) != asCond.end();
  if (Base == "b" || CondBranch || Base == "cbz" || Base == "cbnz") {
    size_t Comma = Ops.find(", ");
    *pTarget = _HexAfter(Ops, Base[0] == 'c' ? Comma + 2 : 0);
    return Direct;
  }
  if (Base == "bl") {
    *pTarget = _HexAfter(Ops, 0);
    return Direct | CORE_INST_CALL;
  }
  if (Base == "blx") return CORE_INST_TRANSFER | CORE_INST_CALL;
  if (Base == "bx") return CORE_INST_TRANSFER | (Ops == "lr" ? CORE_INST_RETURN : 0);
  if (Base == "tbb" || Base == "tbh") return CORE_INST_TRANSFER;
  bool PopsPC = Ops.find("pc}") != std::string::npos;
  if ((Base == "pop" || _StartsWith(Ops, "sp!")) && PopsPC) {
    return CORE_INST_TRANSFER | CORE_INST_RETURN;
  }
  if (_StartsWith(Ops, "pc, [")) { // a load of the PC: from the stack it returns
    return CORE_INST_TRANSFER | (_StartsWith(Ops, "pc, [sp]") ? CORE_INST_RETURN : 0);
  }
  return 0;
}

// An instruction of an IT block without the condition objdump appends ("bxeq" is "bx"),
// suffix kept.
std::string _WithoutItCondition(const std::string& M) {
  static const char* const asCond[] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc",
                                       "hi", "ls", "ge", "lt", "gt", "le", "al"};
  const size_t Dot = std::min(M.find('.'), M.size());
  for (const char* sCond : asCond) {
    if (Dot > 2 && M.compare(Dot - 2, 2, sCond) == 0) return M.substr(0, Dot - 2) + M.substr(Dot);
  }
  return M;
}

EXPECTED_INFO _Expected(const OD_LINE& L, bool InIt) {
  EXPECTED_INFO e{0, 0, 0};
  const std::string M = InIt ? _WithoutItCondition(L.sMnemonic) : L.sMnemonic;
  const std::string Ops = L.sOperands.substr(0, L.sOperands.find('\t'));
  e.Flags = _FlowFlags(M, Ops, &e.AccessAddr);
  if (_StartsWith(M, "bkpt")) {
    e.Flags = CORE_INST_EXCEPTION | CORE_INST_BREAKS_RUN | CORE_INST_SKIP_RESUME;
  } else if (_StartsWith(M, "svc") || _StartsWith(M, "udf")) {
    e.Flags = CORE_INST_EXCEPTION | CORE_INST_BREAKS_RUN;
  } else if (_StartsWith(M, "nop")) {
    e.Flags = CORE_INST_FILLER;
  }
  size_t At = L.sOperands.find("@ "); // "@ (addr <sym>)" or "@ addr <sym>"
  if (Ops.find("[pc, #") != std::string::npos && At != std::string::npos) {
    e.Flags |= CORE_INST_LITERAL;
    e.AccessAddr = _HexAfter(L.sOperands, At + (L.sOperands[At + 2] == '(' ? 3 : 2));
  }
  if (_StartsWith(M, "push") || (_StartsWith(M, "stmdb") && _StartsWith(Ops, "sp!"))) {
    e.StackAdjust = -4 * _ListCount(Ops);
  } else if (_StartsWith(M, "pop") || (_StartsWith(M, "ldmia") && _StartsWith(Ops, "sp!"))) {
    e.StackAdjust = 4 * _ListCount(Ops);
  } else if (_StartsWith(Ops, "sp, #") || _StartsWith(Ops, "sp, sp, #")) {
    e.StackAdjust = _StartsWith(M, "sub") ? -_Imm(Ops) : _StartsWith(M, "add") ? _Imm(Ops) : 0;
  }
  if (InIt) {
    e.Flags |= CORE_INST_CONDITIONAL;
  }
  return e;
}

} // namespace

// The instruction records of every fixture against what objdump's listing says of each
// instruction: control flow, literal loads, stack adjustment, IT blocks.
TEST(ArmDecode, InstructionRecordsMatchObjdumpText) {
  for (const std::string& sElf : _Fixtures()) {
    SCOPED_TRACE(sElf);
    const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
    TEST_HostReadFromElf(_CodeImage(sElf));
    TEST_HostSetSymbols(TEST_TextSymbols(sElf));
    int ItLeft = 0;
    for (const OD_LINE& L : _Objdump(sElf, "", false)) {
      if (!L.aWords.empty() || L.sMnemonic[0] == '.') {
        ItLeft = 0;
        continue;
      }
      EXPECTED_INFO e = _Expected(L, ItLeft > 0);
      ItLeft = ItLeft > 0 ? ItLeft - 1 : 0;
      if (L.sMnemonic.size() >= 2 && L.sMnemonic.size() <= 5 && _StartsWith(L.sMnemonic, "it")) {
        ItLeft = (int)L.sMnemonic.size() - 1;
      }
      INST_INFO Info;
      ASSERT_EQ(0, API.pfInstInfo(CORE_MODE_THUMB, L.Addr, &Info));
      std::string sWhere = L.sMnemonic + " " + L.sOperands;
      EXPECT_EQ(CORE_MODE_THUMB, Info.Mode) << sWhere;
      EXPECT_EQ(e.Flags, Info.Flags) << std::hex << L.Addr << " " << sWhere;
      EXPECT_EQ(e.AccessAddr, Info.AccessAddr) << std::hex << L.Addr << " " << sWhere;
      EXPECT_EQ(e.StackAdjust, Info.StackAdjust) << std::hex << L.Addr << " " << sWhere;
    }
  }
}

// Unreadable bytes give a negative result and no text; texts stay within the capacity.
TEST(ArmDecode, UnreadableBytesAndSmallBuffers) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  TEST_HostReadFromElf(_CodeImage(FIRMWARE_ROOT "/sim/basic_m3_O0.elf"));
  INST_INFO Info;
  memset(&Info, 0xA5, sizeof(Info));
  EXPECT_LT(API.pfInstInfo(CORE_MODE_THUMB, 0x30000000, &Info), 0);
  EXPECT_EQ(0u, Info.Size);
  char ac[8];
  EXPECT_LT(API.pfInstText(CORE_MODE_THUMB, 0x30000000, 2, ac, sizeof(ac)), 0);
  EXPECT_LT(API.pfDataText(0x30000000, 4, ac, sizeof(ac)), 0);
  const U32 Reset = 0xC8; // Reset_Handler: a literal load with a long text
  memset(ac, 'x', sizeof(ac));
  int n = API.pfInstText(CORE_MODE_THUMB, Reset, 0, ac, 5);
  EXPECT_GT(n, 0);
  EXPECT_EQ(4u, strlen(ac));
  EXPECT_EQ('x', ac[5]);
  char acData[16];
  EXPECT_EQ(2, API.pfDataText(0, 3, acData, sizeof(acData))); // three bytes: one DC16
  EXPECT_EQ(1, API.pfDataText(0, 1, acData, sizeof(acData)));
  EXPECT_STREQ("DC8\t0x00", acData);
  EXPECT_EQ(1, API.pfDataText(0, 1, acData, 4)); // cut to the capacity
  EXPECT_STREQ("DC8", acData);
}

// Where the program image (host entry 4) covers the bytes a decode looks at, it takes them in
// one read of the image and asks entry 3 for none of them; elsewhere it makes entry 3's reads
// as without an image. Records and texts are the same either way: over every halfword of a
// fixture with IT blocks, with the image covering all of its code, and around the ends of
// images that stop between the halves of 32-bit instructions.
TEST(ArmDecode, ImageCoveredBytesAreReadOnceWithTheSameAnswers) {
  const std::string sElf = FIRMWARE_ROOT "/sim/libc_m3_Os.elf";
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  const TEST_ELF Code = _CodeImage(sElf);
  ASSERT_EQ(Code.aSegments.size(), 1u);
  const TEST_ELF::SEGMENT& Seg = Code.aSegments[0];
  const U64 End = Seg.Addr + Seg.Data.size();
  TEST_HostSetSymbols(TEST_TextSymbols(sElf));
  using READ = std::pair<U64, U32>;
  std::vector<READ> aMemReads;
  int NumProgReads = 0;
  U64 ImgLo = 0, ImgHi = 0; // the image covers [ImgLo, ImgHi)
  auto Copy = [&](U64 Lo, U64 Hi, U64 Addr, U32 n, void* p) {
    if (Addr < Lo || Addr + n > Hi) return false;
    memcpy(p, Seg.Data.data() + (Addr - Seg.Addr), n);
    return true;
  };
  TEST_HostSetRead([&](U64 Addr, U32 n, void* p) {
    aMemReads.push_back({Addr, n});
    return Copy(Seg.Addr, End, Addr, n, p) ? 0 : -1;
  });
  TEST_HostSetProgRead([&](U64 Addr, U32 n, void* p) {
    ++NumProgReads;
    return Copy(ImgLo, ImgHi, Addr, n, p) ? (int)n : -1;
  });
  struct ANSWER {
    int r;
    INST_INFO Info;
    std::vector<READ> aReads; // entry 3's, for the record
    int NumProg;              // entry 4's, for the record
    int TextSize;
    std::string sText;
  };
  auto Decode = [&](U64 Addr) {
    ANSWER a = {};
    aMemReads.clear();
    NumProgReads = 0;
    a.r = API.pfInstInfo(CORE_MODE_THUMB, Addr, &a.Info);
    a.aReads = aMemReads;
    a.NumProg = NumProgReads;
    a.sText = TEST_InstText(Addr, &a.TextSize);
    return a;
  };
  std::map<U64, ANSWER> Without; // no image: entry 3 alone
  for (U64 Addr = Seg.Addr; Addr < End + 4; Addr += 2) {
    const ANSWER& w = Without[Addr] = Decode(Addr);
    for (const READ& r : w.aReads) { // nothing past the instruction is asked of entry 3
      EXPECT_LE(r.first + r.second, Addr + std::max<U32>(w.Info.Size, 2)) << std::hex << Addr;
    }
  }
  // The halfwords a decode takes in one read: the 16 bytes before it and the 4 from it.
  auto Check = [&](U64 Addr) {
    SCOPED_TRACE(::testing::Message() << std::hex << Addr << " image " << ImgLo << "-" << ImgHi);
    const ANSWER& w = Without.at(Addr);
    const ANSWER a = Decode(Addr);
    EXPECT_EQ(a.r, w.r);
    EXPECT_EQ(0, memcmp(&a.Info, &w.Info, sizeof(INST_INFO)));
    EXPECT_EQ(a.TextSize, w.TextSize);
    EXPECT_EQ(a.sText, w.sText);
    const U64 Lo = Addr - std::min<U64>(Addr, 16);
    if (Lo < ImgLo || Addr + 4 > ImgHi) {
      EXPECT_EQ(a.aReads, w.aReads);
      return;
    }
    EXPECT_EQ(a.NumProg, 1);
    for (const READ& r : a.aReads) { // only the IT search's reads below the window are left
      EXPECT_LE(r.first + r.second, Lo);
      EXPECT_NE(std::find(w.aReads.begin(), w.aReads.end(), r), w.aReads.end());
    }
  };
  ImgLo = Seg.Addr, ImgHi = End;
  int NumWide = 0, NumIt = 0;
  for (U64 Addr = Seg.Addr; Addr < End + 4; Addr += 2) {
    Check(Addr);
    const ANSWER& w = Without.at(Addr);
    if (w.sText.rfind("it", 0) == 0) ++NumIt;
    if (w.TextSize != 4 || Addr + 4 >= End || NumWide++ >= 8) continue;
    // Images that end inside this instruction, and start a little before it.
    for (U64 Cut : {Addr + 2, Addr + 4}) {
      ImgLo = Addr - std::min<U64>(Addr - Seg.Addr, 8), ImgHi = Cut;
      for (U64 a = std::max<U64>(Seg.Addr, Addr - 20); a <= Addr + 4; a += 2) {
        Check(a);
      }
    }
    ImgLo = Seg.Addr, ImgHi = End;
  }
  EXPECT_GE(NumIt, 10);
  EXPECT_GE(NumWide, 8);
  TEST_HostSetProgRead(nullptr);
  TEST_HostReadFromElf(Code);
}

// Arbitrary program bytes: every halfword decodes to a record of 2 or 4 bytes, and every text
// ends within the capacity given.
TEST(ArmDecode, ArbitraryBytesStayWithinBounds) {
  TEST_ELF Elf;
  TEST_ELF::SEGMENT Seg{0x1000, std::vector<U8>(8192)};
  U32 x = 0x12345678u; // xorshift: the same bytes on every run
  for (U8& b : Seg.Data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = (U8)x;
  }
  Elf.aSegments.push_back(Seg);
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  TEST_HostReadFromElf(Elf);
  TEST_HostSetSymbols({{0x1000, std::string(300, 'f')}});
  for (U32 Addr = 0x1000; Addr < 0x1000 + 8192; Addr += 2) {
    INST_INFO Info;
    int r = API.pfInstInfo(CORE_MODE_THUMB, Addr, &Info);
    if (Addr + 4 > 0x1000 + 8192) {
      continue; // a wide instruction may run past the end
    }
    ASSERT_GE(r, 0) << std::hex << Addr;
    EXPECT_TRUE(Info.Size == 2 || Info.Size == 4) << std::hex << Addr;
    for (U32 Cap : {1u, 7u, 64u}) {
      std::vector<char> ac(Cap + 1, 'x');
      EXPECT_EQ((int)Info.Size, API.pfInstText(CORE_MODE_THUMB, Addr, 0, ac.data(), Cap));
      EXPECT_LT(strlen(ac.data()), Cap) << std::hex << Addr;
      EXPECT_EQ('x', ac[Cap]);
    }
  }
}

// The records told from the encoding alone against Capstone's. The program-open analysis takes
// the first for the instructions outside IT blocks, so they must equal the second, which every
// other instruction gets, field by field.
namespace {

// Capstone opened as the plug-in opens it.
csh _Capstone() {
  static csh h = [] {
    csh hNew = 0;
    std::string sWhy;
    EXPECT_TRUE(CSDL_Load(&sWhy)) << sWhy;
    EXPECT_EQ(CS_ERR_OK,
              CSDL_Api.cs_open(CS_ARCH_ARM, (cs_mode)(CS_MODE_THUMB | CS_MODE_MCLASS), &hNew));
    CSDL_Api.cs_option(hNew, CS_OPT_DETAIL, CS_OPT_ON);
    CSDL_Api.cs_option(hNew, CS_OPT_SYNTAX, CS_OPT_SYNTAX_NOREGNAME);
    return hNew;
  }();
  return h;
}

// The Capstone record of the bytes of one instruction outside an IT block: false when
// Capstone does not decode them as one instruction of that size (the plug-in then answers
// otherwise).
bool _CapstoneRecord(const U8* ab, U32 Size, U64 Addr, INST_INFO* p) {
  const csh h = _Capstone(); // loads Capstone's table before it is read
  cs_insn* pInsn = nullptr;
  size_t n = CSDL_Api.cs_disasm(h, ab, Size, Addr, 1, &pInsn);
  const bool Valid = n == 1 && pInsn[0].size == Size;
  if (Valid) ARMREC_FromCapstone(pInsn[0], Size, (U16)(ab[0] | ab[1] << 8), false, p);
  CSDL_Api.cs_free(pInsn, n);
  return Valid;
}

// One encoding: the classifier either leaves it to Capstone or gives Capstone's record. True
// when the classifier knew it.
bool _AgreesWithCapstone(const U8* ab, U32 Size, U64 Addr) {
  INST_INFO Fast, Slow;
  memset(&Fast, 0xA5, sizeof(Fast));
  if (!ARMTHUMB_Classify(ab, Size, Addr, &Fast)) return false;
  const U32 Enc = Size == 2 ? (U32)(ab[0] | ab[1] << 8)
                            : (U32)(ab[0] | ab[1] << 8) << 16 | (U32)(ab[2] | ab[3] << 8);
  const std::string sWhere = [&] {
    char ac[64];
    snprintf(ac, sizeof(ac), "encoding %0*x at %" PRIx64, (int)(2 * Size), Enc, Addr);
    return std::string(ac);
  }();
  if (!_CapstoneRecord(ab, Size, Addr, &Slow)) {
    ADD_FAILURE() << sWhere << ": Capstone does not decode it";
    return true;
  }
  EXPECT_EQ(Slow.Mode, Fast.Mode) << sWhere;
  EXPECT_EQ(Slow.Size, Fast.Size) << sWhere;
  EXPECT_EQ(Slow.Flags, Fast.Flags) << sWhere;
  EXPECT_EQ(Slow.AccessAddr, Fast.AccessAddr) << sWhere;
  EXPECT_EQ(Slow.StackAdjust, Fast.StackAdjust) << sWhere;
  return true;
}

// Addresses that change an answer: literal alignment (bit 1) and targets that wrap.
constexpr U64 _aAddr[] = {0x1000, 0x1002, 0xFFFFFFF0, 0x2};

// The bytes at an address of the code image, false when it holds not all of them.
bool _ImageBytes(const TEST_ELF& Elf, U64 Addr, U32 Size, U8* ab) {
  for (const TEST_ELF::SEGMENT& s : Elf.aSegments) {
    if (Addr >= s.Addr && Addr + Size <= s.Addr + s.Data.size()) {
      memcpy(ab, s.Data.data() + (Addr - s.Addr), Size);
      return true;
    }
  }
  return false;
}

// Every instruction of the program's listing outside IT blocks: the classifier's record equals
// Capstone's and what objdump's text says of it. The number the classifier knew.
int _WalkProgram(const std::string& sElf) {
  SCOPED_TRACE(sElf);
  const TEST_ELF Image = _CodeImage(sElf);
  int ItLeft = 0, NumKnown = 0;
  for (const OD_LINE& L : _Objdump(sElf, "", false)) {
    if (!L.aWords.empty() || L.sMnemonic[0] == '.') {
      ItLeft = 0;
      continue;
    }
    const bool InIt = ItLeft > 0;
    ItLeft = InIt ? ItLeft - 1 : 0;
    if (L.sMnemonic.size() >= 2 && L.sMnemonic.size() <= 5 && _StartsWith(L.sMnemonic, "it")) {
      ItLeft = (int)L.sMnemonic.size() - 1;
    }
    U8 ab[4];
    if (InIt || !_ImageBytes(Image, L.Addr, L.Size, ab) || !_AgreesWithCapstone(ab, L.Size, L.Addr))
      continue;
    ++NumKnown;
    INST_INFO Info;
    ARMTHUMB_Classify(ab, L.Size, L.Addr, &Info);
    const EXPECTED_INFO e = _Expected(L, false);
    const std::string sWhere = L.sMnemonic + " " + L.sOperands;
    EXPECT_EQ(e.Flags, Info.Flags) << std::hex << L.Addr << " " << sWhere;
    EXPECT_EQ(e.AccessAddr, Info.AccessAddr) << std::hex << L.Addr << " " << sWhere;
    EXPECT_EQ(e.StackAdjust, Info.StackAdjust) << std::hex << L.Addr << " " << sWhere;
  }
  return NumKnown;
}

} // namespace

// Every 16-bit encoding at addresses of either word half and near the top of memory.
TEST(ArmThumbRecord, EveryNarrowEncodingAgreesWithCapstone) {
  for (U32 Hw = 0; Hw < 0x10000; ++Hw) {
    if ((Hw >> 11) >= 0x1D) continue; // the first half of a 32-bit encoding
    const U8 ab[2] = {(U8)Hw, (U8)(Hw >> 8)};
    for (U64 Addr : _aAddr) {
      _AgreesWithCapstone(ab, 2, Addr);
    }
  }
}

// The 32-bit branches: every first halfword of the branch space with every combination of the
// second halfword's class and sign bits, and arbitrary 32-bit encodings.
TEST(ArmThumbRecord, WideEncodingsAgreeWithCapstone) {
  U32 x = 0x2545F491u; // xorshift: the same encodings on every run
  auto Next = [&x] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
  for (U32 First = 0xF000; First < 0xF800; ++First) {
    for (U32 Top = 0; Top < 32; ++Top) { // bits 15 to 11 of the second halfword
      const U32 Second = Top << 11 | (Next() & 0x7FF);
      const U8 ab[4] = {(U8)First, (U8)(First >> 8), (U8)Second, (U8)(Second >> 8)};
      _AgreesWithCapstone(ab, 4, _aAddr[Top & 3]);
    }
  }
  for (int i = 0; i < 200000; ++i) {
    const U32 First = 0xE800 + Next() % 0x1800, Second = Next() & 0xFFFF;
    const U8 ab[4] = {(U8)First, (U8)(First >> 8), (U8)Second, (U8)(Second >> 8)};
    _AgreesWithCapstone(ab, 4, 0x1000);
  }
}

// Every 32-bit first halfword with a grid of second halfwords: every value of bits 15 to 8
// (the destination or transfer register, the immediate's top bits, the branch bits) with three
// low bytes, and 256 arbitrary ones.
TEST(ArmThumbRecord, EveryWideFirstHalfwordAgreesWithCapstone) {
  U32 x = 0x6A09E667u; // xorshift: the same encodings on every run
  auto Next = [&x] { return x ^= x << 13, x ^= x >> 17, x ^= x << 5; };
  for (U32 First = 0xE800; First < 0x10000; ++First) {
    std::vector<U32> aSecond;
    for (U32 Top = 0; Top < 256; ++Top) {
      for (U32 Low : {0x00u, 0xFFu, Next() & 0xFF})
        aSecond.push_back(Top << 8 | Low);
    }
    for (int i = 0; i < 256; ++i)
      aSecond.push_back(Next() & 0xFFFF);
    for (U32 Second : aSecond) {
      const U8 ab[4] = {(U8)First, (U8)(First >> 8), (U8)Second, (U8)(Second >> 8)};
      _AgreesWithCapstone(ab, 4, _aAddr[Second & 3]);
    }
  }
}

// Every instruction of every fixture, and of the programs TAVIO_ARM_RECORD_ELF names (a list
// separated by ':', for a large subject).
TEST(ArmThumbRecord, EveryFixtureInstructionAgreesWithCapstoneAndObjdump) {
  std::vector<std::string> asElf = _Fixtures();
  if (const char* s = getenv("TAVIO_ARM_RECORD_ELF")) {
    for (const std::string& sPath : _Split(s, ':')) {
      if (!sPath.empty()) asElf.push_back(sPath);
    }
  }
  for (const std::string& sElf : asElf) {
    const int NumKnown = _WalkProgram(sElf);
    EXPECT_GT(NumKnown, 0) << sElf;
    printf("%s: %d instructions known from the encoding\n", sElf.c_str(), NumKnown);
  }
}
