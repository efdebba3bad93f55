// CPreferencesDialog: the "Preferences" dialog. A tree lists the pages; the fourteen General
// pages each hold a system variables editor with the preferences of one area, the five
// Appearance pages a font box and a colour box. Edits take effect at once through the editors
// and boxes; the dialog has only a Close button and remembers the last page shown
// ("AppData/PreferencesDialog", "RecentPageID").
//
// GUI thread only.
#pragma once

#include <QList>
#include <QString>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// One page: its title (the tree item's text), its position and the ids it shows.
struct PREFERENCES_PAGE {
  QString Title;
  int PageIndex;
  QList<I32> aSysVarId;
  QList<I32> aColorId;
  QList<I32> aFontId;
};

class CPreferencesDialog : public CDialog {
  Q_OBJECT
public:
  enum : int { NUM_PAGES = 19, PAGE_APPEARANCE_APPLICATION = 15 };

  explicit CPreferencesDialog(QWidget* pParent = nullptr,
                              Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CPreferencesDialog() override;

  // Makes the page's tree item current, which shows the page; nothing for a page no item has.
  void SelectPage(int Page);
  const QList<PREFERENCES_PAGE>& GetPages() const { return _aPage; }
  int GetPageIndex(const QTreeWidgetItem* pItem) const;
  QTreeWidgetItem* FindTreeItem(int Page) const;
  int GetRecentPage() const { return _RecentPage; }

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnCurrentTreeItemChanged(QTreeWidgetItem* pItem, QTreeWidgetItem* pPrevious);
  void OnButtonCloseClicked();
  void OnApplicationFontChanged();

private:
  void InitPages();
  void SetupPages();
  void RestoreRecentPage();
  void SaveRecentPage();
  void UpdateTitle(const QTreeWidgetItem* pItem);
  int GetPageTitleWidth() const;

  int _RecentPage = 1;
  QSplitter* _pSplitter = nullptr;
  QTreeWidget* _pTree = nullptr;
  QStackedWidget* _pStack = nullptr;
  QLabel* _pLabelPixmap = nullptr;
  QLabel* _pTitle1 = nullptr;
  QLabel* _pSeparator = nullptr;
  QLabel* _pTitle2 = nullptr;
  QList<PREFERENCES_PAGE> _aPage;
};
