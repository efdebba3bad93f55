// The disassembly export dialog: its form, the settings both ways, the ranges, and the two
// exports with their progress in the status bar.
#include "gui/windows/disassembly/CDisassemblyExportDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/yfile.h"
#include "device/CDASM.h"
#include "device/CDevice.h"
#include "device/corefamily.h"
#include "device/dasmcsv.h"
#include "elf/elfp.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// The constructor reads the stored format from this group and the destructor writes it back, so
// both must go on using the same group and key.
const QStringList _Group = {QStringLiteral("AppData"), QStringLiteral("DisassemblyExportDialog")};
const char _sKeyFormat[] = "OutputFormat";
// GetSettings writes this text as EntityText and SetSettings compares against it without regard to
// case. A changed wording would make SetSettings take an older "whole program" argument for a
// function's name.
const char _sWholeProgram[] = "whole program";
const char _sTitle[] = "Export Disassembly Data";
// Qt::UserRole itself is what QComboBox uses for an item's default user data, so the handle sits
// one role above it. It is the handle, not the text, that tells functions of the same name apart.
const int ROLE_HANDLE = Qt::UserRole + 1; // a combo entry's function handle (U64)
const int PROGRESS_STEPS = 1000;          // the status bar's progress range

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// A hexadecimal address box: an optional "0x" prefix, nothing else but digits.
bool _ParseHex(const QString& Text, U64* pValue) {
  QString t = Text.trimmed();
  if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) t = t.mid(2);
  // Ok stays false when no digits are left, so an empty box and a bare "0x" both fail with the
  // value 0. "0x1F" gives 31, and a number too large for 64 bits fails as well.
  bool Ok = false;
  *pValue = t.isEmpty() ? 0 : t.toULongLong(&Ok, 16);
  return Ok;
}

// Twice the code address size in digits ("0x" prefixed), as the disassembly shows addresses.
QString _FullAddr(U64 Addr) {
  // An address size of 0 is taken as 4 bytes, which asks for 8 digits.
  const U32 Size = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
  return StrConv::HexToStr(Addr, 2 * Size, true, false, false);
}

// The program's version as one number, major x 10000 + minor x 100 + revision, read from its
// text "V<major>.<minor><letters>" (revision 1 is "a").
U32 _VersionNumber() {
  // The pattern is anchored at the start only, so text after the optional letter is ignored. It is
  // static so that the expression is built once.
  static const QRegularExpression Re(QStringLiteral("^V(\\d+)\\.(\\d+)([a-z]?)"));
  const QRegularExpressionMatch m = Re.match(APP_GetVersionText());
  if (!m.hasMatch()) return 0;
  const QString Letter = m.captured(3);
  // Major 1, minor 2 and letter "b" give 10000 + 200 + 2 = 10202. The numbers keep the order of
  // the versions as long as the minor number stays below 100.
  const U32 Revision = Letter.isEmpty() ? 0 : (U32)(Letter[0].unicode() - u'a' + 1);
  return m.captured(1).toUInt() * 10000u + m.captured(2).toUInt() * 100u + Revision;
}

// Two forms count as no range: a start of all ones, and start and size both 0. A range at address
// 0 with a size is valid, and an empty range at another address passes here, so GetExportRanges
// tests the size itself.
bool _IsInvalid(const CAddrRange& r) {
  return r.Start == ~0ULL || (r.Start == 0 && r.Size == 0);
}

