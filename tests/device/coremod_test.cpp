// The core support module: loading the ARM plug-in and small test plug-ins by path, the
// refusals with their messages (and no library left loaded), the core information checks in
// order, reconfiguration, the register index maps and the frame register sets.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QString>

#include "core/coreif.h"
#include "core/hostif.h"
#include "core/memcache.h"
#include "device/coremod.h"
#include "device/coremod_priv.h"

namespace {

// Exercises the core module by calling it directly and comparing return codes, global state and
// logged text. The fixture routes console and loader output into one shared list, a test builds an
// init block from a plug-in path and passes it to Core::Init, and the checks then read the
// module's state. Deinit runs after each test, so no plug-in carries over to the next. The list
// outlives the tests and must be cleared before anything is counted or searched in it.
std::vector<std::string> _aLog; // console lines and loader lines, in order

void _OnConsole(const QString& Text, I32) {
  _aLog.push_back(Text.toStdString());
}
I32 _OnLoaderLog(const char* sText, U32) {
  _aLog.push_back(sText);
  return 0;
}

// Zeroing the whole block first means that fields not set here reach Init as zero. A path longer
// than acPath is cut short but still terminated.
CORE_INIT_BLOCK _Block(const std::string& sPath, I32 CoreId = 0x03000030) {
  CORE_INIT_BLOCK b;
  memset(&b, 0, sizeof(b));
  b.CoreId = CoreId;
  b.Flags = CORE_INIT_FLAG_ALWAYS;
  snprintf(b.acPath, sizeof(b.acPath), "%s", sPath.c_str());
  return b;
}

// RTLD_NOLOAD yields a handle only if the library is already resident, so asking never loads it. A
// successful dlopen adds a reference, and the dlclose gives back just that one; without it the
// check itself would keep the plug-in loaded.
bool _IsLoaded(const std::string& sPath) {
  void* h = dlopen(sPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h != nullptr) dlclose(h);
  return h != nullptr;
}

// Whether a logged line holds the text; the log writes a line's first letter in upper case.
bool _Holds(const std::string& sLine, const std::string& sPart) {
  return QString::fromStdString(sLine).contains(QString::fromStdString(sPart), Qt::CaseInsensitive);
}

bool _Logged(const std::string& sPart) {
  for (const std::string& s : _aLog)
    if (_Holds(s, sPart)) return true;
  return false;
}

class CoreModTest : public ::testing::Test {
protected:
  void SetUp() override {
    _aLog.clear();
    CONSOLE_SetAddTextFunc(&_OnConsole);
    Core::_SetLoaderLog(&_OnLoaderLog);
  }
  void TearDown() override {
    // Deinit comes before the callbacks are removed, so lines it logs still go to the list. It
    // also runs after tests that have already called Deinit or whose Init was refused.
    Core::Deinit();
    Core::_SetLoaderLog(nullptr);
    CONSOLE_SetAddTextFunc(nullptr);
  }
};

TEST_F(CoreModTest, TheArmPluginLoadsAndDeinitLeavesNothingLoaded) {
  const CORE_INIT_BLOCK b = _Block(CORE_PLUGIN_PATH);
  ASSERT_EQ(Core::Init(&b), 0);
  EXPECT_TRUE(Core::IsInitialized());
  EXPECT_TRUE(Core::PluginLoaded.load());
  EXPECT_EQ(Core::GetPluginAPI()->pfInstInfo != nullptr, true);
  EXPECT_EQ(Core::InstAlignment.load(), 2u);
  EXPECT_EQ(Core::GetInitBlock().CoreId, b.CoreId);
  EXPECT_TRUE(_Logged("Loading target core support plugin " +
                      QFileInfo(CORE_PLUGIN_PATH).absoluteFilePath().toStdString()));
  // The ARM plug-in numbers core and probe registers alike.
  for (U32 r = 0; r < Core::Info.NumRegs; r++) {
    // The cast matches the signed result, which is -1 for a register without a counterpart.
    EXPECT_EQ(Core::GetProbeRegIndex(r), (I32)r);
    EXPECT_EQ(Core::GetCoreRegNum(r), (I32)r);
  }
  const Core::REG_ARRAYS* p = Core::GetRegArrays();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->NumRegs, Core::Info.NumRegs);
  for (U32 r = 0; r < p->NumRegs; r++) {
    EXPECT_EQ(p->paStatus[r], MEMCACHE_NOT_CACHED);
    EXPECT_EQ(p->paStatus2[r], MEMCACHE_NOT_CACHED);
  }
  // The last frame of row 1 is available straight after Init, without the test calling
  // AllocFrameRegSet.
  EXPECT_NE(Core::GetFrameRegSet(1, Core::CORE_NUM_FRAMES - 1), nullptr);

