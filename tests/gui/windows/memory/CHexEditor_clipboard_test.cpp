// The hex editor's clipboard and file commands over the recording host: the four copy formats
// (Copy Hex against xxd), paste by content type and the hex text round trip, and save, load and
// fill with their logged script commands, chunked and bounded by the last address.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/hostif.h"
#include "core/memcache.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"

namespace {

// Every test drives a real CHexEditor whose target memory is a recording host, then compares the
// clipboard, the recorded writes, the log lines or files on disk with expected values. _Editor
// builds the window, _Trigger runs a command, _Clip reads back what it copied, and _Mem cuts the
// matching bytes out of the host's memory. The host, the system clipboard and the address limits
// in _HexShared() outlive a single test, so the fixture resets the host and clears the clipboard
// before each test and puts the limits back afterwards. Cases that need a clean host inside a test
// call HEXTEST_Reset again before they build their editor.
const U64 BASE = 0x20000000;

// An editor with 16 bytes per line and s-byte items, its view at the memory's base.
std::unique_ptr<CHexEditor> _Editor(int s, const HEX_EDITOR_CALLBACKS* pHost = nullptr) {
  // Without a host of its own the editor gets the shared recording callbacks; a test that needs
  // one callback changed passes a copied table instead.
  auto p = std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Clip"),
                                        pHost != nullptr ? pHost : HEXTEST_Callbacks());
  p->SetToolbarVisible(false);
  p->SetBytesPerItem(s);
  // The item size is set before the width, and the result is checked below: 90 and a half
  // character widths must give exactly 16 bytes per line for each item size used, because the
  // expected line breaks depend on it.
  const int Width = 90 * p->CharWidth + p->CharWidth / 2;
  p->Form.pTextEditor->setFixedSize(Width, 4 * p->LineHeight);
  p->show();
  // The new width takes effect through the event loop, so the bytes per line are read only after
  // the wait. EXPECT is used because the ASSERT macros need a function that returns void.
  EXPECT_TRUE(QTest::qWaitFor([&] { return p->Form.pTextEditor->width() == Width; }, 3000));
  p->MoveView(BASE, false);
  EXPECT_EQ(16u, p->GetBytesPerLine());
  return p;
}

// The enumerator is the index into apAction, so the order of that array and of HEXEDIT_ACTION must
// agree.
void _Trigger(CHexEditor& e, HEXEDIT_ACTION Id) {
  e.Form.apAction[Id]->trigger();
}

// What a copy command put on the clipboard, per format.
struct CLIP {
  QString Text;
  QByteArray Binary;
};
// A format the clipboard doesn't hold comes back empty, as does everything when there is no mime
// data. An empty field therefore can't tell a missing format from one with no bytes.
CLIP _Clip() {
  const QMimeData* p = QGuiApplication::clipboard()->mimeData();
  if (p == nullptr) return {};
  return {QString::fromUtf8(p->data(QStringLiteral("text/plain"))),
          p->data(QStringLiteral("application/octet-stream"))};
}

// Runs the xxd tool on Bytes and returns its output. Closing the write channel gives xxd its end
// of input; without it xxd would wait for more and the call would run into the 10 second limit. A
// missing xxd fails the expectation too.
QString _Xxd(const QStringList& Args, const QByteArray& Bytes) {
  QProcess P;
  P.start(QStringLiteral("xxd"), Args);
  P.write(Bytes);
  P.closeWriteChannel();
  EXPECT_TRUE(P.waitForFinished(10000));
  return QString::fromLatin1(P.readAllStandardOutput());
}

// Addr must not be below h.Base. A range that runs past the end of the host's memory comes back
// shorter than n.
QByteArray _Mem(const HEXTEST_HOST& h, U64 Addr, int n) {
  return h.Memory.mid((qsizetype)(Addr - h.Base), n);
}

class HexClipboardTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    HEXTEST_App();
    APP_SetGuiThread();
  }
  void SetUp() override {
    pHost = &HEXTEST_Reset();
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    EXPECT_EQ(nullptr, QApplication::overrideCursor()); // the wait cursor is gone on every path
    QGuiApplication::clipboard()->clear();
    // Puts the limits back even when a test left early through an ASSERT while they were narrowed.
    // The two belong together: 4 address bytes with 0xFFFFFFFF, 2 with 0xFFFF.
    _HexShared().AddrWidth = 4;
    _HexShared().MaxAddr = 0xFFFFFFFF;
  }
  HEXTEST_HOST* pHost = nullptr;
};

// Down and Up each collect five strings in a fixed order: hex, text, C initializer, plain Copy,
// and the binary copy as hex digits. The indices 0, 1, 3 and 4 below rely on that order. The cases
// include an unaligned start and a selection shorter than one item.
TEST_F(HexClipboardTest, FourFormatsAreTheSameUpwardsAndDownwards) {
  struct CASE {
    int Item;
    U64 Addr, Count;
  } aCases[] = {{1, BASE + 3, 40}, {2, BASE + 2, 30}, {4, BASE + 0x11, 1}, {8, BASE, 48}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << "item " << c.Item << " count " << c.Count);
    auto p = _Editor(c.Item);
    QStringList Down, Up;
    for (QStringList* pOut : {&Down, &Up}) {
      p->SelectRange(c.Addr, c.Count);
      // SelectRange gives the downward selection; swapping its two ends gives the same range as if
      // it had been selected upwards.
      if (pOut == &Up) std::swap(p->Selection.Anchor, p->Selection.End);
      for (HEXEDIT_ACTION a : {HEXEDIT_ACT_COPY_HEX, HEXEDIT_ACT_COPY_TEXT,
                               HEXEDIT_ACT_COPY_INT_LIST, HEXEDIT_ACT_COPY}) {
        _Trigger(*p, a);
        *pOut << _Clip().Text;
      }
      // Binary is handled outside the loop because it arrives under another content type and has
      // to be turned into hex digits to fit the string list.
      _Trigger(*p, HEXEDIT_ACT_COPY_BINARY);
      *pOut << QString::fromLatin1(_Clip().Binary.toHex());
    }
    EXPECT_EQ(Down, Up);
    EXPECT_EQ(QString::fromLatin1(_Mem(*pHost, c.Addr, (int)c.Count).toHex()), Down[4]);
    // The text copy has one character per byte, unprintable ones included, so its length is the
    // byte count.
    EXPECT_EQ((int)c.Count, Down[1].size());
    EXPECT_EQ(Down[0], Down[3]); // Copy is Copy Hex
  }
  EXPECT_TRUE(pHost->Logs.contains(
      QStringLiteral("1: Memory selection copied to the clipboard (format=hex)")));
  for (const char* s : {"text", "binary", "hex as C initializer"}) {
    EXPECT_TRUE(pHost->Logs.contains(
        QStringLiteral("1: Memory selection copied to the clipboard (format=%1)").arg(s)));
  }
}

