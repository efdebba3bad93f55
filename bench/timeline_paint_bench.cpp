// One paint pass of a 1,600 x 400 code pane over the 10,000,000-address timeline of
// work_m3_O2's trace, at "Fit Width" and at 10 us per division, beside a bare QPainter pass
// that fills as many rectangles as the pass collected records, each the size and place of a
// collected record's box: the least drawing the boxes costs. Both are shown windows repainted
// the same way, so each pass pays the same cost of the window's backing store. Goals: at most
// 2 times the bare pass, and under 50 ms per pass (the pane repaints while the user drags).
// Prints both times and the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QVector>
#include <QWindow>
#include <cstdio>
#include <string>

#include "bench/bench_ratio.h"
#include "bench/timeline_subject.h"
#include "core/itrace.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CTimelinePainter.h"

namespace {

const int kWidth = 1600;
const int kHeight = 400;
const U64 kCpuFreq = 100000000; // without time stamps one instruction per cycle
const I64 kTenMicros = 10000000;

// The bare pass: a window that fills its background and the given rectangles. Through an
// image, it fills them into a kept off-screen image and copies that as the pane does: the
// least a pass through one off-screen image can cost.
class CBareFill : public QWidget {
public:
  explicit CBareFill(bool ThroughImage) : m_ThroughImage(ThroughImage) {
    setAttribute(Qt::WA_OpaquePaintEvent); // as the pane: no cleared background
  }
  QVector<QRectF> aBox;

protected:
  void paintEvent(QPaintEvent*) override {
    if (!m_ThroughImage) {
      QPainter p(this);
      _Fill(&p);
      return;
    }
    if (m_Image.size() != size()) m_Image = QImage(size(), QImage::Format_RGB32);
    QPainter p(&m_Image);
    _Fill(&p);
    p.end();
    QPainter w(this);
    w.setCompositionMode(QPainter::CompositionMode_Source);
    w.drawImage(0, 0, m_Image);
  }

private:
  void _Fill(QPainter* p) {
    p->fillRect(rect(), Qt::white);
    const QColor Fill = GetShadedBaseColor(2);
    for (const QRectF& r : aBox)
      p->fillRect(r, Fill);
  }

