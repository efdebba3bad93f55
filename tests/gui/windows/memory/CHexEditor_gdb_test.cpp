// The hex editor in a window over the real host on the values firmware stopped at the inspect
// line of the simulated target: item values of every width in both byte orders against
// gdb-multiarch's x command under QEMU at the same line, and an edit written back when the
// window closes at once.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/hostif.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/devbp.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "gui/windows/memory/memhost.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

// A data object of the program as arm-none-eabi-nm lists it.
struct NM_OBJECT {
  QString Name; // symbol name
  U64 Addr;     // its address
};

// Every data and bss object, without the linker's boundary symbols ("_ebss", "_estack").
QList<NM_OBJECT> _NmObjects(const QString& Elf) {
  QProcess Nm;
  Nm.start(QStringLiteral("arm-none-eabi-nm"), {QStringLiteral("-n"), Elf});
  QList<NM_OBJECT> Objects;
  if (!Nm.waitForFinished(30000)) return Objects;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Parts = Line.split(' ', Qt::SkipEmptyParts);
    if (Parts.size() != 3 || !QStringLiteral("DdBb").contains(Parts[1])) continue;
    if (Parts[2].startsWith('_')) continue;
    Objects.append({Parts[2], Parts[0].toULongLong(nullptr, 16)});
  }
  return Objects;
}

// The number of gdb's x output ("0x20000028 <v_ullong>:\t0x0123456789abcdef").
U64 _XValue(const QString& Output) {
  const QString Last = Output.trimmed().split(QRegularExpression(QStringLiteral("\\s+"))).last();
  return Last.toULongLong(nullptr, 16);
}

U64 _Swap(U64 v, int Width) {
  U64 r = 0;
  for (int i = 0; i < Width; ++i)
    r = r << 8 | ((v >> (8 * i)) & 0xFF);
  return r;
}

const struct {
  int Width;
  const char* sGdb;
} _aWidths[] = {{1, "x/1xb"}, {2, "x/1xh"}, {4, "x/1xw"}, {8, "x/1xg"}};

class HexEditorGdb : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    HEXTEST_App();
    APP_SetGuiThread();
  }
  void SetUp() override {
    ORACLE_SKIP_WITHOUT_TOOLS();
    Elf = ORACLE_Firmware("values_m3_O0.elf");
    for (const NM_OBJECT& o : _NmObjects(Elf)) {
      if (o.Name == QLatin1String("v_ullong")) Addr = o.Addr;
    }
    ASSERT_NE(0u, Addr) << "arm-none-eabi-nm lists no v_ullong";
    QString Why;
    ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
    ASSERT_TRUE(EXPRTARGET_RunTo(ORACLE_InspectLocation(), &Why)) << Why.toStdString();
  }
  void TearDown() override {
    EXPRTARGET_Disconnect();
    ELF_Close();
  }
  // An editor over the real host in a shown window; reads synchronously through the data
  // manager (the device events that carry asynchronous replies are not pumped here).
  std::unique_ptr<CHexEditor> _Editor(const QString& Name) {
    Host = *MEMHOST_GetCallbacks();
    Host.pfReadMemoryAsync = nullptr;
    auto p = std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), Name, &Host);
    p->resize(700, 240);
    p->show();
    p->SetAddressWidth(4);
    return p;
  }
  // The byte at the address as the target holds it now.
  int _TargetByte(U64 a) {
    U8 b = 0, s = 3;
    const I32 r =
        CDeviceDataManager::GetInstance()->ReadMem(a, nullptr, 1, 0, 0, MAF_FROM_TARGET, &b, &s);
    return r < 0 || s != 0 ? -1 : b;
  }

  QString Elf;
  U64 Addr = 0;
  HEX_EDITOR_CALLBACKS Host{};
};

