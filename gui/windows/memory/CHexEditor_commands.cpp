// The hex editor's action table, tool bar and the commands that change what it shows.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/icons.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

namespace {

// Builds the hex editor's actions and tool bar from static tables and carries out the commands
// that change the view. Each table row becomes one QAction stored under its id, and the tool bar
// and the slots fetch it by that id, so the actions have to exist before the bar is built. The
// slots shown here for those actions first ask IsEditorEnabled, then change item width, access
// width, address or refresh rate. Go To and periodic refresh take their text from a string list in
// the action's data, or else from a dialog. A refresh text selects an item of the refresh box, and
// that index change sets the timer.
enum ACTION_KIND : U8 { PLAIN, CHECKABLE, CHECKED };

// One row of the action table.
struct ACTION_ROW {
  // Decides where the action is stored, so a row's place in the table affects only the order in
  // which actions are added to the widget.
  HEXEDIT_ACTION Id;     // index in the form's action list
  const char* sName;     // object name
  const char* sText;     // text
  const char* sToolTip;  // tool tip; null: the text
  const char* sStatus;   // status tip; null: the tool tip
  const char* sShortcut; // key sequence; null: none
  const char* sIcon;     // icon file; null: none
  ACTION_KIND Kind;      // plain, checkable, or checkable and checked at start
};

// The action table, in the order of HEXEDIT_ACTION_IDS.
// clang-format off
const ACTION_ROW _aActions[] = {
  {HEXEDIT_ACT_VIEW1, "pActionMemoryView1ByteItems", "Display &1 Byte Items", "Display 1 Byte Items", nullptr, "Ctrl+1", "notification-counter.png", CHECKED},
  {HEXEDIT_ACT_VIEW2, "pActionMemoryView2ByteItems", "Display &2 Byte Items", "Display 2 Byte Items", nullptr, "Ctrl+2", "notification-counter-02.png", CHECKABLE},
  {HEXEDIT_ACT_VIEW4, "pActionMemoryView4ByteItems", "Display &4 Byte Items", "Display 4 Byte Items", nullptr, "Ctrl+3", "notification-counter-04.png", CHECKABLE},
  {HEXEDIT_ACT_VIEW8, "pActionMemoryView8ByteItems", "Display &8 Byte Items", "Display 8 Byte Items", nullptr, "Ctrl+4", "notification-counter-08.png", CHECKABLE},
  {HEXEDIT_ACT_ACCESS1, "pActionMemoryAccess1ByteItems", "Access 1 Byte Items", nullptr, nullptr, nullptr, "notification-counter-blue.png", CHECKED},
  {HEXEDIT_ACT_ACCESS2, "pActionMemoryAccess2ByteItems", "Access 2 Byte Items", nullptr, nullptr, nullptr, "notification-counter-02-blue.png", CHECKABLE},
  {HEXEDIT_ACT_ACCESS4, "pActionMemoryAccess4ByteItems", "Access 4 Byte Items", nullptr, nullptr, nullptr, "notification-counter-04-blue.png", CHECKABLE},
  {HEXEDIT_ACT_ACCESS8, "pActionMemoryAccess8ByteItems", "Access 8 Byte Items", nullptr, nullptr, nullptr, "notification-counter-08-blue.png", CHECKABLE},
  {HEXEDIT_ACT_ACCESS_AUTO, "pActionMemoryAccessWidthAuto", "Automatic Access Width", nullptr, nullptr, nullptr, "notification-counter-0-blue.png", CHECKABLE},
  {HEXEDIT_ACT_FILL, "pActionMemoryFill", "&Fill...", "Fill Memory Area", nullptr, "Ctrl+I", "document--pencil.png", PLAIN},
  {HEXEDIT_ACT_LOAD, "pActionMemoryLoad", "&Load...", "Load Memory Data from File", nullptr, "Ctrl+L", "drive-upload.png", PLAIN},
  {HEXEDIT_ACT_SAVE, "pActionMemorySave", "Sav&e...", "Save Memory Data to File", nullptr, "Ctrl+E", "drive-download.png", PLAIN},
  {HEXEDIT_ACT_GOTO, "pActionMemoryGoto", "&Go To...", "Go To Memory Location", nullptr, "Ctrl+G", "go-to.png", PLAIN},
  {HEXEDIT_ACT_AUTO_REFRESH, "pActionMemoryAutoRefresh", "Periodic &Refresh...", "Set Auto Refresh Interval", nullptr, "Ctrl+R", "clock-select.png", PLAIN},
  {HEXEDIT_ACT_SHOW_TOOLBAR, "pActionMemoryShowToolbar", "&Toolbar", "Show/Hide Toolbar", "Toggles the Memory Window Toolbar", nullptr, nullptr, CHECKABLE},
  {HEXEDIT_ACT_COPY, "pActionMemoryCopy", "&Copy", "Copy", nullptr, "Ctrl+C", nullptr, PLAIN},
  {HEXEDIT_ACT_PASTE, "pActionMemoryPaste", "&Paste", "Paste", nullptr, "Ctrl+V", nullptr, PLAIN},
  {HEXEDIT_ACT_COPY_TEXT, "pActionMemoryCopyText", "Copy &Text", "Copy Text", "Copy As Text", nullptr, nullptr, PLAIN},
  {HEXEDIT_ACT_COPY_HEX, "pActionMemoryCopyHex", "Copy &Hex", "Copy Hex", nullptr, nullptr, nullptr, PLAIN},
  {HEXEDIT_ACT_COPY_BINARY, "pActionMemoryCopyBinary", "Copy &Binary", "Copy Binary", "Copy Raw Binary Data", nullptr, nullptr, PLAIN},
  {HEXEDIT_ACT_COPY_INT_LIST, "pActionMemoryCopyIntList", "Copy Hex As C &Initializer", "Copy Hex as C &Initializer", "Copy As C Initializer", nullptr, nullptr, PLAIN},
  {HEXEDIT_ACT_GO_BACK, "pActionMemoryGoBack", "&Go Back", "Return to previous address", nullptr, "Alt+Left", "go-back.png", PLAIN},
  {HEXEDIT_ACT_SHOW_DATA, "pActionMemoryShowData", "&Show Data", "Show Data", nullptr, "Ctrl+T", "document-binary.png", PLAIN},
  {HEXEDIT_ACT_SHOW_DASM, "pActionMemoryShowDasm", "&Show Disassembly", "Show Disassembly", nullptr, "Ctrl+D", "document-block.png", PLAIN},
  {HEXEDIT_ACT_SHOW_SRC, "pActionMemoryShowSrc", "&Show Source", "Show Source", nullptr, "Ctrl+U", "document-attribute-c.png", PLAIN},
};
// clang-format on
static_assert(sizeof(_aActions) / sizeof(_aActions[0]) == HEXEDIT_NUM_ACTIONS,
              "one row per action");

// Periodic refresh intervals, in the refresh box's order; "off" last.
const struct {
  // Shown in the refresh box and the dialog with a leading blank; text comparisons therefore trim
  // both sides.
  const char* sName;
  // Milliseconds, ascending up to the last row. _AskRefreshInterval relies on that order to find
  // the nearest item, and 0 means no periodic refresh.
  int Ms;
} _aRefreshItems[] = {{"100 ms", 100}, {"200 ms", 200}, {"500 ms", 500}, {"1 s", 1000},
                      {"2 s", 2000},   {"5 s", 5000},   {"off", 0}};
// NUM_REFRESH_ITEMS - 1 serves as the index of "off", so a new interval has to be inserted before
// the last row.
const int NUM_REFRESH_ITEMS = (int)(sizeof(_aRefreshItems) / sizeof(_aRefreshItems[0]));

// The widths the display and the access actions select.
const struct {
  // Display and access rows share this table and are told apart by comparing the id with
  // HEXEDIT_ACT_VIEW8, which needs the display ids to come first in the enum.
  HEXEDIT_ACTION Action;
  // Bytes per item or per access. 0 occurs only in the automatic access row and matches the value
  // SetAccessWidth falls back to.
  int Width;
} _aWidthActions[] = {
    {HEXEDIT_ACT_VIEW1, 1},   {HEXEDIT_ACT_VIEW2, 2},   {HEXEDIT_ACT_VIEW4, 4},
    {HEXEDIT_ACT_VIEW8, 8},   {HEXEDIT_ACT_ACCESS1, 1}, {HEXEDIT_ACT_ACCESS2, 2},
    {HEXEDIT_ACT_ACCESS4, 4}, {HEXEDIT_ACT_ACCESS8, 8}, {HEXEDIT_ACT_ACCESS_AUTO, 0}};

// Looks the text up at the time of the call in the "HexEditor" context; without a matching
// translation Qt returns the source text.
QString _Tr(const char* sText) {
  return QCoreApplication::translate("HexEditor", sText);
}

} // namespace