// The bytes run from 0x41 to 0x80 and are all different, so a swapped, lost or repeated byte shows
// up. Case and line breaks are evened out before comparing, since xxd prints lower case and -p
// wraps long output.
TEST_F(HexClipboardTest, CopyHexMatchesXxd) {
  // Whole lines, and a selection cut inside its first and last line.
  for (int i = 0; i < 64; ++i)
    pHost->Memory[i] = (char)(0x41 + i);
  auto p = _Editor(1);
  for (auto [Addr, Count] : {std::pair<U64, int>{BASE, 64}, {BASE + 5, 40}, {BASE + 7, 1}}) {
    SCOPED_TRACE(Count);
    p->SelectRange(Addr, (U64)Count);
    _Trigger(*p, HEXEDIT_ACT_COPY_HEX);
    const QString Hex = _Clip().Text;
    const QByteArray Bytes = _Mem(*pHost, Addr, Count);
    QString Plain = _Xxd({QStringLiteral("-p")}, Bytes).toUpper();
    Plain.remove(QLatin1Char('\n'));
    EXPECT_EQ(Plain, QString(Hex).remove(QLatin1Char(' ')).remove(QLatin1Char('\n')));
    // xxd starts its lines at the first byte it is given, so a line by line comparison is made
    // only for the selection that begins at a line start.
    if (Addr != BASE) continue;
    // Line by line, xxd -g1 gives the same groups (it has no extra blank between the halves).
    const QStringList XxdLines =
        _Xxd({QStringLiteral("-g1")}, Bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList Lines = Hex.split(QLatin1Char('\n'));
    ASSERT_EQ(XxdLines.size(), Lines.size());
    for (int l = 0; l < Lines.size(); ++l) {
      // An xxd line starts with an 8-digit offset, a colon and a blank, which makes 10 characters.
      // Then come 16 two-digit groups with 15 blanks between them, 47 characters. The editor's
      // double blank in the middle is reduced to one to match.
      EXPECT_EQ(XxdLines[l].mid(10, 47).toUpper(),
                QString(Lines[l]).replace(QStringLiteral("  "), QStringLiteral(" ")));
    }
  }
}

// Integers are read little-endian: bytes 01 02 become 0x0201. A full line of the C initializer
// ends in a comma and a line break, while a partial one ends bare. Ten bytes of 8-byte items give
// one number, and the last two bytes are left out.
TEST_F(HexClipboardTest, CopyEdgeCases) {
  struct CASE {
    const char* sName;
    int Item;
    QByteArray Bytes; // at BASE
    U8 FailAt;        // offset of a byte whose read fails; 0xFF none
    HEXEDIT_ACTION Action;
    const char* sExpected;
  } aCases[] = {
      {"one byte", 1, QByteArray::fromHex("ab"), 0xFF, HEXEDIT_ACT_COPY_HEX, "AB"},
      {"16-byte line, group of 8", 1, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"), 0xFF,
       HEXEDIT_ACT_COPY_HEX, "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F"},
      {"text with a zero", 1, QByteArray::fromHex("410042"), 0xFF, HEXEDIT_ACT_COPY_TEXT, "A.B"},
      {"text with a failed read", 1, QByteArray::fromHex("414243"), 1, HEXEDIT_ACT_COPY_TEXT,
       "A.C"},
      {"hex with a failed read", 1, QByteArray::fromHex("414243"), 1, HEXEDIT_ACT_COPY_HEX,
       "41 -- 43"},
      {"2-byte C initializer", 2, QByteArray::fromHex("010203040506"), 0xFF,
       HEXEDIT_ACT_COPY_INT_LIST, "0x0201, 0x0403, 0x0605"},
      {"4-byte C initializer, full lines", 4,
       QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"
                           "1112131415161718191a1b1c1d1e1f20"),
       0xFF, HEXEDIT_ACT_COPY_INT_LIST,
       "0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D,\n"
       "0x14131211, 0x18171615, 0x1C1B1A19, 0x201F1E1D,\n"},
      {"8-byte C initializer, remainder dropped", 8, QByteArray::fromHex("0102030405060708090a"),
       0xFF, HEXEDIT_ACT_COPY_INT_LIST, "0x0807060504030201"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    // The reset comes before the bytes and the failed status are put in, so a failure set by one
    // case doesn't reach the next. The failed byte then shows as "." in text and as "--" in hex.
    HEXTEST_HOST& h = HEXTEST_Reset();
    h.Memory.replace(0, c.Bytes.size(), c.Bytes);
    if (c.FailAt != 0xFF) h.Status[c.FailAt] = (char)MEMCACHE_FAILED;
    auto p = _Editor(c.Item);
    p->SelectRange(BASE, (U64)c.Bytes.size());
    _Trigger(*p, c.Action);
    EXPECT_EQ(QString::fromLatin1(c.sExpected), _Clip().Text);
  }
}

// The commands differ when nothing is selected: hex and text leave the clipboard and the log
// untouched without a word, while binary and C initializer each log a warning.
TEST_F(HexClipboardTest, NothingSelectedCopiesNothing) {
  auto p = _Editor(1);
  p->ClearSelection();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  pHost->Logs.clear();
  _Trigger(*p, HEXEDIT_ACT_COPY_HEX);
  _Trigger(*p, HEXEDIT_ACT_COPY_TEXT);
  EXPECT_EQ(QStringLiteral("before"), _Clip().Text);
  EXPECT_TRUE(pHost->Logs.isEmpty());
  _Trigger(*p, HEXEDIT_ACT_COPY_BINARY);
  _Trigger(*p, HEXEDIT_ACT_COPY_INT_LIST);
  const QString Warning = QStringLiteral("2: Copy action could not be performed: no data to copy");
  EXPECT_EQ(QStringList({Warning, Warning}), pHost->Logs);
  // Without bytes per line the walk ends at once.
  p->Form.pTextEditor->setFixedWidth(3 * p->CharWidth);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->GetBytesPerLine() == 0; }, 3000));
  p->SelectRange(BASE, 4);
  EXPECT_EQ(QString(), p->_GetSelectionHexText());
  EXPECT_EQ(QString(), p->_GetSelectionAsciiText());
}

