// The find-in-trace dialog: form, settings and slots (its placement is the base's).
#include "gui/windows/trace/CFindInTraceDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "script/action.h"

namespace {

// Set by GetInstance once the constructor has returned, and cleared by the destructor, so it does
// not outlive the dialog it points to.
CFindInTraceDialog* g_pInstance = nullptr;

// The Checked state is applied before the constructor connects its slots, so building the form
// does not run them. For the boxes that _UpdateControls covers it is a start value, replaced as
// soon as the settings are read.
QCheckBox* _CheckBox(QWidget* pParent, QLayout* pLayout, const char* sName, const char* sText,
                     bool Checked) {
  auto* pBox = new QCheckBox(QString::fromLatin1(sText), pParent);
  pBox->setObjectName(QString::fromLatin1(sName));
  pBox->setChecked(Checked);
  pLayout->addWidget(pBox);
  return pBox;
}

// Qt makes push buttons in a dialog auto-default, so Enter would press whichever one has the
// focus. That is turned off here, and setupUi turns it on again for Find All.
QPushButton* _Button(QWidget* pParent, const char* sName, const char* sText,
                     const char* sShortcut) {
  auto* pButton = new QPushButton(QString::fromLatin1(sText), pParent);
  pButton->setObjectName(QString::fromLatin1(sName));
  pButton->setAutoDefault(false);
  // Replaces the Alt shortcut that Qt derived from the & in the text. A later setText would derive
  // it anew and drop this key, so the text has to come first.
  pButton->setShortcut(QKeySequence(QString::fromLatin1(sShortcut)));
  return pButton;
}

// A panel header: the toggle picture and its label.
QLabel* _PanelHeader(QWidget* pParent, QLayout* pLayout, const char* sFrame, const char* sLayout,
                     const char* sButton, const char* sLabel, const char* sText) {
  // Returns the picture label rather than the frame, because the constructor hands that label to
  // AddPanel together with the panel it folds.
  QFrame* pFrame = CFindDialog::NewFrame(pParent, sFrame);
  auto* pRow = new QHBoxLayout(pFrame);
  pRow->setObjectName(QString::fromLatin1(sLayout));
  pRow->setSpacing(0);
  pRow->setContentsMargins(4, 0, 0, 0);
  auto* pButton = new QLabel(pFrame);
  pButton->setObjectName(QString::fromLatin1(sButton));
  pButton->setPixmap(GetPixmap(QStringLiteral(":/Resources/Icons/toggle-expand.png")));
  auto* pLabel = new QLabel(QString::fromLatin1(sText), pFrame);
  pLabel->setObjectName(QString::fromLatin1(sLabel));
  pRow->addWidget(pButton);
  pRow->addWidget(pLabel, 1);
  pLayout->addWidget(pFrame);
  return pButton;
}

// A folding panel: a separator and a frame of check boxes.
QFrame* _Panel(QWidget* pParent, QLayout* pLayout, const char* sPanel, const char* sLayout,
               const char* sSeparator, const char* sInner, const char* sInnerLayout,
               QVBoxLayout** ppBoxes) {
  // Returns the outer frame, so hiding it takes the separator and the check boxes along. The
  // layout for the boxes goes out through ppBoxes and sits on the inner frame.
  QFrame* pPanel = CFindDialog::NewFrame(pParent, sPanel);
  auto* pOuter = new QVBoxLayout(pPanel);
  pOuter->setObjectName(QString::fromLatin1(sLayout));
  pOuter->setSpacing(3);
  // Caps the panel at the layout's own maximum size, so the panel cannot be stretched beyond what
  // its contents allow.
  pOuter->setSizeConstraint(QLayout::SetMaximumSize);
  pOuter->setContentsMargins(10, 0, 0, 5);
  pOuter->addWidget(CFindDialog::NewLine(pPanel, sSeparator));
  QFrame* pInner = CFindDialog::NewFrame(pPanel, sInner);
  *ppBoxes = new QVBoxLayout(pInner);
  (*ppBoxes)->setObjectName(QString::fromLatin1(sInnerLayout));
  (*ppBoxes)->setSpacing(3);
  (*ppBoxes)->setContentsMargins(8, 4, 0, 0);
  pOuter->addWidget(pInner);
  pLayout->addWidget(pPanel);
  return pPanel;
}

} // namespace

