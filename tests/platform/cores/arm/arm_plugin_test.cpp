// The plug-in's exports, its table, its static core information, mapping symbols, program
// information and C base types. This program does not export the probe library, so the
// register entries meet a process without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dynlib/csdl.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

// Length of the longest instruction name Capstone knows for ARM.
U32 _LongestCapstoneName() {
  csh h = 0;
  if (!CSDL_Load(nullptr) ||
      CSDL_Api.cs_open(CS_ARCH_ARM, (cs_mode)(CS_MODE_THUMB | CS_MODE_MCLASS), &h) != CS_ERR_OK) {
    return 0;
  }
  size_t Max = 0;
  for (unsigned Id = 1; Id < ARM_INS_ENDING; ++Id) {
    const char* s = CSDL_Api.cs_insn_name(h, Id);
    Max = std::max(Max, s ? strlen(s) : 0);
  }
  CSDL_Api.cs_close(&h);
  return (U32)Max;
}

} // namespace

namespace {

// The entries the plug-in offers; the others stay null until their callers exist.
constexpr int aPresent[] = {0,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 14, 17,
                            18, 20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                            33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44};

void* _Entry(const CORE_PLUGIN_API& API, int Index) {
  void* ap[sizeof(CORE_PLUGIN_API) / sizeof(void*)];
  memcpy(ap, &API, sizeof(ap));
  return ap[Index];
}

} // namespace

TEST(ArmPlugin, ExportsRefuseOtherTablesAndCores) {
  TEST_PLUGIN& p = TEST_LoadPlugin(TEST_CORE_M3);
  CORE_PLUGIN_API API;
  for (U32 Size : {0u, 344u, 352u, 359u, 361u, 368u}) {
    EXPECT_EQ(-1, p.pfGetAPI(&API, Size, TEST_CORE_M3)) << Size;
  }
  for (I32 CoreId : {0, 0x01000000, 0x04000010, 0x0E000000, 0x13000000, 0x7F000000, -1}) {
    EXPECT_EQ(-1, p.pfGetAPI(&API, sizeof(API), CoreId)) << std::hex << CoreId;
  }
  EXPECT_EQ(-1, p.pfGetAPI(nullptr, sizeof(API), TEST_CORE_M3));
  EXPECT_EQ(0, p.pfGetAPI(&API, sizeof(API), TEST_CORE_M0));
  EXPECT_EQ(0, p.pfGetAPI(&API, sizeof(API), TEST_CORE_M3));
  CORE_HOST_API Host = {};
  EXPECT_EQ(-1, p.pfSetAPI(&Host, sizeof(Host) - 8));
  EXPECT_EQ(-1, p.pfSetAPI(nullptr, sizeof(Host)));
  EXPECT_EQ(10000, p.pfGetVersion());
  EXPECT_STREQ("Cortex-M (Capstone)", p.pfGetName());
  // Initialisation and reconfiguration refuse a core id of another family.
  CORE_INIT_BLOCK Block = {};
  Block.CoreId = 0x13000000;
  EXPECT_NE(0, p.API.pfInit(&Block));
  EXPECT_NE(0, p.API.pfReconfigure(&Block));
  EXPECT_NE(0, p.API.pfInit(nullptr));
}

// The CPU register description file of each family; a buffer too small and another family
// get none.
TEST(ArmPlugin, NamesTheCpuRegisterFileOfEachFamily) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  const struct {
    U32 CoreId;        // the core asked for
    U32 Size;          // the buffer's size
    const char* sName; // the name given, or null for none
  } aCase[] = {
      {TEST_CORE_M0, 64, "cpu_armv6m.xml"},
      {TEST_CORE_M3, 64, "cpu_armv7m.xml"},
      {TEST_CORE_M3, 14, nullptr},
      {0x13000000, 64, nullptr},
  };
  for (const auto& c : aCase) {
    char ac[64] = {};
    const int r = API.pfRegFileName(c.CoreId, ac, c.Size);
    EXPECT_EQ(c.sName != nullptr ? 0 : -1, r) << std::hex << c.CoreId << " " << c.Size;
    if (c.sName != nullptr) {
      EXPECT_STREQ(c.sName, ac);
    }
  }
}

