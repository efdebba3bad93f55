// CTerminalWindow: the one terminal of the program ("TerminalWindow"). What the target program
// writes to the host (SWO, the QBX channel, semihosting) is appended here as bytes, one byte
// per character (Latin-1; characters beyond 8 bits become "?"). The window keeps the offsets
// of the line ends and the colour runs of coloured text, shows the lines through the shared
// text viewer (the text after the last line feed as one more, unfinished line), suppresses
// control characters unless told otherwise, stops taking text at the data limit, mirrors the
// text into the terminal log file, exports the lines as CSV and marks a target reset with a
// separator line.
//
// Text is stored when it is added; the viewer shows what one event-loop turn added at its end.
//
// GUI thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "core/chunkbuf.h"
#include "core/types.h"
#include "gui/framework/CWindow.h"

class CTextViewer;
class CTimer;
class QFrame;
class QLabel;
class QLineEdit;
class QKeyEvent;
class QMenu;

// A coloured piece of the text store.
struct TERMINAL_COLOR_RUN {
  U64 Start;  // offset of the first byte of the coloured text
  U64 Length; // bytes of that text
  U32 Rgb;    // the colour, 0xRRGGBB
};

class CTerminalWindow : public CWindow {
  Q_OBJECT
public:
  explicit CTerminalWindow(QWidget* pParent = nullptr);
  ~CTerminalWindow() override;

  // The terminal, created with that parent on first use.
  static CTerminalWindow* GetInstance(QWidget* pParent = nullptr);
  // The terminal, or null before it is created.
  static CTerminalWindow* GetIfCreated();

  // The widgets of the form "TerminalWindow".
  struct TERMINAL_FORM {
    QAction* pActionEnableSWO;      // actionTerminalEnableSWO
    QAction* pActionEnableQBX;      // actionTerminalEnableQBX
    QAction* pActionClearOnReset;   // actionTerminalClearOnReset
    QAction* pActionZeroTermInput;  // actionTerminalZeroTermInput
    QAction* pActionEchoInput;      // actionTerminalEchoInput
    QAction* pActionOpenSHSettings; // actionTerminalOpenSHSettingsDialog
    QWidget* pCentralWidget;        // centralwidget
    CTextViewer* pTextViewer;       // textViewer
    QFrame* pFrameLineEdit;         // frameLineEdit
    QLabel* pLabel;                 // label, the prompt arrow
    QLineEdit* pLineEdit;           // lineEdit, the input field
  };
  const TERMINAL_FORM& GetForm() const { return _Term; }

  // The stores, for tests and the snapshot.
  U64 GetByteCount() const;
  U64 GetLineFeedCount() const;
  const CHUNKBUF* GetColorRuns() const;
  // The opened end-of-line sub-menu (its actions are the choices).
  QMenu* _AddEndOfLineMenu(QWidget* pParent);

  // The viewer's callbacks.
  int _GetLineCount() const;
  QString _GetLineText(int Line) const;
  void _GetLineColors(int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
                      QList<QColor>& Colors) const;

  void UpdateViewport() override;

public slots:
  void AddText(QString Text, QColor Color);
  void AddText(QString Text);
  void AddErrorText(QString Text);
  void Clear() override;
  void ClearSelection();
  void SelectAll() override;
  void UnselectAll() override;
  QString GetSelectedText() override;
  QString GetText();
  bool IsEmpty() override;
  // The text and the input field stay shown while the store is empty: no empty-window frame.
  QString GetEmptyWindowText(DEBUG_STATES) override { return QString(); }
  QString GetEmptyWindowButtonText(DEBUG_STATES) override { return QString(); }
  void OnContentChanged() override;
  QString GetClearAllPostfix() override { return QStringLiteral("Terminal"); }
  void SetFont(int FontID, QFont& Font) override;
  void SetLogFile(QString FilePath);
  void SetPreference(int SysVarID, I64 Value) override;
  void SetSuppressControlCharacters(bool Suppress);
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void OnContextMenuRequested(QPoint WindowPos) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnActionClearOnResetTriggered();
  void OnActionEchoInputTriggered();
  void OnActionZeroTermInputTriggered();
  void OnActionOpenSHSettingsDialogTriggered();
  void OnEndOfLineMenuActionTriggered(QAction* pAction);
  void OnGuiInitComplete() override;
  // Parses and validates a semihosting configuration text, then restarts semihosting.
  void ConfigSemihosting(QString Config);
  // Ends semihosting (when the core plug-in is initialised) and sets it up again.
  void RestartSemihosting();
  // Capture: SWO while VAR_TRACE_SOURCE is 3, QBX while VAR_QBX_ENABLED is set.
  bool IsCapturingSWO();
  bool IsCapturingQBX();
  bool IsBackgrMemAccRequired() override;
  void SetCaptureSWO(bool On);
  void SetCaptureQBX(bool On);
  void RestartSWO();
  void RestartQBX();
  void OnActionEnableSWOTriggered();
  void OnActionEnableQBXTriggered();
  // One tick of the 20 ms capture timer.
  void OnUpdateTimerTimeout();
  // The capture timer, made on first use.
  CTimer* _CaptureTimer();
  void UpdateActions() override;

