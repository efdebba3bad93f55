// The header with filter editors.
#include "gui/framework/UtilFilterHeader.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>
#include <memory>

namespace {

// Lays a row of filter editors below a horizontal table header and reports edits in them through
// SignalFilterChanged. CreateEditors must run first, because SetColumnChoices and the getters
// reject columns while m_NumEditors is 0; SetColumnChoices can then swap a line edit for a combo
// box. Entries are indexed by logical column, while m_LastVisiblePos is a visual index, so moving,
// hiding or showing a section has to keep it current. Resizing, scrolling, moving and toggling
// columns all end in AdjustPositions, which places the editors by hand since no layout manages
// them.
const int NUM_EDITORS = 5;

// Editors are children of the view; without one, of the header.
QWidget* _EditorParent(QAbstractItemView* pView, QWidget* pHeader) {
  return pView != nullptr ? static_cast<QWidget*>(pView) : pHeader;
}

} // namespace

UtilFilterHeader::UtilFilterHeader(QWidget* pView)
    : QHeaderView(Qt::Horizontal, pView), m_pView(qobject_cast<QAbstractItemView*>(pView)),
      m_pFilterAction(new QAction(QStringLiteral("Filter"), this)) {
  m_pFilterAction->setCheckable(true);
  // Set before toggled is connected, so OnToggleFilter does not run during construction.
  m_pFilterAction->setChecked(m_FilterShown);
  connect(m_pFilterAction, &QAction::toggled, this, &UtilFilterHeader::OnToggleFilter);
  connect(this, &QHeaderView::sectionResized, this, &UtilFilterHeader::AdjustPositions);
  connect(this, &QHeaderView::sectionMoved, this, &UtilFilterHeader::OnSectionMoved);
  // The editors are not children of the scrolled viewport, so each horizontal scroll step has to
  // move them explicitly.
  if (m_pView != nullptr) {
    connect(m_pView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &UtilFilterHeader::AdjustPositions);
  }
  if (m_ContextMenu) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &UtilFilterHeader::OnContextMenu);
  }
}

UtilFilterHeader::~UtilFilterHeader() {
  // Editors parented to the view would outlive a header that is deleted on its own, so they are
  // deleted here.
  for (FILTER_EDITOR& Entry : m_aEditor)
    _DropEditor(&Entry);
}

void UtilFilterHeader::_DropEditor(FILTER_EDITOR* pEntry) {
  delete pEntry->pEditor;
  pEntry->pEditor = nullptr;
  pEntry->Kind = EDITOR_NONE;
}

void UtilFilterHeader::_ShowLikeFilter(QWidget* pEditor) const {
  pEditor->setVisible(m_FilterShown);
}

void UtilFilterHeader::CreateEditors() {
  if (m_NumEditors == NUM_EDITORS) return;
  m_aEditor.resize(NUM_EDITORS, FILTER_EDITOR{EDITOR_NONE, nullptr});
  for (int i = m_NumEditors; i < NUM_EDITORS; i++) {
    QLineEdit* pEdit = new QLineEdit(_EditorParent(m_pView, this));
    pEdit->setPlaceholderText(QStringLiteral("Filter"));
    // Return emits both returnPressed and editingFinished, so one key press can signal the filter
    // change twice.
    connect(pEdit, &QLineEdit::returnPressed, this, &UtilFilterHeader::OnEditorChanged);
    connect(pEdit, &QLineEdit::editingFinished, this, &UtilFilterHeader::OnEditorChanged);
    if (m_LiveFiltering)
      connect(pEdit, &QLineEdit::textChanged, this, &UtilFilterHeader::OnEditorChanged);
    _DropEditor(&m_aEditor[i]);
    m_aEditor[i] = {EDITOR_LINE_EDIT, pEdit};
    _ShowLikeFilter(pEdit);
  }
  m_NumEditors = NUM_EDITORS;
  m_NumVisibleColumns = NUM_EDITORS;
  m_LastVisiblePos = NUM_EDITORS - 1;
  AdjustPositions();
}

