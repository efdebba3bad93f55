// The assembler-source writer over the Cortex-M firmware fixtures: every export assembles
// again with arm-none-eabi-as, links at the original section addresses with arm-none-eabi-ld
// and gives each exported section's bytes as arm-none-eabi-objcopy shows them in the original.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <elf.h>

#include <QRegularExpression>
#include <QString>

#include "core/sysvar.h"
#include "device/CDASM.h"
#include "device/CDASM_priv.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_tool.h"

namespace {

std::vector<std::string> g_aMessage; // messages of the writer

void _OnMessage(const char* sText, int) {
  g_aMessage.push_back(sText);
}

std::string _Read(const std::string& sPath) {
  std::ifstream In(sPath, std::ios::binary);
  std::stringstream s;
  s << In.rdbuf();
  return s.str();
}

// Accepted differences between a section of the original and of the assembled export.
struct DIFF_ROW {
  const char* sFixture; // ELF file name
  const char* sSection; // section name
  const char* sReason;  // why the bytes differ
};
// None at present: every exported section of every fixture assembles to its original bytes.
const std::vector<DIFF_ROW> s_aAccepted = {};

bool _Accepted(const std::string& sFixture, const std::string& sSection) {
  for (const DIFF_ROW& r : s_aAccepted) {
    if (sFixture == r.sFixture && sSection == r.sSection) return true;
  }
  return false;
}

class DasmExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    SYSVAR_Reset();
    g_aMessage.clear();
    DASM::SetHooks(_OnMessage, nullptr);
  }
  void TearDown() override {
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    SYSVAR_Reset();
    DASM::SetHooks(nullptr, nullptr);
  }
  // Opens the fixture with the core plug-in and exports it whole; the text.
  std::string Export(const std::string& sPath, U32 Flags = 0, I32 Align = 4, U32 Version = 10203) {
    ELF_FILE* pFile = TEST_OpenProgram(sPath, true);
    if (pFile == nullptr) return std::string();
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    const DASM_OPTIONS Options = {Flags, Align, Version};
    CDASM* p = nullptr;
    EXPECT_EQ(DASM::Create(pFile, sPath.c_str(), &Options, &p), 0);
    if (p == nullptr) return std::string();
    const char* sText = nullptr;
    EXPECT_EQ(DASM::Export(p, "/tmp/out.asm", &sText), 0);
    std::string s = sText ? sText : "";
    DASM::Destroy(p);
    return s;
  }
};

// Exportable sections of the original: name, address (as the writer takes them).
std::map<std::string, U64> _Sections(const std::string& sElf) {
  std::map<std::string, U64> m;
  std::istringstream In(TEST_RunTool("arm-none-eabi-readelf -S -W " + sElf));
  for (std::string s; std::getline(In, s);) {
    std::istringstream Row(s.substr(s.find(']') == std::string::npos ? s.size() : s.find(']') + 1));
    std::string sName, sType, sAddr, sOff, sSize, sEs, sFlags;
    Row >> sName >> sType >> sAddr >> sOff >> sSize >> sEs >> sFlags;
    if (sType == "PROGBITS" && sFlags.find('A') != std::string::npos &&
        std::stoull(sSize, nullptr, 16) != 0) {
      m[sName] = std::stoull(sAddr, nullptr, 16);
    }
  }
  return m;
}

// Symbol values of the original by name, for names the export references but does not define.
std::map<std::string, std::string> _NmValues(const std::string& sElf) {
  std::map<std::string, std::string> m;
  std::istringstream In(TEST_RunTool("arm-none-eabi-nm " + sElf));
  for (std::string s; std::getline(In, s);) {
    std::istringstream Row(s);
    std::string sValue, sType, sName;
    if (Row >> sValue >> sType >> sName) m.emplace(sName, sValue);
  }
  return m;
}

// The assembler's options for the architecture and floating-point unit the program was built
// for, as its build attributes name them (the assembler fills alignment gaps with the
// architecture's own no-operation, and takes VFP instructions only for a named unit).
std::string _AsOptions(const std::string& sElf) {
  const std::string s = TEST_RunTool("arm-none-eabi-readelf -A " + sElf);
  const auto Has = [&s](const std::string& Line) {
    return s.find(Line + "\n") != std::string::npos;
  };
  std::string sArch = "armv7-m";
  for (const auto& [sTag, sName] : {std::pair<const char*, const char*>{"v6S-M", "armv6s-m"},
                                    {"v6-M", "armv6-m"},
                                    {"v7E-M", "armv7e-m"}}) {
    if (Has(std::string("  Tag_CPU_arch: ") + sTag)) {
      sArch = sName;
      break;
    }
  }
  std::string sOptions = "-march=" + sArch;
  const bool SingleOnly = Has("  Tag_ABI_HardFP_use: SP only");
  for (const auto& [sTag, sSingle, sDouble] :
       {std::tuple<const char*, const char*, const char*>{"VFPv4-D16", "fpv4-sp-d16", "vfpv4-d16"},
        {"FPv5/FP-D16 for ARMv8", "fpv5-sp-d16", "fpv5-d16"}}) {
    if (Has(std::string("  Tag_FP_arch: ") + sTag))
      sOptions += std::string(" -mfpu=") + (SingleOnly ? sSingle : sDouble);
  }
  return sOptions;
}

