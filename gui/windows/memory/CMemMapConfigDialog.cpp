// The memory-map configuration dialog: its form, the table, the list operations, the defaults,
// the import and the save into the project.
#include "gui/windows/memory/CMemMapConfigDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "elf/elfp.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/memory/CGenericMemoryDialog.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/memmap.h"

namespace {

enum : int {
  ID_TARGET_ADD_MEMORY_SEGMENT = ACTION_ID("Target.AddMemorySegment"),
  _DIALOG_W = 502,
  _DIALOG_H = 366,
  _NUM_COLUMNS = 3,
};
// Compared with > below: a section of 0xFFFFFFFE bytes still becomes a default region, one of
// 0xFFFFFFFF does not.
const U64 _MaxProgramSectionSize = 0xFFFFFFFEull;

// The actions, also the context menu and the tool buttons, in this order.
struct _ACTION_ROW {
  const char* sObjectName; // action
  const char* sText;       // action text
  const char* sShortcut;   // "" for none
  const char* sToolTip;    // "" for the text
  const char* sIcon;       // under :/Resources/Icons/
  const char* sButton;     // tool button object name
  const char* sButtonText; // tool button text
  const char* sButtonTip;  // tool button tool tip, "" for none
};
// clang-format off
const _ACTION_ROW _aActions[] = {
  {"actionAdd", "&Add", "+", "Add", "table-insert-row.png", "buttonAdd", " &Add ", ""},
  {"actionRemove", "&Remove", "Del", "", "table-delete-row.png", "buttonRemove", " &Remove ", ""},
  {"actionRemoveAll", "R&emove All", "Alt+Del", "", "broom.png", "buttonRemoveAll", "R&emove All", ""},
  {"actionImport", "&Import...", "", "", "folder-open-table.png", "buttonImport", "&Import...",
   "Import Lumbrix Memory Map"},
  {"actionLoadDefault", "&Load Default Regions", "", "Load defaults regions", "reset-program.png",
   "buttonLoadDefault", "  Load Default Regions  ", ""},
};
// clang-format on

// The dispatch of an action by its text, tested in this order.
enum _OP : int { _OP_ADD, _OP_REMOVE_ALL, _OP_REMOVE, _OP_DEFAULT, _OP_IMPORT };
// Matching is case sensitive and sees the action text with its mnemonic sign. "R&emove All" does
// not contain "Remove", because the & splits the word, so "All" is the key that catches it. A
// changed action text must still contain its own key and none that stands before it.
const std::pair<const char*, _OP> _aDispatch[] = {
    {"Add", _OP_ADD},         {"All", _OP_REMOVE_ALL}, {"Remove", _OP_REMOVE},
    {"Default", _OP_DEFAULT}, {"Import", _OP_IMPORT},
};

const char* const _asHeaders[_NUM_COLUMNS] = {"Region Name", "Base Address", "Size"};

// One host shared by all instances of the dialog. It starts with empty functions, which is why a
// function is tested before it is called.
MEMMAPDLG_HOST& _Host() {
  static MEMMAPDLG_HOST Host;
  return Host;
}

// The size kept for a region: 0 when the range would wrap.
U64 _CheckedSize(U64 Start, U64 Size) {
  // The unsigned sum wraps: start 0xFFFFFFFFFFFFF000 with size 0x1000 adds up to 0, which is not
  // above the start, so a range ending exactly at 2^64 gets 0 too. Start 0x20000000 with size
  // 0x1000 keeps 0x1000.
  return Start + Size > Start ? Size : 0;
}

QString _StartText(U64 Start) {
  const U32 Digits = 2 * Core::Info.DefaultAddrSize; // as many as needed while unknown
  return StrConv::HexToStr(Start, Digits, false, true, true);
}

QString _PrefixedHex(U64 Size) {
  return StrConv::HexToStr(Size, 0, true, false, false);
}

// pContext is the dialog, passed by ImportFile(). Going through AddRegion() gives imported
// segments the same wrap check as entered ones.
void _CollectImported(void* pContext, const char* sName, U64 Start, U64 Size) {
  static_cast<CMemMapConfigDialog*>(pContext)->AddRegion(QString::fromUtf8(sName), Start, Size);
}

} // namespace