// Text wins over binary when both are present. Text is taken as hex only if the hex column is
// active and the whole text has the hex form; otherwise its characters are written. So "41" in the
// character column writes 34 31, and "414" in the hex column writes 34 31 34.
TEST_F(HexClipboardTest, PasteByContentType) {
  struct CASE {
    const char* sName;
    const char* sText;    // "text/plain"; null: none
    const char* sBinary;  // "application/octet-stream" in hex; null: none
    bool Ascii;           // the character column is active
    const char* sWritten; // the bytes written at BASE + 0x20, in hex; "" nothing
    const char* sWarning; // the warning logged; null: none
  } aCases[] = {
      {"text and binary: the text", "AB", "0102", true, "4142", nullptr},
      {"binary only", nullptr, "0102", false, "0102", nullptr},
      {"hex form in the hex column: its bytes", "41 42\n43", nullptr, false, "414243", nullptr},
      {"hex form in the character column: its characters", "41", nullptr, true, "3431", nullptr},
      {"other text in the hex column: its characters", "4g", nullptr, false, "3467", nullptr},
      {"odd digits are not the hex form", "414", nullptr, false, "343134", nullptr},
      {"other content", nullptr, nullptr, false, "",
       "Cannot paste clipboard contents: unsupported content type"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    HEXTEST_HOST& h = HEXTEST_Reset();
    auto p = _Editor(1);
    auto* pMime = new QMimeData();
    if (c.sText) pMime->setText(QString::fromLatin1(c.sText));
    if (c.sBinary) {
      pMime->setData(QStringLiteral("application/octet-stream"), QByteArray::fromHex(c.sBinary));
    }
    if (!c.sText && !c.sBinary) pMime->setData(QStringLiteral("image/x-test"), "x");
    // The clipboard takes ownership of the mime data, so it isn't deleted here.
    QGuiApplication::clipboard()->setMimeData(pMime);
    p->SetCursor(BASE + 0x20, 0);
    p->AsciiActive = c.Ascii;
    _Trigger(*p, HEXEDIT_ACT_PASTE);
    QByteArray Written;
    for (const HEXTEST_WRITE& w : h.aWrites) {
      // Each write must start where the one before it ended. Only then does the joined data
      // describe the memory, however many writes the paste was split into.
      EXPECT_EQ(BASE + 0x20 + (U64)Written.size(), w.Addr);
      Written += w.Data;
    }
    EXPECT_EQ(QByteArray(c.sWritten), Written.toHex());
    EXPECT_EQ(c.sWarning != nullptr,
              h.Logs.contains(QStringLiteral("2: %1").arg(QLatin1String(c.sWarning))));
  }
}

TEST_F(HexClipboardTest, CopyHexThenPasteWritesTheCopiedBytes) {
  for (int Item : {1, 2, 4, 8}) {
    SCOPED_TRACE(Item);
    HEXTEST_HOST& h = HEXTEST_Reset();
    h.Status[0x14] = (char)MEMCACHE_FAILED; // the "--" group keeps its place, writes nothing
    auto p = _Editor(Item);
    p->SelectRange(BASE + 0x10, 0x18);
    _Trigger(*p, HEXEDIT_ACT_COPY_HEX);
    p->SetCursor(BASE + 0x100, 0);
    p->AsciiActive = 0;
    _Trigger(*p, HEXEDIT_ACT_PASTE);
    // Image holds the pasted bytes and Touched marks which were written, since a zero in Image
    // alone could be either a written zero or a gap. The range checks in the loop are ASSERTs
    // because a write outside the 0x18 bytes would not fit these arrays.
    QByteArray Image(0x18, '\0');
    QByteArray Touched(0x18, '\0');
    for (const HEXTEST_WRITE& w : h.aWrites) {
      ASSERT_GE(w.Addr, BASE + 0x100);
      ASSERT_LE(w.Addr + (U64)w.Data.size(), BASE + 0x118);
      Image.replace((qsizetype)(w.Addr - BASE - 0x100), w.Data.size(), w.Data);
      Touched.replace((qsizetype)(w.Addr - BASE - 0x100), w.Data.size(),
                      QByteArray(w.Data.size(), '\1'));
    }
    for (int k = 0; k < 0x18; ++k) {
      // A failed byte spoils its whole item in the hex text.
      const bool Failed = (k / Item) * Item == 4;
      EXPECT_EQ(!Failed, Touched[k] != 0) << k;
      if (!Failed) {
        EXPECT_EQ(h.Memory[0x10 + k], Image[k]) << k;
      }
    }
  }
}

// From 0xFFFE only two addresses are left up to 0xFFFF, so four characters are cut to "AB" and
// four hex groups to 01 02. Both the character and the hex path must make this cut.
TEST_F(HexClipboardTest, PasteStopsAtTheLastAddress) {
  auto p = _Editor(1);
  _HexShared().AddrWidth = 2;
  _HexShared().MaxAddr = 0xFFFF;
  p->Cursor.Address = 0xFFFE;
  p->AsciiActive = 1;
  QGuiApplication::clipboard()->setText(QStringLiteral("ABCD"));
  _Trigger(*p, HEXEDIT_ACT_PASTE);
  p->AsciiActive = 0;
  QGuiApplication::clipboard()->setText(QStringLiteral("01 02 03 04"));
  _Trigger(*p, HEXEDIT_ACT_PASTE);
  _HexShared().AddrWidth = 4;
  _HexShared().MaxAddr = 0xFFFFFFFF;
  ASSERT_EQ(2u, pHost->aWrites.size());
  EXPECT_EQ(0xFFFEu, pHost->aWrites[0].Addr);
  EXPECT_EQ(QByteArray("AB"), pHost->aWrites[0].Data);
  EXPECT_EQ(QByteArray::fromHex("0102"), pHost->aWrites[1].Data);
}

// Only outer blanks are ignored: "500ms" without its inner blank matches nothing and gives 0, like
// "off". "7 s" follows "1 s" on the same editor, so its 0 also shows that an unknown text doesn't
// keep the previous rate.
TEST_F(HexClipboardTest, RefreshRateTextIgnoresSurroundingBlanks) {
  auto p = _Editor(1);
  const struct {
    const char* sText;
    int Ms;
  } aCases[] = {{"500 ms", 500}, {" 500 ms", 500}, {"2 s  ", 2000}, {"100 ms", 100},
                {"off", 0},      {"1 s", 1000},    {"7 s", 0},      {"500ms", 0}};
  for (const auto& c : aCases) {
    p->SetRefreshRateText(QString::fromLatin1(c.sText));
    EXPECT_EQ(c.Ms, p->Form.pRefreshBox->currentData().toInt()) << c.sText;
  }
}

//
// Files
//

// A host whose reads come back one byte short from ShortFrom on.
U64 _ShortFrom = ~0ull;
// Reads normally but reports one byte fewer once the end of the request lies beyond _ShortFrom; a
// request that ends exactly there is still complete. With ~0ull no request is shortened. The limit
// is a global because a plain function pointer can't carry state.
int _ShortRead(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  const int n = HEXTEST_Callbacks()->pfReadMemory(pReq, pData, pStatus);
  return pReq->Addr + pReq->NumBytes > _ShortFrom ? n - 1 : n;
}
// Stands in for the host's path lookup by replacing $(DIR) with the temporary folder, so the log
// can be checked for the resolved path rather than the typed one.
QString _Resolve(const QString& Path) {
  return QString(Path).replace(QStringLiteral("$(DIR)"), QDir::tempPath());
}

// The marker text keeps a file that can't be opened apart from an empty one, which saving 0 bytes
// must produce.
QByteArray _Read(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_F(HexClipboardTest, SaveWritesTheRangeOrNoFile) {
  static HEX_EDITOR_CALLBACKS s_Host;
  // The table is copied, so replacing the read callback leaves the shared one unchanged for other
  // tests.
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfReadMemory = &_ShortRead;
  auto p = _Editor(1, &s_Host);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("sub/dir/mem.bin"));
  // A range, in missing folders.
  _ShortFrom = ~0ull;
  p->SaveToFile(BASE + 0x10, 0x400, Path);
  EXPECT_EQ(_Mem(*pHost, BASE + 0x10, 0x400), _Read(Path));
  EXPECT_EQ(QStringLiteral("1: Target.SaveMemory (\"%1\", 0x20000010, 0x400);").arg(Path),
            pHost->Logs.last());
  // 0 bytes: an empty file.
  p->SaveToFile(BASE, 0, Path);
  EXPECT_EQ(QByteArray(), _Read(Path));
  EXPECT_EQ(QStringLiteral("1: Target.SaveMemory (\"%1\", 0x20000000, 0x0);").arg(Path),
            pHost->Logs.last());
  // Three chunks, the last one short: the old file stays whole, no temporary is left.
  p->SaveToFile(BASE, 0x100, Path);
  const int Reads = pHost->NumReads;
  // The first two reads end at or before this address and succeed; the third ends at BASE +
  // 0x28000 and comes back one byte short. Data already read must not reach the existing file,
  // which still holds the 0x100 bytes saved just before.
  _ShortFrom = BASE + 0x20000;
  p->SaveToFile(BASE, 0x28000, Path);
  EXPECT_EQ(3, pHost->NumReads - Reads);
  EXPECT_EQ(_Mem(*pHost, BASE, 0x100), _Read(Path));
  EXPECT_EQ(QStringList({QStringLiteral("mem.bin")}),
            QDir(Dir.filePath(QStringLiteral("sub/dir"))).entryList(QDir::Files | QDir::Hidden));
  const QString Short = QStringLiteral("2: failed to save memory data: not all bytes were "
                                       "successfully read from the target");
  EXPECT_EQ(Short, pHost->Logs.last());
  // A size past the last address reads nothing and makes no file.
  _ShortFrom = ~0ull;
  const int Before = pHost->NumReads;
  // BASE + 0xFFFFFFFF lies beyond the last address 0xFFFFFFFF. Save refuses such a range as a
  // whole before its first read, whereas a fill is cut to what fits.
  p->SaveToFile(BASE, 0xFFFFFFFF, Dir.filePath(QStringLiteral("huge.bin")));
  EXPECT_EQ(Before, pHost->NumReads);
  EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("huge.bin"))));
  EXPECT_EQ(Short, pHost->Logs.last());
  // A folder in the way: no file.
  p->SaveToFile(BASE, 4, Dir.filePath(QStringLiteral("sub")));
  EXPECT_EQ(QStringLiteral("2: could not open file for writing"), pHost->Logs.last());
}

