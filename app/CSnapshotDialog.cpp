/*
 * Lets the user choose what a debug snapshot contains and where it lives, in one form that
 * switches between saving and loading. The constructor builds the form and restores the stored
 * check boxes. Afterwards, edits to the path or a change of mode run OnFilePathInputChanged, which
 * decides whether OK is enabled. The check boxes stand for inverted flag bits and stay in step
 * with a three-state Select All box. Region and register choices live in two sub-dialogs:
 * ConfigureUser fills them from the project's user file, and GetUserConfigStr produces the lines
 * to write back.
 */
#include "app/CSnapshotDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/const.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/registers/CRegisterSelectionDialog.h"
#include "project/CProject.h"
#include "script/action.h"

namespace {

// ConfigureUser recognises lines by these prefixes and GetUserConfigStr writes them, so changing a
// key makes lines in existing user files go unread.
const char _sRegionKey[] = "SnapshotMemoryRegion";
const char _sRegisterKey[] = "SnapshotRegister";
const char _sFilter[] = "Tavio Debug Snapshot (*.ysnap);;All Files (*)";
// SetFlags masks with this before it touches the boxes, so a stored value such as 0x81 acts as
// 0x01.
const U32 _KNOWN_FLAGS = 0x7F;

// Set by GetInstance and cleared by the destructor, so a later GetInstance call builds a new
// dialog instead of returning a deleted one.
CSnapshotDialog* _pInstance = nullptr;

// A hexadecimal number of a user-file line ("0x" in front accepted).
bool _ParseHex(QString Text, U64* pValue) {
  // Quotes go first, because the "0x" test looks at the first characters: "0x20" in quotes has to
  // become 0x20 and then 20.
  Text = StrConv::RemoveQuotes(Text.trimmed());
  if (Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) Text = Text.mid(2);
  // Covers both an empty field and a bare "0x".
  if (Text.isEmpty()) return false;
  // Ok turns false for a character that is no hex digit and for a value above 64 bits; the caller
  // must then ignore *pValue.
  bool Ok = false;
  *pValue = Text.toULongLong(&Ok, 16);
  return Ok;
}

// The text after the N-th "=" (from 1) up to the next ",", trimmed and unquoted.
QString _Field(const QString& Line, int N) {
  // Starting at -1 makes the first search begin at column 0. For the line
  // SnapshotMemoryRegion="RAM", Address=0x2000, Size=0x100, N = 2 stops at the "=" after Address
  // and yields 0x2000.
  int Pos = -1;
  for (int i = 0; i < N; i++) {
    Pos = (int)Line.indexOf(QLatin1Char('='), Pos + 1);
    if (Pos < 0) return QString();
  }
  // The last field has no comma after it; End is then negative and the length -1 makes mid() take
  // the rest of the line.
  const int End = (int)Line.indexOf(QLatin1Char(','), Pos + 1);
  return Line.mid(Pos + 1, End < 0 ? -1 : End - Pos - 1).trimmed();
}

} // namespace

// The order matters. The object name is part of the settings key, _BuildForm must create the path
// field and the boxes before they are filled, and SetSaveMode needs the two sub-dialogs and the
// warnings dialog because it sets their fonts.
CSnapshotDialog::CSnapshotDialog(QWidget* pParent) : CDialog(pParent) {
  setObjectName(QStringLiteral("SnapshotDialog"));
  _pRegions = new CMemMapConfigDialog(this);
  _pRegs = new CRegisterSelectionDialog(this);
  _BuildForm();
  InitDialogAppearance(this);
  _pRegions->setWindowTitle(QStringLiteral("Select Snapshot Memory Regions"));
  _pRegs->setWindowTitle(QStringLiteral("Select Snapshot Registers"));
  _pWarnings = new CWarningsDialog(pParent, QDialogButtonBox::Open | QDialogButtonBox::Close);
  // This already fires textChanged and so OnFilePathInputChanged; _SaveMode starts as true, so no
  // file is read at this point.
  _pEditFile->setText(GetDefaultPath());
  // With nothing stored the value is 0, which checks every box.
  SetFlags(AppSettings::Value({QStringLiteral("AppData"), objectName()}, QStringLiteral("Flags"), 0)
               .toUInt());
  SetSaveMode(true);
}

