// The find dialogs' shared base: placement, settings, panels and the match options.
#include "gui/widgets/CFindDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "core/appsettings.h"
#include "core/findexpr.h"
#include "gui/widgets/finddlg.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"

namespace {

I64 (*g_pfNowMs)() = nullptr; // the tests' clock; null: the system clock

// Moves of the dialog within this time after the command showed it are its own placement.
const I64 OWN_PLACEMENT_MS = 1000;

} // namespace

// The clock is shared by all find dialogs in the process; passing null goes back to the system
// time.
void CFindDialog::SetClock(I64 (*pfNowMs)()) {
  g_pfNowMs = pfNowMs;
}

// moveEvent subtracts m_ShownAt from this value, so that time stamp has to come from the same
// clock.
I64 CFindDialog::NowMs() {
  return g_pfNowMs != nullptr ? g_pfNowMs() : QDateTime::currentMSecsSinceEpoch();
}

QFrame* CFindDialog::NewLine(QWidget* pParent, const char* sName) {
  auto* pLine = new QFrame(pParent);
  pLine->setObjectName(QString::fromLatin1(sName));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  return pLine;
}

QFrame* CFindDialog::NewFrame(QWidget* pParent, const char* sName, bool Border) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QString::fromLatin1(sName));
  pFrame->setFrameShape(Border ? QFrame::StyledPanel : QFrame::NoFrame);
  return pFrame;
}

// The name becomes part of the settings group, so dialogs with different names keep separate
// histories, anchors and options.
CFindDialog::CFindDialog(QWidget* pParent, const char* sName)
    : CDialog(pParent), m_Group({QStringLiteral("AppData"), QString::fromLatin1(sName)}) {}

// Must run before ReadHistory and WriteHistory, which use m_pFindWhat unchecked. The first loop
// finds the widest button and the second gives that minimum width to all of them.
void CFindDialog::InitFindDialog(QComboBox* pFindWhat, const QList<QPushButton*>& Buttons) {
  m_pFindWhat = pFindWhat;
  int w = 0;
  for (QPushButton* p : Buttons)
    w = std::max(w, p->sizeHint().width());
  for (QPushButton* p : Buttons)
    p->setMinimumWidth(w);
  // The two filters feed eventFilter: the box delivers the Enter key, the parent its moves.
  pFindWhat->installEventFilter(this);
  if (parentWidget() != nullptr) parentWidget()->installEventFilter(this);
}

void CFindDialog::ConnectMatchOptions(QCheckBox* pWholeWord, QCheckBox* pCase,
                                      QCheckBox* pWildcards, QCheckBox* pRegexp) {
  // Stored before connecting because the slots dereference these pointers to untick each other's
  // boxes.
  m_pWholeWord = pWholeWord;
  m_pCase = pCase;
  m_pWildcards = pWildcards;
  m_pRegexp = pRegexp;
  using D = CFindDialog;
  connect(pWholeWord, &QCheckBox::stateChanged, this, &D::OnCheckboxMatchWholeWordStateChanged);
  connect(pCase, &QCheckBox::stateChanged, this, &D::OnCheckboxMatchCaseStateChanged);
  connect(pWildcards, &QCheckBox::stateChanged, this, &D::OnCheckboxUseWildcardsStateChanged);
  connect(pRegexp, &QCheckBox::stateChanged, this, &D::OnCheckboxUseRegexpStateChanged);
}

// pVisible is kept as a pointer and read again at each ShowPanels, so the flag must live as long
// as the panel is registered. The header's filter turns a mouse press on it into a call of
// pfClicked.
void CFindDialog::AddPanel(QLabel* pHeader, QFrame* pFrame, const bool* pVisible,
                           std::function<void()> pfClicked) {
  m_Panels.insert(pHeader, {pFrame, pVisible, std::move(pfClicked)});
  pHeader->installEventFilter(this);
}

