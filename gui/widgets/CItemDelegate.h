// CItemDelegate: the item delegate of every tree view. It paints cells with table grid lines,
// the drop mark of a drag, the member-limit row of symbol trees and coloured highlight spans
// (filter matches, breakpoint texts) over cell texts; places check boxes beside right-hand
// decorations; and runs the inline line-edit editor with a context menu of its own.
#pragma once

#include <QAction>
#include <QFont>
#include <QHash>
#include <QItemDelegate>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStyle>
#include <QVariant>

#include "core/types.h"
#include "gui/widgets/CLineTextCache.h"
#include "gui/widgets/textspan.h"

class QAbstractItemView;
class QLineEdit;
class QSortFilterProxyModel;

class CItemDelegate : public QItemDelegate {
  Q_OBJECT
public:
  explicit CItemDelegate(QAbstractItemView* pView);

  void paint(QPainter* pPainter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  // A refreshed row leaves the text that the user typed into its open editor alone.
  void setEditorData(QWidget* pEditor, const QModelIndex& Index) const override;
  void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;
  bool editorEvent(QEvent* pEvent, QAbstractItemModel* pModel, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;
  virtual bool ShowEditorContextMenu(const QPoint& Pos);

  // A view index mapped through the view's sort/filter proxy; invalid without one.
  QModelIndex MapToSource(const QModelIndex& Index) const;
  bool IsMemberLimitRow(const QModelIndex& Index) const;
  void AddHighlight(const QModelIndex& SourceIndex, const TEXT_SPAN& Span);
  void AddHighlights(const QModelIndex& SourceIndex, const QList<TEXT_SPAN>& Spans);
  void ClearHighlights();
  QList<TEXT_SPAN> GetHighlights(const QModelIndex& SourceIndex) const;
  void DrawCellText(QPainter* pPainter, const QRect& Rect, const QString& Text,
                    const QStyleOptionViewItem& Option) const;
  QWidget* GetEditor() const { return _pEditor; }
  bool IsEditorOpen() const { return _EditorOpen; }
  static U32 GetCellKey(const QModelIndex& SourceIndex);

  bool VerticalGridLines = true;   // line at each cell's right edge
  bool HorizontalGridLines = true; // lines at each cell's top and bottom
  bool SyntaxColoring = false;     // colour cell text by syntax tokens
  int TextMargin = 4;              // pixels left of a cell text
  QColor GridColor;                // invalid: the table grid colour
  QList<QAction*> ActionsBefore;   // in front of the editor's standard context-menu entries
  QList<QAction*> ActionsAfter;    // after them

signals:
  void editorTextChanged(const QString& Text);
  void editorContextMenuRequested(QLineEdit* pEditor, const QPoint& Pos);

protected:
  void drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                   const QString& Text) const override;
  void drawDecoration(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                      const QPixmap& Pixmap) const override;
  void drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const override {}
  void drawCheck(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                 Qt::CheckState State) const override;

private slots:
  void OnEditorContextMenuRequested(const QPoint& Pos);
  void OnEditorClosed(QWidget* pWidget);

private:
  // The measured text rectangle of a cell, kept while its text and font stay.
  struct TEXT_RECT {
    QString Text; // the text measured
    QFont Font;   // in this font
    QRect Rect;   // what the measuring gave
  };
  void _PaintItem(QPainter* pPainter, const QStyleOptionViewItem& Option,
                  const QModelIndex& Index) const;
  QRect _Decoration(const QStyleOptionViewItem& Cell, QStyle::State State, const QModelIndex& Index,
                    QPixmap* pPixmap) const;
  void _FillBackground(QPainter* pPainter, const QStyleOptionViewItem& Cell,
                       const QModelIndex& Index) const;
  QRect _TextRect(const QStyleOptionViewItem& Option, const QModelIndex& Index,
                  const QString& Text) const;
  QVariant _CellBackground() const;
  QSortFilterProxyModel* _Proxy() const;
  void _DrawMemberLimitText(QPainter* pPainter, const QRect& Grid, const QModelIndex& Index) const;
  bool _DrawSyntaxRuns(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                       const QString& Text) const;
  void _DrawSpans(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                  const QString& Text) const;

  QAbstractItemView* _pView;                // the view painted, also the parent
  mutable QSortFilterProxyModel* _pProxy;   // the view's model when it is a sort/filter proxy
  mutable QPointer<QWidget> _pEditor;       // the open inline editor
  mutable bool _EditorOpen = false;         // an editor was created and not closed yet
  QHash<U32, QList<TEXT_SPAN>> _Highlights; // cell key -> spans in the order added
  mutable QHash<U64, TEXT_RECT> _TextRects; // cell position -> its text last measured
  mutable CLineTextCache _CellTexts;        // the cell texts drawn, laid out once each
};
