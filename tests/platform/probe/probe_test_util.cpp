/*
 * Supports the probe tests from firmware file to halted core: it parses ELF32 files into segments
 * and symbols, opens a session on a simulated device, programs the segments and waits for halts.
 * TEST_Start chains the reading, connecting and loading; small wrappers then read registers,
 * memory, halt cause and cycles and record a test failure when a call fails. Error and warning
 * lines gather in two lists under one lock until a test takes them. The objdump parser and the
 * broken-library helper work without a session.
 */
#include "tests/platform/probe/probe_test_util.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

std::mutex g_LinesLock;
std::vector<std::string> g_Errors;
std::vector<std::string> g_Warnings;

void _OnError(const char* s) {
  std::lock_guard<std::mutex> Lock(g_LinesLock);
  g_Errors.push_back(s);
}

void _OnWarn(const char* s) {
  std::lock_guard<std::mutex> Lock(g_LinesLock);
  g_Warnings.push_back(s);
}

// Copies a T out of the file bytes with memcpy, so Off needs no alignment. A read past the end
// records a test failure and gives an all-zero T, with which the caller carries on.
template <typename T> T _At(const std::vector<U8>& a, size_t Off) {
  T v;
  if (Off + sizeof(T) > a.size()) {
    ADD_FAILURE() << "ELF read outside the file at " << Off;
    memset(&v, 0, sizeof(v));
    return v;
  }
  memcpy(&v, a.data() + Off, sizeof(T));
  return v;
}

void _ReadSegments(const std::vector<U8>& a, const Elf32_Ehdr& Eh, TEST_ELF* pElf) {
  for (U32 i = 0; i < Eh.e_phnum; ++i) {
    Elf32_Phdr Ph = _At<Elf32_Phdr>(a, Eh.e_phoff + (size_t)i * Eh.e_phentsize);
    // A segment without file bytes, such as one holding only zero-initialised data, has nothing to
    // program.
    if (Ph.p_type != PT_LOAD || Ph.p_filesz == 0 || Ph.p_offset + Ph.p_filesz > a.size()) {
      continue;
    }
    TEST_ELF::SEGMENT Seg;
    // The physical address is where the bytes are stored: initialised variables may run in RAM,
    // yet their start values are programmed into flash.
    Seg.Addr = Ph.p_paddr;
    Seg.Data.assign(a.begin() + Ph.p_offset, a.begin() + Ph.p_offset + Ph.p_filesz);
    pElf->aSegments.push_back(Seg);
  }
}

void _ReadSymbols(const std::vector<U8>& a, const Elf32_Ehdr& Eh, TEST_ELF* pElf) {
  for (U32 i = 0; i < Eh.e_shnum; ++i) {
    Elf32_Shdr Sh = _At<Elf32_Shdr>(a, Eh.e_shoff + (size_t)i * Eh.e_shentsize);
    if (Sh.sh_type != SHT_SYMTAB) {
      continue;
    }
    // For a symbol table, sh_link is the index of the section holding its names.
    Elf32_Shdr Str = _At<Elf32_Shdr>(a, Eh.e_shoff + (size_t)Sh.sh_link * Eh.e_shentsize);
    for (U32 Off = 0; Off + sizeof(Elf32_Sym) <= Sh.sh_size; Off += sizeof(Elf32_Sym)) {
      Elf32_Sym Sym = _At<Elf32_Sym>(a, Sh.sh_offset + Off);
      if (Sym.st_name == 0 || Str.sh_offset + Sym.st_name >= a.size()) {
        continue;
      }
      std::string sName(reinterpret_cast<const char*>(a.data() + Str.sh_offset + Sym.st_name));
      // Only function values carry the Thumb bit, so 0x101 becomes 0x100; a variable may really
      // lie at an odd address and keeps its value.
      U32 Value = ELF32_ST_TYPE(Sym.st_info) == STT_FUNC ? (Sym.st_value & ~1u) : Sym.st_value;
      // emplace keeps the first symbol of a name, so later ones, such as static functions of other
      // source files, are ignored.
      pElf->Symbols.emplace(sName, Value);
    }
  }
}

} // namespace

std::string TEST_FirmwarePath(const std::string& sName) {
  return std::string(TAVIO_FIRMWARE_DIR "/") + sName;
}

