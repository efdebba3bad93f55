// The find dialog: form, settings and slots (its placement is the base's).
#include "gui/windows/source/CFindReplaceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFindReplaceDialog_priv.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Builds and runs the search dialog as one shared instance: its form, its stored settings and its
// reactions to the user. The state lives in members; slots write widget changes into them, and
// UpdateControls copies them back to the widgets. Construction depends on its order: form,
// signals, settings, and only then the copy to the widgets, so that the slots already run. Find
// Next and Find Previous are passed on as actions, while Find All searches directly and closes the
// dialog. Destruction writes the settings back.
CFindReplaceDialog* g_pInstance = nullptr;
QStringList (*g_pfProjectFiles)() = nullptr; // the program's source files; null: none

// The action ids of the source window's find steps.
enum : int {
  ACTION_SRC_FIND_NEXT = ACTION_ID("actionSrcFindNext"),
  ACTION_SRC_FIND_PREV = ACTION_ID("actionSrcFindPrev")
};

QCheckBox* _CheckBox(QWidget* pParent, QLayout* pLayout, const char* sName) {
  auto* pBox = new QCheckBox(pParent);
  pBox->setObjectName(QString::fromLatin1(sName));
  pLayout->addWidget(pBox);
  return pBox;
}

// Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press the
// focused one. Turning this off leaves Enter to the default button, Find All, for which setupUi
// switches it back on.
QPushButton* _Button(QWidget* pParent, const char* sName) {
  auto* pButton = new QPushButton(pParent);
  pButton->setObjectName(QString::fromLatin1(sName));
  pButton->setAutoDefault(false);
  return pButton;
}

// A panel header: the toggle picture and its label.
QLabel* _PanelHeader(QWidget* pParent, QLayout* pLayout, const char* sFrame, const char* sButton,
                     const char* sLabel, QLabel** ppLabel) {
  // The picture label is returned, and _ConnectSignals hands it to AddPanel with the panel's
  // frame; the text label goes out through ppLabel, which must not be null.
  QFrame* pFrame = CFindDialog::NewFrame(pParent, sFrame);
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setContentsMargins(0, 0, 0, 0);
  auto* pButton = new QLabel(pFrame);
  pButton->setObjectName(QString::fromLatin1(sButton));
  pButton->setPixmap(GetPixmap(QStringLiteral(":/Resources/Icons/toggle-expand.png")));
  *ppLabel = new QLabel(pFrame);
  (*ppLabel)->setObjectName(QString::fromLatin1(sLabel));
  pRow->addWidget(pButton);
  pRow->addWidget(*ppLabel, 1);
  pLayout->addWidget(pFrame);
  return pButton;
}

} // namespace

//
// Form
//

