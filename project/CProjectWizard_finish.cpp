// What the project wizard's Finish produces: the new project's command texts, in a fixed
// order, and the start-up record of the core support plug-in.
#include "project/CProjectWizard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>

#include <cstring>

#include "core/const.h"
#include "core/coreplugin.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/CProject.h"
#include "script/action.h"

namespace {

// The commands whose arguments finish stores, in the order their arguments are cleared.
const char* const _asCommands[] = {"Project.SetCorePlugin",
                                   "Project.SetDevice",
                                   "Project.SetHostIF",
                                   "Project.SetTargetIF",
                                   "Project.SetTIFSpeed",
                                   "Project.AddSvdFile",
                                   "File.Open",
                                   "Project.SetYelkinScript",
                                   "Project.SetYelkinLogFile",
                                   "Project.ConfigDisassembly",
                                   "Project.SetFlashLoader"};

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(QLatin1String(sCommand));
}

// The call text of the command with these arguments.
QString _Call(const char* sCommand, const QVariant& A1, const QVariant& A2 = QVariant()) {
  const int Id = _Id(sCommand);
  ACTION_SetArgVariants(Id, A1, A2);
  return ACTION_FormatCall(Id);
}

QString _Collapse(const QString& Path) {
  return CFileFinder::CollapsePath(Path, QStringLiteral("$(InstallDir)"));
}

// A text the project language cannot hold in a string of a function body: its strings have no
// escapes and end at a double quote, a line break or a NUL, and the reader that skips a body
// counts braces and comment starts inside strings too.
bool _BreaksString(const QString& Text) {
  for (const char* s : {"\"", "\n", "\r", "{", "}", "/*"}) {
    if (Text.contains(QLatin1String(s))) return true;
  }
  return Text.contains(QChar(0));
}

// A location as the generated hooks write it: the typed address, a decimal or "0x" hexadecimal
// number of 32 bits, as eight hexadecimal digits; empty for any other text.
QString _LocationText(const QString& Typed) {
  static const QRegularExpression Number(QStringLiteral("^(0[xX][0-9A-Fa-f]{1,16}|[0-9]{1,20})$"));
  const QString Text = Typed.trimmed();
  if (!Number.match(Text).hasMatch()) return QString();
  // Decimal digits stay decimal: a leading zero is no octal number here.
  const bool Hex = Text.size() > 1 && Text[1].toLower() == QLatin1Char('x');
  bool Ok = false;
  const qulonglong Value = Hex ? Text.mid(2).toULongLong(&Ok, 16) : Text.toULongLong(&Ok, 10);
  if (!Ok || Value > 0xFFFFFFFFull) return QString();
  return QString::asprintf("0x%08llX", Value);
}

// A speed text the speed command takes.
bool _IsSpeed(const QString& Text) {
  const I64 Hz = CONST_ParseSpeed(Text.trimmed().toUtf8().constData());
  return Hz >= 0 && Hz <= 0x7FFFFFFF;
}

// Copies the text as UTF-8, at most 511 bytes and cut before a partial character.
void _CopyLocation(char* pDest, const QString& Text) {
  QByteArray Utf8 = Text.toUtf8();
  qsizetype n = qMin(Utf8.size(), (qsizetype)CProjectWizard::MAX_LOCATION_BYTES);
  if (n < Utf8.size()) {
    while (n > 0 && ((U8)Utf8[n] & 0xC0) == 0x80)
      n--;
  }
  memcpy(pDest, Utf8.constData(), (size_t)n);
  pDest[n] = 0;
}

// How a typed value reaches the project, and so what it must be.
enum WIZARD_VALUE_KIND { VALUE_STRING, VALUE_SPEED, VALUE_LOCATION };

// Why a value of the kind is refused.
QString _RefusalText(const QString& Field, int Kind) {
  switch (Kind) {
  case VALUE_LOCATION:
    return Field + QStringLiteral(" must be an address: a decimal or 0x hexadecimal number of "
                                  "at most 32 bits.");
  case VALUE_SPEED:
    return Field + QStringLiteral(" must be a speed such as \"4 MHz\", \"500 kHz\" or "
                                  "\"Auto\".");
  default:
    return Field + QStringLiteral(" may hold no double quote, line break, NUL character, brace "
                                  "or \"/*\".");
  }
}

} // namespace