TEST(ArmPlugin, TableHoldsTheOfferedEntries) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  for (int i = 0; i < 45; ++i) {
    bool Offered = std::find(std::begin(aPresent), std::end(aPresent), i) != std::end(aPresent);
    EXPECT_EQ(Offered, _Entry(API, i) != nullptr) << "entry " << i;
  }
  // Entries that answer nothing yet leave empty texts and say so.
  char ac[64];
  memset(ac, 'x', sizeof(ac));
  EXPECT_EQ(-1, API.pfEncodingText(0, 3, ac, sizeof(ac)));
  EXPECT_EQ(-1, API.pfDasmQuery(0, nullptr));
  EXPECT_EQ(-1, API.pfProgCheck(0, nullptr));
  for (CORE_NOTIFY_FUNC* pf : API.apfNotify) {
    pf(1);
  }
  EXPECT_GE(API.pfBPTypeBits(CORE_MODE_THUMB, 0x100, 0, 0x100), 0);
}

// The vector check takes odd values (Thumb handler addresses) as vectors and even ones not.
TEST(ArmPlugin, VectorCheck) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  const struct {
    U32 Value;
    int IsVector;
  } aCase[] = {{0x08000101, 1}, {0x08000100, 0}, {0x00000001, 1}, {0x20001000, 0}, {0xFFFFFFFF, 1}};
  for (const auto& c : aCase) {
    int IsVector = -1;
    EXPECT_EQ(0, API.pfVectorCheck(c.Value, 0x08000000, &IsVector)) << std::hex << c.Value;
    EXPECT_EQ(c.IsVector, IsVector) << std::hex << c.Value;
  }
  EXPECT_NE(0, API.pfVectorCheck(0x101, 0, nullptr));
}

// The register map names the core registers (ABI names, as the test loads the plug-in) and the
// registers reachable by name; a number the core lacks gives an empty text.
TEST(ArmPlugin, RegisterNames) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  const struct {
    U64 Reg;
    const char* sName;
  } aCase[] = {{0, "r0"}, {7, "r7"}, {13, "sp"}, {15, "pc"}, {16, "xPSR"}, {22, "CONTROL"}};
  char ac[64];
  for (const auto& c : aCase) {
    EXPECT_EQ((int)strlen(c.sName), API.pfRegNameText(c.Reg, ac, sizeof(ac)));
    EXPECT_STREQ(c.sName, ac);
  }
  memset(ac, 'x', sizeof(ac));
  EXPECT_EQ(-1, API.pfRegNameText(23, ac, sizeof(ac)));
  EXPECT_STREQ("", ac);
}

TEST(ArmPlugin, CoreInformation) {
  for (I32 CoreId : {TEST_CORE_M3, TEST_CORE_M0}) {
    const CORE_PLUGIN_API& API = TEST_LoadPlugin(CoreId).API;
    CORE_INFO Info;
    memset(&Info, 0xA5, sizeof(Info));
    EXPECT_EQ(-1, API.pfGetCoreInfo(&Info, sizeof(Info) - 1));
    ASSERT_EQ(0, API.pfGetCoreInfo(&Info, sizeof(Info)));
    EXPECT_EQ(4u, Info.DefaultAddrSize);
    EXPECT_EQ(4u, Info.CodeAddrSize);
    EXPECT_EQ(23u, Info.NumRegs);
    EXPECT_EQ(4u, Info.RegSize);
    EXPECT_EQ(4u, Info.PCRegSize);
    EXPECT_EQ(4u, Info.SPRegSize);
    EXPECT_EQ(2u, Info.InstAlignment);
    EXPECT_EQ(2u, Info.MinInstLen);
    EXPECT_EQ(4u, Info.MaxInstLen);
    EXPECT_GE(Info.MaxMnemonicLen, strlen("ldmia.w"));
    EXPECT_LE(Info.MaxMnemonicLen, 32u);
    EXPECT_EQ(_LongestCapstoneName() + 4, Info.MaxMnemonicLen); // a condition and ".w"
    EXPECT_EQ((U32)YELKINSIM_REG_LAST, Info.MaxProbeRegIdx);
    EXPECT_EQ(15u, Info.MaxUnwindRegIdx);
    EXPECT_EQ(13u, Info.SPRegIdx);
    EXPECT_EQ(15u, Info.PCRegIdx);
    // Core register numbers are the probe's register indices.
    for (U32 Reg = 0; Reg < Info.NumRegs; ++Reg) {
      EXPECT_EQ((int)Reg, API.pfProbeRegIndex(Reg));
    }
    EXPECT_EQ(-1, API.pfProbeRegIndex(Info.NumRegs));
  }
}