// _BuildForm() has to come first: it creates the table and sets the dialog width from which
// _PrepareTable() derives the column widths.
CMemMapConfigDialog::CMemMapConfigDialog(QWidget* pParent, int Flags)
    : CDialog(pParent, Qt::WindowFlags(Flags)) {
  setObjectName(QStringLiteral("MemMapConfigDialog"));
  _BuildForm();
  InitDialogAppearance(this);
  _PrepareTable();
  RefreshTable();
}

CMemMapConfigDialog::~CMemMapConfigDialog() {
  // The children outlive this part of the object; none of their signals may reach it.
  _pTable->disconnect(this);
  for (QAction* pAction : _Actions)
    pAction->disconnect(this);
  for (QToolButton* pButton : _ToolButtons)
    pButton->disconnect(this);
  // No member keeps the Save, OK and Cancel buttons, so they are looked up among the children.
  for (QPushButton* pButton : findChildren<QPushButton*>())
    pButton->disconnect(this);
}

void CMemMapConfigDialog::SetHost(const MEMMAPDLG_HOST& Host) {
  _Host() = Host;
}

void CMemMapConfigDialog::_BuildForm() {
  resize(_DIALOG_W, _DIALOG_H);
  setWindowTitle(QStringLiteral("Edit Memory Regions"));
  QVBoxLayout* pLayout = new QVBoxLayout(this);
  _pTable = new QTableWidget(this);
  _pTable->setObjectName(QStringLiteral("tableWidget"));
  pLayout->addWidget(_pTable, 1);
  QFrame* pTools = new QFrame(this);
  pTools->setObjectName(QStringLiteral("frameToolButtons"));
  QHBoxLayout* pToolLayout = new QHBoxLayout(pTools);
  pToolLayout->setContentsMargins(0, 0, 0, 0);
  // An action and its button are appended in the same pass, so both lists share one index;
  // OnActionButtonPressed() relies on that.
  for (const _ACTION_ROW& Row : _aActions) {
    QAction* pAction =
        new QAction(GetIcon(QString::fromLatin1(Row.sIcon)), QString::fromUtf8(Row.sText), this);
    pAction->setObjectName(QString::fromLatin1(Row.sObjectName));
    if (Row.sShortcut[0]) pAction->setShortcut(QKeySequence(QString::fromLatin1(Row.sShortcut)));
    if (Row.sToolTip[0]) pAction->setToolTip(QString::fromUtf8(Row.sToolTip));
    // The buttons only trigger the action from code, so adding it to the dialog is what makes its
    // shortcut work.
    addAction(pAction);
    _Actions.append(pAction);
    connect(pAction, &QAction::triggered, this, &CMemMapConfigDialog::OnActionTriggered);
    QToolButton* pButton = new QToolButton(pTools);
    pButton->setObjectName(QString::fromLatin1(Row.sButton));
    pButton->setText(QString::fromUtf8(Row.sButtonText));
    if (Row.sButtonTip[0]) pButton->setToolTip(QString::fromUtf8(Row.sButtonTip));
    pToolLayout->addWidget(pButton);
    _ToolButtons.append(pButton);
    connect(pButton, &QToolButton::pressed, this, &CMemMapConfigDialog::OnActionButtonPressed);
  }
  pToolLayout->addStretch(1);
  pLayout->addWidget(pTools);
  QFrame* pButtons = new QFrame(this);
  pButtons->setObjectName(QStringLiteral("frameButtons"));
  QHBoxLayout* pButtonLayout = new QHBoxLayout(pButtons);
  pButtonLayout->setContentsMargins(0, 0, 0, 0);
  QDialogButtonBox* pBox = new QDialogButtonBox(
      QDialogButtonBox::Save | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pButtons);
  pBox->setObjectName(QStringLiteral("buttonBox"));
  QPushButton* pSave = pBox->button(QDialogButtonBox::Save);
  pSave->setText(QStringLiteral("  Save to Project  "));
  pSave->setToolTip(QStringLiteral("Save configuration to project file"));
  QPushButton* pOk = pBox->button(QDialogButtonBox::Ok);
  pOk->setToolTip(QStringLiteral("Accept configuration and close dialog"));
  pOk->setDefault(true);
  pBox->button(QDialogButtonBox::Cancel)->setToolTip(QStringLiteral("Reject configuration"));
  pButtonLayout->addWidget(pBox);
  pLayout->addWidget(pButtons);
  // Save and OK both have the accept role, so the box's accepted signal could not tell them apart.
  // Each button has its own slot, which records the choice.
  connect(pSave, &QPushButton::clicked, this, &CMemMapConfigDialog::OnButtonSaveToProjectClicked);
  connect(pOk, &QPushButton::clicked, this, &CMemMapConfigDialog::OnButtonOkClicked);
  connect(pBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CMemMapConfigDialog::OnButtonCancelClicked);
  _pTable->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(_pTable, &QWidget::customContextMenuRequested, this,
          &CMemMapConfigDialog::OnContextMenuRequested);
  // cellChanged also fires when code fills a cell; the slot checks _TableReady to tell a refill
  // from an edit.
  connect(_pTable, &QTableWidget::cellChanged, this, &CMemMapConfigDialog::OnTableCellEditingDone);
}

