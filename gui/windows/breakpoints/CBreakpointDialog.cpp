// The breakpoint properties dialog: its form, the record in and out, the collapsible extra
// actions and the inputs stored on acceptance.
#include "gui/windows/breakpoints/CBreakpointDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"

namespace {

// Builds the form in code, fills it from a breakpoint record, and reads a new record back out of
// the widgets. The constructor creates the widgets first, then connects the signals, then matches
// the extra actions to their check mark. SetBreakpoint has to run before GetBreakpoint for the
// address and location to be meaningful, because they come from the kept copy and not from a
// widget. Opening or closing the extra actions goes through a single-shot timer, whose timeout
// does the re-layout. OK stores the inputs in the application settings before the dialog closes,
// while Cancel stores nothing.
enum : int {
  BPDLG_WIDTH = 300,              // width after building and after a re-layout
  BPDLG_SIZE_UPDATE_MS = 100,     // re-layout delay after the extra actions open or close
  BPDLG_MAX_SIZE = 16777215,      // QWIDGETSIZE_MAX
  BPDLG_ROLE_TASK = Qt::UserRole, // task name of a task entry; empty for "none"
};

// Path of the settings group; _SaveSettings writes its keys below it.
const QStringList _SettingsGroup = {QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};

// The permitted types the dialog offers, in this order.
const char* const _asTypeNames[] = {"BP_TYPE_ANY", "BP_TYPE_HARD", "BP_TYPE_SOFT"};

// Goes through the same display-text lookup as _FillTypeList, so SetBreakpoint can find the type's
// entry by comparing texts.
QString _TypeText(I32 Type) {
  return QString::fromUtf8(CONST_GetDisplayText(CONST_GetBPTypeName(Type)));
}

// A group box with a layout of the kind given.
template <class LAYOUT>
QGroupBox* _Group(const QString& Title, const char* sName, QWidget* pParent, LAYOUT** ppLayout) {
  // The layout is constructed on the box, which installs it there and makes the box its owner.
  // LAYOUT is deduced from the pointer the caller passes, so the variable's type decides between a
  // grid, a row and a column.
  auto* p = new QGroupBox(Title, pParent);
  p->setObjectName(QLatin1String(sName));
  *ppLayout = new LAYOUT(p);
  return p;
}

QFrame* _Frame(const char* sName, QWidget* pParent) {
  // The frame groups widgets for layout and draws no border. Its parent owns it, so callers need
  // not delete it.
  auto* p = new QFrame(pParent);
  p->setObjectName(QLatin1String(sName));
  p->setFrameShape(QFrame::NoFrame);
  return p;
}

// A frame of a label and a line edit of the extra actions.
QFrame* _TextRow(const char* sFrame, const char* sLabel, const QString& Text, const char* sEdit,
                 QWidget* pParent, QLabel** ppLabel, QLineEdit** ppEdit) {
  // The frame owns the layout, the label and the edit. Both widgets go back through the out
  // parameters because the dialog keeps them as members, the labels for alignment and the edits
  // for the record.
  QFrame* pFrame = _Frame(sFrame, pParent);
  auto* pLayout = new QHBoxLayout(pFrame);
  pLayout->setSpacing(4);
  pLayout->setContentsMargins(0, 0, 0, 0);
  *ppLabel = new QLabel(Text, pFrame);
  (*ppLabel)->setObjectName(QLatin1String(sLabel));
  *ppEdit = new QLineEdit(pFrame);
  (*ppEdit)->setObjectName(QLatin1String(sEdit));
  pLayout->addWidget(*ppLabel);
  pLayout->addWidget(*ppEdit);
  return pFrame;
}

// The skip count as typed, without the digit-block separators the box is filled with.
I32 _ReadSkipCount(QString Text) {
  // Formatting 1000 with digit blocks yields whatever separator StrConv uses, and each non-digit
  // found there is removed from the input. If the separator is a comma, "1,500" becomes "1500".
  // Text is a by-value copy, so the line edit keeps what was typed.
  for (const QChar c : StrConv::I32ToStr(1000, true)) {
    if (!c.isDigit()) Text.remove(c);
  }
  bool Ok = false;
  const I64 v = StrConv::StrToInt(Text.trimmed(), 10, &Ok);
  // The value is parsed as 64 bits and range-checked before the cast, so 3000000000 gives 0 and
  // does not wrap to a negative count. Text that is not a number gives 0 as well.
  return Ok && v >= INT32_MIN && v <= INT32_MAX ? (I32)v : 0;
}

} // namespace

