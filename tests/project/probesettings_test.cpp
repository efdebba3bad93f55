// The probe settings text: reading into the record, section printing and replacement (checked
// by xmllint), the round trip with the device layer's text, and the supported device list of
// the simulated probe and of a probe table that serves made-up devices.

#include "project/probesettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/const.h"
#include "core/hostif.h"
#include "core/util.h"
#include "device/CDevice_priv.h"
#include "platform/probe/sim_device.h"
#include "probe_recorder.h"
#include "sim_device_fixture.h"
#include "tests/support/test_tool.h"

namespace {

// Checks probe settings at three levels. The first tests are pure text: a settings string is
// parsed into a record, compared with expected fields through a one-line description, and printed
// back as sections. The fixture tests then let the device layer write the text and send it through
// the same parser and printers. The last group puts a made-up lookup function into the probe
// table, so that the device list's filtering and copying can be checked on records the test
// chooses. Log lines and fake devices live in file-level variables, because the hooks are plain
// functions without state of their own.
QStringList _Logged;
void _Log(const QString& Text, I32) {
  _Logged.append(Text);
}

// Collects the log lines that reach the console while it lives.
struct LOG_CAPTURE {
  // Clears before hooking in, so lines from an earlier capture cannot count for this one. All
  // captures share one list, so only one may live at a time.
  LOG_CAPTURE() {
    _Logged.clear();
    CONSOLE_SetAddTextFunc(&_Log);
  }
  ~LOG_CAPTURE() { CONSOLE_SetAddTextFunc(nullptr); }
};

// Turns a record into one string, so a single comparison covers all listed fields and a failure
// shows both records in full. A field added to the record must be added here too, or the tests
// built on it will not notice a difference. The names are appended outside the fixed buffer, so a
// long name is not cut.
std::string _Describe(const PROBE_SETTINGS& s) {
  char acText[256];
  snprintf(acText, sizeof(acText),
           "ConnectMode=%d UseSerialNo=%d USBSerialNo=%u CoreIndex=%u Endian=%d TargetIF=%d "
           "DRPre=0x%X IRPre=0x%X Speed=%d Multiple=%d Adaptive=%d MaxSpeed=%d",
           s.ConnectMode, s.UseSerialNo, s.USBSerialNo, s.CoreIndex, s.Endian, s.TargetIF, s.DRPre,
           s.IRPre, s.Speed, s.MultipleTargets, s.UseAdaptive, s.UseMaxSpeed);
  return std::string(acText) + " HostName=[" + s.HostName.toStdString() + "] DeviceName=[" +
         s.DeviceName.toStdString() + "]";
}

// The expected result of an empty text, written out by hand rather than read from the key table,
// so a changed table default shows up as a failure.
PROBE_SETTINGS _Defaults() {
  PROBE_SETTINGS s = {};
  s.ConnectMode = 1;
  s.TargetIF = 1;
  return s;
}

PROBE_SETTINGS _Parsed(const QString& Text) {
  PROBE_SETTINGS s = {};
  // Starts from values that no default has, so a parser that skips a missing key instead of
  // writing its default leaves -99 or "stale" behind and fails the comparison.
  s.ConnectMode = -99; // every field is written
  s.HostName = QStringLiteral("stale");
  CYelkinSettingsDialog::ParseSettings(Text, &s);
  return s;
}

// The three arguments go in unescaped, so callers can pass whole child elements. Filling all
// places in one call matters: a "%2" inside an inserted text is not replaced again.
QString _Whole(const char* sHost, const char* sDevice, const char* sTif) {
  return QStringLiteral("<YelkinSettings>\n\t<HostInterface>%1</HostInterface>\n"
                        "\t<TargetDevice>%2</TargetDevice>\n"
                        "\t<TargetInterface>%3</TargetInterface>\n</YelkinSettings>\n")
      .arg(QString::fromUtf8(sHost), QString::fromUtf8(sDevice), QString::fromUtf8(sTif));
}

QString _Tif(const char* sSpeed, const char* sAdaptive, const char* sMax) {
  return _Whole("", "",
                (std::string("<Speed>") + sSpeed + "</Speed><UseAdaptive>" + sAdaptive +
                 "</UseAdaptive><UseMaxSpeed>" + sMax + "</UseMaxSpeed>")
                    .c_str());
}

TEST(ProbeSettingsTest, KeyTableInTextOrder) {
  const char* const asWant[] = {"ConnectMode", "USBSerialNo", "HostName",        "UseSerialNo",
                                "CoreIndex",   "Endian",      "DeviceName",      "TargetIF",
                                "DRPre",       "IRPre",       "MultipleTargets", "Speed",
                                "UseAdaptive", "UseMaxSpeed"};
  // Must stop the test on a mismatch, since the loop below indexes the expected names by key
  // number and would read past them if the table had grown.
  ASSERT_EQ(PSK_COUNT, (I32)(sizeof(asWant) / sizeof(asWant[0])));
  for (I32 Key = 0; Key < PSK_COUNT; Key++)
    EXPECT_STREQ(PROBESETTINGS_GetKey(Key)->sName, asWant[Key]);
  // The first number past the table and a negative one both give null instead of an entry.
  EXPECT_EQ(PROBESETTINGS_GetKey(PSK_COUNT), nullptr);
  EXPECT_EQ(PROBESETTINGS_GetKey(-1), nullptr);
  // An empty text reads as the defaults of the table.
  const PROBE_SETTINGS s = _Parsed(QString());
  EXPECT_EQ(s.ConnectMode, (I32)PROBESETTINGS_GetKey(PSK_CONNECT_MODE)->Default);
  EXPECT_EQ(s.TargetIF, (I32)PROBESETTINGS_GetKey(PSK_TARGET_IF)->Default);
}

TEST(ProbeSettingsTest, ParsesTextsIntoFields) {
  struct CASE {
    const char* sWhat;                             // what the row shows
    QString Text;                                  // settings text
    // Applied to a fresh default record, so a row names just what its text changes; an empty
    // function means the text must read as plain defaults.
    std::function<void(PROBE_SETTINGS&)> fChanges; // fields that differ from the defaults
    const char* sLog;                              // part of the one log line, or null
  };
  // In UTF-8 this text has 28 more bytes than characters: 24 from the comment's umlauts and 4 from
  // the name. A parser given the character count as its length would stop inside the closing
  // HostInterface tag. Speed and ConnectMode stand after the umlauts to show that reading goes on
  // correctly behind them.
  const QString NonAscii =
      QString::fromUtf8("<YelkinSettings><TargetDevice><DeviceName>Gerät Überall €</DeviceName>"
                        "<!-- äöü äöü äöü äöü äöü äöü äöü äöü --></TargetDevice>"
                        "<TargetInterface><Speed>12000</Speed></TargetInterface>"
                        "<HostInterface><ConnectMode>0x2</ConnectMode></HostInterface>"
                        "</YelkinSettings>");
  // Speed is text in kHz and a field in Hz, so 4000 becomes 4000000. The limit is the signed
  // 32-bit field: 2147483 kHz gives 2147483000 and fits, 2147484 kHz does not. 4294968 kHz is
  // 4294968000 Hz, which modulo 2^32 leaves 704, so a range check made after a 32-bit
  // multiplication would miss it. A refused speed is logged and the field stays 0.
  const CASE aCase[] = {
      {"empty text", QString(), [](PROBE_SETTINGS&) {}, nullptr},
      {"white space only", QStringLiteral(" \n\t"), [](PROBE_SETTINGS&) {}, nullptr},
      {"speed, no flags", _Tif("4000", "0", "0"), [](PROBE_SETTINGS& s) { s.Speed = 4000000; },
       nullptr},
      {"speed with the maximum flag", _Tif("4000", "0", "1"),
       [](PROBE_SETTINGS& s) { s.UseMaxSpeed = true; }, nullptr},
      {"speed with the adaptive flag", _Tif("4000", "1", "0"),
       [](PROBE_SETTINGS& s) {
         s.UseAdaptive = true;
         // The adaptive flag overrides the number: 4000 in the text is dropped and the field takes
         // the marker 0xFFFF.
         s.Speed = 0xFFFF;
       },
       nullptr},
      {"speed with both flags", _Tif("4000", "0x1", "0x1"),
       [](PROBE_SETTINGS& s) {
         s.UseAdaptive = s.UseMaxSpeed = true;
         // Both flags are kept in the record, but adaptive decides the speed value.
         s.Speed = 0xFFFF;
       },
       nullptr},
      {"hexadecimal speed", _Tif("0xFA0", "0x0", "0x0"),
       [](PROBE_SETTINGS& s) { s.Speed = 4000000; }, nullptr},
      {"octal speed", _Tif("010", "0", "0"), [](PROBE_SETTINGS& s) { s.Speed = 8000; }, nullptr},
      {"Automatic", _Tif("Automatic", "0x0", "0x1"),
       [](PROBE_SETTINGS& s) { s.UseMaxSpeed = true; }, nullptr},
      {"fastest speed that fits", _Tif("2147483", "0", "0"),
       [](PROBE_SETTINGS& s) { s.Speed = 2147483000; }, nullptr},
      {"speed too fast for 32 bits", _Tif("2147484", "0", "0"), [](PROBE_SETTINGS&) {},
       "Interface speed of 2147484 kHz is out of range"},
      {"speed that would wrap to 704 Hz", _Tif("4294968", "0", "0"), [](PROBE_SETTINGS&) {},
       "Interface speed of 4294968 kHz is out of range"},
      {"quoted name with a blank",
       _Whole("<HostName> \"my host\" </HostName>",
              "<DeviceName>\"My Board \"</DeviceName><CoreIndex>2</CoreIndex>"
              "<Endian>0x1</Endian>",
              ""),
       [](PROBE_SETTINGS& s) {
         s.HostName = QStringLiteral("my host");
         // The blank inside the closing quote goes too, so trimming also applies to what the
         // quotes enclosed.
         s.DeviceName = QStringLiteral("My Board");
         s.CoreIndex = 2;
         s.Endian = 1;
       },
       nullptr},
      {"sections in another order",
       QStringLiteral("<YelkinSettings><TargetInterface><TargetIF>0x0</TargetIF>"
                      "<DRPre>0x3</DRPre><IRPre>0x5</IRPre><MultipleTargets>0x1</MultipleTargets>"
                      "</TargetInterface><TargetDevice><DeviceName>SIM-M4-1M</DeviceName>"
                      "</TargetDevice><HostInterface><UseSerialNo>0x1</UseSerialNo>"
                      "<USBSerialNo>0x75BCD15</USBSerialNo></HostInterface></YelkinSettings>"),
       [](PROBE_SETTINGS& s) {
         // Sections are found by name, not by position, and 0x75BCD15 is 123456789.
         s.TargetIF = 0;
         s.DRPre = 3;
         s.IRPre = 5;
         s.MultipleTargets = true;
         s.DeviceName = QStringLiteral("SIM-M4-1M");
         s.UseSerialNo = 1;
         s.USBSerialNo = 123456789;
       },
       nullptr},
      {"keys are case-sensitive", _Whole("<connectmode>0x2</connectmode>", "", ""),
       [](PROBE_SETTINGS&) {}, nullptr},
      {"first match of the lookup order",
       QStringLiteral("<YelkinSettings><TargetInterface><Speed>1</Speed></TargetInterface>"
                      "<Speed>2</Speed><TargetIF>7</TargetIF><TargetIF>3</TargetIF>"
                      "</YelkinSettings>"),
       [](PROBE_SETTINGS& s) {
         // The Speed directly under the root wins over the one inside TargetInterface, although
         // that one comes first in the text. Among equals on one level the earlier wins, so
         // TargetIF is 7 and not 3.
         s.Speed = 2000;
         s.TargetIF = 7;
       },
       nullptr},
      {"numbers used as 32 bits", _Whole("<ConnectMode>0x100000002</ConnectMode>", "", ""),
       [](PROBE_SETTINGS& s) { s.ConnectMode = 2; }, nullptr},
      {"non-ASCII text parsed in full", NonAscii,
       [](PROBE_SETTINGS& s) {
         s.DeviceName = QString::fromUtf8("Gerät Überall €");
         s.Speed = 12000000;
         s.ConnectMode = 2;
       },
       nullptr},
      {"text cut inside an element",
       QStringLiteral("<YelkinSettings><HostInterface><ConnectMode>0x2</ConnectMode>"
                      "<HostName>ho"),
       [](PROBE_SETTINGS&) {}, "unexpected end of data at byte 73"},
      {"not XML", QStringLiteral("ConnectMode=2"), [](PROBE_SETTINGS&) {}, "expected < at byte 0"},
  };
  for (const CASE& c : aCase) {
    LOG_CAPTURE Capture;
    const PROBE_SETTINGS s = _Parsed(c.Text);
    // A text that fails to parse must give the full defaults. The cut text already contains a
    // complete ConnectMode of 0x2, yet its row expects 1, so nothing read before the error may
    // stay. Its error position, byte 73, is the length of that text.
    PROBE_SETTINGS Want = _Defaults();
    c.fChanges(Want);
    EXPECT_EQ(_Describe(s), _Describe(Want)) << c.sWhat;
    if (c.sLog == nullptr) {
      EXPECT_TRUE(_Logged.isEmpty()) << c.sWhat << ": " << _Logged.join('|').toStdString();
    } else {
      // Stops the test on any other count, because the next line reads the first entry.
      ASSERT_EQ(_Logged.size(), 1) << c.sWhat;
      EXPECT_TRUE(_Logged[0].contains(QLatin1String(c.sLog))) << _Logged[0].toStdString();
    }
  }
}

// ReplaceSection is not told which section to replace: it takes the marks from the new section's
// own text. It cuts from the first opening mark through the last closing mark, so everything
// between them is lost, even foreign text.
TEST(ProbeSettingsTest, ReplacesASectionFromFirstHeadToLastTail) {
  const QString Section = QStringLiteral("<TargetDevice>\n<CoreIndex>1</CoreIndex>\n"
                                         "</TargetDevice>");
  struct CASE {
    const char* sWhat; // what the row shows
    QString Text;      // settings text before
    QString Section;   // section put in
    QString Want;      // settings text after
  };
  const QString Old = QStringLiteral("<R>\n\t<TargetDevice>\n\t\t<CoreIndex>0x0</CoreIndex>\n"
                                     "\t</TargetDevice>\n</R>\n");
  // In the "tail twice" row the closing R tag lies between the first head and the last tail, so it
  // disappears with the old section. In the "X" row the whole section serves as both marks, so "b"
  // goes and one copy remains. Rows where a mark is missing, in the wrong order or in other case
  // must return the text as it was.
  const CASE aCase[] = {
      {"usual", Old, Section, "<R>\n\t" + Section + "\n</R>\n"},
      {"missing section", QStringLiteral("<R>\n\t<HostInterface/>\n</R>\n"), Section,
       QStringLiteral("<R>\n\t<HostInterface/>\n</R>\n")},
      {"head twice", "<TargetDevice>a</TargetDevice>" + Old, Section, Section + "\n</R>\n"},
      {"tail twice", Old + "</TargetDevice>x", Section, "<R>\n\t" + Section + "x"},
      {"tail before head", QStringLiteral("</TargetDevice> <TargetDevice>"), Section,
       QStringLiteral("</TargetDevice> <TargetDevice>")},
      {"tail only", QStringLiteral("x</TargetDevice>"), Section,
       QStringLiteral("x</TargetDevice>")},
      {"empty section", Old, QString(), Old},
      {"section shorter than a mark", QStringLiteral("a<X/>b<X/>c"), QStringLiteral("<X/>"),
       QStringLiteral("a<X/>c")},
      {"case-sensitive marks", QStringLiteral("<targetdevice></targetdevice>"), Section,
       QStringLiteral("<targetdevice></targetdevice>")},
  };
  for (const CASE& c : aCase) {
    QString Text = c.Text;
    const bool Replaced = CYelkinSettingsDialog::ReplaceSection(&Text, c.Section);
    // The return value must say whether the text changed. This comparison works because no row
    // puts in a section equal to the part it replaces.
    EXPECT_EQ(Replaced, Text != c.Text) << c.sWhat;
    EXPECT_EQ(Text, c.Want) << c.sWhat;
    // Runs the same row through the dialog's text object, so the static function and the member
    // cannot drift apart.
    CYelkinSettingsText Dialog; // the dialog's own text operations
    Dialog.SetSettingsText(c.Text);
    Dialog._ReplaceSettingsSection(c.Section);
    EXPECT_EQ(Dialog.GetSettingsText(), c.Want) << c.sWhat;
  }
}

TEST(ProbeSettingsTest, PrintsSections) {
  PROBE_SETTINGS s = _Defaults();
  s.ConnectMode = 2;
  s.USBSerialNo = 123456789;
  // The quotes here are part of the name and come out as they are; only the ampersand and the
  // angle brackets are escaped. The device name below has no quotes of its own, and the printer
  // adds them.
  s.HostName = QStringLiteral("\"lab probe\" & <1>");
  s.UseSerialNo = 1;
  s.CoreIndex = 1;
  s.Endian = 1;
  s.DeviceName = QStringLiteral("A&B <x>");
  s.TargetIF = 0;
  // As a signed number this is -2; the text carries it as eight unsigned hexadecimal digits.
  s.DRPre = 0xFFFFFFFE;
  s.IRPre = 4;
  s.MultipleTargets = true;
  s.Speed = 12000000;
  EXPECT_EQ(CYelkinSettingsDialog::PrintHostInterfaceSection(s),
            QStringLiteral("<HostInterface>\n\t<ConnectMode>0x2</ConnectMode>\n"
                           "\t<USBSerialNo>0x75BCD15</USBSerialNo>\n"
                           "\t<HostName>\"lab probe\" &amp; &lt;1&gt;</HostName>\n"
                           "\t<UseSerialNo>0x1</UseSerialNo>\n</HostInterface>\n"));
  EXPECT_EQ(CYelkinSettingsDialog::PrintTargetInterfaceSection(s),
            QStringLiteral("<TargetInterface>\n\t<TargetIF>0x0</TargetIF>\n"
                           "\t<DRPre>0xFFFFFFFE</DRPre>\n\t<IRPre>0x4</IRPre>\n"
                           "\t<MultipleTargets>0x1</MultipleTargets>\n\t<Speed>12000</Speed>\n"
                           "\t<UseAdaptive>0x0</UseAdaptive>\n\t<UseMaxSpeed>0x0</UseMaxSpeed>\n"
                           "</TargetInterface>\n"));
  // This section differs from the other two: CoreIndex and Endian are decimal, the lines are not
  // indented, and no line end follows the closing tag.
  EXPECT_EQ(CYelkinSettingsDialog::PrintTargetDeviceSection(s),
            QStringLiteral("<TargetDevice>\n<CoreIndex>1</CoreIndex>\n<Endian>1</Endian>\n"
                           "<DeviceName>\"A&amp;B &lt;x&gt;\"</DeviceName>\n</TargetDevice>"));
  // The field is unsigned, but it is printed as signed decimal, so the value appears as -1 and not
  // as 4294967295.
  s.CoreIndex = (U32)-1; // the core box shows nothing
  EXPECT_TRUE(CYelkinSettingsDialog::PrintTargetDeviceSection(s).contains(
      QLatin1String("<CoreIndex>-1</CoreIndex>")));

  // Speed words: automatic and adaptive by their flags; 65535 kHz stays a number.
  struct SPEED {
    I32 Hz;           // Speed field
    bool Adaptive;    // UseAdaptive
    bool MaxSpeed;    // UseMaxSpeed
    const char* sKHz; // Speed printed
  };
  // The second and fourth rows have no flag set and still print a word, so the Speed value alone
  // is enough: 0 means automatic and 0xFFFF adaptive. The marker is compared in Hz, which is why
  // 65535000 Hz prints as the number 65535 and is not mistaken for it.
  const SPEED aSpeed[] = {{0, false, true, "Automatic"},     {0, false, false, "Automatic"},
                          {0xFFFF, true, false, "Adaptive"}, {0xFFFF, false, false, "Adaptive"},
                          {65535000, false, false, "65535"}, {1000, false, false, "1"}};
  for (const SPEED& p : aSpeed) {
    s.Speed = p.Hz;
    s.UseAdaptive = p.Adaptive;
    s.UseMaxSpeed = p.MaxSpeed;
    const QString Tif = CYelkinSettingsDialog::PrintTargetInterfaceSection(s);
    EXPECT_TRUE(Tif.contains("<Speed>" + QLatin1String(p.sKHz) + "</Speed>")) << p.Hz;
    // Parses the bare section without the root element around it. The words must lead back to the
    // same field value, 0 or 0xFFFF, even where the printed flags are 0.
    EXPECT_EQ(_Parsed(Tif).Speed, p.Hz) << p.Hz;
  }

  // A section over 1023 bytes is empty and leaves the text unchanged.
  s.HostName = QString(1000, QLatin1Char('h'));
  EXPECT_EQ(CYelkinSettingsDialog::PrintHostInterfaceSection(s), QString());
  s.HostName = QString(850, QLatin1Char('h'));
  const QString Fits = CYelkinSettingsDialog::PrintHostInterfaceSection(s);
  EXPECT_FALSE(Fits.isEmpty());
  EXPECT_LE(Fits.toUtf8().size(), 1023);
  s.HostName = QString(200, QLatin1Char('&')); // 1000 bytes escaped
  EXPECT_EQ(CYelkinSettingsDialog::PrintHostInterfaceSection(s), QString());
  const QString Text = _Whole("<ConnectMode>0x1</ConnectMode>", "", "");
  QString Replaced = Text;
  // An oversized section arrives here as an empty string, which ReplaceSection refuses, so the old
  // section survives instead of being deleted.
  EXPECT_FALSE(CYelkinSettingsDialog::ReplaceSection(
      &Replaced, CYelkinSettingsDialog::PrintHostInterfaceSection(s)));
  EXPECT_EQ(Replaced, Text);
}

//
// With the device layer
//

class ProbeSettingsDeviceTest : public SimProbeTest {
protected:
  // Holds the device lock for the whole callback, so several settings go in as one step. The mutex
  // is recursive, so code called from the callback may lock it again on this thread.
  I32 Locked(const std::function<I32()>& f) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    return f();
  }
};