//
// Actions and tool bar
//

void CHexEditor::_CreateActions() {
  // Two passes: first every row is turned into an action, then the triggered signals are
  // connected, because _Action can only deliver what the first pass has stored.
  for (const ACTION_ROW& r : _aActions) {
    auto* p = new QAction(_Tr(r.sText), this);
    p->setObjectName(QString::fromLatin1(r.sName));
    // The fallbacks chain: the "Access 1 Byte Items" row has neither tip, so its text serves as
    // tool tip and as status tip.
    const QString Tip = r.sToolTip ? _Tr(r.sToolTip) : _Tr(r.sText);
    p->setToolTip(Tip);
    p->setStatusTip(r.sStatus ? _Tr(r.sStatus) : Tip);
    if (r.sShortcut) p->setShortcut(QKeySequence(QString::fromLatin1(r.sShortcut)));
    // Copy reaches the whole window; the others the editor and its children.
    p->setShortcutContext(r.Id == HEXEDIT_ACT_COPY ? Qt::WindowShortcut
                                                   : Qt::WidgetWithChildrenShortcut);
    if (r.sIcon) p->setIcon(GetIcon(QString::fromLatin1(r.sIcon)));
    p->setCheckable(r.Kind != PLAIN);
    // setChecked emits toggled but not triggered, so setting a check mark from code does not run
    // the slots connected below.
    p->setChecked(r.Kind == CHECKED);
    // A shortcut limited to a widget works relative to the widgets its action was added to, so
    // without this call the key sequences would have no widget to act in.
    addAction(p);
    Form.apAction[r.Id] = p;
  }
  for (const auto& w : _aWidthActions) {
    // True for the four ids up to HEXEDIT_ACT_VIEW8; the remaining five rows go to the access
    // width slot.
    const bool Display = w.Action <= HEXEDIT_ACT_VIEW8;
    // The slots take no argument and drop the signal's checked flag; they recognise the action
    // that fired by comparing sender() with the table's actions.
    connect(_Action(w.Action), &QAction::triggered, this,
            Display ? &CHexEditor::OnActionDisplayFormatTriggered
                    : &CHexEditor::OnActionAccessWidthTriggered);
  }
  connect(_Action(HEXEDIT_ACT_SHOW_TOOLBAR), &QAction::triggered, this,
          &CHexEditor::OnActionShowToolbarTriggered);
  connect(_Action(HEXEDIT_ACT_GO_BACK), &QAction::triggered, this,
          &CHexEditor::OnActionGoBackTriggered);
  connect(_Action(HEXEDIT_ACT_SHOW_DATA), &QAction::triggered, this,
          &CHexEditor::OnActionShowDataTriggered);
  connect(_Action(HEXEDIT_ACT_SHOW_DASM), &QAction::triggered, this,
          &CHexEditor::OnActionShowDasmTriggered);
  connect(_Action(HEXEDIT_ACT_SHOW_SRC), &QAction::triggered, this,
          &CHexEditor::OnActionShowSrcTriggered);
  // These slots share one signature, which lets a single loop connect them. A new command of this
  // kind needs a row here as well as one in the action table.
  const struct {
    HEXEDIT_ACTION Id;
    void (CHexEditor::*pfSlot)();
  } aFileActions[] = {
      {HEXEDIT_ACT_COPY, &CHexEditor::OnActionCopyTriggered},
      {HEXEDIT_ACT_COPY_HEX, &CHexEditor::OnActionCopyHexTriggered},
      {HEXEDIT_ACT_COPY_TEXT, &CHexEditor::OnActionCopyTextTriggered},
      {HEXEDIT_ACT_COPY_BINARY, &CHexEditor::OnActionCopyBinaryTriggered},
      {HEXEDIT_ACT_COPY_INT_LIST, &CHexEditor::OnActionCopyIntListTriggered},
      {HEXEDIT_ACT_PASTE, &CHexEditor::OnActionPasteTriggered},
      {HEXEDIT_ACT_LOAD, &CHexEditor::OnActionLoadTriggered},
      {HEXEDIT_ACT_SAVE, &CHexEditor::OnActionSaveTriggered},
      {HEXEDIT_ACT_FILL, &CHexEditor::OnActionFillTriggered},
      {HEXEDIT_ACT_GOTO, &CHexEditor::OnActionGotoTriggered},
      {HEXEDIT_ACT_AUTO_REFRESH, &CHexEditor::OnActionAutoRefreshTriggered},
  };
  for (const auto& a : aFileActions)
    connect(_Action(a.Id), &QAction::triggered, this, a.pfSlot);
}

