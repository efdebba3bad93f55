// CCodeProfileExportDialog: the form, its slots, the item selection and the options applied
// before an export. The writers are in CCodeProfileExportDialog_report.cpp and _csv.cpp.
#include "gui/windows/trace/CCodeProfileExportDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/trace/CCodeProfileExportDataModel.h"
#include "gui/windows/trace/CCodeProfileExportDialog_priv.h"

namespace {

const int VALIDATE_MS = 500;    // ValidateInput's period while the dialog is shown
const int MAX_NAME_DEPTH = 10;  // items below are neither named nor checked by name
const int CHECKED = 2;          // the check-state value of a checked item
const int WIDTH_IN_DIGITS = 60; // the dialog's width in digit widths of the application font

// The kinds that carry check marks and names in the report.
bool _IsCheckedKind(CODE_PROFILE_ITEM_TYPE Type) {
  // Lines, instructions, "[NoLine]" items and the root take the default branch. _IsItemSelected
  // rules on those kinds separately, and _LongestName does not count their texts, so a kind added
  // here changes both the selection and the report's name column.
  switch (Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
  case CPI_SRC_FILE:
  case CPI_UNACCOUNTED:
  case CPI_NO_SOURCE:
  case CPI_NO_FUNCTION:
    return true;
  default:
    return false;
  }
}

QRadioButton* _Radio(const char* sName, const char* sText, QWidget* pParent) {
  auto* p = new QRadioButton(QString::fromLatin1(sText), pParent);
  p->setObjectName(QString::fromLatin1(sName));
  return p;
}

QGroupBox* _Group(const char* sName, const char* sText, QWidget* pParent) {
  auto* p = new QGroupBox(QString::fromLatin1(sText), pParent);
  p->setObjectName(QString::fromLatin1(sName));
  return p;
}

// A shown dialog that grew stays whole on the screen it is on, as far as it fits there: it
// moves up or left by what it grew past the screen's edge, never above or left of the screen.
void _KeepOnScreen(QWidget* pDialog) {
  // A widget may have no screen, and then there is no area to fit into, so the dialog stays where
  // it is.
  const QScreen* pScreen = pDialog->screen();
  if (pScreen == nullptr) return;
  const QRect Area = pScreen->availableGeometry();
  const QRect Frame = pDialog->frameGeometry();
  QPoint At = Frame.topLeft();
  // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a frame 500 wide
  // at x = 1600 moves to min(1600, 1420) = 1420. The outer max runs last, so a frame wider than
  // the area starts at the area's left edge and overhangs on the right.
  At.setX(std::max(std::min(At.x(), Area.right() + 1 - Frame.width()), Area.left()));
  At.setY(std::max(std::min(At.y(), Area.bottom() + 1 - Frame.height()), Area.top()));
  // The correction is worked out on the frame, title bar included, and applied to pos() as a
  // difference. Nothing is moved when the frame already fits.
  if (At != Frame.topLeft()) pDialog->move(pDialog->pos() + (At - Frame.topLeft()));
}

} // namespace