// Vector catches and system registers differ between v7-M and v6-M; the lists need no probe.
TEST(ArmPlugin, CoreKindDecidesCatchesAndSystemRegisters) {
  struct CASE {
    I32 CoreId;
    int NumCatches;
    bool HasBasepri;
  };
  for (CASE c : {CASE{TEST_CORE_M3, 8, true}, CASE{TEST_CORE_M0, 2, false}}) {
    const CORE_PLUGIN_API& API = TEST_LoadPlugin(c.CoreId).API;
    EXPECT_EQ(c.NumCatches, API.pfGetVectorCatch(-1, nullptr));
    CORE_VECTOR_CATCH Catch;
    ASSERT_EQ(c.NumCatches, API.pfGetVectorCatch(0, &Catch));
    EXPECT_STREQ("Core reset", Catch.acName);
    ASSERT_EQ(c.NumCatches, API.pfGetVectorCatch(c.NumCatches - 1, &Catch));
    EXPECT_STREQ("Hard fault", Catch.acName);
    EXPECT_EQ(-1, API.pfGetVectorCatch(c.NumCatches, &Catch));
    EXPECT_EQ(-1, API.pfSetVectorCatch(1u << c.NumCatches));
    for (const char* sName : {"xPSR", "msp", "PSP", "PRIMASK", "CONTROL"}) {
      EXPECT_EQ(0, API.pfReadSysReg(sName, 0, nullptr)) << sName;
      EXPECT_EQ(0, API.pfWriteSysReg(sName, 0, nullptr)) << sName;
    }
    for (const char* sName : {"BASEPRI", "FAULTMASK"}) {
      EXPECT_EQ(c.HasBasepri ? 0 : -1, API.pfReadSysReg(sName, 0, nullptr)) << sName;
    }
    for (const char* sName : {"R0", "BASEPRI_X", "", "IPSR"}) {
      EXPECT_EQ(-1, API.pfReadSysReg(sName, 0, nullptr)) << sName;
    }
    EXPECT_EQ(-1, API.pfReadSysReg(nullptr, 0, nullptr));
  }
  // Reconfiguring the loaded plug-in for the other kind switches the lists.
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  CORE_INIT_BLOCK Block = {};
  Block.CoreId = TEST_CORE_M0;
  Block.Flags = TEST_DEFAULT_FLAGS;
  ASSERT_EQ(0, API.pfReconfigure(&Block));
  EXPECT_EQ(2, API.pfGetVectorCatch(-1, nullptr));
  EXPECT_EQ(-1, API.pfReadSysReg("BASEPRI", 0, nullptr));
  Block.CoreId = TEST_CORE_M3;
  ASSERT_EQ(0, API.pfReconfigure(&Block));
  EXPECT_EQ(8, API.pfGetVectorCatch(-1, nullptr));
}

// Without the probe library in the process the register entries fail after one log line.
TEST(ArmPlugin, RegisterEntriesFailWithoutProbe) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  TEST_TakeHostLog();
  U32 aIndex[2] = {0, 15};
  U64 aValue[2] = {1, 2};
  U8 aStatus[2];
  EXPECT_NE(0, API.pfReadRegs(2, aIndex, sizeof(aValue), aValue, aStatus));
  EXPECT_NE(0, API.pfWriteRegs(2, aIndex, sizeof(aValue), aValue, nullptr));
  U64 v = 0;
  EXPECT_NE(0, API.pfReadSysReg("PRIMASK", 8, &v));
  EXPECT_NE(0, API.pfSetVectorCatch(1));
  std::vector<std::string> Log = TEST_TakeHostLog();
  ASSERT_EQ(1u, Log.size());
  EXPECT_EQ(0u, Log[0].find("0: "));
}

