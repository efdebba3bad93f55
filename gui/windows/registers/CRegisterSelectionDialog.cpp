// The register selection dialog: the form, the dialog model over the first register window's
// tree, the walks that check rows and the three stored lists.

#include "gui/windows/registers/CRegisterSelectionDialog.h"

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "gui/framework/CFilterHeaderView.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "script/action.h"

namespace {

const int _COL_NAME = 0;  // name column
const int _COL_CHECK = 1; // the check column in selection mode
const int _COL_VALUE = 2; // value column, hidden
const int _FORM_WIDTH = 693;
const int _FORM_HEIGHT = 623;
const int _FORM_MARGIN = 8;

// The program-wide state of the class.
struct SELECTION_STATE {
  CRegistersDataModel* pModel = nullptr; // the dialog model, owned while it exists
  CTreeView* pView = nullptr;            // the constructed dialog's view
  QList<int> RegisterIds;                // stored selection: register ids
  QAddrRanges MemRanges;                 // memory ranges
  QStringList Keys;                      // topmost checked keys
};
// Shared by the static functions and the dialog, so the three stored lists outlive each dialog and
// its model.
SELECTION_STATE _s;

// Header section widths of the shown dialog, in tenths of the view's width.
struct SECTION_WIDTH {
  int Section; // header section
  int Tenths;  // share of the view's width
};
// The tenths add up to 10: a view 600 pixels wide gives sections 1, 0, 3 and 4 widths of 60, 180,
// 120 and 240. Section 2 is missing because that column is hidden.
const SECTION_WIDTH _aWidths[] = {{1, 1}, {0, 3}, {3, 2}, {4, 4}};

// Gives null without a dialog model, so the walks' callbacks test the result before they use it.
REG_ITEM* _Item(const QModelIndex& Index) {
  return _s.pModel != nullptr ? _s.pModel->GetItem(Index) : nullptr;
}

// Tells registers that are stored by id from those of a peripheral, which are stored as memory
// ranges.
bool _ParentIsGroup(const REG_ITEM* p) {
  return p->pParent != nullptr &&
         (p->pParent->Kind == REG_ITEM_CPU_GROUP || p->pParent->Kind == REG_ITEM_REG_GROUP);
}

// Moves to the check column first, so callers may pass an index of any column. Needs an existing
// dialog model.
void _SetChecked(const QModelIndex& Index, bool Checked) {
  _s.pModel->setData(Index.siblingAtColumn(_COL_CHECK), Checked ? Qt::Checked : Qt::Unchecked,
                     Qt::CheckStateRole);
}

} // namespace

CRegisterSelectionDialog::CRegisterSelectionDialog(QWidget* pParent, Qt::WindowFlags Flags)
    : QDialog(pParent, Flags) {
  // The form.
  if (objectName().isEmpty()) setObjectName(QStringLiteral("RegisterSelectionDialog"));
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  setWindowTitle(QStringLiteral("Select Registers"));
  QVBoxLayout* pOuter = new QVBoxLayout(this);
  pOuter->setObjectName(QStringLiteral("verticalLayout_2"));
  pOuter->setContentsMargins(_FORM_MARGIN, _FORM_MARGIN, _FORM_MARGIN, _FORM_MARGIN);
  QFrame* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::StyledPanel);
  pFrame->setFrameShadow(QFrame::Sunken);
  QVBoxLayout* pInner = new QVBoxLayout(pFrame);
  pInner->setObjectName(QStringLiteral("verticalLayout"));
  pInner->setSpacing(0);
  pInner->setContentsMargins(0, 0, 0, 0);
  _pHeader = new CFilterHeaderView(pFrame);
  _pHeader->setObjectName(QStringLiteral("filterHeader"));
  _pHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _pHeader->setFocusPolicy(Qt::StrongFocus);
  pInner->addWidget(_pHeader);
  pOuter->addWidget(pFrame);
  pOuter->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  _pButtons = new QDialogButtonBox(Qt::Horizontal, this);
  _pButtons->setObjectName(QStringLiteral("buttonBox"));
  pOuter->addWidget(_pButtons);
  setTabOrder(_pHeader, _pButtons);
  ACTION_LinkWidgetActions(this);
  InitDialogAppearance(this);
  // The view inside the filter header.
  CTreeView* pView = new CTreeView(_pHeader, true);
  _pHeader->SetView(pView);
  // Keeps the rows in the order of the tree.
  pView->setSortingEnabled(false);
  if (!objectName().isEmpty()) pView->header()->setObjectName(objectName());
  // Both flags are set before the two update calls below, which bring the bars in line with them.
  _pHeader->FilterBarEnabled = false;
  _pHeader->TotalValueBarEnabled = false;
  _pHeader->UpdateFilterBarVisibility();
  _pHeader->UpdateValueBarVisibility();
  _pHeader->setFocusProxy(pView->viewport());
  // Save, OK, Cancel.
  _pButtons->clear();
  _pSave = _pButtons->addButton(QDialogButtonBox::Save);
  _pSave->setText(QStringLiteral("  Save to Project  "));
  QPushButton* pOk = _pButtons->addButton(QDialogButtonBox::Ok);
  QPushButton* pCancel = _pButtons->addButton(QDialogButtonBox::Cancel);
  // From here on the static functions work on this view; a dialog constructed later takes their
  // place over.
  _s.pView = pView;
  // The buttons go to slots of this class instead of straight to accept() and reject(), so that
  // ResultCode is set and the selection is stored before the dialog closes.
  connect(pOk, &QPushButton::clicked, this, &CRegisterSelectionDialog::OnButtonOkClicked);
  connect(pCancel, &QPushButton::clicked, this, &CRegisterSelectionDialog::OnButtonCancelClicked);
  connect(_pSave, &QPushButton::clicked, this,
          &CRegisterSelectionDialog::OnButtonSaveToProjectClicked);
}

