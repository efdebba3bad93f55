// The generic memory dialog: its form, the start-end-size rules and the modes.
#include "gui/windows/memory/CGenericMemoryDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appsettings.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/yfile.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"

namespace {

// Drives one form that serves four memory operations, with start, end and size boxes kept
// consistent while the user types. An edit in one box recomputes another and then runs _ApplyMode,
// which fits titles, labels and enabled boxes to Mode and decides whether OK is available. The
// setters write a box and call the same handlers by hand, because the boxes are connected through
// textEdited, which setText() does not emit. The last load and save paths are read from the
// settings on construction, changed only on accepting and written back on destruction.
const QStringList _Group = {QStringLiteral("AppData"), QStringLiteral("GenericMemoryDialog")};
const char _sKeySave[] = "DefaultDirSave";
const char _sKeyOpen[] = "DefaultDirOpen";
const U64 _RangeLimit = 0xFFFFFFFFFFFFFFFEull; // start below this minus the size has an end

// The form of each mode. Columns: title, icon, first label, select button shown, OK text,
// end and size boxes enabled.
const struct {
  const char* sTitle;
  const char* sIcon;
  const char* sLabel;
  bool SelectFile;
  const char* sOk;
  bool EditRange;
} _aModes[] = {
    {"Load Memory Data", "drive-upload.png", "File:", true, "Load", false},
    {"Save Memory Data", "drive-download.png", "File:", true, "Save", true},
    {"Fill Memory", "document--pencil.png", "Fill Value:", false, "Fill", true},
    {"Add Memory Region", "table-insert-row.png", "Name:", false, "OK", true},
};

// The text read as hexadecimal without prefix; false for anything else (also empty).
bool _ReadHex(const QString& Text, U64* pValue) {
  // Text that is no hexadecimal number, or one that needs more than 64 bits, leaves Ok false and
  // stores 0. A caller that only wants to know whether the text is readable passes a null pValue.
  bool Ok = false;
  const U64 Value = Text.trimmed().toULongLong(&Ok, 16);
  if (pValue != nullptr) *pValue = Ok ? Value : 0;
  return Ok && !Text.trimmed().isEmpty();
}

// Unreadable text counts as 0 here, so the range rules cannot tell an empty box from a typed 0.
// _ApplyMode therefore checks the texts themselves with _ReadHex.
U64 _Hex(const QLineEdit* pEdit) {
  U64 Value = 0;
  _ReadHex(pEdit->text(), &Value);
  return Value;
}

QString _UpperHex(U64 Value) {
  return StrConv::HexToStr(Value, 0, false, false, false);
}

QString _DefaultPath() {
  return QDir::homePath() + QStringLiteral("/data.bin");
}

// One framed line: label, separator, the line's widgets.
QFrame* _Line(QWidget* pParent, const char* sName, QLabel* pLabel, QWidget* pEdit,
              QWidget* pExtra = nullptr) {
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QString::fromLatin1(sName));
  pFrame->setFrameShape(QFrame::StyledPanel);
  // The layout belongs to the frame, so adding the label and the edit moves them from the dialog
  // to the frame as their parent. The frame then owns them.
  QHBoxLayout* pLayout = new QHBoxLayout(pFrame);
  pLayout->setContentsMargins(4, 2, 4, 2);
  pLayout->addWidget(pLabel);
  QFrame* pSeparator = new QFrame(pFrame);
  pSeparator->setFrameShape(QFrame::VLine);
  pLayout->addWidget(pSeparator);
  // The stretch of 1 gives spare width to the edit, while label and button keep their own.
  pLayout->addWidget(pEdit, 1);
  if (pExtra != nullptr) pLayout->addWidget(pExtra);
  return pFrame;
}

} // namespace

