// CCodeProfileFilterDialog: the form, the three modes, the result and the filter trees.
#include "gui/windows/trace/CCodeProfileFilterDialog.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"

namespace {

// Builds one dialog that serves two purposes: page 0 shows the command history and two trees of
// filters in force, page 1 asks for a pattern to include or exclude. The constructor creates both
// pages and ties each tree to its own model. Callers set Mode and call SetupMode to pick the page,
// texts and buttons, then fill in the page through the Show methods or SetFilterText. Mode is read
// again when the dialog is shown and when GetResult is called, so it must stay the same
// throughout.
const int _FORM_WIDTH = 320;  // initial size of the form
const int _FORM_HEIGHT = 361; // initial size of the form

// What SetupMode applies for a pattern mode, in one row per mode.
struct FILTER_MODE_ROW {
  // The key SetupMode searches for, so the order of the rows does not matter.
  int Mode;
  const char* sTitle;    // window title
  const char* sIcon;     // window icon
  const char* sGroupBox; // group-box title
  const char* sLoad;     // "checkBoxLoad"
  const char* sCoverage; // "checkBoxCoverage"
};
// CPFD_SHOW_FILTERS has no row, because SetupMode handles it before looking here.
const FILTER_MODE_ROW _aModes[] = {
    {CPFD_INCLUDE, "Include Items", "funnel--plus.png",
     "Include items matching:", "Include in Load", "Include in Code Coverage"},
    {CPFD_EXCLUDE, "Exclude Items", "funnel--minus.png",
     "Exclude items matching:", "Exclude from Load", "Exclude from Code Coverage"},
};

QVBoxLayout* _Layout(QWidget* pParent, const char* sName, int l, int t, int r, int b) {
  // Passing the parent to the constructor installs the layout on it, and the parent then owns it.
  // The parent must not have a layout yet.
  QVBoxLayout* pLayout = new QVBoxLayout(pParent);
  pLayout->setObjectName(QLatin1String(sName));
  pLayout->setContentsMargins(l, t, r, b);
  return pLayout;
}

// One frame of the splitter: a label above a widget.
QFrame* _TitledFrame(QWidget* pParent, const char* sFrame, const char* sLayout, int Bottom,
                     const char* sLabel, const char* sText, QWidget* pContent) {
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sFrame));
  // A minimum height of 1 lets the user drag the splitter until a frame is almost closed.
  pFrame->setMinimumSize(0, 1);
  QVBoxLayout* pLayout = _Layout(pFrame, sLayout, 0, 7, 0, Bottom);
  QLabel* pLabel = new QLabel(QLatin1String(sText), pFrame);
  pLabel->setObjectName(QLatin1String(sLabel));
  pLayout->addWidget(pLabel);
  // The content arrives without a parent; from here on the frame owns and deletes it.
  pContent->setParent(pFrame);
  pLayout->addWidget(pContent);
  return pFrame;
}

QTreeView* _Tree(const char* sName, bool Uniform) {
  // Created without a parent, so the caller has to hand it on, as _BuildForm does through
  // _TitledFrame.
  QTreeView* pView = new QTreeView();
  pView->setObjectName(QLatin1String(sName));
  pView->setIndentation(20);
  pView->setUniformRowHeights(Uniform);
  pView->setHeaderHidden(true);
  return pView;
}

// A parentless default item whose one child reads "No filters set".
CCodeProfileItem _MakeNoFiltersItem() {
  CCodeProfileItem Root;
  CCodeProfileItem Child;
  Child.Text = QStringLiteral("No filters set");
  Root.Children.push_back(Child);
  // Done last, when the child already sits in its final place in the list.
  Root.UpdateChildLinks();
  return Root;
}

bool _HasNestedRealItems(const CCodeProfileItem& Tree) {
  for (const CCodeProfileItem& Top : Tree.Children) {
    // Looks just below the top level, which is enough to tell a flat list from a nested one.
    // _ShowFilters chooses the indentation by it.
    if (Top.HasRealChildren()) return true;
  }
  return false;
}

} // namespace

CCodeProfileFilterDialog::CCodeProfileFilterDialog(QWidget* pParent, Qt::WindowFlags Flags)
    : CDialog(pParent, Flags) {
  // Must come first: it creates the views and the models that the two setup calls below use.
  _BuildForm();
  InitDialogAppearance(this);
  _SetupFilterTreeView(Ui.pCovFilters, Ui.pCovModel);
  _SetupFilterTreeView(Ui.pLoadFilters, Ui.pLoadModel);
}