  bool m_ThroughImage;
  QImage m_Image;
};

// The pane with its view state; Zoom 0 fits the trace, else the picoseconds per division.
struct PANE {
  PLOT_INFO Info = {};
  CTimelinePainter* pPainter = nullptr;
  CBareFill* apBare[2] = {}; // directly, through an image
};

// Shows the widget as a window of the pane's size and waits until it can be painted.
bool _Show(QWidget* w) {
  w->resize(kWidth, kHeight);
  w->show();
  for (int n = 0; n < 1000 && !(w->windowHandle() && w->windowHandle()->isExposed()); n++)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  return w->windowHandle() && w->windowHandle()->isExposed();
}

void _SetView(PANE* p, I64 TimePerDiv) {
  PLOT_INFO& i = p->Info;
  const U64 n = TIMELINE_GetTotalSteps();
  i.DataLeft = TIMELINE_InstIdxToTime((double)n - 1, nullptr);
  i.DataRight = TIMELINE_InstIdxToTime(0, nullptr);
  i.DataWidth = i.DataRight - i.DataLeft;
  i.DataBottom = 0;
  i.DataTop = TIMELINE_GetHighestLevel() - TIMELINE_GetLowestLevel() + 1;
  i.DataHeight = i.DataTop;
  const int Plot = p->pPainter->GetPlotWidth();
  const int Digit = std::max(1, p->pPainter->CharWidth());
  i.PixelWidth =
      TimePerDiv == 0 ? (double)(i.DataWidth / (Plot - 10)) : (double)TimePerDiv / (18.0 * Digit);
  i.TimePerDiv = TimePerDiv == 0 ? (I64)(36 * Digit * i.PixelWidth) : TimePerDiv;
  i.ViewportWidth = (I64)(Plot * i.PixelWidth);
  i.ViewportLeft = TimePerDiv == 0 ? i.DataLeft : i.DataLeft + i.DataWidth / 2;
  i.ViewportRight = i.ViewportLeft + i.ViewportWidth;
  i.PixelHeight = 1.0 / (p->pPainter->LineHeight() + 6);
  i.ViewportHeight = p->pPainter->GetPlotRect().height() * i.PixelHeight;
  i.ViewportTop = i.ViewportHeight;
  i.Cursor = i.ViewportLeft + i.ViewportWidth / 2;
  i.CursorX = p->pPainter->TimeToX(i.Cursor);
  i.CursorPinPercent = -1;
}

// The boxes of the records the pane's last pass collected.
QVector<QRectF> _CollectedBoxes(PANE* p) {
  QVector<QRectF> aBox;
  for (const QPair<U32, I64>& v : p->pPainter->GetVisible()) {
    TIMELINE_REC Rec = {};
    if (TIMELINE_GetRecord(v.first, v.second, &Rec) == 0) aBox.append(p->pPainter->RecRect(Rec));
  }
  return aBox;
}

// One benchmark repaints one window; the pane's first pass loads the fonts and fills the
// name cache, and gives the bare pass its rectangles.
// Which: 0 the pane, 1 the bare pass, 2 the bare pass through an image.
void BM_Repaint(benchmark::State& State, PANE* p, I64 TimePerDiv, int Which) {
  if (!p->pPainter) {
    State.SkipWithError("no trace recorded");
    return;
  }
  _SetView(p, TimePerDiv);
  p->pPainter->repaint();
  const QVector<QRectF> aBox = _CollectedBoxes(p);
  for (CBareFill* b : p->apBare)
    b->aBox = aBox;
  QWidget* w = Which == 0 ? (QWidget*)p->pPainter : (QWidget*)p->apBare[Which - 1];
  w->repaint();
  for (auto _ : State) {
    w->repaint();
  }
  State.counters["records"] = (double)aBox.size();
  // The QImage::Format of the backing store the passes paint into (4: 32-bit RGB).
  const auto* pImage = dynamic_cast<const QImage*>(w->backingStore()->paintDevice());
  State.counters["store_format"] = pImage ? (double)pImage->format() : -1.0;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TIMELINE_BENCH_DATA");
  SUBJECT* s = _Subject();
  static PANE Pane;
  if (s->Ok) {
    for (U64 i = 0; i < s->Addrs.size(); i += kBatch) {
      const U32 n = (U32)std::min<U64>(kBatch, s->Addrs.size() - i);
      TIMELINE_AddInsts(n, s->Addrs.data() + i);
    }
    ITRACE_Init(s->Addrs.size() + 1, kCpuFreq);
    ITRACE_AddInsts(s->Addrs.size(), s->Addrs.data(), 0, nullptr, true, false, 0, nullptr);
    Pane.pPainter = new CTimelinePainter;
    Pane.pPainter->SetPlotFont(GetAppFont(FONT_APP));
    Pane.pPainter->SetPlotInfo(&Pane.Info);
    Pane.apBare[0] = new CBareFill(false);
    Pane.apBare[1] = new CBareFill(true);
    if (!_Show(Pane.pPainter) || !_Show(Pane.apBare[0]) || !_Show(Pane.apBare[1])) {
      std::fprintf(stderr, "The windows were not exposed.\n");
      return 1;
    }
  }
  const struct {
    const char* sView;
    I64 TimePerDiv;
  } aViews[] = {{"FitWidth", 0}, {"10us", kTenMicros}};
  const char* const asPass[] = {"TimelinePaint", "BareFill", "ImageFill"};
  for (const auto& v : aViews) {
    for (int Which = 0; Which < 3; Which++) {
      benchmark::RegisterBenchmark((std::string(asPass[Which]) + v.sView).c_str(), BM_Repaint,
                                   &Pane, v.TimePerDiv, Which)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  // The pane against the bare pass (the goal), and the bare pass through one off-screen image
  // against it: the floor of the ratio for a pass that draws through such an image.
  BENCH_RATIO_REPORTER Reporter(
      "Time ratio (paint pass / bare fill; goal at most 2, and a pass under 50 ms):",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        for (const char* sView : {"FitWidth", "10us"}) {
          const std::string Bare = std::string("BareFill") + sView;
          if (Name == std::string("TimelinePaint") + sView ||
              Name == std::string("ImageFill") + sView)
            Refs.push_back({Name + " / " + Bare, Bare});
        }
        return Refs;
      });
  BENCH_Run(Args, &Reporter);
  delete Pane.pPainter;
  for (CBareFill* b : Pane.apBare)
    delete b;
  ITRACE_Exit();
  TIMELINE_Deinit();
  return 0;
}