  // Input. Keys of the input field: true when consumed.
  bool OnInputFieldKeyPressed(QKeyEvent* pEvent);
  void OnTextEntered(QString Text);
  // Writes a line into QBX buffer 0 with the end of line and zero byte the preferences ask.
  void SendQBX(QString Text);
  // Waits for semihosting input: the window brought up, the field pale green with the focus.
  void WaitForInput();
  // Ends a wait without input; a pending read is answered as cancelled.
  void CancelWaitForInput();
  // Ends a wait whose request the target has left: colours back, no answer.
  void EndWaitForInput();
  void SetInputBoxFocus();
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() override;
  bool IsWaitingForInput() const { return _WaitingForInput; }
  // Lines entered this run, newest first.
  const QStringList& GetInputHistory() const { return _History; }

  void OnProgramFileAboutToDownload(QString FilePath) override;
  void OnProgramFileDownloaded(QString FilePath) override;
  void OnDebugSnapshotLoaded() override;
  void OnProjectFileAboutToOpen(QString FileName) override;
  void OnProgramFileOpened(QString FilePath) override;
  void OnStartupComplete(U64 PC) override;

signals:
  void TextEntered(QString Text);

public:
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceStartSWOTraceFailed(U32 CpuHz, U32 SWOHz, U32 PortMask) override;
  void OnDeviceReadSWOTraceDone(U32 Port, U32 NumBytes, I32 NumRead, U8* paData) override;
  void OnDeviceStartQBXFailed() override;
  void OnDeviceReadQBXDone(U32 BuffIdx, U32 NumBytes, I32 NumRead, U8* paData) override;
  void OnDeviceMeasureCoreSpeedDone(I32 CoreHz) override;
  void OnDeviceMeasureCoreSpeedFailed() override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceClearAllBPsDone() override;
  void OnDeviceWriteQBXDone(U32 BuffIdx, U32 NumBytes, U8* paData) override;
  void OnDeviceWriteQBXFailed(U32 BuffIdx, U32 NumBytes, U64 NumWritten, U8* paData) override;
  void OnRunToSymbolDone(U64 PC) override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
  void _BuildForm();
  void _InitStores();
  void _FreeStores();
  void _AddCleanText(const QByteArray& Bytes, const QColor& Color);
  void _AddLineEnds(const QByteArray& Bytes, U64 Base);
  void _WriteLog(const QByteArray& Bytes);
  void _MarkReset(U64 PC);
  U64 _LineStart(int Line) const;
  U64 _LineEnd(int Line) const;
  QString _ReadBytes(U64 Start, U64 End) const;
  void _QueueShow();
  void _ShowAppended();
  void _DeliverSemihostingInput(const QString& Text);
  void _SetInputColors(bool Waiting);
  void _RecordHistory(const QString& Text);
  void _SetupSemihostingIfNeeded();
  void _StartSWO();
  void _StopSWO();
  void _UpdateSWOCapture();
  void _StartQBX();
  void _StopQBX();
  void _UpdateQBXCapture();
  U64 _FindQBXCtrlBlockAddr();
  void _AutoEnableQBX();
  void _StartPolling();
  void _PollCapture();
  bool _IsAtResetPoint();

  TERMINAL_FORM _Term;              // the form's widgets
  U64 _ResetPC = 0;                 // the PC of the last reset or run to the break symbol
  bool _GuiInitComplete = false;    // OnGuiInitComplete ran
  bool _ShowQueued = false;         // the added text is shown at the end of this turn
  int _LinesShown = 0;              // lines when added text was last shown
  bool _WaitingForInput = false;    // the next line entered goes to semihosting
  QStringList _History;             // lines entered this run, newest first, at most 11
  int _HistoryPos = 0;              // entry the Up and Down keys show
  CTimer* _pCaptureTimer = nullptr; // 20 ms, single shot, restarted by each tick
  U32 _nSWOBytes = 0;               // bytes the last SWO read delivered
  U32 _nQBXBytes = 0;               // bytes the last QBX read delivered
};