void Ui_FindReplaceDialog::setupUi(QDialog* pDialog) {
  // The widgets get no visible text while they are built; the retranslateUi call at the end sets
  // it and finds some labels by the object names given here.
  pDialog->setObjectName(QStringLiteral("FindReplaceDialog"));
  pDialog->resize(322, 417);
  auto* pMain = new QVBoxLayout(pDialog);
  pMain->setObjectName(QStringLiteral("verticalLayout"));
  tabWidget = new QTabWidget(pDialog);
  tabWidget->setObjectName(QStringLiteral("tabWidget"));
  tabWidget->setDocumentMode(true);
  tabWidget->setUsesScrollButtons(false);
  tabWidget->setFocusPolicy(Qt::NoFocus);
  tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  tabFind = new QWidget();
  tabFind->setObjectName(QStringLiteral("tabFind"));
  auto* pPage = new QVBoxLayout(tabFind);
  pPage->setObjectName(QStringLiteral("verticalLayout_2"));
  pPage->addWidget(CFindDialog::NewLine(tabFind, "line_2"));
  // Find what, look in.
  QFrame* pFindLook = CFindDialog::NewFrame(tabFind, "frameFindLook");
  auto* pFindLookLayout = new QVBoxLayout(pFindLook);
  pFindLookLayout->addSpacing(6);
  auto* pFindWhat = new QLabel(pFindLook);
  pFindWhat->setObjectName(QStringLiteral("labelFindWhat"));
  pFindLookLayout->addWidget(pFindWhat);
  comboBoxFindWhat = new QComboBox(pFindLook);
  comboBoxFindWhat->setObjectName(QStringLiteral("comboBoxFindWhat"));
  comboBoxFindWhat->setEditable(true);
  comboBoxFindWhat->setMaxCount(CFindReplaceDialog::MAX_HISTORY);
  // Pressing Enter would otherwise insert the typed text as an item, bypassing the dialog's own
  // history handling.
  comboBoxFindWhat->setInsertPolicy(QComboBox::NoInsert);
  pFindLookLayout->addWidget(comboBoxFindWhat);
  pFindLookLayout->addSpacing(3);
  auto* pLookIn = new QLabel(pFindLook);
  pLookIn->setObjectName(QStringLiteral("labelLookIn"));
  pFindLookLayout->addWidget(pLookIn);
  comboBoxLookIn = new QComboBox(pFindLook);
  comboBoxLookIn->setObjectName(QStringLiteral("comboBoxLookIn"));
  // setItemText ignores an index without an item, so the three entries have to exist before
  // retranslateUi names them.
  comboBoxLookIn->addItems({QString(), QString(), QString()});
  pFindLookLayout->addWidget(comboBoxLookIn);
  pPage->addWidget(pFindLook);
  // Find options.
  QLabel* pFindOptionsLabel = nullptr;
  buttonFindOptions = _PanelHeader(tabFind, pPage, "frameFindOptionsButton", "buttonFindOptions",
                                   "labelFindOptions", &pFindOptionsLabel);
  frameFindOptions = CFindDialog::NewFrame(tabFind, "frameFindOptions");
  auto* pFindOptions = new QVBoxLayout(frameFindOptions);
  pFindOptions->addWidget(CFindDialog::NewLine(frameFindOptions, "separatorFindOptions"));
  QFrame* pBoxes = CFindDialog::NewFrame(frameFindOptions, "frame");
  auto* pBoxesLayout = new QVBoxLayout(pBoxes);
  checkBoxSearchAsmCode = _CheckBox(pBoxes, pBoxesLayout, "checkBoxSearchAsmCode");
  checkBoxMatchCase = _CheckBox(pBoxes, pBoxesLayout, "checkBoxMatchCase");
  checkBoxMatchWholeWord = _CheckBox(pBoxes, pBoxesLayout, "checkBoxMatchWholeWord");
  checkBoxUseWildcards = _CheckBox(pBoxes, pBoxesLayout, "checkBoxUseWildcards");
  checkBoxUseRegexp = _CheckBox(pBoxes, pBoxesLayout, "checkBoxUseRegexp");
  pFindOptions->addWidget(pBoxes);
  pPage->addWidget(frameFindOptions);
  // Result options.
  QLabel* pResultOptionsLabel = nullptr;
  buttonResultOptions =
      _PanelHeader(tabFind, pPage, "frameResultOptionsButton", "buttonResultOptions",
                   "labelResultOptions", &pResultOptionsLabel);
  frameResultOptions = CFindDialog::NewFrame(tabFind, "frameResultOptions");
  auto* pResultOptions = new QVBoxLayout(frameResultOptions);
  pResultOptions->addWidget(CFindDialog::NewLine(frameResultOptions, "SeparatorResultOptions"));
  QFrame* pBoxes2 = CFindDialog::NewFrame(frameResultOptions, "frame_2");
  auto* pBoxes2Layout = new QVBoxLayout(pBoxes2);
  checkBoxShowFilePaths = _CheckBox(pBoxes2, pBoxes2Layout, "checkBoxShowFilePaths");
  checkBoxShowFilePaths->setChecked(true);
  pResultOptions->addWidget(pBoxes2);
  pPage->addWidget(frameResultOptions);
  pPage->addStretch(1);
  tabWidget->addTab(tabFind, QString());
  tabReplace = new QWidget();
  tabReplace->setObjectName(QStringLiteral("tabReplace"));
  tabWidget->addTab(tabReplace, QString());
  pMain->addWidget(tabWidget);
  pMain->addWidget(CFindDialog::NewLine(pDialog, "line"));
  // Buttons.
  QFrame* pButtons = CFindDialog::NewFrame(pDialog, "frameButtons");
  auto* pGrid = new QGridLayout(pButtons);
  pGrid->setObjectName(QStringLiteral("gridLayout_2"));
  pGrid->setColumnStretch(0, 1);
  buttonFindPrev = _Button(pButtons, "buttonFindPrev");
  buttonFindNext = _Button(pButtons, "buttonFindNext");
  buttonFindAll = _Button(pButtons, "buttonFindAll");
  buttonFindAll->setDefault(true);
  buttonFindAll->setAutoDefault(true);
  buttonClose = _Button(pButtons, "buttonClose");
  pGrid->addWidget(buttonFindPrev, 0, 1);
  pGrid->addWidget(buttonFindNext, 0, 2);
  pGrid->addWidget(buttonFindAll, 0, 3);
  pGrid->addWidget(buttonClose, 1, 3);
  pMain->addWidget(pButtons);
  // Each call puts its second widget right after its first, so the chain depends on the pairs
  // being set in this order.
  QWidget::setTabOrder(comboBoxFindWhat, comboBoxLookIn);
  QWidget::setTabOrder(comboBoxLookIn, buttonFindPrev);
  QWidget::setTabOrder(buttonFindPrev, buttonFindNext);
  QWidget::setTabOrder(buttonFindNext, buttonFindAll);
  QWidget::setTabOrder(buttonFindAll, buttonClose);
  QWidget::setTabOrder(buttonClose, checkBoxMatchCase);
  QWidget::setTabOrder(checkBoxMatchCase, checkBoxMatchWholeWord);
  QWidget::setTabOrder(checkBoxMatchWholeWord, checkBoxSearchAsmCode);
  QWidget::setTabOrder(checkBoxSearchAsmCode, checkBoxUseRegexp);
  QWidget::setTabOrder(checkBoxUseRegexp, checkBoxShowFilePaths);
  retranslateUi(pDialog);
}

