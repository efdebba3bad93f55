// CFindResultsWindow: the results of Find All searches, one tab per search, newest first.
// The current tab's results show as plain rows (a header row, one row per match, a summary
// row); activating a row, or stepping with Show Next / Show Previous, has the source window
// select the match. One instance, made on first use. GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

#include "core/srcloc.h"
#include "core/types.h"
#include "gui/framework/CWindow.h"

class QListWidget;
class QListWidgetItem;
class QTabWidget;

// One match of a text search.
struct FIND_RESULT {
  CSrcLoc Loc;      // file number, source line, column of the match
  QPoint TextPos;   // column and row index in the document's rows
  int MatchLen = 0; // characters matched, above 0
  QString LineText; // the whole row as searched
};

// One tab: a search and its results.
struct FIND_PAGE {
  QString Header;  // the first row: the search's description
  QString Summary; // the last row: "Matching Lines: " and the count, once the search ended
  bool IncludesAsm = false;
  bool ShowPaths = false; // rows show full paths, else file names
  QList<FIND_RESULT> Results;
};

class CFindResultsWindow : public CWindow {
  Q_OBJECT
public:
  static CFindResultsWindow* GetInstance(QWidget* pParent = nullptr);
  static CFindResultsWindow* GetIfCreated();
  ~CFindResultsWindow() override;
  QString GetName() override { return QStringLiteral("FindResultsWindow"); }

  // A new first tab for a search, made current; results go to it until EndSearch.
  void BeginSearch(const QString& FindText, const QString& Description, bool SourceSearch,
                   bool IncludeInlineAsm, bool ShowFilePaths);
  void AddMatch(const CSrcLoc& Loc, QPoint TextPos, int MatchLen, const QString& LineText);
  void EndSearch();
  // Shows and raises the window's dock and focuses the window.
  void ShowAndFocus();
  void Clear() override;
  bool IsEmpty() override;
  // Results do not depend on the target: the same text in every debug state.
  QString GetEmptyWindowText(DEBUG_STATES State) override;

  int GetPageCount() const;
  const FIND_PAGE& GetCurrentPage() const;
  QStringList GetRowTexts() const; // the current tab's rows as shown
  QTabWidget* GetTabWidget() const { return m_pTabWidget; }
  QListWidget* GetRowView() const { return m_pRows; }
  static constexpr int MAX_TAB_TITLE = 16; // longer titles are cut and end in "..."

public slots:
  // The row under the cursor, then the next or previous one, shown in the source window. The
  // cursor rests on the header or summary row past the ends; those rows show nothing.
  void ShowCurrentResult();
  void ShowNextResult();
  void ShowPrevResult();

signals:
  void MatchSelected(U32 FileNo, QPoint TextPos, int MatchLen);

private slots:
  void OnCurrentTabChanged(int Index);
  void OnTabCloseRequested(int Index);
  void OnRowActivated(QListWidgetItem* pItem);

private:
  explicit CFindResultsWindow(QWidget* pParent);
  void _FillRows();
  QString _ResultRowText(const FIND_PAGE& Page, const FIND_RESULT& r) const;

  QTabWidget* m_pTabWidget = nullptr; // pages are empty widgets that key m_Pages
  QListWidget* m_pRows = nullptr;
  QHash<QWidget*, FIND_PAGE> m_Pages;
  QWidget* m_pCurrentPage = nullptr;
};
