// The window base: form, device events and the halt rule, empty frame, focus and activation,
// names, scrolling and the standard actions.
#include "gui/framework/CWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QDate>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/devsession.h"
#include "device/targettogui.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CWindow_priv.h"
#include "gui/framework/actionrow.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/sharedact.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Compares up to the end of the prefix. A shorter s fails at its own terminating zero, so nothing
// beyond it is read: "Window.Clear" against "Window.Clear " differs at index 12, zero against
// blank. It is constexpr because the static_asserts below call it.
constexpr bool _StartsWith(const char* s, const char* sPrefix) {
  for (; *sPrefix != 0; s++, sPrefix++) {
    if (*s != *sPrefix) return false;
  }
  return true;
}

// The commands the window's actions run.
enum : int {
  // Enumerators need constant expressions, so these ids are fixed at compile time. The asserts
  // below tie each one to the prototype that the action table holds under that id.
  ACTION_ID_WINDOW_SET_DISPLAY_FORMAT = ACTION_ID("Window.SetDisplayFormat"),
  ACTION_ID_WINDOW_CLEAR = ACTION_ID("Window.Clear"),
  ACTION_ID_WINDOW_EXPORT = ACTION_ID("Window.Export"),
};
// The blank after the name is part of the test: it ends the name, so a prototype of a longer name
// that merely begins alike does not pass.
static_assert(_StartsWith(ACTION_GetTablePrototype(ACTION_ID_WINDOW_SET_DISPLAY_FORMAT),
                          "Window.SetDisplayFormat "),
              "action id of Window.SetDisplayFormat");
static_assert(_StartsWith(ACTION_GetTablePrototype(ACTION_ID_WINDOW_CLEAR), "Window.Clear "),
              "action id of Window.Clear");
// This prototype continues with a parenthesis instead of a blank, which ends the name just as
// well.
static_assert(_StartsWith(ACTION_GetTablePrototype(ACTION_ID_WINDOW_EXPORT), "Window.Export("),
              "action id of Window.Export");

// Old window names, accepted wherever a window is named; searched in this order.
struct ALIAS {
  const char* sAlias; // old name
  const char* sName;  // window name
};
// Compared exactly and case-sensitively. ResolveAliasName takes the first row whose left side
// matches and does not look the result up again, so the right side must be a current name and not
// another alias. One name may have several rows: "Break & Tracepoints" has five, and GetAliasNames
// returns them together.
const ALIAS _aAlias[] = {
    {"Threads", "Tasks"},
    {"Registers", "Registers 1"},
    {"Watched Data", "Watched Data 1"},
    {"Memory Content", "Memory"},
    {"Memory Content1", "Memory 1"},
    {"Memory Content2", "Memory 2"},
    {"Memory Content3", "Memory 3"},
    {"Memory Content4", "Memory 4"},
    {"Memory1", "Memory 1"},
    {"Memory2", "Memory 2"},
    {"Memory3", "Memory 3"},
    {"Memory4", "Memory 4"},
    {"Data Breakpoints", "Break & Tracepoints"},
    {"Breakpoints", "Break & Tracepoints"},
    {"Breakpoints on Data", "Break & Tracepoints"},
    {"Tracepoints", "Break & Tracepoints"},
    {"Breakpoints/Tracepoints", "Break & Tracepoints"},
    {"Data Graph", "Data Sampling"},
    {"Power Graph", "Power Sampling"},
};
// Adding or removing a row breaks the build until this count is changed too.
static_assert(sizeof(_aAlias) / sizeof(_aAlias[0]) == 19, "nineteen aliases");

// The first five rows of the action table are the display formats. The same index 0 to 4 selects
// the row, the entry in _Form.apDispFormat and the entry in _aDispFormat.
enum : int { FORM_NUM_DISP_FORMATS = 5 };
// The actions of the "Window" form, in form order; the tool tip is the status tip too.
const FORM_ACTION_ROW _aFormAction[] = {
    {"actionWinSetDisplayFormatAuto", "&Default",
     "Show Values in Data Type-Dependent Representation",
     "Show Values in Data Type-Dependent Representation", nullptr, "Alt+1", "", true, false, false},
    {"actionWinSetDisplayFormatBinary", "&Binary", "Show Values in Binary Representation",
     "Show Values in Binary Representation", nullptr, "Alt+4", "", true, false, false},
    {"actionWinSetDisplayFormatDec", "&Decimal", "Show Values in Decimal Representation",
     "Show Values in Decimal Representation", nullptr, "Alt+3", "", true, false, false},
    {"actionWinSetDisplayFormatHex", "&Hexadecimal", "Show Values in Hexadecimal Representation",
     "Show Values in Hexadecimal Representation", nullptr, "Alt+2", "", true, false, false},
    {"actionWinSetDisplayFormatChar", "Charac&ter", "Show Values in Charachter Representation",
     "Show Values in Charachter Representation", nullptr, "Alt+5", "", true, false, false},
    {"actionWinClear", "&Clear", "Clear", "Clear", nullptr, "Alt+Del", "broom.png", false, false,
     false},
    {"actionWinAdd", "&Add...", "Add", "Add", nullptr, "Alt+Shift++", "plus-small-white.png", false,
     false, false},
    {"actionWinShowToolbar", "&Toolbar", "Show/hide the toolbar", "Show/hide the toolbar", nullptr,
     "", "", true, false, false},
    {"actionWinExport", "E&xport...", "Export window contents", "Export window contents", nullptr,
     "", "drive-download.png", false, false, false},
};
// Indexes into the action table: FORM_CLEAR is 5 because five format rows come first, then Add 6,
// toolbar 7, export 8, which makes the row count 9. The assert checks the count but not the order,
// so moving a row means moving its enumerator as well.
enum : int { FORM_CLEAR = 5, FORM_ADD, FORM_SHOW_TOOLBAR, FORM_EXPORT, FORM_NUM_ACTIONS };
static_assert(sizeof(_aFormAction) / sizeof(_aFormAction[0]) == FORM_NUM_ACTIONS,
              "one row per form action");

// The display formats of the form's five actions, in form order: value and constant name.
struct DISP_FORMAT {
  int Format;        // DISPLAY_FORMATS
  const char* sName; // script constant that Window.SetDisplayFormat takes
};
// Must stay in the order of the first five form actions: UpdateActions checks action i by the
// value in row i, and OnActionSetDispFormTriggered sends the name in row i.
const DISP_FORMAT _aDispFormat[FORM_NUM_DISP_FORMATS] = {
    {DISPLAY_FORMAT_DEFAULT, "DISPLAY_FORMAT_DEFAULT"},
    {DISPLAY_FORMAT_BINARY, "DISPLAY_FORMAT_BINARY"},
    {DISPLAY_FORMAT_DEC, "DISPLAY_FORMAT_DEC"},
    {DISPLAY_FORMAT_HEX, "DISPLAY_FORMAT_HEX"},
    {DISPLAY_FORMAT_CHAR, "DISPLAY_FORMAT_CHAR"},
};
// The "Display All As" menu order: Default, Hexadecimal, Decimal, Binary, Character.
const int _aDisplayAllAsOrder[FORM_NUM_DISP_FORMATS] = {0, 3, 2, 1, 4};

// Set as the maximum size, it means no limit; _ReleaseFixedSize uses it to undo a fixed size.
const int _QT_MAX_SIZE = 16777215; // Qt's QWIDGETSIZE_MAX

// Shared by all windows and read at each export, so a change through SetSaveFileFunc takes effect
// with the next one.
CWindow::SAVE_FILE_FUNC* _pfSaveFile = nullptr; // null: the file dialog

// An empty result ends the export in OnActionExportTriggered without running a command; a
// replacement function can use that to stand for a cancelled dialog.
QString _ShowSaveFileDialog(QWidget* pParent, const QString& Title, const QString& Dir,
                            const QString& Filter) {
  if (_pfSaveFile != nullptr) return _pfSaveFile(pParent, Title, Dir, Filter);
  return ShowSaveFileDialog(pParent, pParent, Title, Dir, Filter, false);
}

// The device's current PC, all ones while its status is not valid, and that status.
U64 _GetDevicePC(U8* pStatus) {
  const CDevice* pDevice = CDevice::GetInstance();
  *pStatus = pDevice->GetExecState().StatusPC;
  return pDevice->GetCurrentPC();
}

// Rounds an address down to the instruction alignment: with 4, 0x1002 becomes 0x1000. All ones
// means no valid PC and stays as it is, since rounding would turn it into the address of a
// possible last instruction. An alignment of 0 or 1 returns early, which also avoids a division by
// zero.
U64 _AlignPC(U64 PC) {
  const U64 Align = Core::InstAlignment.load();
  if (PC == ~0ULL || Align <= 1) return PC;
  return PC - PC % Align;
}

