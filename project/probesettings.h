// The probe settings text and the list of supported devices.
//
// The probe settings text is one element "YelkinSettings" with the sections "HostInterface",
// "TargetDevice" and "TargetInterface", each holding key elements whose character data is
// the value. The device layer writes the whole text from its configuration; the connection
// dialogs each print one section, which is put in place of the old one. CYelkinSettingsDialog
// is the probe settings dialog: here its text operations and the device list that it and the
// other openers of the device selection use. The class of those operations is
// CYelkinSettingsText; the dialog derives from it where widgets are built and is
// CYelkinSettingsText itself elsewhere, so that CYelkinSettingsDialog names them in every build.
#pragma once

#include <QString>

#include "core/types.h"
#include "device/probeif.h"
#include "gui/widgets/devicelist.h"

// The keys of the text, in text order within their sections. Columns: enumerator, section,
// key, value form, default.
// clang-format off
#define PROBE_SETTINGS_KEY_LIST(X) \
  X(PSK_CONNECT_MODE,     "HostInterface",   "ConnectMode",     PSF_NUMBER, 1) \
  X(PSK_USB_SERIAL_NO,    "HostInterface",   "USBSerialNo",     PSF_NUMBER, 0) \
  X(PSK_HOST_NAME,        "HostInterface",   "HostName",        PSF_TEXT,   0) \
  X(PSK_USE_SERIAL_NO,    "HostInterface",   "UseSerialNo",     PSF_NUMBER, 0) \
  X(PSK_CORE_INDEX,       "TargetDevice",    "CoreIndex",       PSF_NUMBER, 0) \
  X(PSK_ENDIAN,           "TargetDevice",    "Endian",          PSF_NUMBER, 0) \
  X(PSK_DEVICE_NAME,      "TargetDevice",    "DeviceName",      PSF_TEXT,   0) \
  X(PSK_TARGET_IF,        "TargetInterface", "TargetIF",        PSF_NUMBER, 1) \
  X(PSK_DR_PRE,           "TargetInterface", "DRPre",           PSF_NUMBER, 0) \
  X(PSK_IR_PRE,           "TargetInterface", "IRPre",           PSF_NUMBER, 0) \
  X(PSK_MULTIPLE_TARGETS, "TargetInterface", "MultipleTargets", PSF_NUMBER, 0) \
  X(PSK_SPEED,            "TargetInterface", "Speed",           PSF_SPEED,  0) \
  X(PSK_USE_ADAPTIVE,     "TargetInterface", "UseAdaptive",     PSF_NUMBER, 0) \
  X(PSK_USE_MAX_SPEED,    "TargetInterface", "UseMaxSpeed",     PSF_NUMBER, 0)
// clang-format on

enum PROBE_SETTINGS_KEY : I32 {
#define PSK_ENUM(Id, Section, Name, Form, Default) Id,
  PROBE_SETTINGS_KEY_LIST(PSK_ENUM)
#undef PSK_ENUM
      PSK_COUNT
};

// How a key's value is written and read.
enum PROBE_SETTINGS_FORM : I32 {
  PSF_NUMBER, // "0x" and upper-case hexadecimal digits; read with C-style base detection
  PSF_TEXT,   // the text as it stands
  PSF_SPEED,  // interface speed in kHz: "Automatic", "Adaptive" or the decimal number
};

// One key of the text.
struct PROBE_SETTINGS_KEY_INFO {
  const char* sSection;     // section element that holds it
  const char* sName;        // element name, compared case-sensitively
  PROBE_SETTINGS_FORM Form; // value form
  U32 Default;              // value of a number key when missing or unreadable
};
const PROBE_SETTINGS_KEY_INFO* PROBESETTINGS_GetKey(I32 Key); // null outside the table

// A whole text read into one record.
struct PROBE_SETTINGS {
  I32 ConnectMode;      // 1 USB, 2 TCP/IP
  I32 UseSerialNo;      // non-zero: the USB probe is chosen by USBSerialNo
  U32 USBSerialNo;      // serial number of the USB probe
  U32 CoreIndex;        // core of a device with several cores
  I32 Endian;           // 0 little endian, non-zero big endian
  I32 TargetIF;         // 0 JTAG, 1 SWD, 3 FINE, 7 cJTAG
  U32 DRPre;            // first scan-chain value
  U32 IRPre;            // second scan-chain value
  I32 Speed;            // Hz; 0 automatic, 0xFFFF adaptive
  bool MultipleTargets; // a scan chain with several devices
  bool UseAdaptive;     // adaptive speed
  bool UseMaxSpeed;     // automatic speed
  QString HostName;     // probe on the network, without double quotes, trimmed
  QString DeviceName;   // target device, without double quotes, trimmed
};

enum {
  PROBESETTINGS_SECTION_SIZE = 1024, // buffer of a printed section, terminator included
  PROBESETTINGS_MARK_LEN = 14,       // characters of a section's head and tail
  PROBESETTINGS_NUM_FAMILIES = 13,   // core families offered by the device selection
};

class CYelkinSettingsText {
public:
  // Reads a whole text (or any text that holds the keys) into the record; what is missing or
  // unreadable takes its default. A text that does not parse, and a speed too fast for the
  // record, each log one warning line.
  static void ParseSettings(const QString& Text, PROBE_SETTINGS* pSettings);

  // Section texts of the connection dialogs, from a record: the host interface and target
  // interface sections printed as XML (empty when longer than 1023 bytes), and the five-line
  // device section.
  static QString PrintHostInterfaceSection(const PROBE_SETTINGS& Settings);
  static QString PrintTargetInterfaceSection(const PROBE_SETTINGS& Settings);
  static QString PrintTargetDeviceSection(const PROBE_SETTINGS& Settings);

  // Puts a section text in place of the same section inside a whole text: from the first
  // occurrence of the section's first 14 characters to the end of the last occurrence of its
  // last 14. False, with the text unchanged, when the section is empty, either mark is
  // missing or the tail lies before the head.
  static bool ReplaceSection(QString* pText, const QString& Section);

  // The devices of the probe library whose core the debugger supports, in library order,
  // at most Capacity of them from the front of the array; the number filled.
  static I32 GetSupportedDevices(DEVICE_LIST_ITEM* paItem, I32 Capacity);
  // Fills an item from the library's device record; the flash total.
  static U32 FillDeviceListItem(DEVICE_LIST_ITEM* pItem, const YELKINARM_DEVICE_INFO* pInfo);

  // The core families offered, in the order in which they are held.
  static const I32* GetCoreFamilies();

  // The dialog's copy of the settings text.
  const QString& GetSettingsText() const { return _SettingsText; }
  void SetSettingsText(const QString& Text) { _SettingsText = Text; }
  // ReplaceSection on the dialog's copy.
  void _ReplaceSettingsSection(const QString& Section);

private:
  QString _SettingsText; // the text being edited
};

#ifdef TAVIO_PROBESETTINGS_DIALOG
#include "project/probesettings_dialog.h"
#else
using CYelkinSettingsDialog = CYelkinSettingsText;
#endif