// Every data object of the fixture, v_ullong among them, at every item width.
TEST_F(HexEditorGdb, ItemValuesEqualGdbInBothByteOrders) {
  const QList<NM_OBJECT> Objects = _NmObjects(Elf);
  ASSERT_TRUE(std::any_of(Objects.begin(), Objects.end(), [this](const NM_OBJECT& o) {
    return o.Name == QLatin1String("v_ullong") && o.Addr == Addr;
  }));
  auto p = _Editor(QStringLiteral("GdbEditor"));
  QStringList Commands;
  struct OURS {
    U64 aValue[2][4]; // [BigEndian][width]
    bool aValid[2][4];
  };
  std::vector<OURS> aOurs(Objects.size());
  for (qsizetype k = 0; k < Objects.size(); ++k) {
    p->MoveView(Objects[k].Addr, false);
    ASSERT_GE(p->Cache.Size, 8u);
    for (int Big = 0; Big < 2; ++Big) {
      p->BigEndian = Big;
      for (int i = 0; i < 4; ++i) {
        aOurs[k].aValue[Big][i] =
            p->GetItemValue(Objects[k].Addr, _aWidths[i].Width, &aOurs[k].aValid[Big][i]);
      }
    }
    for (const auto& w : _aWidths) {
      Commands << QStringLiteral("%1 0x%2").arg(QLatin1String(w.sGdb)).arg(Objects[k].Addr, 0, 16);
    }
  }
  p.reset();
  EXPRTARGET_Disconnect();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  bool Swapped = false; // some 8-byte value differs from its byte swap
  for (qsizetype k = 0; k < Objects.size(); ++k) {
    for (int i = 0; i < 4; ++i) {
      const ORACLE_REPLY& r = Replies[k * 4 + i];
      SCOPED_TRACE(r.Command.toStdString() + " (" + Objects[k].Name.toStdString() + ")");
      ASSERT_FALSE(r.Failed) << r.Output.toStdString();
      const U64 Gdb = _XValue(r.Output);
      EXPECT_TRUE(aOurs[k].aValid[0][i]);
      EXPECT_EQ(Gdb, aOurs[k].aValue[0][i]) << r.Output.toStdString();
      EXPECT_TRUE(aOurs[k].aValid[1][i]);
      EXPECT_EQ(_Swap(Gdb, _aWidths[i].Width), aOurs[k].aValue[1][i]);
      Swapped = Swapped || (i == 3 && _Swap(Gdb, 8) != Gdb);
    }
  }
  EXPECT_TRUE(Swapped);
}

// gdb's dump of [Start, Start + Size) at the inspect line on QEMU, written to Path.
::testing::AssertionResult _GdbDump(const QString& Elf, U64 Start, U64 Size, const QString& Path) {
  QList<ORACLE_REPLY> Replies;
  QString Why;
  const QString Command = QStringLiteral("dump binary memory %1 0x%2 0x%3")
                              .arg(Path)
                              .arg(Start, 0, 16)
                              .arg(Start + Size, 0, 16);
  if (!ORACLE_RunGdb(Elf, ORACLE_InspectLocation(), {Command}, &Replies, &Why))
    return ::testing::AssertionFailure() << Why.toStdString();
  if (Replies.value(0).Failed)
    return ::testing::AssertionFailure() << Replies.value(0).Output.toStdString();
  return ::testing::AssertionSuccess();
}

// The address and size of a section as arm-none-eabi-objdump -h lists it; size 0 when missing.
void _Section(const QString& Elf, const QString& Name, U64* pAddr, U64* pSize) {
  *pAddr = *pSize = 0;
  QProcess Objdump;
  Objdump.start(QStringLiteral("arm-none-eabi-objdump"), {QStringLiteral("-h"), Elf});
  if (!Objdump.waitForFinished(30000)) return;
  for (const QString& Line : QString::fromLatin1(Objdump.readAllStandardOutput()).split('\n')) {
    const QStringList Parts = Line.split(' ', Qt::SkipEmptyParts);
    if (Parts.size() >= 4 && Parts[1] == Name) {
      *pSize = Parts[2].toULongLong(nullptr, 16);
      *pAddr = Parts[3].toULongLong(nullptr, 16);
    }
  }
}