// The status bar's progress, shown while an export runs; the events it needs to repaint are
// processed without user input whenever the shown value changes.
struct EXPORT_PROGRESS {
  U64 Total = 1;  // units of the whole export
  // No progress value is negative, so after a reset to -1 the first Set is always shown.
  int Shown = -1; // the value last shown
  void Start(U64 TotalUnits) {
    // Total is the divisor in Set and must never be 0; an export without units counts as one unit.
    Total = TotalUnits != 0 ? TotalUnits : 1;
    Shown = -1;
    if (CStatusBar* p = CStatusBar::GetIfCreated()) {
      p->SetProgressMessage(_Msg(MSG_EXPORTING_DASM));
      p->StartProgress(0, PROGRESS_STEPS, false);
      p->SetProgressValue(0);
    }
  }
  void Set(U64 Done) {
    // With a Total of 4096, a Done of 1024 gives 1024 * 1000 / 4096 = 250. Done is capped at Total
    // so the bar cannot pass its end, and multiplying before dividing keeps the fraction that
    // integer division would drop.
    const int Value = (int)(std::min(Done, Total) * PROGRESS_STEPS / Total);
    if (Value == Shown) return;
    Shown = Value;
    if (CStatusBar* p = CStatusBar::GetIfCreated()) p->SetProgressValue(Value);
    // User input is held back so that no click or key can start a second export or close the
    // dialog in the middle of this one. Other events, such as timers and repaints, are still
    // delivered, so slots can run while an export is on the stack.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  }
  static void End() {
    if (CStatusBar* p = CStatusBar::GetIfCreated()) p->EndProgress();
  }
};
// The export hooks are plain functions without a dialog pointer, so the state is shared at file
// level. This allows for one export at a time.
EXPORT_PROGRESS _Progress; // of the export under way

void _OnCsvProgress(U64 Done, void*) {
  _Progress.Set(Done);
}
// ExportAsm starts the progress with a total of 100, so a percentage serves directly as the units
// done: 50 shows as 500 of 1000. A negative value becomes 0 first, since the cast to U64 would
// turn it into a huge number and fill the bar.
void _OnAsmProgress(int Percent) {
  _Progress.Set((U64)(Percent < 0 ? 0 : Percent));
}
void _OnAsmMessage(const char* sText, int Flags) {
  _LogCMessage(sText, (U32)Flags);
}

// The wait cursor and the progress for the lifetime of an export.
class CExportScope {
public:
  explicit CExportScope(U64 TotalUnits) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _Progress.Start(TotalUnits);
  }
  // The destructor runs on early returns too, so an export that fails still gives back the cursor.
  // Qt stacks override cursors, so each set needs exactly one restore.
  ~CExportScope() {
    EXPORT_PROGRESS::End();
    QApplication::restoreOverrideCursor();
  }
};

// A framed row of widgets.
QFrame* _Frame(QWidget* pParent, const char* sName, const QList<QWidget*>& Widgets, int Spacing) {
  // The widgets are handed over without a parent; the frame becomes their parent and deletes them
  // with itself.
  QFrame* pFrame = new QFrame(pParent);
  pFrame->setObjectName(QString::fromLatin1(sName));
  QHBoxLayout* pLayout = new QHBoxLayout(pFrame);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(Spacing);
  for (QWidget* p : Widgets) {
    p->setParent(pFrame);
    pLayout->addWidget(p);
  }
  return pFrame;
}

QRadioButton* _Radio(const char* sName, const char* sText) {
  QRadioButton* p = new QRadioButton(QString::fromLatin1(sText));
  p->setObjectName(QString::fromLatin1(sName));
  return p;
}

// Adding a widget to the layout makes the box its parent. Radio buttons exclude each other only
// among siblings, so the box a button is put in decides its group: the format and the entity are
// chosen independently.
QGroupBox* _GroupBox(QWidget* pParent, const char* sName, const char* sTitle,
                     const QList<QWidget*>& Widgets) {
  QGroupBox* pBox = new QGroupBox(QString::fromLatin1(sTitle), pParent);
  pBox->setObjectName(QString::fromLatin1(sName));
  QVBoxLayout* pLayout = new QVBoxLayout(pBox);
  for (QWidget* p : Widgets)
    pLayout->addWidget(p);
  return pBox;
}

} // namespace