// Whether the window's halt rule lets a stop refresh it (and run its action pass).
bool _RefreshesOnHalt(CWindow* pWindow) {
  // The two policies named here can hold a refresh back; under any other value the window
  // refreshes on every stop, hidden or not.
  const int Policy = pWindow->GetUpdatePolicy();
  if (Policy == UPDATE_WHEN_VISIBLE && !pWindow->IsVisible()) return false;
  if (Policy == UPDATE_WHEN_OPEN && !pWindow->IsOpen()) return false;
  return true;
}

// The windows whose resume, dispatched in a batch of device events, left its action pass to the
// next event: a step's stop that comes next runs the passes of the windows it refreshes itself
// (as when it was queued at the resume); the others, or all before any other event or at the
// batch's end, run the resume's passes first, in order.
QList<QPointer<CWindow>> _aResumePasses;
// The event being dispatched is the resume of a source-level step: decided once, as it comes,
// so that every window hears the same resume alike.
bool _bStepResume = false;

// Runs the action passes that OnDeviceResumeDone put off. When a step's stop comes next, windows
// that this stop refreshes are left out, because HandleHalt ends with their UpdateActions anyway;
// doing both would set the actions twice within one step.
void _RunResumePasses(const DEVICE_EVENT* pNext) {
  if (_aResumePasses.isEmpty()) return;
  // The list is taken over before the loop, so a window that is appended while a pass runs goes
  // into the fresh list and does not disturb the iteration.
  const QList<QPointer<CWindow>> aWindows = std::move(_aResumePasses);
  // A moved-from list is valid but its content is not specified, hence the explicit clear.
  _aResumePasses.clear();
  // Only a stop dispatched next stands for the passes: after the batch a paint may come first.
  const bool StopFollows = pNext != nullptr && TargetToGUI_IsStepEvent(pNext);
  for (const QPointer<CWindow>& pWindow : aWindows) {
    // The QPointer is null when the window was destroyed between its resume and this event.
    if (pWindow != nullptr && (!StopFollows || !_RefreshesOnHalt(pWindow)))
      pWindow->UpdateActions();
  }
}

// Called with the event about to be dispatched, or with null when none follows. The waiting passes
// run first, while the flag of the earlier event is still irrelevant to them; then the flag is
// worked out anew for this event.
void _OnDeviceEvent(const DEVICE_EVENT* pNext) {
  _RunResumePasses(pNext);
  // Reset before the early return, so that a step's flag does not reach a later event of another
  // type.
  _bStepResume = false;
  if (pNext == nullptr || pNext->Type != DE_JOB_PROCESSED || pNext->pData == 0) return;
  const CDevice* pDevice = CDevice::GetIfCreated();
  // The event carries the job's address as an integer, which is turned back into a pointer here;
  // the check for 0 above keeps a missing job from being read.
  const DEVICE_JOB* pJob = (const DEVICE_JOB*)(uintptr_t)pNext->pData;
  // A continue job counts as a step's resume while the device reports that it is stepping; an
  // ordinary run leaves the flag false, and OnDeviceResumeDone then sets the actions at once.
  _bStepResume = pJob->JobType == JT_CONTINUE && pDevice != nullptr && pDevice->IsStepping();
}

// The empty window's label frame: a one-pixel grey border with corners of radius 5, drawn
// antialiased as edge strips and quarter arcs. Painted here rather than by a style sheet, which
// would put the frame and every widget inside it under the style-sheet engine.
class CRoundedFrame : public QFrame {
public:
  explicit CRoundedFrame(QWidget* pParent) : QFrame(pParent) {
    // With no frame shape QFrame reserves no width of its own, so the margins below alone keep the
    // layout off the painted border.
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(1, 1, 1, 1); // inside the border
  }

protected:
  void paintEvent(QPaintEvent*) override;
};

// Draws four straight strips and eight arcs of 45 degrees, two per corner that meet on the
// diagonal. For a frame of 100 by 40 the bottom strip runs from x 5 to 95 at y 39, and the arcs
// fill the five pixels left at either end.
void CRoundedFrame::paintEvent(QPaintEvent*) {
  static const QColor s_Colour(128, 128, 128);
  const qreal R = 5;         // corner radius
  // With R = 5 the box is 9 wide. Shifted by half a pixel it runs from 0.5 to 9.5, so the
  // one-pixel pen centred on it covers 0 to 10, in line with the strips' outer edges.
  const qreal D = 2 * R - 1; // the arcs' box, inside the pen's middle
  const qreal W = width(), H = height();
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  // The corners are dropped where they do not fit, side by side or one above the other.
  const qreal Rx = 2 * R > W || 2 * R > H ? 0 : R;
  // Both helpers set pen and brush themselves since their calls alternate. A pen left over from an
  // arc would outline the strip and make it thicker than one pixel.
  auto Strip = [&](qreal X, qreal Y, qreal SW, qreal SH) {
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(s_Colour);
    Painter.drawRect(QRectF(X, Y, SW, SH));
  };
  auto Arc = [&](qreal X, qreal Y, int Start, int Span) {
    if (Rx == 0) return;
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(s_Colour, 1, Qt::SolidLine, Qt::SquareCap));
    // Qt counts arc angles in sixteenths of a degree, from three o'clock and counter-clockwise
    // when positive. Start -90 with span -45 thus goes from the bottom clockwise to the lower left
    // diagonal.
    Painter.drawArc(QRectF(X + 0.5, Y + 0.5, D, D), Start * 16, Span * 16);
  };
  // Bottom, right, left, top, each strip followed by its two arcs.
  Strip(Rx, H - 1, W - 2 * Rx, 1);
  Arc(0, H - 2 * R, -90, -45);
  Arc(W - 2 * R, H - 2 * R, -90, 45);
  Strip(W - 1, Rx, 1, H - 2 * Rx);
  Arc(W - 2 * R, 0, 45, -45);
  Arc(W - 2 * R, H - 2 * R, 315, 45);
  Strip(0, Rx, 1, H - 2 * Rx);
  Arc(0, 0, 135, 45);
  Arc(0, H - 2 * R, 180, 45);
  Strip(Rx, 0, W - 2 * Rx, 1);
  Arc(0, 0, 135, -45);
  Arc(W - 2 * R, 0, 45, 45);
}

// A container without a border of its own; it belongs to its parent, which deletes it.
QFrame* _NewFrame(QWidget* pParent, const char* sName) {
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(sName);
  pFrame->setFrameShape(QFrame::NoFrame);
  return pFrame;
}

} // namespace

//
// Construction
//

CWindow::CWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags)
    : QMainWindow(pParent, Flags) {
  // Every window passes the same function, so the hook is in place from the first window on and
  // later constructions change nothing.
  TargetToGUI_SetEventHook(&_OnDeviceEvent);
  // This replaces the flags handed to the base constructor: the name decides whether the window is
  // a top-level one or a sub-window.
  setWindowFlags(Name == "MainWindow" ? Qt::Window : Qt::SubWindow);
  setAcceptDrops(true);
  // Must come before _BuildForm, which gives an unnamed window the name "Window".
  setObjectName(Name);
  _pDeactivateTimer = new CTimer(this);
  // The order matters: _ConnectAll connects the form's actions and button and the timer, so they
  // have to exist. Virtual calls made from here reach this class's own versions, because the
  // derived part of the window is not yet constructed.
  _BuildForm();
  _ConnectAll();
  UpdateActions();
}

namespace {

// Per window, how often its Update was entered (WINDOW_EnterUpdate).
QHash<const CWindow*, int>& _UpdateEntries() {
  // A local static is created at the first call, so the table is ready however early a window
  // updates.
  static QHash<const CWindow*, int> s_Entries;
  return s_Entries;
}

} // namespace

CWindow::~CWindow() {
  // The table is keyed by address. Without this a new window allocated at the same address would
  // start with the old one's count.
  _UpdateEntries().remove(this);
}

