// The memory usage window's frame, coordinates, layout, zoom and scroll bars.
#include "gui/windows/memory/CMemoryUsageWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/appsettings.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "elf/elfp.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/icons.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "script/action.h"

namespace {

// Set by GetInstance() and reset by the destructor, so that it does not dangle once the window is
// gone.
CMemoryUsageWindow* g_pInstance = nullptr;

const QStringList& _SettingsGroup() {
  static const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("MemoryUsageWindow")};
  return Group;
}

// The form's actions.
struct ACTION_ROW {
  // The MEMUSAGE_STATE member that receives the action; _BuildForm() stores through this pointer.
  QAction* MEMUSAGE_STATE::*pField;
  const char* sName;
  const char* sText;
  const char* sToolTip;
  const char* sIcon; // null: none
  bool IconInMenu;
};
const ACTION_ROW _aActions[] = {
    {&MEMUSAGE_STATE::pZoomOut, "actionMemUsageZoomOut", "Zoom &Out", "Zoom Out", "minus-white.png",
     false},
    {&MEMUSAGE_STATE::pZoomIn, "actionMemUsageZoomIn", "Zoom &In", "Zoom In", "plus-white.png",
     false},
    {&MEMUSAGE_STATE::pShowAll, "actionMemUsageShowAll", "&Show All Regions", "Show All Regions",
     nullptr, true},
    {&MEMUSAGE_STATE::pGoto, "actionMemUsageGotoDialog", "&Go To...", "Go To Location", "go-to.png",
     true},
    {&MEMUSAGE_STATE::pEditSegments, "actionMemUsageEditSegments", "&Edit Regions...",
     "Open Memory Segment Configuration Dialog", nullptr, true},
};

} // namespace

//
// Coordinates
//

U32 MEMUSAGE_AddrDigits() {
  const U32 Bytes = Core::GetAddrSize(0);
  // Two hex digits per byte; an address size of 0 counts as 4 bytes and gives 8 digits.
  return 2 * (Bytes ? Bytes : 4);
}

const MEMORY_SEGMENT* MEMUSAGE_Seg(int Type, int Index) {
  MEMORY_SEGMENT* p = nullptr;
  if (Index < 0 || MEMMAP_GetSegment(Type, Index, &p) != 0) return nullptr;
  return p;
}

// Height of the spacer at a gap, in world units. Multiplying by sy, the world units per pixel,
// keeps it equally high on screen at different zooms; it does not drop below 2 units.
double MEMUSAGE_Spacer(double sy) {
  return std::max(MEMUSAGE_SPACER * sy, 2.0);
}

// World coordinates are display addresses plus one spacer for each gap at or below them. With gaps
// at 0x100 and 0x200 and a spacer of 10, 0xFF stays at 255 and 0x100 moves to 256 + 10 = 266. The
// binary search needs Gaps sorted.
double MEMUSAGE_WorldY(const std::vector<U64>& Gaps, double sy, U64 DisplayAddr) {
  size_t k = std::upper_bound(Gaps.begin(), Gaps.end(), DisplayAddr) - Gaps.begin();
  return (double)DisplayAddr + (double)k * MEMUSAGE_Spacer(sy);
}

// Inverse of MEMUSAGE_WorldY(). Spacer i starts at Gaps[i] + i * Spacer, and a position inside it
// yields the gap's address. With gaps at 0x100 and 0x200 and a spacer of 10, y = 260 lies in the
// first spacer and gives 0x100; y = 266 is just past it, so k is 1 and 266 - 10 gives 0x100 as
// well. Positions below 0 give 0.
U64 MEMUSAGE_DisplayAt(const std::vector<U64>& Gaps, double sy, double y) {
  const double Spacer = MEMUSAGE_Spacer(sy);
  size_t k = 0;
  for (size_t i = 0; i < Gaps.size(); i++) {
    const double SpacerBottom = (double)Gaps[i] + (double)i * Spacer;
    if (y >= SpacerBottom + Spacer)
      k = i + 1;
    else if (y >= SpacerBottom)
      return Gaps[i];
    else
      break;
  }
  const double D = y - (double)k * Spacer;
  return D <= 0 ? 0 : (U64)D;
}