CBreakpointDialog::CBreakpointDialog(QWidget* pParent, Qt::WindowFlags Flags)
    : CDialog(pParent, Flags) {
  // The order matters: _ConnectSignals needs the widgets and the timer that _SetupForm creates,
  // and the last call reads the group box's check mark.
  _SetupForm();
  _ConnectSignals();
  _SetExtraActionsExpanded(pGroupBoxExtraActions->isChecked());
}

CBreakpointDialog::~CBreakpointDialog() = default;

// Creates each widget with a parent that owns it and places the groups top to bottom in a
// one-column grid. pLayout is reused for several groups, so a group's widgets have to be added
// before the next _Group call overwrites the pointer.
void CBreakpointDialog::_BuildForm() {
  setObjectName(QStringLiteral("BreakpointDialog"));
  setWindowTitle(QStringLiteral("Breakpoint Properties"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/breakpoint-edit.png")));
  resize(308, 520);
  auto* pGrid = new QGridLayout(this);
  pGrid->setContentsMargins(10, 10, 10, 10);
  pGrid->setHorizontalSpacing(5);
  pGrid->setVerticalSpacing(7);

  QGridLayout* pLocLayout = nullptr;
  pGroupBox = _Group(QStringLiteral("Breakpoint"), "groupBox", this, &pLocLayout);
  QPalette White = pGroupBox->palette();
  // Each colour group gets the white brushes, so the location box looks the same when the dialog
  // is inactive or disabled.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    White.setBrush(g, QPalette::Base, Qt::white);
    White.setBrush(g, QPalette::Window, Qt::white);
  }
  pGroupBox->setPalette(White);
  pLocLayout->setHorizontalSpacing(12);
  pLocLayout->setVerticalSpacing(9);
  pLocLayout->setContentsMargins(8, 8, 8, 12);
  auto* pLocStatic = new QLabel(QStringLiteral("Location:"), pGroupBox);
  pLocStatic->setObjectName(QStringLiteral("labelLocationStatic"));
  pLabelLocation = new QLabel(pGroupBox);
  pLabelLocation->setObjectName(QStringLiteral("labelLocation"));
  pLocLayout->addWidget(pLocStatic, 0, 0);
  pLocLayout->addWidget(pLabelLocation, 0, 1);
  pGrid->addWidget(pGroupBox, 0, 0);

  QFrame* pFrame = _Frame("frame", this);
  auto* pFrameLayout = new QHBoxLayout(pFrame);
  pFrameLayout->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* pLayout = nullptr;
  QGroupBox* pState = _Group(QStringLiteral("State"), "groupBoxState", pFrame, &pLayout);
  pCheckBoxEnabled = new QCheckBox(QStringLiteral("Enabled"), pState);
  pCheckBoxEnabled->setObjectName(QStringLiteral("checkBoxEnabled"));
  pLayout->addWidget(pCheckBoxEnabled);
  QGroupBox* pType = _Group(QStringLiteral("Permitted Impl."), "groupBoxType", pFrame, &pLayout);
  pComboBoxType = new QComboBox(pType);
  pComboBoxType->setObjectName(QStringLiteral("comboBoxType"));
  pLayout->addWidget(pComboBoxType);
  // The stretch factors 4 and 7 return in the row below, so the two rows share the width in the
  // same proportion.
  pFrameLayout->addWidget(pState, 4);
  pFrameLayout->addWidget(pType, 7);
  pGrid->addWidget(pFrame, 1, 0);

  QFrame* pFrame2 = _Frame("frame_2", this);
  auto* pFrame2Layout = new QHBoxLayout(pFrame2);
  pFrame2Layout->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* pSkipLayout = nullptr;
  QGroupBox* pSkip = _Group(QStringLiteral("Skip #"), "groupBoxSkipCount", pFrame2, &pSkipLayout);
  pLineEditSkipCount = new QLineEdit(QStringLiteral("0"), pSkip);
  pLineEditSkipCount->setObjectName(QStringLiteral("lineEditSkipCount"));
  pCheckBoxReloadSkip = new QCheckBox(QStringLiteral("Reload"), pSkip);
  pCheckBoxReloadSkip->setObjectName(QStringLiteral("checkBoxReloadSkip"));
  pSkipLayout->addWidget(pLineEditSkipCount);
  pSkipLayout->addWidget(pCheckBoxReloadSkip);
  QGroupBox* pTask = _Group(QStringLiteral("Task"), "groupBoxTaskFilter", pFrame2, &pLayout);
  pComboBoxTaskFilter = new QComboBox(pTask);
  pComboBoxTaskFilter->setObjectName(QStringLiteral("comboBoxTaskFilter"));
  pComboBoxTaskFilter->setEditable(true);
  // NoInsert keeps Qt from adding typed text to the list on Enter, so the entries remain those of
  // _FillTaskList.
  pComboBoxTaskFilter->setInsertPolicy(QComboBox::NoInsert);
  pLayout->addWidget(pComboBoxTaskFilter);
  pFrame2Layout->addWidget(pSkip, 4);
  pFrame2Layout->addWidget(pTask, 7);
  pGrid->addWidget(pFrame2, 2, 0);

  QGroupBox* pCond = _Group(QStringLiteral("Condition"), "groupBoxExpression", this, &pLayout);
  pComboBoxExpression = new QComboBox(pCond);
  pComboBoxExpression->setObjectName(QStringLiteral("comboBoxExpression"));
  pComboBoxExpression->setEditable(true);
  pComboBoxExpression->setInsertPolicy(QComboBox::NoInsert);
  pLayout->addWidget(pComboBoxExpression);
  QFrame* pInner = _Frame("frameExpressionInner", pCond);
  auto* pInnerLayout = new QHBoxLayout(pInner);
  pInnerLayout->setContentsMargins(0, 0, 0, 0);
  // Both radio buttons share this frame as parent, which makes them mutually exclusive without a
  // QButtonGroup.
  QFrame* pRadios = _Frame("frame_3", pInner);
  auto* pRadioLayout = new QHBoxLayout(pRadios);
  pRadioLayout->setContentsMargins(0, 0, 0, 0);
  pRadioButtonTriggerWhenTrue = new QRadioButton(QStringLiteral("Trigger when true"), pRadios);
  pRadioButtonTriggerWhenTrue->setObjectName(QStringLiteral("radioButtonTriggerWhenTrue"));
  pRadioButtonTriggerWhenTrue->setChecked(true);
  pRadioButtonTriggerWhenChanged = new QRadioButton(QStringLiteral("Trigger on change"), pRadios);
  pRadioButtonTriggerWhenChanged->setObjectName(QStringLiteral("radioButtonTriggerWhenChanged"));
  pRadioLayout->addWidget(pRadioButtonTriggerWhenTrue);
  pRadioLayout->addWidget(pRadioButtonTriggerWhenChanged);
  pInnerLayout->addWidget(pRadios);
  pLayout->addWidget(pInner);
  pGrid->addWidget(pCond, 3, 0);

  // Grid row 4 stays empty; this spacer takes row 5 and the extra actions follow in row 6.
  pGrid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), 5, 0);
  pGroupBoxExtraActions =
      _Group(QStringLiteral(" Extra Actions"), "groupBoxExtraActions", this, &pLayout);
  // A checkable group box disables its children while unchecked. The check mark also tells
  // GetBreakpoint whether the three texts count.
  pGroupBoxExtraActions->setCheckable(true);
  pGroupBoxExtraActions->setChecked(true);
  pLayout->setSpacing(5);
  pLayout->setContentsMargins(8, 8, 10, 8);
  pFrameMsgBox =
      _TextRow("frameMessageBox_2", "labelMsgBox", QStringLiteral("Popup Message:"),
               "lineEditMsgBoxText", pGroupBoxExtraActions, &pLabelMsgBox, &pLineEditMsgBoxText);
  pFrameConsole = _TextRow("frameConsoleText", "labelConsoleMsg",
                           QStringLiteral("Console Message: "), "lineEditConsoleText",
                           pGroupBoxExtraActions, &pLabelConsoleMsg, &pLineEditConsoleText);
  pFrameScript = _TextRow("frameMessageBox", "labelScriptCallback",
                          QStringLiteral("Script Callback:"), "lineEditScriptCallback",
                          pGroupBoxExtraActions, &pLabelScriptCallback, &pLineEditScriptCallback);
  pLayout->addWidget(pFrameMsgBox);
  pLayout->addWidget(pFrameConsole);
  pLayout->addWidget(pFrameScript);
  pGrid->addWidget(pGroupBoxExtraActions, 6, 0);
  pGrid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), 7, 0);
  // The expanding spacer takes up surplus height, which keeps the groups together at the top and
  // the buttons at the bottom.
  pGrid->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 0);

  pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pGrid->addWidget(pButtonBox, 9, 0);
  connect(pButtonBox, &QDialogButtonBox::accepted, this, &CBreakpointDialog::accept);
  connect(pButtonBox, &QDialogButtonBox::rejected, this, &CBreakpointDialog::reject);
  QWidget* apOrder[] = {pButtonBox,
                        pCheckBoxEnabled,
                        pComboBoxType,
                        pLineEditSkipCount,
                        pComboBoxTaskFilter,
                        pCheckBoxReloadSkip,
                        pComboBoxExpression,
                        pRadioButtonTriggerWhenTrue,
                        pRadioButtonTriggerWhenChanged,
                        pGroupBoxExtraActions,
                        pLineEditMsgBoxText,
                        pLineEditConsoleText,
                        pLineEditScriptCallback};
  // Chains neighbours pairwise, so the array order is the tab order. Starting at 1 gives each step
  // a predecessor.
  for (size_t i = 1; i < sizeof(apOrder) / sizeof(apOrder[0]); i++)
    setTabOrder(apOrder[i - 1], apOrder[i]);
}