CCodeProfileFilterDialog::~CCodeProfileFilterDialog() = default;

void CCodeProfileFilterDialog::_BuildForm() {
  setObjectName(QStringLiteral("CodeProfileFilterDialog"));
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document--pencil.png")));
  // The title, the icon and the texts of page 1 are only initial values; SetupMode replaces them
  // for the mode in use.
  setWindowTitle(QStringLiteral("Exclude"));
  QVBoxLayout* pMain = _Layout(this, "verticalLayout_3", 9, 3, 9, 7);
  Ui.pStack = new QStackedWidget(this);
  Ui.pStack->setObjectName(QStringLiteral("stackedWidget"));
  pMain->addWidget(Ui.pStack);
  // Page 0: the filters in force.
  QWidget* pShow = new QWidget();
  pShow->setObjectName(QStringLiteral("pageShowFilters"));
  QSplitter* pSplitter = new QSplitter(Qt::Vertical, pShow);
  pSplitter->setObjectName(QStringLiteral("splitter"));
  _Layout(pShow, "verticalLayout_8", 2, 2, 2, 0)->addWidget(pSplitter);
  Ui.pHistory = new QPlainTextEdit();
  Ui.pHistory->setObjectName(QStringLiteral("textEditFilterHistory"));
  Ui.pHistory->setReadOnly(true);
  Ui.pHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
  Ui.pCovFilters = _Tree("treeViewCovFilters", true);
  Ui.pLoadFilters = _Tree("treeViewLoadFilters", false);
  pSplitter->addWidget(_TitledFrame(pSplitter, "frameFilterHistory", "verticalLayout_4", 0, "label",
                                    "Command History", Ui.pHistory));
  pSplitter->addWidget(_TitledFrame(pSplitter, "frameExcludedFromCov", "verticalLayout_5", 0,
                                    "label_2", "Excluded From Code Coverage", Ui.pCovFilters));
  pSplitter->addWidget(_TitledFrame(pSplitter, "frameExcludedFromLoad", "verticalLayout_6", 3,
                                    "label_3", "Excluded From Load", Ui.pLoadFilters));
  // The order of the two addWidget calls on the stack fixes the page numbers: SetupMode selects 0
  // for the filters and 1 for the pattern.
  Ui.pStack->addWidget(pShow);
  // Page 1: a pattern.
  QWidget* pSet = new QWidget();
  pSet->setObjectName(QStringLiteral("pageSetFilters"));
  Ui.pGroupBox = new QGroupBox(QStringLiteral("Exclude functions matching:"), pSet);
  Ui.pGroupBox->setObjectName(QStringLiteral("groupBoxFilter"));
  _Layout(pSet, "verticalLayout_7", 2, 0, 2, 0)->addWidget(Ui.pGroupBox);
  QVBoxLayout* pGroup = new QVBoxLayout(Ui.pGroupBox);
  pGroup->setObjectName(QStringLiteral("verticalLayout_2"));
  // Only the bottom margin changes; the other three stay as the style sets them.
  QMargins m = pGroup->contentsMargins();
  m.setBottom(6);
  pGroup->setContentsMargins(m);
  Ui.pFilter = new QLineEdit(Ui.pGroupBox);
  Ui.pFilter->setObjectName(QStringLiteral("editBoxFilter"));
  pGroup->addWidget(Ui.pFilter);
  QFrame* pOptions = new QFrame(Ui.pGroupBox);
  pOptions->setObjectName(QStringLiteral("frameOptions"));
  pOptions->setFrameShape(QFrame::NoFrame);
  pOptions->setFrameShadow(QFrame::Sunken);
  QVBoxLayout* pOptLayout = _Layout(pOptions, "verticalLayout", 0, 4, 0, 4);
  pOptLayout->setSpacing(2);
  Ui.pLoad = new QCheckBox(QStringLiteral("Exclude from Load"), pOptions);
  Ui.pLoad->setObjectName(QStringLiteral("checkBoxLoad"));
  // Both boxes start checked, so a pattern applies to load and coverage unless the user clears
  // one.
  Ui.pLoad->setChecked(true);
  Ui.pCoverage = new QCheckBox(QStringLiteral("Exclude from Code Coverage"), pOptions);
  Ui.pCoverage->setObjectName(QStringLiteral("checkBoxCoverage"));
  Ui.pCoverage->setChecked(true);
  pOptLayout->addWidget(Ui.pLoad);
  pOptLayout->addWidget(Ui.pCoverage);
  pGroup->addWidget(pOptions);
  // Takes up the spare height, so the edit field and the check boxes stay together at the top of
  // the group.
  pGroup->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
  Ui.pStack->addWidget(pSet);
  Ui.pStack->setCurrentIndex(0);
  Ui.pButtons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
  Ui.pButtons->setObjectName(QStringLiteral("buttonBox"));
  Ui.pButtons->setCenterButtons(false);
  pMain->addWidget(Ui.pButtons);
  // The connections are to the button box, not to single buttons, so they still hold after
  // SetupMode swaps the button set. Close and Cancel both arrive as rejected, Ok as accepted.
  connect(Ui.pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Ui.pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Ui.pCovModel = new CCodeProfileDataModel();
  // Makes the dialog the owner; a view does not take ownership of the model it is given.
  Ui.pCovModel->setParent(this);
  Ui.pLoadModel = new CCodeProfileDataModel();
  Ui.pLoadModel->setParent(this);
}

void CCodeProfileFilterDialog::_SetupFilterTreeView(QTreeView* pView,
                                                    CCodeProfileDataModel* pModel) {
  // Comes before the column settings, because the header has no columns to hide until a model is
  // set.
  pView->setModel(pModel);
  // The view does not own its delegate, so the view is passed as the parent to have it deleted
  // along with the view.
  pView->setItemDelegate(new QItemDelegate(pView));
  pView->setSortingEnabled(false);
  pView->setFrameShape(QFrame::StyledPanel);
  pView->setFrameShadow(QFrame::Sunken);
  pView->header()->setHidden(true);
  pView->header()->setStretchLastSection(true);
  // Leaves column 0, the item's text, as the only visible one; the header is hidden and stretches
  // that column over the width.
  for (int c = 1; c < pModel->columnCount(); c++)
    pView->setColumnHidden(c, true);
}

void CCodeProfileFilterDialog::SetupMode() {
  if (Mode == CPFD_SHOW_FILTERS) {
    setWindowTitle(QStringLiteral("Code Profile Filters"));
    setWindowIcon(GetIcon(QStringLiteral("funnel--eye.png")));
    Ui.pStack->setCurrentIndex(0);
    // Nothing can be confirmed on this page, so one Close button replaces the Ok and Cancel pair
    // of the pattern modes.
    Ui.pButtons->setStandardButtons(QDialogButtonBox::Close);
    Ui.pButtons->setCenterButtons(false);
    return;
  }
  for (const FILTER_MODE_ROW& Row : _aModes) {
    // A mode that matches no row leaves the dialog as it was.
    if (Row.Mode != Mode) continue;
    setWindowTitle(QLatin1String(Row.sTitle));
    setWindowIcon(GetIcon(QLatin1String(Row.sIcon)));
    Ui.pStack->setCurrentIndex(1);
    Ui.pGroupBox->setTitle(QLatin1String(Row.sGroupBox));
    Ui.pLoad->setText(QLatin1String(Row.sLoad));
    Ui.pCoverage->setText(QLatin1String(Row.sCoverage));
    Ui.pButtons->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    Ui.pButtons->setCenterButtons(true);
  }
}

void CCodeProfileFilterDialog::SetFilterText(const QString& Text) {
  Ui.pFilter->setText(Text);
}

CP_FILTER_DIALOG_RESULT CCodeProfileFilterDialog::GetResult() const {
  CP_FILTER_DIALOG_RESULT r;
  // The text is passed on as typed, neither trimmed nor checked, and may be empty.
  r.Filter = Ui.pFilter->text();
  r.Coverage = Ui.pCoverage->isChecked();
  r.Load = Ui.pLoad->isChecked();
  // False for every mode but CPFD_INCLUDE, so it means exclusion only when the dialog ran in a
  // pattern mode.
  r.Include = Mode == CPFD_INCLUDE;
  // The fields above are filled even after a cancel, so callers have to test Accepted before using
  // them. The base class method is named explicitly because this class has a GetResult of its own;
  // the cast allows the call from a const method.
  r.Accepted = const_cast<CCodeProfileFilterDialog*>(this)->CDialog::GetResult() == Accepted;
  return r;
}

void CCodeProfileFilterDialog::ShowHistory() {
  const QStringList& History = CCodeProfileWindow::FilterCmdHistory();
  // Cleared first, so calling this again replaces the list instead of adding to it.
  Ui.pHistory->clear();
  if (History.isEmpty()) {
    Ui.pHistory->appendPlainText(QStringLiteral("No filter commands executed"));
    return;
  }
  Ui.pHistory->appendPlainText(History.join(QLatin1Char('\n')));
}

void CCodeProfileFilterDialog::ShowLoadFilters(const CCodeProfileItem& Tree) {
  _ShowFilters(Ui.pLoadFilters, Ui.pLoadModel, Tree);
}

void CCodeProfileFilterDialog::ShowCoverageFilters(const CCodeProfileItem& Tree) {
  _ShowFilters(Ui.pCovFilters, Ui.pCovModel, Tree);
}

void CCodeProfileFilterDialog::_ShowFilters(QTreeView* pView, CCodeProfileDataModel* pModel,
                                            const CCodeProfileItem& Tree) {
  if (pView == nullptr || pModel == nullptr) return;
  // An empty tree would leave a blank view, so a single placeholder line is shown, flush left
  // because it has no levels to tell apart.
  if (Tree.Children.empty()) {
    pModel->SetRoot(_MakeNoFiltersItem());
    pView->setIndentation(0);
    return;
  }
  pModel->SetRoot(Tree);
  // A flat list needs no room for branches and starts at the left edge; a nested one gets 15
  // pixels per level. Either value replaces the 20 set when the tree was created, and it is chosen
  // anew on each call.
  pView->setIndentation(_HasNestedRealItems(Tree) ? 15 : 0);
}

void CCodeProfileFilterDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  if (Mode == CPFD_SHOW_FILTERS) {
    // Sized in characters of the application font, 65 wide and 40 lines high: with a digit 8
    // pixels wide and lines of 16 this gives 520 by 640.
    resize(65 * GetAppFontTextWidth(0, QStringLiteral("0")), 40 * GetAppFontLineHeight(0));
  } else {
    // The layout does not let the window go below its minimum, so asking for zero shrinks it to
    // the smallest size that fits the form.
    resize(0, 0);
  }
  // Follows the resize, since the centred position depends on the final size.
  CenterWidgetOnWidget(this, GetMainWindowWidget());
  if (Mode == CPFD_SHOW_FILTERS) {
    Ui.pButtons->setFocus();
  } else {
    // With a preset pattern selected, typing replaces it at once.
    Ui.pFilter->selectAll();
    Ui.pFilter->setFocus();
  }
}

