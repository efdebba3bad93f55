// CViewData: the session's one view of the stop. A GUI-thread object owned by the main window
// and made before the debug windows (a window made without one makes it on first use). It is
// the first device listener after the data caches (RANK_SESSION), so a window that hears of a
// halt, step, reset or disconnect finds the new stop here already.
//
// Per stop it holds the stop PC and its source location, a stop serial, the unwound frames (it
// drives the displayed call stack's unwinder to the end itself, whether a window shows the
// frames or not), the selected frame and task, the frame registers of the selected frame, and
// the symbol database's local scope for the windows (no window sets it). Breakpoint marks are
// read here through the readers the breakpoint window installs. It is the one announcer of what
// changed: Changed carries a mask of VIEW_CHANGES and the stop serial, emitted after the view's own
// work, so every window hears the same order. Windows read the stop from here and select frames and
// tasks here; none starts the unwinder, sets the scope or writes frame registers.
#pragma once

#include <QList>
#include <QObject>
#include <QVariant>

#include "core/const.h" // BP_STATES
#include "core/srcloc.h"
#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "elf/elfp_handle.h"

class CCallFrame;
class CSymbol;
struct FRAME_REG_SET;

// What a notice of the view says changed (bits of CViewData::Changed's mask).
enum VIEW_CHANGES : U32 {
  VIEW_STOP_BEGUN = 0x01,     // a new stop (or a disconnect): serial bumped, frame 0 selected
  VIEW_STACK_COMPLETE = 0x02, // an unwind ended: the frames are the whole stack
  VIEW_FRAME_SELECTED = 0x04, // another frame was selected
  VIEW_FRAME_REGS = 0x08,     // a frame's registers were evaluated (GetFrameEval)
  VIEW_TASK_SELECTED = 0x10,  // another RTOS task's context is shown
  VIEW_BREAKPOINTS = 0x20,    // a break-, trace- or watchpoint's state changed
  VIEW_TARGET_WRITTEN = 0x40, // the debugger wrote target memory or registers
  VIEW_TICK = 0x80,           // the acquisition tick read new data into the stores
  VIEW_PROFILE = 0x100,       // the execution profile the code windows draw changed (filters)
};

// The breakpoint marks other windows draw, answered by the breakpoint window, which installs
// them (SetBPMarkReaders); without it there are none.
struct VIEW_BP_MARK_READERS {
  // The icon of the breakpoint at Addr (by its source line when BySrcLoc); none: invalid.
  QVariant (*pfGetIcon)(U64 Addr, bool BySrcLoc);
  // BP_STATES of the breakpoint at Addr; *pTPState that of its first enabled or disabled
  // tracepoint.
  I32 (*pfGetAddrStates)(U64 Addr, I32* pTPState);
  // Takes the device's lists when they changed, calling NoteBreakpointsChanged then.
  void (*pfRefresh)();
};

// The last frame-register evaluation the view announced (valid until the next one).
struct VIEW_FRAME_EVAL {
  int StackPos = -1;       // frame index
  U32 Cnt = 0;             // number of registers; 0 announces a new frame 0
  U64* paValues = nullptr; // their values, Cnt entries
  U8* paStatus = nullptr;  // their status bytes (0 valid), Cnt entries
};

class CViewData : public QObject, public CDeviceEventListener {
  Q_OBJECT
public:
  // The view, given to the owner (the one made on first use moves to it).
  static CViewData* CreateInstance(QObject* pOwner);
  // The view, made without an owner when there is none yet.
  static CViewData* GetInstance();
  static CViewData* GetIfCreated();
  ~CViewData() override;

  // The stop: its PC (all ones after a disconnect), source location and serial.
  U64 GetStopPC() const { return _StopPC; }
  CSrcLoc GetStopSrcLoc() const { return _StopSrcLoc; }
  U32 GetStopSerial() const { return _StopSerial; }
  // The stop's unwind has ended: the frames are the whole stack.
  bool IsStopReady() const { return _StopReady; }
  // A resume or step was asked and its stop is not heard yet: the device may already say it
  // is halted while its halt is still on the way, and the frames are still the stop before's.
  bool IsStopAwaited() const { return _StopAwaited; }