//
// Form
//

void Ui_FindInTraceDialog::setupUi(QDialog* pDialog) {
  // Builds the widgets and leaves signals and stored values to the dialog's constructor. Each
  // header is added to the page before its panel, so a panel unfolds directly below its header.
  pDialog->setObjectName(QStringLiteral("FindInTraceDialog"));
  pDialog->resize(322, 450);
  auto* pMain = new QVBoxLayout(pDialog);
  pMain->setObjectName(QStringLiteral("verticalLayout"));
  pMain->setSpacing(1);
  pMain->setContentsMargins(0, 3, 0, 0);
  tabWidget = new QTabWidget(pDialog);
  tabWidget->setObjectName(QStringLiteral("tabWidget"));
  tabWidget->setFocusPolicy(Qt::NoFocus);
  tabWidget->setTabPosition(QTabWidget::North);
  tabWidget->setDocumentMode(true);
  tabWidget->setUsesScrollButtons(false);
  // Made without a parent; addTab below hands it to the tab widget, which owns it from then on.
  tabFind = new QWidget();
  tabFind->setObjectName(QStringLiteral("tabFind"));
  auto* pPage = new QVBoxLayout(tabFind);
  pPage->setObjectName(QStringLiteral("verticalLayout_2"));
  pPage->setSpacing(0);
  pPage->setContentsMargins(0, 0, 0, 0);
  pPage->addWidget(CFindDialog::NewLine(tabFind, "line_2"));
  // Find what.
  QFrame* pFind = CFindDialog::NewFrame(tabFind, "frameFind");
  auto* pFindLayout = new QVBoxLayout(pFind);
  pFindLayout->setObjectName(QStringLiteral("verticalLayout_3"));
  pFindLayout->setSpacing(3);
  pFindLayout->setContentsMargins(9, 0, 7, 9);
  pFindLayout->addItem(new QSpacerItem(20, 6, QSizePolicy::Fixed, QSizePolicy::Fixed));
  auto* pFindWhat = new QLabel(QStringLiteral("Find what:"), pFind);
  pFindWhat->setObjectName(QStringLiteral("labelFindWhat"));
  pFindLayout->addWidget(pFindWhat);
  comboBoxFindWhat = new QComboBox(pFind);
  comboBoxFindWhat->setObjectName(QStringLiteral("comboBoxFindWhat"));
  comboBoxFindWhat->setEditable(true);
  // The same limit is passed to ReadHistory, so a full stored history fits into the list. Change
  // the two together.
  comboBoxFindWhat->setMaxCount(CFindInTraceDialog::MAX_HISTORY);
  // Without this, Enter in the editable box would make Qt add the typed text as an entry by
  // itself, beside the history kept by code.
  comboBoxFindWhat->setInsertPolicy(QComboBox::NoInsert);
  // Qt's completer for an editable combo box ignores case by default, so typing "main" could be
  // completed from an entry "MAIN". The pointer is checked because a combo box can be without a
  // completer.
  if (comboBoxFindWhat->completer() != nullptr)
    comboBoxFindWhat->completer()->setCaseSensitivity(Qt::CaseSensitive);
  pFindLayout->addWidget(comboBoxFindWhat);
  pPage->addWidget(pFind);
  // Look where.
  buttonLocationOptions =
      _PanelHeader(tabFind, pPage, "frameLocationOptionsButton", "horizontalLayout",
                   "buttonLocationOptions", "labelLocationOptions", "Look where");
  QVBoxLayout* pLook = nullptr;
  frameLocationOptions =
      _Panel(tabFind, pPage, "frameLocationOptions", "verticalLayout_6", "separatorLocationOptions",
             "frameLocationOptions_2", "verticalLayout_4", &pLook);
  // The box layout was installed on the panel's inner frame, so its parent widget is that frame,
  // and the check boxes become the frame's children.
  QWidget* pLookParent = pLook->parentWidget();
  checkBoxLookInAddr = _CheckBox(pLookParent, pLook, "checkBoxLookInAddr", "Address", true);
  checkBoxLookInEncoding =
      _CheckBox(pLookParent, pLook, "checkBoxLookInEncoding", "Instruction Encoding", true);
  checkBoxLookInAsmCode =
      _CheckBox(pLookParent, pLook, "checkBoxLookInAsmCode", "Assembly Code", true);
  checkBoxLookInSrcLine =
      _CheckBox(pLookParent, pLook, "checkBoxLookInSrcLine", "Source Line", true);
  checkBoxLookInFuncHeader =
      _CheckBox(pLookParent, pLook, "checkBoxLookInFuncHeader", "Function Header", true);
  // Find options.
  buttonFindOptions = _PanelHeader(tabFind, pPage, "frameFindOptionsButton", "horizontalLayout2",
                                   "buttonFindOptions", "labelFindOptions", "Find Options");
  QVBoxLayout* pOptions = nullptr;
  frameFindOptions = _Panel(tabFind, pPage, "frameFindOptions", "verticalLayout_7",
                            "separatorFindOptions", "frame", "verticalLayout_41", &pOptions);
  QWidget* pOptionsParent = pOptions->parentWidget();
  checkBoxMatchCase = _CheckBox(pOptionsParent, pOptions, "checkBoxMatchCase", "Match Case", false);
  checkBoxMatchWholeWord =
      _CheckBox(pOptionsParent, pOptions, "checkBoxMatchWholeWord", "Match Whole Word", false);
  checkBoxUseWildcards = _CheckBox(pOptionsParent, pOptions, "checkBoxUseWildcards",
                                   "Use Unix-Style Wildcards", false);
  checkBoxUseRegexp =
      _CheckBox(pOptionsParent, pOptions, "checkBoxUseRegexp", "Use Regular Expressions", false);
  // Takes the height the panels leave free, so the headers stay together at the top when a panel
  // is folded.
  pPage->addItem(new QSpacerItem(20, 5000, QSizePolicy::Minimum, QSizePolicy::Expanding));
  tabWidget->addTab(tabFind, QStringLiteral("Find"));
  pMain->addWidget(tabWidget);
  pMain->addWidget(CFindDialog::NewLine(pDialog, "line"));
  // Buttons.
  QFrame* pButtons = CFindDialog::NewFrame(pDialog, "frameButtons");
  auto* pGrid = new QGridLayout(pButtons);
  pGrid->setObjectName(QStringLiteral("gridLayout_2"));
  pGrid->setVerticalSpacing(5);
  // Only the left and bottom margins are set to fixed values; top and right keep what the layout
  // already had.
  const QMargins m = pGrid->contentsMargins();
  pGrid->setContentsMargins(5, m.top(), m.right(), 9);
  // The stretching first column pushes the buttons to the right edge.
  pGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
  buttonFindPrev = _Button(pButtons, "buttonFindPrev", "Find &Prev", "Shift+F3");
  buttonFindNext = _Button(pButtons, "buttonFindNext", "Find &Next", "F3");
  buttonFindNext->setToolTip(QStringLiteral("Next match (F3)"));
  buttonFindAll = _Button(pButtons, "buttonFindAll", "Find &All", "Ctrl+Shift+S");
  // Undoes what _Button switched off: Find All is the button Enter presses when no other widget
  // takes the key.
  buttonFindAll->setAutoDefault(true);
  buttonFindAll->setDefault(true);
  buttonClose = _Button(pButtons, "buttonClose", "&Close", "");
  pGrid->addWidget(buttonFindPrev, 0, 1);
  pGrid->addWidget(buttonFindNext, 0, 2);
  pGrid->addWidget(buttonFindAll, 0, 3);
  pGrid->addWidget(buttonClose, 1, 3);
  pMain->addWidget(pButtons);
  // Puts the buttons right after the search text and ahead of the check boxes, although they were
  // created last. Boxes not listed were created after the Source Line box and so follow it.
  QWidget* const aOrder[] = {comboBoxFindWhat,       buttonFindPrev,        buttonFindNext,
                             buttonFindAll,          buttonClose,           checkBoxLookInAddr,
                             checkBoxLookInEncoding, checkBoxLookInAsmCode, checkBoxLookInSrcLine};
  // Links neighbours, so nine entries give eight calls; the i + 1 in the condition keeps the last
  // call from reading past the array.
  for (size_t i = 0; i + 1 < sizeof(aOrder) / sizeof(aOrder[0]); i++)
    QWidget::setTabOrder(aOrder[i], aOrder[i + 1]);
}

