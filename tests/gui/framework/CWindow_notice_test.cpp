// The view's one notice reaches every window once, in the view's order: each bit calls its
// named slot, a breakpoint change repaints only the windows that draw breakpoint marks, and
// the breakpoint lists are taken once per device notice before any window hears of it.
#include <gtest/gtest.h>

#include <vector>

#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/devjob.h"
#include "gui/framework/CWindow.h"
#include "gui/framework/viewdata.h"
#include "tests/support/test_app.h"

namespace {

// A window that counts what the notice made it do.
class CNoticeWindow : public CWindow {
public:
  explicit CNoticeWindow(bool Marks) : _Marks(Marks) {}
  bool DrawsBreakpointMarks() override { return _Marks; }
  void Repaint() override { ++Repaints; }
  void OnCallStackUnwinded() override { ++Unwinds; }
  void OnDeviceWriteAccess(bool IsRegAccess) override { aWrites.push_back(IsRegAccess); }
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8*) override {
    aEvals.push_back({StackPos, Cnt, paValues});
  }
  using CWindow::ForgetShownFrame;
  using CWindow::IsShownFrame;
  using CWindow::NoteShownFrame;

  struct EVAL {
    int StackPos;
    U32 Cnt;
    U64* paValues;
  };
  int Repaints = 0;
  int Unwinds = 0;
  std::vector<EVAL> aEvals;
  std::vector<bool> aWrites; // OnDeviceWriteAccess calls: to registers

private:
  bool _Marks;
};

int _Refreshes = 0;    // calls of the breakpoint readers' refresh
int _ChangedNotes = 0; // changes the refresh reports each time

void _Refresh() {
  ++_Refreshes;
  for (int i = 0; i < _ChangedNotes; i++)
    CViewData::GetInstance()->NoteBreakpointsChanged();
}

QVariant _NoIcon(U64, bool) {
  return QVariant();
}

I32 _NoStates(U64, I32*) {
  return BP_STATE_OFF;
}

const VIEW_BP_MARK_READERS _Readers = {_NoIcon, _NoStates, _Refresh};

} // namespace

TEST(WindowNotice, EachBitCallsItsNamedSlotInEveryWindow) {
  TEST_App("gui_framework_test");
  CViewData* pView = CViewData::GetInstance();
  CNoticeWindow Plain(false), Marks(true);
  emit pView->Changed(VIEW_STACK_COMPLETE, pView->GetStopSerial());
  for (CNoticeWindow* p : {&Plain, &Marks}) {
    EXPECT_EQ(1, p->Unwinds);
    EXPECT_TRUE(p->aEvals.empty());
    EXPECT_EQ(0, p->Repaints);
  }
  // The call stack's evaluation reaches the windows through the view, with its values.
  U64 aValue[3] = {1, 2, 3};
  U8 aStatus[3] = {0, 0, 0};
  emit CCallStack::GetInstance()->EvalFrameDone(0, 3, aValue, aStatus);
  for (CNoticeWindow* p : {&Plain, &Marks}) {
    ASSERT_EQ(1u, p->aEvals.size());
    EXPECT_EQ(0, p->aEvals[0].StackPos);
    EXPECT_EQ(3u, p->aEvals[0].Cnt);
    EXPECT_EQ(aValue, p->aEvals[0].paValues);
    EXPECT_EQ(1, p->Unwinds);
  }
  EXPECT_EQ(0, pView->GetFrameEval().StackPos);
}