// The order matters. The form comes first because the model is built on _pTree, and the signals
// are connected last because OnExportScopeChanged uses _pModel. The default check marks set in
// _BuildForm therefore run no slot, and the two slots are called by hand at the end to bring the
// form in line with them.
CCodeProfileExportDialog::CCodeProfileExportDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  InitDialogAppearance(this);
  // The tree: names with check boxes, two levels, grouped by files.
  _pModel = new CCodeProfileExportDataModel(_pTree);
  // A view does not own the model it shows; as a child of the dialog the model is destroyed with
  // it.
  _pModel->setParent(this);
  _pTree->setItemDelegate(new QItemDelegate(_pTree));
  _pTree->setModel(_pModel);
  _pTree->header()->hide();
  _pTree->setSortingEnabled(false);
  _pTree->setAutoScroll(true);
  _pTree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  _pTree->setIndentation(12);
  // Only the name column stays visible, which is why OnItemCollapsedOrExpanded fits column 0
  // alone.
  for (int Column = 1; Column < 6; Column++)
    _pTree->setColumnHidden(Column, true);
  _pModel->SetOption(CPM_GROUP_BY_FILES, true);
  _pValidateTimer = new QTimer(this);
  _pValidateTimer->setInterval(VALIDATE_MS);
  // Single shot: ValidateInput starts the timer again when it is done, so the interval counts from
  // the end of one check and a slow check cannot pile up timeouts.
  _pValidateTimer->setSingleShot(true);
  connect(_pValidateTimer, &QTimer::timeout, this, &CCodeProfileExportDialog::ValidateInput);
  _asCoverageTitles = {QStringLiteral("Module/Function"), QStringLiteral("Source Lines"),
                       QStringLiteral("Instructions")};
  _asProfileTitles = {QStringLiteral("Module/Function"), QStringLiteral("Run Count"),
                      QStringLiteral("Fetch Count")};
  // One click toggles two radio buttons, the one set and the one released, so each of these slots
  // runs twice per change. They work from the buttons' current state rather than from the signal's
  // argument, so the second run repeats the first one's result.
  connect(_pRadioSelected, &QRadioButton::toggled, this,
          &CCodeProfileExportDialog::OnExportScopeChanged);
  connect(_pRadioApplication, &QRadioButton::toggled, this,
          &CCodeProfileExportDialog::OnExportScopeChanged);
  connect(_pRadioText, &QRadioButton::toggled, this,
          &CCodeProfileExportDialog::OnOutputFormatChanged);
  connect(_pRadioCsv, &QRadioButton::toggled, this,
          &CCodeProfileExportDialog::OnOutputFormatChanged);
  connect(_pButtonFile, &QToolButton::clicked, this,
          &CCodeProfileExportDialog::OnButtonSelectFileClicked);
  connect(_pCheckPaths, &QCheckBox::stateChanged, this,
          &CCodeProfileExportDialog::OnCheckboxPathsToggled);
  connect(_pTree, &QTreeView::collapsed, this,
          &CCodeProfileExportDialog::OnItemCollapsedOrExpanded);
  connect(_pTree, &QTreeView::expanded, this, &CCodeProfileExportDialog::OnItemCollapsedOrExpanded);
  OnExportScopeChanged();
  OnOutputFormatChanged();
  // A height of 0 asks for the least the layout allows, so the layout decides the height and only
  // the width is chosen here.
  resize(WIDTH_IN_DIGITS * GetAppFontTextWidth(FONT_APP, QStringLiteral("0")), 0);
}

CCodeProfileExportDialog::~CCodeProfileExportDialog() {
  // The vector only borrows pointers into the model's tree; clearing it deletes no item.
  _CsvItems.clear();
}