TEST_F(ProbeSettingsDeviceTest, DeviceTextRoundTripsThroughTheRecordAndSections) {
  struct ROW {
    I64 Speed;    // interface speed set, Hz
    U32 TargetIF; // target interface
    U32 HostIF;   // host interface
    I32 DRPre;    // scan-chain values
    I32 IRPre;
  };
  // Covers the speed markers 0 and 0xFFFF, the fastest whole-kHz speed a signed 32-bit field
  // holds, and a negative scan-chain value that has to survive the unsigned field of the record.
  const ROW aRow[] = {
      {0, SWD, USB, 0, 0},         {0xFFFF, JTAG, IP, 3, 5}, {4000000, 3, USB, 0, 0},
      {12000000, 7, IP, -2, 0x10}, {1000, SWD, USB, 1, 1},   {2147483000, JTAG, USB, 2, 9},
  };
  std::vector<std::string> aName;
  for (int i = 0; i < SIMDEV_Count(); i++)
    aName.push_back(SIMDEV_Get(i)->sName);
  aName.push_back("My Board"); // unknown to the library, quoted in the text
  for (const std::string& Name : aName) {
    for (const ROW& r : aRow) {
      const std::string What = Name + " speed " + std::to_string(r.Speed);
      Locked([&] {
        pDevice->SetConfigParam(DCP_DEVICE_NAME, Name.c_str());
        pDevice->SetConfigParam(DCP_SPEED, r.Speed);
        pDevice->SetConfigParam(DCP_TARGET_IF, (I64)r.TargetIF);
        pDevice->SetConfigParam(DCP_HOST_IF, (I64)r.HostIF);
        pDevice->SetConfigParam(DCP_DR_PRE, (I64)r.DRPre);
        return pDevice->SetConfigParam(DCP_IR_PRE, (I64)r.IRPre);
      });
      // A copy, not a reference, so that the comparison after parsing can show that reading the
      // text left the device's own configuration alone.
      const DEV_CONFIG Before = pDevice->GetConfig();
      const QString Whole = QString::fromUtf8(pDevice->GetConfigXml());
      const PROBE_SETTINGS s = _Parsed(Whole);
      EXPECT_EQ(memcmp(&Before, &pDevice->GetConfig(), sizeof(DEV_CONFIG)), 0) << What;
      EXPECT_EQ(s.ConnectMode, (I32)Before.HostIF) << What;
      EXPECT_EQ(s.TargetIF, (I32)Before.TargetIF) << What;
      EXPECT_EQ(s.Speed, Before.Speed) << What;
      EXPECT_EQ(s.DRPre, (U32)Before.DRPre) << What;
      EXPECT_EQ(s.IRPre, (U32)Before.IRPre) << What;
      EXPECT_EQ(s.DeviceName, QString::fromUtf8(Before.acDeviceName)) << What;
      // Together with the check above this shows that the device layer stored the name uncut and
      // that any quotes in the text are gone again.
      EXPECT_EQ(s.DeviceName, QString::fromStdString(Name)) << What;
      EXPECT_EQ(TEST_Xmllint(Whole), QString()) << What;

      // Changed fields printed as sections, put in place, read back.
      PROBE_SETTINGS Changed = s;
      // Swaps 1 and 2, so the mode differs from the one in the device's text whichever of the two
      // was set.
      Changed.ConnectMode = 3 - s.ConnectMode;
      Changed.HostName = QStringLiteral("probe.example");
      Changed.UseSerialNo = 1;
      // The largest 32-bit value, which a signed conversion on the way through the text would
      // spoil.
      Changed.USBSerialNo = 0xFFFFFFFF;
      Changed.CoreIndex = 1;
      Changed.Endian = 1;
      Changed.MultipleTargets = true;
      Changed.IRPre = s.IRPre + 1;
      QString Text = Whole;
      // Each section replaces its counterpart in the text left by the one before, so the final
      // parse sees all three. The section alone and the text after each step must both be
      // well-formed.
      for (const QString& Section : {CYelkinSettingsDialog::PrintHostInterfaceSection(Changed),
                                     CYelkinSettingsDialog::PrintTargetDeviceSection(Changed),
                                     CYelkinSettingsDialog::PrintTargetInterfaceSection(Changed)}) {
        EXPECT_EQ(TEST_Xmllint(Section), QString()) << What << "\n" << Section.toStdString();
        EXPECT_TRUE(CYelkinSettingsDialog::ReplaceSection(&Text, Section)) << What;
        EXPECT_EQ(TEST_Xmllint(Text), QString()) << What << "\n" << Text.toStdString();
      }
      EXPECT_EQ(_Describe(_Parsed(Text)), _Describe(Changed)) << What << "\n" << Text.toStdString();
    }
  }
}