// One view layout of the oracle comparison.
struct XXD_LAYOUT {
  int Bpl, Item, Big;
};

// xxd's lines of the file: the item groups (upper case) and the characters of each line.
QList<QPair<QStringList, QString>> _Xxd(const QString& Path, const XXD_LAYOUT& l) {
  QStringList Args = {QStringLiteral("-c"), QString::number(l.Bpl), QStringLiteral("-g"),
                      QString::number(l.Item)};
  if (!l.Big && l.Item > 1) Args.prepend(QStringLiteral("-e"));
  QProcess Xxd;
  Xxd.start(QStringLiteral("xxd"), Args << Path);
  QList<QPair<QStringList, QString>> Lines;
  if (!Xxd.waitForFinished(30000)) return Lines;
  for (const QString& Line : QString::fromLatin1(Xxd.readAllStandardOutput()).split('\n')) {
    const int Colon = Line.indexOf(QLatin1String(": "));
    if (Colon < 0) continue;
    const QString Rest = Line.mid(Colon + 2);
    Lines.append({Rest.left(Rest.size() - l.Bpl).toUpper().split(' ', Qt::SkipEmptyParts),
                  Rest.right(l.Bpl)});
  }
  return Lines;
}

// The data section in every layout: each line's hex digits and characters, read back from the
// editor's line texts, equal xxd of gdb's dump of the same range, where the characters follow
// the editor's rule: Latin-1 letters from 0xA1 (but 0xAD) show as themselves, not as xxd's dots.
TEST_F(HexEditorGdb, LineTextsEqualXxdOfGdbsDump) {
  U64 Start = 0, Size = 0;
  _Section(Elf, QStringLiteral(".data"), &Start, &Size);
  ASSERT_GT(Size, 0u) << "no .data section";
  ASSERT_EQ(0u, Size % 16);
  std::vector<XXD_LAYOUT> aLayouts;
  for (int Bpl : {8, 16})
    for (int Item : {1, 2, 4, 8})
      for (int Big : {0, 1})
        aLayouts.push_back({Bpl, Item, Big});
  // Ours, on the simulated target.
  std::vector<QStringList> aOurs(aLayouts.size());
  for (size_t k = 0; k < aLayouts.size(); ++k) {
    const XXD_LAYOUT& l = aLayouts[k];
    auto p = _Editor(QStringLiteral("XxdEditor"));
    p->SetBytesPerItem(l.Item);
    p->BigEndian = l.Big;
    const int Cols = l.Bpl == 8 ? 50 : 90;
    p->Form.pTextEditor->setFixedSize(Cols * p->CharWidth + p->CharWidth / 2,
                                      (int)(Size / 8 + 2) * p->LineHeight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->GetBytesPerLine() == (U32)l.Bpl; }, 3000));
    p->MoveView(Start, false);
    ASSERT_GE(p->GetVisibleBytes(), Size);
    for (U64 Line = 0; Line < Size / (U64)l.Bpl; ++Line)
      aOurs[k] << p->GetLineText((int)Line);
  }
  EXPRTARGET_Disconnect();
  // gdb's, on QEMU.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Dump = Dir.filePath(QStringLiteral("data.bin"));
  ASSERT_TRUE(_GdbDump(Elf, Start, Size, Dump));
  QFile f(Dump);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray Bytes = f.readAll();
  ASSERT_EQ((qsizetype)Size, Bytes.size());
  for (size_t k = 0; k < aLayouts.size(); ++k) {
    const XXD_LAYOUT& l = aLayouts[k];
    SCOPED_TRACE(QStringLiteral("%1 bytes a line, %2-byte items, %3")
                     .arg(l.Bpl)
                     .arg(l.Item)
                     .arg(l.Big ? "big-endian" : "little-endian")
                     .toStdString());
    const auto Xxd = _Xxd(Dump, l);
    ASSERT_EQ(aOurs[k].size(), Xxd.size());
    const int H0 = 10, Width = l.Bpl * 2 + l.Bpl / l.Item - 1 +
                               std::max(0, l.Bpl / (l.Item == 8 ? 16 : 8) - 1);
    for (qsizetype i = 0; i < Xxd.size(); ++i) {
      const QString& Ours = aOurs[k][i];
      EXPECT_EQ(QStringLiteral("%1").arg(Start + (U64)i * l.Bpl, 8, 16, QLatin1Char('0')).toUpper(),
                Ours.left(8));
      EXPECT_EQ(Xxd[i].first, Ours.mid(H0, Width).split(' ', Qt::SkipEmptyParts))
          << Ours.toStdString();
      QString Chars = Xxd[i].second;
      for (int j = 0; j < l.Bpl; ++j) {
        const U8 b = (U8)Bytes[i * l.Bpl + j];
        if (b >= 0xA1 && b != 0xAD) Chars[j] = QChar(b);
      }
      EXPECT_EQ(Chars, Ours.mid(H0 + Width + 2)) << Ours.toStdString();
    }
  }
}