TEST(ArmPlugin, MappingSymbols) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  char ac[8];
  EXPECT_NE(0, API.pfMapSymPrefix(ac, sizeof(ac)));
  EXPECT_STREQ("$", ac);
  struct CASE {
    const char* sName;
    int Result;
    U8 Kind;
  };
  const CASE aCase[] = {{"$t", 0, 0},    {"$a", 0, 0},  {"$d", 0, 1},   {"$d.realdata", 0, 1},
                        {"$t.x", 0, 0},  {"$x", -1, 0}, {"$tt", -1, 0}, {"$", -1, 0},
                        {"main", -1, 0}, {"t", -1, 0}};
  for (const CASE& c : aCase) {
    U8 Kind = 0xFF;
    char acText[64] = "";
    EXPECT_EQ(c.Result, API.pfMapSymCheck(c.sName, &Kind, acText, sizeof(acText))) << c.sName;
    if (c.Result == 0) {
      EXPECT_EQ(c.Kind, Kind) << c.sName;
      EXPECT_NE(0u, strlen(acText)) << c.sName;
    }
  }
  // The caller may pass no kind.
  char acText[4];
  EXPECT_EQ(0, API.pfMapSymCheck("$d", nullptr, acText, sizeof(acText)));
  EXPECT_EQ(3u, strlen(acText));
  EXPECT_EQ(-1, API.pfMapSymCheck(nullptr, nullptr, nullptr, 0));
}

// The first 52 bytes of a file; empty when it is shorter.
std::string _Header(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::string Bytes(CORE_PROG_INFO_BYTE_ORDER, '\0');
  return In.read(&Bytes[0], (std::streamsize)Bytes.size()) ? Bytes : std::string();
}

// A line's value of "readelf -h".
std::string _ReadElfField(const std::string& Path, const char* sField) {
  const std::string Cmd = "readelf -h '" + Path + "' 2>/dev/null";
  FILE* pPipe = popen(Cmd.c_str(), "r");
  std::string Out;
  char ac[256];
  while (pPipe != nullptr && fgets(ac, sizeof(ac), pPipe) != nullptr)
    Out += ac;
  if (pPipe != nullptr) pclose(pPipe);
  const size_t At = Out.find(std::string(sField) + ":");
  if (At == std::string::npos) return std::string();
  const size_t End = Out.find('\n', At);
  std::string Value = Out.substr(At + strlen(sField) + 1, End - At - strlen(sField) - 1);
  return Value.substr(Value.find_first_not_of(' '));
}

// Entries 30 and 31 on the ELF header of every firmware fixture and of this host program,
// against readelf -h: data big-endian for "big endian", instructions big-endian only without
// "BE8"; runnable for an ELF32 ARM file whose entry address has the Thumb bit.
TEST(ArmPlugin, ProgramInformationFollowsReadelf) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  std::vector<std::string> aFiles = {"/proc/self/exe"};
  for (const char* sDir : {"/elf", "/sim"}) {
    for (const auto& Entry : std::filesystem::directory_iterator(FIRMWARE_ROOT + std::string(sDir)))
      if (Entry.path().extension() == ".elf") aFiles.push_back(Entry.path().string());
  }
  int nBig = 0, nNotRunnable = 0;
  for (const std::string& File : aFiles) {
    SCOPED_TRACE(File);
    const std::string Header = _Header(File);
    ASSERT_FALSE(Header.empty());
    const bool Big = _ReadElfField(File, "Data").find("big endian") != std::string::npos;
    const bool BE8 = _ReadElfField(File, "Flags").find("BE8") != std::string::npos;
    const bool Runs = _ReadElfField(File, "Class") == "ELF32" &&
                      _ReadElfField(File, "Machine") == "ARM" &&
                      (std::stoull(_ReadElfField(File, "Entry point address"), nullptr, 16) & 1);
    U32 Data = 7, Inst = 7;
    EXPECT_EQ(0, API.pfProgInfo(CORE_PROG_INFO_BYTE_ORDER, Header.data(), &Inst, &Data));
    EXPECT_EQ(Data, Big ? 1u : 0u);
    EXPECT_EQ(Inst, Big && !BE8 ? 1u : 0u);
    EXPECT_EQ(API.pfProgCheck(CORE_PROG_INFO_BYTE_ORDER, Header.data()), Runs ? 1 : 0);
    nBig += Big;
    nNotRunnable += !Runs;
  }
  // The fixtures hold a big-endian file and files a Cortex-M core cannot run.
  EXPECT_GE(nBig, 1);
  EXPECT_GE(nNotRunnable, 2);
  // Another id or no header is no answer.
  U32 Order = 7;
  const std::string Header = _Header(aFiles[1]);
  EXPECT_EQ(-1, API.pfProgInfo(51, Header.data(), nullptr, &Order));
  EXPECT_EQ(-1, API.pfProgInfo(CORE_PROG_INFO_BYTE_ORDER, nullptr, nullptr, &Order));
  EXPECT_EQ(-1, API.pfProgInfo(CORE_PROG_INFO_BYTE_ORDER, Header.data(), nullptr, nullptr));
  EXPECT_EQ(7u, Order);
  EXPECT_EQ(-1, API.pfProgCheck(51, Header.data()));
  EXPECT_EQ(-1, API.pfProgCheck(CORE_PROG_INFO_BYTE_ORDER, nullptr));
}