// The order of the steps matters: Go Back is added first because the address box is inserted in
// front of the first action, the refresh controls are appended after the other buttons, and the
// tab order is set once everything is in place.
void CHexEditor::_CreateToolBar() {
  Form.pToolBar = new QToolBar(this);
  Form.pToolBar->setObjectName(QStringLiteral("pToolBar"));
  Form.pToolBar->addAction(_Action(HEXEDIT_ACT_GO_BACK));
  Form.pToolBar->addSeparator();
  for (HEXEDIT_ACTION a :
       {HEXEDIT_ACT_VIEW1, HEXEDIT_ACT_VIEW2, HEXEDIT_ACT_VIEW4, HEXEDIT_ACT_VIEW8,
        HEXEDIT_ACT_ACCESS1, HEXEDIT_ACT_ACCESS2, HEXEDIT_ACT_ACCESS4, HEXEDIT_ACT_ACCESS8,
        HEXEDIT_ACT_ACCESS_AUTO, HEXEDIT_ACT_FILL, HEXEDIT_ACT_LOAD, HEXEDIT_ACT_SAVE}) {
    Form.pToolBar->addAction(_Action(a));
  }
  addToolBar(Form.pToolBar);
  _CreateAddrBox();
  _CreateRefreshControls();
  _SetToolbarTabOrder();
  Form.pToolBar->installEventFilter(this);
  // lineEdit() exists only for an editable combo box, so this relies on _CreateAddrBox having made
  // the box editable.
  Form.pAddrBox->lineEdit()->installEventFilter(this);
  Form.pAddrBox->lineEdit()->setAcceptDrops(true);
  Form.pRefreshBox->installEventFilter(this);
  // The bar's extension button also opens the whole context menu.
  auto* pChevron = Form.pToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  // The button belongs to Qt's own tool bar implementation and is found by its internal object
  // name, so the code has to cope with not finding it.
  if (pChevron != nullptr) {
    connect(pChevron, &QToolButton::clicked, this, &CHexEditor::OnToolbarChevronClicked);
  }
}