// Builds the form, then creates what depends on finished widgets: the timer, the label alignment
// and the two lists.
void CBreakpointDialog::_SetupForm() {
  _BuildForm();
  InitDialogAppearance(this);
  _pSizeUpdateTimer = new CTimer(this);
  _pSizeUpdateTimer->setInterval(BPDLG_SIZE_UPDATE_MS);
  // Single shot: one click leads to one re-layout, and the timer then rests until the next click.
  _pSizeUpdateTimer->setSingleShot(true);
  // The widest size hint of the three labels becomes the minimum width of each, so their line
  // edits start at the same x position. Hints of 80, 95 and 88 give 95 for all three.
  int Width = 0;
  for (QLabel* p : {pLabelMsgBox, pLabelConsoleMsg, pLabelScriptCallback})
    Width = qMax(Width, p->sizeHint().width());
  for (QLabel* p : {pLabelMsgBox, pLabelConsoleMsg, pLabelScriptCallback})
    p->setMinimumWidth(Width);
  _FillTaskList();
  _FillTypeList();
  // Height 0 asks for the smallest form; the layout's minimum size limits it from below.
  resize(BPDLG_WIDTH, 0);
}

void CBreakpointDialog::_ConnectSignals() {
  // QGroupBox emits clicked for user actions but not for setChecked. SetBreakpoint therefore does
  // not start the timer and has to expand or collapse the group itself.
  connect(pGroupBoxExtraActions, &QGroupBox::clicked, this,
          &CBreakpointDialog::OnCheckBoxExtraActionsStateChanged);
  connect(pCheckBoxEnabled, &QCheckBox::stateChanged, this,
          &CBreakpointDialog::OnCheckBoxEnabledStateChanged);
  connect(_pSizeUpdateTimer, &QTimer::timeout, this, &CBreakpointDialog::OnSizeUpdateTimerTimeout);
}