void CCodeProfileExportDialog::_BuildForm() {
  setObjectName(QStringLiteral("CodeProfileExportDialog"));
  setWindowTitle(QStringLiteral("Export Code Profile Data"));
  setWindowIcon(GetIcon(QStringLiteral("document--pencil.png")));
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName(QStringLiteral("verticalLayout_5"));
  pLayout->setSpacing(2);
  pLayout->setContentsMargins(8, 8, 8, 10);

  _pGroupScope = _Group("groupBoxScope", "Report Scope", this);
  auto* pScope = new QVBoxLayout(_pGroupScope);
  // Radio buttons exclude each other among those with the same parent. The scope, format and CSV
  // table buttons each sit in their own group box, which makes them three independent choices;
  // moving a button to another parent changes its set.
  _pRadioApplication = _Radio("radioButtonApplication", "Whole Application", _pGroupScope);
  _pRadioSelected = _Radio("radioButtonSelectedFuncs", "Selected Functions", _pGroupScope);
  _pRadioApplication->setChecked(true);
  _pFrameTree = new QFrame(_pGroupScope);
  _pFrameTree->setObjectName(QStringLiteral("frameTreeView"));
  auto* pTreeLayout = new QVBoxLayout(_pFrameTree);
  pTreeLayout->setContentsMargins(0, 0, 0, 0);
  _pTree = new QTreeView(_pFrameTree);
  _pTree->setObjectName(QStringLiteral("treeView"));
  _pTree->setMinimumHeight(150);
  // Long names are not cut with an ellipsis. The column is widened to the longest visible text
  // instead, see OnItemCollapsedOrExpanded.
  _pTree->setTextElideMode(Qt::ElideNone);
  // The view may take one row's height for all rows, which spares it measuring each item of a
  // large tree.
  _pTree->setUniformRowHeights(true);
  pTreeLayout->addWidget(_pTree);
  pScope->addWidget(_pRadioApplication);
  pScope->addWidget(_pRadioSelected);
  pScope->addWidget(_pFrameTree);
  pLayout->addWidget(_pGroupScope);

  auto* pFrameFormat = new QFrame(this);
  pFrameFormat->setObjectName(QStringLiteral("frameFormat"));
  pFrameFormat->setFrameShape(QFrame::NoFrame);
  auto* pFormats = new QHBoxLayout(pFrameFormat);
  pFormats->setSpacing(6);
  pFormats->setContentsMargins(0, 0, 0, 0);
  _pGroupFormat = _Group("groupBoxOutputFormat", "Output Format", pFrameFormat);
  auto* pFormat = new QVBoxLayout(_pGroupFormat);
  _pRadioText = _Radio("radioButtonFormatText", "Report", _pGroupFormat);
  _pRadioCsv = _Radio("radioButtonFormatCSV", "CSV", _pGroupFormat);
  _pRadioText->setChecked(true);
  pFormat->addWidget(_pRadioText);
  pFormat->addWidget(_pRadioCsv);
  // A sibling of the format group, not its child, so that OnOutputFormatChanged can disable the
  // CSV choices and leave the format buttons usable.
  _pGroupCsv = _Group("groupBoxCSVOptions", "CSV Format", pFrameFormat);
  auto* pCsv = new QVBoxLayout(_pGroupCsv);
  _pRadioCsvFuncs = _Radio("radioButtonCSVFuncs", "Functions", _pGroupCsv);
  _pRadioCsvLines = _Radio("radioButtonCSVLines", "Source Lines", _pGroupCsv);
  _pRadioCsvInsts = _Radio("radioButtonCSVInsts", "Instructions", _pGroupCsv);
  _pRadioCsvFuncs->setChecked(true);
  pCsv->addWidget(_pRadioCsvFuncs);
  pCsv->addWidget(_pRadioCsvLines);
  pCsv->addWidget(_pRadioCsvInsts);
  pFormats->addWidget(_pGroupFormat);
  pFormats->addWidget(_pGroupCsv);
  pLayout->addWidget(pFrameFormat);

  auto* pGroupOptions = _Group("groupBoxOptions", "Other Options", this);
  auto* pOptions = new QVBoxLayout(pGroupOptions);
  _pCheckPaths = new QCheckBox(QStringLiteral("Export File Paths"), pGroupOptions);
  _pCheckPaths->setObjectName(QStringLiteral("checkBoxExportFilePaths"));
  pOptions->addWidget(_pCheckPaths);
  pLayout->addWidget(pGroupOptions);

  auto* pGroupFile = _Group("groupBoxFile", "Output File", this);
  auto* pFileLayout = new QVBoxLayout(pGroupFile);
  auto* pFrameFile = new QFrame(pGroupFile);
  pFrameFile->setObjectName(QStringLiteral("frameFile"));
  pFrameFile->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  pFrameFile->setAutoFillBackground(true);
  auto* pFileRow = new QHBoxLayout(pFrameFile);
  pFileRow->setSpacing(0);
  pFileRow->setContentsMargins(0, 0, 0, 0);
  _pEditFile = new QLineEdit(pFrameFile);
  _pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  // The frame around the edit box and its button draws the border, so the two look like one field.
  _pEditFile->setFrame(false);
  _pEditFile->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  _pButtonFile = new QToolButton(pFrameFile);
  _pButtonFile->setObjectName(QStringLiteral("buttonSelectFile"));
  _pButtonFile->setText(QStringLiteral("..."));
  _pButtonFile->setIcon(GetIcon(QStringLiteral("folder-horizontal-open.png")));
  _pButtonFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  pFileRow->addWidget(_pEditFile);
  pFileRow->addWidget(_pButtonFile);
  pFileLayout->addWidget(pFrameFile);
  pLayout->addWidget(pGroupFile);

  _pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _pButtons->setObjectName(QStringLiteral("buttonBox"));
  connect(_pButtons, &QDialogButtonBox::accepted, this, &CCodeProfileExportDialog::accept);
  connect(_pButtons, &QDialogButtonBox::rejected, this, &CCodeProfileExportDialog::reject);
  pLayout->addWidget(_pButtons);
}