CSnapshotDialog::~CSnapshotDialog() {
  // The check boxes are child widgets, deleted by the base class destructor after this body, so
  // GetFlags can still read them here. The key must match the one the constructor reads.
  AppSettings::SetValue({QStringLiteral("AppData"), objectName()}, QStringLiteral("Flags"),
                        GetFlags());
  // The constructor is public, so a dialog made outside GetInstance must not clear the pointer to
  // the shared one.
  if (_pInstance == this) _pInstance = nullptr;
  // the warnings dialog belongs to our parent; it goes with us unless it went first
  delete _pWarnings.data();
}

// The default regions and registers are set once, right after creation, so a later ConfigureUser
// call can replace them with the project's choices.
CSnapshotDialog* CSnapshotDialog::GetInstance() {
  if (_pInstance == nullptr) {
    _pInstance = new CSnapshotDialog(CMainWindow::GetIfCreated());
    _pInstance->ResetSelection();
  }
  return _pInstance;
}

CSnapshotDialog* CSnapshotDialog::GetIfCreated() {
  return _pInstance;
}

void CSnapshotDialog::_BuildForm() {
  QVBoxLayout* pMain = new QVBoxLayout(this);
  _pFrameSave = new QFrame(this);
  _pFrameSave->setObjectName(QStringLiteral("frameSaveSnapshot"));
  QVBoxLayout* pSave = new QVBoxLayout(_pFrameSave);
  pSave->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* pGroups = new QHBoxLayout();
  QGroupBox* pSession = new QGroupBox(QStringLiteral("Session Data"), _pFrameSave);
  pSession->setObjectName(QStringLiteral("groupBoxSessionData"));
  QVBoxLayout* pSessionLayout = new QVBoxLayout(pSession);
  // Makes a checked box and records it with its flag in _aFlagBox, the table that GetFlags,
  // SetFlags and the Select All logic work from. A box created without this helper would be left
  // out of all three.
  const auto Box = [this](QWidget* pParent, const char* sName, const char* sText, U32 Flag) {
    QCheckBox* p = new QCheckBox(QString::fromLatin1(sText), pParent);
    p->setObjectName(QString::fromLatin1(sName));
    p->setChecked(true);
    _aFlagBox.append({p, Flag});
    return p;
  };
  pSessionLayout->addWidget(Box(pSession, "checkBoxTrace", "Trace", DISABLE_SAVE_TRACE));
  pSessionLayout->addWidget(Box(pSession, "checkBoxHSS", "Data Graphs", DISABLE_SAVE_HSS));
  pSessionLayout->addWidget(
      Box(pSession, "checkBoxPowerTrace", "Power Graphs", DISABLE_SAVE_POWER_TRACE));
  pSessionLayout->addWidget(
      Box(pSession, "checkBoxTerminal", "Terminal Log", DISABLE_SAVE_TERMINAL));
  pSessionLayout->addWidget(Box(pSession, "checkBoxConsole", "Console Log", DISABLE_SAVE_CONSOLE));
  QGroupBox* pTarget = new QGroupBox(QStringLiteral("Target State"), _pFrameSave);
  pTarget->setObjectName(QStringLiteral("groupBoxTargetState"));
  QGridLayout* pTargetLayout = new QGridLayout(pTarget);
  QCheckBox* pRam = Box(pTarget, "checkBoxRAM", "Memory Regions", DISABLE_SAVE_TARGET_MEM);
  pRam->setToolTip(QStringLiteral("Target RAM areas"));
  pRam->setStatusTip(QStringLiteral("Target RAM areas"));
  QPushButton* pSelectMem = new QPushButton(QStringLiteral("Select..."), pTarget);
  pSelectMem->setObjectName(QStringLiteral("buttonSelectMem"));
  QCheckBox* pRegs = Box(pTarget, "checkBoxRegs", "Registers", DISABLE_SAVE_TARGET_REGS);
  pRegs->setToolTip(QStringLiteral("Base and floating-point CPU registers"));
  QPushButton* pSelectRegs = new QPushButton(QStringLiteral("Select..."), pTarget);
  pSelectRegs->setObjectName(QStringLiteral("buttonSelectRegs"));
  pTargetLayout->addWidget(pRam, 0, 0);
  pTargetLayout->addWidget(pSelectMem, 0, 1);
  pTargetLayout->addWidget(pRegs, 1, 0);
  pTargetLayout->addWidget(pSelectRegs, 1, 1);
  pTargetLayout->setRowStretch(2, 1);
  pGroups->addWidget(pSession);
  pGroups->addWidget(pTarget);
  pSave->addLayout(pGroups);
  _pSelectAll = new QCheckBox(QStringLiteral("Select All"), _pFrameSave);
  _pSelectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
  // The partial state shows that some, but not all, of the boxes are checked. It also changes what
  // a click does, which OnCheckboxSelectAllToggled allows for.
  _pSelectAll->setTristate(true);
  pSave->addWidget(_pSelectAll);
  pMain->addWidget(_pFrameSave);

  _pGroupFile = new QGroupBox(QStringLiteral("Output File"), this);
  _pGroupFile->setObjectName(QStringLiteral("groupBoxFile"));
  QHBoxLayout* pFile = new QHBoxLayout(_pGroupFile);
  _pEditFile = new QLineEdit(_pGroupFile);
  _pEditFile->setObjectName(QStringLiteral("editBoxFile"));
  _pEditFile->setFrame(false);
  QToolButton* pSelectFile = new QToolButton(_pGroupFile);
  pSelectFile->setObjectName(QStringLiteral("buttonSelectFile"));
  pSelectFile->setText(QStringLiteral("..."));
  pSelectFile->setIcon(QIcon(QStringLiteral(":/Resources/Icons/folder-horizontal-open.png")));
  pFile->addWidget(_pEditFile);
  pFile->addWidget(pSelectFile);
  pMain->addWidget(_pGroupFile);

  _pGroupInfo = new QGroupBox(QStringLiteral("Snapshot Info"), this);
  _pGroupInfo->setObjectName(QStringLiteral("groupBoxSnapshotInfo"));
  QVBoxLayout* pInfo = new QVBoxLayout(_pGroupInfo);
  QFrame* pFrameInfo = new QFrame(_pGroupInfo);
  pFrameInfo->setObjectName(QStringLiteral("frameSnapshot"));
  pFrameInfo->setAutoFillBackground(true);
  QPalette Pal = pFrameInfo->palette();
  Pal.setColor(QPalette::Window, Qt::white);
  pFrameInfo->setPalette(Pal);
  pFrameInfo->setMinimumHeight(9 * QFontMetrics(QApplication::font()).lineSpacing());
  QHBoxLayout* pLabels = new QHBoxLayout(pFrameInfo);
  _pLabelProperty = new QLabel(pFrameInfo);
  _pLabelProperty->setObjectName(QStringLiteral("labelProperty"));
  _pLabelValue = new QLabel(pFrameInfo);
  _pLabelValue->setObjectName(QStringLiteral("labelValue"));
  for (QLabel* p : {_pLabelProperty, _pLabelValue}) {
    p->setTextInteractionFlags(Qt::TextSelectableByMouse);
    p->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pLabels->addWidget(p);
  }
  pLabels->setStretch(1, 1);
  pInfo->addWidget(pFrameInfo);
  pMain->addWidget(_pGroupInfo);

  _pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  _pButtons->setObjectName(QStringLiteral("buttonBox"));
  pMain->addWidget(_pButtons);

  connect(pSelectFile, &QToolButton::clicked, this, &CSnapshotDialog::OnButtonSelectFileClicked);
  // Typed text and setText both raise textChanged, so code that sets the path needs no separate
  // refresh.
  connect(_pEditFile, &QLineEdit::textChanged, this, &CSnapshotDialog::OnFilePathInputChanged);
  connect(_pButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CSnapshotDialog::OnButtonOkClicked);
  connect(_pButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CSnapshotDialog::OnButtonCancelClicked);
  connect(_pSelectAll, &QCheckBox::stateChanged, this,
          &CSnapshotDialog::OnCheckboxSelectAllToggled);
  connect(pSelectMem, &QPushButton::clicked, this, &CSnapshotDialog::OnButtonSelectRegionsClicked);
  connect(pSelectRegs, &QPushButton::clicked, this, &CSnapshotDialog::OnButtonSelectRegsClicked);
  // Connected after all boxes exist and have their initial check mark, so building the form does
  // not trigger the Select All update.
  for (const FLAG_BOX& f : _aFlagBox)
    connect(f.pBox, &QCheckBox::stateChanged, this, &CSnapshotDialog::UpdateCheckboxSelectAll);
}