void CHexEditor::_CreateAddrBox() {
  Form.pAddrBox = new QComboBox(this);
  Form.pAddrBox->setObjectName(QStringLiteral("AddrBox"));
  // Has to come before the connect to lineEdit() below, since a combo box that is not editable
  // returns null there.
  Form.pAddrBox->setEditable(true);
  Form.pAddrBox->setFrame(false);
  Form.pAddrBox->setMinimumContentsLength(7);
  // Keeps the combo box from storing typed text by itself; Go To adds its entries explicitly
  // through AddAddrBoxItem.
  Form.pAddrBox->setInsertPolicy(QComboBox::NoInsert);
  Form.pAddrBox->setDuplicatesEnabled(false);
  // Enter in the line edit and picking a list entry both end in the same slot.
  connect(Form.pAddrBox->lineEdit(), &QLineEdit::returnPressed, this,
          &CHexEditor::OnAddrBoxEditingFinished);
  connect(Form.pAddrBox, &QComboBox::activated, this, &CHexEditor::OnAddrBoxEditingFinished);
  // first() must not be called on an empty list. On an empty bar the box exists as a child of the
  // editor but is not placed.
  if (Form.pToolBar->actions().isEmpty()) return;
  // Each goes in front of the first action, so the last inserted stands first.
  QAction* pFirst = Form.pToolBar->actions().first();
  // With Go Back as the first action, the three inserts leave the bar reading: label, address box,
  // blank, Go Back.
  QAction* pBlank = Form.pToolBar->insertWidget(pFirst, new QLabel(QStringLiteral(" "), this));
  QAction* pBox = Form.pToolBar->insertWidget(pBlank, Form.pAddrBox);
  Form.pToolBar->insertWidget(pBox, new QLabel(QStringLiteral(" Go To:  "), this));
}