//
// Reading the form
//

QString CCodeProfileExportDialog::GetFilePath() const {
  return SRCIF_ExpandPath(_pEditFile->text());
}

int CCodeProfileExportDialog::GetOptions() const {
  // The word holds exactly one scope bit and exactly one CSV table bit. The table bit is set for a
  // text report too, so CP_EXPORT_CSV alone tells the format. The form's initial state gives 0x40
  // | 0x04 = 0x44; selected items as CSV source lines with full paths give 0x20 | 0x02 | 0x08 |
  // 0x01 = 0x2B.
  int Options = _pRadioSelected->isChecked() ? CP_EXPORT_SELECTED : CP_EXPORT_ALL;
  if (!_pRadioText->isChecked()) Options |= CP_EXPORT_CSV;
  if (_pRadioCsvLines->isChecked()) {
    Options |= CP_EXPORT_CSV_LINES;
  } else if (_pRadioCsvInsts->isChecked()) {
    Options |= CP_EXPORT_CSV_INSTS;
  } else {
    Options |= CP_EXPORT_CSV_FUNCTIONS;
  }
  if (_pCheckPaths->isChecked()) Options |= CP_EXPORT_FILE_PATHS;
  return Options;
}

QString CCodeProfileExportDialog::_GetDefaultFileName() const {
  const bool Csv = (GetOptions() & CP_EXPORT_CSV) != 0;
  return QStringLiteral("Tavio_CP_") + StrConv::DateToStr(QDate::currentDate()) +
         (Csv ? QStringLiteral(".csv") : QStringLiteral(".txt"));
}

QString CCodeProfileExportDialog::_GetDefaultFilePath() const {
  const QString Name = _GetDefaultFileName();
  const QString Path = GetDefaultOutputDir() + QLatin1Char('/') + Name;
  // When the output directory does not yield a valid path, the bare file name is offered.
  return YFile::IsValidFilePath(Path) ? Path : Name;
}

int CCodeProfileExportDialog::Export(const QString& Path, int Options, const QStringList& Items) {
  // The format is taken from Options, not from the form's format buttons, which an export leaves
  // as they are.
  if (Options & CP_EXPORT_CSV) return _ExportCSV(Path, Options, Items);
  return _ExportReport(Path, Options, Items);
}

//
// Events and slots
//

void CCodeProfileExportDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Each show puts the default path back in the box, in place of what was typed or chosen before.
  _pEditFile->setText(_GetDefaultFilePath());
  _pModel->Rebuild(true, true);
  // The column fit reads the rows, so it has to follow the rebuild.
  OnItemCollapsedOrExpanded(QModelIndex());
  CenterWidgetOnWidget(this, GetMainWindowWidget());
  _pValidateTimer->start();
}

