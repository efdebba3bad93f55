// DWARF library set-up: section scan on real files, files without parts of their debug
// information (sections removed and added with objcopy), the ".debug_str" reader and the two
// reporting routines.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unistd.h>

#include "../elfp_test_util.h"
#include "dwarf_test_util.h"
#include "elf/elfmsg.h"
#include "elf/elfp_priv.h"

namespace {

// A report names its code: a bare number does not convert to one.
static_assert(!std::is_invocable_v<decltype(_dwarf_report_error), DWARF_DEBUG*, DWARF_ERROR*, int,
                                   const char*, I32>,
              "codes only by name");
static_assert(!std::is_invocable_v<decltype(_dwarf_report_error_args), DWARF_DEBUG*, int,
                                   const char*, I32, const char*, const char*, const char*>,
              "codes only by name");
static_assert(
    !std::is_invocable_v<decltype(_dwarf_report_lib_error), DWARF_ERROR*, int, const char*, I32>,
    "codes only by name");

class DwarfDebugTest : public CDwarfTest {};

// A copy of a fixture changed by objcopy with the given options; "" when objcopy failed.
std::string ObjcopyCopy(const std::string& Path, const std::string& Options,
                        const std::string& Name) {
  std::string Out = TEST_ScratchPath("tavio_dwarf_" + Name);
  std::string Cmd = "objcopy " + Options + " '" + Path + "' '" + Out + "' 2>/dev/null";
  return std::system(Cmd.c_str()) == 0 ? Out : "";
}

struct SETUP_CASE {
  std::string Path;
  I32 PointerSize;
  bool BigEndian;
};

TEST_F(DwarfDebugTest, SetsUpOnRealFilesWithTheirSizesAndByteOrder) {
  const SETUP_CASE aCases[] = {
      {HostFixture("c_dwarf4"), 8, false},
      {HostFixture("c_dwarf64"), 8, false},
      {DwarfFixture("clang_dwarf5_o2"), 8, false},
      {FirmwareFixture("thumb_le_dw5.elf"), 4, false},
      {FirmwareFixture("thumb_be_dw4.elf"), 4, true},
  };
  for (const SETUP_CASE& c : aCases) {
    SCOPED_TRACE(c.Path);
    ASSERT_EQ(Init(c.Path), DWARF_RES_OK);
    EXPECT_EQ(m_pDebug->Mode, DWARF_MODE_READ);
    EXPECT_EQ(m_pDebug->PointerSize, c.PointerSize);
    EXPECT_EQ(m_pDebug->OffsetSize, c.PointerSize);
    EXPECT_EQ(m_pDebug->pfRead, c.BigEndian ? _dwarf_read_be_at : _dwarf_read_le_at);
    EXPECT_EQ(m_pDebug->SectionCount, ELFP_GetNumSections(m_pFile));
    // Every debug section id names the parser's section of that name, with its bytes.
    for (I32 Id = 0; Id < DWARF_NUM_SECT_IDS; ++Id) {
      const DWARF_SECTION* pSection = _dwarf_get_section(m_pDebug, Id);
      I32 Index = ELFP_FindSection(m_pFile, ELFP_GetDebugSectionName(Id));
      if (Id >= DWARF_SECT_SYMTAB && Id <= DWARF_SECT_NOTE_IAR) Index = -1;
      ASSERT_EQ(pSection != nullptr, Index >= 0) << ELFP_GetDebugSectionName(Id);
      if (pSection == nullptr) continue;
      EXPECT_EQ(pSection->pData, ELFP_GetSectionData(m_pFile, Index));
      EXPECT_EQ(pSection->Size, ELFP_GetSectionSize(m_pFile, Index));
    }
    EXPECT_EQ(m_pDebug->pInfoSection, _dwarf_get_section(m_pDebug, DWARF_SECT_DEBUG_INFO));
    EXPECT_EQ(m_pDebug->StringTableSize, _dwarf_get_section(m_pDebug, DWARF_SECT_DEBUG_STR)->Size);
    EXPECT_EQ(m_pDebug->FrameRuleTableSize, 515);
    EXPECT_EQ(m_pDebug->FrameCfaColumn, 1436);
    EXPECT_TRUE(s_Msgs.empty());
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfDebugTest, FileWithoutAbbreviationsOrInfoHasNoDebugInformation) {
  for (const char* sSection : {".debug_abbrev", ".debug_info"}) {
    SCOPED_TRACE(sSection);
    std::string Path = ObjcopyCopy(HostFixture("c_dwarf5"),
                                   std::string("--remove-section ") + sSection, "no_section");
    ASSERT_FALSE(Path.empty());
    EXPECT_EQ(Init(Path), DWARF_RES_NO_ENTRY);
    EXPECT_EQ(m_pDebug, nullptr);
    // The library's report, then the debug loader's; the file stays open without a handle.
    ASSERT_EQ(s_Msgs.size(), 2u);
    EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_NO_DEBUG_INFO);
    EXPECT_EQ(s_Msgs[1].Code, ELFP_MSG_DWARF_INIT_FAILED);
    EXPECT_TRUE(_ELFP_IsFileOpen(m_pFile));
    TakeMsgs();
    TearDown();
    SetUp();
  }
  TakeMsgs();
}

TEST_F(DwarfDebugTest, FileWithoutStringSectionReportsItOnceAndSetsUp) {
  std::string Path = ObjcopyCopy(HostFixture("c_dwarf5"), "--remove-section .debug_str", "nostr");
  ASSERT_FALSE(Path.empty());
  ASSERT_EQ(Init(Path), DWARF_RES_OK);
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_NO_SECTION);
  EXPECT_EQ(s_Msgs[0].Args, std::vector<std::string>{".debug_str"});
  EXPECT_EQ(m_pDebug->pStringTable, nullptr);
  // The DIEs are all there; only the texts in ".debug_str" are not.
  DWARF_WALK Walk = WalkAllDies(m_pDebug);
  EXPECT_EQ(Walk.NumUnits, 3u);
  EXPECT_EQ(Walk.Failures, 0);
  TakeMsgs();
}