// Digits typed into the editor on the simulated target reach it as the bytes gdb's set writes
// on QEMU: each write read back through the host from the target, and the same four bytes
// through gdb's x/4xb after the same writes.
TEST_F(HexEditorGdb, TypedItemsReachTheTargetAsGdbWritesThem) {
  auto p = _Editor(QStringLiteral("TypingEditor"));
  p->Form.pTextEditor->setFixedSize(90 * p->CharWidth + p->CharWidth / 2, 8 * p->LineHeight);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->GetBytesPerLine() == 16u; }, 3000));
  p->MoveView(Addr, false);
  p->Form.pTextEditor->setFocus();
  auto Type = [&p](const char* sKeys) {
    for (const char* c = sKeys; *c; ++c) {
      QWidget* w = p->focusWidget() != nullptr ? p->focusWidget() : p->Form.pTextEditor;
      if (*c == '\n') {
        QTest::keyClick(w, Qt::Key_Return);
      } else {
        QTest::keyClick(w, *c);
      }
    }
  };
  // 1-byte items: 7F at the first byte. 2-byte little-endian items: 1234 from the item's first
  // shown byte, the one after its start.
  p->SetBytesPerItem(1);
  p->SetCursor(Addr, 0);
  Type("7F\n");
  p->SetBytesPerItem(2);
  p->SetCursor(Addr + 3, 0);
  Type("1234\n");
  const U8 abExpected[4] = {0x7F, _TargetByte(Addr + 1) < 0 ? (U8)0 : (U8)_TargetByte(Addr + 1),
                            0x34, 0x12};
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return _TargetByte(Addr) == 0x7F && _TargetByte(Addr + 2) == 0x34; }, 5000));
  HEX_EDITOR_MEM_ACCESS Req{};
  Req.Addr = Addr;
  Req.NumBytes = 4;
  Req.BypassCache = 1;
  U8 abData[4] = {}, abStatus[4] = {3, 3, 3, 3};
  MEMHOST_ReadMemory(&Req, abData, abStatus);
  EXPECT_EQ(QByteArray(4, '\0'), QByteArray((const char*)abStatus, 4));
  EXPECT_EQ(QByteArray((const char*)abExpected, 4).toHex(),
            QByteArray((const char*)abData, 4).toHex());
  p.reset();
  EXPRTARGET_Disconnect();
  QList<ORACLE_REPLY> Replies;
  QString Why;
  const QString Hex = QStringLiteral("0x%1").arg(Addr, 0, 16);
  ASSERT_TRUE(ORACLE_RunGdb(Elf, ORACLE_InspectLocation(),
                            {QStringLiteral("set {unsigned char}%1 = 0x7f").arg(Hex),
                             QStringLiteral("set {unsigned short}(%1 + 2) = 0x1234").arg(Hex),
                             QStringLiteral("x/4xb %1").arg(Hex)},
                            &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(3, Replies.size());
  ASSERT_FALSE(Replies[2].Failed) << Replies[2].Output.toStdString();
  QByteArray Gdb;
  for (const QString& Word : Replies[2].Output.split(QRegularExpression(QStringLiteral("\\s+")))) {
    if (Word.startsWith(QLatin1String("0x")) && Word.size() == 4) {
      Gdb.append((char)Word.mid(2).toUInt(nullptr, 16));
    }
  }
  EXPECT_EQ(QByteArray((const char*)abData, 4).toHex(), Gdb.toHex())
      << Replies[2].Output.toStdString();
}

TEST_F(HexEditorGdb, EditIsWrittenWhenTheWindowClosesAtOnce) {
  const int Before = _TargetByte(Addr);
  ASSERT_GE(Before, 0);
  const U8 New = (U8)(Before ^ 0xA5);
  auto p = _Editor(QStringLiteral("WriteBackEditor"));
  p->MoveView(Addr, false);
  p->QueueEdit(Addr, QByteArray(1, (char)New));
  EXPECT_EQ(New, (U8)p->Cache.Data[0]);
  p.reset(); // well within the 500 ms pause
  EXPECT_TRUE(QTest::qWaitFor([&] { return _TargetByte(Addr) == New; }, 5000))
      << "the target still holds " << _TargetByte(Addr);
}

TEST_F(HexEditorGdb, ZoneNamesAreBoundedAndCut) {
  CDevice* pDevice = CDevice::GetInstance();
  I32& NumZones = DEVICE_PEEK::NumMemZones(pDevice);
  char(*aacName)[CDevice::ZONE_NAME_SIZE] = DEVICE_PEEK::MemZoneNames(pDevice);
  const I32 SavedCount = NumZones;
  char aacSaved[CDevice::MAX_ZONES][CDevice::ZONE_NAME_SIZE];
  memcpy(aacSaved, aacName, sizeof(aacSaved));
  // Sixteen unterminated names and four zones more than have names.
  memset(aacName, 'n', sizeof(aacSaved));
  NumZones = CDevice::MAX_ZONES + 4;
  char acBuf[HEXEDIT_ZONE_NAMES_SIZE + 8];
  memset(acBuf, '#', sizeof(acBuf));
  EXPECT_EQ(CDevice::MAX_ZONES + 4, MEMHOST_GetMemZoneNames(acBuf, HEXEDIT_ZONE_NAMES_SIZE));
  EXPECT_EQ((size_t)HEXEDIT_ZONE_NAMES_SIZE - 1, strlen(acBuf));
  EXPECT_EQ('#', acBuf[HEXEDIT_ZONE_NAMES_SIZE]); // nothing past the buffer
  EXPECT_EQ(QByteArray(CDevice::ZONE_NAME_SIZE - 1, 'n') + ',', QByteArray(acBuf, 128));
  strcpy(aacName[0], "RAM");
  strcpy(aacName[1], "AHB-AP");
  NumZones = 2;
  EXPECT_EQ(2, MEMHOST_GetMemZoneNames(acBuf, HEXEDIT_ZONE_NAMES_SIZE));
  EXPECT_STREQ("RAM,AHB-AP", acBuf);
  memcpy(aacName, aacSaved, sizeof(aacSaved));
  NumZones = SavedCount;
}

} // namespace