TEST_ELF TEST_ReadElf(const std::string& sPath) {
  TEST_ELF Elf;
  std::ifstream File(sPath, std::ios::binary);
  std::vector<U8> a((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
  EXPECT_GE(a.size(), sizeof(Elf32_Ehdr)) << sPath;
  // A file that cannot be opened reads as empty and ends here, before the header is used.
  if (a.size() < sizeof(Elf32_Ehdr)) {
    return Elf;
  }
  Elf32_Ehdr Eh = _At<Elf32_Ehdr>(a, 0);
  EXPECT_EQ(0, memcmp(Eh.e_ident, ELFMAG, SELFMAG));
  EXPECT_EQ(EM_ARM, Eh.e_machine);
  Elf.Entry = Eh.e_entry;
  _ReadSegments(a, Eh, &Elf);
  _ReadSymbols(a, Eh, &Elf);
  return Elf;
}

U32 TEST_Sym(const TEST_ELF& Elf, const std::string& sName) {
  auto It = Elf.Symbols.find(sName);
  EXPECT_NE(It, Elf.Symbols.end()) << sName;
  // An unknown name gives 0 after the recorded failure, so the caller continues with that address.
  return It == Elf.Symbols.end() ? 0 : It->second;
}

void TEST_Connect(const char* sDevice) {
  YELKINARM_SetErrorOutHandler(_OnError);
  YELKINARM_SetWarnOutHandler(_OnWarn);
  YELKINARM_Close();
  // Drops lines left by an earlier session or written while closing it, so that a test sees just
  // its own.
  TEST_TakeErrors();
  TEST_TakeWarnings();
  char acErr[256];
  ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr))) << acErr;
  ASSERT_EQ(0,
            YELKINARM_ExecCommand((std::string("device=") + sDevice).c_str(), acErr, sizeof(acErr)))
      << acErr;
  ASSERT_EQ(nullptr, YELKINARM_Open());
  ASSERT_EQ(0, YELKINARM_Connect());
  ASSERT_EQ(1, YELKINARM_IsConnected());
}

void TEST_Load(const TEST_ELF& Elf) {
  ASSERT_EQ(0, YELKINARM_Halt());
  ASSERT_EQ(0, YELKINARM_BeginDownload(0));
  int Total = 0;
  for (const TEST_ELF::SEGMENT& Seg : Elf.aSegments) {
    int n = YELKINARM_WriteMemEx(Seg.Addr, (U32)Seg.Data.size(), Seg.Data.data(), 0);
    ASSERT_EQ((int)Seg.Data.size(), n);
    Total += n;
  }
  // EndDownload must report the sum of the sizes written since BeginDownload.
  ASSERT_EQ(Total, YELKINARM_EndDownload());
  ASSERT_EQ(0, YELKINARM_Reset());
}

TEST_ELF TEST_Start(const char* sDevice, const std::string& sFirmware) {
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath(sFirmware));
  TEST_Connect(sDevice);
  TEST_Load(Elf);
  return Elf;
}