TEST_F(DwarfDebugTest, SplitAndUnknownDebugSectionsAreReportedAndNotRead) {
  // .debug_pubnames and .debug_pubtypes are standard (DWARF 2 to 4): not read, not reported.
  std::string Data = TEST_ScratchPath("tavio_dwarf_section_data");
  ASSERT_EQ(std::system(("printf 'abcd' > '" + Data + "'").c_str()), 0);
  std::string Path = ObjcopyCopy(
      HostFixture("c_dwarf4"),
      "--add-section .debug_info.dwo=" + Data + " --add-section .debug_pubnames=" + Data +
          " --add-section .debug_pubtypes=" + Data + " --add-section .debug_infox=" + Data +
          " --add-section .debug_pubnamesx=" + Data,
      "split");
  ASSERT_FALSE(Path.empty());
  ASSERT_EQ(Init(Path), DWARF_RES_OK);
  {
    std::vector<DWARF_TEST_MSG> Reports = Msgs(DWARF_ERR_SPLIT_DWARF);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].Args, std::vector<std::string>{".debug_info.dwo"});
  }
  std::vector<std::string> Unknown;
  for (const DWARF_TEST_MSG& m : Msgs(DWARF_ERR_UNKNOWN_SECTION)) {
    ASSERT_EQ(m.Args.size(), 1u);
    Unknown.push_back(m.Args[0]);
  }
  std::sort(Unknown.begin(), Unknown.end());
  EXPECT_EQ(Unknown, (std::vector<std::string>{".debug_infox", ".debug_pubnamesx"}));
  // ".debug_info" is still the real one.
  EXPECT_EQ(strcmp(m_pDebug->pInfoSection->sName, ".debug_info"), 0);
  EXPECT_EQ(WalkAllDies(m_pDebug).Failures, 0);
  TakeMsgs();
}

