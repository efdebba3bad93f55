// UtilFilterHeader: a horizontal header for plain table views with a row of filter editors
// under its sections (a line edit, or an editable combo box of choices, per column). Its
// context menu hides and shows columns and switches the editor row off and on. The owner's
// proxy reads GetFilterText and GetEditorKind and filters again on SignalFilterChanged.
//
// The editors are children of the view; the header serves at most five columns.
#pragma once

#include <QHeaderView>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "core/types.h"

class QAbstractItemView;
class QAction;

class UtilFilterHeader : public QHeaderView {
  Q_OBJECT
public:
  // Editor kinds.
  enum : I32 { EDITOR_NONE = -1, EDITOR_LINE_EDIT = 0, EDITOR_COMBO_BOX = 1 };

  // One column's editor.
  struct FILTER_EDITOR {
    I32 Kind;         // EDITOR_NONE, EDITOR_LINE_EDIT or EDITOR_COMBO_BOX
    QWidget* pEditor; // owned; null for EDITOR_NONE
  };

  explicit UtilFilterHeader(QWidget* pView);
  ~UtilFilterHeader() override;

  // Five line edits "Filter", one per column; nothing when they exist.
  void CreateEditors();
  // Replaces the column's editor by an editable combo box of an empty entry and the items
  // (with the icons and data given; missing ones are empty), and selects Current (any case).
  void SetColumnChoices(int Column, const QStringList& Items, const QString& Current,
                        const QList<QIcon>& Icons, const QList<QVariant>& Data);
  // The editor's text; no value for a column without an editor entry.
  QVariant GetFilterText(int Column) const;
  // The editor's kind; -1 for a column without an editor entry.
  int GetEditorKind(int Column) const;
  // The column's editor; null for a column without one.
  QWidget* GetEditor(int Column) const;
  // Whether editors report every text change (true) or only Return and focus loss. Editors
  // made afterwards follow it.
  void SetLiveFiltering(bool Live) { m_LiveFiltering = Live; }
  QAction* GetFilterAction() const { return m_pFilterAction; }

  QSize sizeHint() const override;

signals:
  void SignalFilterChanged();

public slots:
  void updateGeometries() override;
  void OnEditorChanged();
  void OnSectionMoved(int Logical, int OldVisual, int NewVisual);
  void AdjustPositions();
  void OnContextMenu(const QPoint& Pos);
  void OnToggleFilter(bool Show);
  void OnToggleColumn(bool Visible);

private:
  int _ExtraHeight() const;
  void _ShowLikeFilter(QWidget* pEditor) const;
  void _DropEditor(FILTER_EDITOR* pEntry);
  int _LastVisibleAtOrBelow(int Visual) const;
  void _PlaceEditor(QWidget* pEditor, int Logical, int Width) const;

  bool m_FilterShown = true;            // the editor row is visible
  bool m_FilterActionInMenu = true;     // the context menu ends with the "Filter" action
  bool m_ColumnMenu = true;             // the context menu lists the columns
  bool m_ContextMenu = true;            // a custom context menu is offered
  bool m_LiveFiltering = true;          // every text change is reported
  int m_EditorMargin = 4;               // extra height below the editors
  int m_NumEditors = 0;                 // editor entries
  int m_NumVisibleColumns = 0;          // columns not hidden through the menu
  int m_LastVisiblePos = 0;             // visual index of the last visible column; -1 none
  QAbstractItemView* m_pView;           // the table view; parent of the editors
  QAction* m_pFilterAction;             // "Filter", checkable
  std::vector<FILTER_EDITOR> m_aEditor; // one entry per column
};