// Creates the form's actions, the frame shown while the window is empty, and the timer's settings.
// Everything is given this window or one of its children as parent, so nothing has to be deleted
// by hand.
void CWindow::_BuildForm() {
  if (objectName().isEmpty()) setObjectName("Window");
  resize(278, 278);
  QAction* apAction[FORM_NUM_ACTIONS];
  for (int i = 0; i < FORM_NUM_ACTIONS; i++) {
    QAction* pAction = ACTIONROW_Make(this, _aFormAction[i]);
    apAction[i] = pAction;
  }
  QActionGroup* pGroup = new QActionGroup(this);
  // In an exclusive group, checking one display format unchecks the others.
  pGroup->setExclusive(true);
  for (int i = 0; i < FORM_NUM_DISP_FORMATS; i++) {
    _Form.apDispFormat[i] = apAction[i];
    pGroup->addAction(apAction[i]);
    // Qt handles an action's shortcut through the widgets it was added to. Adding the actions here
    // lets Alt+1 to Alt+5 work without a menu having been opened.
    addAction(apAction[i]);
  }
  // Row 0 is the default format; a group starts with nothing checked.
  apAction[0]->setChecked(true);
  _Form.pClear = apAction[FORM_CLEAR];
  _Form.pAdd = apAction[FORM_ADD];
  _Form.pShowToolbar = apAction[FORM_SHOW_TOOLBAR];
  _Form.pExport = apAction[FORM_EXPORT];
  addAction(_Form.pClear);
  addAction(_Form.pAdd);
  addAction(_Form.pShowToolbar);
  addAction(_Form.pExport);

  // The empty frame: a label and an optional button, centred by expanding spacers.
  _Form.pButtonFrame = _NewFrame(this, "buttonFrame");
  // A starting size only: no layout of the window manages this frame, so UpdateEmptyWindowFrame
  // fits it to the window each time it is shown.
  _Form.pButtonFrame->setGeometry(10, 7, 261, 261);
  QGridLayout* pGrid = new QGridLayout(_Form.pButtonFrame);
  pGrid->setObjectName("gridLayout");
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  _Form.pFrameOuter = _NewFrame(_Form.pButtonFrame, "frameOuter");
  // Row 2, columns 1 to 3. The expanding spacers in rows 0 and 5 and in columns 0 and 4 share the
  // space left over, which keeps the frame in the middle.
  pGrid->addWidget(_Form.pFrameOuter, 2, 1, 1, 3);
  pGrid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 2);
  pGrid->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 2);
  pGrid->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0, 2, 1);
  pGrid->addItem(new QSpacerItem(5, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 4, 4, 1);

  QVBoxLayout* pOuter = new QVBoxLayout(_Form.pFrameOuter);
  pOuter->setObjectName("verticalLayout_2");
  pOuter->setSpacing(0);
  pOuter->setContentsMargins(0, 0, 0, 0);
  pOuter->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
  _Form.pFrameLabel = new CRoundedFrame(_Form.pFrameOuter);
  _Form.pFrameLabel->setObjectName("frameLabel");
  _Form.pFrameLabel->setAutoFillBackground(false);
  pOuter->addWidget(_Form.pFrameLabel);
  pOuter->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::Fixed));
  QVBoxLayout* pLabelLayout = new QVBoxLayout(_Form.pFrameLabel);
  pLabelLayout->setObjectName("verticalLayout");
  pLabelLayout->setContentsMargins(7, 7, 7, 7);
  _Form.pLabelEmptyWindow = new QLabel("TextLabel", _Form.pFrameLabel);
  _Form.pLabelEmptyWindow->setObjectName("labelEmptyWindow");
  _Form.pLabelEmptyWindow->setTextFormat(Qt::PlainText); // texts may come from the target
  _Form.pLabelEmptyWindow->setAlignment(Qt::AlignCenter);
  pLabelLayout->addWidget(_Form.pLabelEmptyWindow);

  _Form.pButtonFrameInner = _NewFrame(_Form.pFrameOuter, "buttonFrameInner");
  pOuter->addWidget(_Form.pButtonFrameInner);
  QHBoxLayout* pRow = new QHBoxLayout(_Form.pButtonFrameInner);
  pRow->setObjectName("horizontalLayout");
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  pRow->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  _Form.pButtonEmptyWindow = new QPushButton("Text", _Form.pButtonFrameInner);
  _Form.pButtonEmptyWindow->setObjectName("buttonEmptyWindow");
  pRow->addWidget(_Form.pButtonEmptyWindow);
  pRow->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

  // The window accepts focus by Tab and by click, so an empty window whose central widget is
  // hidden can still hold it.
  setFocusPolicy(Qt::StrongFocus);
  // Hidden until paintEvent or Repaint finds the window empty and has a text to show.
  _Form.pButtonFrame->hide();
  _pDeactivateTimer->setInterval(500);
  // Fires once per start; a new start while it is running begins the delay again.
  _pDeactivateTimer->setSingleShot(true);
}

// Most of the window's own signals are connected to its own slots here, so emitting
// ContentChanged, for example, is what runs OnContentChanged. The string form finds a slot by name
// and signature when it connects, so a renamed slot still compiles and then fails at run time.
void CWindow::_ConnectAll() {
  // With this window as the context object, Qt drops the connection when the window is destroyed.
  // The notice's second argument is not used.
  connect(CViewData::GetInstance(), &CViewData::Changed, this,
          [this](U32 Mask, U32) { OnViewChanged(Mask); });
  // The sender is not an action, so ConnectAction makes a plain connection without announcements.
  ConnectAction(_pDeactivateTimer, SIGNAL(timeout()), this, SLOT(OnDeactivateTimerTimeout()));
  ConnectAction(_Form.pAdd, SIGNAL(triggered()), this, SLOT(OnActionAddTriggered()));
  ConnectAction(_Form.pClear, SIGNAL(triggered()), this, SLOT(OnActionClearTriggered()));
  for (QAction* pAction : _Form.apDispFormat) {
    ConnectAction(pAction, SIGNAL(triggered()), this, SLOT(OnActionSetDispFormTriggered()));
  }
  ConnectAction(_Form.pShowToolbar, SIGNAL(triggered()), this,
                SLOT(OnActionShowToolbarTriggered()));
  ConnectAction(_Form.pExport, SIGNAL(triggered()), this, SLOT(OnActionExportTriggered()));
  ConnectAction(_Form.pButtonEmptyWindow, SIGNAL(clicked()), this,
                SLOT(OnEmptyWindowButtonClicked()));
  ConnectAction(this, SIGNAL(ContentChanged()), this, SLOT(OnContentChanged()));
  ConnectAction(this, SIGNAL(DisplayFormatChanged(int)), this, SLOT(OnDisplayFormatChanged(int)));
  ConnectAction(this, SIGNAL(SizeChanged(int, int)), this, SLOT(OnSizeChanged(int, int)));
  ConnectAction(this, SIGNAL(StateChanged(bool)), this, SLOT(OnStateChanged(bool)));
  ConnectAction(this, SIGNAL(ActivationChanged(bool)), this, SLOT(OnActivationChanged(bool)));
  ConnectAction(this, SIGNAL(FocusChanged(bool)), this, SLOT(OnFocusChanged(bool)));
  ConnectAction(this, SIGNAL(VisibilityChanged(bool)), this, SLOT(OnVisibilityChanged(bool)));
  // The cast gives null when there is no application object or it is one without widgets; there is
  // no focus to follow then.
  if (QApplication* pApp = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // The two overloads work in sequence: this one hears the focus changes of the whole
    // application and, when they concern this window, emits FocusChanged(bool), which leads to the
    // one-argument slot.
    ConnectAction(pApp, SIGNAL(focusChanged(QWidget*, QWidget*)), this,
                  SLOT(OnFocusChanged(QWidget*, QWidget*)));
  }
  ConnectAction(this, SIGNAL(FloatingStateChanged(bool)), this, SLOT(OnFloatingStateChanged(bool)));
  ConnectAction(this, SIGNAL(FlagChanged(WINDOW_FLAGS, bool)), this,
                SLOT(OnFlagChanged(WINDOW_FLAGS, bool)));
}

//
// Command announcements
//

bool CWindow::ConnectAction(QObject* pSender, const char* sSignal, QObject* pReceiver,
                            const char* sSlot) {
  // Qt calls slots in the order they were connected. Connecting the announcements before and after
  // the slot therefore gives ActionTriggered, the slot's work, ActionPerformed. Connecting a
  // further slot to the same action in this way adds another pair of announcements.
  QAction* pAction = qobject_cast<QAction*>(pSender);
  // The text of the signal is compared, so a connection to triggered(bool) is made without
  // announcements.
  const bool IsTrigger = pAction != nullptr && qstrcmp(sSignal, SIGNAL(triggered())) == 0;
  if (IsTrigger) _ConnectBefore(pAction);
  const bool Connected = (bool)connect(pSender, sSignal, pReceiver, sSlot);
  if (IsTrigger) _ConnectAfter(pAction);
  return Connected;
}

// The same bracketing for a slot found through the meta-object. The result tells about the slot's
// connection; the two announcements are connected even when that fails.
bool CWindow::ConnectActionSlot(QAction* pAction, QObject* pReceiver, const QMetaMethod& Slot) {
  _ConnectBefore(pAction);
  const bool Connected =
      (bool)connect(pAction, QMetaMethod::fromSignal(&QAction::triggered), pReceiver, Slot);
  _ConnectAfter(pAction);
  return Connected;
}

void CWindow::_ConnectBefore(QAction* pAction) {
  connect(pAction, &QAction::triggered, this, &CWindow::OnActionTriggered);
}