void CMemMapConfigDialog::_PrepareTable() {
  _pTable->setColumnCount(_NUM_COLUMNS);
  QStringList Headers;
  for (const char* s : _asHeaders)
    Headers.append(QString::fromLatin1(s));
  _pTable->setHorizontalHeaderLabels(Headers);
  _pTable->setSelectionMode(QAbstractItemView::SingleSelection);
  _pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  QPalette Palette = _pTable->palette();
  Palette.setColor(QPalette::Highlight, GetHighlightColor(true));
  Palette.setColor(QPalette::HighlightedText, GetHighlightedTextColor(true));
  _pTable->setPalette(Palette);
  _pTable->verticalHeader()->hide();
  const int LineName = GetAppFontLineHeight(FONT_ITEM_NAME);
  _pTable->verticalHeader()->setDefaultSectionSize(
      qMax(LineName, GetAppFontLineHeight(FONT_ITEM_VALUE)) + 3);
  QHeaderView* pHeader = _pTable->horizontalHeader();
  pHeader->setDefaultSectionSize(60);
  pHeader->setHighlightSections(false);
  pHeader->setSortIndicatorShown(true);
  pHeader->setStretchLastSection(true);
  pHeader->setFixedHeight(LineName + 7);
  // A width of 502 pixels gives (502 - 20) / 3 = 160 per column; the last one stretches over the
  // rest.
  for (int c = 0; c < _NUM_COLUMNS; c++)
    _pTable->setColumnWidth(c, (width() - 20) / 3);
  // A row number serves directly as index into _Regions and _Names. Sorting would move the rows
  // but not the lists, and edits and removals would hit the wrong region.
  _pTable->setSortingEnabled(false);
}

// _Regions and _Names are parallel: entry i of one belongs to entry i of the other, so both must
// change together.
void CMemMapConfigDialog::AddRegion(const QString& Name, U64 Start, U64 Size) {
  _Regions.append(CAddrRange{Start, _CheckedSize(Start, Size)});
  _Names.append(Name);
  RefreshTable();
}