struct GETSTR_CASE {
  I64 Delta; // offset relative to the section size; Offset used when Absolute
  bool Absolute;
  I32 Result;
  I32 Code; // reported code, 0 for none
};

TEST_F(DwarfDebugTest, GetStrBoundsItsOffset) {
  ASSERT_EQ(Init(HostFixture("c_dwarf4")), DWARF_RES_OK);
  const I64 Size = (I64)m_pDebug->StringTableSize;
  const GETSTR_CASE aCases[] = {
      {0, true, DWARF_RES_OK, 0},
      {0, false, DWARF_RES_NO_ENTRY, DWARF_ERR_NO_ENTRY},
      {1, false, DWARF_RES_ERROR, DWARF_ERR_ARGUMENT},
      {-1, true, DWARF_RES_ERROR, DWARF_ERR_ARGUMENT},
  };
  for (const GETSTR_CASE& c : aCases) {
    s_Msgs.clear();
    I32 Offset = (I32)(c.Absolute ? c.Delta : Size + c.Delta);
    SCOPED_TRACE(Offset);
    const char* sText = nullptr;
    U64 Length = 0;
    EXPECT_EQ(dwarf_get_str(m_pDebug, Offset, &sText, &Length), c.Result);
    if (c.Code == 0) {
      EXPECT_TRUE(s_Msgs.empty());
      EXPECT_EQ(Length, strlen(sText));
      continue;
    }
    ASSERT_EQ(s_Msgs.size(), 1u);
    EXPECT_EQ(s_Msgs[0].Code, c.Code);
  }
  // One byte past the end names the offset as the bad argument.
  s_Msgs.clear();
  const char* sText = nullptr;
  U64 Length = 0;
  dwarf_get_str(m_pDebug, (I32)Size + 1, &sText, &Length);
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Args, std::vector<std::string>{"offset"});
  TakeMsgs();
}

// A load method that fails, and a handler that reads the failing section again as it is told.
I32 FailLoad(ELF_FILE*, U16, U8**, DWARF_ERROR_CODE* pError) {
  *pError = DWARF_ERR_ELF;
  return 1;
}
DWARF_DEBUG* s_pReadingDebug = nullptr;
std::vector<std::string> s_LoadReports;
DWARF_SECTION* s_pSeenInHandler = nullptr;
void ReadingHandler(DWARF_ERROR* pError, void*) {
  s_LoadReports.push_back(pError->sOperation);
  s_pSeenInHandler = _dwarf_get_section(s_pReadingDebug, DWARF_SECT_DEBUG_LINE);
}

TEST_F(DwarfDebugTest, FailedSectionLoadIsReportedOnceByItsOwnNameToAHandlerThatMayRead) {
  ASSERT_EQ(Init(HostFixture("c_dwarf4")), DWARF_RES_OK);
  I64 Index = m_pDebug->aDebugSectionIndex[DWARF_SECT_DEBUG_LINE];
  ASSERT_GE(Index, 0);
  DWARF_SECTION* pSection = &m_pDebug->paSections[Index];
  DWARF_SECTION Saved = *pSection;
  auto* pfSavedLoad = m_pDebug->pAccess->pMethods->pfLoadSection;
  auto* pfSavedHandler = m_pDebug->pfErrorHandler;
  pSection->Loaded = 0;
  pSection->Claimed = 0;
  m_pDebug->pAccess->pMethods->pfLoadSection = FailLoad;
  m_pDebug->pfErrorHandler = ReadingHandler;
  s_pReadingDebug = m_pDebug;
  s_LoadReports.clear();
  // The handler reads the section it is told about: the load is over by then.
  EXPECT_EQ(_dwarf_get_section(m_pDebug, DWARF_SECT_DEBUG_LINE), pSection);
  EXPECT_EQ(_dwarf_get_section(m_pDebug, DWARF_SECT_DEBUG_LINE), pSection);
  EXPECT_EQ(s_LoadReports, std::vector<std::string>{"_dwarf_load_section"});
  EXPECT_EQ(s_pSeenInHandler, pSection);
  EXPECT_EQ(pSection->pData, nullptr);
  EXPECT_EQ(pSection->Size, 0u);
  m_pDebug->pAccess->pMethods->pfLoadSection = pfSavedLoad;
  m_pDebug->pfErrorHandler = pfSavedHandler;
  *pSection = Saved;
  TakeMsgs();
}