void CWindow::_ConnectAfter(QAction* pAction) {
  connect(pAction, &QAction::triggered, this, &CWindow::OnActionPerformed);
}

void CWindow::OnActionTriggered() {
  // sender() is set while a signal is calling the slot; on a direct call it is null and nothing is
  // announced.
  if (QAction* pAction = qobject_cast<QAction*>(sender())) emit ActionTriggered(pAction);
}

void CWindow::OnActionPerformed() {
  if (QAction* pAction = qobject_cast<QAction*>(sender())) emit ActionPerformed(pAction);
}

//
// Window lookup and names
//

CDockWindow* CWindow::GetDock() {
  // The search starts at the window itself and ends at the first dock above it; null means that
  // the window is not docked anywhere, which callers use to skip dock work.
  for (QWidget* p = this; p != nullptr; p = p->parentWidget()) {
    if (CDockWindow* pDock = qobject_cast<CDockWindow*>(p)) return pDock;
  }
  return nullptr;
}

void CWindow::AddMenuSeparator(QWidget* pMenu, const QString& Title) {
  QMenu* pQMenu = qobject_cast<QMenu*>(pMenu);
  // A separator at the top of a menu would divide nothing. A widget that is not a QMenu gives null
  // in the cast and goes on to the general function.
  if (pQMenu != nullptr && pQMenu->isEmpty()) return;
  ::AddMenuSeparator(pMenu, Title);
}

CWindow* CWindow::GetWindowOfWidget(QWidget* pWidget) {
  for (QWidget* p = pWidget; p != nullptr; p = p->parentWidget()) {
    // The search stops at a top-level widget, so a dialog or a floating widget is not counted as
    // part of the window that is its parent. The test comes before the cast: a CWindow that is
    // itself top-level gives null as well. FindWindow below crosses that border.
    if (p->isWindow()) return nullptr;
    if (CWindow* pWin = qobject_cast<CWindow*>(p)) return pWin;
  }
  return nullptr;
}

CWindow* CWindow::FindChildWindow(QWidget* pWidget) {
  // Searches the descendants at any depth but not the widget itself.
  return pWidget != nullptr ? pWidget->findChild<CWindow*>() : nullptr;
}

CWindow* CWindow::FindWindow(QWidget* pWidget) {
  for (QWidget* p = pWidget; p != nullptr; p = p->parentWidget()) {
    if (CWindow* pWin = qobject_cast<CWindow*>(p)) return pWin;
  }
  return nullptr;
}

// A text that is no alias comes back unchanged, so callers can pass current names too: "Memory1"
// gives "Memory 1", and "Memory 1" stays.
QString CWindow::ResolveAliasName(const QString& Text) {
  for (const ALIAS& Row : _aAlias) {
    if (Text == QLatin1String(Row.sAlias)) return QString::fromLatin1(Row.sName);
  }
  return Text;
}

// The reverse of ResolveAliasName; GetUserConfigLineNo needs it to find a line that was saved
// under an old name.
QStringList CWindow::GetAliasNames() {
  const QString Name = GetName();
  QStringList Names;
  for (const ALIAS& Row : _aAlias) {
    if (Name == QLatin1String(Row.sName)) Names.append(QString::fromLatin1(Row.sAlias));
  }
  return Names;
}

// With a parent, the parent's object name counts. SetName therefore writes both, so the name stays
// the same with or without a parent.
QString CWindow::GetName() {
  return parentWidget() != nullptr ? parentWidget()->objectName() : objectName();
}

void CWindow::SetName(QString Name) {
  setObjectName(Name);
  if (parentWidget() != nullptr) parentWidget()->setObjectName(Name);
}

// The alias is resolved first, and the result may equal either the internal or the displayed name.
bool CWindow::IsMatched(QString Input) {
  const QString Name = ResolveAliasName(Input);
  return Name == GetName() || Name == GetDisplayName();
}

void CWindow::SetWindowTitle(QString Title) {
  // An unchanged title causes neither a new title on the parent nor a repaint.
  if (Title == _WindowTitle) return;
  _WindowTitle = Title;
  if (QWidget* pParent = parentWidget()) {
    pParent->setWindowTitle(Title);
    pParent->update();
  }
}

//
// Device events and the halt rule
//

bool CWindow::IsCurrentPC(U64 PC) const {
  U8 Status;
  const U64 DevicePC = _GetDevicePC(&Status);
  return _AlignPC(DevicePC) == _AlignPC(PC);
}

// The common path of halts, resets, steps, changed execution states and task selection. It runs
// from activation through the check for a newer PC and the window's update policy to Update and
// then the actions; a window that leaves early keeps its old content.
void CWindow::HandleHalt(U64 PC, U8 StatusPC, bool Log) {
  // Done before the checks below, so that a window which is not refreshed still becomes active,
  // and the timer started by the resume is stopped.
  if (TestFlag(WF_ACTIVATE_ON_HALT)) SetActive(true);
  // Stops can wait in the queue while the target has already moved on. One whose PC is no longer
  // the device's is dropped, since the later stop brings its own refresh.
  if (!IsCurrentPC(PC)) {
    if (Log) qDebug().noquote() << "Not updating window " + GetName() + " as PC is superseeded";
    return;
  }
  if (!_RefreshesOnHalt(this)) return;
  WINDOW_EnterUpdate(this, PC, StatusPC);
  // Records which stop the window shows, so that CatchUpWithStop does not read the same content a
  // second time.
  if (const CViewData* pView = CViewData::GetIfCreated()) _HaltSerial = pView->GetStopSerial();
  // An empty window's text depends on the target's state, for instance "Program running" before
  // and "No data" after the stop, so it has to be drawn again even without content.
  if (IsEmpty()) Repaint();
  UpdateActions();
}

// Brings a window up to date that let a stop pass, for example because it was hidden. It does
// nothing unless the target is connected and halted and the view's stop serial differs from the
// one the window noted. GetIfCreated is used so that asking does not create the objects.
void CWindow::CatchUpWithStop() {
  const CViewData* pView = CViewData::GetIfCreated();
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pView == nullptr || pDevice == nullptr || !pDevice->IsConnected() || !pDevice->IsHalted())
    return;
  if (_HaltSerial == pView->GetStopSerial()) return;
  U8 Status;
  const U64 PC = _GetDevicePC(&Status);
  if (!IsCurrentPC(PC)) return;
  // Noted before the update, so that a call nested inside it finds the stop already handled and
  // returns.
  _HaltSerial = pView->GetStopSerial();
  WINDOW_EnterUpdate(this, PC, Status);
}

void CWindow::OnDeviceConnectDone(I32) {
  Repaint();
  UpdateActions();
}

void CWindow::OnDeviceDisconnectDone() {
  // Clearing comes first, so that the repaint and the action pass already see the window without
  // content.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
}

// The resume of a step whose stop already waits in the device's queue leaves the actions as
// they are: the target has halted again, and the stop's own pass sets them. While the step
// runs, inside a batch, the pass waits for the next event, which may be that stop; nothing
// paints before it runs. Other resumes set them at once.
void CWindow::OnDeviceResumeDone(I32) {
  if (IsEmpty()) Repaint();
  // Activity is not taken away at once: if the stop arrives within 500 ms, HandleHalt stops the
  // timer and the window stays active throughout the step. After a longer run it becomes inactive.
  if (TestFlag(WF_ACTIVATE_ON_HALT)) _pDeactivateTimer->start(500);
  const bool StopQueued = TargetToGUI_IsStepEventQueued();
  if (!StopQueued && _bStepResume && TargetToGUI_IsDispatching()) {
    // Waits for _RunResumePasses, which the event hook calls before the next event.
    _aResumePasses.append(this);
  } else if (!StopQueued || !_RefreshesOnHalt(this)) {
    // Runs at once unless a queued step's stop will refresh this window; under a policy that rules
    // this out, the stop would not set the actions.
    UpdateActions();
  }
}

void CWindow::OnDeviceHaltDone(U64 NewPC, I32) {
  HandleHalt(NewPC, 0, true);
}

void CWindow::OnDeviceResetDone(U64 NewPC, I32) {
  HandleHalt(NewPC, 0, true);
}

void CWindow::OnDeviceStepped(U64 NewPC) {
  // No message is logged when the PC has already moved on, unlike for a halt or a reset.
  HandleHalt(NewPC, 0, false);
}

void CWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64, U8) {
  HandleHalt(PC, StatusPC, true);
}

// The single-address notices pass on to the list forms with a count of one, so handling the list
// form covers both. The pointer leads to this parameter and is valid during the call; addresses
// needed later must be copied.
void CWindow::OnDeviceSetBPDone(U64 Addr) {
  OnDeviceSetBPsDone(1, &Addr);
}

