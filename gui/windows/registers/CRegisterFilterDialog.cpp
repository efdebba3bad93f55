// The register filter dialog: entries by level, check states that follow parents and
// children, and the keys of the topmost unchecked entries.

#include "gui/windows/registers/CRegisterFilterDialog.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSpacerItem>

#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterProxyModel.h"
#include "gui/windows/registers/CRegistersDataModel.h"

namespace {

// Set while the dialog changes check states itself; one filter dialog runs at a time.
bool _Programmatic = false;

// Guards may nest: Old is initialised before the constructor body sets the flag, so an inner guard
// puts back true and the flag falls only when the outermost one ends.
struct PROGRAMMATIC {
  bool Old = _Programmatic;
  PROGRAMMATIC() { _Programmatic = true; }
  ~PROGRAMMATIC() { _Programmatic = Old; }
};

// Level code of a kind (0: no entry) and whether its children are listed.
int _LevelCode(U32 Kind, bool* pDescend) {
  *pDescend = true;
  // A kind without a code gets no entry, yet its children are still visited. Register groups and
  // peripherals are the lowest levels listed, so the walk stops there.
  switch (Kind) {
  case REG_ITEM_CPU:
    return 2;
  case REG_ITEM_CPU_GROUP:
    return 3;
  case REG_ITEM_REG_GROUP:
    *pDescend = false;
    return 4;
  case REG_ITEM_MEM_MAPPED:
    return 5;
  case REG_ITEM_PERIPH_GROUP:
    return 6;
  case REG_ITEM_PERIPHERAL:
    *pDescend = false;
    return 7;
  default:
    return 0;
  }
}

// Counts the ancestors: 0 for a top-level index, 2 for a grandchild.
int _Depth(QModelIndex Index) {
  int Depth = 0;
  for (Index = Index.parent(); Index.isValid(); Index = Index.parent())
    Depth++;
  return Depth;
}

} // namespace

CRegisterFilterDialog::CRegisterFilterDialog(QWidget* pParent, Qt::WindowFlags Flags)
    : QDialog(pParent, Flags) {
  setObjectName(QStringLiteral("RegisterFilterDialog"));
  resize(314, 364);
  setWindowTitle(QStringLiteral("Display Registers"));
  QGridLayout* pGrid = new QGridLayout(this);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  _pLabel = new QLabel(QStringLiteral("Select registers to display:"), this);
  _pLabel->setObjectName(QStringLiteral("label"));
  pGrid->addWidget(_pLabel, 0, 0);
  _pList = new QListWidget(this);
  _pList->setObjectName(QStringLiteral("listWidget"));
  _pList->setSelectionMode(QAbstractItemView::NoSelection);
  _pList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _pList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // With wrapping and Adjust, entries that do not fit continue in a further column and are laid
  // out again when the dialog is resized.
  _pList->setWrapping(true);
  _pList->setResizeMode(QListView::Adjust);
  pGrid->addWidget(_pList, 1, 0, 1, 2);
  pGrid->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0, 1, 2);
  _pButtons = new QDialogButtonBox(Qt::Horizontal, this);
  _pButtons->setObjectName(QStringLiteral("buttonBox"));
  _pButtons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  pGrid->addWidget(_pButtons, 3, 1);
  connect(_pButtons, &QDialogButtonBox::accepted, this, &CRegisterFilterDialog::accept);
  connect(_pButtons, &QDialogButtonBox::rejected, this, &CRegisterFilterDialog::reject);
  InitDialogAppearance(this);
  // A starting size only; SetProxyModel replaces it with one measured from the texts.
  _pList->setGridSize(QSize(70, 15));
  connect(_pList, &QListWidget::itemChanged, this, &CRegisterFilterDialog::OnItemChanged);
}