//
// Construction, settings
//

CFindInTraceDialog* CFindInTraceDialog::GetInstance() {
  // The main window is the parent, so Qt deletes the dialog along with it. The pointer is assigned
  // after the constructor ends: code run from the constructor must not call GetInstance, or it
  // would start a second dialog.
  if (g_pInstance == nullptr) g_pInstance = new CFindInTraceDialog(GetMainWindowWidget());
  return g_pInstance;
}

// Does not create the dialog. The result is null before the first GetInstance and again after the
// dialog is destroyed, so callers have to check it.
CFindInTraceDialog* CFindInTraceDialog::GetIfCreated() {
  return g_pInstance;
}

// The order matters: the form must exist before fonts, connections and panels refer to its
// widgets, and the stored values are applied last, when the connections are in place.
CFindInTraceDialog::CFindInTraceDialog(QWidget* pParent)
    : CFindDialog(pParent, "FindInTraceDialog") {
  Ui.setupUi(this);
  SetFontRecursive(this, GetAppFont(FONT_APP));
  InitDialogAppearance(this);
  setWindowTitle(QStringLiteral("Find In Trace"));
  // Giving the dialog the focus puts the cursor into the search text.
  setFocusProxy(Ui.comboBoxFindWhat);
  ACTION_LinkWidgetActions(this);
  InitFindDialog(Ui.comboBoxFindWhat,
                 {Ui.buttonFindAll, Ui.buttonFindNext, Ui.buttonFindPrev, Ui.buttonClose});
  using D = CFindInTraceDialog;
  // Picking an entry and typing lead to the same slot. Choosing from the list can run it twice,
  // which is harmless because it just copies the current text.
  connect(Ui.comboBoxFindWhat, &QComboBox::currentIndexChanged, this,
          &D::OnComboboxFindWhatTextChanged);
  connect(Ui.comboBoxFindWhat->lineEdit(), &QLineEdit::textChanged, this,
          &D::OnComboboxFindWhatTextChanged);
  for (QCheckBox* p : {Ui.checkBoxLookInAddr, Ui.checkBoxLookInEncoding, Ui.checkBoxLookInAsmCode,
                       Ui.checkBoxLookInSrcLine, Ui.checkBoxLookInFuncHeader})
    connect(p, &QCheckBox::stateChanged, this, &D::OnCheckboxLookInStateChanged);
  ConnectMatchOptions(Ui.checkBoxMatchWholeWord, Ui.checkBoxMatchCase, Ui.checkBoxUseWildcards,
                      Ui.checkBoxUseRegexp);
  connect(Ui.buttonFindNext, &QPushButton::clicked, this, &D::OnButtonFindNextClicked);
  connect(Ui.buttonFindPrev, &QPushButton::clicked, this, &D::OnButtonFindPrevClicked);
  connect(Ui.buttonFindAll, &QPushButton::clicked, this, &D::OnButtonFindAllClicked);
  connect(Ui.buttonClose, &QPushButton::clicked, this, &D::OnButtonCloseClicked);
  // Connected once, to the window that GetMade returns at this moment.
  connect(this, &D::MatchFound, CInstTraceWindow::GetMade(), &CInstTraceWindow::SelectItemText);
  // The flag is passed by address, as its stored value is not loaded until _ReadSettings below.
  AddPanel(Ui.buttonFindOptions, Ui.frameFindOptions, &m_FindOptionsVisible,
           [this] { OnButtonFindOptionsClicked(); });
  AddPanel(Ui.buttonLocationOptions, Ui.frameLocationOptions, &m_LocationOptionsVisible,
           [this] { OnButtonLocationOptionsClicked(); });
  // Members first, then the widgets from the members, then the panels from the two visibility
  // flags. Showing the panels earlier would use flags that are not loaded yet.
  _ReadSettings();
  _UpdateControls();
  ShowPanels();
}