// Collects the display addresses that get a spacer in front of them. The segments of all types are
// walked together in address order, so memory of one type can close a gap in another.
std::vector<U64> MEMUSAGE_BuildGaps() {
  std::vector<const MEMORY_SEGMENT*> All;
  for (int Type = 0; Type < MEMMAP_NUM_TYPES; Type++) {
    for (U32 i = 0; i < MEMMAP_GetCount(Type); i++) {
      MEMORY_SEGMENT* p = nullptr;
      if (MEMMAP_GetSegment(Type, (int)i, &p) == 0 && p) All.push_back(p);
    }
  }
  std::stable_sort(All.begin(), All.end(), [](const MEMORY_SEGMENT* a, const MEMORY_SEGMENT* b) {
    return a->Addr < b->Addr;
  });
  std::vector<U64> Gaps;
  U64 R = 0;
  for (const MEMORY_SEGMENT* p : All) {
    if (p->Depth > 0) continue;
    if (p->GapBefore && p->Addr > R) Gaps.push_back(p->DisplayAddr);
    // R is the highest end so far, a maximum because a later segment can end earlier: after 0x0 to
    // 0x1000, a segment at 0x400 of size 0x100 leaves R at 0x1000.
    R = std::max(R, p->Addr + p->Size);
  }
  // MEMUSAGE_WorldY() searches this list and counts its entries, so it must be sorted, and a
  // duplicate would add a second spacer.
  std::sort(Gaps.begin(), Gaps.end());
  Gaps.erase(std::unique(Gaps.begin(), Gaps.end()), Gaps.end());
  return Gaps;
}

// Exponential, so that equal slider steps change the scale by an equal factor. Value 0 gives
// MEMUSAGE_SY0 itself.
double MEMUSAGE_ScaleOf(int Value) {
  return MEMUSAGE_SY0 * std::exp(MEMUSAGE_SLIDER_EXP * Value / (double)MEMUSAGE_SLIDER_MAX);
}

// Inverse of MEMUSAGE_ScaleOf(), limited to the slider's range. The result is cut to a whole
// value, 12.7 to 12, so the scale in force can differ a little from the one asked for. A scale of
// 0 or less has no logarithm and gives 0.
int MEMUSAGE_SliderOf(double Scale) {
  if (Scale <= 0) return 0;
  const double v = std::log(Scale / MEMUSAGE_SY0) * MEMUSAGE_SLIDER_MAX / MEMUSAGE_SLIDER_EXP;
  if (v <= 0) return 0;
  if (v >= MEMUSAGE_SLIDER_MAX) return MEMUSAGE_SLIDER_MAX;
  return (int)v;
}

// An alias doubles the height needed. With L = 15, a plain segment is normal from 15 up, small
// from 5 and tiny below; an aliased one changes at 30 and 10.
int MEMUSAGE_DrawMode(const MEMORY_SEGMENT* pSeg, double h, double L) {
  const double k = pSeg->AliasIndex ? 2 : 1;
  if (h >= k * L) return MEMUSAGE_NORMAL;
  if (h >= std::max(1.0, k * L / 3)) return MEMUSAGE_SMALL;
  return MEMUSAGE_TINY;
}

//
// Life cycle
//

CMemoryUsageWindow* CMemoryUsageWindow::GetInstance(QWidget* pParent) {
  // pParent counts only when the window is created; with an existing window it is ignored.
  if (g_pInstance == nullptr) g_pInstance = new CMemoryUsageWindow(pParent);
  return g_pInstance;
}

CMemoryUsageWindow* CMemoryUsageWindow::GetIfCreated() {
  return g_pInstance;
}

// _BuildForm() creates the canvas, scroll bars and actions, _BuildToolBar() the slider, and then
// comes the timer. _Connect() uses all of them and has to follow; values set before it reach no
// slot.
CMemoryUsageWindow::CMemoryUsageWindow(QWidget* pParent)
    : CWindow(pParent, QString()), _p(new MEMUSAGE_STATE) {
  _p->Gaps.reserve(4);
  _BuildForm();
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  _p->pCanvas->setMouseTracking(true);
  _BuildToolBar();
  _p->pTipTimer = new CTimer(this);
  _p->pTipTimer->setSingleShot(true);
  _p->pTipTimer->setInterval(75);
  for (QAction* pAction : {_p->pZoomIn, _p->pZoomOut, _p->pShowAll, _p->pGoto})
    addAction(pAction);
  // The breakpoint commands' shortcuts work here too.
  for (int Id : {(int)MEMUSAGE_CMD_BP_SET, (int)MEMUSAGE_CMD_BP_CLEAR})
    if (QAction* pAction = ACTION_GetQAction(Id)) addAction(pAction);
  _Connect();
  _p->LastDialogInput =
      AppSettings::Value(_SettingsGroup(), QStringLiteral("LastDialogInput"), QStringLiteral("0"))
          .toString();
  _p->Font = _p->pCanvas->font();
  _p->Font.setStyleStrategy(QFont::PreferAntialias);
  _UpdateMetrics();
  // The map is the program's store, kept by its owners: a window made late shows what it holds.
  _p->ShownEmpty = IsEmpty();
  SetWindowTitle(GetName());
  emit ContentChanged();
}