// The fields the device list reads from a record: the library's own answer for the index.
YELKINARM_DEVICE_INFO _LibraryRecord(int Index) {
  // The size has to be set before the call, on a record that is otherwise zero; the fake lookup
  // below checks for just this state.
  YELKINARM_DEVICE_INFO Info = {};
  Info.SizeOfStruct = sizeof(Info);
  YELKINARM_DEVICE_GetInfo(Index, &Info);
  return Info;
}

TEST_F(ProbeSettingsDeviceTest, SimulatedProbeOffersItsDevices) {
  const int n = SIMDEV_Count();
  ASSERT_EQ(pDevice->GetNumDevices(), n);
  // One zeroed item more than there are devices; it must still have an empty name at the end,
  // which shows a write past the given capacity.
  std::vector<DEVICE_LIST_ITEM> aItem(n + 1);
  ASSERT_EQ(CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), n), n);
  EXPECT_GT(pDevice->GetNumSupportedCores(), 0);
  for (int i = 0; i < n; i++) {
    const SIMDEV* pDev = SIMDEV_Get(i);
    const DEVICE_LIST_ITEM& Item = aItem[i];
    EXPECT_STREQ(Item.acName, pDev->sName);
    EXPECT_STREQ(Item.acManu, "Tavio Sim");
    EXPECT_EQ(Item.CoreId, pDev->CoreId) << pDev->sName;
    U32 Total = 0;
    QStringList aSize;
    for (const SIMDEV_BANK& Bank : pDev->aBanks) {
      // A bank without a name ends the list, so entries behind it do not count.
      if (Bank.sName == nullptr) break;
      U32 BankSize = 0;
      for (const YELKINARM_FLASH_BLOCK& Block : Bank.aBlocks)
        BankSize += Block.Count * Block.Size;
      Total += BankSize;
      // The size text is built per bank and joined with " + ", while the total is one sum over all
      // banks.
      char acSize[64];
      UTIL_SizeToStr(BankSize, acSize);
      aSize.append(QString::fromUtf8(acSize));
    }
    EXPECT_EQ(Item.FlashTotal, Total) << pDev->sName;
    EXPECT_EQ(QString::fromUtf8(Item.acFlashSize), aSize.join(QStringLiteral(" + ")));
    const YELKINARM_DEVICE_INFO Info = _LibraryRecord(i);
    EXPECT_EQ(Item.ValueA, Info.RAMSize);
    EXPECT_EQ(Item.ValueB, Info.FlashSize);
    EXPECT_EQ(Item.ValueC, Info.ClockKHz);
    EXPECT_EQ(Item.Reserved, 0u);
  }
  EXPECT_STREQ(aItem[n].acName, ""); // nothing past the devices
}