CRegisterSelectionDialog::~CRegisterSelectionDialog() {
  // Acts only if the registered view is this dialog's own; when a later dialog has registered its
  // view, that state stays. The model has to go here, while the view still exists, since the base
  // destructor deletes the child widgets.
  if (_s.pView != nullptr && isAncestorOf(_s.pView)) {
    ReleaseModel();
    _s.pView = nullptr;
  }
}

//
// Static state
//

QStringList CRegisterSelectionDialog::GetSelectedKeys() {
  return _s.Keys;
}

QList<int> CRegisterSelectionDialog::GetSelectedRegisterIds() {
  return _s.RegisterIds;
}

QAddrRanges CRegisterSelectionDialog::GetSelectedMemRanges() {
  return _s.MemRanges;
}

CRegistersDataModel* CRegisterSelectionDialog::GetModel() {
  return _s.pModel;
}

CTreeView* CRegisterSelectionDialog::GetView() {
  return _s.pView;
}

// Runs on the view of a constructed dialog, shown or not. Without one CreateModel makes no model,
// the steps after it do nothing and the stored lists keep their contents.
void CRegisterSelectionDialog::SetDefaultSelection() {
  CreateModel();
  ClearSelection();
  SelectProbeRegisters();
  _StoreSelection();
  ReleaseModel();
}

void CRegisterSelectionDialog::SetSelection(QStringList Keys) {
  CreateModel();
  // ApplySelection only adds check marks, so marks left from earlier use would otherwise end up in
  // the stored lists.
  ClearSelection();
  ApplySelection(Keys);
  _StoreSelection();
  ReleaseModel();
}

//
// The dialog model
//

void CRegisterSelectionDialog::CreateModel() {
  // Keeps at most one dialog model alive, as a setter and showEvent may each ask for one.
  ReleaseModel();
  const CRegisterWindow* pFirst = CRegisterWindow::GetInstance(0);
  // Leaves the model null when there is no dialog or no register window; the functions that follow
  // test for that.
  if (_s.pView == nullptr || pFirst == nullptr) return;
  _s.pModel = new CRegistersDataModel(_s.pView, pFirst->GetRegistersModel());
  _s.pModel->SelectionMode = 1;
  _s.pView->setModel(_s.pModel);
  _s.pView->setColumnHidden(_COL_VALUE, true);
  _s.pView->setColumnHidden(_COL_CHECK, false);
  QHeaderView* pHeader = _s.pView->header();
  // Swapping unconditionally would undo an earlier swap, so it happens only while the check column
  // is not yet leftmost.
  if (pHeader->visualIndex(_COL_CHECK) != 0) pHeader->swapSections(_COL_NAME, _COL_CHECK);
  _s.pView->setCurrentIndex(_s.pView->indexAt(QPoint(0, 0)));
}

void CRegisterSelectionDialog::ReleaseModel() {
  if (_s.pModel == nullptr) return;
  // The view lets go of the model before it is deleted, so it is not left pointing to freed
  // memory.
  if (_s.pView != nullptr) _s.pView->setModel(nullptr);
  delete _s.pModel;
  _s.pModel = nullptr;
}

//
// Walks
//

