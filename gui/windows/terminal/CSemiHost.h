// CSemiHost: the semihosting service. The target stops at a semihosting trap, the device
// thread posts the request (operation and parameter block address) and the service serves it
// on the GUI thread with the terminal, host files, the host clock or the settings, then hands
// the 64-bit result to the device through its result mailbox. It also sets semihosting up for
// the loaded program (halt breakpoint, the core plug-in's configuration text, the SYS_WRITEF
// formatter), keeps the table of host files the target opened and owns the settings dialog.
//
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <map>

#include "core/types.h"
#include "device/CDeviceEventListener.h"

class CSemihostSettingsDialog;
class QFile;

// The terminal handle: SYS_OPEN's answer for ":tt" (a 32-bit -256, zero-extended).
constexpr U64 SEMIHOST_TERMINAL_HANDLE = 0xFFFFFF00ull;

class CSemiHost : public CDeviceEventListener {
public:
  // The service, created on first use and never replaced.
  static CSemiHost* GetInstance();
  ~CSemiHost() override;

  // Name of an operation number, "?" for numbers without one.
  static const char* GetOpName(U32 Op);

  // Sets semihosting up for the loaded program: 0, or -1 when the formatter set-up failed.
  int Setup();
  // Ends semihosting for the target; host files stay open.
  void Teardown();
  // Serves one request.
  void HandleRequest(U64 Op, U64 Block);
  // Answers the pending request.
  void CompleteOperation(int Op, U64 Result);
  // Text typed into the terminal for a waiting SYS_READ or SYS_READC.
  void DeliverInput(const QString& Text);

  // The settings dialog; made again when its parent took it away.
  CSemihostSettingsDialog* GetSettingsDialog();
  // Shows the settings dialog modally.
  void ShowSettingsDialog();
  // The dialog's four permission lists back to "Ask", applied and saved to the project.
  void ResetFileOpPermissions();

  // The semihosting-active flag (the device asks the core plug-in about traps while it is set).
  static bool IsActive();
  // The operation being served, -1 when none.
  int GetPendingOp() const { return _PendingOp; }
  bool IsAborted() const { return _Aborted; }
  // Console lines: error class, and the standard class.
  static void _PrintError(const QString& Text);
  static void _PrintInfo(const QString& Text);
  // Terminal text in the error colour.
  static void _PrintToTerminal(const QString& Text);

  // The last answer given and the number of answers, for tests.
  U64 GetLastResult() const { return _LastResult; }
  U32 GetAnswerCount() const { return _nAnswers; }
  // Host files the target holds open, for tests.
  size_t GetOpenFileCount() const { return _Files.size(); }

  // Target memory as the service reaches it: through the device, or a stand-in that a fuzz
  // target installs. Items are in target byte order.
  struct TARGET_MEM {
    I32 (*pfReadItem)(U64 Addr, U32 Size, U32 Flags, U64* pValue); // Size, or fewer on failure
    I32 (*pfRead)(U64 Addr, U32 Count, U32 Flags, U8* pBuf, U8* pStatus); // bytes, <= 0 failed
    void (*pfWrite)(U64 Addr, U32 Count, const U8* pBytes, I8 AccessWidth, U32 Flags);
    void (*pfWriteItem)(U64 Addr, U32 Size, U64 Value, U32 Flags);
  };
  // Null puts the device back.
  static void SetTargetMem(const TARGET_MEM* pMem);

  // Words of the core's address size, zero-extended: 0, or -1 when a read failed.
  int _ReadParamWords(U64 Block, int Count, U64* paWords);
  // Bytes read (the leading readable ones).
  U32 _ReadTargetMem(U64 Addr, U32 Count, U8* pBuf);
  void _WriteTargetMem(U64 Addr, U32 Count, const U8* pBytes);
  // One item of Size bytes, in target byte order.
  void _WriteTargetItem(U64 Addr, U32 Size, U64 Value);
  // A zero-terminated string of at most 256 bytes into pBuf (256 bytes): bytes stored.
  U32 _ReadTargetString(U64 Addr, char* pBuf);
  // Input text into a target buffer of Limit bytes: the bytes not filled, or -1.
  I64 _WriteTargetString(const QString& Text, U64 Addr, U64 Limit);

  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceSemihostingRequest(U64 Op, U64 ParamBlockAddr) override;

  // What a handler reports besides its result.
  enum OUTCOME : int { OUTCOME_DONE = 0, OUTCOME_PENDING = 1 };
  typedef int (CSemiHost::*HANDLER)(U64 Block, U64* pResult);

  // The handlers of the operations (CSemiHost_ops.cpp).
  int _SysIsConnected(U64 Block, U64* pResult);
  int _SysOpen(U64 Block, U64* pResult);
  int _SysClose(U64 Block, U64* pResult);
  int _SysWriteC(U64 Block, U64* pResult);
  int _SysWrite0(U64 Block, U64* pResult);
  int _SysWrite(U64 Block, U64* pResult);
  int _SysRead(U64 Block, U64* pResult);
  int _SysReadC(U64 Block, U64* pResult);
  int _SysIsError(U64 Block, U64* pResult);
  int _SysIsTty(U64 Block, U64* pResult);
  int _SysSeek(U64 Block, U64* pResult);
  int _SysFlen(U64 Block, U64* pResult);
  int _SysTmpNam(U64 Block, U64* pResult);
  int _SysRemove(U64 Block, U64* pResult);
  int _SysRename(U64 Block, U64* pResult);
  int _SysClock(U64 Block, U64* pResult);
  int _SysTime(U64 Block, U64* pResult);
  int _SysSystem(U64 Block, U64* pResult);
  int _SysErrno(U64 Block, U64* pResult);
  int _SysGetCmdLine(U64 Block, U64* pResult);
  int _SysHeapInfo(U64 Block, U64* pResult);
  int _SysExit(U64 Block, U64* pResult);
  int _SysElapsed(U64 Block, U64* pResult);
  int _SysTickFreq(U64 Block, U64* pResult);
  int _SysWriteF(U64 Block, U64* pResult);

private:
  CSemiHost();
  void _OnUnknownTrap();
  U64 _GetHaltBPAddr();
  U32 _WordSize(U64 Addr) const;
  QFile* _FindFile(U64 Handle) const;
  bool _IsTerminalHandle(U64 Handle) const;
  // A file name of the given length into a buffer of 256 bytes: 0, -1 unreadable, -2 too long.
  int _ReadFileName(U64 Addr, U64 Length, QByteArray& Name);
  int _Fail(U64* pResult, const QString& Message);

  QPointer<CSemihostSettingsDialog> _pDialog; // owned; its parent may delete it first
  int _PendingOp = -1;                        // operation being served, -1 none
  U32 _ResultSize = 4;                        // bytes of the register that gets its result
  U64 _InputAddr = ~0ull;                     // target buffer of a SYS_READ awaiting input
  U64 _InputLength = 0;                       // its length
  std::map<U64, QFile*> _Files;               // host files by QFile::handle, owned
  bool _Aborted = false;                      // set while the target is being disconnected
  int _HostErrno = 0;                         // the error number SYS_ERRNO answers
  U64 _LastResult = 0;                        // the last answer given
  U32 _nAnswers = 0;                          // answers given
};
