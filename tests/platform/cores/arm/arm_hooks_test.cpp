// Entry 26 of the ARM core plug-in, called as the project file generator calls it: which hooks
// get a body, and the record's texts read within their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

// Hook ids of the generator.
enum { HOOK_TARGET_RESET = 2, HOOK_AFTER_TARGET_RESET = 4, HOOK_AFTER_TARGET_DOWNLOAD = 11 };

CORE_SCRIPT_FUNC_PARAS _Paras(I32 PC, I32 SP, const char* sPC = "", const char* sSP = "") {
  CORE_SCRIPT_FUNC_PARAS Paras;
  memset(&Paras, 0, sizeof(Paras));
  Paras.PCInitMode = PC;
  Paras.SPInitMode = SP;
  strcpy(Paras.acPCLocation, sPC);
  strcpy(Paras.acSPLocation, sSP);
  return Paras;
}

// The body, or "<none>" when the entry gives none.
std::string _Body(int HookId, const CORE_SCRIPT_FUNC_PARAS* pParas, U32 Size = 10000) {
  std::string Buffer(Size + 1, '#');
  const int r = TEST_API().pfHookBody(HookId, pParas, Buffer.data(), Size);
  if (r != 0) return "<none>";
  EXPECT_NE(Buffer.find('\0'), std::string::npos);
  return Buffer.substr(0, Buffer.find('\0'));
}

} // namespace

TEST(ArmHooks, BodiesOfTheStartupRecord) {
  TEST_LoadPlugin(TEST_CORE_M3);
  ASSERT_NE(TEST_API().pfHookBody, nullptr);
  const CORE_SCRIPT_FUNC_PARAS Both = _Paras(1, 2);
  const std::string Reset = _Body(HOOK_AFTER_TARGET_RESET, &Both);
  EXPECT_EQ(Reset, _Body(HOOK_AFTER_TARGET_DOWNLOAD, &Both));
  EXPECT_NE(Reset.find("SP = Target.ReadU32(VectorTableAddr);"), std::string::npos) << Reset;
  EXPECT_NE(Reset.find("PC = Elf.GetEntryPointPC();"), std::string::npos) << Reset;
  EXPECT_NE(Reset.back(), '\n');
  struct ROW {
    const char* sName;
    int HookId;
    CORE_SCRIPT_FUNC_PARAS Paras;
    bool NullRecord;
    U32 Size;
    const char* sExpected; // a line of the body, or "<none>"
  };
  const ROW aRow[] = {
      {"both modes 0", HOOK_AFTER_TARGET_RESET, _Paras(0, 0), false, 10000, "<none>"},
      {"another hook", HOOK_TARGET_RESET, _Paras(1, 2), false, 10000, "<none>"},
      {"no record", HOOK_AFTER_TARGET_RESET, _Paras(1, 2), true, 10000, "<none>"},
      {"buffer too small", HOOK_AFTER_TARGET_RESET, _Paras(1, 2), false, 40, "<none>"},
      {"unknown modes", HOOK_AFTER_TARGET_RESET, _Paras(9, -1), false, 10000, "<none>"},
      {"SP mode 1 is no mode", HOOK_AFTER_TARGET_RESET, _Paras(0, 1), false, 10000, "<none>"},
      {"location with a quote", HOOK_AFTER_TARGET_RESET, _Paras(4, 0, "0x\"1"), false, 10000,
       "<none>"},
      {"location with a line break", HOOK_AFTER_TARGET_RESET, _Paras(0, 4, "", "1\n2"), false,
       10000, "<none>"},
      {"PC set to a location", HOOK_AFTER_TARGET_DOWNLOAD, _Paras(4, 0, "0x08000101"), false, 10000,
       "  Target.SetReg(\"PC\", 0x08000101);"},
      {"SP read from a location", HOOK_AFTER_TARGET_RESET, _Paras(0, 3, "", "0x08000000"), false,
       10000, "  SP = Target.ReadU32(0x08000000);"},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sName);
    const std::string Body = _Body(Row.HookId, Row.NullRecord ? nullptr : &Row.Paras, Row.Size);
    if (std::string(Row.sExpected) == "<none>") {
      EXPECT_EQ(Body, "<none>");
    } else {
      EXPECT_NE(Body.find(Row.sExpected), std::string::npos) << Body;
    }
  }
  // A location that fills its field without a terminator is read within it, and refused: no
  // number of the project language is that long.
  CORE_SCRIPT_FUNC_PARAS Full = _Paras(4, 0);
  memset(Full.acPCLocation, '7', sizeof(Full.acPCLocation));
  EXPECT_EQ(_Body(HOOK_AFTER_TARGET_RESET, &Full), "<none>");
}
