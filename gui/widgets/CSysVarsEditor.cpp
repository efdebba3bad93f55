// The system variables editor.
#include "gui/widgets/CSysVarsEditor.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionViewItem>

#include <algorithm>

#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "script/action.h"
#include "script/action_sysvar.h"

namespace {

// The dark or the white arrow is chosen by the lightness of the cell's background in
// UpdateDropDownIcon.
const char _sArrow[] = "menu-indicator-small.png";
const char _sArrowWhite[] = "menu-indicator-small-white.png";

// Builds a read-only cell. The leading space is padding and part of the stored text, so whoever
// reads a cell back has to trim it.
QTableWidgetItem* _TextItem(const QString& Text) {
  QTableWidgetItem* pItem = new QTableWidgetItem(QLatin1Char(' ') + Text);
  pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return pItem;
}

// Measures the present text plus the width of four zeros, so it has to be called after the text is
// set. The hint is what the column widths are computed from.
void _SetSizeHint(QTableWidgetItem* pItem) {
  const QFontMetrics Metrics(pItem->font());
  pItem->setSizeHint(
      QSize(Metrics.horizontalAdvance(pItem->text() + QStringLiteral("0000")), Metrics.height()));
}

} // namespace

CSysVarsEditor::CSysVarsEditor(QWidget* pParent) : QTableWidget(pParent) {
  _pDropDown = new CComboBox(this);
  _pDropDown->setObjectName(QStringLiteral("comboBoxDropDown"));
  _pDropDown->hide();

  setObjectName(QStringLiteral("SysVarsEditor"));
  resize(760, 218);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setDefaultSectionSize(120);
  horizontalHeader()->setMinimumSectionSize(32);
  setColumnCount(6);
  setHorizontalHeaderLabels(
      {tr("Description"), tr("Value"), tr("Range"), tr("Reset"), tr("Display Name"), tr("Name")});
  ACTION_LinkWidgetActions(this);
  setSortingEnabled(false);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setHighlightSections(false);
  const int LineHeight = GetAppFontLineHeight(FONT_APP);
  verticalHeader()->setDefaultSectionSize(LineHeight + 7);
  horizontalHeader()->setFixedHeight(LineHeight + 10);
  setColumnHidden(COL_RANGE, true);

  connect(this, &QTableWidget::cellActivated, this, &CSysVarsEditor::OnItemActivated);
  // itemChanged also fires for changes made by code, in text and icon alike. _Updating and
  // _IconUpdating tell those apart from an edit that is to be stored.
  connect(this, &QTableWidget::itemChanged, this, &CSysVarsEditor::OnItemTextChanged);
  // The previous cell passed by the signal is dropped; OnCurrentItemChanged keeps track of it in
  // _DropDownRow.
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { OnCurrentItemChanged(Row, Col); });
  connect(this, &QTableWidget::cellClicked, this, &CSysVarsEditor::OnCellClicked);
  connect(_pDropDown, &QComboBox::textActivated, this, &CSysVarsEditor::OnComboBoxItemSelected);

  setColumnHidden(COL_DISPLAY_NAME, true);
  setColumnHidden(COL_NAME, false);
  setColumnHidden(COL_DESCRIPTION, false);
  horizontalHeader()->setSectionResizeMode(COL_VALUE, QHeaderView::Interactive);
}

CSysVarsEditor::~CSysVarsEditor() {
  // Deleting a child here is sound: it leaves its parent's child list, so the base class does not
  // delete it again.
  delete _pDropDown;
}

// The drop-down arrow of a Value cell stands at the cell's right end.
void CSysVarsEditor::initViewItemOption(QStyleOptionViewItem* pOption) const {
  QTableWidget::initViewItemOption(pOption);
  pOption->decorationPosition = QStyleOptionViewItem::Right;
  pOption->textElideMode = Qt::ElideRight;
}

void CSysVarsEditor::SetSysVars(const QList<I32>& aId) {
  _aId = aId;
  Fill();
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(COL_RESET, QHeaderView::ResizeToContents);
  // Sorting is off, so this only records a sort column in the header; the rows stay in the order
  // of aId.
  horizontalHeader()->setSortIndicator(COL_NAME, Qt::AscendingOrder);
}