void UtilFilterHeader::SetColumnChoices(int Column, const QStringList& Items,
                                        const QString& Current, const QList<QIcon>& Icons,
                                        const QList<QVariant>& Data) {
  if (Column < 0 || Column >= m_NumEditors) return;
  FILTER_EDITOR& Entry = m_aEditor[Column];
  QComboBox* pCombo = qobject_cast<QComboBox*>(Entry.pEditor);
  // A reused combo box keeps its signal connections; connecting it again would report each change
  // more than once.
  if (Entry.Kind == EDITOR_COMBO_BOX && pCombo != nullptr) {
    pCombo->clear();
  } else {
    _DropEditor(&Entry);
    pCombo = new QComboBox(_EditorParent(m_pView, this));
    pCombo->setEditable(true);
    pCombo->setAutoFillBackground(true);
    pCombo->view()->setTextElideMode(Qt::ElideNone);
    // These connections do not depend on m_LiveFiltering. They exist before the box is filled, so
    // selecting Current below also reports a change.
    connect(pCombo, &QComboBox::currentTextChanged, this, &UtilFilterHeader::OnEditorChanged);
    connect(pCombo, &QComboBox::editTextChanged, this, &UtilFilterHeader::OnEditorChanged);
    Entry = {EDITOR_COMBO_BOX, pCombo};
    _ShowLikeFilter(pCombo);
  }
  if (!Items.isEmpty()) {
    // The leading empty entry becomes current and stands for no filter; Items[0] therefore sits at
    // index 1.
    pCombo->addItem(QString());
    // Icons and Data may be shorter than Items: value(i) yields a null icon or an invalid QVariant
    // past the end. With three items and one icon, only the first shows an icon.
    const bool Plain = Icons.isEmpty() && Data.isEmpty();
    for (int i = 0; i < Items.size(); i++) {
      if (Plain)
        pCombo->addItem(Items[i]);
      else
        pCombo->addItem(Icons.value(i), Items[i], Data.value(i));
    }
  }
  QAbstractItemView* pList = pCombo->view();
  // Widens the popup to its longest entry plus the scroll bar, since eliding is turned off.
  pList->setMinimumWidth(pList->sizeHintForColumn(0) +
                         pList->verticalScrollBar()->sizeHint().width() + 4);
  AdjustPositions();
  if (Current.isEmpty()) return;
  // If Current matches no entry, the selection stays as it was after filling.
  const int Index = pCombo->findText(Current, Qt::MatchFixedString);
  if (Index >= 0) pCombo->setCurrentIndex(Index);
}

QVariant UtilFilterHeader::GetFilterText(int Column) const {
  if (Column < 0 || Column >= m_NumEditors) return QVariant();
  const FILTER_EDITOR& Entry = m_aEditor[Column];
  // The static casts rely on Kind and pEditor always being changed together, as _DropEditor and
  // the assignments of whole entries do.
  if (Entry.Kind == EDITOR_LINE_EDIT) return static_cast<QLineEdit*>(Entry.pEditor)->text();
  if (Entry.Kind == EDITOR_COMBO_BOX) return static_cast<QComboBox*>(Entry.pEditor)->currentText();
  return QVariant();
}

int UtilFilterHeader::GetEditorKind(int Column) const {
  if (Column < 0 || Column >= m_NumEditors) return EDITOR_NONE;
  return m_aEditor[Column].Kind;
}

QWidget* UtilFilterHeader::GetEditor(int Column) const {
  if (Column < 0 || Column >= m_NumEditors) return nullptr;
  return m_aEditor[Column].pEditor;
}

// The height the editor row adds: the first editor's height and the margin.
int UtilFilterHeader::_ExtraHeight() const {
  if (!m_FilterShown || m_aEditor.empty() || m_aEditor[0].pEditor == nullptr) return 0;
  return m_aEditor[0].pEditor->sizeHint().height() + m_EditorMargin;
}

QSize UtilFilterHeader::sizeHint() const {
  QSize Size = QHeaderView::sizeHint();
  Size.rheight() += _ExtraHeight();
  return Size;
}

void UtilFilterHeader::updateGeometries() {
  // Reserves the strip for the editors below the sections before the base class computes its
  // geometry.
  setViewportMargins(0, 0, 0, _ExtraHeight());
  QHeaderView::updateGeometries();
  AdjustPositions();
}

void UtilFilterHeader::OnEditorChanged() {
  emit SignalFilterChanged();
}

void UtilFilterHeader::OnSectionMoved(int Logical, int OldVisual, int NewVisual) {
  (void)Logical;
  // Runs after the move. With the last visible position at 4, moving a section from 4 to 0
  // searches down from 4, where a different section now sits.
  if (NewVisual >= m_LastVisiblePos)
    m_LastVisiblePos = NewVisual;
  else if (OldVisual == m_LastVisiblePos)
    m_LastVisiblePos = _LastVisibleAtOrBelow(OldVisual);
  AdjustPositions();
}