QList<QCheckBox*> CSnapshotDialog::_FlagBoxes() const {
  QList<QCheckBox*> l;
  for (const FLAG_BOX& f : _aFlagBox)
    l << f.pBox;
  return l;
}

QString CSnapshotDialog::GetFilePath() const {
  return _pEditFile->text();
}

// The bits mean "do not save", hence the inversion: with only Trace cleared the result is exactly
// DISABLE_SAVE_TRACE, and with all boxes checked it is 0.
U32 CSnapshotDialog::GetFlags() const {
  U32 Flags = 0;
  for (const FLAG_BOX& f : _aFlagBox)
    if (!f.pBox->isChecked()) Flags |= f.Flag;
  return Flags;
}

void CSnapshotDialog::SetFlags(U32 Flags) {
  Flags &= _KNOWN_FLAGS;
  for (const FLAG_BOX& f : _aFlagBox)
    f.pBox->setChecked((Flags & f.Flag) == 0);
  // setChecked signals only a real change. On a fresh form all boxes are already checked, so Flags
  // = 0 raises no signal and Select All would stay unchecked without this call.
  UpdateCheckboxSelectAll();
}

QString CSnapshotDialog::GetDefaultName(const QString& ProjectFilePath) {
  QString Name = YFile::GetFileName(ProjectFilePath);
  // Cutting at the last dot keeps earlier ones: Demo.v2.prj gives Demo.v2, then the underscore,
  // the date and the extension. A name without a dot is used whole.
  const int Dot = (int)Name.lastIndexOf(QLatin1Char('.'));
  if (Dot >= 0) Name = Name.left(Dot);
  return Name + QLatin1Char('_') + StrConv::DateToStr(QDate::currentDate()) +
         QStringLiteral(".ysnap");
}