CMemoryUsageWindow::~CMemoryUsageWindow() {
  AppSettings::SetValue(_SettingsGroup(), QStringLiteral("LastDialogInput"), _p->LastDialogInput);
  if (g_pInstance == this) g_pInstance = nullptr;
}

void CMemoryUsageWindow::_BuildForm() {
  setObjectName(QStringLiteral("MemoryUsageWindow"));
  resize(727, 370);
  setWindowTitle(QStringLiteral("Memory Usage Window"));
  for (const ACTION_ROW& Row : _aActions) {
    QAction* pAction = new QAction(this);
    pAction->setObjectName(QString::fromLatin1(Row.sName));
    pAction->setText(QString::fromLatin1(Row.sText));
    pAction->setToolTip(QString::fromLatin1(Row.sToolTip));
    // The shortcuts act only while the focus is in this window, and only for actions added to it,
    // as the constructor does.
    pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (Row.sIcon) pAction->setIcon(GetIcon(QString::fromLatin1(Row.sIcon)));
    pAction->setIconVisibleInMenu(Row.IconInMenu);
    _p.get()->*Row.pField = pAction;
  }
  _p->pEditSegments->setIconText(QStringLiteral("Edit Segment"));
  _p->pShowAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));

  QWidget* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  QGridLayout* pGrid = new QGridLayout(pCentral);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  _p->pCanvas = new QWidget(pCentral);
  _p->pCanvas->setObjectName(QStringLiteral("canvasWidget"));
  _p->pCanvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  _p->pCanvas->setFocusPolicy(Qt::StrongFocus);
  _p->pVScroll = new QScrollBar(Qt::Vertical, pCentral);
  _p->pVScroll->setObjectName(QStringLiteral("verticalScrollBar"));
  // Addresses grow upwards on the canvas, so the bar has its minimum at the bottom.
  _p->pVScroll->setInvertedAppearance(true);
  _p->pHScroll = new QScrollBar(Qt::Horizontal, pCentral);
  _p->pHScroll->setObjectName(QStringLiteral("horizontalScrollBar"));
  QFrame* pSpacer = new QFrame(pCentral);
  pSpacer->setObjectName(QStringLiteral("spacerFrame"));
  pSpacer->setAutoFillBackground(true);
  pSpacer->setFrameShape(QFrame::NoFrame);
  pGrid->addWidget(_p->pCanvas, 0, 0);
  pGrid->addWidget(_p->pVScroll, 0, 1);
  pGrid->addWidget(_p->pHScroll, 1, 0);
  pGrid->addWidget(pSpacer, 1, 1);
  setCentralWidget(pCentral);
}

void CMemoryUsageWindow::_BuildToolBar() {
  QToolBar* pBar = new QToolBar(QStringLiteral("toolBar"), this);
  pBar->setObjectName(QStringLiteral("toolBar"));
  // What is added first stands at the right, so from left to right the bar shows zoom out, slider,
  // zoom in. The slider inherits the direction and has its minimum at the right, next to zoom in.
  pBar->setLayoutDirection(Qt::RightToLeft);
  pBar->setAutoFillBackground(true);
  pBar->setMovable(false);
  pBar->setFloatable(false);
  pBar->setIconSize(QSize(16, 16));
  QLabel* pGap = new QLabel(pBar);
  pGap->setFixedWidth(4);
  pBar->addWidget(pGap);
  pBar->addAction(_p->pZoomIn);
  _p->pSlider = new QSlider(Qt::Horizontal, pBar);
  _p->pSlider->setObjectName(QStringLiteral("zoomSlider"));
  _p->pSlider->setMinimumWidth(50);
  _p->pSlider->setMaximumWidth(175);
  _p->pSlider->setRange(0, MEMUSAGE_SLIDER_MAX);
  _p->pSlider->setValue(0);
  _p->pSlider->setSingleStep(MEMUSAGE_SLIDER_STEP);
  _p->pSlider->setPageStep(MEMUSAGE_SLIDER_STEP);
  pBar->addWidget(_p->pSlider);
  pBar->addAction(_p->pZoomOut);
  QWidget* apButtons[2] = {pBar->widgetForAction(_p->pZoomOut), pBar->widgetForAction(_p->pZoomIn)};
  for (QWidget* pWidget : apButtons) {
    QToolButton* pButton = qobject_cast<QToolButton*>(pWidget);
    if (pButton == nullptr) continue;
    pButton->setAutoRepeat(true);
    pButton->setAutoRepeatInterval(pButton->autoRepeatInterval() / 2);
    pButton->setFocusPolicy(Qt::TabFocus);
  }
  if (apButtons[0] && apButtons[1]) {
    QWidget::setTabOrder(apButtons[0], _p->pSlider);
    QWidget::setTabOrder(_p->pSlider, apButtons[1]);
  }
  addToolBar(Qt::TopToolBarArea, pBar);
  pBar->hide();
  _pToolBar = pBar;
}