namespace {

// "#define NAME VALUE" lines of the compiler's predefined macros.
std::map<std::string, U32> _Macros() {
  std::map<std::string, U32> m;
  std::ifstream File(TYPES_FIXTURE_DIR "/gcc_macros.txt");
  EXPECT_TRUE(File.good());
  std::string sDefine, sName;
  U32 Value;
  while (File >> sDefine >> sName >> Value) {
    m[sName] = Value;
  }
  return m;
}

// Object sizes of types.o as arm-none-eabi-nm -S lists them.
std::map<std::string, U32> _ObjectSizes() {
  std::map<std::string, U32> m;
  std::istringstream In(TEST_RunTool("arm-none-eabi-nm -S " TYPES_FIXTURE_DIR "/types.o"));
  std::string sAddr, sSize, sType, sName;
  while (In >> sAddr >> sSize >> sType >> sName) {
    m[sName] = (U32)std::stoul(sSize, nullptr, 16);
  }
  return m;
}

} // namespace

// Sizes and signedness against the toolchain: its predefined macros and the sizes of objects
// of a small C file (bool, enumerations).
TEST(ArmPlugin, BaseTypesMatchTheToolchain) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  std::map<std::string, U32> Macro = _Macros();
  std::map<std::string, U32> Object = _ObjectSizes();
  ASSERT_TRUE(Macro.count("__SIZEOF_INT__"));
  ASSERT_TRUE(Object.count("t_bool"));
  const bool CharSigned = Macro.count("__CHAR_UNSIGNED__") == 0;
  struct CASE {
    int Code;
    U32 Size;
    bool Signed;
  };
  const CASE aCase[] = {
      {CORE_BT_CHAR, 1, CharSigned},
      {CORE_BT_UCHAR, 1, false},
      {CORE_BT_SHORT, Macro["__SIZEOF_SHORT__"], true},
      {CORE_BT_USHORT, Macro["__SIZEOF_SHORT__"], false},
      {CORE_BT_INT, Macro["__SIZEOF_INT__"], true},
      {CORE_BT_UINT, Macro["__SIZEOF_INT__"], false},
      {CORE_BT_LONG, Macro["__SIZEOF_LONG__"], true},
      {CORE_BT_ULONG, Macro["__SIZEOF_LONG__"], false},
      {CORE_BT_LONGLONG, Macro["__SIZEOF_LONG_LONG__"], true},
      {CORE_BT_ULONGLONG, Macro["__SIZEOF_LONG_LONG__"], false},
      {CORE_BT_FLOAT, Macro["__SIZEOF_FLOAT__"], true},
      {CORE_BT_DOUBLE, Macro["__SIZEOF_DOUBLE__"], true},
      {CORE_BT_LONGDOUBLE, Macro["__SIZEOF_LONG_DOUBLE__"], true},
      {CORE_BT_BOOL, Object["t_bool"], false},
      {CORE_BT_POINTER, Macro["__SIZEOF_POINTER__"], false},
      {CORE_BT_ENUM, Object["t_enum"], false},
  };
  // Cross-check of the macro list with the objects of the same types.
  EXPECT_EQ(Macro["__SIZEOF_LONG_DOUBLE__"], Object["t_long_double"]);
  EXPECT_EQ(Macro["__SIZEOF_POINTER__"], Object["t_pointer"]);
  for (U32 Context : {0u, 1u, 2u, 0x08000000u}) { // no context changes the answer
    for (const CASE& c : aCase) {
      CORE_BASE_TYPE_DESC Desc = {};
      ASSERT_EQ(0, API.pfDescribeBaseType(Context, c.Code, &Desc)) << c.Code;
      EXPECT_EQ(c.Size, Desc.Size) << "type " << c.Code;
      EXPECT_EQ(c.Signed, Desc.IsSigned != 0) << "type " << c.Code;
      EXPECT_LT(Desc.Slot, 16u) << "type " << c.Code;
    }
  }
  CORE_BASE_TYPE_DESC Desc = {};
  EXPECT_EQ(-1, API.pfDescribeBaseType(0, CORE_BT_VOID, &Desc));
  EXPECT_EQ(-1, API.pfDescribeBaseType(0, 17, &Desc));
  EXPECT_EQ(-1, API.pfDescribeBaseType(0, -1, &Desc));
  EXPECT_EQ(-1, API.pfDescribeBaseType(0, CORE_BT_INT, nullptr));
}