void CFindDialog::ShowPanels() {
  for (auto It = m_Panels.constBegin(); It != m_Panels.constEnd(); ++It) {
    const bool Visible = *It->pVisible;
    It->pFrame->setVisible(Visible);
    It.key()->setPixmap(GetPixmap(Visible ? QStringLiteral(":/Resources/Icons/toggle.png")
                                          : QStringLiteral(":/Resources/Icons/toggle-expand.png")));
  }
}

//
// Settings
//

QVariant CFindDialog::Setting(const char* sKey, const QVariant& Default) const {
  return AppSettings::Value(m_Group, QString::fromLatin1(sKey), Default);
}

// A settings store may return a bool as text, so the exact words "true" and "false" are accepted
// as well. Anything else, such as "1" or "True", gives the default.
bool CFindDialog::BoolSetting(const char* sKey, bool Default) const {
  const QVariant v = Setting(sKey, Default);
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString s = v.toString();
  if (s == QLatin1String("true")) return true;
  if (s == QLatin1String("false")) return false;
  return Default;
}

int CFindDialog::IntSetting(const char* sKey, int Default) const {
  bool Ok = false;
  const int n = Setting(sKey, Default).toInt(&Ok);
  // Text that is no number falls back to the default instead of toInt's 0.
  return Ok ? n : Default;
}

void CFindDialog::SetSetting(const char* sKey, const QVariant& Value) const {
  AppSettings::SetValue(m_Group, QString::fromLatin1(sKey), Value);
}

void CFindDialog::ReadHistory(int Max) {
  QStringList History = Setting("SearchHistory", QStringList()).toStringList();
  // Duplicates go before the cut, so Max counts distinct entries: a, b, a, c with Max 3 gives a,
  // b, c.
  History.removeDuplicates();
  m_pFindWhat->clear();
  m_pFindWhat->addItems(History.mid(0, Max));
  m_pFindWhat->setMinimumWidth(50);
}

// Saves the list entries in their order and without a limit; text that is only typed in the edit
// field is not among them.
void CFindDialog::WriteHistory() const {
  QStringList History;
  for (int i = 0; i < m_pFindWhat->count(); i++)
    History.append(m_pFindWhat->itemText(i));
  SetSetting("SearchHistory", History);
}

void CFindDialog::ReadAnchor() {
  const QVariant Offset = Setting("AnchorOffset", QPointF(0, 0));
  // A stored value of another type is replaced by (0, 0), which showEvent takes as having no saved
  // place.
  const QPointF p = Offset.typeId() == QMetaType::QPointF || Offset.typeId() == QMetaType::QPoint
                        ? Offset.toPointF()
                        : QPointF(0, 0);
  m_AnchorOffset = FINDDLG_IsValidOffset(p) ? p : QPointF(0, 0);
  const int Anchor = IntSetting("Anchor", 0);
  // Only 0 to 4 are accepted, so a damaged setting cannot pass an unknown anchor to the placement
  // functions.
  m_Anchor = Anchor >= 0 && Anchor <= 4 ? Anchor : 0;
}

void CFindDialog::WriteAnchor() const {
  SetSetting("AnchorOffset", m_AnchorOffset);
  SetSetting("Anchor", m_Anchor);
}

//
// Match options
//

void CFindDialog::OnCheckboxMatchWholeWordStateChanged() {
  // Whole word, wildcards and regexp exclude one another. Unticking the other boxes runs their
  // slots, which clear their own flags and return early, so the calls do not go round in circles.
  m_MatchWholeWord = m_pWholeWord->isChecked();
  if (!m_MatchWholeWord) return;
  m_pWildcards->setChecked(false);
  m_pRegexp->setChecked(false);
}

void CFindDialog::OnCheckboxMatchCaseStateChanged() {
  // Case matching combines with each of the other options, so no other box is touched.
  m_MatchCase = m_pCase->isChecked();
}

void CFindDialog::OnCheckboxUseWildcardsStateChanged() {
  m_UseWildcards = m_pWildcards->isChecked();
  if (!m_UseWildcards) return;
  m_pWholeWord->setChecked(false);
  m_pRegexp->setChecked(false);
}

