// Helpers of the probe library tests: a connected session on a simulated device, programs
// loaded from ARM ELF files, their symbols, and the error lines the library wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/types.h"
#include "platform/probe/yelkin_probe.h"
#include "tests/support/test_tool.h"

// A loaded ARM program: its loadable bytes by physical address, and its symbols.
struct TEST_ELF {
  struct SEGMENT {
    U32 Addr;             // load (physical) address
    std::vector<U8> Data; // file bytes
  };
  std::vector<SEGMENT> aSegments;
  std::map<std::string, U32> Symbols; // name to value (Thumb bit cleared for functions)
  U32 Entry;
};

// Reads an ELF32 little-endian ARM executable; fails the test on error.
TEST_ELF TEST_ReadElf(const std::string& sPath);
std::string TEST_FirmwarePath(const std::string& sName);
U32 TEST_Sym(const TEST_ELF& Elf, const std::string& sName);

// Selects the device, opens and connects unthrottled; the core is halted at reset.
void TEST_Connect(const char* sDevice);
// Programs the ELF through the download bracket and resets the core.
void TEST_Load(const TEST_ELF& Elf);
// TEST_Connect + TEST_Load of a firmware file; returns the ELF.
TEST_ELF TEST_Start(const char* sDevice, const std::string& sFirmware);

// Runs until the core halts (polling IsHalted); false after 20 s of host time.
bool TEST_WaitHalted();
// GoEx(MaxInsts) and wait.
bool TEST_RunAndWait(U32 MaxInsts = 0xFFFFFFFFu);

U32 TEST_Reg(U32 Index);
void TEST_SetReg(U32 Index, U32 Value);
U32 TEST_Read32(U32 Addr);
YELKINSIM_HALT_INFO TEST_HaltInfo();
U64 TEST_Cycles();

// Error and warning lines written by the library since the last TEST_TakeErrors.
std::vector<std::string> TEST_TakeErrors();
std::vector<std::string> TEST_TakeWarnings();

// Thumb encodings for code the tests write into memory: MOVS Rd, #Imm; BKPT #Imm; B . .
inline U16 TEST_ThumbMovs(U32 Rd, U32 Imm) {
  return (U16)(0x2000 | (Rd << 8) | Imm);
}
inline U16 TEST_ThumbBkpt(U32 Imm) {
  return (U16)(0xBE00 | Imm);
}
inline U16 TEST_ThumbBranchToSelf() {
  return 0xE7FE;
}

// One instruction as arm-none-eabi-objdump -d prints it.
struct TEST_INSN {
  U32 Addr;              // address
  std::string sFunc;     // function symbol it belongs to
  std::string sMnemonic; // mnemonic, e.g. "strb" or "itte"
  std::string sOperands; // operand text
};
std::vector<TEST_INSN> TEST_Disassemble(const std::string& sElfPath);

// While it lives, the library path of the processes started from here (the fresh process of a
// death test among them) leads first to a folder holding a file named sLib that is no library,
// so that loading sLib fails there. Restores the variable and removes the folder at the end.
class TEST_BROKEN_LIB {
public:
  explicit TEST_BROKEN_LIB(const std::string& sLib);
  ~TEST_BROKEN_LIB();

private:
  std::string m_sDir;  // the folder
  std::string m_sFile; // the file in it
  bool m_HadPath;      // LD_LIBRARY_PATH was set before
  std::string m_sPath; // its value then
};