// "none", then one entry per task of the installed list, the active one with the PC arrow. A
// list that cannot be enumerated leaves "none" alone.
void CBreakpointDialog::_FillTaskList() {
  pComboBoxTaskFilter->clear();
  // The entry's data is an empty name, which is what SetBreakpoint looks up for a record without a
  // task filter.
  pComboBoxTaskFilter->addItem(QStringLiteral("none"), QString());
  const BP_TASK_LIST* pList = CBreakpoint::GetTaskList();
  // These three functions are required to list the tasks; pfRefresh and pfGetActiveTaskId are
  // optional and tested on their own.
  if (pList == nullptr || pList->pfGetTaskCount == nullptr || pList->pfGetTaskRowName == nullptr ||
      pList->pfGetTaskRowId == nullptr) {
    return;
  }
  if (pList->pfRefresh != nullptr) pList->pfRefresh(true);
  // Without a function for the active task, ~0ULL serves as an id that is not expected to match a
  // row, so no entry gets the arrow.
  const U64 Active = pList->pfGetActiveTaskId != nullptr ? pList->pfGetActiveTaskId() : ~0ULL;
  const int Count = pList->pfGetTaskCount();
  for (int Row = 0; Row < Count; Row++) {
    const QString Name = pList->pfGetTaskRowName(Row);
    const U64 Id = pList->pfGetTaskRowId(Row);
    // The text shows the name and the id in parentheses, while the item data holds the bare name.
    // An address size of 4 asks for 8 hex digits, as in "Idle (20000400)". GetBreakpoint relies on
    // the parentheses to cut the id off again.
    const QString Text =
        Name + QLatin1Char(' ') +
        StrConv::AddParens(StrConv::HexToStr(Id, 2 * Core::Info.CodeAddrSize, true, false, false));
    if (Id == Active) {
      pComboBoxTaskFilter->addItem(GetPixmap(QStringLiteral("arrow-pc.png")), Text, Name);
    } else {
      pComboBoxTaskFilter->addItem(Text, Name);
    }
  }
}

