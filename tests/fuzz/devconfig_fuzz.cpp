// Fuzz target: the device settings text applied to the device's configuration block and
// written back; the same bytes read as a flash loader selection; the XML services' nesting
// walk checked against the tree RapidXML builds; and the bytes read as a probe settings text,
// used as a section of the device's text, and given the sections printed from what was read;
// and the bytes loaded by the target interface dialog, whose printed element loads back to
// itself.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <QApplication>

#include "core/xmldoc_priv.h"
#include "device/CDevice.h"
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
  return 0;
}