// A row outside the list, such as the -1 of a table without a current cell, removes nothing.
void CMemMapConfigDialog::RemoveRegion(int Row) {
  if (Row >= 0 && Row < _Regions.size()) {
    _Regions.removeAt(Row);
    _Names.removeAt(Row);
  }
  RefreshTable();
}

void CMemMapConfigDialog::RemoveAllRegions() {
  _Regions.clear();
  _Names.clear();
  RefreshTable();
}

// Rebuilds the rows from the lists, which hold the data. _TableReady is false meanwhile, or
// OnTableCellEditingDone() would take the filling of the cells for edits.
void CMemMapConfigDialog::RefreshTable() {
  _TableReady = false;
  const int Current = _pTable->currentRow();
  _pTable->clearContents();
  _pTable->setRowCount((int)_Regions.size());
  const QFont NameFont = GetAppFont(FONT_ITEM_NAME);
  const QFont ValueFont = GetAppFont(FONT_ITEM_VALUE);
  for (int r = 0; r < _Regions.size(); r++) {
    const CAddrRange& Region = _Regions[r];
    // Only the display is blank: name and start stay in the lists and show again once a size other
    // than 0 is entered.
    const bool Shown = Region.Size != 0; // a region of size 0 keeps an empty row
    const QString aTexts[_NUM_COLUMNS] = {Shown ? _Names[r] : QString(),
                                          Shown ? _StartText(Region.Start) : QString(),
                                          Shown ? _PrefixedHex(Region.Size) : QString()};
    for (int c = 0; c < _NUM_COLUMNS; c++) {
      QTableWidgetItem* pItem = new QTableWidgetItem(aTexts[c]);
      pItem->setFont(c == 0 ? NameFont : ValueFont);
      _pTable->setItem(r, c, pItem);
    }
  }
  // Keeps the selection at the same row number, pulled into range. After row 2 of three rows is
  // removed, min(2, 1) selects row 1; without a current row it is row 0; an empty table gives -1
  // and selects nothing.
  const int Row = qMin(qMax(Current, 0), _pTable->rowCount() - 1);
  if (Row >= 0) _pTable->selectRow(Row);
  _TableReady = true;
}

// Takes one edited cell over into the lists. A number that does not parse leaves the stored one as
// it was, and the refill at the end puts the old text back.
void CMemMapConfigDialog::OnTableCellEditingDone(int Row, int Col) {
  if (!_TableReady || Row < 0 || Row >= _Regions.size()) return;
  const QTableWidgetItem* pItem = _pTable->item(Row, Col);
  const QString Text = pItem != nullptr ? pItem->text() : QString();
  bool Ok = false;
  if (Col == 0) {
    _Names[Row] = Text;
  } else if (Col == 1) {
    // Read as hexadecimal: 1000 typed here means 0x1000. The size below passes base 0 instead.
    const I64 Value = StrConv::StrToInt(Text, 16, &Ok);
    if (Ok) _Regions[Row].Start = (U64)Value;
  } else if (Col == 2) {
    const I64 Value = StrConv::StrToInt(Text, 0, &Ok);
    if (Ok) _Regions[Row].Size = (U64)Value;
  }
  // Refilled once the table has closed its editor: the items go with the refill.
  QMetaObject::invokeMethod(this, &CMemMapConfigDialog::RefreshTable, Qt::QueuedConnection);
}

// Takes the snapshot that reject() restores. Regions the caller adds before showing the dialog
// belong to it, so cancelling keeps them.
void CMemMapConfigDialog::showEvent(QShowEvent* pEvent) {
  _SavedRegions = _Regions;
  _SavedNames = _Names;
  RefreshTable();
  // Follows the refill because the rows must exist; Remove then has a target from the start.
  _pTable->setCurrentCell(0, 0);
  CDialog::showEvent(pEvent);
}

// Restoring here and not in the Cancel slot also covers Escape, which QDialog routes to reject().
// The table needs no refill, since the next showEvent() does one.
void CMemMapConfigDialog::reject() {
  _Regions = _SavedRegions;
  _Names = _SavedNames;
  CDialog::reject();
}