// Settings are written on destruction; the accept and reject overrides here do not call
// _WriteSettings themselves.
CFindInTraceDialog::~CFindInTraceDialog() {
  _WriteSettings();
  // Compares first, so that destroying some other instance would leave the registered one
  // reachable.
  if (g_pInstance == this) g_pInstance = nullptr;
}

void CFindInTraceDialog::_ReadSettings() {
  ReadHistory(MAX_HISTORY);
  m_FindOptionsVisible = BoolSetting("FindOptionsVisible", true);
  m_LocationOptionsVisible = BoolSetting("LocationOptionsVisible", true);
  m_MatchWholeWord = BoolSetting("MatchWholeWordChecked", false);
  m_MatchCase = BoolSetting("MatchCaseChecked", false);
  m_UseRegexp = BoolSetting("UseRegexpChecked", false);
  // A stored value that cannot be turned into a string counts as an empty search text.
  const QVariant Text = Setting("FindWhatText", QString());
  m_FindText = Text.canConvert<QString>() ? Text.toString() : QString();
  // A mask with one LOOK_IN_ bit for each of the five location boxes; 0 leaves all five unticked.
  m_LookIn = IntSetting("LookInText", 0);
  ReadAnchor();
}

// The keys have to match those in _ReadSettings; a key renamed on one side makes the next start
// fall back to the default.
void CFindInTraceDialog::_WriteSettings() {
  SetSetting("FindOptionsVisible", m_FindOptionsVisible);
  SetSetting("LocationOptionsVisible", m_LocationOptionsVisible);
  SetSetting("MatchWholeWordChecked", m_MatchWholeWord);
  SetSetting("MatchCaseChecked", m_MatchCase);
  SetSetting("UseRegexpChecked", m_UseRegexp);
  SetSetting("FindWhatText", m_FindText);
  SetSetting("LookInText", m_LookIn);
  WriteAnchor();
  WriteHistory();
}

