// The acquisition tick: sources run at their periods on the tick's clock, single-shot ones
// once, none while none is started (the timer is then off); a round with an acquiring source
// announces VIEW_TICK once, a round of followers alone does not; a deleted source is skipped.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "gui/framework/viewdata.h"
#include "gui/framework/viewtick.h"
#include "tests/support/test_app.h"

namespace {

I64 g_NowMs = 0;

I64 _Now() {
  return g_NowMs;
}

// The tick on the test's clock, back on the real one at the end.
class ViewTick : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_framework_test");
    g_NowMs = 1000;
    CViewTick::SetClock(&_Now);
    QObject::connect(CViewData::GetInstance(), &CViewData::Changed, &_Listener,
                     [this](U32 Mask, U32) {
                       if (Mask & VIEW_TICK) ++Ticks;
                     });
  }
  void TearDown() override { CViewTick::SetClock(nullptr); }

  // A source that logs its name into aRan when it runs.
  std::unique_ptr<CTickSource> Source(const char* sName, int PeriodMs, bool SingleShot,
                                      bool Acquires) {
    auto p = std::make_unique<CTickSource>(nullptr, sName, Acquires);
    p->setInterval(PeriodMs);
    p->setSingleShot(SingleShot);
    QObject::connect(p.get(), &CTickSource::timeout, [this, sName] { aRan.push_back(sName); });
    return p;
  }

  QObject _Listener;
  std::vector<std::string> aRan;
  int Ticks = 0;
};

} // namespace

TEST_F(ViewTick, SourcesRunAtTheirPeriodsAndNothingTicksWhileNoneIsStarted) {
  CViewTick* pTick = CViewTick::GetInstance();
  auto Trace = Source("trace", 5, false, true);
  auto Power = Source("power", 10, true, true);
  auto Line = Source("line", 5, false, false);
  EXPECT_FALSE(pTick->IsRunning());
  EXPECT_FALSE(pTick->IsAcquiring());
  Trace->start();
  Power->start();
  Line->start();
  EXPECT_TRUE(pTick->IsRunning());
  EXPECT_TRUE(pTick->IsAcquiring());
  EXPECT_EQ((QStringList{"trace", "power", "line"}), pTick->GetStartedNames());
  // Each step: ms the clock moves on, the sources that run, VIEW_TICK notices so far.
  const struct {
    int AdvanceMs;
    std::vector<std::string> Ran;
    int Ticks;
  } aStep[] = {
      {4, {}, 0},                         // none due yet
      {1, {"trace", "line"}, 1},          // 5 ms: one notice for the round
      {5, {"trace", "power", "line"}, 2}, // 10 ms: the single shot runs once
      {5, {"trace", "line"}, 3},
      {20, {"trace", "line"}, 4}, // a late round is not made up
  };
  for (const auto& s : aStep) {
    aRan.clear();
    g_NowMs += s.AdvanceMs;
    pTick->RunDue();
    EXPECT_EQ(s.Ran, aRan) << g_NowMs;
    EXPECT_EQ(s.Ticks, Ticks) << g_NowMs;
  }
  EXPECT_FALSE(Power->isActive());
  // Followers alone run, but no notice goes out and nothing acquires.
  Trace->stop();
  EXPECT_FALSE(pTick->IsAcquiring());
  aRan.clear();
  g_NowMs += 5;
  pTick->RunDue();
  EXPECT_EQ(std::vector<std::string>{"line"}, aRan);
  EXPECT_EQ(4, Ticks);
  Line->stop();
  EXPECT_FALSE(pTick->IsRunning());
  EXPECT_TRUE(pTick->GetStartedNames().isEmpty());
}

TEST_F(ViewTick, ASourceDeletedOrStoppedInARoundIsSkippedAndASingleShotMayStartAgain) {
  CViewTick* pTick = CViewTick::GetInstance();
  auto First = Source("first", 5, false, true);
  auto Second = Source("second", 5, false, true);
  auto Again = Source("again", 5, true, true);
  CTickSource* pSecond = Second.get();
  QObject::connect(First.get(), &CTickSource::timeout, [&Second] { Second.reset(); });
  QObject::connect(Again.get(), &CTickSource::timeout, [&Again] { Again->start(); });
  First->start();
  pSecond->start();
  Again->start();
  g_NowMs += 5;
  pTick->RunDue();
  EXPECT_EQ((std::vector<std::string>{"first", "again"}), aRan);
  EXPECT_EQ((QStringList{"first", "again"}), pTick->GetStartedNames());
  First.reset();
  Again->stop();
  EXPECT_FALSE(pTick->IsRunning());
}

// On the real clock the tick's own timer runs a started source and is off once it stopped.
TEST_F(ViewTick, TheTimerRunsAStartedSourceAndStopsWithIt) {
  CViewTick::SetClock(nullptr);
  CViewTick* pTick = CViewTick::GetInstance();
  auto Reads = Source("reads", 5, false, true);
  Reads->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return aRan.size() >= 2 && Ticks >= 2; }, 20000));
  Reads->stop();
  EXPECT_FALSE(pTick->IsRunning());
  const size_t Ran = aRan.size();
  QCoreApplication::processEvents();
  EXPECT_EQ(Ran, aRan.size());
}