//
// Through a probe table that serves made-up device records
//

struct FAKE_DEVICE {
  std::string Name;                                      // device name; "<null>" for none
  U32 Core;                                              // core id
  // Each run is a count and a block size; the entry with zeros marks the end, since the record
  // carries only a pointer and no length.
  std::vector<std::vector<YELKINARM_FLASH_BLOCK>> aBank; // block runs of each bank, ended by 0
  std::string Manu = "Made Up";                          // manufacturer
  bool NullBlocks = false;                               // one more bank without a block list
};

std::vector<FAKE_DEVICE> _aFake;
bool _BadRecord; // a record arrived not zeroed or without its size

// Stands in for the library's lookup and keeps its two forms: index -1 with a null record asks for
// the number of devices, any other call fills one record. A bad index or a null record gives -1.
int _FakeGetInfo(int Index, YELKINARM_DEVICE_INFO* pInfo) {
  if (Index == -1 && pInfo == nullptr) return (int)_aFake.size();
  if (pInfo == nullptr || Index < 0 || Index >= (int)_aFake.size()) return -1;
  YELKINARM_DEVICE_INFO Zero = {};
  Zero.SizeOfStruct = sizeof(Zero);
  // Has to come before the first write to the record. It compares every byte, so the caller must
  // hand over a record that is zero except for its size.
  if (memcmp(pInfo, &Zero, sizeof(Zero)) != 0) _BadRecord = true;
  const FAKE_DEVICE& d = _aFake[Index];
  // The name, manufacturer and block pointers lead into the fake list itself, so that list must
  // not change while a record filled here is in use.
  pInfo->sName = d.Name == "<null>" ? nullptr : d.Name.c_str();
  pInfo->sManu = d.Manu.c_str();
  pInfo->Core = d.Core;
  // Each value has its own thousand plus the index, so swapped fields or a wrong device show at
  // once: device 2 gives 1002, 2002 and 3002.
  pInfo->RAMSize = 1000 + Index;
  pInfo->FlashSize = 2000 + Index;
  pInfo->ClockKHz = 3000 + Index;
  size_t b = 0;
  for (; b < d.aBank.size(); b++) {
    pInfo->aFlashBank[b].sName = "Bank";
    pInfo->aFlashBank[b].paBlocks = d.aBank[b].data();
  }
  // The counter still stands just behind the last real bank. Only the name is set, and the block
  // pointer stays null because the record arrived zeroed.
  if (d.NullBlocks) pInfo->aFlashBank[b].sName = "Empty";
  return 0;
}

