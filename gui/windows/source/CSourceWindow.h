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
class QTabWidget;

// How Open shows a document.
enum DOC_OPEN_MODES : int {
  DOC_OPEN_FIRST_TAB = 0, // a new first tab, made current
  DOC_OPEN_LAST_TAB = 1,  // a new tab appended at the end, not made current
  DOC_OPEN_NO_TAB = 2,    // registered (text loaded) without a tab
};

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
  // Registers the file without a tab (its text loaded, the editor left as it is); a file
  // already registered stays as it is. Open with DOC_OPEN_NO_TAB.
  void Register(const QString& FilePath);
  // The PC and its location: the editor gets both, the location's line is highlighted.
  void SetPc(U64 Pc);
  void SetPcLoc(const CSrcLoc& Loc);
  CSourceEditor* GetEditor() const { return m_pTextEditor; }
  // The document state the main window's actions follow: the documents the window has
  // opened, the one it shows (null while none), whether one has unsaved changes, the PC's
  // source location.
  int GetDocumentCount() const;          // documents with a tab
  const CSrcFile* GetActiveFile() const; // null while no document is shown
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
  void ResetExecCounters();
  // A document gets a tab (before the tab is inserted); one with a tab is closed.
  void DocumentOpened(QString FilePath);
  void DocumentClosed(QString FilePath);
  void DocumentSaved(QString FilePath);
  // The current tab changed to a document with a path.
  void ActiveDocumentChanged(QString FilePath);
  // The editor's signal passed on.
  void DocumentStateChanged(U32 FileNo, bool HasUnsavedChanges);
  // A source line (column 0) or an instruction row was clicked in the side bar.
  void SrcLocSelected(CSrcLoc Loc, int Flags);
  void InstSelected(U64 Addr);

  // Documents and their tabs (CSourceWindow_docs.cpp).
public slots:
  // Nothing for an empty path. A document with a tab: mode 0 makes its tab current, modes 1
  // and 2 change nothing. SliderPos -1 and CursorPos (0, 0) keep the record's positions.
  void Open(QString FilePath, DOC_OPEN_MODES Mode, int SliderPos, QPoint CursorPos);
  void Open(QString FilePath, DOC_OPEN_MODES Mode, int SliderPos);
  void Open(QString FilePath, DOC_OPEN_MODES Mode);
  void Open(QString FilePath);
  // Closes one document (its tab, its record, the editor's copy); closing the last tab closes
  // all documents, those without a tab too.
  void Close(QString FilePathOrName);
  void CloseAll();
  bool IsOpen(QString FilePathOrName); // has a tab
  // The database's number of the path or name, else the hash of the lower-case text.
  U32 GetFileNo(QString FilePathOrName) const;
  U32 GetTabFileNo(int TabNo) const; // SRCLOC_NO_FILE for no such tab
  QString GetTabFilePath(int TabNo) const;
  QStringList GetFilePaths() const; // of every registered document
  QSrcFiles GetOpenDocs() const;    // copies of the records with a tab, in tab order
  U32 GetFileCount() const;         // registered documents
  void SetCurrentTab(int Index);
  // The records by number, by path or unique file name, by tab; the empty record when none.
  const CSrcFile& GetFile(U32 FileNo) const;
  const CSrcFile& GetFile(QString FilePathOrName) const;
  const CSrcFile& GetFile(int TabNo) const;
  // A document's rows as the editor shows them: source lines with tabs expanded, and after an
  // expanded line its instruction rows (their text, or empty rows without IncludeInlineAsmCode).
  QStringList GetDocTextLines(QString FilePath, bool IncludeInlineAsmCode);
  // The source line number of each of the first TextLineCnt rows of a document.
  QList<int> GetDocSrcLineNumbers(U32 FileNo, U32 TextLineCnt);
  // The path of a file number: the window's documents, the files searched, the program.
  QString GetFilePathOfNo(U32 FileNo) const;
  // Shows the document of the number and selects Len characters at the text position.
  void SelectTextIn(U32 FileNo, QPoint TextPos, int Len);
  void SelectText(QPoint TextPos, int Len, bool CenterInEditor);
  void SelectText(QPoint TextPos, int Len);
  QString GetSelectedText() override;
  QString GetWordUnderCursor() override;
  QPoint GetCursorTextPos() const;
  // Every record's TabIdx from the tabs; every tab's tool tip its document's path.
  void RecordTabIndexes();
  void UpdateTabToolTips();
  QTabWidget* GetTabWidget() const { return m_pTabWidget; }

protected slots:
  void OnSidebarClicked(int Row, int Button);
  void OnTabIndexChanged(int Index);
  void OnTabMoved();
  void OnTabCloseRequested(int Index);
  void OnActionFindNextTriggered();
  void OnActionFindPrevTriggered();
  void OnActionFindNextUnderCursorTriggered();

public:
  // Files above this size are refused.
  static const qint64 MAX_FILE_BYTES = 64 << 20;

private:
  explicit CSourceWindow(QWidget* pParent);
  static QString _LoadDocumentText(const QString& FilePath, bool* pExists);
  // The record of the path, made and loaded when new.
  CSrcFile& _Record(const QString& FilePath);
  void _ShowDocument(const CSrcFile& File);
  void _StoreViewState();
  void _InitTabWidget();
  void _InitFindActions();
  // The editor's position for a find step and the path of the active document.
  void _FindStep(QString Text, QPoint Pos, bool Backward);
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
  QTabWidget* m_pTabWidget = nullptr;  // empty pages named by path; the editor shows the text
  QHash<U32, CSrcFile> m_Documents;    // by file number
  QHash<U32, QString> m_SearchedPaths; // paths GetDocTextLines read, by file number
  CSrcLoc m_PcLoc;                     // column 0
  U64 m_Pc = ~0ULL;                    // all ones: none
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
  using CWindow::IsOpen;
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