CGenericMemoryDialog::CGenericMemoryDialog(QWidget* pParent, int Flags)
    : CDialog(pParent, (Qt::WindowFlags)Flags) {
  // The form comes first: the steps below use the widgets it creates.
  _BuildForm();
  setObjectName(QStringLiteral("GenericMemoryDialog"));
  InitDialogAppearance(this);
  setModal(true);
  _Resize();
  connect(_pButtonBox, &QDialogButtonBox::accepted, this,
          &CGenericMemoryDialog::OnButtonAcceptClicked);
  connect(_pButtonBox, &QDialogButtonBox::rejected, this,
          &CGenericMemoryDialog::OnButtonCancelClicked);
  connect(_pButtonSelectFile, &QToolButton::clicked, this,
          &CGenericMemoryDialog::OnButtonSelectFileClicked);
  // textEdited reports only what the user types. With textChanged, a size written by the end
  // address rule would start the size rule in turn, and the boxes would keep answering each other.
  connect(_pEditGenVal, &QLineEdit::textEdited, this,
          &CGenericMemoryDialog::OnEditboxGenericValTextChanged);
  connect(_pEditAddress, &QLineEdit::textEdited, this,
          &CGenericMemoryDialog::OnEditboxStartAddrTextChanged);
  connect(_pEditEndAddr, &QLineEdit::textEdited, this,
          &CGenericMemoryDialog::OnEditboxEndAddrTextChanged);
  connect(_pEditSize, &QLineEdit::textEdited, this,
          &CGenericMemoryDialog::OnEditboxNumBytesTextChanged);
  _SavePath = AppSettings::Value(_Group, _sKeySave, _DefaultPath()).toString();
  _LoadPath = AppSettings::Value(_Group, _sKeyOpen, _DefaultPath()).toString();
  _ApplyMode();
  // Done after _ApplyMode, so the height fits the form as the mode has set it up.
  resize(width(), minimumSizeHint().height());
}

CGenericMemoryDialog::~CGenericMemoryDialog() {
  // Both paths are written back however the dialog was closed; after a cancel they still hold the
  // values from before, since only OnButtonAcceptClicked changes them.
  AppSettings::SetValue(_Group, _sKeySave, _SavePath);
  AppSettings::SetValue(_Group, _sKeyOpen, _LoadPath);
}