// The order matters: the form must exist before the functions are filled in and the heights
// measured, and the signals are connected last so that the defaults checked while building do not
// run the slots. The two calls at the end then bring the form in line with the chosen format and
// entity once.
CDisassemblyExportDialog::CDisassemblyExportDialog(QWidget* pParent) : CDialog(pParent) {
  _BuildForm();
  InitDialogAppearance(this);
  setModal(true);
  _FillFunctions();
  // One height for the three frames, so switching between them does not move the layout.
  int Height = 0;
  for (QFrame* p : {_pFrameFile, _pFrameEdits, _pFrameCombo})
    Height = std::max(Height, p->sizeHint().height());
  for (QFrame* p : {_pFrameFile, _pFrameEdits, _pFrameCombo})
    p->setFixedHeight(Height + 2);
  // The edit boxes have no change signal connected, so typed text reaches the OK button's state
  // only through this timer.
  _pValidateTimer = new QTimer(this);
  _pValidateTimer->setInterval(100);
  _pValidateTimer->setSingleShot(true);
  connect(_pValidateTimer, &QTimer::timeout, this,
          &CDisassemblyExportDialog::OnValidateTimerTimeout);
  // The toggled signal also comes from setChecked, so a change made in code updates the form as a
  // click does. One switch runs the slot twice, for the button going off and for the one going on.
  for (QRadioButton* p : {_pRadioProgram, _pRadioFunction, _pRadioRange})
    connect(p, &QRadioButton::toggled, this, &CDisassemblyExportDialog::OnExportEntityChanged);
  connect(_pButtonSelectFile, &QToolButton::clicked, this,
          &CDisassemblyExportDialog::OnButtonSelectFileClicked);
  // The clicked signal comes from the user only. Code that checks a format button has to call
  // OnRadioButtonFormatChanged itself, as this constructor and SetSettings do.
  for (QRadioButton* p : {_pRadioCsv, _pRadioAsm})
    connect(p, &QRadioButton::clicked, this, &CDisassemblyExportDialog::OnRadioButtonFormatChanged);
  connect(_pButtonBox, &QDialogButtonBox::accepted, this, &CDisassemblyExportDialog::accept);
  connect(_pButtonBox, &QDialogButtonBox::rejected, this, &CDisassemblyExportDialog::reject);
  // The stored value is the button's caption. A missing or unknown text matches neither button and
  // leaves CSV, the default from _BuildForm; a renamed caption would lose the stored choice.
  const QString Format = AppSettings::Value(_Group, _sKeyFormat).toString();
  if (Format == _pRadioAsm->text()) _pRadioAsm->setChecked(true);
  if (Format == _pRadioCsv->text()) _pRadioCsv->setChecked(true);
  OnExportEntityChanged();
  OnRadioButtonFormatChanged();
}

CDisassemblyExportDialog::~CDisassemblyExportDialog() {
  // Only an accepted dialog stores its format; a cancelled one leaves the earlier choice. The
  // buttons can still be read here because Qt deletes the child widgets later, in the base class's
  // destructor.
  if (GetResult() == QDialog::Accepted) {
    AppSettings::SetValue(_Group, _sKeyFormat,
                          (_pRadioAsm->isChecked() ? _pRadioAsm : _pRadioCsv)->text());
  }
}