void CWindow::OnDeviceSetBPFailed(U64 Addr) {
  OnDeviceSetBPsFailed(1, &Addr);
}

void CWindow::OnDeviceClearBPDone(U64 Addr) {
  OnDeviceClearBPsDone(1, &Addr);
}

void CWindow::OnDeviceClearBPFailed(U64 Addr) {
  OnDeviceClearBPsFailed(1, &Addr);
}

// The repaint follows the view's breakpoints notice, in the windows that draw the marks.
void CWindow::OnDeviceWPStateChanged() {
  UpdateActions();
}

void CWindow::OnDeviceBPStateChanged() {
  UpdateActions();
}

void CWindow::OnDeviceTPStateChanged() {
  UpdateActions();
}

// One notice may carry several bits, and they are handled one after another in this order.
void CWindow::OnViewChanged(U32 Mask) {
  CViewData* pView = CViewData::GetInstance();
  if (Mask & VIEW_FRAME_REGS) {
    const VIEW_FRAME_EVAL& e = pView->GetFrameEval();
    OnCallFrameEvaluated(e.StackPos, e.Cnt, e.paValues, e.paStatus);
  }
  if (Mask & VIEW_STACK_COMPLETE) OnCallStackUnwinded();
  if (Mask & VIEW_TASK_SELECTED) {
    U8 Status;
    const U64 PC = _GetDevicePC(&Status);
    // Selecting a task is treated like a stop at the device's current PC, so activation and the
    // update policy apply here too.
    HandleHalt(PC, Status, false);
  }
  if ((Mask & VIEW_BREAKPOINTS) && DrawsBreakpointMarks()) Repaint();
  if (Mask & VIEW_TARGET_WRITTEN) OnDeviceWriteAccess(pView->IsLastWriteToRegs());
}

// The frame index alone is not enough: after a new stop, frame 0 is another frame. Content is
// current when the stop serial and the index both match those kept by NoteShownFrame.
bool CWindow::IsShownFrame() const {
  const CViewData* pView = CViewData::GetIfCreated();
  return pView != nullptr && _ShownSerial == pView->GetStopSerial() &&
         _ShownFrame == CViewData::GetInstance()->GetSelectedFrameIndex();
}

void CWindow::NoteShownFrame(int Frame) {
  _ShownSerial = CViewData::GetInstance()->GetStopSerial();
  _ShownFrame = Frame;
}

//
// Visibility
//

bool CWindow::IsVisible() {
  if (CDockWindow* pDock = GetDock()) {
    // A docked tab that lies behind another has an empty visible region although Qt may not call
    // it hidden; a floating dock has no tabs in front to consider here.
    return pDock->isFloating() ? pDock->isVisible() : !pDock->visibleRegion().isEmpty();
  }
  for (QWidget* p = this; p != nullptr; p = p->parentWidget()) {
    // A window inside a dialog counts as visible without further tests.
    if (qobject_cast<QDialog*>(p) != nullptr) return true;
  }
  // The part of the window inside every ancestor up to its top-level window. Not the visible
  // region: that leaves out opaque children, and a window's own view (an editor filling the
  // source window) would hide the window from itself.
  if (!isVisible()) return false;
  QRect r = rect();
  for (const QWidget* p = this; !p->isWindow() && p->parentWidget() != nullptr;
       p = p->parentWidget()) {
    // Moves the rectangle into the parent's coordinates and cuts it there. A child at y 300 in a
    // parent 250 high leaves nothing and so counts as not visible, although isVisible() is true
    // for it.
    r = r.translated(p->pos()).intersected(p->parentWidget()->rect());
  }
  return !r.isEmpty() && !window()->isMinimized();
}

// Tells a covered window from a closed one: the parent has not been hidden, yet nothing of the
// window can be seen.
bool CWindow::IsObscured() {
  return parentWidget() != nullptr && !parentWidget()->isHidden() && !IsVisible();
}

bool CWindow::IsFloating() {
  CDockWindow* pDock = GetDock();
  return pDock != nullptr && pDock->isFloating();
}

void CWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) {
    U8 Status;
    const U64 PC = _GetDevicePC(&Status);
    // Calls Update directly, so neither the entry count nor _HaltSerial changes through this path.
    Update(PC, Status);
  } else if (TestFlag(WF_CLEAR_WHEN_HIDDEN)) {
    Clear();
  }
}

//
// The empty window
//

void CWindow::paintEvent(QPaintEvent*) {
  if (GetDock() == nullptr) return;
  // With content, or with a view that stays when empty, the frame must go, as it would otherwise
  // cover the view.
  if (!IsEmpty() || KeepsViewWhenEmpty()) {
    _Form.pButtonFrame->hide();
    return;
  }
  QPainter Painter(this);
  Painter.fillRect(rect(), palette().color(QPalette::Window));
  // Painting on the window is finished before the child widgets are changed.
  Painter.end();
  UpdateEmptyWindowFrame();
}

// Picks the texts by the target's state and fits the frame to the window. An override that returns
// empty texts for a state leaves the window blank in that state.
void CWindow::UpdateEmptyWindowFrame() {
  const CDevice* pDevice = CDevice::GetInstance();
  const DEBUG_STATES State = !pDevice->IsConnected() ? DEBUG_STATE_DISCONNECTED
                             : pDevice->IsHalted()   ? DEBUG_STATE_HALTED
                                                     : DEBUG_STATE_RUNNING;
  const QString Label = GetEmptyWindowText(State);
  const QString Button = GetEmptyWindowButtonText(State);
  if (Label.isEmpty() && Button.isEmpty()) {
    _Form.pButtonFrame->hide();
    return;
  }
  if (_Form.pButtonFrame->geometry() != rect()) _Form.pButtonFrame->setGeometry(rect());
  // Label and button are shown separately, so an empty text leaves no bordered box or blank button
  // behind.
  _Form.pButtonFrameInner->setVisible(!Button.isEmpty());
  _Form.pFrameLabel->setVisible(!Label.isEmpty());
  _Form.pButtonEmptyWindow->setText(" " + Button + " ");
  _Form.pLabelEmptyWindow->setText(Label);
  _Form.pButtonFrame->show();
}

QString CWindow::GetEmptyWindowText(DEBUG_STATES State) {
  switch (State) {
  case DEBUG_STATE_RUNNING:
    return "Program running";
  case DEBUG_STATE_DISCONNECTED:
    return "No target connection";
  default:
    return "No data";
  }
}

// The empty text means no button; a window that offers one overrides this and
// OnEmptyWindowButtonClicked.
QString CWindow::GetEmptyWindowButtonText(DEBUG_STATES) {
  return QString();
}

// Qt's zero minimum and greatest maximum together free a window whose size was fixed before, so
// that it can be resized again.
void CWindow::_ReleaseFixedSize() {
  setMinimumSize(0, 0);
  setMaximumSize(_QT_MAX_SIZE, _QT_MAX_SIZE);
}

// Switches between the content view and the empty state. The frame is hidden here but not shown;
// that happens when the empty window is painted or repainted.
void CWindow::OnContentChanged() {
  _ReleaseFixedSize();
  QWidget* pCentral = centralWidget();
  if (!IsEmpty() || KeepsViewWhenEmpty()) {
    if (pCentral != nullptr) pCentral->show();
    QWidget* pProxy = focusProxy();
    // When the window has the focus but its view does not, as after the view was hidden, the focus
    // goes back to the view.
    if (HasFocus() && pProxy != nullptr && !pProxy->hasFocus()) pProxy->setFocus();
    _Form.pButtonFrame->hide();
  } else if (pCentral != nullptr) {
    // Asked before hiding, because Qt takes the focus away from a widget that is being hidden, and
    // the answer would then be lost.
    const bool HadFocus = HasFocus();
    pCentral->hide();
    if (HadFocus) setFocus();
  }
  UpdateActions();
}

void CWindow::OnStateChanged(bool) {
  OnContentChanged();
}

void CWindow::mousePressEvent(QMouseEvent* pEvent) {
  QWidget* pCentral = centralWidget();
  if (pCentral != nullptr && pCentral->isHidden() && parentWidget() != nullptr) {
    // With the view hidden nothing inside would take the focus, so a click gives it to the dock
    // around the window.
    parentWidget()->setFocus();
  }
  // An ignored press goes on to the parent widget, so the dock can still react to it.
  pEvent->ignore();
}

void CWindow::showEvent(QShowEvent* pEvent) {
  _ReleaseFixedSize();
  QMainWindow::showEvent(pEvent);
}

QSize CWindow::sizeHint() const {
  // sizeHint is const in Qt while GetDock is not, hence the cast; nothing is changed through it.
  CDockWindow* pDock = const_cast<CWindow*>(this)->GetDock();
  return pDock != nullptr ? pDock->sizeHint() : QSize(300, 300);
}

