// Helpers of the tests over firmware: the code image of a program file as loading a program
// sets it, the program of a session, and the instructions
// arm-none-eabi-objdump -d lists.
#pragma once

#include <map>
#include <string>

#include "core/types.h"

struct ELF_FILE;

// Sets the code image to the program file's loadable segments; fails the test on error.
void TEST_SetCodeImage(ELF_FILE* pFile);

// The program as a session has it loaded: the file opened, handed out by the parser's
// program-file hook and set as the code image. Null (test failed) when it cannot be opened.
// TEST_CloseProgram undoes all three; it does nothing without an open program.
ELF_FILE* TEST_OpenProgram(const std::string& sPath, bool LoadDebugInfo);
void TEST_CloseProgram();

// Starts the core support module with the ARM plug-in at sPluginPath for a Cortex-M3 with ABI
// register names, and fills the instruction cache from the code image; fails the test on error.
// Core::ClearInstCache and Core::Deinit undo it.
void TEST_InitArmCore(const char* sPluginPath);

// One instruction of arm-none-eabi-objdump -d: size from its raw bytes, mnemonic, operands.
struct TEST_OBJDUMP_INSN {
  U32 Size;              // bytes
  std::string sMnemonic; // e.g. "ldr.w"
  std::string sOperands; // operand text with objdump's comments
};
// The instructions of the file by address; data items (".word" rows) are left out.
std::map<U64, TEST_OBJDUMP_INSN> TEST_ObjdumpInsns(const std::string& sElfPath);