TEST(WindowNotice, ABreakpointChangeRepaintsOnlyTheWindowsThatDrawMarks) {
  TEST_App("gui_framework_test");
  CViewData* pView = CViewData::GetInstance();
  CNoticeWindow Plain(false), Marks(true);
  std::vector<U32> aMasks;
  QObject::connect(pView, &CViewData::Changed, &Plain,
                   [&aMasks](U32 Mask, U32) { aMasks.push_back(Mask); });
  // No breakpoint window: every device notice is a change.
  pView->OnDeviceBPStateChanged();
  EXPECT_EQ(std::vector<U32>{VIEW_BREAKPOINTS}, aMasks);
  EXPECT_EQ(0, Plain.Repaints);
  EXPECT_EQ(1, Marks.Repaints);
  // With the breakpoint window's readers: the lists are taken once per notice and the
  // windows hear once, however often the taking reports a change, and not when it reports none.
  CViewData::SetBPMarkReaders(&_Readers);
  const struct {
    int Notes;     // changes the refresh reports
    int Announced; // notices the windows hear
  } aCase[] = {{0, 0}, {1, 1}, {3, 1}};
  for (const auto& c : aCase) {
    aMasks.clear();
    _Refreshes = 0;
    _ChangedNotes = c.Notes;
    const int Before = Marks.Repaints;
    pView->OnDeviceTPStateChanged();
    EXPECT_EQ(1, _Refreshes) << c.Notes;
    EXPECT_EQ((size_t)c.Announced, aMasks.size()) << c.Notes;
    EXPECT_EQ(Before + c.Announced, Marks.Repaints) << c.Notes;
    EXPECT_EQ(0, Plain.Repaints) << c.Notes;
  }
  // Outside the device notice a reported change is announced at once.
  aMasks.clear();
  pView->NoteBreakpointsChanged();
  EXPECT_EQ(std::vector<U32>{VIEW_BREAKPOINTS}, aMasks);
  CViewData::SetBPMarkReaders(nullptr);
  I32 TPState = -1;
  EXPECT_EQ(BP_STATE_OFF, CViewData::GetBPStates(0x100, &TPState));
  EXPECT_EQ(BP_STATE_OFF, TPState);
  EXPECT_FALSE(CViewData::GetBPIcon(0x100, true).isValid());
}

TEST(WindowNotice, TheShownFrameIsTheViewsStopAndFrameUntilTheNextStop) {
  TEST_App("gui_framework_test");
  CViewData* pView = CViewData::GetInstance();
  CNoticeWindow Window(false);
  std::vector<U32> aMasks;
  QObject::connect(pView, &CViewData::Changed, &Window,
                   [&aMasks](U32 Mask, U32) { aMasks.push_back(Mask); });
  Window.NoteShownFrame(pView->GetSelectedFrameIndex());
  EXPECT_TRUE(Window.IsShownFrame());
  const U32 Serial = pView->GetStopSerial();
  pView->OnDeviceDisconnectDone(); // a new serial, as every stop gives
  EXPECT_EQ(Serial + 1, pView->GetStopSerial());
  EXPECT_EQ(std::vector<U32>{VIEW_STOP_BEGUN}, aMasks);
  EXPECT_FALSE(Window.IsShownFrame());
  Window.NoteShownFrame(pView->GetSelectedFrameIndex());
  EXPECT_TRUE(Window.IsShownFrame());
  Window.ForgetShownFrame();
  EXPECT_FALSE(Window.IsShownFrame());
}

// Every write job the device processes reaches each window once, through the view's notice
// and with what it wrote; before, the bit had no sender and the windows heard the device.
TEST(WindowNotice, ATargetWriteReachesEveryWindowOnceThroughTheView) {
  TEST_App("gui_framework_test");
  CViewData* pView = CViewData::GetInstance();
  CNoticeWindow Plain(false), Marks(true);
  std::vector<U32> aMasks;
  QObject::connect(pView, &CViewData::Changed, &Plain,
                   [&aMasks](U32 Mask, U32) { aMasks.push_back(Mask); });
  const I64 OpComplete = SYSVAR_GetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE);
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  const struct {
    I32 JobType;
    bool ToRegs;
  } aCase[] = {{JT_WRITE_MEM, false},
               {JT_WRITE_MEM_MULTIPLE, false},
               {JT_WRITE_REGS, true},
               {JT_WRITE_SYS_REG, true}};
  for (const auto& c : aCase) {
    aMasks.clear();
    Plain.aWrites.clear();
    Marks.aWrites.clear();
    DEVICE_JOB Job = {};
    Job.JobType = c.JobType;
    Job.Status = DEVJOB_STATUS_DONE;
    CDeviceEventListener::ForEach(
        [&Job](CDeviceEventListener* p) { p->OnDeviceJobProcessed(&Job); });
    EXPECT_EQ(std::vector<U32>{VIEW_TARGET_WRITTEN}, aMasks) << c.JobType;
    for (CNoticeWindow* p : {&Plain, &Marks})
      EXPECT_EQ(std::vector<bool>{c.ToRegs}, p->aWrites) << c.JobType;
    EXPECT_EQ(c.ToRegs, pView->IsLastWriteToRegs());
  }
  // A write the debugger makes outside a device job is announced the same way.
  Plain.aWrites.clear();
  pView->NoteTargetWritten(false);
  EXPECT_EQ(std::vector<bool>{false}, Plain.aWrites);
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, OpComplete);
}