// Records the choice before accept() closes the dialog. The project is not written here; that
// takes a call of SaveToProject().
void CMemMapConfigDialog::OnButtonSaveToProjectClicked() {
  _ResultOverride = RESULT_SAVE;
  accept();
}

void CMemMapConfigDialog::OnButtonOkClicked() {
  _ResultOverride = RESULT_OK;
  accept();
}

void CMemMapConfigDialog::OnButtonCancelClicked() {
  _ResultOverride = RESULT_CANCEL;
  reject();
}

// One slot serves all the actions and tells them apart by their text. Called directly, without a
// sender, it does nothing.
void CMemMapConfigDialog::OnActionTriggered() {
  if (const QAction* pAction = qobject_cast<const QAction*>(sender())) _Dispatch(pAction->text());
}

// Going through the action gives button, menu and shortcut one common path. An unknown sender
// yields index -1 and is ignored.
void CMemMapConfigDialog::OnActionButtonPressed() {
  const int i = (int)_ToolButtons.indexOf(qobject_cast<QToolButton*>(sender()));
  if (i >= 0) _Actions[i]->trigger();
}

void CMemMapConfigDialog::_Dispatch(const QString& Text) {
  for (const auto& Row : _aDispatch) {
    if (!Text.contains(QLatin1String(Row.first))) continue;
    switch (Row.second) {
    case _OP_ADD:
      return _AddRegionDialog();
    case _OP_REMOVE_ALL:
      return RemoveAllRegions();
    case _OP_REMOVE:
      return RemoveRegion(_pTable->currentRow());
    case _OP_DEFAULT:
      // LoadDefaultRegions() only appends, so without this the old regions would stay in front of
      // the defaults.
      RemoveAllRegions();
      return LoadDefaultRegions();
    case _OP_IMPORT:
      return _Import();
    }
  }
}

// The generic value of the dialog serves as the region's name and starts out empty.
void CMemMapConfigDialog::_AddRegionDialog() {
  CGenericMemoryDialog Dialog(this);
  Dialog.Mode = CGenericMemoryDialog::MODE_ADD_REGION;
  Dialog.SetGenericValue(QString());
  Dialog.exec();
  if (Dialog.GetResult() == QDialog::Accepted)
    AddRegion(Dialog.GetGenericValue(), Dialog.GetStartAddress(), Dialog.GetSize());
}

void CMemMapConfigDialog::OnContextMenuRequested(QPoint Pos) {
  CPopupMenu Menu(this);
  Menu.addActions(_Actions);
  // For a scroll area such as the table, Pos is relative to the viewport; mapped from the table
  // itself, the menu would be off by the header height.
  ExecPopupMenu(&Menu, _pTable->viewport()->mapToGlobal(Pos));
}

void CMemMapConfigDialog::_Import() {
  const MEMMAPDLG_HOST& Host = _Host();
  QWidget* pParent = Host.pfMainWindow ? Host.pfMainWindow() : this;
  const QString Path = ShowOpenFileDialog(
      this, pParent, QStringLiteral("Import Lumbrix Memory Map"), GetDefaultOutputDir(),
      YFile::XmlFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter());
  if (!Path.isEmpty()) ImportFile(Path);
}

void CMemMapConfigDialog::ImportFile(const QString& Path) {
  // The temporary byte array lives until the end of the full expression, so the path pointer stays
  // valid during the import.
  MEMMAP_ImportFile(Path.toUtf8().constData(), &_CollectImported, this);
}

QWidget* CMemMapConfigDialog::GetMainWindow() {
  return _Host().pfMainWindow ? _Host().pfMainWindow() : nullptr;
}