TEST_F(HexClipboardTest, LoadWritesAtMostTheFilesBytes) {
  static HEX_EDITOR_CALLBACKS s_Host;
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfResolveFilePath = &_Resolve;
  auto p = _Editor(1, &s_Host);
  // The folder has to be created directly under the temporary path, because $(DIR) resolves to
  // that path and Name adds only the folder's own name and the file.
  QTemporaryDir Dir(QDir::tempPath() + QStringLiteral("/hexload_XXXXXX"));
  const QString Name = QFileInfo(Dir.path()).fileName() + QStringLiteral("/in.bin");
  QByteArray Bytes(300, '\0');
  for (int i = 0; i < Bytes.size(); ++i)
    Bytes[i] = (char)(i * 13 + 5);
  {
    // The inner block closes the file, and so flushes its bytes, before the editor opens it.
    QFile f(Dir.filePath(QStringLiteral("in.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
  }
  const QString Resolved = QDir::tempPath() + QStringLiteral("/") + Name;
  struct CASE {
    U64 Size;
    int Written;
  } aCases[] = {{0x1000, 300}, {300, 300}, {0x10, 0x10}};
  // The count written is the smaller of the requested size and the file's 300 bytes: 0x1000 gives
  // 300, 0x10 gives 16. The log line carries no size.
  for (const CASE& c : aCases) {
    pHost->aWrites.clear();
    p->LoadFromFile(BASE + 0x40, c.Size, QStringLiteral("$(DIR)/") + Name);
    QByteArray Written;
    for (const HEXTEST_WRITE& w : pHost->aWrites)
      Written += w.Data;
    ASSERT_EQ(1u, pHost->aWrites.size());
    EXPECT_EQ(BASE + 0x40, pHost->aWrites[0].Addr);
    EXPECT_EQ(Bytes.left(c.Written), Written);
    EXPECT_EQ(QStringLiteral("1: Target.LoadMemory (\"%1\", 0x20000040);").arg(Resolved),
              pHost->Logs.last());
  }
  // Load then save of the same range gives the file back.
  pHost->aWrites.clear();
  // The host only records writes, so the loop below copies them into its memory by hand; otherwise
  // the save would read the old contents.
  p->LoadFromFile(BASE + 0x40, 0x1000, QStringLiteral("$(DIR)/") + Name);
  for (const HEXTEST_WRITE& w : pHost->aWrites)
    pHost->Memory.replace((qsizetype)(w.Addr - BASE), w.Data.size(), w.Data);
  p->SaveToFile(BASE + 0x40, 300, QStringLiteral("$(DIR)/") + Name + QStringLiteral(".out"));
  EXPECT_EQ(Bytes, _Read(Resolved + QStringLiteral(".out")));
  // A file cut at the last address; a missing file.
  _HexShared().MaxAddr = 0xFFFF;
  _HexShared().AddrWidth = 2;
  pHost->aWrites.clear();
  // From 0xFFF0 to 0xFFFF there is room for 16 bytes, so only the first 16 of the file's 300 are
  // written.
  p->LoadFromFile(0xFFF0, 300, QStringLiteral("$(DIR)/") + Name);
  _HexShared().MaxAddr = 0xFFFFFFFF;
  _HexShared().AddrWidth = 4;
  ASSERT_EQ(1u, pHost->aWrites.size());
  EXPECT_EQ(Bytes.left(16), pHost->aWrites[0].Data);
  pHost->aWrites.clear();
  p->LoadFromFile(BASE, 300, Dir.filePath(QStringLiteral("missing.bin")));
  EXPECT_TRUE(pHost->aWrites.empty());
  EXPECT_EQ(QStringLiteral("2: could not open file for reading"), pHost->Logs.last());
}

// The value's low byte comes first and the pattern is cut off at the size: 5 bytes of 0x1234 are
// 34 12 34 12 34. Width 1 writes only the low byte, AB for 0x1ab, yet logs the value as given. It
// logs FillMemory, while the other widths log FillMemoryEx with the width.
TEST_F(HexClipboardTest, FillWritesThePatternInChunks) {
  struct CASE {
    U64 Size;
    int Width;
    U64 Value;
    const char* sFirst; // the first bytes written, hex
    const char* sLog;
  } aCases[] = {
      {5, 2, 0x1234, "3412341234", "Target.FillMemoryEx (0x20000000, 0x5, 2, 0x1234);"},
      {4, 1, 0x1ab, "abababab", "Target.FillMemory (0x20000000, 0x4, 0x1ab);"},
      {7, 3, 0x563412, "12345612345612", "Target.FillMemoryEx (0x20000000, 0x7, 3, 0x563412);"},
      {9, 8, 0x0807060504030201, "010203040506070801",
       "Target.FillMemoryEx (0x20000000, 0x9, 8, 0x807060504030201);"},
      {0x100, 2, 0xbeef, "efbeefbeefbe", "Target.FillMemoryEx (0x20000000, 0x100, 2, 0xbeef);"},
      {0x30001, 3, 0xccbbaa, "aabbccaabbcc",
       "Target.FillMemoryEx (0x20000000, 0x30001, 3, 0xccbbaa);"},
  };
  auto p = _Editor(1);
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sLog);
    pHost->aWrites.clear();
    p->FillMemory(BASE, c.Size, c.Width, c.Value);
    QByteArray Written;
    for (const HEXTEST_WRITE& w : pHost->aWrites) {
      EXPECT_EQ(BASE + (U64)Written.size(), w.Addr);
      EXPECT_LE(w.Data.size(), (qsizetype)HEXEDIT_FILE_CHUNK);
      Written += w.Data;
    }
    ASSERT_EQ((qsizetype)c.Size, Written.size());
    for (qsizetype k = 0; k < Written.size(); ++k) {
      // k counts from the start of the whole fill, so the pattern must carry on across writes even
      // where a write's length isn't a multiple of the width. Stopping at the first wrong byte
      // keeps a broken fill from reporting up to 0x30001 failures.
      if ((U8)Written[k] != (U8)(c.Value >> (8 * (k % c.Width)))) {
        ADD_FAILURE() << "byte " << k;
        break;
      }
    }
    EXPECT_TRUE(Written.toHex().startsWith(c.sFirst));
    EXPECT_EQ(QStringLiteral("1: ") + QLatin1String(c.sLog), pHost->Logs.last());
  }
  // A size past the last address is cut there; a refused write ends the fill and still logs.
  _HexShared().MaxAddr = 0xFFFF;
  _HexShared().AddrWidth = 2;
  pHost->aWrites.clear();
  p->FillMemory(0xFFF0, 0xFFFFFFFF, 1, 0);
  _HexShared().MaxAddr = 0xFFFFFFFF;
  _HexShared().AddrWidth = 4;
  ASSERT_EQ(1u, pHost->aWrites.size());
  EXPECT_EQ(16, pHost->aWrites[0].Data.size());
  pHost->FailWrites = true;
  pHost->Logs.clear();
  p->FillMemory(BASE, 0x30000, 1, 0);
  // The exact list matters: a single failure line, then the script command, which is logged
  // although the fill did not complete.
  EXPECT_EQ(QStringList({QStringLiteral("2: failed to write target memory"),
                         QStringLiteral("1: Target.FillMemory (0x20000000, 0x30000, 0x0);")}),
            pHost->Logs);
}

} // namespace