class DeviceListTest : public ProbeSettingsDeviceTest {
protected:
  // Installs the made-up devices in front of the library, as the device layer sees them.
  void Serve(std::vector<FAKE_DEVICE> aDevice) {
    _aFake = std::move(aDevice);
    // Cleared on every Serve, so a later check of the flag covers the records requested since the
    // latest one.
    _BadRecord = false;
    PROBE_API Api = *PROBE_GetLibraryAPI();
    Api.YELKINARM_DEVICE_GetInfo = &_FakeGetInfo;
    // The old recorder must end before the new one is made. A plain assignment would build the new
    // one first and then destroy the old, whose end would put the library's table back over the
    // fake one.
    _pRec.reset(); // its end installs the library's table again
    _pRec = std::make_unique<CProbeRecorder>(Api);
    pDevice->UpdateYelkinNumDevices();
    // Empties the list of supported cores, so a test that wants one fills it by hand after Serve.
    DEVICE_PEEK::NumSupportedCores(pDevice) = 0;
    // Drops the calls made while setting up, so a test that expects no library call sees just
    // those of its own request.
    _pRec->Clear();
  }
  void TearDown() override {
    // The library's table is put back first; only then may the fake devices go, and the base
    // fixture shuts down with the real table in place.
    _pRec.reset();
    _aFake.clear();
    ProbeSettingsDeviceTest::TearDown();
  }
  std::vector<std::string> Names(const std::vector<DEVICE_LIST_ITEM>& aItem, I32 Count) {
    std::vector<std::string> a;
    for (I32 i = 0; i < Count; i++)
      a.push_back(aItem[i].acName);
    return a;
  }

