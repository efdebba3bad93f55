// Fuzz target: the device settings text applied to the device's configuration block and
// written back; the same bytes read as a flash loader selection; the XML services' nesting
// walk checked against the tree RapidXML builds; and the bytes read as a probe settings text,
// used as a section of the device's text, and given the sections printed from what was read;
// and the bytes loaded by the target interface and host interface dialogs, whose printed
// elements load back to themselves; the bytes as a device section of the device selection,
// whose rewritten text settles after one more reading, and as filter patterns.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <QApplication>

#include "core/xmldoc_priv.h"
#include "device/CDevice.h"
#include "gui/widgets/CDeviceSelectionDialog.h"
#include "gui/widgets/CHostInterfaceDialog.h"
#include "gui/widgets/CTargetInterfaceDialog.h"
#include "project/probesettings.h"

namespace {

// Ends the device thread when the process ends.
struct DEVICE_OWNER {
  CDevice* p = CDevice::GetInstance();
  ~DEVICE_OWNER() { CDevice::DestroyInstance(); }
};

bool _IsCharRefError(const std::string& Error) {
  return Error == "expected ;" || Error == "invalid numeric character entity";
}

// The walk that guards RapidXML's recursion reaches the end exactly when RapidXML parses (but
// for character references, which only RapidXML reads), and counts the levels of its tree.
void _CheckNestingWalk(const std::string& Text) {
  if (Text.size() > XMLDOC_MAX_TEXT_SIZE) return;
  CXmlDocument Doc;
  const bool Ok = Doc.Parse(Text.data(), Text.size());
  const XMLDOC_SCAN Scan = _XmlDocScan(Text.c_str(), XMLDOC_MAX_DEPTH);
  if (Scan.DeepOffset >= 0) {
    if (Ok) abort();
    return;
  }
  if (!Ok && Scan.Complete && !_IsCharRefError(Doc.GetError())) abort();
  if (!Ok) return;
  if (!Scan.Complete) abort();
  I32 Depth = 0;
  for (const XMLDOC_NODE* p = Doc.GetRoot(); p != nullptr; p = p->next_sibling()) {
    const I32 d = _XmlDocTreeDepth(p);
    if (d > Depth) Depth = d;
  }
  if (Depth != Scan.MaxDepth || Depth > XMLDOC_MAX_DEPTH) abort();
}

void _ProbeSettings(const QString& Input, const QString& DeviceText) {
  PROBE_SETTINGS s = {};
  CYelkinSettingsDialog::ParseSettings(Input, &s);
  const QString aSection[] = {CYelkinSettingsDialog::PrintHostInterfaceSection(s),
                              CYelkinSettingsDialog::PrintTargetDeviceSection(s),
                              CYelkinSettingsDialog::PrintTargetInterfaceSection(s)};
  QString Whole = Input;
  QString Device = DeviceText;
  for (const QString& Section : aSection) {
    CYelkinSettingsDialog::ReplaceSection(&Whole, Section);
    CYelkinSettingsDialog::ReplaceSection(&Device, Section);
  }
  CYelkinSettingsDialog::ParseSettings(Whole, &s);
  CYelkinSettingsDialog::ParseSettings(Device, &s);
  // The input as the section a dialog hands back.
  Device = DeviceText;
  CYelkinSettingsDialog::ReplaceSection(&Device, Input);
  CYelkinSettingsDialog::ParseSettings(Device, &s);
}

// The dialog's widgets need the application object; no screen is needed.
QApplication* _App() {
  static int s_Argc = 1;
  static char s_acName[] = "devconfig_fuzz";
  static char* s_apArgv[] = {s_acName, nullptr};
  if (QApplication* p = qobject_cast<QApplication*>(QCoreApplication::instance())) return p;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* s_pApp = new QApplication(s_Argc, s_apArgv); // lives until the end
  return s_pApp;
}

void _TargetInterfaceDialog(const QString& Input) {
  _App();
  CTargetInterfaceDialog Dialog;
  Dialog.Load(Input);
  const QString Saved = Dialog.Save();
  if (Saved.isEmpty() || Saved.toUtf8().size() >= CTargetInterfaceDialog::SAVE_TEXT_SIZE) abort();
  CTargetInterfaceDialog Again;
  Again.Load(Saved);
  if (Again.Save() != Saved) abort();
}

void _HostInterfaceDialog(const QString& Input) {
  CHostInterfaceDialog Dialog;
  Dialog.SetSettings(Input);
  const QString Saved = Dialog.GetSettings();
  if (Saved.toUtf8().size() >= CHostInterfaceDialog::SAVE_TEXT_SIZE) abort();
  if (Saved.isEmpty()) return; // a host name too long for the section
  CHostInterfaceDialog Again;
  Again.SetSettings(Saved);
  if (Again.GetSettings() != Saved) abort();
}

// The device selection over three named devices: the rewritten section reads back to itself
// once the numbers the boxes cannot show have become their first entries.
void _DeviceSelection(const QString& Input) {
  static DEVICE_LIST_ITEM s_aItem[3];
  static const char* const s_asName[3] = {"SIM-M0-64K", "SIM-M3-256K", "SIM-M4-1M"};
  for (int i = 0; i < 3; i++) {
    memset(&s_aItem[i], 0, sizeof(s_aItem[i]));
    strcpy(s_aItem[i].acName, s_asName[i]);
    strcpy(s_aItem[i].acManu, "Tavio Sim");
    strcpy(s_aItem[i].acFlashSize, "-");
  }
  CDeviceSelectionDialog Dialog(nullptr, s_aItem, 3, QString());
  Dialog.ApplySettingsText(Input);
  const QString First = Dialog.GetSettingsText();
  if (First.count(QLatin1Char('\n')) < 4) abort();
  Dialog.ApplySettingsText(First);
  const QString Second = Dialog.GetSettingsText();
  Dialog.ApplySettingsText(Second);
  if (Dialog.GetSettingsText() != Second) abort();
  // A pattern without a star matches as containment or equality.
  const qsizetype Half = Input.size() / 2;
  const QString Value = Input.left(Half), Pattern = Input.mid(Half);
  if (!Pattern.contains(QLatin1Char('*'))) {
    if (CDeviceDataProxyModel::_MatchFilterText(Value, Pattern, false) !=
        (Pattern.isEmpty() || Value.contains(Pattern, Qt::CaseInsensitive)))
      abort();
  }
  CDeviceDataProxyModel::_MatchFilterText(Value, Pattern, true);
  CDeviceSelectionDialog::_GetTagValue(Input, Pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static DEVICE_OWNER Owner;
  const std::string Text((const char*)pData, Size);
  CDevice* pDevice = Owner.p;
  QString DeviceText;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->Configure(Text.c_str());
    DeviceText = QString::fromUtf8(pDevice->GetConfigXml());
  }
  QStringList aCmd;
  CDevice::_ParseFlashLoaderSel(QString::fromUtf8(Text.c_str()), &aCmd);
  _CheckNestingWalk(Text);
  _ProbeSettings(QString::fromUtf8(Text.data(), (qsizetype)Size), DeviceText);
  _TargetInterfaceDialog(QString::fromUtf8(Text.data(), (qsizetype)Size));
  _HostInterfaceDialog(QString::fromUtf8(Text.data(), (qsizetype)Size));
  _DeviceSelection(QString::fromUtf8(Text.data(), (qsizetype)Size));
  return 0;
}