// Every typed value the project gets, with its page and what it must be.
QList<CProjectWizard::TYPED_VALUE> CProjectWizard::_TypedValues(const QString& DeviceName) const {
  const int PC = _pGroupPC->checkedId();
  const int SP = _pGroupSP->checkedId();
  QList<TYPED_VALUE> a = {
      {PAGE_TARGET, "The device name", DeviceName, VALUE_STRING},
      {PAGE_TARGET, "The register set file",
       YFile::NormalizeSlashes(_pComboCpuSvd->currentData().toString()), VALUE_STRING},
      {PAGE_TARGET, "The peripherals file", YFile::NormalizeSlashes(_pEditPeripherals->text()),
       VALUE_STRING},
      {PAGE_CONNECTION, "The host interface option", _pEditHostOption->text(), VALUE_STRING},
      {PAGE_CONNECTION, "The target interface speed", _pComboSpeed->currentText(), VALUE_SPEED},
      {PAGE_PROGRAM, "The program file", YFile::NormalizeSlashes(_pEditProgram->text()),
       VALUE_STRING},
      {PAGE_ADDITIONAL, "The Yelkin script file", YFile::NormalizeSlashes(_pEditScript->text()),
       VALUE_STRING},
      {PAGE_ADDITIONAL, "The Yelkin log file", YFile::NormalizeSlashes(_pEditLog->text()),
       VALUE_STRING}};
  // A location is typed only for the modes that use one.
  if (PC == INIT_READ_FROM || PC == INIT_SET_TO)
    a.append({PAGE_ADDITIONAL, "The initial PC location",
              PC == INIT_READ_FROM ? _pEditReadPC->text() : _pEditSetPC->text(), VALUE_LOCATION});
  if (SP == INIT_READ_FROM || SP == INIT_SET_TO)
    a.append({PAGE_ADDITIONAL, "The initial stack pointer location",
              SP == INIT_READ_FROM ? _pEditReadSP->text() : _pEditSetSP->text(), VALUE_LOCATION});
  return a;
}

bool CProjectWizard::CheckPage(int Page, const QString& DeviceName, QString* pField,
                               QString* pReason) const {
  for (const TYPED_VALUE& Value : _TypedValues(DeviceName)) {
    if (Page >= 0 && Value.Page != Page) continue;
    bool Good = !_BreaksString(Value.Text);
    if (Value.Kind == VALUE_SPEED) Good = Good && _IsSpeed(Value.Text);
    if (Value.Kind == VALUE_LOCATION) Good = !_LocationText(Value.Text).isEmpty();
    if (Good) continue;
    if (pField != nullptr) *pField = QLatin1String(Value.sField);
    if (pReason != nullptr) *pReason = _RefusalText(QLatin1String(Value.sField), Value.Kind);
    return false;
  }
  return true;
}

bool CProjectWizard::_RefusePage(int Page) {
  QString Reason;
  if (CheckPage(Page, _GetDeviceName(), nullptr, &Reason)) return false;
  ShowMessage(QStringLiteral("New Project Wizard"), Reason);
  return true;
}

void CProjectWizard::OnButtonFinishPressed() {
  QStringList aCommand;
  CORE_SCRIPT_FUNC_PARAS Paras;
  QString Field;
  if (_RefusePage(-1)) return;
  if (!BuildProject(_GetDeviceName(), &aCommand, &Paras, &Field)) return;
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  pDevice->GetDeviceInfoAsync(_GetDeviceName().toUtf8().constData());
}

void CProjectWizard::OnDeviceGetDeviceInfoDone(const char* sDevice, U32 CoreId) {
  if (!Core::IsInitialized()) LoadCorePlugin((int)CoreId, true);
  finish(sDevice, CoreId);
}

void CProjectWizard::OnDeviceGetDeviceInfoFailed(const char* sDevice) {
  finish(sDevice, 0);
}