  // The frames of the stop, innermost first.
  I32 GetNumFrames();
  const CCallFrame& GetFrame(I32 Index);
  // The frame as the unwind left it, without asking the registers again.
  const CCallFrame& GetUnwoundFrame(I32 Index);
  // The index of the first frame that runs the function, -1 when none.
  I32 FindFrameOfFunc(ELF_SYM_HANDLE Func);
  // Stack bytes the frames use from the outermost inward to frame max(From, 0).
  U32 GetStackUsed(I32 From);
  // The largest frame of the stack, in bytes.
  U32 GetMaxFrameSize();
  // Why the unwind stopped, as the stop-reason row shows it.
  QString GetStopReasonText();
  // The call sites of the stack: the PCs and source locations of frames 1..n.
  QList<U64> GetCallSiteAddrs();
  QSrcLoc GetCallSiteSrcLocs();
  // The RTOS task whose context the frames show: 0 the CPU's own.
  I32 GetSelectedTask();
  // The selected frame: -1 when none; 0 after every stop.
  I32 GetSelectedFrameIndex();
  const CCallFrame& GetSelectedFrame();
  // Selects a frame and takes its scope; Announce has the frame's registers evaluated
  // (VIEW_FRAME_REGS), which the windows showing values follow.
  void SelectFrame(I32 Index, bool Announce);
  // The frame-register evaluation of the last VIEW_FRAME_REGS notice.
  const VIEW_FRAME_EVAL& GetFrameEval() const { return _FrameEval; }
  // The trace selection moved to Position (backtrace.h): the first frame that runs the
  // function of its address is selected, frame 0 when none, and its registers evaluated. A
  // position that names no address leaves the selected frame.
  void FollowBacktraceSelection(I64 Position);
  // Shows the context of RTOS task Task from its register set (0 or no set: the CPU's own):
  // frame 0 is selected, the serial counts it as a new stop, VIEW_TASK_SELECTED is announced
  // and the task's stack is unwound (VIEW_STACK_COMPLETE follows).
  void SelectTask(I32 Task, const FRAME_REG_SET* pRegs);
  // The breakpoint marks: the icon of the breakpoint at Addr (by its source line when
  // BySrcLoc), none when there is none; its state and the tracepoint state there.
  static void SetBPMarkReaders(const VIEW_BP_MARK_READERS* pReaders);
  static QVariant GetBPIcon(U64 Addr, bool BySrcLoc);
  static I32 GetBPStates(U64 Addr, I32* pTPState);
  // The breakpoint lists changed: announces VIEW_BREAKPOINTS (once per device notice).
  void NoteBreakpointsChanged();
  // The debugger wrote the target (memory, or registers when ToRegs): announces
  // VIEW_TARGET_WRITTEN. Every processed write job of the device says so (OnDeviceWriteAccess).
  void NoteTargetWritten(bool ToRegs = false);
  // Whether the write of the last VIEW_TARGET_WRITTEN notice went to registers.
  bool IsLastWriteToRegs() const { return _LastWriteToRegs; }
  // The acquisition tick read the target's streams (viewtick.h): announces VIEW_TICK.
  void NoteTick();
  // The execution profile's filters now shape the counts the code windows draw: announces
  // VIEW_PROFILE.
  void NoteProfileChanged();

  // The PC whose function's locals are in scope: the selected frame's, else the device's.
  U64 GetScopePC();
  // Makes the symbol database's local scope the selected frame's.
  void ApplyLocalScope();
  // The scope of a breakpoint condition, evaluated while the device waits at Addr.
  void ApplyConditionScope(U64 Addr);
  // Makes the local scope that of the function at PC (a frame's symbols are read in it).
  void ApplyScopeAt(U64 PC);
  // Reads frame FrameIdx's parameters, their values read in that frame: their number, 0 for
  // a prototyped function without any, -1 when not known (no function, no PC, old style).
  int ReadFrameParams(I32 FrameIdx, QList<CSymbol>& Params);

  // Unwinds the stack of the stop again.
  void Unwind();
  // Takes a new depth-limit preference (the stack is unwound again when it changed).
  void ApplyDepthLimit();
  // Unwinds the stack of the stop unless it is complete, and waits for it, delivering device
  // events meanwhile; true when the frames are the whole stack (or the target runs).
  bool WaitForStack(int TimeoutMs);

  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceAboutToResume(I32 ResumeMode) override;
  void OnDeviceAboutToStep() override;
  void OnDeviceResumeFailed(I32 ResumeMode) override;
  void OnDeviceStepInstFailed(U64 NewPC) override;
  void OnDeviceStepIntoFailed(U64 NewPC) override;
  void OnDeviceStepOverFailed(U64 NewPC) override;
  void OnDeviceStepOutFailed(U64 NewPC) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;

signals:
  // The one notice: Mask (VIEW_CHANGES) says what changed; StopSerial is the stop's serial.
  void Changed(U32 Mask, U32 StopSerial);

private slots:
  void _OnUnwindNextFrameDone();
  void _OnUnwindComplete();
  void _OnEvalFrameDone(int StackPos, U32 Cnt, U64* paValues, U8* paStatus);

private:
  explicit CViewData(QObject* pOwner);
  void _BeginStop(U64 PC);
  void _Announce(U32 Mask) { emit Changed(Mask, _StopSerial); }
  void _DetectBPChange();

  U64 _StopPC = ~0ull;           // PC of the stop
  CSrcLoc _StopSrcLoc;           // its source location
  U32 _StopSerial = 0;           // counts stops and disconnects
  bool _StopReady = false;       // the stop's unwind has ended
  bool _StopAwaited = false;     // a resume or step was asked; its stop is not heard yet
  bool _Unwinding = false;       // an unwind this object started runs
  U64 _ScopePC = ~0ull;          // PC the local scope was last set for
  VIEW_FRAME_EVAL _FrameEval;    // the last frame-register evaluation announced
  bool _DetectingBPs = false;    // a device notice's breakpoint lists are being taken
  bool _BPsChanged = false;      // and they changed
  bool _LastWriteToRegs = false; // the last announced write went to registers
};
