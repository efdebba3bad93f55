// The font-size popup.
#include "gui/widgets/CFontSizeWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include "core/appsettings.h"
#include "gui/widgets/CColorBox.h"
#include "gui/widgets/colors.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

const int ACTION_ID_EDIT_FONT = ACTION_ID("Edit.Font");
const int MIN_SIZE = 1;
const int MAX_SIZE = 48;
const int WHEEL_STEP = 120;

const QStringList& _SettingsGroup() {
  static const QStringList Group{QStringLiteral("AppData"), QStringLiteral("FontSizeWidget")};
  return Group;
}

// pParent must already have its layout, since the button is appended to it; the calls therefore
// fix the order from left to right. A null sTip leaves the button without tips.
QToolButton* _NewButton(QWidget* pParent, const char* sName, const char* sIcon, const char* sTip) {
  QToolButton* pButton = new QToolButton(pParent);
  pButton->setObjectName(QLatin1String(sName));
  pButton->setIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QLatin1String(sIcon)));
  pButton->setAutoRaise(true);
  if (sTip != nullptr) {
    pButton->setToolTip(QLatin1String(sTip));
    pButton->setStatusTip(QLatin1String(sTip));
  }
  pParent->layout()->addWidget(pButton);
  return pButton;
}

} // namespace

// The signals are connected only after the slider has its range, since setRange lifts the value
// from 0 to 1 and would otherwise announce a size nobody chose.
CFontSizeWidget::CFontSizeWidget(QWidget* pParent)
    : CDockablePopup(pParent), m_FontId(FONT_SRC_CODE) {
  setObjectName(QStringLiteral("FontSizeWidget"));
  // A window of its own even with a parent, so pos() is in global coordinates and the position
  // code below has to map to and from the owner's.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowModality(Qt::NonModal);
  resize(250, 50);
  QHBoxLayout* pTop = new QHBoxLayout(this);
  pTop->setObjectName(QStringLiteral("horizontalLayout_3"));
  pTop->setSpacing(0);
  pTop->setContentsMargins(0, 0, 0, 0);
  QFrame* pFrame = new QFrame(this);
  pFrame->setObjectName(QStringLiteral("frame"));
  pFrame->setFrameShape(QFrame::Box);
  pFrame->setFrameShadow(QFrame::Plain);
  pTop->addWidget(pFrame);
  QHBoxLayout* pLayout = new QHBoxLayout(pFrame);
  pLayout->setObjectName(QStringLiteral("horizontalLayout"));
  pLayout->setSpacing(3);
  const QMargins Margins = pLayout->contentsMargins();
  pLayout->setContentsMargins(6, Margins.top(), 6, Margins.bottom());
  QToolButton* pDown = _NewButton(pFrame, "buttonScaleDown", "font-minus.png", nullptr);
  m_pSlider = new QSlider(Qt::Horizontal, pFrame);
  m_pSlider->setObjectName(QStringLiteral("slider"));
  m_pSlider->setPageStep(1);
  m_pSlider->setRange(MIN_SIZE, MAX_SIZE);
  pLayout->addWidget(m_pSlider);
  QToolButton* pUp = _NewButton(pFrame, "buttonScaleUp", "font-plus.png", nullptr);
  QFrame* pLine = new QFrame(pFrame);
  pLine->setObjectName(QStringLiteral("line"));
  pLine->setFrameShape(QFrame::VLine);
  pLine->setFrameShadow(QFrame::Sunken);
  pLayout->addWidget(pLine);
  QWidget* pButtons = new QWidget(pFrame);
  pButtons->setObjectName(QStringLiteral("frameButtons"));
  QHBoxLayout* pButtonsLayout = new QHBoxLayout(pButtons);
  pButtonsLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  pButtonsLayout->setSpacing(0);
  pButtonsLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(pButtons);
  QToolButton* pSave = _NewButton(pButtons, "buttonSave", "disk-black.png", "Save persistently");
  QToolButton* pReset =
      _NewButton(pButtons, "buttonReset", "font-reset.png", "Revert to default font size");
  connect(pSave, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonSavePressed);
  connect(pReset, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonResetPressed);
  connect(pUp, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonScaleUpPressed);
  connect(pDown, &QToolButton::pressed, this, &CFontSizeWidget::OnButtonScaleDownPressed);
  connect(m_pSlider, &QSlider::valueChanged, this, &CFontSizeWidget::OnSliderValueChanged);
  LoadSettingsFromRegistry();
}

CFontSizeWidget::~CFontSizeWidget() {
  SaveSettingsToRegistry();
}

int CFontSizeWidget::GetSize() const {
  return m_pSlider->value();
}

// Every change reaches the receivers with the slider's resulting value.
void CFontSizeWidget::_SetSize(int Size) {
  // Without the blocker setValue would emit valueChanged, OnSliderValueChanged would call back
  // here and one change would be announced twice. It silences the slider, not this widget. At 48,
  // scaling up asks for 49, the slider stays at 48 and 48 is announced again.
  const QSignalBlocker Block(m_pSlider);
  m_pSlider->setValue(Size);
  emit FontSizeChanged(m_pSlider->value());
}