void CRegisterFilterDialog::SetProxyModel(CRegisterProxyModel* pProxy) {
  _pProxy = pProxy;
  _pSource = pProxy != nullptr ? pProxy->sourceModel() : nullptr;
  {
    // Keeps OnItemChanged quiet while the list is emptied and rebuilt.
    PROGRAMMATIC Guard;
    _pList->clear();
    _Entries.clear();
    // Next list row to be given out, shared by all levels of the recursion.
    int Counter = 0;
    if (_pSource != nullptr) _FillList(QModelIndex(), &Counter);
    _pList->setGridSize(_GetGridSize());
  }
  if (_pProxy == nullptr) return;
  // The list starts fully checked. The proxy's keys name the topmost unchecked entries, so each is
  // unchecked with all below it, and the parents are worked out afterwards from the result.
  const QStringList Keys = _pProxy->GetItems();
  for (auto It = _Entries.constBegin(); It != _Entries.constEnd(); ++It) {
    if (Keys.contains(_pList->item(It.value())->data(ROLE_KEY).toString())) {
      _SetCheckStateDeep(It.key(), Qt::Unchecked);
    }
  }
  _UpdateParentStates(QModelIndex());
}

// Goes depth first, each parent ahead of its children, which gives the list its tree order.
void CRegisterFilterDialog::_FillList(const QModelIndex& Parent, int* pCounter) {
  for (int Row = 0; Row < _pSource->rowCount(Parent); Row++) {
    const QModelIndex Index = _pSource->index(Row, 0, Parent);
    bool Descend = true;
    const int Level = _LevelCode(_pSource->data(Index, ROLE_REGISTER).toUInt(), &Descend);
    if (Level != 0) {
      _AddListItem(Index, Level);
      // The counter equals the list row because each step here follows exactly one appended item:
      // a CPU at row 0 has its first listed group at row 1.
      _Entries.insert(Index, (*pCounter)++);
    }
    if (Descend) _FillList(Index, pCounter);
  }
}

void CRegisterFilterDialog::_AddListItem(const QModelIndex& Index, int Level) {
  // Four blanks per level imitate the tree in a flat list: an entry at depth 2 starts with eight.
  QListWidgetItem* pItem = new QListWidgetItem(QString(4 * _Depth(Index), QLatin1Char(' ')) +
                                               Index.data(Qt::DisplayRole).toString());
  pItem->setData(ROLE_KEY, Index.data(ROLE_KEY));
  // On the list item this role holds the level code, while in the source model it holds the kind.
  pItem->setData(ROLE_REGISTER, Level);
  pItem->setData(Qt::DecorationRole, Index.data(Qt::DecorationRole));
  pItem->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  pItem->setCheckState(Qt::Checked);
  _pList->addItem(pItem);
}

QSize CRegisterFilterDialog::_GetGridSize() const {
  const QFontMetrics Metrics(_pList->font());
  int Width = 0, Height = 0;
  for (int Row = 0; Row < _pList->count(); Row++) {
    const QRect r = Metrics.boundingRect(_pList->item(Row)->text());
    // Height is taken from the widest text. A widest text of 150 by 13 gives a grid of 206 by 17;
    // an empty list gives 56 by 4.
    if (r.width() > Width) Width = r.width(), Height = r.height();
  }
  return QSize(Width + 56, Height + 4);
}

// Null for indexes without an entry, among them the invalid root index; the tree walks rely on
// that.
QListWidgetItem* CRegisterFilterDialog::_Entry(const QModelIndex& Index) const {
  const auto It = _Entries.constFind(Index);
  return It != _Entries.constEnd() ? _pList->item(It.value()) : nullptr;
}

void CRegisterFilterDialog::_SetCheckState(QListWidgetItem* pItem, Qt::CheckState State) {
  if (pItem == nullptr || !(pItem->flags() & Qt::ItemIsUserCheckable)) return;
  // Without the guard setCheckState would call OnItemChanged, which would start another pass over
  // the tree.
  PROGRAMMATIC Guard;
  pItem->setCheckState(State);
}

// Visits all source children, also those without an entry, for which setting the state does
// nothing.
void CRegisterFilterDialog::_SetCheckStateDeep(const QModelIndex& Index, Qt::CheckState State) {
  _SetCheckState(_Entry(Index), State);
  for (int Row = 0; Row < _pSource->rowCount(Index); Row++)
    _SetCheckStateDeep(_pSource->index(Row, 0, Index), State);
}