void CCodeProfileExportDialog::ValidateInput() {
  const QString Path = GetFilePath();
  // An empty path passes. The selected scope also needs at least one stored check state, so OK
  // stays disabled until something in the tree is checked.
  bool Valid = Path.isEmpty() || YFile::IsValidFilePath(Path);
  const int Options = GetOptions();
  if (!(Options & CP_EXPORT_ALL))
    Valid = Valid && (Options & CP_EXPORT_SELECTED) && _pModel->GetCheckedCount() > 0;
  _pButtons->button(QDialogButtonBox::Ok)->setEnabled(Valid);
  _pValidateTimer->start();
}

void CCodeProfileExportDialog::OnExportScopeChanged() {
  _pFrameTree->setVisible(!_pRadioApplication->isChecked());
  // Hiding the tree leaves unused height; asking for 0 shrinks the dialog to its new minimum at
  // the same width.
  resize(width(), 0);
  // Lets the pending layout and resize events through, for at most 10 ms, so that _KeepOnScreen
  // measures the new frame. User input stays queued, so no click can re-enter the dialog from
  // here.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  // The constructor and a never shown export dialog come through here as well; they have no place
  // on the screen to correct.
  if (isVisible()) _KeepOnScreen(this);
  _pModel->BeginResetModel();
  _pModel->EndResetModel();
}

void CCodeProfileExportDialog::OnOutputFormatChanged() {
  const bool Csv = (GetOptions() & CP_EXPORT_CSV) != 0;
  const QString Path = GetFilePath();
  // An empty box stays empty instead of becoming a bare extension. Otherwise the box gets the
  // expanded path, so macros typed by the user are replaced by their values when the format
  // changes.
  if (!Path.isEmpty()) {
    const int Dot = Path.lastIndexOf(QLatin1Char('.'));
    const QString Stem = Dot < 0 ? Path : Path.left(Dot);
    _pEditFile->setText(Stem + (Csv ? QStringLiteral(".csv") : QStringLiteral(".txt")));
  }
  _pGroupCsv->setEnabled(Csv);
}

void CCodeProfileExportDialog::OnButtonSelectFileClicked() {
  const bool Csv = (GetOptions() & CP_EXPORT_CSV) != 0;
  const QString Filter =
      (Csv ? QStringLiteral("CSV Files (*.csv)") : QStringLiteral("Text Files (*.txt)")) +
      QStringLiteral(";;") + YFile::AllFilesFilter();
  QWidget* pMain = GetMainWindowWidget();
  const QString Chosen = ShowSaveFileDialog(
      pMain, pMain, QStringLiteral("Export Code Profile Data"), GetFilePath(), Filter, true);
  // An empty result means nothing was chosen, and the box keeps its text.
  if (!Chosen.isEmpty()) _pEditFile->setText(Chosen);
}

void CCodeProfileExportDialog::OnCheckboxPathsToggled() {
  _pModel->SetOption(CPM_FULL_PATHS, _pCheckPaths->isChecked());
}

// Fits column 0 to the visible rows' texts.
void CCodeProfileExportDialog::OnItemCollapsedOrExpanded(const QModelIndex&) {
  const QFontMetrics Metrics(_pTree->font());
  int Width = -1;
  // indexBelow steps through the rows as displayed, so children of collapsed items do not count
  // and the column shrinks again after a collapse.
  for (QModelIndex Row = _pTree->model()->index(0, 0); Row.isValid();
       Row = _pTree->indexBelow(Row)) {
    // The text is measured with four extra digits and gets 50 pixels on top, as room for what
    // stands beside it in the column: a padded text of 200 pixels gives a width of 250.
    const QString Text = Row.data(Qt::DisplayRole).toString() + QStringLiteral("0000");
    Width = qMax(Width, Metrics.horizontalAdvance(Text) + 50);
  }
  // Without rows Width is still -1, a size the header ignores, so the column keeps its width.
  _pTree->setColumnWidth(0, Width);
}

void CCodeProfileExportDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
  // The event position is compared in global coordinates, so the frame's rectangle is mapped to
  // them first. A click elsewhere in the dialog, or while the tree is hidden, opens no menu.
  const QRect Frame(_pFrameTree->mapToGlobal(QPoint(0, 0)), _pFrameTree->size());
  if (_pFrameTree->isVisible() && Frame.contains(pEvent->globalPos())) OnContextMenuRequested();
}