// Rebuilds every row from _aId with the variables' current values. _Updating is held throughout,
// because otherwise each cell text set here would be taken for an edit and written back to its
// variable.
void CSysVarsEditor::Fill() {
  _Updating = true;
  clearContents();
  setRowCount((int)_aId.size());
  int DescWidth = 0;
  for (int Row = 0; Row < (int)_aId.size(); Row++) {
    const SYSVAR* pVar = SYSVAR_GetEntry(_aId[Row]);
    // An unknown id leaves its row empty rather than shifting the later ones, so row numbers keep
    // matching _aId. This is why the cell accessors check for a missing item.
    if (pVar == nullptr) continue;
    const bool HasChoices = !SYSVAR_GetChoiceNames(pVar).isEmpty();
    QTableWidgetItem* apItem[6] = {};
    apItem[COL_NAME] = _TextItem(QString::fromUtf8(pVar->sName));
    apItem[COL_DISPLAY_NAME] = _TextItem(QString::fromUtf8(pVar->sDisplayName));
    apItem[COL_VALUE] = CreateValueItem(HasChoices);
    apItem[COL_RANGE] = _TextItem(SYSVAR_GetRangeText(pVar));
    apItem[COL_DESCRIPTION] = _TextItem(QString::fromUtf8(pVar->sDescription));
    for (int c : {COL_NAME, COL_DISPLAY_NAME, COL_VALUE, COL_RANGE, COL_DESCRIPTION})
      setItem(Row, c, apItem[c]);
    // Works only after setItem, since SetValueCellText looks the item up in the table; the size
    // hints below in turn need the final text.
    SetValueCellText(Row, SYSVAR_GetValueText(pVar));
    if (HasChoices) apItem[COL_VALUE]->setIcon(GetIcon(QString::fromLatin1(_sArrow)));
    for (int c : {COL_NAME, COL_DISPLAY_NAME, COL_VALUE, COL_RANGE, COL_DESCRIPTION})
      _SetSizeHint(apItem[c]);
    setCellWidget(Row, COL_RESET, CreateResetButton());
    EnableResetButton(Row, SYSVAR_IsNonDefault(pVar));
    DescWidth = std::max(DescWidth, apItem[COL_DESCRIPTION]->sizeHint().width());
  }
  setColumnWidth(COL_DESCRIPTION, DescWidth);
  _Updating = false;
}

QTableWidgetItem* CSysVarsEditor::CreateValueItem(bool HasChoices) {
  QTableWidgetItem* pItem = new QTableWidgetItem;
  Qt::ItemFlags Flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (!HasChoices) Flags |= Qt::ItemIsEditable;
  pItem->setFlags(Flags);
  // Remembered in the item for _HasChoices, which decides between the drop-down and in-place
  // editing. Cells with choices are not editable, so their value can only be picked from the list.
  pItem->setData(Qt::UserRole, HasChoices);
  pItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return pItem;
}

// The wrapper lets the layout centre the small button in the cell. The button has to stay a direct
// child of it, as OnResetButtonPressed finds the row by comparing the button's parent with the
// cell widgets.
QWidget* CSysVarsEditor::CreateResetButton() {
  QWidget* pCell = new QWidget;
  QHBoxLayout* pLayout = new QHBoxLayout(pCell);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setAlignment(Qt::AlignCenter);
  QPushButton* pButton = new QPushButton(pCell);
  pButton->setObjectName(QStringLiteral("buttonReset"));
  pButton->setIcon(GetIcon(QStringLiteral("reset-11.png")));
  pButton->setMaximumWidth(26);
  pButton->setFocusPolicy(Qt::NoFocus);
  pLayout->addWidget(pButton);
  connect(pButton, &QPushButton::pressed, this, &CSysVarsEditor::OnResetButtonPressed);
  return pCell;
}

QPushButton* CSysVarsEditor::GetResetButton(int Row) const {
  QWidget* pCell = cellWidget(Row, COL_RESET);
  return pCell != nullptr ? pCell->findChild<QPushButton*>() : nullptr;
}

void CSysVarsEditor::EnableResetButton(int Row, bool Enabled) {
  if (QPushButton* pButton = GetResetButton(Row)) pButton->setEnabled(Enabled);
}