void CMemoryUsageWindow::_Connect() {
  // The window filters its own events besides those of the canvas, because key presses can arrive
  // at either.
  installEventFilter(this);
  _p->pCanvas->installEventFilter(this);
  _p->pHScroll->installEventFilter(this);
  for (QScrollBar* pBar : {_p->pVScroll, _p->pHScroll}) {
    connect(pBar, &QScrollBar::valueChanged, this, &CMemoryUsageWindow::OnScrollBarValueChanged);
    connect(pBar, &QScrollBar::actionTriggered, this,
            qOverload<int>(&CMemoryUsageWindow::OnScrollBarActionTriggered));
  }
  connect(_p->pSlider, &QSlider::valueChanged, this, &CMemoryUsageWindow::OnZoomSliderValueChanged);
  connect(_p->pTipTimer, &QTimer::timeout, this, &CMemoryUsageWindow::OnTooltipDelayTimeout);
  ConnectAction(_p->pZoomOut, this, &CMemoryUsageWindow::OnActionZoomOutTriggered);
  ConnectAction(_p->pZoomIn, this, &CMemoryUsageWindow::OnActionZoomInTriggered);
  ConnectAction(_p->pShowAll, this, &CMemoryUsageWindow::OnActionShowAllTriggered);
  ConnectAction(_p->pGoto, this, &CMemoryUsageWindow::OnActionGotoDialogTriggered);
  ConnectAction(_p->pEditSegments, this, &CMemoryUsageWindow::OnActionEditSegmentsTriggered);
}

void CMemoryUsageWindow::UpdateActions() {
  if (_p) {
    for (QAction* pAction : {_p->pZoomIn, _p->pZoomOut, _p->pShowAll, _p->pGoto}) {
      if (pAction == nullptr) continue;
      pAction->setEnabled(true);
      pAction->setVisible(true);
    }
  }
  CWindow::UpdateActions();
}

bool CMemoryUsageWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const QEvent::Type Type = pEvent->type();
  if (pWatched == _p->pCanvas) {
    auto Mouse = [pEvent] { return static_cast<QMouseEvent*>(pEvent); };
    switch (Type) {
    case QEvent::Resize:
      OnSizeChanged(width(), height());
      break;
    case QEvent::MouseButtonPress:
      OnWindowClicked(Mouse());
      OnMouseButtonPressed(Mouse());
      break;
    case QEvent::MouseMove:
      OnMouseMoved(Mouse());
      break;
    case QEvent::MouseButtonRelease:
      OnMouseButtonReleased(Mouse());
      break;
    case QEvent::MouseButtonDblClick:
      OnWindowDoubleClicked(Mouse());
      OnMouseButtonDoubleClicked(Mouse());
      break;
    case QEvent::Wheel:
      OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
      break;
    default:
      break;
    }
  }
  if ((pWatched == _p->pCanvas || pWatched == this) && Type == QEvent::KeyPress) {
    // A handled key stops here: passed on to the window, it would be handled twice.
    QKeyEvent* pKey = static_cast<QKeyEvent*>(pEvent);
    // Key events arrive accepted. Ignoring this one first makes isAccepted() tell whether
    // OnKeyPressed() took the key.
    pKey->ignore();
    OnKeyPressed(pKey);
    if (pKey->isAccepted()) return true;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

//
// Slots
//

bool CMemoryUsageWindow::IsEmpty() {
  return MEMMAP_GetCount(MEMMAP_ALL_TYPES) == 0;
}

QString CMemoryUsageWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("No data");
}

QWidget* CMemoryUsageWindow::GetCanvas() {
  return _p->pCanvas;
}

void CMemoryUsageWindow::Repaint() {
  // While the canvas is hidden the window itself has to be redrawn.
  if (_p->pCanvas->isVisible())
    _p->pCanvas->update();
  else
    update();
}

// The selection and the cached names belong to the old map and go with it. Clearing BoundsValid
// makes the next Update() rebuild gaps and columns.
void CMemoryUsageWindow::Clear() {
  UnselectAll();
  MEMMAP_Exit();
  MEMMAP_Init();
  _p->NameCache.clear();
  _p->BoundsValid = false;
  _p->ShownEmpty = true;
  emit ContentChanged();
  SetWindowTitle(GetName());
  emit ContentChanged();
}

