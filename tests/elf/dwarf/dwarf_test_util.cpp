// Shared set-up of the DWARF library tests.

#include "dwarf_test_util.h"

#include <cstdlib>

#include "core/coreif.h"
#include "elf/elfp_priv.h"
#include "elf/elfmsg.h"

// Opens an ELF file through the parser for a test and collects what the library reports meanwhile.
// SetUp installs a callback that appends to the static s_Msgs, Init opens the file and takes its
// debug handle, and TearDown turns reports still in the list into test failures before it closes
// the file. The free functions work on such a handle, WalkAllDies counting what it meets instead
// of stopping at a failure.
std::vector<DWARF_TEST_MSG> CDwarfTest::s_Msgs;

void CDwarfTest::SetUp() {
  s_Msgs.clear();
  _ELFP_bDwarfSetUpOnly = true; // the library's tests read it directly
  // The callback captures nothing and reaches the list only because s_Msgs is static.
  ELFP_SetMsgCallback([](const ELF_MSG* pMsg) {
    DWARF_TEST_MSG Msg{pMsg->Code, pMsg->sOperation ? pMsg->sOperation : "", {}};
    // Every argument slot, none as "", without the trailing empty ones.
    for (const char* sArg : pMsg->apArgs)
      Msg.Args.push_back(sArg ? sArg : "");
    // Only the tail is cut, so an argument keeps its slot number: "a", null, "b", null becomes
    // "a", "", "b".
    while (!Msg.Args.empty() && Msg.Args.back().empty())
      Msg.Args.pop_back();
    s_Msgs.push_back(Msg);
  });
  Core::InstAlignment = 1;
}

void CDwarfTest::TearDown() {
  for (const DWARF_TEST_MSG& m : s_Msgs) {
    ADD_FAILURE() << "report nobody took: code " << m.Code << " in " << m.Operation;
  }
  s_Msgs.clear();
  m_pDebug = nullptr; // the file's handle goes with the file
  ELFP_Close(m_pFile);
  m_pFile = nullptr;
  ELFP_SetMsgCallback(nullptr);
  _ELFP_bDwarfSetUpOnly = false;
}

I32 CDwarfTest::Init(const std::string& Path) {
  m_pFile = ELFP_Open(Path.c_str(), true);
  if (m_pFile == nullptr) return DWARF_RES_ERROR;
  m_pDebug = m_pFile->pDwarf;
  if (m_pDebug != nullptr) return DWARF_RES_OK;
  // The file opened but has no handle; the report tells a file without debug information from a
  // failed set-up. It stays in the list, so the test still has to take it.
  for (const DWARF_TEST_MSG& m : s_Msgs) {
    if (m.Code == DWARF_ERR_NO_DEBUG_INFO) return DWARF_RES_NO_ENTRY;
  }
  return DWARF_RES_ERROR;
}

std::vector<DWARF_TEST_MSG> CDwarfTest::Msgs(I32 Code) {
  std::vector<DWARF_TEST_MSG> v, Left;
  for (const DWARF_TEST_MSG& m : s_Msgs)
    (m.Code == Code ? v : Left).push_back(m);
  s_Msgs = Left;
  return v;
}

std::vector<DWARF_TEST_MSG> CDwarfTest::TakeMsgs() {
  std::vector<DWARF_TEST_MSG> v;
  v.swap(s_Msgs);
  return v;
}

namespace {

// What the library's DIE walk hands the visitor of WalkAllDies.
struct WALK_ARG {
  DWARF_WALK* pWalk;
  const std::function<void(DWARF_DIE*)>* pVisit;
};

void _DecodeAll(DWARF_DIE* pDie, const DWARF_DIE*, void* pArg) {
  WALK_ARG* p = (WALK_ARG*)pArg;
  ++p->pWalk->NumDies;
  // An empty std::function would throw when called.
  if (*p->pVisit) (*p->pVisit)(pDie);
  for (const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
       pSlot != _dwarf_die_slots(pDie) + pDie->NumSlots; ++pSlot) {
    DWARF_ATTR* pAttr = _dwarf_attr_decode(pDie, pSlot);
    // A failed decode counts as a failure and as an attribute; free accepts the null pointer.
    if (pAttr == nullptr) ++p->pWalk->Failures;
    ++p->pWalk->NumAttrs;
    free(pAttr);
  }
}

} // namespace

DWARF_WALK WalkAllDies(DWARF_DEBUG* pDebug, const std::function<void(DWARF_DIE*)>& Visit) {
  DWARF_WALK Walk;
  I32 r = _dwarf_info_first_cu(pDebug);
  while (r == 0) {
    ++Walk.NumUnits;
    DWARF_DIE* pUnitDie = nullptr;
    // With no DIE to start from, this gives the first DIE of the current unit. DWARF_RES_NO_ENTRY
    // leaves the unit counted without a failure.
    I32 Result = dwarf_siblingof_b(pDebug, nullptr, &pUnitDie, 1);
    if (Result == DWARF_RES_OK) {
      WALK_ARG Arg = {&Walk, &Visit};
      Walk.Failures += (I32)_dwarf_walk_dies(pDebug, pUnitDie, _DecodeAll, &Arg);
    } else if (Result == DWARF_RES_ERROR) {
      ++Walk.Failures;
    }
    r = _dwarf_info_next_cu(pDebug);
  }
  // Running out of units is the normal end; another code means a unit could not be loaded.
  if (r != DWARF_ERR_NO_ENTRY) ++Walk.Failures;
  return Walk;
}

DWARF_DIE* DieAt(DWARF_DEBUG* pDebug, U64 Offset) {
  DWARF_DIE* pDie = nullptr;
  return dwarf_offdie_b(pDebug, Offset, 1, &pDie) == DWARF_RES_OK ? pDie : nullptr;
}

std::string DwarfFixture(const char* sName) {
  return std::string(TAVIO_DWARF_FIXTURES) + "/" + sName;
}