// The check boxes run their slots, so of more than one of the three exclusive options the last
// one set here wins; the wildcard box keeps its state.
void CFindInTraceDialog::_UpdateControls() {
  // Keeps the text and location slots from writing back while the widgets are being filled.
  // Otherwise the first location box to change would rebuild m_LookIn from boxes not yet set. It
  // is a plain flag, so a nested call would end the protection early.
  m_Updating = true;
  // Copied before any box changes, because the slots that setChecked runs can alter the members;
  // the later boxes would then get altered values.
  const bool WholeWord = m_MatchWholeWord, MatchCase = m_MatchCase, Regexp = m_UseRegexp;
  Ui.checkBoxMatchWholeWord->setChecked(WholeWord);
  Ui.checkBoxMatchCase->setChecked(MatchCase);
  Ui.checkBoxUseRegexp->setChecked(Regexp);
  const int LookIn = m_LookIn;
  Ui.checkBoxLookInAddr->setChecked((LookIn & LOOK_IN_ADDR) != 0);
  Ui.checkBoxLookInEncoding->setChecked((LookIn & LOOK_IN_ENCODING) != 0);
  Ui.checkBoxLookInAsmCode->setChecked((LookIn & LOOK_IN_ASM_CODE) != 0);
  Ui.checkBoxLookInSrcLine->setChecked((LookIn & LOOK_IN_SRC_LINE) != 0);
  Ui.checkBoxLookInFuncHeader->setChecked((LookIn & LOOK_IN_FUNC_HEADER) != 0);
  Ui.comboBoxFindWhat->setEditText(m_FindText);
  m_Updating = false;
}

