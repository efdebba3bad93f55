// The generic input dialog.
#include "gui/widgets/CInputDialog.h"

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"

namespace {

// The line edit's length limit outside GetChar.
constexpr int _NO_LENGTH_LIMIT = 2147483647;

// A text as an unsigned 32-bit number: decimal, hexadecimal after 0x, octal after a leading 0.
bool _ToUInt(const QString& Text, U32* pValue) {
  bool Ok = false;
  // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8, and "08" fails because
  // 8 is no octal digit. Empty text and values above 4294967295 fail too.
  const uint Value = Text.toUInt(&Ok, 0);
  // A failed parse stores 0, so only the return value tells it from a typed 0. The text check
  // passes null because it needs nothing but the verdict.
  if (pValue != nullptr) *pValue = Ok ? Value : 0;
  return Ok;
}

QFrame* _NewFrame(QWidget* pParent, const char* sName) {
  auto* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QLatin1String(sName));
  pFrame->setFrameShape(QFrame::NoFrame);
  return pFrame;
}

} // namespace

CInputDialog::CInputDialog(QWidget* pParent) : CDialog(pParent) {
  // The form has to exist first, since every later step works on its widget pointers. The line
  // edit is the one editor left visible at the end.
  _BuildForm();
  pFrameTextEdit->hide();
  pCheckBox->hide();
  QPalette Palette = pTextEdit->palette();
  // The text area takes the window's colour so that it looks like part of the dialog;
  // GetMultiLineText turns it white when it becomes an input field.
  Palette.setColor(QPalette::Base, Palette.color(QPalette::Window));
  pTextEdit->setPalette(Palette);
  pTextEdit->setPlainText(QString());
  pTextEdit->setTabStopDistance(2 * GetAppFontTextWidth(FONT_APP, QStringLiteral("0")));
  // Tab moves on to the next control instead of entering a tab character.
  pTextEdit->setTabChangesFocus(true);
  pLabel->hide();
  InitDialogAppearance(this);
  pComboBox->hide();
  pFrameMinMax->hide();
  // The size must be settled before the move, because _GetPlacement centres the dialog by its
  // current width and height.
  _AdjustSize();
  move(_GetPlacement());
  // Connected after the setup above, so that filling the text area there does not run the check.
  connect(pTextEdit, &QPlainTextEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(pLineEdit, &QLineEdit::textChanged, this, &CInputDialog::OnTextValueChanged);
  connect(pLineEdit, &QLineEdit::textChanged, this, &CInputDialog::TextValueChanged);
  // Return calls the accept slot directly, whatever the state of the OK button, so the asking
  // operations parse the text again after the run.
  for (QLineEdit* pEdit : {pLineEdit, pLineEditMin, pLineEditMax}) {
    connect(pEdit, &QLineEdit::returnPressed, this, &CInputDialog::OnAcceptButtonClicked);
  }
  connect(pButtonBox, &QDialogButtonBox::accepted, this, &CInputDialog::OnAcceptButtonClicked);
  connect(pButtonBox, &QDialogButtonBox::rejected, this, &CInputDialog::OnRejectButtonClicked);
}

// The form "InputDialog".
void CInputDialog::_BuildForm() {
  setObjectName(QStringLiteral("InputDialog"));
  setWindowTitle(QStringLiteral("Input"));
  setModal(true);
  setAutoFillBackground(true);
  // A starting size only; _AdjustSize replaces it before the dialog is shown.
  resize(219, 171);
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setObjectName(QStringLiteral("vboxLayout"));
  pLayout->setSpacing(4);
  pLayout->setContentsMargins(0, 0, 0, 0);

  QFrame* pFrameOuter = _NewFrame(this, "frameOuter");
  auto* pOuterLayout = new QVBoxLayout(pFrameOuter);
  pOuterLayout->setObjectName(QStringLiteral("_2"));
  pOuterLayout->setSpacing(5);
  pOuterLayout->setContentsMargins(7, 7, 7, 7);
  // No placeholder texts: a caller that names nothing shows nothing.
  pGroupBox = new QGroupBox(pFrameOuter);
  pGroupBox->setObjectName(QStringLiteral("groupBox"));
  auto* pGroupLayout = new QVBoxLayout(pGroupBox);
  pGroupLayout->setObjectName(QStringLiteral("verticalLayout"));
  pGroupLayout->setSpacing(2);
  // Keeps the style's top margin, which leaves room for the group box caption, and replaces the
  // other three.
  QMargins Margins = pGroupLayout->contentsMargins();
  pGroupLayout->setContentsMargins(6, Margins.top(), 6, 9);
  pLabel = new QLabel(pGroupBox);
  pLabel->setObjectName(QStringLiteral("label"));
  pGroupLayout->addWidget(pLabel);

  // The line edit, the minimum-maximum pair and the combo box share this one row; _ShowEditor
  // picks the one that is seen.
  QFrame* pFrame = _NewFrame(pGroupBox, "frame");
  auto* pFrameLayout = new QHBoxLayout(pFrame);
  pFrameLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  pFrameLayout->setSpacing(0);
  pFrameLayout->setContentsMargins(0, 0, 0, 0);
  pLineEdit = new QLineEdit(pFrame);
  pLineEdit->setObjectName(QStringLiteral("lineEdit"));
  pFrameLayout->addWidget(pLineEdit);
  pFrameMinMax = _NewFrame(pFrame, "frameMinMax");
  auto* pMinMaxLayout = new QHBoxLayout(pFrameMinMax);
  pMinMaxLayout->setObjectName(QStringLiteral("horizontalLayout_3"));
  pMinMaxLayout->setContentsMargins(0, 0, 0, 0);
  pLineEditMin = new QLineEdit(pFrameMinMax);
  pLineEditMin->setObjectName(QStringLiteral("lineEditMin"));
  pMinMaxLayout->addWidget(pLineEditMin);
  auto* pLabelMax = new QLabel(QStringLiteral("to"), pFrameMinMax);
  pLabelMax->setObjectName(QStringLiteral("labelMax"));
  pMinMaxLayout->addWidget(pLabelMax);
  pLineEditMax = new QLineEdit(pFrameMinMax);
  pLineEditMax->setObjectName(QStringLiteral("lineEditMax"));
  pMinMaxLayout->addWidget(pLineEditMax);
  pFrameLayout->addWidget(pFrameMinMax);
  pComboBox = new QComboBox(pFrame);
  pComboBox->setObjectName(QStringLiteral("comboBox"));
  pComboBox->setMinimumWidth(19);
  pFrameLayout->addWidget(pComboBox);
  pGroupLayout->addWidget(pFrame);

  pFrameTextEdit = _NewFrame(pGroupBox, "frameTextEdit");
  auto* pTextLayout = new QVBoxLayout(pFrameTextEdit);
  pTextLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  pTextLayout->setSpacing(0);
  pTextLayout->setContentsMargins(0, 0, 0, 0);
  pTextEdit = new QPlainTextEdit(pFrameTextEdit);
  pTextEdit->setObjectName(QStringLiteral("textEdit"));
  pTextEdit->setMinimumSize(0, 20);
  pTextEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pTextEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pTextEdit->setFrameShape(QFrame::NoFrame);
  pTextEdit->setFrameShadow(QFrame::Plain);
  pTextEdit->setBackgroundVisible(true);
  pTextLayout->addWidget(pTextEdit);
  pGroupLayout->addWidget(pFrameTextEdit);
  pOuterLayout->addWidget(pGroupBox);

  pCheckBox = new QCheckBox(QStringLiteral("CheckBox"), pFrameOuter);
  pCheckBox->setObjectName(QStringLiteral("checkBox"));
  pOuterLayout->addWidget(pCheckBox);
  pLayout->addWidget(pFrameOuter);
  // Has no height of its own but can grow, so it takes up spare height between the fields and the
  // buttons.
  pLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

  QFrame* pFrameButtons = _NewFrame(this, "frameButtons");
  auto* pButtonLayout = new QHBoxLayout(pFrameButtons);
  pButtonLayout->setObjectName(QStringLiteral("horizontalLayout"));
  Margins = pButtonLayout->contentsMargins();
  pButtonLayout->setContentsMargins(Margins.left(), 0, Margins.right(), 9);
  pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pFrameButtons);
  pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  pButtonLayout->addWidget(pButtonBox);
  pLayout->addWidget(pFrameButtons);

  // Each call places its second widget behind its first, so the calls must stay in this order to
  // form one chain. The check box comes last, although it sits above the buttons.
  setTabOrder(pLineEdit, pComboBox);
  setTabOrder(pComboBox, pButtonBox);
  setTabOrder(pButtonBox, pCheckBox);
}

