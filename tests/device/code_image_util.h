// Helpers of the tests over firmware: the code image of a program file as loading a program
// sets it, and the instructions arm-none-eabi-objdump -d lists.
#pragma once

#include <map>
#include <string>

#include "core/types.h"

struct ELF_FILE;

// Sets the code image to the program file's loadable segments; fails the test on error.
void TEST_SetCodeImage(ELF_FILE* pFile);

// One instruction of arm-none-eabi-objdump -d: size from its raw bytes, mnemonic, operands.
struct TEST_OBJDUMP_INSN {
  U32 Size;              // bytes
  std::string sMnemonic; // e.g. "ldr.w"
  std::string sOperands; // operand text with objdump's comments
};
// The instructions of the file by address; data items (".word" rows) are left out.
std::map<U64, TEST_OBJDUMP_INSN> TEST_ObjdumpInsns(const std::string& sElfPath);