// Links the assembled export (sBase.o) at the original section addresses and compares each
// exported section's bytes with the original's, bar the accepted rows; false when it does not
// link.
bool _LinkAndCompare(const std::string& sElf, const std::string& sFixture,
                     const std::string& sBase) {
  int Status = 0;
  const std::map<std::string, U64> Sections = _Sections(sElf);
  std::string sLd = "arm-none-eabi-ld -e 0 -o " + sBase + ".out " + sBase + ".o";
  for (const auto& [sName, Addr] : Sections) {
    char ac[64];
    snprintf(ac, sizeof(ac), "0x%llx", (unsigned long long)Addr);
    sLd += " --section-start=" + sName + "=" + ac;
  }
  // Symbols outside the exported sections (.bss variables, linker symbols) keep their values.
  const std::map<std::string, std::string> Values = _NmValues(sElf);
  std::istringstream Undef(TEST_RunTool("arm-none-eabi-nm -u " + sBase + ".o"));
  for (std::string s; std::getline(Undef, s);) {
    std::istringstream Row(s);
    std::string sU, sName;
    Row >> sU >> sName;
    auto It = Values.find(sName);
    if (It != Values.end()) sLd += " --defsym=" + sName + "=0x" + It->second;
  }
  const std::string sLdOut = TEST_RunTool(sLd + " 2>&1", &Status);
  if (Status != 0) {
    ADD_FAILURE() << sLdOut;
    return false;
  }
  for (const auto& [sName, Addr] : Sections) {
    TEST_RunTool("arm-none-eabi-objcopy -O binary -j " + sName + " " + sElf + " " + sBase +
                 ".orig.bin");
    TEST_RunTool("arm-none-eabi-objcopy -O binary -j " + sName + " " + sBase + ".out " + sBase +
                 ".new.bin");
    const std::string a = _Read(sBase + ".orig.bin");
    const std::string b = _Read(sBase + ".new.bin");
    if (_Accepted(sFixture, sName)) continue;
    size_t First = 0;
    while (First < std::min(a.size(), b.size()) && a[First] == b[First])
      First++;
    EXPECT_FALSE(a.empty()) << sName;
    EXPECT_TRUE(a == b) << sName << " differs from offset 0x" << std::hex << First << " (address 0x"
                        << Addr + First << "), sizes " << a.size() << " " << b.size();
  }
  return true;
}

// The Cortex-M programs of the simulator's folder and of its export folder (dasm/).
std::vector<std::string> _Fixtures() {
  std::vector<std::string> a;
  for (const std::string sSub : {"", "dasm/"}) {
    const std::string sDir = TEST_FirmwarePath(sSub);
    DIR* d = opendir(sDir.c_str());
    for (dirent* e; d && (e = readdir(d));) {
      const std::string s = e->d_name;
      if (s.size() > 4 && s.compare(s.size() - 4, 4, ".elf") == 0) a.push_back(sSub + s);
    }
    if (d) closedir(d);
  }
  std::sort(a.begin(), a.end());
  return a;
}

} // namespace