bool TEST_WaitHalted() {
  auto Start = std::chrono::steady_clock::now();
  // Only 0 means still running. Any other answer ends the loop, and the final comparison with 1
  // turns an error value into false.
  while (YELKINARM_IsHalted() == 0) {
    if (std::chrono::steady_clock::now() - Start > std::chrono::seconds(20)) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return YELKINARM_IsHalted() == 1;
}

bool TEST_RunAndWait(U32 MaxInsts) {
  // When GoEx refuses to start, the wait is skipped and the result is false.
  return YELKINARM_GoEx(MaxInsts, 0) == 0 && TEST_WaitHalted();
}

U32 TEST_Reg(U32 Index) {
  U64 v = 0;
  // Preset to a failing value, so a call that leaves the status untouched does not pass for
  // success.
  U8 Status = 1;
  EXPECT_EQ(0, YELKINSIM_ReadRegs(&Index, &v, &Status, 1));
  EXPECT_EQ(0, Status) << "register " << Index;
  return (U32)v;
}

void TEST_SetReg(U32 Index, U32 Value) {
  U64 v = Value;
  U8 Status = 1;
  EXPECT_EQ(0, YELKINSIM_WriteRegs(&Index, &v, &Status, 1));
  EXPECT_EQ(0, Status);
}

U32 TEST_Read32(U32 Addr) {
  U32 v = 0;
  U8 Status = 1;
  EXPECT_EQ(1, YELKINARM_ReadMemU32(Addr, 1, &v, &Status)) << std::hex << Addr;
  return v;
}

YELKINSIM_HALT_INFO TEST_HaltInfo() {
  YELKINSIM_HALT_INFO Info;
  memset(&Info, 0, sizeof(Info));
  EXPECT_EQ(0, YELKINSIM_GetHaltInfo(&Info));
  return Info;
}

U64 TEST_Cycles() {
  U64 c = 0;
  EXPECT_EQ(0, YELKINSIM_GetCycles(&c));
  return c;
}

std::vector<std::string> TEST_TakeErrors() {
  std::lock_guard<std::mutex> Lock(g_LinesLock);
  std::vector<std::string> a;
  a.swap(g_Errors);
  return a;
}

std::vector<std::string> TEST_TakeWarnings() {
  std::lock_guard<std::mutex> Lock(g_LinesLock);
  std::vector<std::string> a;
  a.swap(g_Warnings);
  return a;
}

// Lines "   addr:\thex \tmnemonic\toperands" under "<func>:" headers; data words are skipped.
std::vector<TEST_INSN> TEST_Disassemble(const std::string& sElfPath) {
  std::vector<TEST_INSN> a;
  std::string sOut = TEST_RunTool("arm-none-eabi-objdump -d --no-show-raw-insn " + sElfPath);
  std::string sFunc;
  size_t Pos = 0;
  while (Pos < sOut.size()) {
    size_t End = sOut.find('\n', Pos);
    // Output that ends without a newline still yields its last line.
    std::string sLine = sOut.substr(Pos, End == std::string::npos ? std::string::npos : End - Pos);
    Pos = End == std::string::npos ? sOut.size() : End + 1;
    size_t Lt = sLine.find(" <");
    // For "00000100 <main>:" the bracket is found at 8 and the length is 16, so the name is the 4
    // characters from index 10. A branch target in an operand also has " <" but does not end in
    // ">:".
    if (Lt != std::string::npos && sLine.size() > 2 &&
        sLine.compare(sLine.size() - 2, 2, ">:") == 0) {
      sFunc = sLine.substr(Lt + 2, sLine.size() - Lt - 4);
      continue;
    }
    unsigned Addr;
    char acMnemonic[32];
    int Used = 0;
    // %n stores the characters consumed and is not counted in the result, hence 2. Used then marks
    // where the operands begin. A mnemonic starting with a dot is a data directive such as .word.
    if (sscanf(sLine.c_str(), " %x:\t%31s%n", &Addr, acMnemonic, &Used) != 2 ||
        acMnemonic[0] == '.') {
      continue;
    }
    std::string sOps = sLine.substr((size_t)Used);
    size_t b = sOps.find_first_not_of(" \t");
    // An instruction without operands finds no text; substr would throw at npos.
    a.push_back({Addr, sFunc, acMnemonic, b == std::string::npos ? "" : sOps.substr(b)});
  }
  return a;
}

TEST_BROKEN_LIB::TEST_BROKEN_LIB(const std::string& sLib) {
  // A writable array, because mkdtemp replaces the X's in place.
  char acDir[] = "/tmp/tavio_brokenlib.XXXXXX";
  m_sDir = mkdtemp(acDir) ? acDir : std::string();
  EXPECT_FALSE(m_sDir.empty());
  m_sFile = m_sDir + "/" + sLib;
  std::ofstream(m_sFile) << "not a library\n";
  const char* sOld = getenv("LD_LIBRARY_PATH");
  // Unset and empty are told apart, so that the destructor restores exactly the state found here.
  m_HadPath = sOld != nullptr;
  m_sPath = sOld ? sOld : "";
  setenv("LD_LIBRARY_PATH", m_sDir.c_str(), 1);
}

TEST_BROKEN_LIB::~TEST_BROKEN_LIB() {
  if (m_HadPath) {
    setenv("LD_LIBRARY_PATH", m_sPath.c_str(), 1);
  } else {
    unsetenv("LD_LIBRARY_PATH");
  }
  // The file goes first, as rmdir removes only an empty folder.
  std::remove(m_sFile.c_str());
  rmdir(m_sDir.c_str());
}
