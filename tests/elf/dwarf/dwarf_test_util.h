// Shared set-up of the DWARF library tests: a library handle on a file opened by the parser,
// the messages the library reported (with their argument texts), and a walk over every DIE.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/types.h"
#include "elf/dwarf/dwarf.h"
#include "elf/elfp.h"

// One library report as the parser forwarded it.
struct DWARF_TEST_MSG {
  I32 Code;                      // library code
  std::string Operation;         // reporting operation
  std::vector<std::string> Args; // argument texts
};

// A test fails when a report is left that it did not take (Msgs, TakeMsgs, or clearing s_Msgs
// after looking at it).
class CDwarfTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the file with its debug information and takes the library handle the open set up:
  // DWARF_RES_OK with it; DWARF_RES_NO_ENTRY when the file holds no DWARF debug information
  // (code 7 reported), else DWARF_RES_ERROR. The handle goes with the file.
  I32 Init(const std::string& Path);
  // Takes the reports of a code so far (they count as expected).
  std::vector<DWARF_TEST_MSG> Msgs(I32 Code);
  // Takes every report so far.
  std::vector<DWARF_TEST_MSG> TakeMsgs();

  ELF_FILE* m_pFile = nullptr;
  DWARF_DEBUG* m_pDebug = nullptr;
  static std::vector<DWARF_TEST_MSG> s_Msgs;
};

// What a walk over every DIE of ".debug_info" met.
struct DWARF_WALK {
  U64 NumUnits = 0; // compile units made current
  U64 NumDies = 0;  // DIEs read
  U64 NumAttrs = 0; // attributes decoded
  I32 Failures = 0; // unit loads, DIE reads and decodes that failed
};
// Walks every unit depth first by first child and next sibling and decodes every attribute;
// calls Visit (when given) with every DIE.
DWARF_WALK WalkAllDies(DWARF_DEBUG* pDebug, const std::function<void(DWARF_DIE*)>& Visit = {});
// The DIE at an offset of ".debug_info" (null when none), through dwarf_offdie_b.
DWARF_DIE* DieAt(DWARF_DEBUG* pDebug, U64 Offset);
// The path of a committed fixture of tests/fixtures/dwarf.
std::string DwarfFixture(const char* sName);