// Reloads the section and symbol lists from the program file and does not clear the regions.
// Without a program the layout is still updated, because the two lists have just been emptied.
void CMemoryUsageWindow::Init() {
  UnselectAll();
  _p->NameCache.clear();
  MEMMAP_Clear(MEMMAP_SECTION);
  MEMMAP_Clear(MEMMAP_SYMBOL);
  if (ELF_FILE* pFile = ELFP_GetProgramFile())
    MEMMAP_AddProgramSegments(pFile);
  else
    MEMMAP_UpdateLayout();
  _p->BoundsValid = false;
  _p->ShownEmpty = IsEmpty();
  SetWindowTitle(GetName());
  emit ContentChanged();
  // Has to precede the fit, whose scale comes from H, and H is computed here from the new bounds.
  Update();
  ScaleToFitAllRegions();
}

void CMemoryUsageWindow::UnselectAll() {
  _p->pSelFirst = _p->pSelLast = nullptr;
  _p->HaveSelCentre = false;
}

// Font 0 is the canvas font. Its metrics are taken first, since the column widths use CharW.
void CMemoryUsageWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == 0) {
    _p->Font = Font;
    _p->Font.setStyleStrategy(QFont::PreferAntialias);
    _UpdateMetrics();
    _UpdateColumnWidths();
    Update();
  }
  UpdateToolBarHeight();
}

// Both arguments are in pixels, but the vertical bar counts world units: y = 100 at 16 units per
// pixel sets it to 1600.
void CMemoryUsageWindow::ScrollTo(int x, int y) {
  if (_p->pHScroll->value() != x) _p->pHScroll->setValue(x);
  const int v = (int)(y * _p->sy);
  if (_p->pVScroll->value() != v) _p->pVScroll->setValue(v);
}

void CMemoryUsageWindow::ScrollTo(QPoint SliderPos) {
  ScrollTo(SliderPos.x(), SliderPos.y());
}

// The slider is the source of the zoom: a new value runs OnZoomSliderValueChanged(), whose
// Update() reads sy from the slider. An unchanged value emits no signal, so callers that need a
// refresh call Update() themselves.
void CMemoryUsageWindow::SetScale(double BytesPerPixel) {
  _p->pSlider->setValue(MEMUSAGE_SliderOf(BytesPerPixel));
}

double CMemoryUsageWindow::GetScale() const {
  return _p->sy;
}

// World height over pixel height: 65536 units on 512 pixels give 128 per pixel. H includes the
// spacers as sized at the current scale. A canvas without usable height gives 1.0.
double CMemoryUsageWindow::_FitAllScale() const {
  const int h = _p->Y1 - _p->Y0 + 1;
  return h > 0 ? _p->H / h : 1.0;
}

// FileOffset is used as a display address. Update() precedes the centring, which needs the view
// height and scroll range of the new scale.
void CMemoryUsageWindow::ScaleToFitFile(U64 FileOffset, U64 Size) {
  const int h = _p->Y1 - _p->Y0 + 1;
  if (h <= 0) return;
  SetScale((double)Size / h);
  Update();
  _CentreOnDisplayAddr(FileOffset + Size / 2 + 1);
  Repaint();
}

void CMemoryUsageWindow::ScaleToFit(U64 Addr, U64 Size) {
  if (_p->aColumns.empty()) return;
  const int Type = _p->aColumns[0].Type;
  const int i = MEMMAP_Find(Type, MEMMAP_KEY_START, Addr);
  MEMORY_SEGMENT* pSeg = nullptr;
  if (i < 0 || MEMMAP_GetSegment(Type, i, &pSeg) != 0 || pSeg == nullptr) return;
  // Turns the address into a display address within the segment found. For a segment at 0x08000000
  // of size 0x1000 with DisplayAddr 0x200, address 0x08000100 gives 0x300, while 0x08002000, past
  // the end, gives the display end 0x1200.
  const U64 P = Addr < pSeg->Addr + pSeg->Size ? pSeg->DisplayAddr + (Addr - pSeg->Addr)
                                               : pSeg->DisplayAddr + pSeg->Size;
  ScaleToFitFile(P, Size);
}