QString CSnapshotDialog::GetDefaultPath() const {
  CProject* pProject = CProject::GetInstance();
  // Without an open project the name is built from an empty path.
  const QString Name = GetDefaultName(pProject ? pProject->GetFilePath() : QString());
  const QString Path = GetDefaultOutputDir() + QLatin1Char('/') + Name;
  return YFile::IsValidFilePath(Path) ? Path : Name;
}

void CSnapshotDialog::SetSaveMode(bool Save) {
  _SaveMode = Save;
  _pFrameSave->setVisible(Save);
  _pGroupInfo->setVisible(!Save);
  _pGroupFile->setTitle(Save ? QStringLiteral("Output File") : QStringLiteral("File"));
  setWindowTitle(Save ? QStringLiteral("Save Debug Snapshot")
                      : QStringLiteral("Load Debug Snapshot"));
  // The path may be unchanged, so no textChanged would come; yet the new mode has its own rule for
  // the OK button, and load mode must read the file's information.
  OnFilePathInputChanged();
  // Applied on each mode change, so the dialogs take up the application font in force at that
  // moment.
  for (QWidget* p :
       {(QWidget*)this, (QWidget*)_pRegions, (QWidget*)_pRegs, (QWidget*)_pWarnings.data()})
    p->setFont(QApplication::font());
}

void CSnapshotDialog::showEvent(QShowEvent* pEvent) {
  const QFontMetrics Fm(QApplication::font());
  // The layout settles here rather than in a nested event loop: queued calls and timers run
  // there, and one that closed the dialog before exec's own loop began left exec waiting.
  layout()->activate();
  resize(70 * Fm.horizontalAdvance(QLatin1Char('0')), _SaveMode ? 0 : 25 * Fm.lineSpacing());
  CenterOnParent(this);
  CDialog::showEvent(pEvent);
}

// Runs on each change of the path text. In load mode it tries to read the file every time, so the
// labels and _ValidFile follow the path while it is being typed.
void CSnapshotDialog::OnFilePathInputChanged() {
  const QString Path = GetFilePath();
  if (!_SaveMode) {
    // Static keeps the buffer off the stack; it is shared between calls, which is fine only
    // because the dialog stays on the GUI thread.
    static char acInfo[SNAPSHOT_INFO_SIZE];
    _ValidFile = SNAPSHOT_ReadInfo(Path.toUtf8().constData(), acInfo) == 0;
    if (_ValidFile) {
      QStringList Keys, Values;
      // Each line holds a key, a tab and a value, and text after a second tab is dropped. A line
      // without a tab adds an empty value, so both lists keep the same length and the two labels
      // line up row by row.
      for (const QString& Line : QString::fromUtf8(acInfo).split(QLatin1Char('\n'))) {
        Keys << Line.section(QLatin1Char('\t'), 0, 0).trimmed();
        const int Tab = (int)Line.indexOf(QLatin1Char('\t'));
        Values << (Tab < 0 ? QString()
                           : Line.mid(Tab + 1).section(QLatin1Char('\t'), 0, 0).trimmed());
      }
      _pLabelProperty->setText(Keys.join(QLatin1Char('\n')));
      _pLabelValue->setText(Values.join(QLatin1Char('\n')));
    } else {
      _pLabelValue->clear();
      _pLabelProperty->setText(QStringLiteral("not a valid snapshot file"));
    }
  }
  // Save mode needs just a well-formed path, as the file need not exist yet. _ValidFile is not
  // updated in that mode and is therefore not consulted.
  _pButtons->button(QDialogButtonBox::Ok)
      ->setEnabled(YFile::IsValidFilePath(Path) && (_SaveMode || _ValidFile));
}

