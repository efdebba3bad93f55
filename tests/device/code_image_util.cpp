// The code image and objdump helpers of the firmware tests.
#include "code_image_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <elf.h>

#include "core/codeimg.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "tests/platform/probe/probe_test_util.h"

// Turns an ELF file into the code image and keeps at most one open program in a file-level
// pointer, which the parser's hook hands out through _GetProgram. Opening closes the previous
// program, installs the hook and then sets the image. The instruction cache is filled from that
// image, so the image has to be set before TEST_InitArmCore runs.
void TEST_SetCodeImage(ELF_FILE* pFile) {
  std::vector<CODEIMG_SEGMENT> a;
  for (U32 i = 0; i < ELFP_GetNumSegments(pFile); i++) {
    if (ELFP_GetSegmentType(pFile, i) != PT_LOAD) continue;
    CODEIMG_SEGMENT s = {};
    // The two addresses differ for initialised data that is stored in flash but runs in RAM.
    s.LoadAddr = ELFP_GetSegmentPAddr(pFile, i);
    s.Addr = ELFP_GetSegmentVAddr(pFile, i);
    s.FileSize = ELFP_GetSegmentFileSize(pFile, i);
    s.Size = ELFP_GetSegmentMemSize(pFile, i);
    s.Machine = EM_ARM;
    s.Class = ELFCLASS32;
    s.pData = ELFP_GetSegmentData(pFile, i);
    a.push_back(s);
  }
  ASSERT_EQ(CODEIMG_SetSegments((U32)a.size(), a.data()), 0);
}

namespace {

ELF_FILE* _pProgram = nullptr;
ELF_FILE* _GetProgram() {
  return _pProgram;
}
ELFP_PROGRAM_FILE_FUNC* _pfDbProgram = nullptr; // the symbol database's hook, while ours is set

} // namespace

ELF_FILE* TEST_OpenProgram(const std::string& sPath, bool LoadDebugInfo) {
  // Closing first keeps line order safe: with our hook still set, the swap below would save
  // _GetProgram as the hook to restore.
  TEST_CloseProgram();
  _pProgram = ELFP_Open(sPath.c_str(), LoadDebugInfo);
  EXPECT_NE(_pProgram, nullptr) << sPath;
  if (_pProgram == nullptr) return nullptr;
  _pfDbProgram = ELFP_SetProgramFileFunc(&_GetProgram);
  TEST_SetCodeImage(_pProgram);
  return _pProgram;
}

void TEST_CloseProgram() {
  if (_pProgram == nullptr) return;
  // The old hook returns before the file closes, so the parser is never handed a closed program.
  ELFP_SetProgramFileFunc(_pfDbProgram);
  ELFP_Close(_pProgram);
  _pProgram = nullptr;
  CODEIMG_Clear();
}

std::map<U64, TEST_OBJDUMP_INSN> TEST_ObjdumpInsns(const std::string& sElfPath) {
  std::map<U64, TEST_OBJDUMP_INSN> m;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d " + sElfPath));
  const QRegularExpression Line(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(\S+)\s*(.*)$)");
  for (std::string s; std::getline(In, s);) {
    const QRegularExpressionMatch x = Line.match(QString::fromStdString(s));
    if (!x.hasMatch() || x.captured(3).startsWith('.')) continue; // data items
    // Two hex digits make a byte: "f8d3 2004" becomes "f8d32004", 8 digits, so Size is 4.
    const QString Raw = x.captured(2).remove(' ');
    m[x.captured(1).toULongLong(nullptr, 16)] = {(U32)Raw.size() / 2, x.captured(3).toStdString(),
                                                 x.captured(4).toStdString()};
  }
  return m;
}

void TEST_InitArmCore(const char* sPluginPath) {
  CORE_INIT_BLOCK b;
  memset(&b, 0, sizeof(b));
  b.CoreId = 0x03000030;
  b.Flags = CORE_INIT_FLAG_ABI_REG_NAMES | CORE_INIT_FLAG_ALWAYS;
  snprintf(b.acPath, sizeof(b.acPath), "%s", sPluginPath);
  // A failed assertion returns here, leaving the cache unfilled.
  ASSERT_EQ(Core::Init(&b), 0);
  Core::UpdateInstCache(false);
}