// Goes through the member and refreshes all controls from it, so member and box agree. Selecting
// the text lets the next key typed replace it. The line edit exists because setupUi made the combo
// box editable.
void CFindInTraceDialog::SetFindText(const QString& Text) {
  m_FindText = Text;
  _UpdateControls();
  QLineEdit* pEdit = Ui.comboBoxFindWhat->lineEdit();
  pEdit->setFocus();
  pEdit->selectAll();
}

//
// Slots
//

void CFindInTraceDialog::OnComboboxFindWhatTextChanged() {
  // Reads the text from the box instead of taking an argument, since the two connected signals
  // carry different ones, an index and a string.
  if (!m_Updating) m_FindText = Ui.comboBoxFindWhat->currentText();
}

void CFindInTraceDialog::OnComboboxFindWhatReturnPressed() {
  OnButtonFindAllClicked();
}

// Rebuilds the whole mask from all five boxes rather than flipping one bit, so it need not know
// which box changed. With just Address and Source Line ticked, the result is LOOK_IN_ADDR |
// LOOK_IN_SRC_LINE.
void CFindInTraceDialog::OnCheckboxLookInStateChanged() {
  if (m_Updating) return;
  int LookIn = 0;
  if (Ui.checkBoxLookInAddr->isChecked()) LookIn |= LOOK_IN_ADDR;
  if (Ui.checkBoxLookInEncoding->isChecked()) LookIn |= LOOK_IN_ENCODING;
  if (Ui.checkBoxLookInAsmCode->isChecked()) LookIn |= LOOK_IN_ASM_CODE;
  if (Ui.checkBoxLookInSrcLine->isChecked()) LookIn |= LOOK_IN_SRC_LINE;
  if (Ui.checkBoxLookInFuncHeader->isChecked()) LookIn |= LOOK_IN_FUNC_HEADER;
  m_LookIn = LookIn;
}

// Flips the flag and lets ShowPanels bring the frames in line. _WriteSettings stores the same
// flag, so the folding is remembered.
void CFindInTraceDialog::OnButtonLocationOptionsClicked() {
  m_LocationOptionsVisible = !m_LocationOptionsVisible;
  ShowPanels();
}

void CFindInTraceDialog::OnButtonFindOptionsClicked() {
  m_FindOptionsVisible = !m_FindOptionsVisible;
  ShowPanels();
}

// Closes by way of accept, so the position is stored and the typed text stays, unlike with Escape.
void CFindInTraceDialog::OnButtonCloseClicked() {
  accept();
}

void CFindInTraceDialog::accept() {
  // Done before the base closes the dialog, while it is still in place.
  StoreAnchor();
  CDialog::accept();
}

// Escape or the title bar: the text searched first since the dialog was made comes back.
void CFindInTraceDialog::reject() {
  // After searches for "abc" and then "abcd", with "abc" first in the list, Escape leaves "abc" in
  // m_FindText. With no search made, the typed text stays; the check is also needed because
  // first() must not be called on an empty list. Only the member changes here, and the box follows
  // at the next _UpdateControls.
  if (!m_SearchedTexts.isEmpty()) m_FindText = m_SearchedTexts.first();
  CDialog::reject();
}