int CMemoryUsageWindow::ShowRegion(U64 Addr, U64 Size) {
  if (!_p->BoundsValid || Addr < _p->Bounds.LowAddr || Addr > _p->Bounds.HighAddr) return -1;
  // The range shown is eight times the region's size and starts four sizes before it: Addr 0x1000
  // with Size 0x100 gives 0xC00 and 0x800. Close to address 0 the subtraction would wrap, so Addr
  // 0x200 with the same size starts at 0 and spans 0x200 + 0x800 = 0xA00.
  if (Addr < 4 * Size)
    ScaleToFit(0, Addr + 8 * Size);
  else
    ScaleToFit(Addr - 4 * Size, 8 * Size);
  return 0;
}

void CMemoryUsageWindow::ScaleToFitAllRegions() {
  SetScale(_FitAllScale());
  Update();
}

void CMemoryUsageWindow::OnActionShowAllTriggered() {
  ScaleToFitAllRegions();
}

void CMemoryUsageWindow::_NoteZoomCentre() {
  _p->ZoomCX = _p->viewX + _p->viewW / 2;
  // A selection is kept in focus when zooming; without one it is the middle of the view.
  _p->ZoomCY = _p->HaveSelCentre ? _p->SelCY : _p->viewY + _p->viewH / 2;
}

// Takes world coordinates and divides by the scales, because ScrollTo() expects pixels. The
// maximum with 0 stops the view at the origin for centres close to it.
void CMemoryUsageWindow::_CentreOn(double cx, double cy) {
  ScrollTo((int)std::max(0.0, (cx - _p->viewW / 2) / _p->sx),
           (int)std::max(0.0, (cy - _p->viewH / 2) / _p->sy));
}

void CMemoryUsageWindow::_CentreOnDisplayAddr(U64 DisplayAddr) {
  const double cy = MEMUSAGE_WorldY(_p->Gaps, _p->sy, DisplayAddr);
  const int x = _p->pHScroll->value();
  ScrollTo(x, (int)std::max(0.0, (cy - _p->viewH / 2) / _p->sy));
}

void CMemoryUsageWindow::OnZoomSliderValueChanged(int) {
  // Must run before Update(), which overwrites the view position and sy with those of the new
  // slider value.
  _NoteZoomCentre();
  // The zoom centre in display units survives the change of the spacer height.
  const U64 D = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, _p->ZoomCY);
  Update();
  _CentreOn(_p->viewX + _p->viewW / 2, MEMUSAGE_WorldY(_p->Gaps, _p->sy, D));
}

void CMemoryUsageWindow::_ZoomStep(int Steps) {
  if (_p->pSlider == nullptr) return;
  _p->pSlider->setValue(_p->pSlider->value() + Steps * _p->pSlider->singleStep());
}

void CMemoryUsageWindow::OnActionZoomInTriggered() {
  // A smaller slider value means fewer bytes per pixel.
  _ZoomStep(-1);
}

void CMemoryUsageWindow::OnActionZoomOutTriggered() {
  _ZoomStep(1);
}

void CMemoryUsageWindow::OnScrollBarActionTriggered(int Action) {
  if (QScrollBar* pBar = qobject_cast<QScrollBar*>(sender()))
    OnScrollBarActionTriggered(Action, pBar);
}

// Replaces the bar's own step: the vertical bar's steps run the other way.
void CMemoryUsageWindow::OnScrollBarActionTriggered(int Action, QScrollBar* pBar) {
  if (pBar == nullptr) return;
  const int Dir = pBar == _p->pVScroll ? -1 : 1;
  const int Pos = pBar->value();
  // When this signal arrives, Qt has moved sliderPosition by its own step but has not yet changed
  // value(). The target is computed from value(), and setSliderPosition() below replaces Qt's step
  // before it becomes the value. On the vertical bar at 1000 with a single step of 20, a step-add
  // gives 980.
  int Target = pBar->sliderPosition();
  switch (Action) {
  case QAbstractSlider::SliderSingleStepAdd:
    Target = Pos + Dir * pBar->singleStep();
    break;
  case QAbstractSlider::SliderSingleStepSub:
    Target = Pos - Dir * pBar->singleStep();
    break;
  case QAbstractSlider::SliderPageStepAdd:
    Target = Pos + Dir * pBar->pageStep();
    break;
  case QAbstractSlider::SliderPageStepSub:
    Target = Pos - Dir * pBar->pageStep();
    break;
  case QAbstractSlider::SliderToMinimum:
    Target = pBar->minimum();
    break;
  case QAbstractSlider::SliderToMaximum:
    Target = pBar->maximum();
    break;
  default:
    // Dragging ends here and keeps the position Qt has set.
    return;
  }
  pBar->setSliderPosition(std::clamp(Target, pBar->minimum(), pBar->maximum()));
}