void CGenericMemoryDialog::_BuildForm() {
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/inbox-upload.png")));
  resize(394, 169);
  _pLabelFile = new QLabel(this);
  _pLabelFile->setObjectName(QStringLiteral("labelFile"));
  _pEditGenVal = new QLineEdit(this);
  _pEditGenVal->setObjectName(QStringLiteral("editBoxGenVal"));
  _pEditGenVal->setFrame(false);
  _pButtonSelectFile = new QToolButton(this);
  _pButtonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  _pButtonSelectFile->setText(QStringLiteral("..."));
  _pButtonSelectFile->setIcon(
      QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  QLabel* pLabelAddress = new QLabel(QStringLiteral("Address:  "), this);
  pLabelAddress->setObjectName(QStringLiteral("labelAddress"));
  _pEditAddress = new QLineEdit(this);
  _pEditAddress->setObjectName(QStringLiteral("editBoxAddress"));
  QLabel* pLabelEnd = new QLabel(QStringLiteral("End Address: "), this);
  pLabelEnd->setObjectName(QStringLiteral("labelEndAddr"));
  _pEditEndAddr = new QLineEdit(this);
  _pEditEndAddr->setObjectName(QStringLiteral("editBoxEndAddr"));
  QLabel* pLabelSize = new QLabel(QStringLiteral("Size:  "), this);
  pLabelSize->setObjectName(QStringLiteral("labelSize"));
  _pEditSize = new QLineEdit(this);
  _pEditSize->setObjectName(QStringLiteral("editBoxSize"));
  for (QLabel* pLabel : {_pLabelFile, pLabelAddress, pLabelEnd, pLabelSize})
    pLabel->setToolTip(QStringLiteral("Start Address"));
  _pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  _pButtonBox->button(QDialogButtonBox::Ok)->setDefault(true);
  QVBoxLayout* pLayout = new QVBoxLayout(this);
  pLayout->addWidget(
      _Line(this, "frameGenericValue", _pLabelFile, _pEditGenVal, _pButtonSelectFile));
  pLayout->addWidget(_Line(this, "frameAddress", pLabelAddress, _pEditAddress));
  pLayout->addWidget(_Line(this, "frameEndAddr", pLabelEnd, _pEditEndAddr));
  pLayout->addWidget(_Line(this, "frameSize", pLabelSize, _pEditSize));
  pLayout->addWidget(_pButtonBox);
}

// 55 digits wide; the labels share the widest text's width and the frames one height.
void CGenericMemoryDialog::_Resize() {
  resize(GetAppFontTextWidth(FONT_APP, QString(55, QLatin1Char('0'))), height());
  const QList<QLabel*> aLabels = findChildren<QLabel*>();
  int LabelWidth = 0;
  for (const char* sText :
       {"File:", "Fill Value:", "Name:", "Address:  ", "End Address: ", "Size:  "}) {
    // All first labels of the modes are measured, not just the current one, so the separators stay
    // in place when the mode changes that label.
    LabelWidth = qMax(LabelWidth, _pLabelFile->fontMetrics().horizontalAdvance(sText) + 10);
  }
  for (QLabel* pLabel : aLabels)
    pLabel->setMinimumWidth(LabelWidth);
  int FrameHeight = 0;
  // The frames are found by the object names given in _BuildForm. The two sets of names must
  // match, as a frame that is not found gives a null pointer, which the loops below dereference.
  const QList<QFrame*> aFrames = {
      findChild<QFrame*>("frameGenericValue"), findChild<QFrame*>("frameAddress"),
      findChild<QFrame*>("frameEndAddr"), findChild<QFrame*>("frameSize")};
  for (QFrame* pFrame : aFrames)
    FrameHeight = qMax(FrameHeight, pFrame->sizeHint().height());
  for (QFrame* pFrame : aFrames)
    pFrame->setFixedHeight(pFrame == aFrames[0] ? FrameHeight + 1 : FrameHeight);
  _pEditGenVal->setFocus();
}

void CGenericMemoryDialog::showEvent(QShowEvent* pEvent) {
  CDialog::showEvent(pEvent);
  // Mode may have been changed since the constructor applied it, so the form is fitted again at
  // each show.
  _ApplyMode();
}

//
// Values
//

void CGenericMemoryDialog::SetGenericValue(const QString& Text) {
  _GenericValue = Text;
  // The box is written here directly, because _ApplyMode leaves it alone while it has the focus,
  // as it does after a file was selected.
  _pEditGenVal->setText(Text);
  if (Mode == MODE_LOAD) {
    const I64 Size = YFile::GetFileSize(Text);
    // A size of zero or below, whatever the reason, is entered as 0, so a negative result never
    // turns into a huge unsigned size.
    SetSize(Size > 0 ? (U64)Size : 0);
  }
  _ApplyMode();
}

void CGenericMemoryDialog::SetStartAddressZero() {
  _pEditAddress->setText(QStringLiteral("0"));
  // setText() alone would leave the end address and the OK button as they were.
  OnEditboxStartAddrTextChanged(_pEditAddress->text());
}

void CGenericMemoryDialog::SetSize(U64 Size) {
  _pEditSize->setText(QString::number(Size, 16));
  OnEditboxNumBytesTextChanged(_pEditSize->text());
}

U64 CGenericMemoryDialog::GetStartAddress() const {
  return _Hex(_pEditAddress);
}

U64 CGenericMemoryDialog::GetSize() const {
  return _Hex(_pEditSize);
}

//
// The rules
//

void CGenericMemoryDialog::_ShowEndOf(U64 Start, U64 Size) {
  // The end is inclusive: start 0x1000 and size 0x100 give 0x10FF. Start 0xFFFFFFFFFFFFFF00 with
  // the same size is not below the limit less the size, 0xFFFFFFFFFFFFFEFE, so the end box is
  // cleared, which also disables OK.
  if (Size != 0 && Start < _RangeLimit - Size)
    _pEditEndAddr->setText(_UpperHex(Start + Size - 1));
  else
    _pEditEndAddr->clear();
}

void CGenericMemoryDialog::OnEditboxStartAddrTextChanged(QString) {
  _ShowEndOf(_Hex(_pEditAddress), _Hex(_pEditSize));
  _ApplyMode();
}

void CGenericMemoryDialog::OnEditboxNumBytesTextChanged(QString) {
  const U64 Start = _Hex(_pEditAddress);
  const U64 Size = _Hex(_pEditSize);
  // A size of 0 shows the start itself as the end. The end box stays readable, so an empty size
  // range does not by itself disable OK, provided the size box holds a written 0.
  if (Size == 0)
    _pEditEndAddr->setText(_UpperHex(Start));
  else
    _ShowEndOf(Start, Size);
  _ApplyMode();
}

// The count wraps for the whole address space: start 0, end all ones gives size 0.
void CGenericMemoryDialog::OnEditboxEndAddrTextChanged(QString) {
  const U64 Start = _Hex(_pEditAddress);
  const U64 End = _Hex(_pEditEndAddr);
  // An end below the start has no size. The cleared box is unreadable for _ApplyMode and so
  // disables OK until the range is in order; start 0x1000 and end 0x10FF give 0x100.
  if (End < Start)
    _pEditSize->clear();
  else
    _pEditSize->setText(_UpperHex(End - Start + 1));
  _ApplyMode();
}

void CGenericMemoryDialog::OnEditboxGenericValTextChanged(QString NewText) {
  _GenericValue = NewText;
  _ApplyMode();
}

void CGenericMemoryDialog::_ApplyMode() {
  // A Mode outside the known range falls back to the load form. The result indexes _aModes, so the
  // rows there must stand in the order of the MODE_ values, and a new mode needs a row and a new
  // upper bound here.
  const int Row = (Mode >= MODE_LOAD && Mode <= MODE_ADD_REGION) ? Mode : MODE_LOAD;
  const auto& Form = _aModes[Row];
  setWindowTitle(QString::fromLatin1(Form.sTitle));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/") + QString::fromLatin1(Form.sIcon)));
  _pLabelFile->setText(QString::fromLatin1(Form.sLabel));
  _pButtonSelectFile->setVisible(Form.SelectFile);
  _pEditEndAddr->setEnabled(Form.EditRange);
  _pEditSize->setEnabled(Form.EditRange);
  QPushButton* pOk = _pButtonBox->button(QDialogButtonBox::Ok);
  pOk->setText(QString::fromLatin1(Form.sOk));
  // All three numbers must be readable, even where the end and size boxes are disabled; in load
  // mode they are filled from the file's size instead of by typing.
  bool Enable = _ReadHex(_pEditAddress->text(), nullptr) &&
                _ReadHex(_pEditEndAddr->text(), nullptr) && _ReadHex(_pEditSize->text(), nullptr);
  if (Row == MODE_LOAD) Enable = Enable && YFile::FileExists(_GenericValue);
  pOk->setEnabled(Enable);
  // Rewriting the box while the user types in it would move the cursor to the end at every key.
  if (!_pEditGenVal->hasFocus()) _pEditGenVal->setText(_GenericValue);
  _pEditGenVal->setToolTip(_GenericValue);
}

//
// Buttons
//

void CGenericMemoryDialog::OnButtonSelectFileClicked() {
  const QString Filter = QStringLiteral("Binary Data Files (*.bin);;All Files (*)");
  QWidget* pMain = GetMainWindowWidget();
  if (Mode == MODE_LOAD) {
    const QString Path =
        ShowOpenFileDialog(this, pMain != nullptr ? pMain : this,
                           QStringLiteral("Load Memory Data from..."), _GenericValue, Filter);
    // The focus returns to the value box even when the file dialog was cancelled, hence before the
    // check for an empty path.
    _pEditGenVal->setFocus();
    if (Path.isEmpty()) return;
    SetGenericValue(Path);
    const QByteArray* pVirtual = YFile::FindVirtualFile(Path);
    // SetGenericValue has already entered a size from YFile::GetFileSize; for a path that
    // FindVirtualFile knows, the length of its data replaces it.
    const I64 Size = pVirtual != nullptr ? pVirtual->size() : YFile::GetFileSize(Path);
    SetSize(Size > 0 ? (U64)Size : 0);
  } else if (Mode == MODE_SAVE) {
    const QString Path =
        ShowSaveFileDialog(this, pMain != nullptr ? pMain : this,
                           QStringLiteral("Save Memory Data to..."), _GenericValue, Filter, false);
    _pEditGenVal->setFocus();
    if (!Path.isEmpty()) SetGenericValue(Path);
  }
}

void CGenericMemoryDialog::OnButtonAcceptClicked() {
  if (Mode == MODE_SAVE && !_GenericValue.isEmpty()) _SavePath = _GenericValue;
  // A load path is remembered only if the file exists, a save path whenever it is not empty, as
  // its file may be yet to be created.
  if (Mode == MODE_LOAD && YFile::FileExists(_GenericValue)) _LoadPath = _GenericValue;
  accept();
}

void CGenericMemoryDialog::OnButtonCancelClicked() {
  _ResultOverride = 0;
  reject();
}