namespace {

// Typed addresses through the host: a variable gives its address, as nm lists it.
TEST_F(HexEditorGdb, HostParsesAddressTexts) {
  U64 Parsed = 0;
  U32 Size = 99;
  EXPECT_EQ(0, MEMHOST_ParseAddress(QStringLiteral("v_ullong"), &Parsed, &Size));
  EXPECT_EQ(Addr, Parsed);
  EXPECT_EQ(-1, MEMHOST_ParseAddress(QStringLiteral("no_such_symbol_here"), &Parsed, &Size));
  auto p = _Editor(QStringLiteral("ParseEditor"));
  EXPECT_EQ(0, p->_ParseAddress(QStringLiteral("v_ullong"), &Parsed, &Size));
  EXPECT_EQ(Addr, Parsed);
}

QStringList _FileLogs;
void _LogToList(const QString& Text, int Level) {
  _FileLogs << QStringLiteral("%1: %2").arg(Level).arg(Text);
}

QByteArray _ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Save of the data section on the simulated target equals gdb's dump of it on QEMU; a loaded
// file saves back unchanged; a 2-byte fill reads back from the target; each logged exactly.
TEST_F(HexEditorGdb, SaveLoadAndFillAgainstGdbsDump) {
  U64 Start = 0, Size = 0;
  _Section(Elf, QStringLiteral(".data"), &Start, &Size);
  ASSERT_GT(Size, 0u) << "no .data section";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Ours = Dir.filePath(QStringLiteral("ours.bin"));
  _FileLogs.clear();
  {
    auto p = _Editor(QStringLiteral("FileEditor"));
    Host.pfLogMessage = &_LogToList;
    p->Callbacks.pfLogMessage = &_LogToList;
    p->SaveToFile(Start, Size, Ours);
    EXPECT_EQ(QStringLiteral("1: Target.SaveMemory (\"%1\", 0x%2, 0x%3);")
                  .arg(Ours)
                  .arg(Start, 0, 16)
                  .arg(Size, 0, 16),
              _FileLogs.value(0));
    // 300 bytes loaded past the data section, then saved back.
    const U64 At = Start + ((Size + 0xFF) & ~0xFFull);
    QByteArray Bytes(300, '\0');
    for (int i = 0; i < Bytes.size(); ++i)
      Bytes[i] = (char)(i * 29 + 3);
    const QString In = Dir.filePath(QStringLiteral("in.bin"));
    const QString Back = Dir.filePath(QStringLiteral("back.bin"));
    {
      QFile f(In);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(Bytes);
    }
    p->LoadFromFile(At, 0x1000, In);
    // The host writes asynchronously; the save then reads past the data cache.
    ASSERT_TRUE(QTest::qWaitFor([&] { return _TargetByte(At + 299) == (U8)Bytes[299]; }, 5000));
    p->BypassCache = 1;
    p->SaveToFile(At, 300, Back);
    p->BypassCache = 0;
    EXPECT_EQ(Bytes, _ReadAll(Back));
    EXPECT_EQ(QStringLiteral("1: Target.LoadMemory (\"%1\", 0x%2);").arg(In).arg(At, 0, 16),
              _FileLogs.value(1));
    // Fill of 5 bytes, width 2, read back from the target itself.
    p->FillMemory(At, 5, 2, 0x1234);
    ASSERT_TRUE(QTest::qWaitFor([&] { return _TargetByte(At + 4) == 0x34; }, 5000));
    // Read back through the host, from the target past its data cache.
    HEX_EDITOR_MEM_ACCESS Req{};
    Req.Addr = At;
    Req.NumBytes = 6;
    Req.BypassCache = 1;
    QByteArray Filled(6, '\0'), Status(6, '\3');
    EXPECT_EQ(6, MEMHOST_ReadMemory(&Req, (U8*)Filled.data(), (U8*)Status.data()));
    EXPECT_EQ(QByteArray(6, '\0'), Status);
    EXPECT_EQ(QByteArray::fromHex("341234123412").left(5), Filled.left(5));
    EXPECT_EQ((char)Bytes[5], Filled[5]); // the sixth byte is not filled
    EXPECT_EQ(QStringLiteral("1: Target.FillMemoryEx (0x%1, 0x5, 2, 0x1234);").arg(At, 0, 16),
              _FileLogs.last());
    EXPECT_EQ(4, _FileLogs.size()) << _FileLogs.join(QLatin1Char('\n')).toStdString();
  }
  EXPRTARGET_Disconnect();
  const QString Dump = Dir.filePath(QStringLiteral("gdb.bin"));
  ASSERT_TRUE(_GdbDump(Elf, Start, Size, Dump));
  EXPECT_EQ(_ReadAll(Dump), _ReadAll(Ours));
}

} // namespace
