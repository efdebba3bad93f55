// The memory load, save and fill dialog: its form, the start-end-size rules, the modes and the
// remembered inputs.
#include "gui/windows/memory/CMemDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/appsettings.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/memory/CHexEditor_priv.h"

namespace {

// Collects the inputs for loading, saving or filling memory in one modal form of five rows and
// closes with OK only when the current mode's checks pass. The boxes themselves hold start and
// size, which are parsed anew at each request, while GenericValue mirrors the first row. The start
// and size setters write their box and then call the slot that a user's edit triggers, so both
// paths recompute the end box and finish in _UpdateControls, which fits the widgets to Mode. The
// constructor builds the form, connects it and restores the remembered inputs; SetMode then picks
// from the restored paths, and the destructor stores them.
enum ROW : int { ROW_VALUE, ROW_WIDTH, ROW_START, ROW_END, ROW_SIZE, NUM_ROWS };

// The rows: frame, layout, label object names and the label's first text.
const struct {
  const char* sFrame;
  const char* sLayout;
  const char* sLabel;
  // Object name of the vertical separator between label and input.
  const char* sLine;
  // Also feeds the label width measured in the constructor; the first row's text is later replaced
  // by the mode's label in _UpdateControls.
  const char* sText;
} _aRows[NUM_ROWS] = {
    {"pFrameGenericValue", "pHLayout", "labelFile", "pLineGenVal", "File:  "},
    {"pFrameWidth", "pLayoutWidthBox", "pLabelWidth", "pLineWidth", "Width: "},
    {"pFrameAddr", "pLayoutAddrBox", "pLabelAddr", "pLineAddr", "Start Address: "},
    {"pFrameEndAddr", "pLayoutAddrRange", "pLabelEndAddr", "pLineEndAddr", "End Address: "},
    {"pFrameSize", "pLayoutSize", "pLabelSize", "pLineSize", "Size:  "},
};

// SetWidth falls back to the first entry, and GetWidth accepts nothing outside this list.
const int _aWidths[] = {1, 2, 3, 4, 8};

// The modes: window icon, title, first label, select-file button, OK text.
const struct {
  // Entries are indexed by Mode, so their order must follow CMemDialog::MODE.
  const char* sIcon;
  const char* sTitle;
  const char* sLabel;
  bool SelectFile;
  const char* sOk;
} _aModes[] = {
    {":/Icons/drive-upload.png", "Load Memory Data", "File:", true, "Load"},
    {":/Resources/Icons/drive-download.png", "Save Memory Data", "File:", true, "Save"},
    {":/Icons/document--pencil.png", "Fill Memory", "Fill Value:", false, "Fill"},
};

const char _sKeySave[] = "DefaultDirSave";
const char _sKeyOpen[] = "DefaultDirOpen";
const char _sKeyBase[] = "Base Address";
const char _sKeySize[] = "Size";

// The order is a contract: _LoadInputs and _SaveInputs match values to keys by position, save path
// first, then load path, start and size.
QStringList _Keys() {
  return {QLatin1String(_sKeySave), QLatin1String(_sKeyOpen), QLatin1String(_sKeyBase),
          QLatin1String(_sKeySize)};
}

// Hexadecimal with an optional "0x"; 0 when the text is no number.
U64 _ParseHex(const QString& Text) {
  U64 v = 0;
  return CMemDialog::ParseHexValue(Text, &v) ? v : 0;
}

// An address in the address width's format: upper case, two digits per byte, cut to the width.
QString _AddrText(U64 v) {
  const HEXEDIT_SHARED& S = _HexShared();
  // With 4-byte addresses 0x100000010 becomes "00000010"; at 8 bytes there is nothing to cut.
  if (S.AddrWidth < 8) v &= S.MaxAddr;
  char ac[24];
  snprintf(ac, sizeof(ac), "%0*llX", (int)(2 * S.AddrWidth), (unsigned long long)v);
  return QString::fromLatin1(ac);
}

// A directory does not count, so its path cannot enable OK in load mode.
bool _FileExists(const QString& Path) {
  return !Path.isEmpty() && QFileInfo(Path).isFile();
}

U64 _FileSize(const QString& Path) {
  const QFileInfo Info(Path);
  return Info.isFile() ? (U64)Info.size() : 0;
}

} // namespace

