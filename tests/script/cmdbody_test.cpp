// The command-body dispatch: a registered body runs with its id, an unregistered command ends
// as not available with -1, and bodies are found by command name.
#include <gtest/gtest.h>

#include "script/cmdbody.h"
#include "tests/script/action_fixture.h"

TEST(CmdBody, RunsTheRegisteredBodyElseTheCommandIsNotAvailable) {
  CActionFixture Fixture(false);
  CMDBODY_Clear();
  EXPECT_FALSE(CMDBODY_IsRegistered(FIX_WINDOW_ADD));
  EXPECT_FALSE(CMDBODY_Run(FIX_WINDOW_ADD));
  EXPECT_EQ(ACTION_GetResultText(FIX_WINDOW_ADD), CMDBODY_NOT_AVAILABLE);
  EXPECT_EQ(ACTION_GetResultValue(FIX_WINDOW_ADD), -1);

  std::vector<I32> aRan;
  ASSERT_TRUE(CMDBODY_RegisterByName("Window.Add", [&](I32 Id) {
    aRan.push_back(Id);
    ACTION_SetResultValue(Id, 7);
  }));
  EXPECT_TRUE(CMDBODY_IsRegistered(FIX_WINDOW_ADD));
  ACTION_ClearArgsAndResult(FIX_WINDOW_ADD);
  EXPECT_TRUE(CMDBODY_Run(FIX_WINDOW_ADD));
  EXPECT_EQ(aRan, std::vector<I32>({FIX_WINDOW_ADD}));
  EXPECT_EQ(ACTION_GetResultValue(FIX_WINDOW_ADD), 7);
  EXPECT_EQ(ACTION_GetResultText(FIX_WINDOW_ADD), "");

  // An empty body removes it; ids outside the table and unknown names register nothing.
  EXPECT_TRUE(CMDBODY_Register(FIX_WINDOW_ADD, nullptr));
  EXPECT_FALSE(CMDBODY_IsRegistered(FIX_WINDOW_ADD));
  EXPECT_FALSE(CMDBODY_Register(-1, [](I32) {}));
  EXPECT_FALSE(CMDBODY_Register(ACTION_NUM_ACTIONS, [](I32) {}));
  EXPECT_FALSE(CMDBODY_RegisterByName("No.Such", [](I32) {}));
  EXPECT_FALSE(CMDBODY_Run(ACTION_NUM_ACTIONS));
}

// A body that replaces itself while it runs finishes its run.
TEST(CmdBody, ABodyMayReplaceItself) {
  CActionFixture Fixture(false);
  int Runs = 0;
  CMDBODY_Register(FIX_WATCH_ADD, [&](I32 Id) {
    CMDBODY_Register(Id, nullptr);
    Runs++;
  });
  EXPECT_TRUE(CMDBODY_Run(FIX_WATCH_ADD));
  EXPECT_FALSE(CMDBODY_Run(FIX_WATCH_ADD));
  EXPECT_EQ(Runs, 1);
}
