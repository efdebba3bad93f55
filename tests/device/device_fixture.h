// A device object with its thread, a headless main listener and recording listeners; the
// GUI thread is the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "device/CHeadlessListener.h"

// Every call a recording listener receives, as "<name>:<operation>[ <argument>]".
class CRecListener : public CDeviceEventListener {
public:
  CRecListener(std::string sName, std::vector<std::string>* paCalls)
      : _sName(std::move(sName)), _paCalls(paCalls) {}

  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override;
  void OnDeviceConnectDone(I32 Mode) override { _Add("ConnectDone", Mode); }
  void OnDeviceConnectFailed(I32 Mode) override { _Add("ConnectFailed", Mode); }
  void OnDeviceResetDone(U64, I32 Mode) override { _Add("ResetDone", Mode); }
  void OnDeviceResetFailed(U64, I32 Mode) override { _Add("ResetFailed", Mode); }
  void AfterDeviceResetDone(U64, I32 Mode) override { _Add("AfterResetDone", Mode); }
  void AfterDeviceResetFailed(U64, I32 Mode) override { _Add("AfterResetFailed", Mode); }
  void OnDeviceHaltDone(U64 PC, I32 Reason) override { _Add("HaltDone", (I64)PC, Reason); }
  void OnDeviceMeasureCoreSpeedFailed() override { _Add("MeasureCoreSpeedFailed"); }
  void OnDeviceConnectionLost() override { _Add("ConnectionLost"); }
  void OnDeviceAboutToStep() override { _Add("AboutToStep"); }
  void OnDeviceEndProgress() override { _Add("EndProgress"); }
  void OnDeviceSetProgressValue(I32 Value) override { _Add("ProgressValue", Value); }
  void OnDeviceLogMsg(const char* sMsg, U32) override { aTexts.push_back(sMsg); }
  void OnDeviceSetStatusMsg(const char* sMsg) override { aTexts.push_back(sMsg); }

  std::vector<std::string> aTexts; // texts of log and status events, in order

private:
  void _Add(const char* sOp, I64 a = -1000, I64 b = -1000);
  std::string _sName;
  std::vector<std::string>* _paCalls;
};

// Opens the simulated probe, unthrottled, on SIM-M3-256K and connects it directly, as a GUI
// session finds it once connected (the device thread is told through its connect cell); test
// failures on the way.
void DEVFIX_OpenConnectedSimProbe();

// Each test gets a fresh device whose thread runs, and an empty event ring.
class DeviceTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Dispatches events until Done() or the time-out; Done()'s last answer.
  bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 20000);
  // Dispatches events for a while.
  void Pump(int Ms);
  // Qt messages of that text written so far.
  int CountMessages(const std::string& sText) const;

  CDevice* pDevice = nullptr;
  std::unique_ptr<CHeadlessListener> pMain;
  std::vector<std::string> aCalls;
};
