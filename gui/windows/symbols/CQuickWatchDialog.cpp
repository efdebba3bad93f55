// The quick watch dialog: its form, the embedded watch window, the expression history and the
// remembered sizes.
#include "gui/windows/symbols/CQuickWatchDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <memory>

#include "core/appsettings.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action.h"

namespace {

// Starting size in pixels; _RestoreSettings replaces it when both a remembered width and a
// remembered height are above zero.
const int _INITIAL_WIDTH = 700;
const int _INITIAL_HEIGHT = 400;
const int _SHOW_EVENTS_MS = 10;  // pending events processed before the first evaluation
const int _VALUE_DIGITS = 14;    // the Value column's width in digits
const int _LOCATION_DIGITS = 11; // the Location column's width in digits

// The key path is built on the first call and shared by the reads in _RestoreSettings and the
// writes in _SaveSettings, so both work on the same group.
const QStringList& _Group() {
  static const QStringList Group{QStringLiteral("AppData"), QStringLiteral("QuickWatchDialog")};
  return Group;
}

// The available geometry of the screen the widget is on (the primary one before it shows).
QRect _ScreenRect(const QWidget* pWidget) {
  const QScreen* pScreen = pWidget->screen() ? pWidget->screen() : QGuiApplication::primaryScreen();
  // With no screen at all the 4096 square still gives the size limits in _RestoreSettings
  // something to work with.
  return pScreen ? pScreen->availableGeometry() : QRect(0, 0, 4096, 4096);
}

} // namespace

// The order matters: the form comes first because the watch window is laid out inside _pFrame, and
// the settings come last because they fill the combo box and override the column widths that
// _BuildWatchWindow sets.
CQuickWatchDialog::CQuickWatchDialog(QWidget* pParent) : CDialog(pParent) {
  // 1. to 3.
  _BuildForm();
  InitDialogAppearance(this);
  _BuildWatchWindow();
  // The three calls close a ring: combo box, frame, Close button and back. The frame hands its
  // focus on to the watch window, its focus proxy.
  setTabOrder(_pCombo, _pFrame);
  setTabOrder(_pFrame, _pButtonClose);
  setTabOrder(_pButtonClose, _pCombo);
  // 4.
  connect(_pButtonClose, &QPushButton::clicked, this, &CQuickWatchDialog::OnButtonCloseClicked);
  // textActivated is emitted for a choice made by the user, not for index changes made by code, so
  // SetExpression can select an entry without being called again through this connection.
  connect(_pCombo, &QComboBox::textActivated, this, &CQuickWatchDialog::OnExpressionChanged);
  connect(_pCombo->lineEdit(), &QLineEdit::returnPressed, this,
          &CQuickWatchDialog::OnExpressionChanged);
  // The filter sits on the viewport, not on the tree itself, and eventFilter compares its source
  // with that same object.
  if (_pWatch->GetTreeView()) _pWatch->GetTreeView()->viewport()->installEventFilter(this);
  // 5.
  _RestoreSettings();
}

// The settings are saved first, since the column widths are read from the header of _pWatch.
// Deleting the watch window here also takes it out of its parent frame, so Qt's cleanup of child
// widgets does not delete it a second time.
CQuickWatchDialog::~CQuickWatchDialog() {
  _SaveSettings();
  delete _pWatch;
}

void CQuickWatchDialog::_BuildForm() {
  if (objectName().isEmpty()) setObjectName("QuickWatchDialog");
  resize(_INITIAL_WIDTH, _INITIAL_HEIGHT);
  setWindowIcon(QIcon(":/Resources/Icons/eye-lightning.png"));
  setWindowTitle("Quick Watch");
  auto* pLayout = new QVBoxLayout(this);
  pLayout->setSpacing(4);
  pLayout->setContentsMargins(9, 9, 9, 9);
  _pLabelExpression = new QLabel("Expression:", this);
  _pLabelExpression->setObjectName("labelExpression");
  _pCombo = new QComboBox(this);
  _pCombo->setObjectName("comboBoxExpression");
  _pCombo->setEditable(true);
  _pCombo->setMaxCount(MAX_HISTORY);
  _pCombo->setInsertPolicy(QComboBox::NoInsert); // Return evaluates; SetExpression adds
  _pLabelValue = new QLabel("Value:", this);
  _pLabelValue->setObjectName("labelValue");
  _pFrame = new QFrame(this);
  _pFrame->setObjectName("frameQuickWatch");
  _pFrame->setFocusPolicy(Qt::StrongFocus);
  _pFrame->setFrameShape(QFrame::Panel);
  _pFrame->setFrameShadow(QFrame::Sunken);
  _pFrameButtons = new QFrame(this);
  _pFrameButtons->setObjectName("frameButtons");
  _pFrameButtons->setFrameShape(QFrame::NoFrame);
  auto* pButtons = new QHBoxLayout(_pFrameButtons);
  pButtons->setObjectName("horizontalLayout");
  pButtons->setSpacing(0);
  pButtons->setContentsMargins(0, 6, 0, 0);
  // The expanding spacer takes the free width and so keeps the Close button at the right edge.
  pButtons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  _pButtonClose = new QPushButton("Close", _pFrameButtons);
  _pButtonClose->setObjectName("buttonClose");
  pButtons->addWidget(_pButtonClose);
  pLayout->addWidget(_pLabelExpression);
  pLayout->addWidget(_pCombo);
  pLayout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
  pLayout->addWidget(_pLabelValue);
  pLayout->addWidget(_pFrame);
  pLayout->addWidget(_pFrameButtons);
}