void Ui_FindReplaceDialog::retranslateUi(QDialog* pDialog) {
  // These labels have no member in the form struct, so they are found by object name. A name that
  // matches nothing is skipped silently, so a rename in setupUi needs the same change here.
  auto Label = [pDialog](const char* sName, const char* sText) {
    if (auto* p = pDialog->findChild<QLabel*>(QString::fromLatin1(sName)))
      p->setText(QString::fromLatin1(sText));
  };
  Label("labelFindWhat", "Find what:");
  Label("labelLookIn", "Look in:");
  Label("labelFindOptions", "Find Options");
  Label("labelResultOptions", "Result Options");
  // The index of each text is its LOOK_IN value; reordering the entries would change what a stored
  // choice means.
  comboBoxLookIn->setItemText(0, QStringLiteral("Current Document"));
  comboBoxLookIn->setItemText(1, QStringLiteral("All Open Documents"));
  comboBoxLookIn->setItemText(2, QStringLiteral("Current Project"));
  checkBoxSearchAsmCode->setText(QStringLiteral("Search Inline Asembly Code"));
  checkBoxMatchCase->setText(QStringLiteral("Match Case"));
  checkBoxMatchWholeWord->setText(QStringLiteral("Match Whole Word"));
  checkBoxUseWildcards->setText(QStringLiteral("Use Unix Style Wildcards"));
  checkBoxUseRegexp->setText(QStringLiteral("Use Regular Expressions"));
  checkBoxShowFilePaths->setText(QStringLiteral("Show Filepaths"));
  tabWidget->setTabText(tabWidget->indexOf(tabFind), QStringLiteral("Find"));
  // _InitDialog removes the Replace tab; from then on indexOf gives -1 and the text is left alone.
  if (tabWidget->indexOf(tabReplace) >= 0)
    tabWidget->setTabText(tabWidget->indexOf(tabReplace), QStringLiteral("Replace"));
  buttonFindPrev->setText(QStringLiteral("Find &Prev"));
  buttonFindNext->setText(QStringLiteral("Find &Next"));
  buttonFindNext->setToolTip(QStringLiteral("Next match (F3)"));
  // setText derives a shortcut from the ampersand and overwrites the one set before, so the key
  // has to be set after the text. F3 then takes the place of Alt+N.
  buttonFindNext->setShortcut(QKeySequence(QStringLiteral("F3")));
  buttonFindAll->setText(QStringLiteral("Find &All"));
  buttonFindAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
  buttonClose->setText(QStringLiteral("&Close"));
}