void CWindow::resizeEvent(QResizeEvent* pEvent) {
  QMainWindow::resizeEvent(pEvent);
  // Sent after the base class has handled the event, with the new size already in force.
  emit SizeChanged(width(), height());
}

//
// Events of child widgets
//

bool CWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const bool IsSelf = pWatched == this;
  switch (pEvent->type()) {
  case QEvent::Paint:
    if (pWatched->isWidgetType()) OnPaint(static_cast<QWidget*>(pWatched));
    break;
  case QEvent::MouseButtonPress:
    if (IsSelf) CToolTip::GetInstance()->Hide();
    break;
  case QEvent::Gesture:
    if (IsSelf) OnGestureEvent(static_cast<QGestureEvent*>(pEvent));
    break;
  case QEvent::DragEnter:
    if (IsSelf) OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
    break;
  case QEvent::DragLeave:
    if (IsSelf) OnDragLeave(static_cast<QDragLeaveEvent*>(pEvent));
    break;
  case QEvent::DragMove:
    if (IsSelf) OnDragMove(static_cast<QDragMoveEvent*>(pEvent));
    break;
  case QEvent::Drop:
    if (IsSelf) OnDragDrop(static_cast<QDropEvent*>(pEvent));
    break;
  default:
    break;
  }
  return false;
}

void CWindow::OnGestureEvent(QGestureEvent* pEvent) {
  // gesture() gives null when the event holds no pinch; other gestures are passed over.
  if (QGesture* pGesture = pEvent->gesture(Qt::PinchGesture)) {
    OnPinchGestureEvent(static_cast<QPinchGesture*>(pGesture));
  }
}

//
// Focus, activation, enabled state, flags, display format
//

// Once the application closes, its windows are hidden and then destroyed: the focus leaving
// them changes nothing anybody sees.
void CWindow::OnFocusChanged(QWidget* pOld, QWidget* pNew) {
  if (DEVSESSION_IsAppExiting()) return;
  // The focus may rest on the dock around a window, so the search looks for a window inside the
  // widget first and then for one that contains it.
  auto WindowOf = [](QWidget* pWidget) {
    CWindow* pWin = FindChildWindow(pWidget);
    return pWin != nullptr ? pWin : GetWindowOfWidget(pWidget);
  };
  CWindow* pOldWin = WindowOf(pOld);
  CWindow* pNewWin = WindowOf(pNew);
  // Moving between two widgets of the same window is no change, nor is moving between two places
  // outside any window.
  if (pOldWin == pNewWin) return;
  if (pOldWin == this) {
    // Stored before the signal goes out, so that a slot asking for the focus state gets the new
    // one.
    _HasFocus = false;
    // The last argument tells whether another window took the focus or it went to none.
    SHAREDACT_OnFocusChanged(this, false, pNewWin != nullptr);
    emit FocusChanged(false);
  } else if (pNewWin == this) {
    _HasFocus = true;
    SHAREDACT_OnFocusChanged(this, true, false);
    emit FocusChanged(true);
    emit StatusTextChanged();
  }
}

void CWindow::OnFocusChanged(bool HasFocus) {
  if (CDockWindow* pDock = GetDock()) pDock->SetFocusStyle(HasFocus);
}

void CWindow::SetActive(bool Active) {
  // Must come before the comparison: a window that is already active may have a timeout pending
  // from the last resume, which would otherwise make it inactive after the new stop.
  if (Active) _pDeactivateTimer->stop();
  if (_Active == Active) return;
  _Active = Active;
  emit ActivationChanged(Active);
  Repaint();
}

void CWindow::OnDeactivateTimerTimeout() {
  SetActive(false);
}

void CWindow::SetEnabled(bool Enabled) {
  if (_Enabled == Enabled) return;
  _Enabled = Enabled;
  emit StateChanged(Enabled);
}

void CWindow::SetFlag(WINDOW_FLAGS Flag, bool Enabled) {
  _Flags = Enabled ? (_Flags | Flag) : (_Flags & ~Flag);
  // Sent even when the flag already had this value, so a slot must cope with repeated notices.
  emit FlagChanged(Flag, Enabled);
}

void CWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  // setChecked does not send triggered(), so this does not lead back to
  // OnActionShowToolbarTriggered.
  if (Flag == WF_TOOL_BAR_SHOWN) _Form.pShowToolbar->setChecked(Value);
}

void CWindow::SetDisplayFormat(int DisplayFormat) {
  // The format is stored by the connected slot OnDisplayFormatChanged; an override of that slot
  // has to call the base, or _DisplayFormat keeps its old value.
  emit DisplayFormatChanged(DisplayFormat);
}

void CWindow::OnDisplayFormatChanged(int Format) {
  _DisplayFormat = Format;
  UpdateActions();
}

void CWindow::UpdateActions() {
  const bool HasContents = !IsEmpty();
  _Form.pClear->setVisible(HasContents);
  // The registry mirrors the enabled state of the action it has bound.
  const int ClearId = ACTION_GetId(_Form.pClear);
  // Each window has its own Clear action, while the registry binds one action to an id. If it is
  // this window's, the state goes through the registry so that both agree; otherwise the action is
  // set directly, and the other window's state stays untouched.
  if (ClearId >= 0 && ACTION_GetQAction(ClearId) == _Form.pClear) {
    ACTION_SetEnabled(ClearId, HasContents);
  } else {
    _Form.pClear->setEnabled(HasContents);
  }
  for (int i = 0; i < FORM_NUM_DISP_FORMATS; i++) {
    _Form.apDispFormat[i]->setChecked(_aDispFormat[i].Format == _DisplayFormat);
  }
  // isVisible() is false for a tool bar whose window is not shown, so the mark follows what can be
  // seen.
  _Form.pShowToolbar->setChecked(_pToolBar != nullptr && _pToolBar->isVisible());
}

//
// Menus and the tool bar
//

void CWindow::AddDisplayAllAsMenu(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  QMenu* pSub = pMenu->addMenu("Display &All As");
  // The numbers are indexes into the form's actions: 3 is Hexadecimal and comes second in the
  // menu. The menu uses the same action objects as the shortcuts, so the check marks agree.
  for (int i : _aDisplayAllAsOrder)
    pSub->addAction(_Form.apDispFormat[i]);
}

void CWindow::UpdateToolBarHeight() {
  // Follows the font: a font height of 16 gives a bar of 25 pixels.
  if (_pToolBar != nullptr) _pToolBar->setFixedHeight(fontMetrics().height() + 9);
}

void CWindow::SetFont(int, QFont&) {
  UpdateToolBarHeight();
}

//
// Scrolling
//

void CWindow::ScrollToTop() {
  const QList<QScrollBar*> aBar = findChildren<QScrollBar*>();
  // One or two bars are taken as those of a single scrolling view. With none there is nothing to
  // do, and with more it is not clear which view is meant.
  if (aBar.size() < 1 || aBar.size() > 2) return;
  for (QScrollBar* pBar : aBar) {
    if (pBar->orientation() == Qt::Vertical) pBar->setValue(pBar->minimum());
  }
}

void CWindow::ScrollToBottom() {
  const QList<QScrollBar*> aBar = findChildren<QScrollBar*>();
  if (aBar.size() < 1 || aBar.size() > 2) return;
  for (QScrollBar* pBar : aBar) {
    if (pBar->orientation() == Qt::Vertical) pBar->setValue(pBar->maximum());
  }
}

void CWindow::ScrollToLeft() {
  // A scroll bar limits its value to its range, so one large step ends at the edge.
  ScrollBy(-65535, 0);
}

void CWindow::ScrollToRight() {
  ScrollBy(65535, 0);
}

void CWindow::ScrollBy(int dx, int dy) {
  const QList<QScrollBar*> aBar = findChildren<QScrollBar*>();
  if (aBar.size() < 1 || aBar.size() > 2) return;
  for (QScrollBar* pBar : aBar) {
    const int Delta = pBar->orientation() == Qt::Horizontal ? dx : dy;
    pBar->setValue(pBar->value() + Delta);
  }
}

//
// Actions
//

void CWindow::_RunCommand(int Id, const QVariant& A1, const QVariant& A2) {
  ACTION_Execute(Id, A1, A2);
}

void CWindow::OnActionClearTriggered() {
  // Anything but 1 from the question leaves the content alone. sender() is read here because it is
  // set while the slot is being called.
  if (TestFlag(WF_CONFIRM_CLEAR) && AskClearForAction(qobject_cast<QAction*>(sender())) != 1) {
    return;
  }
  // The content is not cleared directly: the command is run with the window's name, by the same
  // route as the other commands here.
  _RunCommand(ACTION_ID_WINDOW_CLEAR, GetName());
}