// Entry 0 is BP_TYPE_ANY, which SetBreakpoint falls back to, so that name has to stay first in
// _asTypeNames.
void CBreakpointDialog::_FillTypeList() {
  pComboBoxType->clear();
  for (const char* s : _asTypeNames)
    pComboBoxType->addItem(QString::fromUtf8(CONST_GetDisplayText(s)));
}

void CBreakpointDialog::SetBreakpoint(const CBreakpoint& BP) {
  pGroupBox->setTitle(BP.IsDerived ? QStringLiteral("Derived Breakpoint")
                                   : QStringLiteral("Breakpoint"));
  pLabelLocation->setText(BP.GetLocationText());
  // A condition already in the list is selected and any other is put into the edit field. The
  // comparison respects case, since expressions differing in case may name different symbols.
  const int Cond =
      pComboBoxExpression->findText(BP.Condition, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Cond >= 0) {
    pComboBoxExpression->setCurrentIndex(Cond);
  } else {
    pComboBoxExpression->setEditText(BP.Condition);
  }
  const int Type = pComboBoxType->findText(_TypeText(BP.PermittedImpl),
                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A type the box does not offer selects entry 0, the "any" type.
  pComboBoxType->setCurrentIndex(Type >= 0 ? Type : 0);
  // Any state other than disabled shows as enabled, so a record in state BP_STATE_OFF comes back
  // from GetBreakpoint as BP_STATE_ON.
  pCheckBoxEnabled->setChecked(BP.State != BP_STATE_DISABLED);
  // Both calls are needed: Qt ignores unchecking the checked button of an exclusive pair, so going
  // back to "when true" works by checking the other button.
  pRadioButtonTriggerWhenChanged->setChecked(BP.TriggerOnChange);
  pRadioButtonTriggerWhenTrue->setChecked(!BP.TriggerOnChange);
  pLineEditSkipCount->setText(StrConv::I32ToStr(BP.SkipCount, true));
  pCheckBoxReloadSkip->setChecked(BP.ReloadSkip);
  // The search compares the entries' data, the bare task names, and not the texts with their ids.
  // An empty TaskName finds "none"; a task that is not listed now is kept as edit text.
  const int Task = pComboBoxTaskFilter->findData(BP.TaskName, BPDLG_ROLE_TASK,
                                                 Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Task >= 0) {
    pComboBoxTaskFilter->setCurrentIndex(Task);
  } else {
    pComboBoxTaskFilter->setEditText(BP.TaskName);
  }
  // An empty text leaves its line edit as it is. One non-empty text is enough to check the group
  // below.
  if (!BP.ConsoleMsg.isEmpty()) pLineEditConsoleText->setText(BP.ConsoleMsg);
  if (!BP.PopupMsg.isEmpty()) pLineEditMsgBoxText->setText(BP.PopupMsg);
  if (!BP.ScriptCallback.isEmpty()) pLineEditScriptCallback->setText(BP.ScriptCallback);
  pGroupBoxExtraActions->setChecked(!BP.ConsoleMsg.isEmpty() || !BP.PopupMsg.isEmpty() ||
                                    !BP.ScriptCallback.isEmpty());
  // GetBreakpoint takes Addr and Loc from this copy, as the form shows the location but cannot
  // edit it.
  _BP = BP;
  _SetExtraActionsExpanded(pGroupBoxExtraActions->isChecked());
}

// Starts from a default record and sets the fields the form covers, plus the location. Anything
// else in the kept record, such as IsDerived, is not carried over.
CBreakpoint CBreakpointDialog::GetBreakpoint() const {
  CBreakpoint b;
  b.Condition = pComboBoxExpression->currentText();
  b.TriggerOnChange = pRadioButtonTriggerWhenChanged->isChecked();
  b.SkipCount = _ReadSkipCount(pLineEditSkipCount->text());
  b.ReloadSkip = pCheckBoxReloadSkip->isChecked();
  // Reduces an entry's text to the name: "Idle (20000400)" loses the parenthesised part, and
  // simplified() drops the blank left behind. Typed names take the same path, so a name containing
  // parentheses loses that part too.
  b.TaskName = StrConv::RemoveDelimited(pComboBoxTaskFilter->currentText(), QStringLiteral("()"))
                   .simplified();
  // "none" in any case means no filter, which the record expresses as an empty name.
  if (b.TaskName.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) b.TaskName.clear();
  // With the group unchecked the three texts stay empty in the record, although the line edits
  // still hold them.
  if (pGroupBoxExtraActions->isChecked()) {
    b.ConsoleMsg = pLineEditConsoleText->text();
    b.PopupMsg = pLineEditMsgBoxText->text();
    b.ScriptCallback = pLineEditScriptCallback->text();
  }
  b.Addr = _BP.Addr;
  b.Loc = _BP.Loc;
  b.State = pCheckBoxEnabled->isChecked() ? BP_STATE_ON : BP_STATE_DISABLED;
  const QByteArray Type = pComboBoxType->currentText().toUtf8();
  // The displayed text is turned back into its constant. A result that is negative as 16 bits
  // counts as no valid type and becomes BP_TYPE_ANY.
  const I16 Value = (I16)CONST_GetValue(Type.constData());
  b.PermittedImpl = Value < 0 ? (I32)BP_TYPE_ANY : (I32)Value;
  return b;
}

void CBreakpointDialog::_SetExtraActionsExpanded(bool Expanded) {
  pGroupBoxExtraActions->setFlat(!Expanded);
  pFrameConsole->setVisible(Expanded);
  pFrameScript->setVisible(Expanded);
  if (Expanded) {
    // Collapsing fixes the minimum and maximum height, so both have to be released here or the box
    // would stay at its collapsed height.
    pGroupBoxExtraActions->setMinimumSize(0, 0);
    pGroupBoxExtraActions->setMaximumSize(BPDLG_MAX_SIZE, BPDLG_MAX_SIZE);
  } else {
    // Leaves room for about the title line, measured by the height of a check box: a hint of 20
    // pixels gives 21.
    pGroupBoxExtraActions->setFixedHeight((int)(1.05 * pCheckBoxEnabled->sizeHint().height()));
  }
}

void CBreakpointDialog::OnCheckBoxExtraActionsStateChanged() {
  // Starting a running timer begins its interval anew, so quick clicks end in one re-layout, 100
  // ms after the last.
  _pSizeUpdateTimer->start();
}

void CBreakpointDialog::OnCheckBoxEnabledStateChanged() {}

void CBreakpointDialog::OnSizeUpdateTimerTimeout() {
  // Reads the check mark at the timeout and not at the click, so after several clicks the final
  // state applies.
  _SetExtraActionsExpanded(pGroupBoxExtraActions->isChecked());
  adjustSize();
  // Restores the fixed width that adjustSize may have changed. The height of 10 is a request for
  // the minimum, which the layout raises to what the visible rows need.
  resize(BPDLG_WIDTH, 10);
  repaint();
}

void CBreakpointDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  CenterOnParent(this);
}