void CDisassemblyExportDialog::_BuildForm() {
  setObjectName(QStringLiteral("DisassemblyExportDialog"));
  setWindowTitle(QString::fromLatin1(_sTitle));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/drive-download.png")));
  resize(384, 445);
  _pRadioCsv = _Radio("radioButtonCSV", "CSV");
  _pRadioCsv->setChecked(true);
  _pRadioAsm = _Radio("radioButtonText", "Assembly Code");
  QGroupBox* pFormat = _GroupBox(this, "groupBoxFormat", "Format", {_pRadioCsv, _pRadioAsm});
  _pRadioProgram = _Radio("radioButtonAllFunctions", "Whole Program");
  _pRadioFunction = _Radio("radioButtonFunction", "Particular Function");
  _pRadioFunction->setChecked(true);
  _pRadioRange = _Radio("radioButtonAddrRange", "Address Range");
  _pGroupEntity =
      _GroupBox(this, "groupBoxEntity", "Entity", {_pRadioProgram, _pRadioFunction, _pRadioRange});
  _pComboFunction = new QComboBox;
  _pComboFunction->setObjectName(QStringLiteral("comboBoxFunction"));
  _pComboFunction->setEditable(true);
  // A typed name must not become an entry of its own, since such an entry would carry no function
  // handle.
  _pComboFunction->setInsertPolicy(QComboBox::NoInsert);
  // An explicit minimum overrides the combo box's own size hint, so long function names do not
  // force the dialog wide.
  _pComboFunction->setMinimumWidth(30);
  _pFrameCombo = _Frame(this, "frameComboBox", {_pComboFunction}, 0);
  _pEditStart = new QLineEdit;
  _pEditStart->setObjectName(QStringLiteral("editBoxStartAddr"));
  QLabel* pTo = new QLabel(QStringLiteral("to"));
  pTo->setObjectName(QStringLiteral("labelTo"));
  _pEditEnd = new QLineEdit;
  _pEditEnd->setObjectName(QStringLiteral("editBoxEndAddr"));
  _pFrameEdits = _Frame(this, "frameEditBoxes", {_pEditStart, pTo, _pEditEnd}, 8);
  // Both frames share this box, and OnExportEntityChanged shows one of them at a time under a
  // matching title.
  _pGroupSetting = _GroupBox(this, "groupBoxSetting", "Function", {_pFrameCombo, _pFrameEdits});
  _pCheckNops = new QCheckBox(QStringLiteral("Remove trailing NOPs at the end of functions"));
  _pCheckNops->setObjectName(QStringLiteral("checkBoxFilterTrailingNOPs"));
  QGroupBox* pOptions = _GroupBox(this, "groupBoxOptions", "Other Options", {_pCheckNops});
  _pEditFile = new QLineEdit;
  _pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  // The frame around the edit box and its button draws the border, so the two look like one field.
  _pEditFile->setFrame(false);
  _pButtonSelectFile = new QToolButton;
  _pButtonSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  _pButtonSelectFile->setText(QStringLiteral("..."));
  _pButtonSelectFile->setIcon(
      QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  _pFrameFile = _Frame(this, "frameFile", {_pEditFile, _pButtonSelectFile}, 0);
  _pFrameFile->setFrameShape(QFrame::StyledPanel);
  _pFrameFile->setFrameShadow(QFrame::Sunken);
  QGroupBox* pOutput = _GroupBox(this, "groupBoxOutput", "Output File", {_pFrameFile});
  _pButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _pButtonBox->setObjectName(QStringLiteral("buttonBox"));
  QVBoxLayout* pLayout = new QVBoxLayout(this);
  pLayout->setContentsMargins(8, 8, 8, 10);
  for (QWidget* p : {(QWidget*)pFormat, (QWidget*)_pGroupEntity, (QWidget*)_pGroupSetting,
                     (QWidget*)pOptions, (QWidget*)pOutput})
    pLayout->addWidget(p);
  pLayout->addStretch(1);
  pLayout->addWidget(_pButtonBox);
}

// One entry per named function, by name without regard to case; functions that share a name
// keep an entry each.
void CDisassemblyExportDialog::_FillFunctions() {
  QList<QPair<QString, ELF_SYM_HANDLE>> a;
  for (ELF_SYM_HANDLE h : ELF_GetFuncs()) {
    const QString Name = ELF_GetSymDisplayName(h);
    if (!Name.isEmpty()) a.append({Name, h});
  }
  std::stable_sort(a.begin(), a.end(), [](const auto& x, const auto& y) {
    return x.first.compare(y.first, Qt::CaseInsensitive) < 0;
  });
  QStringList Names;
  for (const auto& e : a) {
    // Adding the first entry to an empty combo box selects it, so a new dialog starts with the
    // first function by name.
    _pComboFunction->addItem(e.first);
    _pComboFunction->setItemData(_pComboFunction->count() - 1,
                                 QVariant::fromValue<qulonglong>(e.second), ROLE_HANDLE);
    Names << e.first;
  }
  // This replaces the editable combo box's built-in completer. The combo box is its parent and
  // deletes it.
  QCompleter* pCompleter = new QCompleter(Names, _pComboFunction);
  pCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  _pComboFunction->setCompleter(pCompleter);
}

bool CDisassemblyExportDialog::IsAsmAvailable() {
  return COREFAMILY_IsCortexM(CDevice::GetInstance()->GetCoreFamily());
}

//
// Settings
//

DASM_EXPORT_SETTINGS CDisassemblyExportDialog::GetSettings() const {
  // _Validate calls this at every timer tick while the dialog is shown, so it must stay cheap and
  // must neither log nor change the form.
  DASM_EXPORT_SETTINGS s;
  s.Entity = _pRadioFunction->isChecked() ? DASM_ENTITY_FUNCTION
             : _pRadioRange->isChecked()  ? DASM_ENTITY_RANGE
                                          : DASM_ENTITY_PROGRAM;
  s.FilePath = GetOutputFilePath();
  const int Index = _pComboFunction->currentIndex();
  // Handle 0 stands for no function and is what a combo box without a current entry gives.
  s.Func = Index >= 0 ? _pComboFunction->itemData(Index, ROLE_HANDLE).toULongLong() : 0;
  if (!_ParseHex(_pEditStart->text(), &s.StartAddr) || !_ParseHex(_pEditEnd->text(), &s.EndAddr))
    s.StartAddr = s.EndAddr = 0;
  // A reversed range collapses to an empty one: start 0x2000 with end 0x1000 becomes 0x2000 to
  // 0x2000, which _Validate refuses. The same happens when either box cannot be parsed, as both
  // addresses are then 0.
  if (s.EndAddr <= s.StartAddr) s.EndAddr = s.StartAddr;
  s.Options = (_pCheckNops->isChecked() ? (U32)DASM_EXPORT_REMOVE_NOPS : 0u) |
              (_pRadioCsv->isChecked() ? (U32)DASM_EXPORT_AS_CSV : 0u);
  switch (s.Entity) {
  case DASM_ENTITY_FUNCTION:
    // A name typed that no entry holds is passed on as typed: the export then names the
    // failure, rather than taking the whole program for it.
    s.EntityText = s.Func != 0 ? ELF_GetSymQualifiedName(s.Func, false)
                               : _pComboFunction->currentText().trimmed();
    break;
  case DASM_ENTITY_RANGE:
    s.EntityText = _FullAddr(s.StartAddr) + QLatin1Char('-') + _FullAddr(s.EndAddr);
    break;
  default:
    s.EntityText = QString::fromLatin1(_sWholeProgram);
    break;
  }
  return s;
}

void CDisassemblyExportDialog::SetSettings(const DASM_EXPORT_SETTINGS& Settings) {
  // A copy is worked on because the entity, and for a range or a function its addresses or handle,
  // are derived again from EntityText. The caller's Entity value is not used.
  DASM_EXPORT_SETTINGS s = Settings;
  const QString Text = s.EntityText.trimmed();
  U64 Start = 0;
  U64 End = 0;
  if (Text.isEmpty() || Text.compare(QLatin1String(_sWholeProgram), Qt::CaseInsensitive) == 0) {
    s.Entity = DASM_ENTITY_PROGRAM;
  } else if (StrConv::ParseAddrRange(Text, &Start, &End)) {
    s.Entity = DASM_ENTITY_RANGE;
    s.StartAddr = Start;
    s.EndAddr = End;
  } else {
    s.Entity = DASM_ENTITY_FUNCTION;
    // The name goes through the expression evaluator and the symbol it finds replaces a handle
    // given by the caller.
    s.Func = CExpression::EvaluateText(Text, CSrcLoc()).hSym;
  }
  const bool Csv = (s.Options & DASM_EXPORT_AS_CSV) != 0;
  // This must come before the radio buttons are set below, so that assembler source is never
  // paired with a single function or a range.
  if (!Csv) s.Entity = DASM_ENTITY_PROGRAM;
  int Index = -1;
  for (int i = 0; s.Func != 0 && i < _pComboFunction->count() && Index < 0; i++) {
    if (_pComboFunction->itemData(i, ROLE_HANDLE).toULongLong() == s.Func) Index = i;
  }
  // An index of -1 clears the selection, so a function that is not in the list does not leave the
  // previous one chosen.
  _pComboFunction->setCurrentIndex(Index);
  _pEditStart->setText(StrConv::HexToStr(s.StartAddr, 0, true, false, false));
  _pEditEnd->setText(StrConv::HexToStr(s.EndAddr, 0, true, false, false));
  _pCheckNops->setChecked((s.Options & DASM_EXPORT_REMOVE_NOPS) != 0);
  (Csv ? _pRadioCsv : _pRadioAsm)->setChecked(true);
  OnRadioButtonFormatChanged();
  // After the format: a given path is taken as it is, not renamed for the format.
  _pEditFile->setText(s.FilePath);
  // The array is indexed by the DASM_ENTITY_ values 0, 1 and 2, so its order has to follow that
  // enumeration.
  QRadioButton* aEntity[] = {_pRadioProgram, _pRadioFunction, _pRadioRange};
  aEntity[s.Entity]->setChecked(true);
}

QString CDisassemblyExportDialog::GetOutputFilePath() const {
  return SRCIF_ExpandPath(_pEditFile->text());
}

QAddrRanges CDisassemblyExportDialog::GetExportRanges() const {
  const DASM_EXPORT_SETTINGS s = GetSettings();
  QAddrRanges a;
  if (s.Entity == DASM_ENTITY_PROGRAM) {
    // The ranges are taken unchecked here. One with a start of all ones sorts to the end, and
    // ExportCSV leaves it out of the progress total.
    for (ELF_SYM_HANDLE h : ELF_GetFuncs())
      a.append(ELF_GetFuncAddrRange(h));
  } else if (s.Entity == DASM_ENTITY_FUNCTION) {
    CAddrRange r = s.Func != 0 ? ELF_GetFuncAddrRange(s.Func) : CAddrRange{~0ULL, 0};
    // A function without a range of its own may still exist where it was inlined; the first of
    // these expansions then stands for it, and the others are not exported.
    if (s.Func != 0 && _IsInvalid(r)) {
      const QSymList Inlined = ELF_GetInlineExpansions(s.Func);
      r = ELF_GetFuncAddrRange(Inlined.isEmpty() ? 0 : Inlined.first());
    }
    if (r.Start == ~0ULL || r.Size == 0) {
      LOG_Error(_Msg(MSG_DASM_EXPORT_RANGE));
    } else {
      a.append(r);
    }
  } else if (s.StartAddr != ~0ULL && s.StartAddr < s.EndAddr) {
    // The end is exclusive, so 0x1000 to 0x1100 gives a size of 0x100. An empty range adds
    // nothing, and ExportCSV fails on the empty list.
    a.append({s.StartAddr, s.EndAddr - s.StartAddr});
  }
  std::stable_sort(a.begin(), a.end(),
                   [](const CAddrRange& x, const CAddrRange& y) { return x.Start < y.Start; });
  return a;
}

//
// Form reactions
//

void CDisassemblyExportDialog::OnRadioButtonFormatChanged() {
  QString Path = _pEditFile->text();
  if (_pRadioAsm->isChecked()) {
    // Assembler source covers the whole program, so the entity is forced and its group disabled.
    // If another entity was checked, this also runs OnExportEntityChanged through the toggled
    // signal.
    _pRadioProgram->setChecked(true);
    _pGroupEntity->setEnabled(false);
    _pGroupSetting->hide();
    Path.replace(QLatin1String("csv"), QLatin1String("asm"));
  } else {
    Path.replace(QLatin1String("asm"), QLatin1String("csv"));
    _pGroupEntity->setEnabled(true);
    // Going back to CSV does not restore the entity chosen before: the whole program stays checked
    // and the setting group hidden until the user picks another.
    _pGroupSetting->setVisible(!_pRadioProgram->isChecked());
  }
  // Setting the text moves the cursor and clears the undo history, so it is left alone when
  // nothing changed.
  if (Path != _pEditFile->text()) _pEditFile->setText(Path);
  _Refit();
}

void CDisassemblyExportDialog::OnExportEntityChanged() {
  const bool Range = _pRadioRange->isChecked();
  _pFrameCombo->setVisible(!Range);
  _pFrameEdits->setVisible(Range);
  _pGroupSetting->setVisible(_pRadioFunction->isChecked() || Range);
  _pGroupSetting->setTitle(Range ? QStringLiteral("Address Range") : QStringLiteral("Function"));
  _Refit();
  _Validate();
}

// Only the height follows the groups now shown.
void CDisassemblyExportDialog::_Refit() {
  const int Width = width();
  setFixedWidth(Width);
  adjustSize();
  // The width was fixed only to make adjustSize change the height alone; without lifting both
  // limits again the user could no longer widen the dialog.
  setMinimumWidth(0);
  setMaximumWidth(QWIDGETSIZE_MAX);
}

void CDisassemblyExportDialog::OnButtonSelectFileClicked() {
  const QString Filter =
      (_pRadioCsv->isChecked() ? YFile::CsvFileFilter() : YFile::AsmFileFilter()) +
      QStringLiteral(";;") + YFile::AllFilesFilter();
  QWidget* pMain = GetMainWindowWidget();
  const QString Path = ShowSaveFileDialog(pMain, pMain, QString::fromLatin1(_sTitle),
                                          GetOutputFilePath(), Filter, true);
  // A cancelled file dialog returns an empty path, and the text in the box is kept.
  if (!Path.isEmpty()) _pEditFile->setText(Path);
  _Validate();
}

void CDisassemblyExportDialog::OnValidateTimerTimeout() {
  _Validate();
  // The single-shot timer is started again after the check has finished, so ticks cannot pile up;
  // hideEvent breaks the chain.
  _pValidateTimer->start();
}

void CDisassemblyExportDialog::_Validate() {
  // An empty path is allowed because it selects the in-memory file. A function that cannot be
  // resolved does not disable OK either; the export reports it.
  const bool OutputOk = _pEditFile->text().isEmpty() || YFile::IsValidFilePath(GetOutputFilePath());
  const DASM_EXPORT_SETTINGS s = GetSettings();
  const bool EntityOk = s.Entity != DASM_ENTITY_RANGE || s.StartAddr < s.EndAddr;
  _pButtonBox->button(QDialogButtonBox::Ok)->setEnabled(OutputOk && EntityOk);
}

QString CDisassemblyExportDialog::_GetDefaultOutputPath() const {
  const QString Name = QStringLiteral("Tavio_Disassembly_") +
                       StrConv::DateToStr(QDate::currentDate()) +
                       (_pRadioCsv->isChecked() ? QStringLiteral(".csv") : QStringLiteral(".asm"));
  const QString Path = GetDefaultOutputDir() + QLatin1Char('/') + Name;
  // When the default folder does not give a valid path, the bare file name is offered instead.
  return YFile::IsValidFilePath(Path) ? Path : Name;
}

void CDisassemblyExportDialog::showEvent(QShowEvent* pEvent) {
  _pRadioAsm->setEnabled(IsAsmAvailable());
  // Each showing replaces the path, so a path given to SetSettings holds only for a dialog that is
  // not shown afterwards.
  _pEditFile->setText(_GetDefaultOutputPath());
  _Validate();
  // The width is 55 digits of the application font, so it scales with the font.
  resize(55 * GetAppFontTextWidth(FONT_APP, QStringLiteral("0")), minimumSizeHint().height());
  CenterOnParent(this);
  CDialog::showEvent(pEvent);
  _pValidateTimer->start();
}

void CDisassemblyExportDialog::hideEvent(QHideEvent* pEvent) {
  _pValidateTimer->stop();
  CDialog::hideEvent(pEvent);
}

void CDisassemblyExportDialog::accept() {
  const QString Path = GetOutputFilePath();
  // An empty path has no file to replace, so nothing is asked. Any answer other than 1 closes the
  // dialog as rejected instead of returning to the form.
  if (!Path.isEmpty() && YFile::FileExists(Path) &&
      AskConfirmOverwrite(YFile::GetFileName(Path)) != 1) {
    reject();
    return;
  }
  CDialog::accept();
}

//
// Exports
//

QString CDisassemblyExportDialog::_WriteOutput(const QByteArray& Bytes, bool Text) {
  const QString Path = GetOutputFilePath();
  // Text mode turns line feeds into the platform's line ends, on Windows CR LF. The CSV export
  // asks for it; the assembler export writes its bytes unchanged.
  const QIODevice::OpenMode Mode =
      Text ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly;
  if (Path.isEmpty()) {
    QFile Virtual;
    YFile::SetFileName(Path, Virtual);
    if (!YFile::Open(Mode, Virtual)) return QString();
    // A short write counts as a failure. The empty string returned then is the only sign of
    // failure that both exports look for.
    const bool Ok = YFile::WriteData(Bytes.constData(), (U32)Bytes.size(), Virtual) == Bytes.size();
    return Ok ? Virtual.fileName() : QString();
  }
  // A failed write leaves an existing file as it was; the file and the reason are logged.
  YFile::CSafeFile Real(Path);
  if (!Real.Open(Mode) || !Real.WriteAll(Bytes) || !Real.Commit()) return QString();
  return Path;
}

int CDisassemblyExportDialog::ExportCSV() {
  const QString Path = GetOutputFilePath();
  _Ranges = GetExportRanges();
  if (_Ranges.isEmpty()) return -1;
  // _Validate guards only the OK button, so an export started without showing the dialog has its
  // path checked here.
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path)) {
    LOG_Error(_Msg(MSG_DASM_EXPORT_PATH));
    return -1;
  }
  QList<DASMCSV_RANGE> a;
  U64 Total = 0;
  for (const CAddrRange& r : _Ranges) {
    a.append({r.Start, r.Size});
    // The total counts addresses: ranges of 0x100 and 0x40 give 0x140 units, the scale against
    // which _OnCsvProgress sets its count.
    if (r.Start != ~0ULL) Total += r.End() - r.Start;
  }
  QString Written;
  {
    // The inner block ends the wait cursor and the progress before FileExported is emitted, so its
    // receivers run with the normal cursor.
    CExportScope Scope(Total);
    Written = _WriteOutput(DASMCSV_MakeTable(a, _OnCsvProgress, nullptr), true);
  }
  if (Written.isEmpty()) return -1;
  emit FileExported(Written);
  return 0;
}