void CWindow::OnActionSetDispFormTriggered() {
  QObject* pSender = sender();
  for (int i = 0; i < FORM_NUM_DISP_FORMATS; i++) {
    if (pSender == _Form.apDispFormat[i]) {
      // Passes the script constant's name rather than its number.
      _RunCommand(ACTION_ID_WINDOW_SET_DISPLAY_FORMAT, GetName(), _aDispFormat[i].sName);
      return;
    }
  }
}

void CWindow::OnActionShowToolbarTriggered() {
  // Qt has already switched the check mark when triggered() arrives, so it holds the wanted state.
  if (_pToolBar != nullptr) _pToolBar->setVisible(_Form.pShowToolbar->isChecked());
}

void CWindow::OnActionExportTriggered() {
  const QString Filter = YFile::CsvFileFilter() + ";;" + YFile::AllFilesFilter();
  const QString Title = QString("Export <WIN_NAME> as CSV").replace("<WIN_NAME>", GetName());
  const QString Path = _ShowSaveFileDialog(this, Title, GetDefaultExportPath(), Filter);
  // An empty path means that no file was chosen.
  if (Path.isEmpty()) return;
  ACTION_SetArgVariants(ACTION_ID_WINDOW_EXPORT, GetName(), Path);
  // Set just around the trigger, so that code running within it can tell an export started here
  // from one started by a command.
  _ExportByUser = true;
  ACTION_Trigger(ACTION_ID_WINDOW_EXPORT);
  _ExportByUser = false;
}

void CWindow::ExportDialog() {
  // Goes through the form's action, so the announcements before and after are sent as for a click.
  _Form.pExport->trigger();
}

// The base has nothing to write and reports so; a window with exportable content overrides it.
bool CWindow::Export(QString, QString& OutErrorMsg) {
  OutErrorMsg = QString::fromUtf8(MSG_Format(MSG_EXPORT_NOT_SUPPORTED, nullptr, 0));
  return false;
}

QString CWindow::GetDefaultExportPath() {
  const QString Folder = APP_GetDefaultDir("");
  // Blanks in the window's name become underscores: "Memory 1" contributes "Memory_1", followed by
  // the current date.
  const QString Name = "Tavio_" + GetName().replace(' ', '_') + "_" +
                       StrConv::DateToStr(QDate::currentDate()) + ".csv";
  const QString Path = Folder + "/" + Name;
  // If folder and name do not form a valid path, the name alone is proposed.
  return YFile::IsValidFilePath(Path) ? Path : Name;
}

void CWindow::SetSaveFileFunc(SAVE_FILE_FUNC* pfFunc) {
  _pfSaveFile = pfFunc;
}

//
// The rest of the virtual interface
//

void CWindow::Clear() {
  // The base has no content of its own; an override should drop its content before this signal,
  // since OnContentChanged asks IsEmpty.
  emit ContentChanged();
}

I64 CWindow::PerformAction(int, QVariant, QVariant, QVariant, QVariant) {
  return -1;
}

// The content view only: the frame, tool bar and title do not change with the content. An
// empty window refreshes its frame's texts, and Qt draws only a label whose text changed.
void CWindow::Repaint() {
  if (IsEmpty() && !KeepsViewWhenEmpty()) {
    // The same condition as in paintEvent, where a window outside a dock shows no empty frame; a
    // hidden window gets its texts when it is next painted.
    if (GetDock() != nullptr && isVisible()) UpdateEmptyWindowFrame();
    return;
  }
  UpdateViewport();
}

void CWindow::UpdateViewport() {
  QWidget* pCentral = centralWidget();
  if (pCentral != nullptr) {
    pCentral->update();
  } else {
    update();
  }
}

// The base holds no content, so this and the functions after it do nothing; windows override those
// they need. An update on a halt is still counted for a window that leaves Update as it is.
void CWindow::RestoreState(VIEW_STATE_ELEM_FLAGS) {}
void CWindow::SetRefreshRate(int) {}
void CWindow::SetColor(int, QColor&) {}
void CWindow::SetPreference(int, I64) {}
void CWindow::SetSrcLanguage(ELF_SRC_LANG) {}
void CWindow::Update(U64, U8) {}

void CWindow::ShowContextMenu(QPoint Pos) {
  OnContextMenuRequested(Pos);
}

QPoint CWindow::GetContextMenuPos(QContextMenuEvent* pEvent) {
  return mapFromGlobal(pEvent->globalPos());
}

void CWindow::OnProjectFileClosed(QString) {
  if (TestFlag(WF_CLEAR_ON_PROJECT_CLOSE)) Clear();
}

//
// Per-user settings
//

void CWindow::ConfigureUser(CUserFile File) {
  // The list lines come first and the window's own settings line second; each part is skipped when
  // the window has no key or the file no matching line.
  const USER_LIST_PART Part = GetUserListPart();
  if (!Part.Key.isEmpty()) ConfigureUserList(File.GetLines(Part.Key));
  const int LineNo = GetUserConfigLineNo(File);
  if (LineNo != -1) ApplyUserSettingsStr(File.GetLine(LineNo));
}

bool CWindow::IsOwnUserListLine(const QString&) {
  return true;
}

void CWindow::ConfigureUserList(const QStringList&) {}

QStringList CWindow::GetUserLineKeys() {
  const USER_LIST_PART Part = GetUserListPart();
  return Part.Key.isEmpty() ? QStringList() : QStringList(Part.Key);
}

QList<int> CWindow::GetUserSettings() {
  // This is also the order in the written line. OpenWindow must stay first, because
  // GetUserConfigLineNo looks for lines that start with that key.
  QList<int> Ids = {USER_SETTING_OPEN_WINDOW, USER_SETTING_DOCK_AREA, USER_SETTING_X,
                    USER_SETTING_Y,           USER_SETTING_W,         USER_SETTING_H};
  CDockWindow* pDock = GetDock();
  // Outside a tab group these two items have no meaning and are left out of the line.
  if (pDock != nullptr && GetDockTabIndex(pDock) != -1)
    Ids << USER_SETTING_TAB_POS << USER_SETTING_TOP_OF_STACK;
  Ids << USER_SETTING_FILTER_BAR_SHOWN << USER_SETTING_TOTAL_VALUE_BAR_SHOWN
      << USER_SETTING_TOOL_BAR_SHOWN;
  return Ids;
}

int CWindow::GetUserSetting(QString Name) {
  return USERFILE_FindSetting(Name, true);
}

QString CWindow::GetUserSettingName(int Setting) {
  return USERFILE_GetSettingKey(Setting, true);
}

// The flag a boolean setting mirrors; 0 for other settings.
static WINDOW_FLAGS _SettingFlag(int Setting) {
  switch (Setting) {
  case USER_SETTING_FILTER_BAR_SHOWN:
    return WF_FILTER_BAR_SHOWN;
  case USER_SETTING_TOTAL_VALUE_BAR_SHOWN:
    return WF_TOTAL_VALUE_BAR_SHOWN;
  case USER_SETTING_TOOL_BAR_SHOWN:
    return WF_TOOL_BAR_SHOWN;
  default:
    return (WINDOW_FLAGS)0;
  }
}

// An empty result makes _GetUserSettingsLine leave the item out; that happens for an id without a
// case here and for a dock area without a word.
QString CWindow::GetUserSettingValueStr(int Setting) {
  switch (Setting) {
  case USER_SETTING_OPEN_WINDOW:
    return StrConv::AddQuotes(GetName());
  case USER_SETTING_DOCK_AREA:
    return DockAreaToStr(GetUserSettingValue(Setting, false));
  case USER_SETTING_X:
  case USER_SETTING_Y:
  case USER_SETTING_W:
  case USER_SETTING_H:
  case USER_SETTING_TAB_POS:
  case USER_SETTING_TOP_OF_STACK:
    return QString::number(GetUserSettingValue(Setting, false));
  case USER_SETTING_FILTER_BAR_SHOWN:
  case USER_SETTING_TOTAL_VALUE_BAR_SHOWN:
  case USER_SETTING_TOOL_BAR_SHOWN:
    return GetUserSettingValue(Setting, false) != 0 ? "1" : "0";
  default:
    return QString();
  }
}