//
// Construction, settings
//

CFindReplaceDialog* CFindReplaceDialog::GetInstance() {
  if (g_pInstance != nullptr) return g_pInstance;
  g_pInstance = new CFindReplaceDialog(GetMainWindowWidget());
  if (g_pfProjectFiles != nullptr) g_pInstance->m_ProjectFiles = g_pfProjectFiles();
  return g_pInstance;
}

void CFindReplaceDialog::SetProjectFilesFunc(QStringList (*pfFiles)()) {
  // Only the pointer is stored. A dialog that already exists keeps its list, so the function has
  // to be installed before the first GetInstance to have an effect on it.
  g_pfProjectFiles = pfFiles;
}

// Gives null before the first GetInstance and after the dialog's destruction, so a caller can
// reach the dialog without creating it but has to test the result.
CFindReplaceDialog* CFindReplaceDialog::GetIfCreated() {
  return g_pInstance;
}

CFindReplaceDialog::CFindReplaceDialog(QWidget* pParent)
    : CFindDialog(pParent, "FindReplaceDialog") {
  Ui.setupUi(this);
  Ui.retranslateUi(this);
  _InitDialog();
  _ConnectSignals();
  _RestoreSettings();
  m_FileIdx = -1;
  m_TextPos = QPoint(0, 0);
  UpdateControls();
  // The first pass runs the slots of the widgets it changes, which can alter the members; this
  // pass copies the members as those slots left them.
  UpdateControls();
  ShowPanels();
}

// Runs also when the main window, as parent, deletes the dialog. The settings are taken from the
// members, and the pointer is cleared so that a later GetInstance builds a new dialog instead of
// returning a dead one.
CFindReplaceDialog::~CFindReplaceDialog() {
  _SaveSettings();
  if (g_pInstance == this) g_pInstance = nullptr;
}

void CFindReplaceDialog::_InitDialog() {
  SetFontRecursive(this, GetAppFont(FONT_APP));
  InitDialogAppearance(this);
  setWindowTitle(QStringLiteral("Find In Files"));
  setFocusProxy(Ui.comboBoxFindWhat);
  // removeTab takes the page out without deleting it, so Ui.tabReplace stays a valid pointer.
  Ui.tabWidget->removeTab(1);
  ACTION_LinkWidgetActions(this);
  InitFindDialog(Ui.comboBoxFindWhat,
                 {Ui.buttonFindAll, Ui.buttonFindNext, Ui.buttonFindPrev, Ui.buttonClose});
  // A combo box completes without regard to case by default, so typing "foo" could be completed
  // from an earlier "Foobar" and change what a search with Match Case finds.
  if (Ui.comboBoxFindWhat->completer() != nullptr)
    Ui.comboBoxFindWhat->completer()->setCaseSensitivity(Qt::CaseSensitive);
}