void CSnapshotDialog::OnButtonSelectFileClicked() {
  const QString Caption =
      _SaveMode ? QStringLiteral("Save Debug Snapshot") : QStringLiteral("Load Debug Snapshot");
  const QString Filter = QString::fromLatin1(_sFilter);
  const QString Path = _SaveMode
                           ? ShowSaveFileDialog(this, this, Caption, GetFilePath(), Filter, true)
                           : ShowOpenFileDialog(this, this, Caption, GetFilePath(), Filter);
  // An empty result means no file was chosen, and the current path stays.
  if (!Path.isEmpty()) _pEditFile->setText(Path);
}

void CSnapshotDialog::OnButtonSelectRegionsClicked() {
  _pRegions->exec();
  // GetUserConfigStr uses this to choose between the dialog's regions and the lines read from the
  // user file.
  _RegionsSaved = _pRegions->GetResult() == CMemMapConfigDialog::RESULT_SAVE;
}

void CSnapshotDialog::OnButtonSelectRegsClicked() {
  _pRegs->exec();
  _RegsSaved = _pRegs->ResultCode == CRegisterSelectionDialog::RESULT_SAVE;
}

void CSnapshotDialog::OnButtonOkClicked() {
  const QString Path = GetFilePath();
  // Any answer but 1 returns with the dialog still open, so the user can pick another name.
  if (_SaveMode && YFile::FileExists(Path) && AskConfirmOverwrite(YFile::GetFileName(Path)) != 1)
    return;
  // Emptied before accept() so that ShowLoadDiagnostics reports just the warnings added after this
  // OK.
  _pWarnings->ClearWarnings();
  accept();
}

void CSnapshotDialog::OnButtonCancelClicked() {
  reject();
}

void CSnapshotDialog::UpdateCheckboxSelectAll() {
  int NumChecked = 0;
  for (QCheckBox* p : _FlagBoxes())
    NumChecked += p->isChecked() ? 1 : 0;
  const Qt::CheckState State = NumChecked == _aFlagBox.size() ? Qt::Checked
                               : NumChecked == 0              ? Qt::Unchecked
                                                              : Qt::PartiallyChecked;
  // setCheckState emits stateChanged before it returns. With _Ready false,
  // OnCheckboxSelectAllToggled ignores that signal; otherwise it would take the update for a click
  // and change all boxes.
  _Ready = false;
  _pSelectAll->setCheckState(State);
  _SelectAllState = State;
  _Ready = true;
}

// Acts on the state before the click, since a three-state box steps from unchecked to partial to
// checked. From unchecked, a click checks the enabled boxes; from partial or checked, it clears
// all boxes, disabled ones included.
void CSnapshotDialog::OnCheckboxSelectAllToggled() {
  if (!_Ready) return;
  // A copy is needed: each setChecked below that changes a box runs UpdateCheckboxSelectAll, which
  // overwrites _SelectAllState in the middle of the loop.
  const int Before = _SelectAllState;
  _SelectAllState = _pSelectAll->checkState();
  for (QCheckBox* p : _FlagBoxes())
    if (Before == Qt::Unchecked ? p->isEnabled() : true) p->setChecked(Before == Qt::Unchecked);
  // Replaces the state Qt chose for the click. After a click on the unchecked box Qt shows
  // partial, and this turns it to checked if every box is now set.
  UpdateCheckboxSelectAll();
}

void CSnapshotDialog::ResetSelection() {
  _pRegions->RemoveAllRegions();
  _pRegions->AddDeviceRegions();
  _pRegions->AddProgramSectionRegions();
  CRegisterSelectionDialog::SetDefaultSelection();
}