void CRegisterSelectionDialog::_Walk(const QModelIndex& Parent, int Depth, int Column,
                                     const std::function<bool(const QModelIndex&, bool*)>& Fn,
                                     bool* pStop) {
  // Depth is that of the parent: with MAX_DEPTH 100, a call at depth 99 still visits rows at depth
  // 100, and a call at depth 100 returns at once.
  if (_s.pModel == nullptr || Depth >= MAX_DEPTH) return;
  // Children hang below the name column, while the walk may run in the check column. For the
  // invalid root index this stays the root.
  const QModelIndex Node = Parent.siblingAtColumn(_COL_NAME);
  // The flag is tested before each row, so a stop set deep in the tree also ends the loops of all
  // outer calls.
  for (int Row = 0; Row < _s.pModel->rowCount(Node) && !*pStop; Row++) {
    const QModelIndex Child = _s.pModel->index(Row, Column, Node);
    if (Fn(Child, pStop) && !*pStop) _Walk(Child, Depth + 1, Column, Fn, pStop);
  }
}

// Setting the top-level rows is enough for the whole tree, because the model passes a mark on to
// the subtree. Rows that answer ROLE_ENTRY_ROW are left alone.
void CRegisterSelectionDialog::_SetTopLevel(bool Checked) {
  if (_s.pModel == nullptr) return;
  for (int Row = 0; Row < _s.pModel->rowCount(); Row++) {
    const QModelIndex Index = _s.pModel->index(Row, _COL_CHECK);
    if (!Index.data(ROLE_ENTRY_ROW).toBool()) _SetChecked(Index, Checked);
  }
}

void CRegisterSelectionDialog::ClearSelection() {
  _SetTopLevel(false);
}

// Each key checks the first row of that key not checked by an earlier key; a found row's
// subtree is marked by the model and not walked.
void CRegisterSelectionDialog::ApplySelection(QStringList Keys) {
  // With no keys the walk ends before its first row.
  bool Stop = Keys.isEmpty();
  _Walk(
      QModelIndex(), 0, _COL_NAME,
      [&Keys](const QModelIndex& Index, bool* pStop) {
        const int Pos = (int)Keys.indexOf(Index.data(ROLE_KEY).toString());
        // A row that is not listed is searched further unless it is a register, so keys of single
        // fields are not looked up.
        if (Pos < 0) {
          const REG_ITEM* p = _Item(Index);
          return p != nullptr && p->Kind != REG_ITEM_REGISTER;
        }
        _SetChecked(Index, true);
        // Each key is used up by its first match, and the walk ends as soon as none is left. Keys
        // is this function's own copy, so the caller's list stays whole.
        Keys.removeAt(Pos);
        *pStop = Keys.isEmpty();
        return false;
      },
      &Stop);
}

void CRegisterSelectionDialog::SelectProbeRegisters() {
  bool Stop = false;
  _Walk(
      QModelIndex(), 0, _COL_CHECK,
      [](const QModelIndex& Index, bool*) {
        const REG_ITEM* p = _Item(Index);
        if (p == nullptr) return false;
        if (p->Kind != REG_ITEM_REGISTER) return true;
        // Only registers directly inside a CPU or register group qualify; peripheral registers are
        // visited but stay unchecked.
        if (_ParentIsGroup(p) && CRegistersDataModel::IsProbeRegister(p)) _SetChecked(Index, true);
        return false;
      },
      &Stop);
}

QList<int> CRegisterSelectionDialog::GetCheckedRegisterIds() {
  QList<int> Ids;
  bool Stop = false;
  _Walk(
      QModelIndex(), 0, _COL_CHECK,
      [&Ids](const QModelIndex& Index, bool*) {
        const REG_ITEM* p = _Item(Index);
        if (p == nullptr) return false;
        if (p->Kind != REG_ITEM_REGISTER) return true;
        // Registers of peripherals are left out here and show up in GetCheckedMemRanges instead.
        // The ids come in tree order.
        if (p->Selected && _ParentIsGroup(p)) {
          Ids.append((int)CRegistersDataModel::GetRegisterId(p));
        }
        return false;
      },
      &Stop);
  return Ids;
}

// One range per selected register of a peripheral; length 0 for a register narrower than a
// byte or one that would end beyond the address space.
QAddrRanges CRegisterSelectionDialog::GetCheckedMemRanges() {
  QAddrRanges Ranges;
  bool Stop = false;
  _Walk(
      QModelIndex(), 0, _COL_CHECK,
      [&Ranges](const QModelIndex& Index, bool*) {
        const REG_ITEM* p = _Item(Index);
        if (p == nullptr) return false;
        if (p->Kind != REG_ITEM_REGISTER) return true;
        // The counterpart of the test in GetCheckedRegisterIds: the direct parent must be a
        // peripheral, so no register lands in both lists.
        if (!p->Selected || p->pParent == nullptr || p->pParent->Kind != REG_ITEM_PERIPHERAL) {
          return false;
        }
        bool Known = false;
        CAddrRange Range;
        Range.Start = CRegistersDataModel::GetItemAddress(p->pParent, &Known) + p->AddrOffset;
        // Bits to whole bytes, rounded down: 32 bits give 4 bytes, 12 bits give 1.
        Range.Size = p->Size / 8;
        // A sum below Start means that the addition wrapped around. The range is still appended,
        // so there is one entry for each selected register.
        if (p->Size < 8 || Range.Start + Range.Size < Range.Start) Range.Size = 0;
        Ranges.append(Range);
        return false;
      },
      &Stop);
  return Ranges;
}

