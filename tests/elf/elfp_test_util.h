// Shared set-up of the ELF parser tests: message capture, fixture paths, running real tools,
// and a walk over every query that reads the file image.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "elf/elfp.h"
#include "tests/support/test_tool.h"

// One message as the parser sent it.
struct TEST_MSG {
  I32 Code;                      // ELF_MSG::Code
  U32 Flags;                     // ELF_MSG::Flags
  std::string Text;              // ELF_MSG::sText, "" for none
  std::vector<std::string> Args; // ELF_MSG::apArgs in use
};

// Captures the parser's messages and closes what a test leaves open. A test fails when a
// message is left that it did not take (TakeMsgs, or clearing s_Msgs after looking at it).
class CElfpTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Takes every message so far.
  std::vector<TEST_MSG> TakeMsgs();
  static std::vector<TEST_MSG> s_Msgs;
  // Information lines (the loader's timing and statistics lines): kept apart, nobody must take
  // them.
  static std::vector<std::string> s_Infos;
};

std::string HostFixture(const char* sName);
std::string FirmwareFixture(const char* sName);
// True when no slot of the file table holds a file.
bool NoSlotTaken();
// Calls every query of sections, segments, relocations and symbols and touches the first and
// last byte of every extent the parser hands out, so that the sanitizers see any read outside
// the image.
void ExerciseQueries(ELF_FILE* pFile);
// Calls Visit with the handle of every DIE the loader lists: global variables, functions,
// inlined instances and types, in that order.
void ForEachListedDie(ELF_FILE* pFile, const std::function<void(U64 Handle)>& Visit);
// Two location descriptions compared field by field up to NumPieces (the records' padding is
// not part of a description).
bool SameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b);

// One section as readelf -SW lists it (section 0 left out).
struct RE_SECTION {
  U32 Index;         // section index
  std::string Name;  // name
  std::string Type;  // type text ("PROGBITS", "NOBITS", ...)
  U64 Addr;          // sh_addr
  U64 Offset;        // sh_offset
  U64 Size;          // sh_size
  std::string Flags; // flag letters ("AX", "WA", ...)
};
std::vector<RE_SECTION> ReadelfSections(const std::string& Path);

// One program header as readelf -lW lists it.
struct RE_SEGMENT {
  std::string Type; // "LOAD", "NOTE", ...
  U64 Offset;       // p_offset
  U64 VAddr;        // p_vaddr
  U64 PAddr;        // p_paddr
  U64 FileSize;     // p_filesz
  U64 MemSize;      // p_memsz
};
std::vector<RE_SEGMENT> ReadelfSegments(const std::string& Path);

// One symbol as readelf -sW lists it (the ".symtab" table), by its index.
struct RE_SYMBOL {
  U32 Index;        // symbol index
  U64 Value;        // st_value
  U64 Size;         // st_size
  std::string Type; // "FUNC", "OBJECT", "SECTION", ...
  std::string Name; // name, "" for none
};
std::vector<RE_SYMBOL> ReadelfSymbols(const std::string& Path);
