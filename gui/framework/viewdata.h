// CViewData: the session's one view of the stop. A GUI-thread object owned by the main window
// and made before the debug windows (a window made without one makes it on first use). It is
// the first device listener after the data caches (RANK_SESSION), so a window that hears of a
// halt, step, reset or disconnect finds the new stop here already.
//
// Per stop it holds the stop PC and its source location, a stop serial, the unwound frames (it
// drives the displayed call stack's unwinder to the end itself, whether a window shows the
// frames or not), the selected frame and the symbol database's local scope, which it alone
// sets. StopReady comes once per stop, after the unwind. Windows read the stop from here and
// select frames through SelectFrame; none starts the unwinder or sets the scope.
#pragma once

#include <QObject>

#include "core/srcloc.h"
#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "elf/elfp_handle.h"

class CCallFrame;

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
  // The RTOS task whose context the frames show: 0 the CPU's own.
  I32 GetSelectedTask();
  // The selected frame: -1 when none; 0 after every stop.
  I32 GetSelectedFrameIndex();
  const CCallFrame& GetSelectedFrame();
  // Selects a frame and takes its scope; Announce has the frame's registers evaluated
  // (CCallStack::EvalFrameDone), which the windows showing values follow.
  void SelectFrame(I32 Index, bool Announce);

  // The PC whose function's locals are in scope: the selected frame's, else the device's.
  U64 GetScopePC();
  // Makes the symbol database's local scope the selected frame's.
  void ApplyLocalScope();
  // The scope of a breakpoint condition, evaluated while the device waits at Addr.
  void ApplyConditionScope(U64 Addr);

  // Unwinds the stack of the stop again.
  void Unwind();
  // Unwinds the stack of the stop unless it is complete, and waits for it, delivering device
  // events meanwhile; true when the frames are the whole stack (or the target runs).
  bool WaitForStack(int TimeoutMs);

  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceDisconnectDone() override;

signals:
  // The stop's frames are complete; once per stop.
  void StopReady(U32 StopSerial);
  // Another frame was selected.
  void FrameSelected(int Index);

private slots:
  void _OnUnwindNextFrameDone();
  void _OnUnwindComplete();

private:
  explicit CViewData(QObject* pOwner);
  void _BeginStop(U64 PC);

  U64 _StopPC = ~0ull;     // PC of the stop
  CSrcLoc _StopSrcLoc;     // its source location
  U32 _StopSerial = 0;     // counts stops and disconnects
  bool _StopReady = false; // the stop's unwind has ended
  bool _Unwinding = false; // an unwind this object started runs
  U64 _ScopePC = ~0ull;    // PC the local scope was last set for
};