// Loading the plug-in and initialising it needs no decoder; the first decode loads Capstone.
// Without it (here a file of that name that is no library, found first on the library path of a
// fresh process) decoding fails and one log line says why.
TEST(ArmPlugin, DecodingWithoutCapstoneFailsWithOneLogLine) {
  TEST_BROKEN_LIB Broken("libcapstone.so.4");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
        TEST_TakeHostLog();
        INST_INFO Info;
        const int First = API.pfInstInfo(CORE_MODE_THUMB, 0x100, &Info);
        const int Second = API.pfInstInfo(CORE_MODE_THUMB, 0x102, &Info);
        const std::vector<std::string> Log = TEST_TakeHostLog();
        for (const std::string& s : Log)
          fprintf(stderr, "log: %s\n", s.c_str());
        exit(First < 0 && Second < 0 && Log.size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "log: .*CorePluginARM: cannot open the Capstone decoder: cannot load libcapstone\\.so\\.4: "
      "/tmp/tavio_brokenlib\\.[^/]*/libcapstone\\.so\\.4: ");
}

namespace {

// The first Count words of a section as "readelf -x" dumps them (little-endian words).
std::vector<U32> _SectionWords(const std::string& Path, const char* sSection, size_t Count) {
  std::istringstream In(TEST_RunTool("readelf -x " + std::string(sSection) + " '" + Path + "'"));
  std::vector<U32> aWord;
  std::string sLine;
  while (std::getline(In, sLine) && aWord.size() < Count) {
    std::istringstream f(sLine);
    std::string sAddr, sGroup;
    if (!(f >> sAddr) || sAddr.rfind("0x", 0) != 0) continue;
    for (int g = 0; g < 4 && f >> sGroup && sGroup.size() == 8 && aWord.size() < Count; g++) {
      U32 w = 0;
      for (int b = 0; b < 4; b++)
        w |= (U32)std::stoul(sGroup.substr(2 * b, 2), nullptr, 16) << (8 * b);
      aWord.push_back(w);
    }
  }
  return aWord;
}

} // namespace