  std::unique_ptr<CProbeRecorder> _pRec;
};

// Leaves the rest at its defaults: no flash banks and the manufacturer "Made Up".
FAKE_DEVICE _Dev(const std::string& Name, U32 Core) {
  FAKE_DEVICE d;
  d.Name = Name;
  d.Core = Core;
  return d;
}

TEST_F(DeviceListTest, FamiliesAndSupportedCoresFilter) {
  // No acceptable core at all: the supported list stays empty and the families alone decide.
  Serve({_Dev("F2", 0x02000001u), _Dev("F21", 0x15000006u), _Dev("F0", 0x00000006u),
         _Dev("F13", 0x0D000001u)});
  std::vector<DEVICE_LIST_ITEM> aItem(4);
  EXPECT_EQ(CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), 4), 0);
  EXPECT_EQ(pDevice->GetNumSupportedCores(), 0);

  // Every family of the table is offered, each in library order.
  std::vector<FAKE_DEVICE> aAll;
  const I32* pFamily = CYelkinSettingsDialog::GetCoreFamilies();
  std::vector<std::string> aWant;
  for (I32 i = 0; i < PROBESETTINGS_NUM_FAMILIES; i++) {
    // The family is the top byte of the core id, so family 6 gives 0x06000007. The cast to
    // unsigned comes before the shift to keep it clear of the sign bit.
    aAll.push_back(_Dev("Family" + std::to_string(pFamily[i]), ((U32)pFamily[i] << 24) | 7u));
    aWant.push_back(aAll.back().Name);
  }
  // Put among the accepted devices but left out of the expected names, so the result must skip it
  // and keep the order of the others.
  aAll.insert(aAll.begin() + 3, _Dev("Family4", 0x04000007u));
  Serve(aAll);
  aItem.assign(aAll.size(), DEVICE_LIST_ITEM());
  EXPECT_EQ(
      Names(aItem, CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), (I32)aAll.size())),
      aWant);

  // A family of the table whose exact core id the supported list lacks is not offered.
  Serve({_Dev("A", 0x03000040u), _Dev("B", 0x03000030u), _Dev("C", 0x06000010u)});
  // Filled after Serve, which resets the count. A and B share family 3, but only A's exact id is
  // listed, so B drops out: the family check and the list must both accept a device.
  DEVICE_PEEK::SupportedCores(pDevice)[0] = 0x03000040u;
  DEVICE_PEEK::SupportedCores(pDevice)[1] = 0x06000010u;
  DEVICE_PEEK::NumSupportedCores(pDevice) = 2;
  aItem.assign(3, DEVICE_LIST_ITEM());
  EXPECT_EQ(Names(aItem, CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), 3)),
            (std::vector<std::string>{"A", "C"}));
  EXPECT_FALSE(_BadRecord); // every record zeroed, with its size set
}