void CMemoryUsageWindow::OnSizeChanged(int, int) {
  CToolTip::GetInstance()->Suppress(1000);
  _UpdateGeometry();
  // Above the fit scale the map no longer fills the height, as after enlarging the window: 100000
  // units at 200 per pixel fill 500 pixels, but on 800 pixels the fit scale is 125, so the map is
  // refitted. Otherwise the zoom is kept.
  if (_p->sy > _FitAllScale())
    ScaleToFitAllRegions();
  else
    Update();
}

void CMemoryUsageWindow::OnFocusChanged(bool HasFocus) {
  _p->Focus = HasFocus;
  CWindow::OnFocusChanged(HasFocus);
  Repaint();
}

void CMemoryUsageWindow::OnVisibilityChanged(bool IsVisible) {
  // OnProgramFileOpened() does not load into a hidden window, so a map still without sections is
  // filled when the window is shown.
  if (IsVisible && MEMMAP_GetCount(MEMMAP_SECTION) == 0) Init();
  CWindow::OnVisibilityChanged(IsVisible);
}

void CMemoryUsageWindow::OnProgramFileOpened(QString FilePath) {
  CWindow::OnProgramFileOpened(FilePath);
  if (IsVisible()) Init();
}

void CMemoryUsageWindow::OnScrollBarValueChanged() {
  Update();
}

//
// Recalculation
//

void CMemoryUsageWindow::_UpdateMetrics() {
  QFontMetricsF Metrics(_p->Font);
  _p->LineH = Metrics.height();
  _p->CharW = Metrics.horizontalAdvance(QLatin1Char('0'));
}

// The filled lists in type order, with their text widths.
void CMemoryUsageWindow::_UpdateColumns() {
  _p->aColumns.clear();
  QFontMetricsF Metrics(_p->Font);
  const double AddrW = Metrics.horizontalAdvance(
                           StrConv::HexToStr(~(U64)0, MEMUSAGE_AddrDigits(), false, true, false)) +
                       1;
  const double MinW = Metrics.horizontalAdvance(QStringLiteral("999 Regions"));
  std::vector<int> Types;
  for (int Type = 0; Type < MEMMAP_NUM_TYPES; Type++)
    if (MEMMAP_GetCount(Type)) Types.push_back(Type);
  for (size_t c = 0; c < Types.size(); c++) {
    MEMUSAGE_COLUMN Col = {Types[c], 0, 0, 0, MEMMAP_GetMaxDepth(Types[c]), {}};
    const U32 n = MEMMAP_GetCount(Col.Type);
    // Long lists are sampled to limit the measuring: 5000 segments give a step of 5 and 1000
    // measurements, while below 2000 the step is 1 and no segment is left out.
    const U32 Step = std::max<U32>(1, n / 1000);
    for (U32 i = 0; i < n; i += Step) {
      MEMORY_SEGMENT* pSeg = nullptr;
      if (MEMMAP_GetSegment(Col.Type, (int)i, &pSeg) != 0 || pSeg == nullptr) continue;
      double w = 0;
      for (const QString& Line : _GetDisplayName(pSeg).split(QLatin1Char('\n')))
        w = std::max(w, Metrics.horizontalAdvance(Line));
      if (c == 0) w = std::max(w, AddrW);
      // A long name can claim 300 pixels at most, before nesting is counted. The last column is
      // exempt, as no other column follows it.
      if (c + 1 < Types.size()) w = std::min(w, 300.0);
      // A nested segment asks for Depth + 1 widths: text 200 pixels wide at depth 1 counts as 400.
      w = std::max(w, MinW) * (pSeg->Depth + 1);
      Col.TextWidth = std::max(Col.TextWidth, w);
    }
    _p->aColumns.push_back(Col);
  }
  _UpdateColumnWidths();
}

// Places the columns from left to right, one character apart, and stretches the last to the canvas
// edge. With CharW 8, MaxDepth 1 and TextWidth 100, a column is (2 + 2) * 8 + 100 = 132 wide; the
// first starts at 4, the second at 136 + 8 = 144. On a 400-pixel canvas the second grows to 396 -
// 144 = 252 and W becomes 400, which leaves nothing to scroll.
void CMemoryUsageWindow::_UpdateColumnWidths() {
  const double CharW = _p->CharW;
  const double CanvasW = _p->pCanvas->width();
  for (size_t c = 0; c < _p->aColumns.size(); c++) {
    MEMUSAGE_COLUMN& Col = _p->aColumns[c];
    Col.Width = (int)((2.0 * Col.MaxDepth + 2) * CharW + Col.TextWidth);
    Col.Left = c == 0 ? (int)(CharW / 2)
                      : (int)(_p->aColumns[c - 1].Left + _p->aColumns[c - 1].Width) + CharW;
    if (c + 1 == _p->aColumns.size() && Col.Left + Col.Width < CanvasW - CharW / 2)
      Col.Width = CanvasW - CharW / 2 - Col.Left;
  }
  _p->W =
      _p->aColumns.empty() ? 0 : _p->aColumns.back().Left + _p->aColumns.back().Width + CharW / 2;
}