void CFindReplaceDialog::_ConnectSignals() {
  using D = CFindReplaceDialog;
  connect(Ui.comboBoxFindWhat, &QComboBox::currentIndexChanged, this,
          &D::OnComboboxFindWhatTextChanged);
  connect(Ui.comboBoxFindWhat->lineEdit(), &QLineEdit::textChanged, this,
          &D::OnComboboxFindWhatTextChanged);
  connect(Ui.comboBoxLookIn, &QComboBox::currentIndexChanged, this,
          &D::OnComboboxLookInTextChanged);
  ConnectMatchOptions(Ui.checkBoxMatchWholeWord, Ui.checkBoxMatchCase, Ui.checkBoxUseWildcards,
                      Ui.checkBoxUseRegexp);
  connect(Ui.checkBoxSearchAsmCode, &QCheckBox::stateChanged, this,
          &D::OnCheckboxSearchAsmCodeStateChanged);
  connect(Ui.checkBoxShowFilePaths, &QCheckBox::stateChanged, this,
          &D::OnCheckboxShowFilePathsStateChanged);
  connect(Ui.buttonFindNext, &QPushButton::clicked, this, &D::OnButtonFindNextClicked);
  connect(Ui.buttonFindPrev, &QPushButton::clicked, this, &D::OnButtonFindPrevClicked);
  connect(Ui.buttonFindAll, &QPushButton::clicked, this, &D::OnButtonFindAllClicked);
  connect(Ui.buttonClose, &QPushButton::clicked, this, &D::OnButtonCloseClicked);
  connect(this, &D::MatchFound, CSourceWindow::GetInstance(), &CSourceWindow::SelectTextIn);
  // AddPanel gets the address of the visibility flag, a member that lives as long as the dialog,
  // and the function to run for the toggle. That slot flips the flag and calls ShowPanels.
  AddPanel(Ui.buttonFindOptions, Ui.frameFindOptions, &m_FindOptionsVisible,
           [this] { OnButtonFindOptionsClicked(); });
  AddPanel(Ui.buttonResultOptions, Ui.frameResultOptions, &m_ResultOptionsVisible,
           [this] { OnButtonResultOptionsClicked(); });
}

// The options go into the members only; the constructor calls UpdateControls afterwards to show
// them. The second argument of Setting is the default, which is true for ShowFilePaths as in the
// form.
void CFindReplaceDialog::_RestoreSettings() {
  ReadHistory(MAX_HISTORY);
  m_FindOptionsVisible = Setting("FindOptionsVisible", false).toBool();
  m_ResultOptionsVisible = Setting("ResultOptionsVisible", false).toBool();
  m_MatchWholeWord = Setting("MatchWholeWordChecked", false).toBool();
  m_SearchInlineAsmCode = Setting("SearchInlineAsmCode", false).toBool();
  m_MatchCase = Setting("MatchCaseChecked", false).toBool();
  m_UseWildcards = Setting("UseWildcardsChecked", false).toBool();
  m_UseRegexp = Setting("UseRegexpChecked", false).toBool();
  m_ShowFilePaths = Setting("ShowFilePaths", true).toBool();
  m_FindText = Setting("FindWhatText", QString()).toString();
  m_LastSearched = m_FindText;
  ReadAnchor();
  const int LookIn = Setting("LookInText", 0).toInt();
  // A stored 2 is kept, while 3 or -1 falls back to 0, the current document, so the value is a
  // valid index for the box.
  m_LookIn = LookIn >= 0 && LookIn <= 2 ? LookIn : 0;
}

// The keys have to match those _RestoreSettings reads. "LookInText" holds the index of the choice,
// not its text.
void CFindReplaceDialog::_SaveSettings() {
  WriteHistory();
  SetSetting("FindOptionsVisible", m_FindOptionsVisible);
  SetSetting("ResultOptionsVisible", m_ResultOptionsVisible);
  SetSetting("MatchWholeWordChecked", m_MatchWholeWord);
  SetSetting("SearchInlineAsmCode", m_SearchInlineAsmCode);
  SetSetting("MatchCaseChecked", m_MatchCase);
  SetSetting("UseWildcardsChecked", m_UseWildcards);
  SetSetting("UseRegexpChecked", m_UseRegexp);
  SetSetting("ShowFilePaths", m_ShowFilePaths);
  SetSetting("FindWhatText", m_FindText);
  WriteAnchor();
  SetSetting("LookInText", m_LookIn);
}