TEST_F(DeviceListTest, CapacityIsCheckedBeforeAnItemIsFilled) {
  std::vector<FAKE_DEVICE> aDevice;
  // Starting at 100 gives names of equal length, and all share family 6, so capacity alone decides
  // how many are returned.
  for (int i = 0; i < 20; i++)
    aDevice.push_back(_Dev("D" + std::to_string(100 + i), 0x06000000u | (U32)i));
  Serve(aDevice);
  DEVICE_LIST_ITEM Guard;
  // A byte pattern that no filled item would have, so even a partial write to an item beyond the
  // capacity shows in the comparison.
  memset(&Guard, 0xAB, sizeof(Guard));
  std::vector<DEVICE_LIST_ITEM> aItem(20, Guard);
  EXPECT_EQ(Names(aItem, CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), 5)),
            (std::vector<std::string>{"D100", "D101", "D102", "D103", "D104"}));
  for (int i = 5; i < 20; i++)
    EXPECT_EQ(memcmp(&aItem[i], &Guard, sizeof(Guard)), 0) << i;
  for (I32 Capacity : {0, -1}) {
    DEVICE_LIST_ITEM Only = Guard;
    EXPECT_EQ(CYelkinSettingsDialog::GetSupportedDevices(&Only, Capacity), 0) << Capacity;
    EXPECT_EQ(memcmp(&Only, &Guard, sizeof(Guard)), 0) << Capacity;
  }
  EXPECT_EQ(CYelkinSettingsDialog::GetSupportedDevices(nullptr, 5), 0);

  // No devices: no item and no library call.
  Serve({});
  EXPECT_EQ(CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), 20), 0);
  EXPECT_TRUE(_pRec->Calls().empty());
}