bool CProjectWizard::BuildProject(const QString& DeviceName, QStringList* pCommands,
                                  CORE_SCRIPT_FUNC_PARAS* pParas, QString* pField) const {
  const QString CpuSvd = YFile::NormalizeSlashes(_pComboCpuSvd->currentData().toString());
  const QString Peripherals = YFile::NormalizeSlashes(_pEditPeripherals->text());
  const QString Program = YFile::NormalizeSlashes(_pEditProgram->text());
  const QString Script = YFile::NormalizeSlashes(_pEditScript->text());
  const QString Log = YFile::NormalizeSlashes(_pEditLog->text());
  const QString Extension = _pComboInstSet->currentData().toString();
  memset(pParas, 0, sizeof(*pParas));
  const int PC = _pGroupPC->checkedId();
  const int SP = _pGroupSP->checkedId();
  const QString PCLocation = PC == INIT_READ_FROM ? _LocationText(_pEditReadPC->text())
                             : PC == INIT_SET_TO  ? _LocationText(_pEditSetPC->text())
                                                  : QString();
  const QString SPLocation = SP == INIT_READ_FROM ? _LocationText(_pEditReadSP->text())
                             : SP == INIT_SET_TO  ? _LocationText(_pEditSetSP->text())
                                                  : QString();
  // Every typed value must mean in the project exactly what was typed.
  if (!CheckPage(-1, DeviceName, pField, nullptr)) return false;
  QStringList& a = *pCommands;
  a.clear();
  const QString CorePlugin = CProject::GetInstance()->GetCorePluginFile();
  if (!CorePlugin.isEmpty()) a << _Call("Project.SetCorePlugin", CorePlugin);
  // The four connection settings are stored before any of their texts is taken.
  ACTION_SetArgVariants(_Id("Project.SetDevice"), DeviceName);
  ACTION_SetArgVariants(_Id("Project.SetHostIF"), _pComboHostIF->currentText(),
                        _pEditHostOption->text());
  ACTION_SetArgVariants(_Id("Project.SetTargetIF"), _pComboTIF->currentText());
  ACTION_SetArgVariants(_Id("Project.SetTIFSpeed"), _pComboSpeed->currentText());
  for (const char* sCommand :
       {"Project.SetDevice", "Project.SetHostIF", "Project.SetTargetIF", "Project.SetTIFSpeed"})
    a << ACTION_FormatCall(_Id(sCommand));
  if (!CpuSvd.isEmpty()) a << _Call("Project.AddSvdFile", _Collapse(CpuSvd));
  if (!Peripherals.isEmpty()) a << _Call("Project.AddSvdFile", _Collapse(Peripherals));
  if (!Program.isEmpty()) a << _Call("File.Open", Program);
  if (!Script.isEmpty()) a << _Call("Project.SetYelkinScript", _Collapse(Script));
  if (!Log.isEmpty()) a << _Call("Project.SetYelkinLogFile", _Collapse(Log));
  if (!Extension.isEmpty()) a << _Call("Project.ConfigDisassembly", Extension);
  QStringList aLoader;
  for (int i = 0; i < (int)_aChosenLoader.size(); i++) {
    if (_aChosenLoader[i] == _aDefaultLoader.value(i)) continue;
    aLoader << QString::asprintf("0x%08llX = ", (unsigned long long)_aBankAddr.value(i)) +
                   _aChosenLoader[i];
  }
  if (!aLoader.isEmpty())
    a << _Call("Project.SetFlashLoader",
               QLatin1Char('"') + aLoader.join(QStringLiteral("; ")) + QLatin1Char('"'));
  for (const char* sCommand : _asCommands)
    ACTION_ClearArgsAndResult(_Id(sCommand));
  // The group ids are the record's modes; no checked button is mode 0.
  pParas->PCInitMode = qMax(PC, (int)INIT_NOT_SET);
  pParas->SPInitMode = qMax(SP, (int)INIT_NOT_SET);
  _CopyLocation(pParas->acPCLocation, PCLocation);
  _CopyLocation(pParas->acSPLocation, SPLocation);
  return true;
}

void CProjectWizard::finish(const char* sDeviceName, U32 YelkinCoreID) {
  (void)YelkinCoreID;
  QStringList aCommand;
  CORE_SCRIPT_FUNC_PARAS Paras;
  QString Field;
  QString Reason;
  const QString Device = QString::fromUtf8(sDeviceName != nullptr ? sDeviceName : "");
  if (!CheckPage(-1, Device, &Field, &Reason) || !BuildProject(Device, &aCommand, &Paras, &Field)) {
    ShowMessage(QStringLiteral("New Project Wizard"), Reason);
    return;
  }
  accept();
  emit Finished(&Paras, aCommand);
}
