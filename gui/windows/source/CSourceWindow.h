// CSourceWindow: the debug window that shows the program's source documents: the side bar,
// the source editor and the window's own scroll bars, which drive the editor. One instance,
// reached through GetInstance. This shell shows one document at a time and keeps a registry of
// the files it has loaded; it answers the source-location services' file texts from it.
// GUI thread only.
#pragma once

#include <QHash>
#include <QString>

#include "core/srcloc.h"
#include "core/types.h"
#include "gui/framework/CWindow.h"
#include "gui/windows/source/CSrcFile.h"

class CSideBar;
class CSourceEditor;
class QGridLayout;
class QScrollBar;

// What the side bar needs to know of breakpoints; installed by the breakpoint window. A null
// entry answers BP_STATE_OFF.
struct SRCWIN_BP_HOOKS {
  I32 (*pfGetSrcLocBPState)(const CSrcLoc& Loc);     // BP_STATES of the line's breakpoint
  I32 (*pfGetAddrBPInLineState)(const CSrcLoc& Loc); // of an address breakpoint in the line
  I32 (*pfGetAddrBPState)(U64 Addr, bool* pDerived); // at an address; derived from a line's
};

class CSourceWindow : public CWindow {
  Q_OBJECT
public:
  // The source window, made with the parent on the first call.
  static CSourceWindow* GetInstance(QWidget* pParent = nullptr);
  // The source window when it exists, else null.
  static CSourceWindow* GetIfCreated();
  // Installs the breakpoint hooks (copied); null removes them.
  static void SetBPHooks(const SRCWIN_BP_HOOKS* pHooks);
  ~CSourceWindow() override;

  QString GetName() override { return QStringLiteral("Source"); }
  // Registers the file and shows it in the editor.
  void Open(const QString& FilePath);
  // Registers the file without a tab (its text loaded, the editor left as it is); a file
  // already registered stays as it is.
  void Register(const QString& FilePath);
  // The record of a file number; an empty record (empty path) when the window has none.
  const CSrcFile& GetFile(U32 FileNo) const;
  // The PC and its location: the editor gets both, the location's line is highlighted.
  void SetPc(U64 Pc);
  void SetPcLoc(const CSrcLoc& Loc);
  CSourceEditor* GetEditor() const { return m_pTextEditor; }
  // The document state the main window's actions follow: the documents the window has
  // opened, the one it shows (null while none), whether one has unsaved changes, the PC's
  // source location.
  int GetDocumentCount() const; // documents with a tab
  // The file numbers of the documents with a tab, in tab order.
  QList<U32> GetDocumentFileNos() const;
  const CSrcFile* GetActiveFile() const;
  bool IsActiveFileModified() const;
  bool HasDocumentWithUnsavedChanges() const;
  const CSrcLoc& GetPcLoc() const { return m_PcLoc; }
  CSideBar* GetSideBar() const { return m_pSideBar; }
  // Whether the document of the file has unsaved edits.
  bool IsDocumentModified(U32 FileNo) const;
  // The code addresses, then the first-column icons, of the visible rows to the side bar.
  void UpdateSidebarRowAddrs();
  void UpdateSidebarIcons();

signals:
  // A source line (column 0) or an instruction row was clicked in the side bar.
  void SrcLocSelected(CSrcLoc Loc, int Flags);
  void InstSelected(U64 Addr);

protected slots:
  void OnSidebarClicked(int Row, int Button);

public:
  // Files above this size are refused.
  static const qint64 MAX_FILE_BYTES = 64 << 20;

private:
  explicit CSourceWindow(QWidget* pParent);
  static QString _LoadDocumentText(const QString& FilePath, bool* pExists);
  // The record of the path, made and loaded when new.
  CSrcFile& _Record(const QString& FilePath);
  // The source-location services: a known file's text, registering it first when asked.
  static QString _GetDocument(U32 FileNo, bool Register);
  static QString _GetFileText(U32 FileNo);
  void _HighlightPcLine();
  I32 _GetRowIcon(int Row);

  QWidget* m_pCentralWidget = nullptr;
  QGridLayout* m_pGridLayout = nullptr;
  CSideBar* m_pSideBar = nullptr;
  CSourceEditor* m_pTextEditor = nullptr;
  QScrollBar* m_pVerticalScrollBar = nullptr;
  QScrollBar* m_pHorizontalScrollBar = nullptr;
  QHash<U32, CSrcFile> m_Documents; // by file number
  CSrcLoc m_PcLoc;                  // column 0
  U64 m_Pc = ~0ULL;                 // all ones: none
  U32 m_ActiveFileNo = SRCLOC_NO_FILE;

  // Execution display and stepping (CSourceWindow_exec.cpp).
public:
  void Update(U64 NewPC, U8 StatusPC) override;
  void ShowPcLoc(const CSrcLoc& Loc);
  void ClearPC();
  void ViewPC();
  void SelectPcLine();
  // The cursor position of the PC: its instruction row, else its source row; (0, 0) none.
  QPoint GetPcTextPos() const;
  U64 GetPc() const { return m_Pc; }
  U32 GetActiveFileNo() const { return m_ActiveFileNo; }
  void HighlightPcLine();
  void HighlightCallSites();
  void ClearHighlights(const QColor& Color);
  void ClearHighlights() { ClearHighlights(QColor()); }
  void SetActive(bool Active) override;
  void SetAutoExpandPcLine(bool Enabled) { m_AutoExpandPcLine = Enabled; }
  void ExpandPcLine();
  void ScrollToPc(bool CenterInEditor);
  void EnsurePcVisible(bool CenterInEditor);
  void EnsureTextLineVisible(int DocLine, bool CenterInEditor);
  // Step front ends: by source line while the PC shows on a source row, else by instruction.
  void StepIntoAsync();
  void StepOverAsync();
  void StepOutAsync();
  void ShowProgramEntryPoint();
  // The device events that change what the window shows.
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnProgramFileOpened(QString FilePath) override;
  void OnBacktraceSelectionChanged(I64 InstIdx) override;

protected slots:
  void OnCursorPositionChanged(QPoint Pos);
  void OnLineExpansionStateToggled(int Line);

private:
  // The row of the instruction row that shows Addr, else -1.
  int _GetInstRow(U64 Addr) const;
  // The row the PC shows on: its instruction row, else its source row; -1 none.
  int _GetPcRow() const;
  I32 _GetRowIcon2(int Row, int PcRow);
  void _OnDocumentSwitched();
  bool _IsTargetRunning() const;
  QColor _ActiveOr(int ActiveColorId, int InactiveColorId);
  void _RefreshSidebar();
  void _EnsureSrcLineVisible(int Line, bool CenterInEditor);
  void _FollowBacktraceCursor();
  bool m_AutoExpandPcLine = false;
  bool m_PendingScrollToPc = false;
  bool m_PendingPcTextPos = false;
  QString m_LastProgramPath; // of the last OnProgramFileOpened
};