void CCodeProfileExportDialog::OnContextMenuRequested() {
  const QPoint Pos = QCursor::pos();
  CPopupMenu* pMenu = new CPopupMenu(Pos);
  pMenu->addAction(QStringLiteral("&Select All"), this, &CCodeProfileExportDialog::SelectAll);
  pMenu->addAction(QStringLiteral("&Unselect All"), this, &CCodeProfileExportDialog::UnselectAll);
  if (GetOptions() & CP_EXPORT_SELECTED) {
    pMenu->addSeparator();
    pMenu->addAction(QStringLiteral("E&xpand All"), this, &CCodeProfileExportDialog::ExpandAll);
    pMenu->addAction(QStringLiteral("C&ollapse All"), this, &CCodeProfileExportDialog::CollapseAll);
  }
  ExecPopupMenu(pMenu, Pos);
  // The menu was created without a parent, so it is deleted here once it has closed.
  delete pMenu;
}

void CCodeProfileExportDialog::ExpandAll() {
  _pTree->expandAll();
  // expandAll and collapseAll do not emit the per-item signals that normally refit the column, so
  // the fit is called directly.
  OnItemCollapsedOrExpanded(QModelIndex());
}

void CCodeProfileExportDialog::CollapseAll() {
  _pTree->collapseAll();
  OnItemCollapsedOrExpanded(QModelIndex());
}

void CCodeProfileExportDialog::SelectAll() {
  // The invalid index stands for every top-level item and its children.
  _pModel->SetCheckState(QModelIndex(), CHECKED);
}

void CCodeProfileExportDialog::UnselectAll() {
  _pModel->ClearCheckStates();
}

void CCodeProfileExportDialog::accept() {
  const QString Path = GetFilePath();
  // Any answer but 1 returns before CDialog::accept, so the dialog stays open with its choices and
  // another file can be picked.
  if (YFile::FileExists(Path) && AskConfirmOverwrite(YFile::GetFileName(Path)) != 1) return;
  CDialog::accept();
}

//
// Item selection
//

// The scope alone decides for the whole application (GetOptions' CP_EXPORT_ALL); asked per item.
bool CCodeProfileExportDialog::_IsItemSelected(const CCodeProfileItem& Item) const {
  // The radio button is asked, not an options word, so _ApplyOptions must have set it before any
  // walk that calls this.
  if (!_pRadioSelected->isChecked()) return true;
  // A partially checked item (1) counts as selected. A file with one checked function out of three
  // must pass, or a walk would never reach that function.
  if (_IsCheckedKind(Item.Type)) return _pModel->GetCheckState(Item) != 0;
  // Lines and instructions pass without a look at their parents. Callers must therefore walk down
  // from the root and stop at the first refused item, as _CollectCsvItems and _LongestName do.
  // Kinds not named here, "[NoLine]" among them, are left out of a selected scope.
  return Item.Type == CPI_SRC_LINE || Item.Type == CPI_INST || Item.Type == CPI_ROOT;
}

QStringList CCodeProfileExportDialog::GetSelectedItems() const {
  QStringList Names;
  const CCodeProfileItem Root = _pModel ? _pModel->Root : CCodeProfileItem();
  if (_pModel && _pModel->GetCheckState(Root) == CHECKED) return {Root.GetFilterName()};
  for (const CCodeProfileItem& Top : Root.Children)
    _CollectSelectedNames(Top, 1, Names);
  return Names;
}