void CInputDialog::SetTitleFromActionText(const QString& Text) {
  // Works on a copy, as remove() edits in place: "&Find..." becomes "Find".
  setWindowTitle(QString(Text).remove(QLatin1Char('&')).remove(QLatin1String("...")));
}

void CInputDialog::SetRange(double Min, double Max) {
  // Six significant digits are kept, and GetRange reads the boxes back: a preset of 1234567 shows
  // as 1.23457e+06 and, left untouched, returns as 1234570.
  pLineEditMin->setText(QString::number(Min, 'g', 6));
  pLineEditMax->setText(QString::number(Max, 'g', 6));
}

//
// Asking
//

void CInputDialog::_ShowEditor(EDITOR Editor) {
  pLineEdit->setVisible(Editor == EDITOR_LINE);
  pComboBox->setVisible(Editor == EDITOR_COMBO);
  pFrameMinMax->setVisible(Editor == EDITOR_RANGE);
  // The text area is shown here but not hidden for the other editors, so one that is already
  // visible stays beside them.
  if (Editor == EDITOR_TEXT) pFrameTextEdit->show();
  if (Editor == EDITOR_COMBO) pComboBox->setFocus();
  // With the preset text selected, the first key typed replaces it.
  if (Editor == EDITOR_LINE) pLineEdit->selectAll();
}