void CHexEditor::_CreateRefreshControls() {
  Form.pRefreshBox = new QComboBox(this);
  Form.pRefreshBox->setObjectName(QStringLiteral("RefreshBox"));
  Form.pRefreshBox->setEditable(false);
  Form.pRefreshBox->setFrame(false);
  for (int i = 0; i < NUM_REFRESH_ITEMS; ++i) {
    // The interval travels as item data, so the change slot reads it back with currentData and
    // does not parse the text.
    Form.pRefreshBox->addItem(QStringLiteral(" ") + QString::fromLatin1(_aRefreshItems[i].sName),
                              _aRefreshItems[i].Ms);
  }
  // Adding the first item to an empty box already makes it current. Choosing "off" here, before
  // the signal is connected, keeps both changes from touching the timer.
  Form.pRefreshBox->setCurrentIndex(NUM_REFRESH_ITEMS - 1);
  Form.pRefreshLabel = new QLabel(QStringLiteral(" Periodic Refresh: "), this);
  // addWidget returns the action that wraps the widget, and the name goes to that action.
  // SetRefreshControlsVisible later shows and hides these actions.
  Form.pToolBar->addWidget(Form.pRefreshLabel)->setObjectName(QStringLiteral("RefreshLabel"));
  Form.pToolBar->addWidget(Form.pRefreshBox)->setObjectName(QStringLiteral("RefreshBoxAction"));
  connect(Form.pRefreshBox, &QComboBox::currentIndexChanged, this,
          &CHexEditor::OnComboBoxRefreshRateIndexChanged);
}

// Walks the bar from first to last action and links each focusable widget to the one before it, so
// Tab follows the order on screen.
void CHexEditor::_SetToolbarTabOrder() {
  QWidget* pPrev = nullptr;
  for (QAction* a : Form.pToolBar->actions()) {
    QWidget* w = Form.pToolBar->widgetForAction(a);
    // Labels take no input and are left out of the chain; the widgets on either side of them are
    // linked directly.
    if (w == nullptr || qobject_cast<QLabel*>(w) != nullptr) continue;
    w->setFocusPolicy(Qt::TabFocus);
    if (pPrev != nullptr) setTabOrder(pPrev, w);
    pPrev = w;
  }
}

//
// Commands
//

void CHexEditor::OnActionDisplayFormatTriggered() {
  if (!IsEditorEnabled()) return;
  // sender() is meaningful only while a signal is being delivered. Called in any other way, the
  // loop matches nothing and only the format update below runs.
  for (const auto& w : _aWidthActions) {
    if (sender() == _Action(w.Action)) SetBytesPerItem(w.Width);
  }
  OnItemFormatChanged();
}

void CHexEditor::OnActionAccessWidthTriggered() {
  if (!IsEditorEnabled()) return;
  for (const auto& w : _aWidthActions) {
    if (w.Action > HEXEDIT_ACT_VIEW8 && sender() == _Action(w.Action)) SetAccessWidth((U8)w.Width);
  }
}