// The live value: the dock's placement, the flags of the bars.
int CWindow::GetUserSettingValue(int Setting, bool GetConfiguredValue) {
  if (GetConfiguredValue) {
    // The configured value is the one read from the user file; ids outside the array give 0.
    return Setting >= 0 && Setting < USER_SETTING_NUM_CONFIGURED ? _aConfiguredSetting[Setting] : 0;
  }
  // Tested before the dock is looked up, so the bars' settings are right for a window without a
  // dock too.
  if (const WINDOW_FLAGS Flag = _SettingFlag(Setting)) return TestFlag(Flag) ? 1 : 0;
  CDockWindow* pDock = GetDock();
  if (pDock == nullptr) return 0;
  const int Area = GetDockArea(pDock);
  const bool Floating = Area == DOCK_AREA_FLOATING;
  QDockWidget* pSibling = GetVisibleTabSibling(pDock);
  QMainWindow* pMain = GetDockMainWindow(pDock); // the dock's own, not any "MainWindow"
  switch (Setting) {
  case USER_SETTING_DOCK_AREA:
    return Area;
  case USER_SETTING_X:
    // The number has two meanings: a position for a floating dock, an index within the area for a
    // docked one. It can be read correctly only together with DockArea.
    return Floating ? GetFloatingDockX(pDock)
                    : GetDockColumnIndex(Area, GetFloatingDockX(pDock), pMain);
  case USER_SETTING_Y:
    return Floating ? GetFloatingDockY(pDock)
                    : GetDockRowIndex(Area, GetFloatingDockY(pDock), pMain);
  case USER_SETTING_W:
    // Qt moves a tab that lies behind another to a negative position, where its size says nothing;
    // the visible tab of the group gives the size instead.
    if (pDock->x() >= 0) return pDock->width();
    return pSibling != nullptr ? pSibling->width() : 0;
  case USER_SETTING_H:
    if (pDock->y() >= 0) return pDock->height();
    return pSibling != nullptr ? pSibling->height() : 0;
  case USER_SETTING_TAB_POS:
    return GetDockTabIndex(pDock);
  case USER_SETTING_TOP_OF_STACK:
    return pDock->visibleRegion().isEmpty() ? 0 : 1;
  default:
    return 0;
  }
}

int CWindow::GetUserConfigLineNo(CUserFile File) {
  const QStringList Aliases = GetAliasNames();
  for (int N = 0; N < File.GetLineCount(); ++N) {
    if (!File.GetLine(N).startsWith(QLatin1String("OpenWindow"))) continue;
    const QString Name = StrConv::RemoveQuotes(File.GetLineValue(N, "OpenWindow"));
    // The first matching line wins. Aliases count as well, so "Registers 1" finds a line saved as
    // "Registers".
    if (Name == GetName() || Aliases.contains(Name)) return N;
  }
  return -1;
}

// The element lines, then the settings line while the window is open. A window without
// settings of its own ends its element lines with its empty settings line, open or not: its
// text then ends in a line break, as the file has always had it.
QString CWindow::GetUserConfigStr(CUserFile File) {
  const USER_LIST_PART Part = GetUserListPart();
  QStringList Lines;
  if (!Part.Key.isEmpty()) Lines = _GetUserListPartLines(File, Part);
  if (IsOpen() || (!Lines.isEmpty() && GetUserSettings().isEmpty()))
    Lines << _GetUserSettingsLine(File);
  return Lines.join(QLatin1Char('\n'));
}

QStringList CWindow::_GetUserListPartLines(const CUserFile& File, const USER_LIST_PART& Part) {
  // When saving is disabled, the lines already in the file are returned, so that rewriting the
  // file does not lose them; the filter leaves out those of other windows.
  if (!IsSessionInfoSaveDisabled(Part.NoSaveFlag)) return GetUserListLines();
  QStringList Lines;
  for (const QString& Line : File.GetLines(Part.Key))
    if (IsOwnUserListLine(Line)) Lines << Line;
  return Lines;
}

// Items whose saving is disabled keep the value of the window's line in the file, looked up by
// exact key (a key contained in another, "w" in "OpenWindow", must not match).
QString CWindow::_GetUserSettingsLine(const CUserFile& File) {
  // Without a line in the file this is -1; the lookup below then gives a null text and the item is
  // left out.
  const int LineNo = GetUserConfigLineNo(File);
  QString Line;
  for (int Id : GetUserSettings()) {
    const QString Key = GetUserSettingName(Id);
    const QString Value = IsUserSettingSaveDisabled(Id) ? File.GetLineKeyValue(LineNo, Key)
                                                        : GetUserSettingValueStr(Id);
    if (Value.isEmpty()) continue;
    if (!Line.isEmpty()) Line += ", ";
    // Builds, for example, OpenWindow="Memory 1", DockArea=LEFT, x=0. The blank after the comma is
    // why ApplyUserSettingsStr trims its keys.
    Line += Key + "=" + Value;
  }
  return Line;
}

bool CWindow::IsUserSettingSaveDisabled(int Setting) {
  // A range over the ids 1 to 7, from DockArea to TopOfStack, so it depends on their numbering.
  // OpenWindow is 0 and stays outside: the name that identifies the line is written in any case.
  if (Setting < USER_SETTING_DOCK_AREA || Setting > USER_SETTING_TOP_OF_STACK) return false;
  return IsSessionInfoSaveDisabled(DISABLE_SAVE_WINDOW_LAYOUT);
}

int CWindow::ParseUserSettingValueStr(int Setting, QString ValueStr) {
  return USERFILE_ParseSettingValue(Setting, ValueStr);
}

void CWindow::ResetUserConfig() {
  for (int& Value : _aConfiguredSetting)
    Value = 0;
}

bool CWindow::SetUserSetting(QString Name, QString ValueStr) {
  const int Id = GetUserSetting(Name);
  // An unknown key gives -1, and ids from 100 on do not fit the array; both are refused, so a
  // window with such settings has to take them in its override.
  if (Id < 0 || Id >= USER_SETTING_NUM_CONFIGURED) return false;
  const int Value = ParseUserSettingValueStr(Id, ValueStr);
  // A bar's setting also switches its flag, which sends FlagChanged; the number itself is kept as
  // the configured value below.
  if (const WINDOW_FLAGS Flag = _SettingFlag(Id)) SetFlag(Flag, Value != 0);
  _aConfiguredSetting[Id] = Value;
  return true;
}

// Returns how many items were accepted. From OpenWindow="Memory 1", x=0, Foo=1 the base takes two,
// since Foo is not in its table; an unknown item does not stop the ones after it.
int CWindow::ApplyUserSettingsStr(const QString& Line) {
  int Count = 0;
  for (const QString& Item : Line.split(QLatin1Char(','))) {
    const QString Key = USERFILE_GetKey(Item).trimmed();
    const QString Value = USERFILE_GetItemValue(Item).trimmed();
    if (SetUserSetting(Key, Value)) Count++;
  }
  return Count;
}

// Empty reactions to notices about the session, its files and selections: a window overrides those
// that concern its content, and the rest cost nothing.
void CWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) {}
void CWindow::OnSysVarChanged(int, I64) {}
void CWindow::OnPluginLoaded(QString, PLUGIN_TYPES) {}
void CWindow::OnPluginUnloaded(QString, PLUGIN_TYPES) {}
void CWindow::OnPluginReconfigured(QString, PLUGIN_TYPES) {}
void CWindow::OnProgramFileAboutToDownload(QString) {}
void CWindow::OnProgramFileDownloaded(QString) {}
void CWindow::OnProjectFileOpened(QString) {}
void CWindow::OnProjectFileAboutToOpen(QString) {}
void CWindow::OnRunToSymbolDone(U64) {}
void CWindow::OnStartupComplete(U64) {}
bool CWindow::OnPaint(QWidget*) {
  return false;
}
void CWindow::OnDragEnter(QDragEnterEvent*) {}
void CWindow::OnDragLeave(QDragLeaveEvent*) {}
void CWindow::OnDragMove(QDragMoveEvent*) {}
void CWindow::OnDragDrop(QDropEvent*) {}
void CWindow::OnSizeChanged(int, int) {}
void CWindow::OnPinchGestureEvent(QPinchGesture*) {}
void CWindow::OnFloatingStateChanged(bool) {}
void CWindow::OnActivationChanged(bool) {}
void CWindow::OnContextMenuRequested(QPoint) {}
void CWindow::OnWindowOpened(CWindow*) {}
void CWindow::OnWindowClosed(CWindow*) {}
void CWindow::OnBacktraceSelected(I64) {}
void CWindow::OnBacktraceSelectionChanged(I64) {}
void CWindow::OnTimeSelected(I64) {}
void CWindow::OnSrcLocSelected(CSrcLoc, int) {}
void CWindow::OnFuncSelected(ELF_SYM_HANDLE) {}
void CWindow::OnSymbolSelected(U64) {}
void CWindow::OnInstSelected(U64) {}

void WINDOW_EnterUpdate(CWindow* pWindow, U64 PC, U8 StatusPC) {
  // Counted before the call, so code inside Update already sees its own entry. The first access
  // creates the window's count at 0.
  _UpdateEntries()[pWindow]++;
  pWindow->Update(PC, StatusPC);
}

int WINDOW_GetUpdateEntries(const CWindow* pWindow) {
  // value() gives 0 for a window that has not been updated and, unlike the index operator, does
  // not add an entry.
  return _UpdateEntries().value(pWindow);
}
