// Shared set-up of the window tests: a window that records what the base asks of it, a
// main-window stand-in whose command handlers act as the main window's do, and the device
// state the base reads.
#pragma once

#include <QMainWindow>
#include <QTimerEvent>
#include <memory>
#include <mutex>
#include <vector>

#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CWindow.h"

// A window whose overrides record their calls; Empty decides IsEmpty().
class CProbeWindow : public CWindow {
public:
  explicit CProbeWindow(QWidget* pParent = nullptr, const QString& Name = "Probe")
      : CWindow(pParent, Name) {}

  struct UPDATE {
    U64 PC;    // NewPC
    U8 Status; // StatusPC
  };
  std::vector<UPDATE> aUpdate; // Update calls
  int NumClear = 0;            // Clear calls
  bool Empty = false;          // IsEmpty()
  QList<QVariant> PerformArgs; // arguments of the last PerformAction
  int RestoreFlags = -1;       // argument of the last RestoreState
  int SrcLocType = -1;         // Type of the last OnSrcLocSelected
  std::vector<U32> aBPCount;   // Cnt of OnDeviceSetBPsDone and the others
  QString EmptyText;           // non-empty: GetEmptyWindowText answers it
  int NumActionPasses = 0;     // UpdateActions calls

  void Update(U64 NewPC, U8 StatusPC) override { aUpdate.push_back({NewPC, StatusPC}); }
  void Clear() override {
    NumClear++;
    CWindow::Clear();
  }
  bool IsEmpty() override { return Empty; }
  void UpdateActions() override {
    NumActionPasses++;
    CWindow::UpdateActions();
  }
  I64 PerformAction(int ActionID, QVariant v1, QVariant v2, QVariant v3, QVariant v4) override {
    PerformArgs = {ActionID, v1, v2, v3, v4};
    return 7;
  }
  void RestoreState(VIEW_STATE_ELEM_FLAGS Flags) override { RestoreFlags = Flags; }
  void OnSrcLocSelected(CSrcLoc, int Type) override { SrcLocType = Type; }
  void OnDeviceSetBPsDone(U32 Cnt, U64*) override { aBPCount.push_back(Cnt); }
  void OnDeviceClearBPsFailed(U32 Cnt, U64*) override { aBPCount.push_back(Cnt); }
  QString GetEmptyWindowText(DEBUG_STATES State) override {
    return EmptyText.isEmpty() ? CWindow::GetEmptyWindowText(State) : EmptyText;
  }

  using CWindow::GetDeactivateTimer;
};

// Keeps the device thread from running a pass (which would find no probe behind a connection
// a test pretends and reset the PC) while a test sets and reads the device fields.
class CDeviceHold {
public:
  CDeviceHold() : _Lock(CDevice::GetLock()) { CDevice::GetInstance(); }

private:
  std::unique_lock<std::recursive_mutex> _Lock; // the device lock, held for the test
};

// Sets the device fields the windows read.
inline CDevice* WINDOWTEST_SetDevice(bool Connected, bool Halted, U64 PC, U8 StatusPC) {
  CDevice* pDevice = CDevice::GetInstance();
  DEVICE_PEEK::IsConnected(pDevice).store(Connected);
  DEVICE_PEEK::IsHalted(pDevice).store(Halted);
  DEVICE_PEEK::ExecState(pDevice).PC = PC;
  DEVICE_PEEK::ExecState(pDevice).StatusPC = StatusPC;
  return pDevice;
}

// Lets a running timer expire now, as its time-out would.
inline void WINDOWTEST_Expire(CTimer* pTimer) {
  QTimerEvent Event(pTimer->timerId());
  QCoreApplication::sendEvent(pTimer, &Event);
}