void CQuickWatchDialog::_BuildWatchWindow() {
  // Made without a parent; adding it to the layout of _pFrame further down gives it one.
  _pWatch = new CWatchWindow(nullptr, 0);
  // 1. to 4.
  _pWatch->SetFlag(WF_ADD_ROW, false);
  _pWatch->SetName(_pFrame->objectName());
  _pWatch->SetColumnEditable(SYMCOL_NAME, false);
  _pWatch->AskMemberLimit = false;
  // 5. No refresh rate: the dialog never reads live.
  for (int Col = 0; Col < SYMCOL_COUNT; ++Col)
    _pWatch->SetColumnVisible(Col, true, false);
  // Has to follow the loop, which shows the Refresh column along with the others.
  _pWatch->SetColumnVisible(SYMCOL_REFRESH, false, false);
  // 6. The display formats and nothing else.
  _pWatch->ContextMenu = new CPopupMenu();
  _pWatch->AddContextMenuItems(QPoint(), _pWatch->ContextMenu);
  // 7.
  auto* pLayout = new QHBoxLayout(_pFrame);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(_pWatch);
  _pFrame->setFocusProxy(_pWatch);
  // 8.
  for (int Col = 0; Col < SYMCOL_COUNT; ++Col)
    _pWatch->ResizeColumnToContents(Col);
  // These widths replace the content widths set just above, as no expression is loaded yet to
  // measure. With a digit 7 pixels wide, Value gets 14 * 7 = 98 pixels and Location 11 * 7 = 77.
  if (QHeaderView* pHeader = _pWatch->GetHeader()) {
    const int Digit = GetAppFontTextWidth(FONT_ITEM_VALUE, QStringLiteral("0"));
    pHeader->resizeSection(SYMCOL_VALUE, _VALUE_DIGITS * Digit);
    pHeader->resizeSection(SYMCOL_LOCATION, _LOCATION_DIGITS * Digit);
  }
}

// Remembered values are outside input: texts cut, the list bounded, sizes kept on the screen.
void CQuickWatchDialog::_RestoreSettings() {
  // The first entry added to an empty combo box becomes its current one, so the newest remembered
  // expression is what showEvent evaluates unless SetExpression has put another in its place.
  const QStringList History = AppSettings::Value(_Group(), "Expressions").toStringList();
  for (const QString& Text : History) {
    if (_pCombo->count() >= MAX_HISTORY) break;
    _pCombo->addItem(Text.left(MAX_HISTORY_TEXT));
  }
  const QRect Screen = _ScreenRect(this);
  const int Width = AppSettings::Value(_Group(), "Width", 0).toInt();
  const int Height = AppSettings::Value(_Group(), "Height", 0).toInt();
  // A missing entry reads as 0 and leaves the initial size alone. A remembered 3000 x 500 on a
  // screen with 1920 x 1040 available becomes 1920 x 500.
  if (Width > 0 && Height > 0) resize(qMin(Width, Screen.width()), qMin(Height, Screen.height()));
  QHeaderView* pHeader = _pWatch->GetHeader();
  const QVariantList Sizes = AppSettings::Value(_Group(), "ColumnSizes").toList();
  // Bounded by both the stored list and the header, so a list saved with another number of columns
  // does no harm.
  for (int Col = 0; pHeader && Col < Sizes.size() && Col < pHeader->count(); ++Col) {
    const int Size = Sizes[Col].toInt();
    // A hidden section reports size 0 when saved; skipping 0 here leaves that column's width as it
    // is.
    if (Size > 0) pHeader->resizeSection(Col, qMin(Size, Screen.width()));
  }
}