// Takes any value and reduces it to 1, 2, 4, 8 or 0. A width of 3, for example, becomes 0 and ends
// with the automatic action checked.
void CHexEditor::SetAccessWidth(U8 Width) {
  if (Width != 1 && Width != 2 && Width != 4 && Width != 8) Width = 0;
  AccessWidth = Width;
  for (const auto& w : _aWidthActions) {
    // Display and access rows share widths: for Width 2 both HEXEDIT_ACT_VIEW2 and
    // HEXEDIT_ACT_ACCESS2 match. The id test keeps the display check marks untouched and leaves
    // exactly one access action checked.
    if (w.Action > HEXEDIT_ACT_VIEW8) _Action(w.Action)->setChecked(w.Width == Width);
  }
  // The flag is raised for this one Relayout call and dropped straight afterwards, so later
  // layouts do not inherit it.
  BypassCache = 1;
  Relayout();
  BypassCache = 0;
}

void CHexEditor::OnActionGoBackTriggered() {
  if (!IsEditorEnabled()) return;
  if (!History.empty()) {
    // Copied before pop_back, which destroys the element. The action states are updated after the
    // pop so that they see the shortened history.
    const U64 Addr = History.back();
    History.pop_back();
    MoveView(Addr, false);
    UpdateActionStates();
  }
  Form.pToolBar->update();
}

void CHexEditor::OnActionShowDataTriggered() {
  if (!IsEditorEnabled()) return;
  bool Valid = false;
  // The item under the cursor is read as a pointer, with the current item width as its size. If it
  // cannot be read, the view stays where it is.
  const U64 Value = GetItemValue(_CursorItemAddress(), BytesPerItem, &Valid);
  if (Valid) MoveView(Value, true);
}

void CHexEditor::OnActionShowSrcTriggered() {
  if (!IsEditorEnabled()) return;
  bool Valid = false;
  const U64 Value = GetItemValue(_CursorItemAddress(), BytesPerItem, &Valid);
  // Unlike Show Data, the callback is also called when the item has no valid value; it then
  // receives address 0.
  if (Callbacks.pfShowSource) Callbacks.pfShowSource(Valid ? Value : 0);
}

void CHexEditor::OnActionShowDasmTriggered() {
  if (!IsEditorEnabled()) return;
  bool Valid = false;
  const U64 Value = GetItemValue(_CursorItemAddress(), BytesPerItem, &Valid);
  if (Callbacks.pfShowDisassembly) Callbacks.pfShowDisassembly(Valid ? Value : 0);
}

void CHexEditor::OnActionShowToolbarTriggered() {
  if (!IsEditorEnabled()) return;
  // A checkable action flips its state before triggered is emitted, so isChecked() already holds
  // the state the user asked for.
  SetToolbarVisible(_Action(HEXEDIT_ACT_SHOW_TOOLBAR)->isChecked());
}

void CHexEditor::OnComboBoxRefreshRateIndexChanged() {
  // While the box is hidden a change of its index does not reach the timer;
  // SetRefreshControlsVisible stops the timer itself for that reason.
  if (Form.pRefreshBox->isHidden()) return;
  const int Ms = Form.pRefreshBox->currentData().toInt();
  SetRefreshInterval(Ms);
  // After an interval is picked the keyboard goes back to the hex text; after "off" the focus is
  // left alone.
  if (Ms != 0) Form.pTextEditor->setFocus();
}

// Keeps the interval in the timer itself, where _AskRefreshInterval reads it back; 0 or a negative
// value means off.
void CHexEditor::SetRefreshInterval(int Ms) {
  if (Ms > 0) {
    AutoUpdateTimer.setInterval(Ms);
    // With the target halted only the interval is stored and the timer is not started here.
    if (TargetRunning) AutoUpdateTimer.start();
  } else {
    AutoUpdateTimer.setInterval(0);
    // Needed besides the zero interval: a running QTimer with interval 0 fires on each pass of the
    // event loop.
    AutoUpdateTimer.stop();
  }
  UpdateTitle();
}

void CHexEditor::SetRefreshRateText(const QString& Text) {
  // An empty text leaves the current rate as it is and does not mean "off".
  if (Text.isEmpty()) return;
  // The items carry a leading blank; a script's "500 ms" names the same item.
  const QString Wanted = Text.trimmed();
  // Starts at the last item, so a text that matches nothing, such as "300 ms", selects "off".
  int i = Form.pRefreshBox->count() - 1;
  for (int k = 0; k < Form.pRefreshBox->count(); ++k) {
    if (Form.pRefreshBox->itemText(k).trimmed() == Wanted) i = k;
  }
  // The box emits its signal only if the index really changes. That signal leads to
  // OnComboBoxRefreshRateIndexChanged and from there to SetRefreshInterval.
  Form.pRefreshBox->setCurrentIndex(i);
}

