// Shared set-up of the ELF parser tests: message capture, fixture paths, running real tools,
// and a walk over every query that reads the file image.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types.h"
#include "elf/elfp.h"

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
// Standard output of a shell command.
std::string RunTool(const std::string& Command);
// True when no slot of the file table holds a file.
bool NoSlotTaken();
// Calls every query of sections, segments, relocations and symbols and touches the first and
// last byte of every extent the parser hands out, so that the sanitizers see any read outside
// the image.
void ExerciseQueries(ELF_FILE* pFile);