// The check boxes run their slots, so of stored settings with more than one of the three
// exclusive options the last one in this order wins.
void CFindReplaceDialog::UpdateControls() {
  // The copies are taken before the first widget changes, because the slots write to the members.
  // With whole word and regular expressions both stored as true, the slot of one box could
  // otherwise clear the other member before it is read. With the copies, both boxes are checked in
  // turn and the regular expression option, set later, wins.
  const bool WholeWord = m_MatchWholeWord, AsmCode = m_SearchInlineAsmCode;
  const bool MatchCase = m_MatchCase, Wildcards = m_UseWildcards, Regexp = m_UseRegexp;
  const bool ShowPaths = m_ShowFilePaths;
  const QString Text = m_FindText;
  const int LookIn = m_LookIn;
  Ui.checkBoxMatchWholeWord->setChecked(WholeWord);
  Ui.checkBoxSearchAsmCode->setChecked(AsmCode);
  Ui.checkBoxMatchCase->setChecked(MatchCase);
  Ui.checkBoxUseWildcards->setChecked(Wildcards);
  Ui.checkBoxUseRegexp->setChecked(Regexp);
  Ui.checkBoxShowFilePaths->setChecked(ShowPaths);
  Ui.comboBoxFindWhat->lineEdit()->setText(Text);
  Ui.comboBoxLookIn->setCurrentIndex(LookIn);
}

// Replaces the list instead of adding to it, so it holds exactly one entry, even for an empty
// path.
void CFindReplaceDialog::SetCurrentDocument(const QString& Path) {
  m_CurrentDoc = QStringList{Path};
}

//
// Slots
//

void CFindReplaceDialog::OnComboboxFindWhatTextChanged() {
  // While m_IsUpdatingHistory is set, changes to the box do not come from the user's typing and
  // must not overwrite the text to search for.
  if (!m_IsUpdatingHistory) m_FindText = Ui.comboBoxFindWhat->currentText();
}

void CFindReplaceDialog::OnComboboxLookInTextChanged() {
  m_LookIn = Ui.comboBoxLookIn->currentIndex();
}

void CFindReplaceDialog::OnCheckboxSearchAsmCodeStateChanged() {
  m_SearchInlineAsmCode = Ui.checkBoxSearchAsmCode->isChecked();
}

void CFindReplaceDialog::OnCheckboxShowFilePathsStateChanged() {
  m_ShowFilePaths = Ui.checkBoxShowFilePaths->isChecked();
}

void CFindReplaceDialog::OnButtonFindOptionsClicked() {
  m_FindOptionsVisible = !m_FindOptionsVisible;
  ShowPanels();
}

void CFindReplaceDialog::OnButtonResultOptionsClicked() {
  m_ResultOptionsVisible = !m_ResultOptionsVisible;
  ShowPanels();
}

// The button does not call Find itself; it executes the source window's action, so a change to how
// a step starts belongs in that action's handler.
void CFindReplaceDialog::OnButtonFindNextClicked() {
  ACTION_Execute(ACTION_SRC_FIND_NEXT);
}

void CFindReplaceDialog::OnButtonFindPrevClicked() {
  ACTION_Execute(ACTION_SRC_FIND_PREV);
}

void CFindReplaceDialog::OnButtonFindAllClicked() {
  // Override cursors stack, so each set needs its restore; a return added between the two would
  // leave the busy cursor on the whole application.
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  FindAll();
  QGuiApplication::restoreOverrideCursor();
  // The place is stored while the window is still open; close() then leads to reject(), which
  // settles the find text.
  StoreAnchor();
  close();
}

// Enter in the search box acts like Find All, including closing the dialog.
void CFindReplaceDialog::OnComboboxFindWhatReturnPressed() {
  OnButtonFindAllClicked();
}

void CFindReplaceDialog::OnButtonCloseClicked() {
  StoreAnchor();
  close();
}

// Every close ends here. The find text stays the text searched last, so F3 after a close
// searches what the user saw in the box when searching.
void CFindReplaceDialog::reject() {
  // An empty session history means nothing was searched since the start, and the typed text is
  // kept. After a search for "foo", typing "bar" and closing sets m_FindText back to "foo"; the
  // box itself is not changed here.
  if (!m_SessionHistory.isEmpty()) m_FindText = m_LastSearched;
  QDialog::reject();
}