// Steps shared by the asking operations; true when accepted.
bool CInputDialog::_Run(int CheckMode, EDITOR Editor) {
  // Set before the dialog runs, because OnTextValueChanged reads the mode at each edit. The editor
  // is chosen next, since the visible parts decide the minimum size, and the position comes last,
  // since it depends on the size.
  _CheckMode = CheckMode;
  _ShowEditor(Editor);
  _AdjustSize();
  move(_GetPlacement());
  exec();
  // The answer comes from the result the button slots stored, not from what exec() returns.
  return GetResult() == 1;
}

QString CInputDialog::GetText() {
  return _Run(INPUTDLG_CHECK_TEXT, EDITOR_LINE) ? pLineEdit->text() : QString();
}

QChar CInputDialog::GetChar() {
  // Cuts a longer preset to its first character. The limit is lifted again after the run, or a
  // later GetText would accept just one character.
  pLineEdit->setMaxLength(1);
  const bool Accepted = _Run(INPUTDLG_CHECK_TEXT, EDITOR_LINE);
  pLineEdit->setMaxLength(_NO_LENGTH_LIMIT);
  const QString Text = pLineEdit->text();
  // An accepted but empty box gives the same answer as a cancelled one.
  return Accepted && !Text.isEmpty() ? Text[0] : QChar(0);
}

QString CInputDialog::GetMultiLineText() {
  // The style sheet overrides the window colour set in the constructor. The clear() below drops
  // any preset, so this mode starts empty.
  pTextEdit->setStyleSheet(QStringLiteral("background: white"));
  pTextEdit->clear();
  pTextEdit->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  pTextEdit->setReadOnly(false);
  pTextEdit->setMinimumHeight(70);
  pTextEdit->setFocus();
  pLineEdit->hide();
  pComboBox->hide();
  pFrameMinMax->hide();
  return _Run(INPUTDLG_CHECK_TEXT, EDITOR_TEXT) ? pTextEdit->toPlainText() : QString();
}

// An accepted text that is no number (Return passes while OK is disabled) answers the cancel
// value, not 0, which is a valid address.
U64 CInputDialog::GetUInt() {
  // The cancel value lies above the 32-bit range, so no number typed can be mistaken for it.
  if (!_Run(INPUTDLG_CHECK_UINT, EDITOR_LINE)) return INPUTDLG_UINT_CANCELLED;
  U32 Value = 0;
  return _ToUInt(pLineEdit->text(), &Value) ? Value : INPUTDLG_UINT_CANCELLED;
}

QString CInputDialog::GetItem() {
  return _Run(INPUTDLG_CHECK_TEXT, EDITOR_COMBO) ? pComboBox->currentText() : QString();
}

std::pair<double, double> CInputDialog::GetRange() {
  if (!_Run(INPUTDLG_CHECK_UINT, EDITOR_RANGE)) return {0, 0};
  bool MinOk = false;
  bool MaxOk = false;
  const double Min = pLineEditMin->text().toDouble(&MinOk);
  const double Max = pLineEditMax->text().toDouble(&MaxOk);
  return MinOk && MaxOk ? std::make_pair(Min, Max) : std::make_pair(0.0, 0.0);
}

//
// Text check, buttons
//