// Each fixture's export assembles, links at the original addresses and gives the original bytes
// of every exported section, bar the rows of the table above.
TEST_F(DasmExportTest, RoundTripOfEveryFixture) {
  const std::string sTmp = std::string(TEST_TMP_DIR) + "/dasm_roundtrip";
  TEST_RunTool("mkdir -p " + sTmp);
  const std::vector<std::string> aFixture = _Fixtures();
  ASSERT_GT(aFixture.size(), 10u);
  size_t NumLinked = 0;
  for (const std::string& sFixture : aFixture) {
    SCOPED_TRACE(sFixture);
    const std::string sElf = TEST_FirmwarePath(sFixture);
    std::string sBase = sTmp + "/" + sFixture.substr(0, sFixture.size() - 4);
    std::replace(sBase.begin() + (long)sTmp.size() + 1, sBase.end(), '/', '_');
    g_aMessage.clear();
    const std::string sText = Export(sElf);
    TearDown();
    SetUp();
    if (sText.empty()) {
      ADD_FAILURE() << "no text";
      continue;
    }
    EXPECT_TRUE(g_aMessage.empty()) << g_aMessage.front();
    std::ofstream(sBase + ".s") << sText;
    int Status = 0;
    const std::string sAs = TEST_RunTool("arm-none-eabi-as " + _AsOptions(sElf) + " -o " + sBase +
                                             ".o " + sBase + ".s 2>&1",
                                         &Status);
    if (Status != 0) {
      ADD_FAILURE() << sAs;
      continue;
    }
    if (_LinkAndCompare(sElf, sFixture, sBase)) NumLinked++;
  }
  EXPECT_EQ(NumLinked, aFixture.size());
}

// The switch tables, the movw/movt pair and the vector table of the tables fixture are written
// through labels; the header names the options, the producer and the sections.
TEST_F(DasmExportTest, TablesAndAddressesAreSymbolic) {
  const std::string sText = Export(TEST_FirmwarePath("dasm/tables_m3_O2.elf"));
  EXPECT_TRUE(g_aMessage.empty()) << g_aMessage.front();
  const struct {
    const char* sPattern; // a regular expression one line of the text matches
    const char* sWhy;     // what it shows
  } aRow[] = {
      {R"(^    tbb +\[pc, r0\]$)", "the table branch"},
      {R"(^    \.byte +\(_t_small_\d+ - _t_small_\d+ - 4\) / 2$)",
       "a TBB entry as a label expression"},
      {R"(^    \.byte +0x00$)", "the TBB table's alignment byte stays a plain byte"},
      {R"(^    \.hword +\(_t_large_\d+ - _t_large_\d+ - 4\) / 2$)", "a TBH entry"},
      {R"(^    movw +r0, #:lower16:t_table$)", "movw of the table's address"},
      {R"(^    movt +r0, #:upper16:t_table$)", "movt of the table's address"},
      {R"(^    \.word Reset_Handler$)", "a vector through its handler's label"},
      {R"(^    \.type t_small, %function$)", "a function's type directive"},
      {R"(^    \.thumb_func$)", "Thumb functions"},
      {R"(^    \.section "\.text", "ax", %progbits$)", "the code section's directive"},
      {R"(^    \.section "\.data", "aw", %progbits$)", "the data section's directive"},
      {R"(^\*       Callers: main$)", "the callers of a function"},
      {R"(^    \.type t_table, %object$)", "a data object"},
      {R"(^    \.size t_table, 24$)", "its size"},
      {R"(^\*            Disassembly export, generated by Tavio V1\.2c           \*$)", "version"},
      {R"(^\*                          Tavio, by Korvan                          \*$)", "maker"},
      {R"(^    Maximum Function Alignment:           4$)", "value column (longest name + 27)"},
      {R"(^    \.text           0x00000000 0x[0-9A-F]{8} AX$)", "the sections table"},
      {R"(^    \.syntax unified$)", "unified syntax"},
  };
  for (const auto& r : aRow) {
    const QRegularExpression Re(r.sPattern, QRegularExpression::MultilineOption);
    EXPECT_TRUE(Re.match(QString::fromStdString(sText)).hasMatch()) << r.sWhy << ": " << r.sPattern;
  }
  // The vector table is printed whole: one word per entry of sim_vectors (0xC0 bytes).
  const size_t From = sText.find("Object Vectors");
  const size_t To = sText.find("Function", From);
  ASSERT_NE(From, std::string::npos);
  size_t NumWords = 0;
  for (size_t At = From; (At = sText.find("    .word ", At)) < To; At++)
    NumWords++;
  EXPECT_EQ(NumWords, 0xC0u / 4);
  // Every line fits the line bound and every one is ASCII.
  std::istringstream In(sText);
  for (std::string s; std::getline(In, s);) {
    EXPECT_LE(s.size(), 1023u);
    EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x80; }));
  }
}