void CQuickWatchDialog::_SaveSettings() {
  // The text in the edit field goes first, so an expression that was typed but not evaluated is
  // kept as the newest.
  QStringList History{_pCombo->currentText()};
  for (int i = 0; i < _pCombo->count(); ++i)
    History.append(_pCombo->itemText(i));
  // The first of equal entries stays, which moves the current text to the front: with "b" current
  // and a, b, c in the list, the result is b, a, c.
  History.removeDuplicates();
  History.removeAll(QString());
  // A full list of 100 plus a new current text makes 101 entries; the oldest, at the end, goes.
  while (History.size() > MAX_HISTORY)
    History.removeLast();
  AppSettings::SetValue(_Group(), "Expressions", History);
  AppSettings::SetValue(_Group(), "Width", width());
  AppSettings::SetValue(_Group(), "Height", height());
  QVariantList Sizes;
  if (QHeaderView* pHeader = _pWatch->GetHeader()) {
    for (int Col = 0; Col < pHeader->count(); ++Col)
      Sizes.append(pHeader->sectionSize(Col));
  }
  AppSettings::SetValue(_Group(), "ColumnSizes", Sizes);
}

// Both user input and RunCommand end up here. A known text is selected where it stands, a new one
// goes to the top, and then the watch window is refilled with this one expression and read.
void CQuickWatchDialog::SetExpression(QString Text) {
  Text = Text.left(MAX_HISTORY_TEXT);
  // Cleared before the check for an empty text, so that an empty expression leaves an empty tree
  // and not the previous result.
  _pWatch->Clear();
  if (Text.isEmpty()) return _pCombo->setEditText(Text); // nothing to add or evaluate
  // Case counts, so "count" and "Count" are two entries.
  int Index = _pCombo->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Index < 0) {
    // Newest first, as the history is stored: a full list drops its oldest entry.
    if (_pCombo->count() >= MAX_HISTORY) _pCombo->removeItem(_pCombo->count() - 1);
    _pCombo->insertItem(0, Text);
    Index = 0;
  }
  _pCombo->setCurrentIndex(Index);
  _pWatch->AddItem(Text);
  if (_pWatch->GetTreeView()) ExpandTopLevelItems(_pWatch->GetTreeView());
  // Drops the values and read states held by the model before the update asks for them, so that
  // evaluating the same expression again reads it again.
  _pWatch->GetSymbolsModel()->InvalidateValues();
  _pWatch->Update(0, 0);
}

void CQuickWatchDialog::OnButtonCloseClicked() {
  accept();
}

void CQuickWatchDialog::OnExpressionChanged() {
  SetExpression(_pCombo->currentText());
}

void CQuickWatchDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Lets the new window handle its pending events before an evaluation that may take time. User
  // input is held back, so no key or click can act on the half-prepared dialog.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, _SHOW_EVENTS_MS);
  // Evaluates whatever the combo box holds by now: the command's expression, or the newest
  // remembered one if none was set.
  SetExpression(_pCombo->currentText());
  _pCombo->lineEdit()->selectAll();
  _pCombo->setFocus();
  CenterOnParent(this);
}

// A key in the value tree makes the window read again; the key goes on to the tree.
bool CQuickWatchDialog::eventFilter(QObject* pSource, QEvent* pEvent) {
  if (pEvent->type() == QEvent::KeyPress && _pWatch->GetTreeView() &&
      pSource == _pWatch->GetTreeView()->viewport())
    _pWatch->Update(0, 0);
  return CDialog::eventFilter(pSource, pEvent);
}

void CQuickWatchDialog::RunCommand(int Id, QWidget* pParent) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  // The pointer deletes the dialog once exec returns, and with that the destructor stores the
  // history and sizes.
  std::unique_ptr<CQuickWatchDialog> pDialog(new (std::nothrow) CQuickWatchDialog(pParent));
  if (pDialog == nullptr) return ACTION_SetResult(Id, "Out of memory");
  // A command without an argument yields an empty text here, which empties the edit field and
  // evaluates nothing.
  pDialog->SetExpression(StrConv::RemoveQuotes(ACTION_GetArgs(Id).value(0)));
  pDialog->exec();
}