QStringList CRegisterSelectionDialog::GetCheckedKeys() {
  QStringList Keys;
  bool Stop = false;
  _Walk(
      QModelIndex(), 0, _COL_CHECK,
      [&Keys](const QModelIndex& Index, bool*) {
        const int State = Index.data(Qt::CheckStateRole).toInt();
        // A fully checked row stands for its subtree, so the walk goes down only into partially
        // checked rows. A group with all three registers checked yields its own key; with two of
        // three checked it yields the keys of those two.
        if (State == Qt::Checked)
          Keys.append(Index.siblingAtColumn(_COL_NAME).data(ROLE_KEY).toString());
        return State == Qt::PartiallyChecked;
      },
      &Stop);
  return Keys;
}

// Without a dialog model (no dialog constructed) the stored lists stay as they are.
void CRegisterSelectionDialog::_StoreSelection() {
  if (_s.pModel == nullptr) return;
  // All three lists come from the same marks in one go, so they describe the same selection.
  _s.RegisterIds = GetCheckedRegisterIds();
  _s.MemRanges = GetCheckedMemRanges();
  _s.Keys = GetCheckedKeys();
}

//
// Buttons, menu, show and hide
//

void CRegisterSelectionDialog::OnButtonSaveToProjectClicked() {
  // OK and Save both end in accept(), so ResultCode is what tells a caller which of them was
  // pressed.
  ResultCode = RESULT_SAVE;
  // Must come before accept(): closing hides the dialog, hideEvent releases the model, and without
  // a model nothing would be stored.
  _StoreSelection();
  accept();
}

// Stores nothing, so the lists keep the previous selection and the next showEvent restores its
// marks.
void CRegisterSelectionDialog::OnButtonCancelClicked() {
  ResultCode = RESULT_CANCEL;
  reject();
}

void CRegisterSelectionDialog::OnButtonOkClicked() {
  ResultCode = RESULT_OK;
  _StoreSelection();
  accept();
}

void CRegisterSelectionDialog::OnActionSelectAllTriggered() {
  _SetTopLevel(true);
}

void CRegisterSelectionDialog::OnActionUnselectAllTriggered() {
  _SetTopLevel(false);
}

// Closing with Esc arrives here without passing OnButtonCancelClicked, so ResultCode is left as it
// was.
void CRegisterSelectionDialog::reject() {
  QDialog::reject();
}

void CRegisterSelectionDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
  QMenu Menu(this);
  Menu.addAction(QStringLiteral("&Select All"), this,
                 &CRegisterSelectionDialog::OnActionSelectAllTriggered);
  Menu.addAction(QStringLiteral("&Unselect All"), this,
                 &CRegisterSelectionDialog::OnActionUnselectAllTriggered);
  // Blocks until the menu closes, which is why the menu can live on the stack.
  Menu.exec(pEvent->globalPos());
}

void CRegisterSelectionDialog::showEvent(QShowEvent* pEvent) {
  // The model is built anew at each show, so the dialog starts from the first register window's
  // present tree.
  CreateModel();
  // Removes marks left by a cancelled dialog before the stored keys are applied.
  ClearSelection();
  if (!_s.Keys.isEmpty()) ApplySelection(_s.Keys);
  CenterOnParent(this);
  QDialog::showEvent(pEvent);
  // Without a model there are no rows to expand and no sections to size.
  if (_s.pView == nullptr || _s.pModel == nullptr) return;
  ExpandTopLevelItems(_s.pView);
  _s.pView->setCurrentIndex(_s.pView->indexAt(QPoint(0, 0)));
  const int Width = _s.pView->width();
  for (const SECTION_WIDTH& w : _aWidths)
    _s.pView->header()->resizeSection(w.Section, Width * w.Tenths / 10);
}

void CRegisterSelectionDialog::hideEvent(QHideEvent* pEvent) {
  // Mirrors showEvent: the model exists only while the dialog is visible or a static setter runs.
  ReleaseModel();
  QDialog::hideEvent(pEvent);
}