void CInputDialog::OnTextValueChanged() {
  // isVisibleTo() tells whether the line edit would show once the dialog does. isVisible() would
  // be false before the run, and a preset text would then be checked against the wrong editor.
  const QString Text = pLineEdit->isVisibleTo(this) ? pLineEdit->text() : pTextEdit->toPlainText();
  QDialogButtonBox* pBox = GetButtonBox(this);
  QPushButton* pOk = pBox ? pBox->button(QDialogButtonBox::Ok) : nullptr;
  switch (_CheckMode) {
  case INPUTDLG_CHECK_UINT:
    if (pOk != nullptr) pOk->setEnabled(_ToUInt(Text, nullptr));
    return;
  case INPUTDLG_CHECK_REAL: {
    bool Ok = false;
    Text.toDouble(&Ok);
    if (pOk != nullptr) pOk->setEnabled(Ok);
    return;
  }
  case INPUTDLG_CHECK_TEXT:
    // Without a limit there is nothing to count, and text mode leaves the OK button as it is.
    if (_CharLimit <= 0) return;
    if (Text.size() > _CharLimit) {
      // With a limit of 5, "abcdefg" is written back as "abcde"; the nested check then finds 5
      // characters, within the limit, and writes "5/5 characters".
      pTextEdit->setPlainText(Text.left(_CharLimit));
      pTextEdit->moveCursor(QTextCursor::EndOfBlock);
      return; // the write-back runs this check again
    }
    // The constructor hides this label, so a caller that wants the count seen has to show it.
    pLabel->setText(QStringLiteral("%1/%2 characters").arg(Text.size()).arg(_CharLimit));
    return;
  default:
    if (pOk != nullptr) pOk->setEnabled(true);
    return;
  }
}

void CInputDialog::OnAcceptButtonClicked() {
  // OK and Cancel both end in close(), so this value, stored beforehand, is what tells them apart.
  _ResultOverride = 1;
  close();
}

void CInputDialog::OnRejectButtonClicked() {
  _ResultOverride = 0;
  close();
}

//
// Size and placement
//

void CInputDialog::_AdjustSize() {
  ensurePolished(); // the style's button and font metrics, as when shown
  const int LineHeight = GetAppFontLineHeight(FONT_APP);
  pLineEdit->setMinimumHeight(LineHeight + 8);
  pComboBox->setMinimumHeight(LineHeight + 12);
  const QList<QAbstractButton*> apButtons = pButtonBox->buttons();
  // All buttons get the widest one's width: hints of 75 and 82 make both at least 82.
  int Width = 0;
  for (QAbstractButton* pButton : apButtons)
    Width = qMax(Width, pButton->sizeHint().width());
  for (QAbstractButton* pButton : apButtons)
    pButton->setMinimumWidth(Width);
  // Within the layout's minimum size, which a hidden dialog does not enforce yet, so the
  // placement reckons with the size the dialog is shown in.
  resize(sizeHint().expandedTo(minimumSizeHint()));
}

QSize CInputDialog::sizeHint() const {
  const QFontMetrics Metrics(pTextEdit->font());
  // Measured without wrapping, so a long line widens the dialog and each line break adds height.
  const QRect Text = Metrics.boundingRect(QRect(0, 0, 999, 999), 0, pTextEdit->toPlainText());
  // The added word reserves width for the title bar's own buttons beside the title.
  const QRect Title = Metrics.boundingRect(windowTitle() + QStringLiteral("BUTTONS"));
  const QRect Union = Text.united(Title);
  if (!Union.isValid()) return CDialog::sizeHint();
  // The extra covers margins, editor and buttons: a union of 200 by 30 with a line height of 15
  // gives 255 by 165.
  return QSize(Union.width() + 55, Union.height() + 9 * GetAppFontLineHeight(FONT_APP));
}

QPoint CInputDialog::_GetPlacement() const {
  // The mouse position serves when asked for or when no window is active; otherwise the active
  // window's centre replaces it.
  QPoint Ref = QCursor::pos();
  QWidget* pActive = QApplication::activeWindow();
  if (pActive != nullptr && !_ShowAtCursor) {
    const QRect R = pActive->rect();
    Ref = pActive->mapToGlobal(QPoint((R.left() + R.right()) / 2, (R.top() + R.bottom()) / 2));
  }
  const int TitleHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // Centres the dialog and lifts it by the title bar: for (800, 500), a 300 by 200 dialog and a
  // 24-pixel bar, the result is (650, 376).
  QPoint At = Ref - QPoint(width() / 2, height() / 2 + TitleHeight);
  // Whole on the screen of the reference point, as far as it fits.
  const QScreen* pScreen = QGuiApplication::screenAt(Ref);
  if (pScreen == nullptr) return At;
  const QRect Area = pScreen->availableGeometry();
  // right() is the last pixel inside, hence the 1: with an area of 0 to 1919 and a width of 300, x
  // 1700 becomes 1620. The left bound is applied last, so a dialog wider than the screen starts at
  // its left edge.
  At.setX(std::max(std::min(At.x(), Area.right() + 1 - width()), Area.left()));
  At.setY(std::max(std::min(At.y(), Area.bottom() + 1 - height()), Area.top()));
  return At;
}

void CInputDialog::showEvent(QShowEvent* pEvent) {
  // Measured again at each show, as texts and visible parts may have changed since the last
  // sizing.
  _AdjustSize();
  CDialog::showEvent(pEvent);
}
