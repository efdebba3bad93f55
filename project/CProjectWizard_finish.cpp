// What the project wizard's Finish produces: the new project's command texts, in a fixed
// order, and the start-up record of the core support plug-in.
#include "project/CProjectWizard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstring>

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

// A text the project language cannot hold in a string: a double quote or a line break.
bool _BreaksString(const QString& Text) {
  return Text.contains(QLatin1Char('"')) || Text.contains(QLatin1Char('\n')) ||
         Text.contains(QLatin1Char('\r'));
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

QString _RefusalText(const QString& Field) {
  return Field + QStringLiteral(" may hold no double quote, no line break and, for a location, "
                                "no semicolon.");
}

} // namespace

void CProjectWizard::OnButtonFinishPressed() {
  QStringList aCommand;
  CORE_SCRIPT_FUNC_PARAS Paras;
  QString Field;
  if (!BuildProject(_GetDeviceName(), &aCommand, &Paras, &Field)) {
    ShowMessage(QStringLiteral("New Project Wizard"), _RefusalText(Field));
    return;
  }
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
  const QString PCLocation = PC == INIT_READ_FROM ? _pEditReadPC->text()
                             : PC == INIT_SET_TO  ? _pEditSetPC->text()
                                                  : QString();
  const QString SPLocation = SP == INIT_READ_FROM ? _pEditReadSP->text()
                             : SP == INIT_SET_TO  ? _pEditSetSP->text()
                                                  : QString();
  // Every text that becomes a string of the project must stay one.
  const std::pair<const char*, QString> aText[] = {
      {"The device name", DeviceName},
      {"The host interface option", _pEditHostOption->text()},
      {"The target interface speed", _pComboSpeed->currentText()},
      {"The register set file", CpuSvd},
      {"The peripherals file", Peripherals},
      {"The program file", Program},
      {"The Yelkin script file", Script},
      {"The Yelkin log file", Log},
      {"The initial PC location", PCLocation},
      {"The initial stack pointer location", SPLocation}};
  for (const auto& Text : aText) {
    if (!_BreaksString(Text.second)) continue;
    *pField = QLatin1String(Text.first);
    return false;
  }
  // The locations stand in statements of the generated hooks: one expression each.
  for (const auto& Text : {aText[8], aText[9]}) {
    if (!Text.second.contains(QLatin1Char(';'))) continue;
    *pField = QLatin1String(Text.first);
    return false;
  }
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
  const QString Device = QString::fromUtf8(sDeviceName != nullptr ? sDeviceName : "");
  if (!BuildProject(Device, &aCommand, &Paras, &Field)) {
    ShowMessage(QStringLiteral("New Project Wizard"), _RefusalText(Field));
    return;
  }
  accept();
  emit Finished(&Paras, aCommand);
}