void CFindDialog::OnCheckboxUseRegexpStateChanged() {
  m_UseRegexp = m_pRegexp->isChecked();
  if (!m_UseRegexp) return;
  m_pWholeWord->setChecked(false);
  m_pWildcards->setChecked(false);
}

// Works from the stored text and flags, not from the widgets, so m_FindText must be set before the
// call.
QRegularExpression CFindDialog::MatchPattern() const {
  FINDEXPR_OPTIONS Options;
  Options.MatchCase = m_MatchCase;
  Options.MatchWord = m_MatchWholeWord;
  Options.UseWildcards = m_UseWildcards;
  Options.UseRegexp = m_UseRegexp;
  return FINDEXPR_Build(m_FindText, Options);
}

//
// Placement
//

void CFindDialog::StoreAnchor() {
  const QWidget* pParent = parentWidget();
  if (pParent == nullptr) return;
  // The old offset goes in along with the two rectangles, and anchor and offset are replaced
  // together because one has no meaning without the other.
  const FINDDLG_ANCHOR a =
      FINDDLG_StoreAnchor(pParent->rect(), FINDDLG_FrameInParent(this), m_AnchorOffset);
  m_Anchor = a.Anchor;
  m_AnchorOffset = a.Offset;
}

// The result is in the parent's coordinates and callers map it to the screen; without a parent it
// is the dialog's present position.
QPoint CFindDialog::GetAnchoredPos() const {
  const QWidget* pParent = parentWidget();
  if (pParent == nullptr) return pos();
  return FINDDLG_AnchoredPos(pParent->rect(), frameGeometry().size(), m_Anchor, m_AnchorOffset);
}

void CFindDialog::_OnParentMoved() {
  QWidget* pParent = parentWidget();
  const QRect Placed(GetAnchoredPos(), frameGeometry().size());
  // When the anchored place would lie wholly outside the parent, the dialog stays where it is.
  if (!Placed.intersects(pParent->rect())) return;
  move(pParent->mapToGlobal(Placed.topLeft()));
}

void CFindDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // A zero offset stands for no stored placement, so the dialog is centred.
  if (m_AnchorOffset == QPointF(0, 0) || parentWidget() == nullptr)
    CenterOnParent(this);
  else
    move(parentWidget()->mapToGlobal(GetAnchoredPos()));
  if (m_pFindWhat == nullptr) return;
  // The box must be editable, as lineEdit() is null otherwise. With the old text selected, typing
  // replaces it.
  m_pFindWhat->lineEdit()->selectAll();
  m_pFindWhat->setFocus();
  m_pFindWhat->setMinimumWidth(40);
}

void CFindDialog::moveEvent(QMoveEvent* pEvent) {
  CDialog::moveEvent(pEvent);
  // Moves shortly after showing come from the placement itself, and storing them would overwrite
  // the user's anchor. A move 400 ms after m_ShownAt is skipped, one after 1001 ms is stored.
  if (NowMs() - m_ShownAt > OWN_PLACEMENT_MS) StoreAnchor();
}

bool CFindDialog::eventFilter(QObject* pWatched, QEvent* pEvent) {
  const QEvent::Type Type = pEvent->type();
  if (Type == QEvent::MouseButtonPress) {
    // For an object that is not a label the cast gives null, which matches no registered header.
    // The press is not consumed and continues to the base class.
    const auto It = m_Panels.constFind(qobject_cast<QLabel*>(pWatched));
    if (It != m_Panels.constEnd() && It->pfClicked) It->pfClicked();
  }
  // A hidden dialog is skipped, since showEvent places it anew anyway.
  if (Type == QEvent::Move && pWatched == parentWidget() && isVisible()) _OnParentMoved();
  // The parent is watched too, for its moves; without this exclusion Enter pressed there would
  // trigger the dialog.
  if (Type == QEvent::KeyPress && pWatched != parentWidget()) {
    const int Key = static_cast<QKeyEvent*>(pEvent)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      OnComboboxFindWhatReturnPressed();
      // Consuming the key keeps the box from also handling Enter and passing it on to the dialog's
      // default button.
      return true;
    }
  }
  return CDialog::eventFilter(pWatched, pEvent);
}