CMemDialog::CMemDialog(QWidget* pParent, Qt::WindowFlags Flags,
                       const HEX_EDITOR_CALLBACKS* pCallbacks)
    : QDialog(pParent, Flags) {
  if (pCallbacks != nullptr) {
    Callbacks = *pCallbacks;
  } else {
    // The load and save code tests the callback pointers, so without a table they must be null.
    memset(&Callbacks, 0, sizeof(Callbacks));
  }
  // Must precede _LoadInputs, because the object name selects the settings group that is read and
  // later written.
  setObjectName((pParent != nullptr ? pParent->objectName() : QString()) +
                QStringLiteral("_MemDialog"));
  // Although virtual, this runs CMemDialog's own version, since a derived class is not yet
  // constructed here; an override would not be reached by this call.
  SetupForm();
  setModal(true);
  resize(55 * fontMetrics().horizontalAdvance(QLatin1Char('0')), minimumSizeHint().height());
  // The labels share the widest text's width; the rows one height, the first one pixel more.
  int LabelWidth = 0, RowHeight = 0;
  for (int r = 0; r < NUM_ROWS; ++r) {
    QLabel* p = Form.apLabels[r];
    LabelWidth = std::max(LabelWidth, p->fontMetrics().horizontalAdvance(p->text()) + 10);
    RowHeight = std::max(RowHeight, Form.apFrames[r]->sizeHint().height());
  }
  for (int r = 0; r < NUM_ROWS; ++r) {
    Form.apLabels[r]->setMinimumWidth(LabelWidth);
    Form.apFrames[r]->setFixedHeight(r == ROW_VALUE ? RowHeight + 1 : RowHeight);
  }
  Form.buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
  Form.pEditBoxGenVal->setFocus();
  // Needs the widgets from SetupForm. Restoring the inputs does not depend on the edit signals, as
  // the setters call the slots themselves.
  _ConnectSignals();
  _LoadInputs();
  // Restoring the inputs ran _UpdateControls, which hid the width row because Mode is still load,
  // so the height is fitted again.
  resize(width(), minimumSizeHint().height());
}

CMemDialog::~CMemDialog() {
  // Runs while the child widgets still exist; QObject deletes them only after this body, so the
  // start and size boxes can still be read.
  _SaveInputs();
}