// Entry 44 on every function of a fixture against the vector table readelf dumps: a handler is
// a function an entry after the first points at (Thumb bit cleared), entries read to the end of
// the section, at most 256; with only part of the table readable, the entries up to the first
// unreadable one count.
TEST(ArmPlugin, ExceptionHandlersAreTheVectorTableEntries) {
  const CORE_PLUGIN_API& API = TEST_LoadPlugin(TEST_CORE_M3).API;
  ASSERT_NE(API.pfIsExceptionHandler, nullptr);
  const std::string Path = FIRMWARE_ROOT "/sim/basic_m3_O0.elf";
  const TEST_ELF Elf = TEST_ReadElf(Path);
  ASSERT_FALSE(Elf.aSegments.empty());
  ASSERT_EQ(Elf.aSegments[0].Addr, 0u); // the vector table starts the flash image
  // .text holds the vector table at 0: 0x79c bytes, so 256 entries are read.
  const std::vector<U32> aWord = _SectionWords(Path, ".text", 256);
  ASSERT_EQ(aWord.size(), 256u);
  TEST_HostSetSectionRange([](U64 Addr, U64* pStart, U64* pEnd) {
    if (Addr >= 0x79c) return -1;
    *pStart = 0;
    *pEnd = 0x79c;
    return 0;
  });
  const std::map<U32, std::string> Funcs = TEST_TextSymbols(Path);
  ASSERT_GT(Funcs.size(), 5u);
  const struct {
    size_t Readable; // bytes of the image the host reads
    size_t Entries;  // entries that count
  } aCase[] = {{SIZE_MAX, 256}, {100, 25}, {6, 1}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.Readable);
    TEST_ELF Part = Elf;
    if (c.Readable != SIZE_MAX) Part.aSegments[0].Data.resize(c.Readable);
    TEST_HostReadFromElf(Part);
    int Handlers = 0;
    for (const auto& [Addr, Name] : Funcs) {
      bool Expected = false;
      for (size_t i = 1; i < c.Entries; i++)
        Expected = Expected || (aWord[i] & ~1u) == Addr;
      U8 Is = 7;
      ASSERT_EQ(0, API.pfIsExceptionHandler(Addr, 0, &Is)) << Name;
      EXPECT_EQ(Is, Expected ? 1 : 0) << Name;
      Handlers += Is;
    }
    if (c.Entries == 256) {
      EXPECT_GE(Handlers, 3); // Reset_Handler, NMI_Handler, HardFault_Handler
    } else if (c.Entries == 1) {
      EXPECT_EQ(Handlers, 0);
    }
  }
  // A table whose entry i points at 0x1000 + 2 i: each entry counts at its own position only.
  TEST_ELF Table;
  Table.aSegments.push_back({0, std::vector<U8>(1024)});
  for (U32 i = 0; i < 256; i++) {
    const U32 w = (0x1000 + 2 * i) | 1;
    memcpy(Table.aSegments[0].Data.data() + 4 * i, &w, 4);
  }
  const struct {
    U64 SectionEnd;  // end of the section holding the table
    size_t Readable; // bytes the host reads
    U32 Entries;     // entries that count
  } aTable[] = {{1024, 1024, 256}, {4096, 1024, 256}, {40, 1024, 10}, {42, 1024, 10},
                {1024, 41, 10},    {1024, 4, 1},      {4, 1024, 1}};
  for (const auto& c : aTable) {
    SCOPED_TRACE(c.SectionEnd);
    SCOPED_TRACE(c.Readable);
    TEST_ELF Part = Table;
    Part.aSegments[0].Data.resize(c.Readable);
    TEST_HostReadFromElf(Part);
    TEST_HostSetSectionRange([&c](U64, U64* pStart, U64* pEnd) {
      *pStart = 0;
      *pEnd = c.SectionEnd;
      return 0;
    });
    for (U32 i = 0; i < 257; i++) {
      U8 Is = 7;
      ASSERT_EQ(0, API.pfIsExceptionHandler(0x1000 + 2 * i, 0, &Is));
      EXPECT_EQ(Is, i >= 1 && i < c.Entries ? 1 : 0) << i;
    }
  }
  U8 Is = 7;
  TEST_HostSetSectionRange([](U64, U64*, U64*) { return -1; });
  EXPECT_EQ(-1, API.pfIsExceptionHandler(0x100, 0x800, &Is)); // no section holds the table
  EXPECT_EQ(-1, API.pfIsExceptionHandler(0x100, 0, nullptr));
  TEST_HostSetSectionRange(nullptr);
}