TEST_F(DeviceListTest, ItemsCarryCutNamesFlashSizesAndValues) {
  FAKE_DEVICE Long = _Dev(std::string(200, 'n'), 0x06000001u);
  Long.Manu = std::string(300, 'm');
  // The accented letter takes two bytes, at positions 126 and 127. The name field keeps 127 bytes,
  // which would end in the middle of it, so the whole letter is dropped and 126 bytes remain.
  FAKE_DEVICE Utf8 = _Dev(std::string(126, 'u') + "\xC3\xA9" + "tail", 0x06000001u);
  FAKE_DEVICE Banks = _Dev("Banks", 0x06000001u);
  // The first bank is 64 times 1024, or 65536 bytes; the second adds 262144 and 131072 to 393216.
  // The total is 458752, and the extra bank without a block list adds neither text nor bytes.
  Banks.aBank = {{{64, 1024}, {0, 0}}, {{2, 0x20000}, {4, 0x8000}, {0, 0}}};
  Banks.NullBlocks = true;
  FAKE_DEVICE NoName = _Dev("<null>", 0x06000001u);
  Serve({Long, Utf8, _Dev("NoBanks", 0x06000001u), Banks, NoName});
  std::vector<DEVICE_LIST_ITEM> aItem(5);
  memset(aItem.data(), 0, aItem.size() * sizeof(DEVICE_LIST_ITEM));
  // A leftover from the caller, which the fill must set to 0 even though it does not clear the
  // name of a nameless device.
  aItem[2].Reserved = 0xDEAD;
  ASSERT_EQ(CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), 5), 5);
  EXPECT_EQ(std::string(aItem[0].acName), std::string(127, 'n'));
  EXPECT_EQ(std::string(aItem[0].acManu), std::string(127, 'm'));
  EXPECT_EQ(std::string(aItem[1].acName), std::string(126, 'u')); // not half a character
  EXPECT_STREQ(aItem[2].acFlashSize, "-");
  EXPECT_EQ(aItem[2].FlashTotal, 0u);
  EXPECT_EQ(aItem[2].Reserved, 0u);
  EXPECT_EQ(aItem[2].ValueA, 1002u);
  EXPECT_EQ(aItem[2].ValueB, 2002u);
  EXPECT_EQ(aItem[2].ValueC, 3002u);
  EXPECT_EQ(aItem[2].CoreId, 0x06000001u);
  char acA[64], acB[64];
  UTIL_SizeToStr(64 * 1024, acA);
  UTIL_SizeToStr(2 * 0x20000 + 4 * 0x8000, acB);
  EXPECT_EQ(std::string(aItem[3].acFlashSize), std::string(acA) + " + " + acB);
  EXPECT_EQ(aItem[3].FlashTotal, 64u * 1024 + 2 * 0x20000 + 4 * 0x8000);
  EXPECT_STREQ(aItem[4].acName, ""); // no name text: the field stays as the caller left it

  // FillDeviceListItem returns the flash total.
  YELKINARM_DEVICE_INFO Info = {};
  Info.SizeOfStruct = sizeof(Info);
  // Fetches the record of the device with banks straight from the fake lookup, so the returned
  // total can be compared with the one the list stored for the same device.
  _FakeGetInfo(3, &Info);
  DEVICE_LIST_ITEM Item = {};
  EXPECT_EQ(CYelkinSettingsDialog::FillDeviceListItem(&Item, &Info), aItem[3].FlashTotal);
}

} // namespace