  EXPECT_EQ(Core::Deinit(), 0);
  EXPECT_FALSE(Core::IsInitialized());
  EXPECT_FALSE(Core::PluginLoaded.load());
  EXPECT_EQ(Core::GetPluginAPI(), nullptr);
  EXPECT_EQ(Core::GetRegArrays(), nullptr);
  EXPECT_EQ(Core::GetFrameRegSet(0, 0), nullptr);
  // Deinit leaves defaults in Info, not all zeros: alignment and minimum length stay nonzero,
  // while a register count of 0 makes loops over the registers empty.
  EXPECT_EQ(Core::Info.InstAlignment, 2u);
  EXPECT_EQ(Core::Info.MinInstLen, 1u);
  EXPECT_EQ(Core::Info.NumRegs, 0u);
  EXPECT_FALSE(_IsLoaded(CORE_PLUGIN_PATH));
}

TEST_F(CoreModTest, RefusedPluginsLogTheCauseAndLeaveNoLibraryLoaded) {
  const std::string sMissing = std::string(TEST_PLUGIN_DIR) + "/no_such_plugin.so";
  // The cases fail at different stages: the register size check, the lookup of a required
  // function, the plug-in's own Init, and the loading of the file.
  const struct {
    std::string sPath;
    std::vector<std::string> aLines; // expected, in order
  } aCase[] = {
      {TEST_PLUGIN_REGSIZE16, {"Warning: register sizes > 64 bit are not yet supported"}},
      {TEST_PLUGIN_NONAME,
       {"DLL function CORE_PLUGIN_GetName(...) not found !",
        "invalid target core support plugin: required function 'CORE_PLUGIN_GetName' not "
        "found."}},
      {TEST_PLUGIN_INIT5,
       {"Target core support plugin initialization failed: plugin API function 'Init' "
        "returned error code 5"}},
      {sMissing, {"Failed to load library at " + sMissing}},
  };
  for (const auto& c : aCase) {
    _aLog.clear();
    const CORE_INIT_BLOCK b = _Block(c.sPath);
    // Init returns -1 whatever the cause; the plug-in's own error code 5 appears only in the log.
    EXPECT_EQ(Core::Init(&b), -1) << c.sPath;
    EXPECT_FALSE(Core::IsInitialized());
    EXPECT_FALSE(Core::PluginLoaded.load());
    EXPECT_EQ(Core::GetPluginAPI(), nullptr);
    EXPECT_FALSE(_IsLoaded(c.sPath)) << c.sPath;
    // Next is kept across the expected lines, so they must appear in this order, though others may
    // lie between. With matches at 1 and 3 it moves 0, 1, 3; if the second text stood only before
    // the first, the search would run to the end and fail.
    size_t Next = 0;
    for (const std::string& sLine : c.aLines) {
      while (Next < _aLog.size() && !_Holds(_aLog[Next], sLine))
        Next++;
      EXPECT_LT(Next, _aLog.size()) << "missing or out of order: " << sLine;
    }
  }
}