void CMemoryUsageWindow::_UpdateGaps() {
  _p->Gaps = MEMUSAGE_BuildGaps();
}

void CMemoryUsageWindow::_UpdateGeometry() {
  const int OldX1 = _p->X1;
  _p->X0 = 0;
  _p->Y0 = MEMUSAGE_BAND;
  _p->X1 = _p->pCanvas->width() - 1;
  _p->Y1 = _p->pCanvas->height() - 1 - MEMUSAGE_BAND;
  if (_p->X1 != OldX1) _UpdateColumnWidths();
  _p->sx = 1;
  _p->sy = _p->pSlider ? MEMUSAGE_ScaleOf(_p->pSlider->value()) : 1.0;
  _p->H = MEMUSAGE_WorldY(_p->Gaps, _p->sy, _p->Bounds.DisplayEnd);
  // The horizontal bar counts pixels and the vertical one world units, so only viewX is scaled.
  _p->viewX = _p->pHScroll->value() * _p->sx;
  _p->viewY = _p->pVScroll->value();
  _p->viewW = (_p->X1 - _p->X0 + 1) * _p->sx;
  _p->viewH = (_p->Y1 - _p->Y0 + 1) * _p->sy;
  // QTransform applies the last call first: a world point is moved by the view's upper left
  // corner, scaled and flipped, then shifted to the drawing area. World y = viewY + viewH lands on
  // Y0, and lower addresses appear below it.
  QTransform T;
  T.translate(_p->X0, _p->Y0);
  T.scale(1 / _p->sx, -1 / _p->sy);
  T.translate(-_p->viewX, -(_p->viewY + _p->viewH));
  _p->ToPixel = T;
  _p->ToWorld = T.inverted();
}

void CMemoryUsageWindow::_UpdateScrollBars() {
  QScrollBar* pH = _p->pHScroll;
  QScrollBar* pV = _p->pVScroll;
  // A new maximum can clamp the value and emit valueChanged, which would call Update() from within
  // Update().
  const QSignalBlocker BlockH(pH), BlockV(pV);
  const double HMax = _p->sx > 0 ? (_p->W - _p->viewW) / _p->sx : 0;
  pH->setMaximum((int)std::clamp(HMax, 0.0, (double)INT_MAX));
  pH->setPageStep(std::max(1, (int)(_p->viewW / _p->sx)));
  pH->setSingleStep(std::max(1, pH->pageStep() / 50));
  pH->setVisible(pH->maximum() > 0);
  const double VMax = _p->sy > 0 ? _p->H - _p->viewH + 1 : 0;
  pV->setMaximum((int)std::clamp(VMax, 0.0, (double)INT_MAX));
  pV->setPageStep((int)std::lround(_p->viewH));
  pV->setSingleStep(std::max(1, pV->pageStep() / 50));
  // Shown only when there is at least one pixel, that is sy units, to scroll.
  pV->setVisible(pV->maximum() >= _p->sy);
}

// Brings the window in line with the map, the slider, the canvas size and the scroll bars. Gaps
// and columns are rebuilt only when the bounds differ, because that walks the segment lists and
// scrolling comes through here too.
void CMemoryUsageWindow::Update() {
  MEMMAP_BOUNDS B;
  MEMMAP_GetBounds(&B);
  // Every bound is compared: a map replaced by one of equal size and count must not keep the
  // old address bounds.
  if (!_p->BoundsValid || B.DisplayEnd != _p->Bounds.DisplayEnd ||
      B.NumSegments != _p->Bounds.NumSegments || B.LowAddr != _p->Bounds.LowAddr ||
      B.HighAddr != _p->Bounds.HighAddr) {
    _p->Bounds = B;
    _p->BoundsValid = true;
    _UpdateGaps();
    _UpdateColumns();
  }
  // An empty window shows its empty-window text in place of the canvas.
  if (IsEmpty() != _p->ShownEmpty) {
    _p->ShownEmpty = IsEmpty();
    emit ContentChanged();
  }
  // Runs before and after the scroll bars are set: they need the view size and map height, and
  // their new ranges may clamp the values without a signal, so the view position has to be read
  // again.
  _UpdateGeometry();
  _UpdateScrollBars();
  _UpdateGeometry();
  _UpdateTitle();
  _UpdateBlocks();
  Repaint();
}