void CFontSizeWidget::OnButtonScaleUpPressed() {
  _SetSize(m_pSlider->value() + 1);
}

void CFontSizeWidget::OnButtonScaleDownPressed() {
  _SetSize(m_pSlider->value() - 1);
}

void CFontSizeWidget::OnSliderValueChanged(int Value) {
  _SetSize(Value);
}

// From 20, a Delta of 240 gives 22 and one of -120 gives 19. The upper limit is the slider's: 47
// with a Delta of 360 asks for 50 and gets 48.
void CFontSizeWidget::_OnWheel(int Delta) {
  _SetSize(qMax(MIN_SIZE, m_pSlider->value() + Delta / WHEEL_STEP));
}

void CFontSizeWidget::OnButtonSavePressed() {
  // The description is built from the font id, not from the slider, so a new size is saved only
  // once a receiver of FontSizeChanged has applied it to that font.
  ACTION_Execute(ACTION_ID_EDIT_FONT, GetFontItem(m_FontId).sName,
                 COLORBOX_QuotedFontDescription(m_FontId), QStringLiteral("1"));
  close();
}

void CFontSizeWidget::OnButtonResetPressed() {
  const QFont Font = GetAppFont(m_FontId, true); // the saved override, else the default
  SetAppFont(m_FontId, Font, false);
  _SetSize(Font.pointSize());
}

// The reference must not be null; both callers test it first. With an owner of 800 x 600 and a
// popup of 250 x 50, (399, 299) less (125, 25) gives (274, 274).
QPoint CFontSizeWidget::_CentredPos() const {
  const QWidget* pRef = _Reference();
  return pRef->rect().center() - QPoint(width() / 2, height() / 2);
}

// The stored position is bounded by the screen's available area.
void CFontSizeWidget::LoadSettingsFromRegistry() {
  QPoint Pos = AppSettings::Value(_SettingsGroup(), "Position", QPoint(0, 0)).toPoint();
  const QWidget* pRef = _Reference();
  // (0, 0) is also the default for a missing setting, so a position stored as (0, 0) is centred
  // too.
  if (pRef != nullptr && Pos == QPoint(0, 0)) Pos = _CentredPos();
  if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
    const QRect Area = pScreen->availableGeometry();
    // The bounds are screen coordinates, hence the mapping there and back. It is the top-left
    // corner that is bounded: with Area starting at 0, an x of -40 becomes 0.
    QPoint Global = pRef != nullptr ? pRef->mapToGlobal(Pos) : Pos;
    Global = QPoint(qBound(Area.left(), Global.x(), Area.right()),
                    qBound(Area.top(), Global.y(), Area.bottom()));
    Pos = pRef != nullptr ? pRef->mapFromGlobal(Global) : Global;
  }
  m_RememberedPos = Pos;
}

void CFontSizeWidget::SaveSettingsToRegistry() {
  const QWidget* pRef = _Reference();
  const QPoint Pos = pRef != nullptr ? pRef->mapFromGlobal(pos()) : pos();
  AppSettings::SetValue(_SettingsGroup(), "Position", Pos);
}

bool CFontSizeWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const QEvent::Type Type = pEvent->type();
  // This comes before the test of pWatched, so it holds for each object the filter is installed
  // on. While the popup is visible the wheel event is consumed even without Control, which keeps
  // the watched object from scrolling.
  if (Type == QEvent::Wheel && isVisible()) {
    QWheelEvent* pWheel = static_cast<QWheelEvent*>(pEvent);
    pWheel->accept();
    const QPoint Delta = pWheel->angleDelta();
    if (Delta.y() != 0 && Delta.x() == 0 && (pWheel->modifiers() & Qt::ControlModifier)) {
      _OnWheel(Delta.y());
    }
    return true;
  }
  if (pWatched == this) {
    if (Type == QEvent::KeyPress && isVisible() &&
        static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape) {
      close();
    } else if (Type == QEvent::WindowDeactivate && isVisible()) {
      // The position must be taken before close(). The test of isVisible() keeps a deactivation
      // that arrives after closing from overwriting it.
      const QWidget* pRef = _Reference();
      m_RememberedPos = pRef != nullptr ? pRef->mapFromGlobal(pos()) : pos();
      close();
    } else if (Type == QEvent::Show) {
      {
        // Taking over the current font's size is not a change by the user, so it must not reach
        // OnSliderValueChanged.
        const QSignalBlocker Block(m_pSlider);
        m_pSlider->setValue(GetAppFont(m_FontId).pointSize());
      }
      if (QWidget* pRef = _Reference()) MoveTo(pRef->mapToGlobal(_CentredPos()));
      // Escape is recognised only in key events sent to the popup itself, so it needs the focus.
      setFocus();
    }
  }
  return CDockablePopup::eventFilter(pWatched, pEvent);
}