TEST_F(CoreModTest, ReconfigureWithoutTheEntryChangesNothing) {
  CORE_INIT_BLOCK b = _Block(TEST_PLUGIN_NORECONF, 0x03000001);
  ASSERT_EQ(Core::Init(&b), 0);
  CORE_INIT_BLOCK Other = _Block(TEST_PLUGIN_NORECONF, 0x03000002);
  // The two blocks differ only in CoreId, so the id read back shows which one is in force. A
  // refused reconfiguration must keep the old block and the loaded plug-in.
  EXPECT_EQ(Core::Reconfigure(&Other), -1);
  EXPECT_EQ(Core::GetInitBlock().CoreId, 0x03000001);
  EXPECT_TRUE(Core::IsInitialized());
  // The test plug-in maps core register r to probe register 2r + 1.
  EXPECT_EQ(Core::GetProbeRegIndex(2), 5);
  EXPECT_EQ(Core::GetCoreRegNum(5), 2);
  // Probe register 4 is even, so no core register maps to it. Core register 4 below also gives -1,
  // not the 9 that the formula would yield.
  EXPECT_EQ(Core::GetCoreRegNum(4), -1);
  EXPECT_EQ(Core::GetProbeRegIndex(4), -1);

  b = _Block(TEST_PLUGIN_PLAIN, 0x03000001);
  // Init is called again with no Deinit in between, so it has to release the earlier plug-in
  // itself.
  ASSERT_EQ(Core::Init(&b), 0);
  EXPECT_FALSE(_IsLoaded(TEST_PLUGIN_NORECONF)); // the first plug-in went with the second Init
  Other = _Block(TEST_PLUGIN_PLAIN, 0x03000002);
  EXPECT_EQ(Core::Reconfigure(&Other), 0);
  EXPECT_EQ(Core::GetInitBlock().CoreId, 0x03000002);
  EXPECT_TRUE(Core::PluginLoaded.load());
}

TEST_F(CoreModTest, CoreInformationChecksRunInOrder) {
  // A valid baseline close to the limits: with 4 registers the highest index is 3, so the cases
  // below need only 4 to go one past it.
  CORE_INFO Good = {};
  Good.NumRegs = 4;
  Good.RegSize = Good.PCRegSize = Good.SPRegSize = 4;
  Good.InstAlignment = 2;
  Good.MinInstLen = 2;
  Good.MaxInstLen = 4;
  Good.MaxMnemonicLen = 8;
  Good.SPRegIdx = 2;
  Good.PCRegIdx = 3;
  Good.MaxUnwindRegIdx = 3;
  ASSERT_EQ(Core::_CheckCoreInfo(Good), 0);
  // Each entry spoils one copy of the baseline. A minimum length of 5 is refused for exceeding the
  // maximum of 4, and a size of 16 bytes is 128 bits, above the 64-bit limit.
  const struct {
    void (*pfBreak)(CORE_INFO*);
    const char* sText;
  } aCase[] = {
      {[](CORE_INFO* p) { p->MinInstLen = 0; }, "invalid minimum instruction length."},
      {[](CORE_INFO* p) { p->MinInstLen = 5; }, "invalid minimum instruction length."},
      {[](CORE_INFO* p) { p->MaxInstLen = p->MinInstLen = 0; },
       "invalid minimum instruction length."},
      {[](CORE_INFO* p) { p->MaxMnemonicLen = 0; }, "invalid maximum mnemonic length"},
      {[](CORE_INFO* p) { p->InstAlignment = 0; }, "invalid instruction alignment"},
      {[](CORE_INFO* p) { p->NumRegs = 0; }, "invalid register count"},
      {[](CORE_INFO* p) { p->RegSize = 0; }, "invalid register size"},
      {[](CORE_INFO* p) { p->RegSize = 16; },
       "Warning: register sizes > 64 bit are not yet supported"},
      {[](CORE_INFO* p) { p->SPRegSize = 16; },
       "Error: SP register is larger than 64 bit. This is not supported. Check core plugin "
       "compatibility."},
      {[](CORE_INFO* p) { p->PCRegSize = 16; },
       "Warning: PC register is larger than 64 bit. This is not yet supported"},
      {[](CORE_INFO* p) { p->SPRegIdx = 4; }, "invalid SP register index"},
      {[](CORE_INFO* p) { p->PCRegIdx = 4; }, "invalid PC register index"},
      {[](CORE_INFO* p) { p->MaxUnwindRegIdx = 4; }, "invalid maximum unwindable register index"},
      // The first failure wins.
      {[](CORE_INFO* p) { p->RegSize = 16, p->PCRegIdx = 9; },
       "Warning: register sizes > 64 bit are not yet supported"},
  };
  const CORE_INIT_BLOCK b = _Block(TEST_PLUGIN_PLAIN); // the module's log is set by Init
  ASSERT_EQ(Core::Init(&b), 0);
  for (const auto& c : aCase) {
    // A fresh copy for each case keeps one broken field from hiding the next.
    CORE_INFO i = Good;
    c.pfBreak(&i);
    _aLog.clear();
    EXPECT_EQ(Core::_CheckCoreInfo(i), -1) << c.sText;
    // Exactly one line shows that checking stops at the first failure; the assertion also guards
    // the access to element 0 below.
    ASSERT_EQ(_aLog.size(), 1u) << c.sText;
    EXPECT_TRUE(_Holds(_aLog[0], c.sText)) << _aLog[0];
  }
}