void CCodeProfileExportDialog::_CollectSelectedNames(const CCodeProfileItem& Item, int Depth,
                                                     QStringList& Names) const {
  // A fully checked item stands for its whole subtree, so its descendants are not listed. With two
  // of a file's three functions checked, the file's state is 1 and the two function names are
  // appended instead of the file's.
  if (_pModel->GetCheckState(Item) == CHECKED) {
    Names.append(Item.GetFilterName());
    return;
  }
  // Top-level items have depth 1, so items down to depth 10 are tested. _CheckListedItems counts
  // the root as 0 and reaches the same levels.
  if (Depth + 1 > MAX_NAME_DEPTH) return;
  for (const CCodeProfileItem& Child : Item.Children)
    _CollectSelectedNames(Child, Depth + 1, Names);
}

void CCodeProfileExportDialog::_CheckListedItems(const QStringList& Names) {
  const CCodeProfileItem Root = _pModel->Root;
  _CheckListedItems(Root, Names, 0);
}

void CCodeProfileExportDialog::_CheckListedItems(const CCodeProfileItem& Item,
                                                 const QStringList& Names, int Depth) {
  if (Depth > MAX_NAME_DEPTH) return;
  const QString Filter = Item.GetFilterName();
  bool Match = Names.contains(Item.GetText());
  for (const QString& Name : Names) {
    if (Match) break;
    // A name also matches as the last part of a filter name: "main" matches one ending in
    // "::main", but not one ending in "::domain". The walk does not stop at the first hit, so a
    // short name found under several files checks every one of them.
    Match = Filter == Name || Filter.endsWith(QStringLiteral("::") + Name);
  }
  // Group items can also be listed by bare file name, whether or not their text currently shows
  // the full path.
  if (!Match && CPEXPORT_IsGroupKind(Item.Type))
    Match = Names.contains(YFile::GetFileName(Item.GetText()));
  if (Match && Item.Type != CPI_ROOT) {
    _pModel->SetItemCheckState(Item, CHECKED);
    // SetItemCheckState has already covered the descendants, so the walk ends on this branch.
    return;
  }
  for (const CCodeProfileItem& Child : Item.Children)
    _CheckListedItems(Child, Names, Depth + 1);
}

void CCodeProfileExportDialog::_ApplyOptions(int Options, const QStringList& Names) {
  // This runs OnCheckboxPathsToggled only if the box changes, so the model's path option is also
  // set explicitly below.
  _pCheckPaths->setChecked((Options & CP_EXPORT_FILE_PATHS) != 0);
  _pModel->Rebuild(false, true);
  _pModel->SetOption(CPM_FULL_PATHS, (Options & CP_EXPORT_FILE_PATHS) != 0);
  // An empty list means the whole application, even when Options carries CP_EXPORT_SELECTED.
  if (Names.isEmpty() || (Options & CP_EXPORT_ALL)) {
    _pRadioApplication->setChecked(true);
  } else {
    _pRadioSelected->setChecked(true);
    // Check states are kept by item key and outlive a rebuild; marks from an earlier use would
    // otherwise be added to the listed names. The names are looked up in the tree, so this has to
    // follow Rebuild.
    _pModel->ClearCheckStates();
    _CheckListedItems(Names);
  }
  // Last, because _LongestName depends on the scope button, the check states and the path option,
  // which changes the length of the texts.
  _SetColumnWidths(_LongestName(_pModel->Root));
}

// Lines, "[NoLine]" items and instructions hold none of the named kinds, so their subtrees (the
// bulk of a whole tree) are not visited.
int CCodeProfileExportDialog::_LongestName(const CCodeProfileItem& Item) const {
  // A refused item ends its branch with 0, so names that will not be exported do not widen the
  // column.
  if (!_IsItemSelected(Item)) return 0;
  // The length is in characters, not pixels. A file name of 8 characters with a selected function
  // of 12 gives 12; the root adds nothing of its own.
  int L = _IsCheckedKind(Item.Type) ? Item.GetText().size() : 0;
  if (Item.Type == CPI_SRC_LINE || Item.Type == CPI_NO_LINE || Item.Type == CPI_INST) return L;
  for (const CCodeProfileItem& Child : Item.Children)
    L = qMax(L, _LongestName(Child));
  return L;
}