TEST_F(DwarfDebugTest, ReportsGoToTheCallersRecordOrWaitForPendingArguments) {
  ASSERT_EQ(Init(HostFixture("c_dwarf4")), DWARF_RES_OK);
  DWARF_ERROR Error = {};
  EXPECT_EQ(_dwarf_report_error(m_pDebug, &Error, DWARF_ERR_ARGUMENT, "op", 7), DWARF_ERR_ARGUMENT);
  EXPECT_EQ(Error.Code, DWARF_ERR_ARGUMENT);
  EXPECT_STREQ(Error.sOperation, "op");
  EXPECT_EQ(Error.Location, 7);
  EXPECT_TRUE(s_Msgs.empty());

  ELFP_MsgArgs.NumArgs = 3; // an earlier report's arguments not yet taken
  ELFP_MsgArgs.apArgs[0] = "a";
  _dwarf_report_error_args(m_pDebug, DWARF_ERR_NO_ATTR, "op", 8, "x", "y", nullptr);
  EXPECT_TRUE(s_Msgs.empty());
  ELFP_MsgArgs = {};

  _dwarf_report_error_args(m_pDebug, DWARF_ERR_NO_ATTR, "op", 8, "x", "y", nullptr);
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Args, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(s_Msgs[0].Operation, "op");
  EXPECT_EQ(ELFP_MsgArgs.NumArgs, 0); // taken by the parser's handler
  TakeMsgs();
}

std::vector<I32> _aHostCodes; // codes the test's own host received

// A handle reads through the host it was set up with and reports to that host's handler; the
// parser's handler hears nothing of it.
TEST_F(DwarfDebugTest, AHandleReportsToItsOwnHost) {
  ASSERT_EQ(Init(HostFixture("c_dwarf4")), DWARF_RES_OK);
  _aHostCodes.clear();
  DWARF_ERROR_ARGS Args = {};
  const DWARF_HOST Host = {&ELFP_DwarfAccessMethods,
                           [](DWARF_ERROR* pError, void* pArg) {
                             _aHostCodes.push_back(pError->Code);
                             *(DWARF_ERROR_ARGS*)pArg = {};
                           },
                           &Args};
  DWARF_DEBUG* pDebug = nullptr;
  ASSERT_EQ(dwarf_elf_init(m_pFile, &Host, &pDebug), DWARF_RES_OK);
  EXPECT_EQ(pDebug->SectionCount, m_pDebug->SectionCount);
  DWARF_DIE* pDie = nullptr;
  EXPECT_EQ(dwarf_offdie_b(pDebug, pDebug->pInfoSection->Size + 16, 1, &pDie), DWARF_RES_NO_ENTRY);
  EXPECT_EQ(_aHostCodes, std::vector<I32>{DWARF_ERR_NO_DIE});
  EXPECT_TRUE(s_Msgs.empty());
  _dwarf_debug_free(pDebug);
}

// Reports made without a handle reach the parser's handler from start-up on, before any file
// is opened (the handler was once installed by each open).
TEST_F(DwarfDebugTest, ReportsWithoutAHandleReachTheParserBeforeAnyOpen) {
  DWARF_DEBUG* pDebug = nullptr;
  EXPECT_EQ(dwarf_elf_init(nullptr, nullptr, &pDebug), DWARF_RES_ERROR);
  EXPECT_EQ(pDebug, nullptr);
  const std::vector<DWARF_TEST_MSG> Reports = Msgs(DWARF_ERR_ARGUMENT);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0].Operation, "dwarf_elf_init");
}

} // namespace
