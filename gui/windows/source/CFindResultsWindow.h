// CFindResultsWindow: the results of find-all searches, one tab per search, newest first. A
// page holds either the matching source lines of a find in files or the matching rows of a
// find in the instruction trace. The tab bar only selects pages; one read-only line viewer
// below it shows the current page (a header line, one line per result, a summary line) and
// paints only its visible lines. Double-click, Return, F3 and Shift+F3 show a result in the
// source window or, through the installed trace source, in the instruction trace window.
// One instance, made on first use. GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

#include "core/types.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/triple.h"

class CTextViewer;
class QAction;
class QMenu;
class QTabWidget;

// What a page holds.
enum FIND_PAGE_KIND : int {
  FIND_PAGE_TEXT = 0,  // matching source lines
  FIND_PAGE_TRACE = 1, // matching rows of the instruction trace
};

// One result.
struct FIND_RESULT {
  int MatchLen = 0; // characters matched
  TRIPLE Item;      // text: file number, line, match column; trace: display row, instruction
                    // within the row (-1 a row that is no instruction), match offset in the
                    // line's text
  U64 TextPos = 0;  // text: column in the low 32 bits, row index in the searched file in the
                    // high 32 bits; trace: 0
  QString LineText; // text: the matching line; trace: empty
};

// One tab: a search and its results.
struct FIND_PAGE {
  int Kind = FIND_PAGE_TEXT; // FIND_PAGE_KIND
  QString Header;            // the first line: the search's description
  QString Summary;           // the last line: "Matching Lines: " and the count
  U8 IncludesAsm = 0;        // the search's include-inline-assembly option (kept only)
  U8 ShowPaths = 0;          // 1: result lines show full paths, else base names
  QList<FIND_RESULT> Results;
};

// The instruction trace window's side of trace results, installed by that window. Without it
// no trace page can be made. Every entry must be set.
struct FIND_TRACE_SOURCE {
  QString (*pfGetRowText)(int Row);                 // a display row that is no instruction
  QString (*pfGetLineText)(int Row, int Inst);      // an instruction's line: address, ..., source
  QString (*pfGetTimestampText)(int Row, int Inst); // empty when the trace shows none
  int (*pfGetAsmColumn)(int Row, int Inst, int* pLen); // start and length of the line's assembly
  void (*pfSelectItemText)(TRIPLE Item, int MatchLen); // shows a result in the trace view
};

class CFindResultsWindow : public CWindow {
  Q_OBJECT
public:
  // Without a parent the window comes from the maker, when one is set (the main window makes
  // it in its dock), else it is made without a parent.
  static CFindResultsWindow* GetInstance(QWidget* pParent = nullptr);
  static CFindResultsWindow* GetIfCreated();
  static void SetMaker(CFindResultsWindow* (*pfMake)());
  ~CFindResultsWindow() override;
  QString GetName() override { return QStringLiteral("FindResultsWindow"); }

  // The trace window's interface; null removes it.
  static void SetTraceSource(const FIND_TRACE_SOURCE* pSource);
  static const FIND_TRACE_SOURCE* GetTraceSource();

  // A new first tab, made current. A trace page is refused (false) without a trace source.
  bool AddPage(const QString& Title, const QString& Header, bool IsText, U8 IncludesAsm,
               U8 ShowPaths);
  // Appended to the current page when it is of the result's kind; dropped otherwise.
  void AddTextResult(TRIPLE Item, U64 TextPos, int MatchLen, const QString& LineText);
  void AddTraceResult(TRIPLE Item, int MatchLen);
  // The current page's summary from its result count; the viewer shows it.
  void UpdateSummary();
  // Removes every trace page (the trace was reset).
  void RemoveTraceResults();
  // Shows and raises the window's dock and focuses the window.
  void ShowAndFocus();

  void Clear() override;
  bool IsEmpty() override;
  // Results do not depend on the target: the same text in every debug state.
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetClearAllPostfix() override { return QStringLiteral("Find Results"); }
  void SetFont(int FontID, QFont& Font) override;
  void SelectAll() override;
  QString GetSelectedText() override;
  void UnselectAll() override;
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;

  int GetPageCount() const;
  const FIND_PAGE& GetCurrentPage() const;
  // The viewer's lines of the current page, as it shows them.
  int GetLineCount() const;
  QString GetLineText(int Line) const;
  QStringList GetRowTexts() const;
  // The coloured runs the viewer paints over a line (start, length, colour).
  void GetLineColors(int Line, const QString& Text, QList<int>& Starts, QList<int>& Lengths,
                     QList<QColor>& Colors) const;
  QTabWidget* GetTabWidget() const { return m_pTabWidget; }
  CTextViewer* GetViewer() const { return m_pViewer; }
  static constexpr int MAX_TAB_TITLE = 16; // longer titles are cut and end in "..."

public slots:
  // The result on the viewer's cursor line, then the next or previous one. The cursor rests on
  // the header or summary line past the ends; those lines show nothing.
  void ShowCurrentResult();
  void ShowNextResult();
  void ShowPrevResult();
  void OnContextMenuRequested(QPoint Pos) override;
  void OnViewerContextMenuRequested(QPoint Pos);
  void OnTabContextMenuRequested(QPoint Pos);
  void OnTabMenuActionTriggered(QAction* pAction);
  void OnActionShowTriggered();
  void OnActionShowNextTriggered();
  void OnActionShowPrevTriggered();
  void OnTextAreaDoubleClicked(QPoint Pos, int Button);
  bool OnTabBarClicked(QPoint Pos, int Button);
  bool OnTextAreaKeyPressed(int Key);
  void OnTabCloseRequested(int Index);
  void OnCurrentTabChanged(int Index);

signals:
  void MatchSelected(U32 FileNo, QPoint TextPos, int MatchLen);
  void MatchSelected(TRIPLE Item, int MatchLen);

protected:
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;

private:
  explicit CFindResultsWindow(QWidget* pParent);
  void _BuildForm();
  QAction* _NewAction(const char* sName, const QString& Text, const QString& Tip,
                      const QString& Shortcut);
  FIND_PAGE* _CurrentPage();
  void _RemoveTab(int Index);
  void _Refresh();
  QString _ResultPrefix(const FIND_PAGE& Page, const FIND_RESULT& r) const;
  QString _ResultBody(const FIND_PAGE& Page, const FIND_RESULT& r) const;

  QTabWidget* m_pTabWidget = nullptr;   // "tabWidget": pages are empty widgets that key m_Pages
  CTextViewer* m_pViewer = nullptr;     // "textViewer"
  QAction* m_pActionShow = nullptr;     // "actionFindResultsShow"
  QAction* m_pActionShowNext = nullptr; // "actionFindResultsShowNext"
  QAction* m_pActionShowPrev = nullptr; // "actionFindResultsShowPrev"
  QHash<QWidget*, FIND_PAGE> m_Pages;
  QWidget* m_pCurrentPage = nullptr; // null when there is no page
};