void CSnapshotDialog::ShowLoadDiagnostics() {
  if (_pWarnings->GetWarnings().isEmpty()) return;
  QString Text = QStringLiteral("Warnings occurred during loading of debug snapshot: \n<filepath>");
  Text.replace(QStringLiteral("<filepath>"), GetFilePath());
  CWarningsDialog::Exec(_pWarnings, QStringLiteral("Snapshot Load Diagnostics"), Text);
  // Choosing Open in the warnings dialog opens the project in the editor through the same command
  // the File menu name refers to.
  if (_pWarnings->GetClickedButton() == QDialogButtonBox::Open)
    ACTION_Execute(ACTION_FindByCommandName("File.OpenProjectInEditor"));
}

// Reads the project's choices and also keeps the raw lines, so GetUserConfigStr can return them
// when the user saved nothing new. Without a file the stored lines are cleared and the dialogs
// keep their selection.
void CSnapshotDialog::ConfigureUser(CUserFile* pUserFile) {
  _RegionLines.clear();
  _RegisterLines.clear();
  if (pUserFile == nullptr) return;
  QStringList Names;
  bool FirstRegion = true;
  for (int n = 0; n < pUserFile->GetLineCount(); n++) {
    const QString Line = pUserFile->GetLine(n);
    if (Line.startsWith(QLatin1String(_sRegionKey))) {
      // The first region line drops the regions set so far, and later ones add to the list. A file
      // without region lines leaves the defaults in place.
      if (FirstRegion) _pRegions->RemoveAllRegions();
      FirstRegion = false;
      // Stored before parsing, so a line that cannot be used still goes back to the user file
      // unchanged.
      _RegionLines << Line;
      if (Line.count(QLatin1Char('=')) < 3) continue;
      const QString Name = StrConv::RemoveQuotes(_Field(Line, 1));
      const QString aRaw[2] = {_Field(Line, 2), _Field(Line, 3)};
      U64 aValue[2] = {0, 0};
      bool Ok = true;
      // Stops at the first bad number, giving one warning per line; the region is added only if
      // address and size are both valid.
      for (int i = 0; i < 2 && Ok; i++) {
        if (!_ParseHex(aRaw[i], &aValue[i])) {
          LOG_Warning(QStringLiteral("Invalid argument ") + aRaw[i] +
                      QStringLiteral(" at user file line ") + QString::number(n));
          Ok = false;
        }
      }
      if (Ok) _pRegions->AddRegion(Name, aValue[0], aValue[1]);
    } else if (Line.startsWith(QLatin1String(_sRegisterKey))) {
      const int Eq = (int)Line.indexOf(QLatin1Char('='));
      QString Value;
      if (Eq < 0)
        LOG_Warning(QStringLiteral("Invalid format at user file line ") + QString::number(n));
      else
        Value = StrConv::RemoveQuotes(Line.mid(Eq + 1).trimmed());
      // Empty and repeated names are dropped from the selection and from the stored lines alike.
      if (!Value.isEmpty() && !Names.contains(Value)) {
        Names << Value;
        _RegisterLines << Line;
      }
    }
  }
  // A file that names no register leaves the current selection alone.
  if (!Names.isEmpty()) CRegisterSelectionDialog::SetSelection(Names);
}

// Regions and registers are decided separately: each comes from its dialog if that was last closed
// with a save, and otherwise from the lines ConfigureUser stored.
QString CSnapshotDialog::GetUserConfigStr(CUserFile*) {
  QStringList Lines;
  if (_RegionsSaved) {
    const QAddrRanges Regions = _pRegions->GetRegions();
    const QStringList Names = _pRegions->GetRegionNames();
    // The line must keep three "=" signs in the order name, address, size, because ConfigureUser
    // counts them and _Field finds values by position. Names.value(i) gives an empty name if the
    // name list is shorter.
    for (int i = 0; i < Regions.size(); i++)
      Lines << QLatin1String(_sRegionKey) + QLatin1Char('=') + StrConv::AddQuotes(Names.value(i)) +
                   QStringLiteral(", Address=") +
                   StrConv::HexToStr(Regions[i].Start, 0, true, false, false) +
                   QStringLiteral(", Size=") +
                   StrConv::HexToStr(Regions[i].Size, 0, true, false, false);
  } else {
    Lines << _RegionLines;
  }
  if (_RegsSaved) {
    for (const QString& Name : CRegisterSelectionDialog::GetSelectedKeys())
      Lines << QLatin1String(_sRegisterKey) + QLatin1Char('=') + StrConv::AddQuotes(Name);
  } else {
    Lines << _RegisterLines;
  }
  return Lines.join(QLatin1Char('\n'));
}