TEST_F(CoreModTest, FrameRegisterSets) {
  // Two frames of three registers, set up without Core::Init. Valid frames are 0 and 1, valid
  // registers 0 to 2, and the row, given first in the calls below, is 0 or 1.
  ASSERT_EQ(Core::InitFrameRegSets(2, 3), 0);
  EXPECT_EQ(Core::AllocFrameRegSet(2, 0), -1);
  EXPECT_EQ(Core::AllocFrameRegSet(0, 2), -1);
  ASSERT_EQ(Core::AllocFrameRegSet(0, 1), 0);
  FRAME_REG_SET* p = Core::GetFrameRegSet(0, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->FrameIndex, 1u);
  EXPECT_EQ(p->NumRegs, 3u);
  EXPECT_EQ(p->ValueWidth, 8u);
  // A newly allocated set starts as failed, unlike a cleared one, which is marked not cached.
  for (U32 r = 0; r < 3; r++)
    EXPECT_EQ(p->paStatus[r], MEMCACHE_FAILED);

  EXPECT_EQ(Core::SetFrameRegValue(0, 1, 3, 1, 0), -1);
  // All eight bytes differ, so a truncated or reordered value would show.
  ASSERT_EQ(Core::SetFrameRegValue(0, 1, 2, 0x1122334455667788ull, MEMCACHE_VALID), 0);
  EXPECT_EQ(p->paValue[2], 0x1122334455667788ull);
  EXPECT_EQ(p->paStatus[2], MEMCACHE_VALID);
  // The copy below covers two frames, so both frames of row 0 must exist first.
  ASSERT_EQ(Core::SetFrameRegValue(0, 0, 0, 7, MEMCACHE_VALID), 0); // allocates frame 0

  // Row 1 takes the values, statuses and frame indices of row 0.
  ASSERT_EQ(Core::CopyFrameRegSets(2, 1, 0), 0);
  FRAME_REG_SET* q = Core::GetFrameRegSet(1, 1);
  EXPECT_EQ(q->paValue[2], 0x1122334455667788ull);
  EXPECT_EQ(q->paStatus[2], MEMCACHE_VALID);
  // Register 0 of frame 1 was never written, so its initial status is copied too.
  EXPECT_EQ(q->paStatus[0], MEMCACHE_FAILED);
  EXPECT_EQ(Core::GetFrameRegSet(1, 0)->paValue[0], 7u);
  // A source set never allocated makes the copy fail.
  ASSERT_EQ(Core::InitFrameRegSets(2, 3), 0);
  // The second InitFrameRegSets dropped the earlier sets, so row 0 has no frame 0 to copy from.
  EXPECT_EQ(Core::CopyFrameRegSets(1, 1, 0), -1);

  ASSERT_EQ(Core::InvalidateFrameRegSet(0, 0), 0);
  // The pointer must be fetched again, since the old one came from the sets that were replaced.
  p = Core::GetFrameRegSet(0, 0);
  ASSERT_EQ(Core::SetFrameRegValue(0, 0, 1, 5, MEMCACHE_VALID), 0);
  ASSERT_EQ(Core::ClearFrameRegSet(p), 0);
  EXPECT_EQ(p->paValue[1], 0u);
  EXPECT_EQ(p->paStatus[1], MEMCACHE_NOT_CACHED);
  EXPECT_EQ(Core::ClearFrameRegSet(nullptr), -1);
  EXPECT_EQ(Core::FreeFrameRegSets(), 0);
  EXPECT_EQ(Core::GetFrameRegSet(0, 0), nullptr);
}

} // namespace