void CHexEditor::SetRefreshControlsVisible(bool Visible) {
  for (QAction* a : Form.pToolBar->actions()) {
    QWidget* w = Form.pToolBar->widgetForAction(a);
    // A widget placed on a QToolBar is shown and hidden through its action; calling setVisible on
    // the widget itself would not hold.
    if (w == Form.pRefreshLabel || w == Form.pRefreshBox) a->setVisible(Visible);
  }
  // Hiding the controls also ends the refresh, so it cannot go on without a visible control.
  // Showing them leaves the timer alone.
  if (!Visible) {
    AutoUpdateTimer.setInterval(0);
    AutoUpdateTimer.stop();
    UpdateTitle();
  }
}

//
// Go To, periodic refresh by dialog, memory zones
//

namespace {

const char _sGoToLabel[] =
    "Address:      \t e.g. 0x20000000\nAddress Range:\t e.g. 0x20000000,1024\nSymbol:       \t "
    "e.g. main\nRegister:     \t e.g. R13\nExpression:   \t e.g. (MyStruct*)0x100";

// A command's argument in its action's data: true with the one text, or with an empty text
// when there is no argument list; false for a list of another length.
bool _ActionArgument(const QAction* pAction, QString* pText, bool* pHasArgument) {
  const QVariant Data = pAction->data();
  *pHasArgument = Data.typeId() == QMetaType::QStringList;
  // The text is not written on this path; the callers pass a fresh, empty string.
  if (!*pHasArgument) return true;
  const QStringList Args = Data.toStringList();
  // With none or several arguments the command is dropped by its caller, and no dialog opens.
  if (Args.size() != 1) return false;
  *pText = Args[0];
  return true;
}

} // namespace

QString CHexEditor::_AskGoToText() {
  QString Proposal = LastInputText;
  bool Valid = false;
  const U64 Value = GetItemValue(_CursorItemAddress(), BytesPerItem, &Valid);
  // A readable item under the cursor takes precedence over the last text entered, which is
  // proposed only when there is no such value.
  if (Valid) {
    const HEXEDIT_SHARED& S = _HexShared();
    char ac[24];
    // Two hex digits per address byte: a width of 4 prints 0x20000000 with its leading zeros kept.
    // Eight-byte items can exceed a narrower address space, so 0x120000000 is masked with
    // 0xFFFFFFFF to 0x20000000. The longest result, 0x and 16 digits, fits the buffer.
    snprintf(ac, sizeof(ac), "0x%0*llX", (int)(2 * S.AddrWidth),
             (unsigned long long)(S.AddrWidth < 8 ? Value & S.MaxAddr : Value));
    Proposal = QString::fromLatin1(ac);
  }
  CInputDialog Dialog(this);
  Dialog.setWindowTitle(QStringLiteral("Go To"));
  Dialog.setWindowIcon(_Action(HEXEDIT_ACT_GOTO)->icon());
  Dialog.pLabel->setText(QString::fromLatin1(_sGoToLabel));
  Dialog.pLineEdit->setText(Proposal);
  return Dialog.GetText();
}

void CHexEditor::OnActionGotoTriggered() {
  if (!IsEditorEnabled()) return;
  QString Text;
  bool HasArgument = false;
  if (!_ActionArgument(_Action(HEXEDIT_ACT_GOTO), &Text, &HasArgument)) return;
  if (!HasArgument) {
    Text = _AskGoToText();
    // Only text typed in the dialog is remembered as the next proposal; an argument from the
    // action's data is not, and an empty answer keeps the old one.
    if (!Text.isEmpty()) LastInputText = Text;
  }
  if (Text.isEmpty()) return;
  // The text is passed to the address box before it is resolved, whatever comes of the move.
  AddAddrBoxItem(Text);
  _GoToAddressText(Text);
}