// The highest visual index at or below Visual whose section is not hidden; -1 when none.
int UtilFilterHeader::_LastVisibleAtOrBelow(int Visual) const {
  // With no sections, count() - 1 is -1 and the loop is skipped.
  for (int v = std::min(Visual, count() - 1); v >= 0; v--) {
    if (!isSectionHidden(logicalIndex(v))) return v;
  }
  return -1;
}

void UtilFilterHeader::_PlaceEditor(QWidget* pEditor, int Logical, int Width) const {
  // Subtracting offset() turns a content position into a scrolled one. The base sizeHint is called
  // explicitly because the override already includes the editor row.
  pEditor->move(sectionPosition(Logical) - offset() + 1,
                QHeaderView::sizeHint().height() + m_EditorMargin / 2);
  pEditor->resize(Width, pEditor->sizeHint().height());
}

void UtilFilterHeader::AdjustPositions() {
  if (m_aEditor.empty()) return;
  int Remaining = viewport()->width();
  QWidget* pLast = nullptr;
  int LastLogical = -1;
  for (int i = 0; i < (int)m_aEditor.size(); i++) {
    QWidget* pEditor = m_aEditor[i].pEditor;
    const int Visual = visualIndex(i);
    // The editor of the stretched last section waits until the others have been subtracted from
    // the width. For a 500 pixel viewport and four other sections of 80, it gets max(its section
    // size - 1, 180).
    if (stretchLastSection() && Visual == m_LastVisiblePos && Visual >= 0) {
      pLast = pEditor;
      LastLogical = i;
    } else if (Visual >= 0 && pEditor != nullptr) {
      _PlaceEditor(pEditor, i, sectionSize(i));
      Remaining -= sectionSize(i);
    }
  }
  if (pLast != nullptr)
    _PlaceEditor(pLast, LastLogical, std::max(sectionSize(LastLogical) - 1, Remaining));
}

void UtilFilterHeader::OnContextMenu(const QPoint& Pos) {
  // exec blocks until the menu closes, so the column actions it owns live through OnToggleColumn.
  // The filter action belongs to the header and survives the menu.
  std::unique_ptr<QMenu> pMenu = std::make_unique<QMenu>(this);
  if (m_ColumnMenu && model() != nullptr) {
    for (int Column = 0; Column < model()->columnCount(); Column++) {
      QAction* pAction = pMenu->addAction(model()->headerData(Column, Qt::Horizontal).toString());
      pAction->setCheckable(true);
      // Checked before connecting, so that building the menu toggles no column.
      pAction->setChecked(!isSectionHidden(Column));
      pAction->setData(Column);
      connect(pAction, &QAction::toggled, this, &UtilFilterHeader::OnToggleColumn);
    }
  }
  if (m_FilterActionInMenu) {
    pMenu->addSeparator();
    pMenu->addAction(m_pFilterAction);
  }
  if (!pMenu->isEmpty()) pMenu->exec(mapToGlobal(Pos));
}

void UtilFilterHeader::OnToggleFilter(bool Show) {
  m_FilterShown = Show;
  for (FILTER_EDITOR& Entry : m_aEditor) {
    if (Entry.pEditor != nullptr) Entry.pEditor->setVisible(Show);
  }
  // The height hint depends on m_FilterShown, so the view must lay out the header again.
  emit geometriesChanged();
}

void UtilFilterHeader::OnToggleColumn(bool Visible) {
  // The column comes from the data of the sending action, so a direct call without a sender does
  // nothing.
  QAction* pAction = qobject_cast<QAction*>(sender());
  if (pAction == nullptr) return;
  const int Column = pAction->data().toInt();
  if (Visible) {
    m_NumVisibleColumns++;
  } else {
    // Returning here leaves the action unchecked, but the next menu is built afresh from
    // isSectionHidden.
    if (m_NumVisibleColumns <= 1) return; // the last visible column stays
    m_NumVisibleColumns--;
  }
  // Hiding keeps visual indexes unchanged. If position 4 is hidden while 3 already is, the last
  // visible position drops to 2 when that one is shown; showing 4 again raises it back to 4.
  const int Visual = visualIndex(Column);
  setSectionHidden(Column, !Visible);
  if (Visible)
    m_LastVisiblePos = std::max(m_LastVisiblePos, Visual);
  else if (Visual == m_LastVisiblePos)
    m_LastVisiblePos = _LastVisibleAtOrBelow(Visual);
  AdjustPositions();
}