void CMemDialog::SetupForm() {
  Form.pVLayout = new QVBoxLayout(this);
  Form.pVLayout->setObjectName(QStringLiteral("pVLayout"));
  Form.pEditBoxGenVal = new QLineEdit(this);
  Form.pEditBoxGenVal->setObjectName(QStringLiteral("pEditBoxGenVal"));
  Form.pButtonSelectFile = new QToolButton(this);
  Form.pButtonSelectFile->setObjectName(QStringLiteral("pButtonSelectFile"));
  Form.pButtonSelectFile->setText(QStringLiteral("..."));
  Form.pButtonSelectFile->setIcon(
      QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  // Only the "..." is drawn; the icon set above stays hidden in this style.
  Form.pButtonSelectFile->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Form.pComboBoxWidth = new QComboBox(this);
  Form.pComboBoxWidth->setObjectName(QStringLiteral("pComboBoxWidth"));
  for (int w : _aWidths)
    Form.pComboBoxWidth->addItem(QString::number(w), w);
  Form.pComboBoxWidth->setEditable(true);
  // The box can be typed into, but typed text does not join the list. It may thus hold a text that
  // is no offered width, which GetWidth reports as -1.
  Form.pComboBoxWidth->setInsertPolicy(QComboBox::NoInsert);
  Form.pComboBoxWidth->setFrame(false);
  Form.pComboBoxWidth->setMinimumHeight(17);
  Form.pEditBoxAddr = new QLineEdit(this);
  Form.pEditBoxAddr->setObjectName(QStringLiteral("pEditBoxAddr"));
  Form.editBoxEndAddr = new QLineEdit(this);
  Form.editBoxEndAddr->setObjectName(QStringLiteral("editBoxEndAddr"));
  Form.pEditBoxSize = new QLineEdit(this);
  Form.pEditBoxSize->setObjectName(QStringLiteral("pEditBoxSize"));
  // Must be in ROW order, because each input is paired with the frame and label texts of the same
  // index.
  QWidget* apInputs[NUM_ROWS] = {Form.pEditBoxGenVal, Form.pComboBoxWidth, Form.pEditBoxAddr,
                                 Form.editBoxEndAddr, Form.pEditBoxSize};
  for (int r = 0; r < NUM_ROWS; ++r) {
    // The cast yields null for the combo box, whose frame was already switched off above.
    if (auto* pEdit = qobject_cast<QLineEdit*>(apInputs[r])) pEdit->setFrame(false);
    QFrame* pFrame = new QFrame(this);
    pFrame->setObjectName(QString::fromLatin1(_aRows[r].sFrame));
    pFrame->setAutoFillBackground(true);
    auto* pLayout = new QHBoxLayout(pFrame);
    pLayout->setObjectName(QString::fromLatin1(_aRows[r].sLayout));
    pLayout->setSpacing(0);
    pLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* pLabel = new QLabel(QString::fromLatin1(_aRows[r].sText), pFrame);
    pLabel->setObjectName(QString::fromLatin1(_aRows[r].sLabel));
    pLabel->setIndent(4);
    QFrame* pLine = new QFrame(pFrame);
    pLine->setObjectName(QString::fromLatin1(_aRows[r].sLine));
    pLine->setFrameShape(QFrame::VLine);
    pLine->setFrameShadow(QFrame::Sunken);
    pLayout->addWidget(pLabel);
    pLayout->addWidget(pLine);
    // The stretch of 1 gives the input all the width that the label and separator leave.
    pLayout->addWidget(apInputs[r], 1);
    if (r == ROW_VALUE) pLayout->addWidget(Form.pButtonSelectFile);
    Form.apFrames[r] = pFrame;
    Form.apLabels[r] = pLabel;
    Form.pVLayout->addWidget(pFrame);
  }
  Form.pVLayout->addItem(new QSpacerItem(20, 4));
  // The expanding spacer absorbs extra height, keeping the rows at the top and the buttons at the
  // bottom.
  Form.pVLayout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
  Form.buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Form.buttonBox->setObjectName(QStringLiteral("buttonBox"));
  Form.pVLayout->addWidget(Form.buttonBox);
}

void CMemDialog::_ConnectSignals() {
  connect(Form.buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CMemDialog::OnButtonAcceptClicked);
  connect(Form.buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CMemDialog::OnButtonCancelClicked);
  connect(Form.pButtonSelectFile, &QToolButton::clicked, this,
          &CMemDialog::OnButtonSelectFileClicked);
  // textEdited fires for user input but not for setText. The range slots can therefore write into
  // each other's boxes without calling one another in a loop.
  connect(Form.pEditBoxGenVal, &QLineEdit::textEdited, this,
          &CMemDialog::OnEditboxGenericValTextChanged);
  // Unlike textEdited, this signal also fires when code changes the selection, as SetWidth does.
  connect(Form.pComboBoxWidth, &QComboBox::editTextChanged, this,
          &CMemDialog::OnComboboxWidthTextChanged);
  connect(Form.pEditBoxAddr, &QLineEdit::textEdited, this,
          &CMemDialog::OnEditboxStartAddrTextChanged);
  connect(Form.editBoxEndAddr, &QLineEdit::textEdited, this,
          &CMemDialog::OnEditboxEndAddrTextChanged);
  connect(Form.pEditBoxSize, &QLineEdit::textEdited, this,
          &CMemDialog::OnEditboxNumBytesTextChanged);
}

//
// Remembered inputs
//

void CMemDialog::_LoadInputs() {
  QVariantList Values;
  if (Callbacks.pfLoadSettings) {
    Callbacks.pfLoadSettings(objectName(), _Keys(), &Values);
  } else {
    const QStringList Group = {QStringLiteral("AppData"), objectName()};
    const QString Default = QDir::homePath() + QStringLiteral("/data.bin");
    Values << AppSettings::Value(Group, QLatin1String(_sKeySave), Default)
           << AppSettings::Value(Group, QLatin1String(_sKeyOpen), Default)
           << AppSettings::Value(Group, QLatin1String(_sKeyBase), 0)
           << AppSettings::Value(Group, QLatin1String(_sKeySize), 0);
  }
  // A callback may deliver fewer than four values; the padding keeps the indexing below valid, and
  // an empty QVariant reads as an empty path or 0.
  while (Values.size() < 4)
    Values << QVariant();
  LastSavePath = Values[0].toString();
  LastLoadPath = Values[1].toString();
  SetStartAddr(Values[2].toULongLong());
  // Coming last, this forms the end box from both values: start 20000000 and size 100
  // (hexadecimal) show 200000FF.
  SetNumBytes(Values[3].toULongLong());
}

void CMemDialog::_SaveInputs() {
  // Same order as _Keys. Start and size are read from their boxes, so a text that is no number is
  // stored as 0.
  const QVariantList Values = {LastSavePath, LastLoadPath, QVariant((qulonglong)GetStartAddr()),
                               QVariant((qulonglong)GetNumBytes())};
  if (Callbacks.pfSaveSettings) {
    Callbacks.pfSaveSettings(objectName(), _Keys(), Values);
    return;
  }
  const QStringList Group = {QStringLiteral("AppData"), objectName()};
  const QStringList Keys = _Keys();
  for (int i = 0; i < Keys.size(); ++i)
    AppSettings::SetValue(Group, Keys[i], Values[i]);
}

//
// Values
//

void CMemDialog::SetMode(int NewMode) {
  Mode = NewMode;
  // An unknown mode keeps the old title and value; _UpdateControls treats it like load.
  if (Mode < MODE_LOAD || Mode > MODE_FILL) return;
  setWindowIcon(QIcon(QString::fromLatin1(_aModes[Mode].sIcon)));
  setWindowTitle(QString::fromLatin1(_aModes[Mode].sTitle));
  // Mode has to be set by now, because SetGenericValue takes the size from the file only in load
  // mode.
  SetGenericValue(Mode == MODE_FILL   ? QStringLiteral("0")
                  : Mode == MODE_SAVE ? LastSavePath
                                      : LastLoadPath);
}

void CMemDialog::SetGenericValue(const QString& Text) {
  GenericValue = Text;
  Form.pEditBoxGenVal->setText(Text);
  // In load mode the file dictates the byte count; a path that names no file gives 0, and an empty
  // path leaves the size as it was.
  if (Mode == MODE_LOAD && !Text.isEmpty()) SetNumBytes(_FileSize(Text));
  _UpdateControls();
}

U64 CMemDialog::GetStartAddr() const {
  return _ParseHex(Form.pEditBoxAddr->text());
}

U64 CMemDialog::GetNumBytes() const {
  return _ParseHex(Form.pEditBoxSize->text());
}

void CMemDialog::SetStartAddr(U64 Addr) {
  Form.pEditBoxAddr->setText(_AddrText(Addr));
  // setText emits no textEdited, so the slot is called by hand to update the end box and controls.
  OnEditboxStartAddrTextChanged(Form.pEditBoxAddr->text());
}

void CMemDialog::SetNumBytes(U64 Size) {
  // Hexadecimal without padding, as the getter parses it: 256 is shown as "100".
  Form.pEditBoxSize->setText(QString::number(Size, 16));
  OnEditboxNumBytesTextChanged(Form.pEditBoxSize->text());
}

void CMemDialog::SetWidth(U64 Width) {
  const int i = Form.pComboBoxWidth->findText(QString::number(Width), Qt::MatchFixedString);
  // A width that is not offered, such as 5, selects the first entry, 1.
  Form.pComboBoxWidth->setCurrentIndex(i >= 0 ? i : 0);
  _UpdateControls();
}

int CMemDialog::GetWidth() const {
  const QString Text = Form.pComboBoxWidth->currentText();
  for (int w : _aWidths) {
    // The comparison is exact, so "04" or "4 " is rejected as well.
    if (Text == QString::number(w)) return w;
  }
  return -1;
}

//
// The rules
//

void CMemDialog::_ShowEnd(bool SizeRule) {
  const U64 Start = GetStartAddr(), Size = GetNumBytes();
  const U64 Max = _HexShared().MaxAddr;
  if (Size == 0) {
    if (SizeRule) {
      Form.editBoxEndAddr->setText(_AddrText(Start));
    } else {
      Form.editBoxEndAddr->clear();
    }
  } else if (Start <= Max && Size - 1 <= Max - Start) {
    Form.editBoxEndAddr->setText(_AddrText(Start + Size - 1));
  } else {
    Form.editBoxEndAddr->clear();
  }
}

void CMemDialog::OnEditboxStartAddrTextChanged(QString) {
  _ShowEnd(false);
  _UpdateControls();
}

void CMemDialog::OnEditboxNumBytesTextChanged(QString) {
  _ShowEnd(true);
  _UpdateControls();
}

void CMemDialog::OnEditboxEndAddrTextChanged(QString) {
  const U64 Start = GetStartAddr();
  const U64 End = _ParseHex(Form.editBoxEndAddr->text());
  // An unreadable end counts as 0 and so clears the size for any start above 0.
  if (End < Start) {
    Form.pEditBoxSize->clear();
  } else {
    // Both ends belong to the range: start 1000 and end 10FF give 100, padded like an address.
    Form.pEditBoxSize->setText(_AddrText(End - Start + 1));
  }
  _UpdateControls();
}

bool CMemDialog::ParseHexValue(const QString& Text, U64* pValue) {
  QString Digits = Text.trimmed();
  if (Digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) Digits = Digits.mid(2);
  bool Ok = false;
  // Ok also turns false for an empty text and for a number beyond 64 bits.
  const U64 v = Digits.toULongLong(&Ok, 16);
  if (Ok && pValue != nullptr) *pValue = v;
  return Ok;
}

void CMemDialog::OnEditboxGenericValTextChanged(QString Text) {
  GenericValue = Text;
  _UpdateControls();
}

void CMemDialog::OnComboboxWidthTextChanged(QString) {
  _UpdateControls();
}

void CMemDialog::_UpdateControls() {
  // Clamping keeps the table index valid when Mode holds an unknown value.
  const int m = Mode >= MODE_LOAD && Mode <= MODE_FILL ? Mode : MODE_LOAD;
  Form.pButtonSelectFile->setVisible(_aModes[m].SelectFile);
  QPushButton* pOk = Form.buttonBox->button(QDialogButtonBox::Ok);
  pOk->setText(QString::fromLatin1(_aModes[m].sOk));
  // Only load is gated here; for save and fill OK stays enabled, and OnButtonAcceptClicked does
  // the checking.
  pOk->setEnabled(m != MODE_LOAD || _FileExists(GenericValue));
  Form.apLabels[ROW_VALUE]->setText(QString::fromLatin1(_aModes[m].sLabel));
  // The loaded file determines the size, and with it the end, so neither can be edited in load
  // mode.
  Form.pEditBoxSize->setEnabled(m != MODE_LOAD);
  Form.editBoxEndAddr->setEnabled(m != MODE_LOAD);
  Form.apFrames[ROW_WIDTH]->setVisible(m == MODE_FILL);
  // Rewriting the box while the user types in it would move the cursor to the end, so it is left
  // alone while focused.
  if (!Form.pEditBoxGenVal->hasFocus()) Form.pEditBoxGenVal->setText(GenericValue);
  Form.pEditBoxGenVal->setToolTip(GenericValue);
}

//
// Buttons
//

void CMemDialog::OnButtonSelectFileClicked() {
  const QString Filter = QStringLiteral("Binary Data Files (*.bin);;All Files (*)");
  QWidget* pMain = GetMainWindowWidget();
  QWidget* pParent = pMain != nullptr ? pMain : this;
  if (Mode == MODE_LOAD) {
    const QString Path = ShowOpenFileDialog(
        this, pParent, QStringLiteral("Load Memory Data from..."), GenericValue, Filter);
    // An empty path leaves the inputs unchanged.
    if (!Path.isEmpty()) {
      SetGenericValue(Path);
      QFile File(Path);
      // SetGenericValue has already set the size from the file's metadata; this replaces it with 0
      // when the file cannot be opened for reading.
      SetNumBytes(File.open(QIODevice::ReadOnly) ? (U64)File.size() : 0);
    }
  } else if (Mode == MODE_SAVE) {
    const QString Path = ShowSaveFileDialog(this, pParent, QStringLiteral("Save Memory Data to..."),
                                            GenericValue, Filter, false);
    if (!Path.isEmpty()) SetGenericValue(Path);
  }
  Form.pEditBoxGenVal->setFocus();
}

void CMemDialog::OnButtonAcceptClicked() {
  if (Mode == MODE_SAVE && !GenericValue.isEmpty()) {
    LastSavePath = GenericValue;
    accept();
  } else if (Mode == MODE_LOAD && _FileExists(GenericValue)) {
    LastLoadPath = GenericValue;
    accept();
  } else if (Mode == MODE_FILL) {
    const int w = GetWidth();
    if (w <= 0) {
      ShowMessageBox(QStringLiteral("Fill Memory"), QStringLiteral("Invalid width specified."), 0,
                     QString(), QDialogButtonBox::Ok);
      return;
    }
    const U64 v = _ParseHex(GenericValue);
    // Bits above the width must be zero: with width 2, FFFF passes, but 12345 leaves 1 after the
    // shift by 16 and is refused. Width 8 skips the test, since shifting a 64-bit value by 64 is
    // undefined.
    if (w < 8 && (v >> (8 * w)) != 0) {
      ShowMessageBox(QStringLiteral("Fill Memory"),
                     QStringLiteral("Width not suitable for fill value:\n"
                                    "Fill value is wider than width."),
                     0, QString(), QDialogButtonBox::Ok);
      return;
    }
    accept();
  }
}

void CMemDialog::OnButtonCancelClicked() {
  setResult(0);
  reject();
}

void CMemDialog::showEvent(QShowEvent* pEvent) {
  QDialog::showEvent(pEvent);
  const QWidget* pActive = QApplication::activeWindow();
  // Without another active window the dialog is centred on its own frame and so stays about where
  // it is.
  const QRect Frame =
      pActive != nullptr && pActive != this ? pActive->frameGeometry() : frameGeometry();
  // Centre minus half the dialog's size gives its top left corner: centre (500, 400) and a 300 x
  // 200 frame give (350, 300).
  move(Frame.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  // Typing right after opening replaces the suggested path or value.
  Form.pEditBoxGenVal->selectAll();
}