// Saves before the base class closes the dialog. Cancel goes through reject and leaves the stored
// settings alone.
void CBreakpointDialog::accept() {
  _SaveSettings();
  CDialog::accept();
}

void CBreakpointDialog::_SaveSettings() {
  // The current expression goes first, and removeDuplicates keeps the first occurrence, so reuse
  // moves an expression to the front: "x>1" with a list of "a", "x>1" is stored as "x>1", "a".
  QStringList Recent = {pComboBoxExpression->currentText()};
  for (int i = 0; i < pComboBoxExpression->count(); i++)
    Recent << pComboBoxExpression->itemText(i);
  Recent.removeDuplicates();
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("RecentExpressionsList"), Recent);
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("DoTriggerOnChange"),
                        pRadioButtonTriggerWhenChanged->isChecked());
  // Stored as typed, separators included, and not as the number _ReadSkipCount would make of it.
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("SkipCount"), pLineEditSkipCount->text());
  // The value stored is the entry's data, which is the task name, or an empty string for "none".
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("FilterTaskID"),
                        pComboBoxTaskFilter->currentData(BPDLG_ROLE_TASK));
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("ExtraActionMsgBoxText"),
                        pLineEditMsgBoxText->text());
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("ExtraActionConsoleText"),
                        pLineEditConsoleText->text());
  AppSettings::SetValue(_SettingsGroup, QStringLiteral("ScriptCallback"),
                        pLineEditScriptCallback->text());
}