QString CHexEditor::_AskRefreshInterval() {
  CInputDialog Dialog(this);
  Dialog.SetTitleFromActionText(_Action(HEXEDIT_ACT_AUTO_REFRESH)->text());
  Dialog.setWindowIcon(_Action(HEXEDIT_ACT_AUTO_REFRESH)->icon());
  Dialog.pLabel->setText(QStringLiteral("Interval"));
  Dialog.pComboBox->clear();
  // Copied in the box's order, so an index into _aRefreshItems is valid for the dialog too.
  for (int i = 0; i < Form.pRefreshBox->count(); ++i)
    Dialog.pComboBox->addItem(Form.pRefreshBox->itemText(i));
  // The running interval's item: the first whose interval is not below it; "off" for 0.
  const int Ms = AutoUpdateTimer.interval();
  int Proposed = NUM_REFRESH_ITEMS - 1;
  for (int i = 0; Ms > 0 && i < NUM_REFRESH_ITEMS - 1; ++i) {
    // An interval of 300 passes over 100 and 200 and stops at index 2, "500 ms". Above 5000
    // nothing matches and the proposal stays "off".
    if (Ms <= _aRefreshItems[i].Ms) {
      Proposed = i;
      break;
    }
  }
  Dialog.pComboBox->setCurrentIndex(Proposed);
  return Dialog.GetItem();
}

void CHexEditor::OnActionAutoRefreshTriggered() {
  if (!IsEditorEnabled()) return;
  QString Text;
  bool HasArgument = false;
  if (!_ActionArgument(_Action(HEXEDIT_ACT_AUTO_REFRESH), &Text, &HasArgument)) return;
  if (!HasArgument) Text = _AskRefreshInterval();
  SetRefreshRateText(Text);
}

void CHexEditor::_AddMemZoneMenu(QMenu* pMenu) {
  // Both the callback and the menu are optional; without either no submenu is added.
  if (Callbacks.pfGetMemZoneNames == nullptr || pMenu == nullptr) return;
  char acNames[HEXEDIT_ZONE_NAMES_SIZE] = {};
  const int n = Callbacks.pfGetMemZoneNames(acNames, (int)sizeof(acNames));
  if (n <= 0) return;
  // Ends the text inside the buffer even if the callback has filled it to the last byte.
  acNames[sizeof(acNames) - 1] = '\0';
  const QStringList Names = QString::fromLatin1(acNames).split(QLatin1Char(','));
  QMenu* pZones = pMenu->addMenu(QStringLiteral("Memory &Zone"));
  pZones->setObjectName(QStringLiteral("MemZoneMenu"));
  const QString Current = QString::fromLatin1(acMemZone);
  for (int i = 0; i < n; ++i) {
    // value() returns an empty string past the end of the list, so a count larger than the number
    // of names cannot index out of range.
    const QString Name = Names.value(i);
    QAction* pAction = pZones->addAction(QStringLiteral(" ") + Name);
    pAction->setCheckable(true);
    // An empty zone name stands for the default, and the first entry is then shown as the current
    // one.
    pAction->setChecked(Name == Current || (Current.isEmpty() && i == 0));
  }
  // Connected to the submenu, not to pMenu, so actions elsewhere in the context menu do not arrive
  // as zone names.
  connect(pZones, &QMenu::triggered, this, &CHexEditor::OnMemZoneMenuActionTriggered);
}

void CHexEditor::OnMemZoneMenuActionTriggered(QAction* pAction) {
  if (pAction == nullptr) return;
  // Removes the blank that _AddMemZoneMenu puts in front of each name.
  const QString Name = pAction->text().trimmed();
  memset(acMemZone, 0, sizeof(acMemZone));
  // "Default" in any letter case is stored as an empty name; other names are copied as they are.
  if (Name.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) {
    // One byte less than the buffer, so the zeros from memset still terminate the longest name.
    const QByteArray Bytes = Name.toLatin1().left(HEXEDIT_ZONE_SIZE - 1);
    memcpy(acMemZone, Bytes.constData(), (size_t)Bytes.size());
  }
  // The same addresses now refer to another zone, so marks and lines from the old one are
  // discarded before the layout is built again.
  ClearChangeMarks();
  InvalidateAllLines();
  RepaintAll();
  Relayout();
  UpdateTitle();
}