// Turns each "&&" into a single "&" for display, so "Run && Stop" is shown as "Run & Stop". Unless
// _Updating is set, the change of text goes on to OnItemTextChanged and is stored in the variable;
// the drop-down and the reset rely on this and call it without the guard.
void CSysVarsEditor::SetValueCellText(int Row, const QString& Text) {
  QTableWidgetItem* pItem = item(Row, COL_VALUE);
  if (pItem == nullptr) return;
  QString Shown = Text;
  Shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
  pItem->setText(QLatin1Char(' ') + Shown);
}

// Finds the id by the text of the Name column, so that cell has to hold the variable's exact name
// apart from outer spaces. Without a match the row number itself is returned, which fits a table
// listing the ids in order from 0; callers still check the entry for null.
I32 CSysVarsEditor::GetRowSysVarId(int Row) const {
  const QTableWidgetItem* pItem = item(Row, COL_NAME);
  if (pItem == nullptr) return Row;
  const QByteArray Name = pItem->text().trimmed().toUtf8();
  for (I32 Id = 0; Id < SYSVAR_COUNT; Id++) {
    const SYSVAR* pVar = SYSVAR_GetEntry(Id);
    if (pVar != nullptr && Name == pVar->sName) return Id;
  }
  return Row;
}

bool CSysVarsEditor::_HasChoices(int Row) const {
  const QTableWidgetItem* pItem = item(Row, COL_VALUE);
  return pItem != nullptr && pItem->data(Qt::UserRole).toBool();
}

// The one place where a changed Value cell reaches its variable, whether typed, picked or reset:
// the text is stored, read back, shown, passed to the matching edit action, and the reset button
// is updated.
void CSysVarsEditor::OnItemTextChanged(QTableWidgetItem* pItem) {
  if (pItem == nullptr || pItem->column() != COL_VALUE || _Updating || _IconUpdating) return;
  const int Row = pItem->row();
  const I32 Id = GetRowSysVarId(Row);
  const SYSVAR* pVar = SYSVAR_GetEntry(Id);
  if (pVar == nullptr) return;
  const QByteArray Text = StrConv::RemoveQuotes(pItem->text().trimmed()).toUtf8();
  SYSVAR_SetValueFromText(pVar, Text.constData(), false);
  // Read back rather than reusing the typed text, so the cell and the action get the value the
  // variable now really has.
  const QString Value = SYSVAR_GetValueText(pVar);
  // Guards against recursion: showing the value changes the item again and would re-enter this
  // slot.
  _Updating = true;
  SetValueCellText(Row, Value);
  _Updating = false;
  const QString Name = QString::fromUtf8(pVar->sName);
  // Ids from 42 on are the persistent preferences: stored with their shadow.
  if (Id < SYSVAR_FIRST_PERSISTENT)
    ACTION_Execute(ACTION_ID_EDIT_SYSVAR, Name, Value);
  else
    ACTION_Execute(ACTION_ID_EDIT_PREFERENCE, Name, Value, QStringLiteral("1"));
  EnableResetButton(Row, SYSVAR_IsNonDefault(pVar));
}

void CSysVarsEditor::OnItemActivated(int Row, int Col) {
  if (Col == COL_VALUE) {
    if (_HasChoices(Row)) {
      // _DropDownRow is not set here; OnCurrentItemChanged did so when the cell became current,
      // and OnComboBoxItemSelected needs it to know the target row.
      OnDropDownMenuRequested(visualRect(model()->index(Row, Col)), Row);
    } else if (QTableWidgetItem* pItem = item(Row, Col)) {
      editItem(pItem);
    }
  } else if (Col == COL_RESET) {
    // click() emits pressed as well, so activation by keyboard takes the same path as the mouse,
    // and it does nothing on a disabled button.
    if (QPushButton* pButton = GetResetButton(Row)) pButton->click();
  }
}

// Clicks on the same Value cell alternate: the first opens the list and sets _DropDownOpen, the
// next only clears the flag, the third opens again. Picking an entry clears the flag too, so the
// click after a choice opens the list at once.
void CSysVarsEditor::OnCellClicked(int Row, int Col) {
  if (Row != _DropDownRow) _DropDownOpen = false;
  if (Col != COL_VALUE || _DropDownOpen) {
    _DropDownOpen = false;
    return;
  }
  if (!_HasChoices(Row)) return;
  _DropDownRow = Row;
  _DropDownOpen = true;
  OnDropDownMenuRequested(visualRect(model()->index(Row, Col)), Row);
}