// Bad arguments fail without a text; a context without the core plug-in's byte order fails.
TEST_F(DasmExportTest, MissingArgumentsAndProgramInformation) {
  CDASM* p = reinterpret_cast<CDASM*>(1);
  const DASM_OPTIONS Options = {0, 4, 0};
  EXPECT_EQ(DASM::Create(nullptr, "x", &Options, &p), -1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DASM::Create(nullptr, "x", &Options, nullptr), -1);
  const char* sText = nullptr;
  EXPECT_EQ(DASM::Export(nullptr, "x", &sText), -1);
  // The program without the core plug-in: no byte order, so no size information.
  ELF_FILE* pFile = TEST_OpenProgram(TEST_FirmwarePath("basic_m3_O2.elf"), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(DASM::Create(pFile, "x", &Options, &p), -1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(g_aMessage,
            (std::vector<std::string>{"failed to obtain ELF file byte order information",
                                      "invalid program size info"}));
}

// Header texts by option, and labels of names that repeat: a table of option sets and the
// lines each export must hold.
TEST_F(DasmExportTest, OptionsAndRepeatedNames) {
  const struct {
    const char* sFixture; // program
    U32 Flags;            // DASM_OPTIONS
    I32 Align;
    U32 Version;
    std::vector<const char*> aLine; // regular expressions of lines the text holds
  } aCase[] = {
      {"basic_m3_O2.elf",
       0,
       DASM_ALIGN_DEFAULT,
       12300,
       {R"(Tavio V1\.23  {11}\*$)", R"(^    Maximum Function Alignment: +Default$)",
        R"(^    Remove NOPs at end of function: +No$)", R"(^    \.balign 16$)"}},
      {"basic_m3_O2.elf",
       DASM_FLAG_REMOVE_NOPS | DASM_FLAG_DEMANGLE,
       3,
       0,
       {R"(Tavio V0\.0  {11}\*$)", R"(^    Maximum Function Alignment: +None$)",
        R"(^    Remove NOPs at end of function: +Yes$)", R"(^    Demangle symbol names: +Yes$)"}},
      // Two statics "count" in one section: each gets a label of its own.
      {"values_m3_O0.elf", 0, 4, 0, {R"(^count_2:$)", R"(^count_2_\d+:$)"}},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sFixture);
    const std::string sText = Export(TEST_FirmwarePath(c.sFixture), c.Flags, c.Align, c.Version);
    TearDown();
    SetUp();
    for (const char* sLine : c.aLine) {
      const QRegularExpression Re(sLine, QRegularExpression::MultilineOption);
      EXPECT_TRUE(Re.match(QString::fromStdString(sText)).hasMatch()) << sLine;
    }
  }
}

// One line of the export per kind of item, on a program assembled here from dasm_edge.s (with
// and without its ".vectors" section) and dasm_edge_b.s: the lines each option set must hold and
// must not hold; the export assembles again and, with the NOPs kept, links to the same bytes.
TEST_F(DasmExportTest, ItemLinesOfAnAssembledProgram) {
  const std::string sDir = std::string(TEST_TMP_DIR) + "/dasm_edge";
  TEST_RunTool("mkdir -p " + sDir);
  const std::string sSource = std::string(TEST_SOURCE_DIR) + "/tests/device/dasm_edge.s";
  const std::string sSourceB = std::string(TEST_SOURCE_DIR) + "/tests/device/dasm_edge_b.s";
  const struct {
    const char* sCase;
    const char* sDefs; // assembler options
    U32 Flags;
    I32 Align;
    std::vector<const char*> aHas;    // regular expressions some line matches
    std::vector<const char*> aHasNot; // regular expressions no line matches
  } aCase[] = {
      {"vectors, NOPs kept, natural alignment",
       "",
       0,
       DASM_ALIGN_DEFAULT,
       {R"(^    \.section "\.vectors", "a", %progbits$)",
        R"(^    \.word 0x20001000$)",
        R"(^    \.word f_nops$)",
        R"(^    \.word 0x0$)",
        R"(^    \.word f_align$)",
        R"(^    nop\n    nop\n\n)",
        R"(^    \.balign 8\n    \.type f_align, %function$)",
        R"(^    movs\s+r0, #3$)",
        R"(^\*       RO Data $)",
        R"(^    \.word\s+0x04030201\n    \.byte\s+0x05$)",
        R"(^    \.size obj6, 6\nobj6:\n    \.word\s+0x04030201\n    \.hword\s+0x0605$)",
        R"(^init_\d+:$)",
        R"(^init_\d+_\d+:$)",
        R"(^f_targets:$)",
        R"(^    beq(\.n)?\s+_f_targets_1\n    cmp\s+r0, #1\n    beq(\.n)?\s+_f_targets_2\n    b(\.n)?\s+_f_targets_3$)",
        R"(^_f_targets_1:\n    movs.*\n_f_targets_2:\n    adds.*\n_f_targets_3:\n    bx\s+lr$)",
        R"(^\*       Function f_tail\n(\*.*\n)*\*       Note:    Tail optimized - Keep with code following\n)",
        R"(^\*/\n    \.thumb_func\n    \.type f_next, %function$)",
        R"(^    adr\s+r0, _f_adr_pool_1\n    ldrd\s+r2, r3, \[r0\]$)",
        R"(^_f_adr_pool_1:\n    \.word\s+0x11223344\n    \.word\s+0x55667788\n    \.pool$)",
        R"(^    \.byte\s+0x01\n    \.hword\s+0x0302\n    \.hword\s+0x0504$)",
        R"(^    Maximum Function Alignment: {16}\S+$)",
        R"(^    Export whole file: {25}Yes$)"},
       {R"(\.balign \d+\n    \.type f_next)"}},
      {"no vectors, trailing NOPs removed, alignment capped at 4",
       "--defsym NOVEC=1",
       DASM_FLAG_REMOVE_NOPS,
       4,
       {R"(^    \.balign 4\n    \.type f_align, %function$)", R"(^    movs\s+r0, #3$)",
        R"(^    bx\s+lr\n\n/\*+\n\*\n\*       Function f_align$)", R"(^    \.hword\s+0x0605$)",
        R"(^init_\d+:$)", R"(^init_\d+_\d+:$)", R"(^f_targets:$)",
        R"(^    beq(\.n)?\s+_f_targets_1\n    cmp\s+r0, #1\n    beq(\.n)?\s+_f_targets_2\n    b(\.n)?\s+_f_targets_3$)",
        R"(^_f_targets_1:\n    movs.*\n_f_targets_2:\n    adds.*\n_f_targets_3:\n    bx\s+lr$)",
        R"(^\*       Function f_tail\n(\*.*\n)*\*       Note:    Tail optimized - Keep with code following\n)",
        R"(^\*/\n    \.thumb_func\n    \.type f_next, %function$)",
        R"(^    adr\s+r0, _f_adr_pool_1\n    ldrd\s+r2, r3, \[r0\]$)",
        R"(^_f_adr_pool_1:\n    \.word\s+0x11223344\n    \.word\s+0x55667788\n    \.pool$)",
        R"(^    \.byte\s+0x01\n    \.hword\s+0x0302\n    \.hword\s+0x0504$)",
        R"(^    Maximum Function Alignment: {16}\S+$)", R"(^    Export whole file: {25}Yes$)"},
       {R"(\.vectors)", R"(^    nop)", R"(^    \.balign 8$)"}},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sCase);
    const std::string sBase = sDir + "/" + (c.sDefs[0] ? "novec" : "vec");
    int Status = 0;
    const std::string sBuild = TEST_RunTool(
        "arm-none-eabi-as -march=armv7-m " + std::string(c.sDefs) + " -o " + sBase + ".o " +
            sSource + " && arm-none-eabi-as -march=armv7-m -o " + sBase + "_b.o " + sSourceB +
            " && arm-none-eabi-ld -e f_nops --section-start=.vectors=0 -Ttext=0x100"
            " --section-start=.rodata=0x400 --section-start=.odd_bytes_section20=0x501"
            " -Tdata=0x20000000 -o " +
            sBase + ".elf " + sBase + ".o " + sBase + "_b.o 2>&1",
        &Status);
    ASSERT_EQ(Status, 0) << sBuild;
    g_aMessage.clear();
    const std::string sText = Export(sBase + ".elf", c.Flags, c.Align);
    TearDown();
    SetUp();
    EXPECT_TRUE(g_aMessage.empty()) << g_aMessage.front();
    const QString Text = QString::fromStdString(sText);
    for (const char* s : c.aHas) {
      EXPECT_TRUE(QRegularExpression(s, QRegularExpression::MultilineOption).match(Text).hasMatch())
          << s << "\n"
          << sText;
    }
    for (const char* s : c.aHasNot) {
      EXPECT_FALSE(
          QRegularExpression(s, QRegularExpression::MultilineOption).match(Text).hasMatch())
          << s;
    }
    std::ofstream(sBase + ".export.s") << sText;
    const std::string sAs = TEST_RunTool("arm-none-eabi-as -march=armv7-m -o " + sBase +
                                             ".export.o " + sBase + ".export.s 2>&1",
                                         &Status);
    ASSERT_EQ(Status, 0) << sAs;
    // Without NOP removal it links to the program's own bytes.
    if (!(c.Flags & DASM_FLAG_REMOVE_NOPS)) {
      EXPECT_TRUE(_LinkAndCompare(sBase + ".elf", "dasm_edge", sBase + ".export"));
    }
  }
}