int CDisassemblyExportDialog::ExportAsm() {
  // The entity and its ranges play no part here: the context is created from the program's ELF
  // file as a whole.
  const QString Path = GetOutputFilePath();
  CExportScope Scope(100);
  DASM_OPTIONS Options = {};
  Options.Flags = _pCheckNops->isChecked() ? (U32)DASM_FLAG_REMOVE_NOPS : 0u;
  Options.MaxFuncAlign = 4;
  Options.Version = _VersionNumber();
  const QByteArray Program = YFile::GetFileName(APP_GetProgramFilePath()).toUtf8();
  // The hooks belong to the DASM interface and not to one context. They are set before Create so
  // that its messages are caught too, and each way out from here has to clear them.
  DASM::SetHooks(_OnAsmMessage, _OnAsmProgress);
  CDASM* pContext = nullptr;
  if (DASM::Create(ELFP_GetProgramFile(), Program.constData(), &Options, &pContext) < 0) {
    DASM::SetHooks(nullptr, nullptr);
    return -1;
  }
  // The text comes back as a pointer, so it is copied and written before the context is destroyed;
  // keep that order. A result of 0 without a text counts as a failure, as Written then stays
  // empty.
  const char* sText = nullptr;
  QString Written;
  if (DASM::Export(pContext, Path.toUtf8().constData(), &sText) == 0 && sText != nullptr)
    Written = _WriteOutput(QByteArray(sText), false);
  DASM::Destroy(pContext);
  DASM::SetHooks(nullptr, nullptr);
  if (Written.isEmpty()) return -1;
  emit FileExported(Written);
  return 0;
}
