// CFilterHeaderView: the frame around a tree view that holds the view's header above the rows
// in its own layout, where the filter bar and the total-value bar will sit between them.
// CModelViewWindowFilterHeaderView is the one model-view windows use; it remembers its window.
#pragma once

#include <QAction>
#include <QList>
#include <QWidget>

class CWindow;
class QFrame;
class QTreeView;

class CFilterHeaderView : public QWidget {
  Q_OBJECT
public:
  explicit CFilterHeaderView(QWidget* pParent = nullptr,
                             const QList<QAction*>& ExtraActions = QList<QAction*>());

  // Takes the view and its header into the frames; the header's frame keeps its height.
  void SetView(QTreeView* pView);
  QTreeView* GetView() const { return _pView; }
  // Re-applies the header font and the header frame's height.
  void UpdateFonts();

protected:
  QTreeView* _pView = nullptr;   // the framed tree view
  QFrame* _pHeaderFrame;         // "frameTableHeader": holds the view's header
  QFrame* _pViewFrame;           // "frameTableView": holds the view
  QList<QAction*> _ExtraActions; // appended to the bar editors' context menus
};

class CModelViewWindowFilterHeaderView : public CFilterHeaderView {
  Q_OBJECT
public:
  CModelViewWindowFilterHeaderView(CWindow* pWindow,
                                   const QList<QAction*>& ExtraActions = QList<QAction*>());
  CWindow* GetWindow() const { return _pWindow; }

private:
  CWindow* _pWindow; // the window framed, also the parent
};