void CSysVarsEditor::OnDropDownMenuRequested(QRect Rect, int ItemIndex) {
  const SYSVAR* pVar = SYSVAR_GetEntry(GetRowSysVarId(ItemIndex));
  if (pVar == nullptr) return;
  const QString Value = SYSVAR_GetValueText(pVar);
  const QStringList aName = SYSVAR_GetChoiceNames(pVar);
  // Filled anew for each request, as one combo box serves all rows. Filling and preselecting do
  // not store anything: textActivated is emitted only when the user picks an entry.
  _pDropDown->clear();
  _pDropDown->setFixedHeight(rowHeight(ItemIndex));
  const QFontMetrics Metrics(GetAppFont(FONT_ITEM_NAME));
  int Widest = 0;
  for (const QString& Name : aName) {
    _pDropDown->addItem(Name);
    Widest = std::max(Widest, Metrics.horizontalAdvance(Name));
    if (Name == Value) _pDropDown->setCurrentIndex(_pDropDown->count() - 1);
  }
  // At least as wide as the cell: a widest name of 120 gives 130 in a cell of 80, while a cell of
  // 200 keeps 200.
  _pDropDown->setFixedWidth(std::max(Rect.width(), Widest + 10));
  // The cell's rectangle is in viewport coordinates but the combo box is a child of the table, so
  // the header's height has to be added by the mapping.
  const QPoint Pos = viewport()->mapTo(this, QPoint(Rect.left(), Rect.bottom() + 6));
  _pDropDown->move(Pos);
  _pDropDown->showPopup();
}

void CSysVarsEditor::OnComboBoxItemSelected(const QString& ItemText) {
  if (!ItemText.isEmpty() && _DropDownRow >= 0)
    SetValueCellText(_DropDownRow, StrConv::RemoveQuotes(ItemText.trimmed()));
  _DropDownOpen = false;
}

// The cell being left gets the arrow for the normal background before the new one gets the arrow
// for the highlight. _DropDownRow is -1 whenever the current cell is outside the Value column.
void CSysVarsEditor::OnCurrentItemChanged(int Row, int Col) {
  if (_DropDownRow >= 0 && _HasChoices(_DropDownRow) && (Row != _DropDownRow || Col != COL_VALUE))
    UpdateDropDownIcon(_DropDownRow, false);
  _DropDownOpen = false;
  if (Col == COL_VALUE) {
    _DropDownRow = Row;
    if (_HasChoices(Row)) UpdateDropDownIcon(Row, true);
  } else {
    _DropDownRow = -1;
  }
}

void CSysVarsEditor::UpdateDropDownIcon(int Row, bool Current) {
  QTableWidgetItem* pItem = item(Row, COL_VALUE);
  if (pItem == nullptr) return;
  const QColor Back = Current ? GetHighlightColor(true) : GetBaseColor();
  _IconUpdating = true;
  // A lightness of 100 or less takes the white arrow, 101 or more the dark one.
  pItem->setIcon(GetIcon(QString::fromLatin1(Back.lightness() < 101 ? _sArrowWhite : _sArrow)));
  _IconUpdating = false;
}

// The buttons carry no row number, so the row is searched at the time of the press. sender() is
// null in a direct call, and then nothing is reset.
void CSysVarsEditor::OnResetButtonPressed() {
  const QObject* pButton = sender();
  for (int Row = 0; Row < rowCount(); Row++) {
    QWidget* pCell = cellWidget(Row, COL_RESET);
    if (pCell != nullptr && pButton != nullptr && pButton->parent() == pCell)
      return OnActionResetTriggered(Row);
  }
}

void CSysVarsEditor::OnActionResetTriggered(int Row) {
  const I32 Id = GetRowSysVarId(Row);
  if (SYSVAR_GetEntry(Id) == nullptr) return;
  SYSVAR_ResetToDefault(Id);
  // The unguarded change of text leads through OnItemTextChanged, which runs the edit action with
  // the default value and disables the reset button.
  SetValueCellText(Row, SYSVAR_GetValueTextById(Id));
}
