// CMemoryUsageWindow: the memory map (symbols/memmap.h) as side-by-side columns, one per filled
// list (regions, sections, symbols), on a canvas whose vertical axis is the display address:
// higher addresses higher up, every removed address gap a fixed-height spacer. The zoom slider
// sets the bytes per pixel; both scroll bars move the view. One instance, GUI thread only.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <memory>

#include "core/types.h"
#include "gui/framework/CWindow.h"
#include "symbols/memmap.h"

class QScrollBar;
class QSlider;
struct MEMUSAGE_STATE;

class CMemoryUsageWindow : public CWindow {
  Q_OBJECT
public:
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  // The window; the first call creates it with the given parent.
  static CMemoryUsageWindow* GetInstance(QWidget* pParent = nullptr);
  static CMemoryUsageWindow* GetIfCreated();
  ~CMemoryUsageWindow() override;

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  // Bytes per pixel; 0 goes to the slider's minimum, out-of-range values to its limits.
  void SetScale(double BytesPerPixel);
  double GetScale() const;
  // Selects the entry, or the group of tiny entries of its column that holds it; tells the
  // rest of the program (InstSelected or SrcLocSelected) and primes the Show commands.
  void SelectSegment(const MEMORY_SEGMENT* pSeg);
  // The window's internals (white-box tests).
  const MEMUSAGE_STATE& GetState() const { return *_p; }

  using CWindow::OnFocusChanged;
  using CWindow::Update;

public slots:
  bool IsEmpty() override;
  void Clear() override;
  void Init() override;
  void Repaint() override;
  void Update();
  void SetFont(int FontID, QFont& Font) override;
  void ScrollTo(int x, int y);
  void ScrollTo(QPoint SliderPos);
  void SelectRegion(REGION_TYPES Type, U64 Addr);
  int ShowRegion(U64 Addr, U64 Size);
  void ScaleToFit(U64 Addr, U64 Size);
  void ScaleToFitFile(U64 FileOffset, U64 Size);
  void ScaleToFitAllRegions();
  void UnselectAll() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void CancelOperation() override;
  bool IsEscapeKeyOpActive() override;
  QWidget* GetCanvas();
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  void ShowContextMenu(QPoint Pos) override;

protected slots:
  bool OnPaint(QWidget* pWidget) override;
  void OnSizeChanged(int w, int h) override;
  void OnVisibilityChanged(bool IsVisible) override;
  void OnProgramFileOpened(QString FilePath) override;
  void OnWindowClicked(QMouseEvent* pEvent);
  void OnWindowDoubleClicked(QMouseEvent* pEvent);
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnMouseButtonDoubleClicked(QMouseEvent* pEvent);
  void OnMouseMoved(QMouseEvent* pEvent);
  void OnMouseButtonReleased(QMouseEvent* pEvent);
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  void OnKeyPressed(QKeyEvent* pEvent);
  void OnHomeEndKeyPressed(bool Home);
  void OnPageKeyPressed(bool Up);
  void OnKeyUpOrDownPressed(bool Up);
  void OnKeyLeftOrRightPressed(bool Left);
  void OnArrowKeyPressed(QKeyEvent* pEvent);
  void OnContextMenuRequested(QPoint WindowPos) override;
  void OnZoomSliderValueChanged(int Value);
  void OnScrollBarActionTriggered(int Action);
  void OnScrollBarActionTriggered(int Action, QScrollBar* pScrollBar);
  void OnTooltipDelayTimeout();
  void OnScrollBarValueChanged();
  void OnActionZoomOutTriggered();
  void OnActionZoomInTriggered();
  void OnActionShowAllTriggered();
  void OnActionGotoDialogTriggered();
  void OnActionEditSegmentsTriggered();

public:
  void UpdateActions() override;
  void OnFocusChanged(bool HasFocus) override;
  void OnPinchGestureEvent(QPinchGesture* pGesture) override;

private:
  explicit CMemoryUsageWindow(QWidget* pParent);
  void _BuildForm();
  void _BuildToolBar();
  void _Connect();
  void _UpdateMetrics();
  void _UpdateColumns();
  void _UpdateColumnWidths();
  void _UpdateGaps();
  void _UpdateGeometry();
  void _UpdateScrollBars();
  void _UpdateTitle();
  void _UpdateBlocks();
  void _CentreOn(double cx, double cy);
  void _CentreOnDisplayAddr(U64 DisplayAddr);
  void _NoteZoomCentre();
  void _ZoomStep(int Steps);
  double _FitAllScale() const;
  QString _GetDisplayName(const MEMORY_SEGMENT* pSeg);
  const MEMORY_SEGMENT* _HitTest(QPointF World, bool Lower) const;
  bool _ToolTipAllowed(QPoint CanvasPos) const;
  void _OnCanvasMouseMove(QMouseEvent* pEvent);
  void _PaintSelection(QPainter& Painter);
  void _NoteMouse(QPointF Pos);
  void _KeepAtMouseHeight(U64 DisplayAddr, double Offset);
  void _SelectAt(QPointF Pos);
  void _ZoomToSelection();
  int _KeyListType() const;
  const MEMORY_SEGMENT* _TopLevel(int Type, int Index, int Step) const;
  QRectF _SpanRect(const MEMORY_SEGMENT* a, const MEMORY_SEGMENT* b) const;
  QRectF _EntryRect(const MEMORY_SEGMENT* pSeg) const;
  int _ColumnOf(int Type) const;
  QRectF _ClippedRect(const QRectF& World) const;
  QFont _FontFor(double h) const;
  double _NestShift(int Column, const MEMORY_SEGMENT* pSeg) const;
  void _Clipping(const MEMORY_SEGMENT* pSeg, bool* pTop, bool* pBottom) const;
  QRectF _LabelRect(int Column, const MEMORY_SEGMENT* pSeg, const QRectF& R) const;
  void _PaintEntry(QPainter& Painter, int Column, const MEMORY_SEGMENT* pSeg, bool Small);
  void _PaintSmallEntry(QPainter& Painter, int Column, const MEMORY_SEGMENT* pSeg, const QRectF& R);
  void _PaintGroup(QPainter& Painter, int Column, const MEMORY_SEGMENT* pFirst,
                   const MEMORY_SEGMENT* pLast);
  void _PaintNameLabel(QPainter& Painter, const MEMORY_SEGMENT* pSeg, QRectF Label);
  void _PaintAddrLabels(QPainter& Painter, const MEMORY_SEGMENT* pSeg, const QRectF& Label);

  std::unique_ptr<MEMUSAGE_STATE> _p; // everything the window computes
};