// Works from the bottom up: children are settled first, then their states are combined into the
// parent's. An entry without listed children keeps its own state.
Qt::CheckState CRegisterFilterDialog::_UpdateParentStates(const QModelIndex& Index) {
  QListWidgetItem* pEntry = _Entry(Index);
  Qt::CheckState State = pEntry != nullptr ? pEntry->checkState() : Qt::Checked;
  for (int Row = 0; Row < _pSource->rowCount(Index); Row++) {
    const QModelIndex Child = _pSource->index(Row, 0, Index);
    if (_Entry(Child) == nullptr) continue;
    const Qt::CheckState ChildState = _UpdateParentStates(Child);
    // The first child sets the state and a differing one makes it partial, which then stays:
    // unchecked, checked, checked ends as partially checked.
    if (Row == 0) {
      State = ChildState;
    } else if (ChildState != State) {
      State = Qt::PartiallyChecked;
    }
  }
  _SetCheckState(pEntry, State);
  return State;
}

void CRegisterFilterDialog::OnItemChanged(QListWidgetItem* pItem) {
  // Lets through only changes made by the user; those the dialog makes itself would otherwise come
  // back here.
  if (_Programmatic || pItem == nullptr || !(pItem->flags() & Qt::ItemIsUserCheckable)) return;
  const int Row = _pList->row(pItem);
  for (auto It = _Entries.constBegin(); It != _Entries.constEnd(); ++It) {
    if (It.value() != Row) continue;
    // The clicked state is passed down to all descendants, and anything but unchecked counts as
    // checked.
    _SetCheckStateDeep(It.key(),
                       pItem->checkState() != Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    break;
  }
  // Starts at the root because a change can alter each ancestor of the clicked entry.
  _UpdateParentStates(QModelIndex());
}

void CRegisterFilterDialog::_CollectUnchecked(const QModelIndex& Index, QStringList* pKeys) const {
  const QListWidgetItem* pEntry = _Entry(Index);
  // One key stands for the whole branch, so nothing below it is collected.
  if (pEntry != nullptr && pEntry->checkState() == Qt::Unchecked) {
    pKeys->append(pEntry->data(ROLE_KEY).toString());
    return;
  }
  // A checked entry has no unchecked ones below it. Just partial entries and indexes without an
  // entry are searched further: a partial CPU with group A unchecked and group B checked yields
  // only A's key.
  if (pEntry != nullptr && pEntry->checkState() == Qt::Checked) return;
  for (int Row = 0; Row < _pSource->rowCount(Index); Row++)
    _CollectUnchecked(_pSource->index(Row, 0, Index), pKeys);
}

// Check marks reach the proxy only here, so Cancel leaves its filter as it was. With everything
// checked the key list is empty.
void CRegisterFilterDialog::accept() {
  if (_pProxy != nullptr && _pSource != nullptr) {
    QStringList Keys;
    _CollectUnchecked(QModelIndex(), &Keys);
    _pProxy->SetItems(Keys, false);
  }
  QDialog::accept();
}

void CRegisterFilterDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
  QMenu Menu(this);
  Menu.addAction(QStringLiteral("&Select All"), this,
                 &CRegisterFilterDialog::OnActionSelectAllTriggered);
  Menu.addAction(QStringLiteral("&Unselect All"), this,
                 &CRegisterFilterDialog::OnActionUnselectAllTriggered);
  // exec returns when the menu closes, so the menu can live on the stack.
  Menu.exec(pEvent->globalPos());
}

// All entries get the same state, so parents agree with their children without a further pass; the
// guard prevents one per item.
void CRegisterFilterDialog::_SetAll(Qt::CheckState State) {
  PROGRAMMATIC Guard;
  for (int Row = 0; Row < _pList->count(); Row++) {
    QListWidgetItem* pItem = _pList->item(Row);
    if (pItem->flags() & Qt::ItemIsUserCheckable) pItem->setCheckState(State);
  }
}

void CRegisterFilterDialog::OnActionSelectAllTriggered() {
  _SetAll(Qt::Checked);
}

void CRegisterFilterDialog::OnActionUnselectAllTriggered() {
  _SetAll(Qt::Unchecked);
}