void CMemMapConfigDialog::LoadDefaultRegions() {
  const MEMMAPDLG_HOST& Host = _Host();
  // The parent is tested for null first, so that a dialog without a parent does not match a host
  // function that returns null.
  if (parentWidget() != nullptr && Host.pfMainWindow && parentWidget() == Host.pfMainWindow()) {
    _LoadMemoryMapRegions();
    return;
  }
  AddDeviceRegions();
  AddProgramSectionRegions();
}

void CMemMapConfigDialog::_LoadMemoryMapRegions() {
  for (U32 i = 0; i < MEMMAP_GetCount(MEMMAP_REGION); i++) {
    MEMORY_SEGMENT* pSeg = nullptr;
    if (MEMMAP_GetSegment(MEMMAP_REGION, (int)i, &pSeg) != 0) continue;
    const char* sName = "";
    MEMMAP_GetSegmentName(pSeg, &sName);
    AddRegion(QString::fromUtf8(sName), pSeg->Addr, pSeg->Size);
  }
}

// Uses a device only if one exists already. The index restarts for each list, giving names such as
// FLASH0 (auto), FLASH1 (auto) and RAM0 (auto).
void CMemMapConfigDialog::AddDeviceRegions() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  const std::pair<const char*, const std::vector<DEVCONFIG_RANGE>*> aLists[] = {
      {"FLASH", &pDevice->GetFlashAreas()}, {"RAM", &pDevice->GetRamAreas()}};
  for (const auto& List : aLists) {
    for (size_t i = 0; i < List.second->size(); i++) {
      const DEVCONFIG_RANGE& Area = (*List.second)[i];
      AddRegion(QStringLiteral("%1%2 (auto)").arg(QLatin1String(List.first)).arg(i), Area.Start,
                Area.Size);
    }
  }
}

// The sections are collected and merged before they are added, so Region0 (ELF), Region1 (ELF)
// count merged ranges and not sections. While the ELF reader is busy nothing is added.
void CMemMapConfigDialog::AddProgramSectionRegions() {
  ELF_FILE* pFile = ELFP_GetProgramFile();
  if (pFile == nullptr || ELFP_IsBusy()) return;
  QAddrRanges Ranges;
  for (U32 j = 0; j < ELFP_GetNumSections(pFile); j++) {
    const U32 Type = ELFP_GetSectionType(pFile, j);
    const U64 Size = ELFP_GetSectionSize(pFile, j);
    // SHF_ALLOC marks sections that occupy memory at run time, which leaves out debug data.
    // SHT_NOBITS sections such as .bss have no bytes in the file but do take up memory, so they
    // count.
    if ((Type != SHT_PROGBITS && Type != SHT_NOBITS) ||
        !(ELFP_GetSectionFlags(pFile, j) & SHF_ALLOC) || Size == 0 || Size > _MaxProgramSectionSize)
      continue;
    Ranges.append(CAddrRange{ELFP_GetSectionRelocAddr(pFile, j), Size});
  }
  Util::MergeRanges(Ranges, 0);
  for (int i = 0; i < Ranges.size(); i++)
    AddRegion(QStringLiteral("Region%1 (ELF)").arg(i), Ranges[i].Start, Ranges[i].Size);
}

// Formats one call per region, in table order. The arguments must be set before
// ACTION_FormatCall(), which is given only the action's ID. An empty list is passed to the host as
// well.
I32 CMemMapConfigDialog::SaveToProject() {
  QStringList Calls;
  for (int i = 0; i < _Regions.size(); i++) {
    ACTION_SetArgVariants(ID_TARGET_ADD_MEMORY_SEGMENT, QVariant(_Names[i]),
                          QVariant(_PrefixedHex(_Regions[i].Start)),
                          QVariant(_PrefixedHex(_Regions[i].Size)));
    Calls.append(ACTION_FormatCall(ID_TARGET_ADD_MEMORY_SEGMENT));
  }
  return _Host().pfSaveToProject ? _Host().pfSaveToProject(Calls) : -1;
}