void CCodeProfileFilterDialog::contextMenuEvent(QContextMenuEvent* pEvent) {
  for (QTreeView* pView : {Ui.pCovFilters, Ui.pLoadFilters}) {
    // The event's global position is converted into each tree's own coordinates, so one handler
    // serves both. A click outside both trees opens no menu.
    if (pView->rect().contains(pView->mapFromGlobal(pEvent->globalPos()))) {
      OnContextMenuRequested(pView);
      return;
    }
  }
}

void CCodeProfileFilterDialog::OnContextMenuRequested(QWidget* pWidget) {
  CPopupMenu Menu(this);
  // Any widget other than the coverage tree counts as the load tree.
  const bool Cov = pWidget == Ui.pCovFilters;
  QAction* pExpand = Menu.addAction(QStringLiteral("E&xpand All"));
  QAction* pCollapse = Menu.addAction(QStringLiteral("C&ollapse All"));
  // The flag travels with the action and is how _SenderTree finds the tree again: true for
  // coverage, false for load.
  pExpand->setData(Cov);
  pCollapse->setData(Cov);
  connect(pExpand, &QAction::triggered, this, &CCodeProfileFilterDialog::ExpandAll);
  connect(pCollapse, &QAction::triggered, this, &CCodeProfileFilterDialog::CollapseAll);
  ExecPopupMenu(&Menu, QCursor::pos());
}

QTreeView* CCodeProfileFilterDialog::_SenderTree() {
  // sender() is only set while a slot runs in response to a signal, so this has to be called from
  // the slot itself. Otherwise it returns null.
  const QAction* pAction = qobject_cast<const QAction*>(sender());
  if (pAction == nullptr) return nullptr;
  return pAction->data().toBool() ? Ui.pCovFilters : Ui.pLoadFilters;
}

void CCodeProfileFilterDialog::ExpandAll() {
  // Does nothing when called directly rather than by a menu action, as there is then no sender to
  // name the tree.
  if (QTreeView* pView = _SenderTree()) pView->expandAll();
}

void CCodeProfileFilterDialog::CollapseAll() {
  if (QTreeView* pView = _SenderTree()) pView->collapseAll();
}
