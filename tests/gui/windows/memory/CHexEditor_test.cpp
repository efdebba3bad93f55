// The hex editor's model: settings, formats, the data cache's item values and action states,
// the edit queue, and the host services, through the real host (memhost) where the case is
// about the host and through a recording host where the case is about what the editor sends.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <memory>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/memcache.h"
#include "device/CDeviceDataManager.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "gui/windows/memory/memhost.h"
#include "tests/support/test_prompt.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"

namespace {

// The recording host's Memory starts at this address: its byte 0x20 is what an editor shows at
// BASE + 0x20, so a case that fills Memory[i] sets the target byte BASE + i.
const U64 BASE = 0x20000000;

// Calls of the real host's read entries, counted on the way through.
int _NumHostReads = 0;
// Stands in for the host's asynchronous read entry as _CountedRead does for the blocking one, so a
// count of zero rules out both kinds of read.
int _CountedReadAsync(CHexEditor* pEditor, const HEX_EDITOR_MEM_ACCESS* pReq) {
  ++_NumHostReads;
  return MEMHOST_ReadMemoryAsync(pEditor, pReq);
}
int _CountedRead(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  ++_NumHostReads;
  return MEMHOST_ReadMemory(pReq, pData, pStatus);
}

// The real host's table; without the settings entries when HostSettings is false.
HEX_EDITOR_CALLBACKS _RealHost(bool HostSettings) {
  // The table is copied by value, so replacing entries here leaves the host's own table as it was
  // for the other tests.
  HEX_EDITOR_CALLBACKS c = *MEMHOST_GetCallbacks();
  c.pfReadMemoryAsync = &_CountedReadAsync;
  c.pfReadMemory = &_CountedRead;
  // Both entries go together, so that loading and saving use the same route: the settings file.
  if (!HostSettings) c.pfLoadSettings = nullptr, c.pfSaveSettings = nullptr;
  return c;
}

// Takes the editor over and hands it back shown. The size gives the view some rows, which the
// checks on visible bytes and on cached data need.
std::unique_ptr<CHexEditor> _Show(std::unique_ptr<CHexEditor> p) {
  p->resize(700, 240);
  p->show();
  return p;
}

// The editor has no parent widget, so the returned pointer is its sole owner. Settings are looked
// up under Name, so a case must store them before it calls this.
std::unique_ptr<CHexEditor> _Make(const QString& Name, const HEX_EDITOR_CALLBACKS* pHost) {
  return _Show(std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), Name, pHost));
}

QAction* _Act(CHexEditor& e, HEXEDIT_ACTION Id) {
  return e.Form.apAction[Id];
}

// Writes to the group "AppData"/Name, where an editor of that name finds its settings both through
// the host's LoadSettings and without it.
void _Store(const QString& Name, const QString& Key, const QVariant& Value) {
  AppSettings::SetValue({QStringLiteral("AppData"), Name}, Key, Value);
}

class HexEditorTest : public ::testing::Test {
protected:
  // Runs once for the whole suite. HEXTEST_App comes first because Qt needs its application object
  // before a widget can be made.
  static void SetUpTestSuite() {
    HEXTEST_App();
    APP_SetGuiThread();
    MEMCACHE_Select(4, 0);
  }
  // Clears what outlives a single editor: the recording host, the shared memory cache and the read
  // counter. The edge case loop also calls it by hand before each row.
  void SetUp() override {
    HEXTEST_Reset();
    MEMCACHE_API.InvalidateAll();
    _NumHostReads = 0;
  }
  void TearDown() override {
    // The address space is shared by all editors: every case starts at 32 bits.
    _HexShared().AddrWidth = 4;
    // Width and limit belong together: 4 address bytes go with 0xFFFFFFFF. Changing one alone
    // would leave the next case with a mismatched address space.
    _HexShared().MaxAddr = 0xFFFFFFFF;
  }
};

// One edge case through the real host: settings stored before the editor is made, an action
// after it is shown, and the checks.
struct EDGE_CASE {
  const char* sCase;
  bool HostSettings; // the host's LoadSettings and SaveSettings are in the table
  // Key and value pairs written under the editor's name before it is constructed. An empty list
  // makes the editor start from its defaults.
  std::vector<std::pair<const char*, QVariant>> Stored;
  // May be null when restoring the settings is the whole case; the loop tests it before the call.
  // Check is called without a test, so each row must supply one.
  std::function<void(CHexEditor&)> Act;
  std::function<void(CHexEditor&)> Check;
};

// Eight different bytes, enough for two 4-byte items, so a value read back tells which offset it
// came from.
U8 _abCached[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

TEST_F(HexEditorTest, EdgeCasesThroughTheRealHost) {
  const QVariant Nothing;
  const std::vector<EDGE_CASE> aCases = {
      {"base above MaxAddr: blank view, no read",
       true,
       {{"Base Address", QVariant((qulonglong)0x100000000ull)}},
       nullptr,
       [](CHexEditor& e) {
         // The stored base is one above the 32-bit limit 0xFFFFFFFF. It is kept as the view's
         // address, while the cursor is held at the limit.
         EXPECT_EQ(0x100000000ull, e.Cache.Address);
         EXPECT_EQ(0, _NumHostReads);
         // The view must have room for bytes; otherwise the zero read count would prove nothing.
         EXPECT_GT(e.GetVisibleBytes(), 0u);
         EXPECT_EQ(-1, e.Cache.Status.indexOf((char)MEMCACHE_VALID));
         EXPECT_EQ(0xFFFFFFFFull, e.Cursor.Address);
       }},
      {"nothing stored, LoadSettings: tool bar hidden, no last input",
       true,
       {},
       nullptr,
       [](CHexEditor& e) {
         // isHidden tells whether the bar itself was hidden, whatever the state of the window
         // around it, so it is usable before the window is exposed.
         EXPECT_TRUE(e.Form.pToolBar->isHidden());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_SHOW_TOOLBAR)->isChecked());
         EXPECT_EQ(QString(), e.LastInputText);
         EXPECT_EQ(1, e.BytesPerItem);
       }},
      {"nothing stored, settings file: tool bar shown, last input 0",
       false,
       {},
       nullptr,
       [](CHexEditor& e) {
         EXPECT_FALSE(e.Form.pToolBar->isHidden());
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_SHOW_TOOLBAR)->isChecked());
         EXPECT_EQ(QStringLiteral("0"), e.LastInputText);
       }},
      {"stored, LoadSettings",
       true,
       {{"Base Address", QVariant((qulonglong)BASE)},
        {"Bytes Per Item", 4},
        {"Access Width", 2},
        {"Show Toolbar", true},
        {"Address Box Items", QStringList{"main", "0x100"}},
        {"Last Input Text", QStringLiteral("main")}},
       nullptr,
       [](CHexEditor& e) {
         EXPECT_EQ(BASE, e.Cache.Address);
         EXPECT_EQ(4, e.BytesPerItem);
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_VIEW4)->isChecked());
         EXPECT_EQ(2, e.AccessWidth);
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_ACCESS2)->isChecked());
         // The access widths exclude each other: restoring 2 has to take the check mark off the
         // automatic entry as well.
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_ACCESS_AUTO)->isChecked());
         EXPECT_FALSE(e.Form.pToolBar->isHidden());
         EXPECT_EQ((QStringList{"main", "0x100"}), e.GetAddrBoxItems());
         EXPECT_EQ(QStringLiteral("main"), e.LastInputText);
       }},
      {"stored, settings file",
       false,
       {{"Show Toolbar", false}, {"Last Input Text", QStringLiteral("v_int")}},
       nullptr,
       [](CHexEditor& e) {
         EXPECT_TRUE(e.Form.pToolBar->isHidden());
         EXPECT_EQ(QStringLiteral("v_int"), e.LastInputText);
       }},
      {"values of the wrong type take the defaults",
       false,
       {{"Base Address", QStringLiteral("xyz")},
        {"Bytes Per Item", QStringLiteral("four")},
        {"Show Toolbar", QStringLiteral("maybe")},
        {"Address Box Items", 5},
        {"Last Input Text", QStringList{"a", "b"}}},
       nullptr,
       [](CHexEditor& e) {
         // This row runs without the host's settings entries, so the expected defaults are those
         // of the settings file: tool bar shown and last input "0".
         EXPECT_EQ(0u, e.Cache.Address);
         EXPECT_EQ(1, e.BytesPerItem);
         EXPECT_FALSE(e.Form.pToolBar->isHidden());
         EXPECT_TRUE(e.GetAddrBoxItems().isEmpty());
         EXPECT_EQ(QStringLiteral("0"), e.LastInputText);
       }},
      {"bytes per item 3 restores as 1",
       true,
       {{"Bytes Per Item", 3}},
       nullptr,
       [](CHexEditor& e) {
         EXPECT_EQ(1, e.BytesPerItem);
         EXPECT_EQ(1, e.GetCheckedBytesPerItem());
         // The group size follows from the item size: 1-byte items give 8 here, and 8-byte items
         // give 16 in the round trip test.
         EXPECT_EQ(8, e.GroupSize);
       }},
      {"access width 3 restores as automatic",
       true,
       {{"Access Width", 3}},
       nullptr,
       [](CHexEditor& e) {
         // An access width of 0 stands for automatic.
         EXPECT_EQ(0, e.AccessWidth);
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_ACCESS_AUTO)->isChecked());
       }},
      {"address width 3 counts as 4",
       true,
       {},
       [](CHexEditor& e) { e.SetAddressWidth(3); },
       [](CHexEditor& e) {
         // The width is kept in the state shared by all editors, so this row changes it for the
         // others too until TearDown puts it back. With 4-byte addresses the 8-byte view and
         // access entries are hidden.
         EXPECT_EQ(4u, _HexShared().AddrWidth);
         EXPECT_EQ(0xFFFFFFFFull, _HexShared().MaxAddr);
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_VIEW4)->isVisible());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_VIEW8)->isVisible());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_ACCESS8)->isVisible());
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_ACCESS_AUTO)->isVisible());
       }},
      {"2-byte item half beyond the cache",
       true,
       {},
       [](CHexEditor& e) {
         // The fill has to reach the end of the view. With fewer bytes the last one would be
         // unread, and the 1-byte check below would fail.
         const QByteArray Fill(2000, '\x5A');
         CDeviceDataManager::GetInstance()->WriteMemToCache(BASE, 2000, (const U8*)Fill.data());
         e.MoveView(BASE, false);
       },
       [](CHexEditor& e) {
         // The last cached byte is first shown to be valid on its own. The 2-byte item at the same
         // address then fails because its second byte lies past Cache.Size, not because a byte is
         // unread; its value is 0, not half an item.
         const U64 Last = e.Cache.Address + e.Cache.Size - 1;
         bool Valid = true;
         EXPECT_EQ(0x5Au, e.GetItemValue(Last, 1, &Valid));
         EXPECT_TRUE(Valid);
         EXPECT_EQ(0u, e.GetItemValue(Last, 2, &Valid));
         EXPECT_FALSE(Valid);
       }},
      {"PushHistory twice with one address leaves one entry",
       true,
       {},
       [](CHexEditor& e) {
         // A second entry for the same address would make one Go Back step that leads nowhere.
         e.PushHistory(0x10);
         e.PushHistory(0x10);
       },
       [](CHexEditor& e) {
         EXPECT_EQ(std::vector<U64>{0x10}, e.History);
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_GO_BACK)->isEnabled());
       }},
      {"cached item: Copy and Show actions on",
       true,
       {},
       [](CHexEditor& e) {
         // The bytes must be in the shared cache before MoveView, which fills the editor's own
         // copy and updates the actions for the item under the cursor.
         CDeviceDataManager::GetInstance()->WriteMemToCache(BASE, 8, _abCached);
         e.SetBytesPerItem(4);
         e.MoveView(BASE, false);
       },
       [](CHexEditor& e) {
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_COPY)->isEnabled());
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_SHOW_DATA)->isVisible());
         EXPECT_TRUE(_Act(e, HEXEDIT_ACT_SHOW_DASM)->isVisible());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_SHOW_SRC)->isVisible()); // no program: no source
         // MoveView was called with false, which keeps the move out of the history, so there is
         // nothing to go back to.
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_GO_BACK)->isEnabled());
       }},
      {"uncached item: Copy and Show actions off",
       true,
       {},
       [](CHexEditor& e) { e.MoveView(BASE + 0x1000, false); },
       [](CHexEditor& e) {
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_COPY)->isEnabled());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_SHOW_DATA)->isVisible());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_SHOW_DASM)->isVisible());
       }},
      {"pending item: Copy and Show actions off",
       true,
       {},
       [](CHexEditor& e) {
         // Marks all four bytes of the item that the 4-byte view shows at BASE.
         MEMCACHE_API.FillState(nullptr, BASE, 4, MEMCACHE_READ_PENDING);
         e.SetBytesPerItem(4);
         e.MoveView(BASE, false);
       },
       [](CHexEditor& e) {
         // Makes sure that the item is still pending when the actions are checked, and has not
         // meanwhile turned into a failed one.
         EXPECT_EQ(MEMCACHE_READ_PENDING, (U8)e.Cache.Status[0]);
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_COPY)->isEnabled());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_SHOW_DATA)->isVisible());
       }},
      {"failed item: Copy and Show actions off",
       true,
       {},
       [](CHexEditor& e) {
         CDeviceDataManager::GetInstance()->WriteMemToCache(BASE, 8, _abCached);
         // Must follow the write, which marks its bytes as valid. One failed byte at offset 3 is
         // enough to invalidate the 4-byte item, while the 2-byte item at BASE covers offsets 0
         // and 1 and stays valid.
         MEMCACHE_API.FillState(nullptr, BASE + 3, 1, MEMCACHE_FAILED);
         e.SetBytesPerItem(4);
         e.MoveView(BASE, false);
       },
       [](CHexEditor& e) {
         EXPECT_EQ(MEMCACHE_FAILED, (U8)e.Cache.Status[3]);
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_COPY)->isEnabled());
         EXPECT_FALSE(_Act(e, HEXEDIT_ACT_SHOW_DASM)->isVisible());
         bool Valid = true;
         e.GetItemValue(BASE, 2, &Valid); // the first two bytes were read
         EXPECT_TRUE(Valid);
       }},
  };
  int n = 0;
  for (const EDGE_CASE& c : aCases) {
    SCOPED_TRACE(c.sCase);
    // The test framework calls SetUp once for the whole test, so each row has to call it again to
    // start with an empty cache and a zero read count.
    SetUp();
    // Each row gets a name of its own: EdgeEditor0, EdgeEditor1 and so on. With a shared name, the
    // rows that expect nothing stored would find the settings of an earlier row.
    const QString Name = QStringLiteral("EdgeEditor%1").arg(n++);
    for (const auto& [sKey, Value] : c.Stored)
      _Store(Name, QString::fromLatin1(sKey), Value);
    // Declared before the editor, so it is destroyed after it and the table still exists while the
    // editor's destructor runs.
    const HEX_EDITOR_CALLBACKS Host = _RealHost(c.HostSettings);
    auto p = _Make(Name, &Host);
    if (c.Act) c.Act(*p);
    c.Check(*p);
    // Restores the 32-bit address space for the next row, as the framework's own TearDown comes
    // only after the last one.
    TearDown();
  }
}

TEST_F(HexEditorTest, SettingsRoundTripThroughTheHost) {
  for (bool HostSettings : {true, false}) {
    SCOPED_TRACE(HostSettings ? "host" : "settings file");
    // The flag becomes a digit, giving RoundTrip1 and RoundTrip0, so the second pass cannot pass
    // on values that the first one saved.
    const QString Name = QStringLiteral("RoundTrip%1").arg(HostSettings);
    const HEX_EDITOR_CALLBACKS Host = _RealHost(HostSettings);
    {
      auto p = _Make(Name, &Host);
      p->MoveView(BASE + 0x40, true);
      p->SetBytesPerItem(8);
      p->SetAccessWidth(4);
      p->SetToolbarVisible(false);
      p->SetAddrBoxItems({"v_int"});
      // The editor is destroyed at the end of this block, so all values set here must be saved by
      // then. The second editor of the same name can get them only from the stored settings.
      p->LastInputText = QStringLiteral("v_ullong");
    }
    auto p = _Make(Name, &Host);
    EXPECT_EQ(BASE + 0x40, p->Cache.Address);
    EXPECT_EQ(8, p->BytesPerItem);
    EXPECT_EQ(16, p->GroupSize);
    EXPECT_EQ(4, p->AccessWidth);
    EXPECT_TRUE(p->Form.pToolBar->isHidden());
    EXPECT_EQ(QStringList{"v_int"}, p->GetAddrBoxItems());
    EXPECT_EQ(QStringLiteral("v_ullong"), p->LastInputText);
  }
}

// The records belong to the editor: the 101st editor takes the first one's number but none of
// its state.
TEST_F(HexEditorTest, HundredAndFirstEditorKeepsTheFirstOnesState) {
  HEXTEST_HOST& Host = HEXTEST_Reset();
  auto First = _Make(QStringLiteral("First"), HEXTEST_Callbacks());
  First->MoveView(BASE + 0x20, false);
  First->SetCursor(BASE + 0x23, 1);
  First->SelectRange(BASE + 0x24, 5);
  // These copies keep their contents even if the editor later writes to its own arrays, so they
  // serve as the reference for the comparison below.
  const QByteArray Data = First->Cache.Data, Status = First->Cache.Status;
  ASSERT_GT(Data.size(), 0);
  // Shows that the first editor holds real target bytes. Comparing two empty or unread caches at
  // the end would prove nothing.
  ASSERT_EQ(Host.Memory.mid(0x20, 4), Data.left(4));
  std::vector<std::unique_ptr<CHexEditor>> aOthers;
  // All editors stay alive in the vector, so no number is given back. Together with First there is
  // one editor more than there are numbers, and the last one must share First's.
  for (int i = 0; i < (int)HEXEDIT_NUM_INSTANCES; ++i) {
    aOthers.push_back(std::make_unique<CHexEditor>(
        nullptr, Qt::WindowFlags(), QStringLiteral("Other%1").arg(i), HEXTEST_Callbacks()));
  }
  CHexEditor& Last = *aOthers.back();
  EXPECT_EQ(First->InstanceNo, Last.InstanceNo);
  Last.show();
  // View, cursor and selection are each changed in the last editor. State kept per number instead
  // of per editor would show up in First below.
  Last.MoveView(0x40, false);
  Last.SetCursor(0x41, 0);
  Last.ClearSelection();
  EXPECT_EQ(BASE + 0x20, First->Cache.Address);
  EXPECT_EQ(Data, First->Cache.Data);
  EXPECT_EQ(Status, First->Cache.Status);
  EXPECT_EQ(BASE + 0x23, First->Cursor.Address);
  EXPECT_EQ(1, First->Cursor.Digit);
  EXPECT_EQ(BASE + 0x24, First->Selection.Anchor);
  EXPECT_EQ(5u, First->Selection.Length);
}

// Edits typed just before the window closes reach the target; a write the target refuses is
// logged.
TEST_F(HexEditorTest, PendingEditsAreWrittenWhenTheEditorIsDestroyed) {
  for (bool Fail : {false, true}) {
    SCOPED_TRACE(Fail ? "target refuses" : "target takes it");
    HEXTEST_HOST& Host = HEXTEST_Reset();
    Host.FailWrites = Fail;
    auto p = _Make(QStringLiteral("Closing"), HEXTEST_Callbacks());
    p->MoveView(BASE, false);
    p->QueueEdit(BASE + 1, QByteArray("\xAB", 1));
    p->QueueEdit(BASE + 2, QByteArray("\xCD", 1));
    // No event loop has run since the edits were queued, so the timed write cannot have happened
    // yet. The write has to come from the destruction itself.
    p.reset();
    if (Fail) {
      EXPECT_TRUE(Host.aWrites.empty());
      // The two adjacent edits are joined before writing, so a refusal gives one message and not
      // one per edit.
      EXPECT_EQ(QStringList{"2: failed to write target memory"}, Host.Logs);
    } else {
      ASSERT_EQ(1u, Host.aWrites.size());
      EXPECT_EQ(BASE + 1, Host.aWrites[0].Addr);
      EXPECT_EQ(QByteArray("\xAB\xCD", 2), Host.aWrites[0].Data);
      EXPECT_TRUE(Host.Logs.isEmpty());
    }
  }
}

TEST_F(HexEditorTest, EditQueueCoalescesAfterThePause) {
  struct EDIT {
    U64 Offset;
    // Converted as a null-terminated string, so an edit in this table cannot contain a zero byte.
    const char* sBytes;
  };
  const struct {
    const char* sCase;
    std::vector<EDIT> aEdits;
    // Listed by ascending address, not in the order of typing: in the gap case 0x102 is queued
    // first, yet the write to 0x100 is expected first.
    std::vector<HEXTEST_WRITE> aExpected;
  } aCases[] = {
      {"adjacent bytes: one write",
       {{0x100, "\x01"}, {0x101, "\x02"}},
       {{BASE + 0x100, QByteArray("\x01\x02", 2)}}},
      {"a gap: two writes",
       {{0x102, "\x03"}, {0x100, "\x01"}},
       {{BASE + 0x100, QByteArray("\x01", 1)}, {BASE + 0x102, QByteArray("\x03", 1)}}},
      {"the same byte twice: the later value once",
       {{0x100, "\x01"}, {0x100, "\x09"}},
       {{BASE + 0x100, QByteArray("\x09", 1)}}},
      {"overlapping blocks: later bytes win",
       {{0x100, "\x01\x02\x03"}, {0x101, "\x0A"}},
       {{BASE + 0x100, QByteArray("\x01\x0A\x03", 3)}}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_HOST& Host = HEXTEST_Reset();
    auto p = _Make(QStringLiteral("Queue"), HEXTEST_Callbacks());
    p->MoveView(BASE + 0x100, false);
    for (const EDIT& e : c.aEdits) {
      p->QueueEdit(BASE + e.Offset, QByteArray(e.sBytes));
      // The mark must be there as soon as the edit is queued, before anything is written. A
      // missing entry would read as 0.
      EXPECT_EQ(1, p->ChangeMarks.value(BASE + e.Offset));
    }
    // Queueing alone must not write: the edits wait for the pause, which cannot end before the
    // event loop runs below.
    EXPECT_TRUE(Host.aWrites.empty());
    // The view shows an edit at once. It starts at offset 0x100, so the edit at 0x101 is at index
    // 1. The last edit is checked because later bytes win: in the overlap case index 1 holds 0x0A,
    // not 0x02.
    EXPECT_EQ((U8)c.aEdits.back().sBytes[0],
              (U8)p->Cache.Data[(qsizetype)(c.aEdits.back().Offset - 0x100)]);
    // Waiting runs the event loop, which lets the pause end. It returns at the first write, so the
    // size check that follows also requires all blocks of the queue to be written in one go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Host.aWrites.empty(); }, 3000));
    ASSERT_EQ(c.aExpected.size(), Host.aWrites.size());
    for (size_t i = 0; i < c.aExpected.size(); ++i) {
      EXPECT_EQ(c.aExpected[i].Addr, Host.aWrites[i].Addr);
      EXPECT_EQ(c.aExpected[i].Data, Host.aWrites[i].Data);
    }
    EXPECT_TRUE(p->PendingEdits.isEmpty());
  }
}

TEST_F(HexEditorTest, RequestsAndMergesStayInBounds) {
  HEXTEST_HOST& Host = HEXTEST_Reset();
  auto p = _Make(QStringLiteral("Bounds"), HEXTEST_Callbacks());
  // A zone name of 127 characters reaches the host cut to 63.
  memset(p->acMemZone, 'z', sizeof(p->acMemZone) - 1);
  p->MoveView(BASE, false);
  // strlen needs a terminator to stop at, so this checks that the shortened name is terminated as
  // well as its length.
  EXPECT_EQ(63u, strlen(Host.LastRead.acMemZone));
  // A view far taller than the page buffers reads no more than they hold.
  p->resize(700, 40000);
  p->Relayout();
  EXPECT_LE(p->GetVisibleBytes(), (U32)HEXEDIT_PAGE_SIZE);
  EXPECT_LE(Host.LastRead.NumBytes, (U64)HEXEDIT_PAGE_SIZE);
  // An oversized merge changes nothing; an empty write fails with the warning.
  const QByteArray Before = p->Cache.Data;
  // Only 16 bytes stand behind the length of 0x80000000 passed below, so the merge must refuse
  // before it touches the data. That length is also one more than a signed 32-bit integer can
  // hold.
  const QByteArray Big(16, '\x77');
  p->MergeData(BASE, 0x80000000ull, (const U8*)Big.data(), (const U8*)Big.data());
  EXPECT_EQ(Before, p->Cache.Data);
  EXPECT_EQ(-1, p->WriteMem(BASE, 0, (const U8*)Big.data()));
  EXPECT_EQ(QStringList{"2: failed to write target memory"}, Host.Logs);
}

TEST_F(HexEditorTest, AddressTextWithoutParseAddressIsHex) {
  HEXTEST_Reset();
  auto p = _Make(QStringLiteral("Parse"), HEXTEST_Callbacks());
  // The number may have a prefix in either case, or none, and blanks around it. Sixteen digits F
  // are the largest value that fits; the row with seventeen digits must fail and not be cut to 64
  // bits. "main" fails since it is not a hex number.
  const struct {
    const char* sText;
    int Result;
    U64 Addr;
  } aCases[] = {{"0x1F", 0, 0x1F},
                {"1f", 0, 0x1F},
                {" 0X20000000 ", 0, 0x20000000},
                {"", -1, 0},
                {"zz", -1, 0},
                {"main", -1, 0},
                {"0x12345678123456789", -1, 0},
                {"FFFFFFFFFFFFFFFF", 0, ~0ull}};
  for (const auto& c : aCases) {
    U64 Addr = 0;
    // Starts at a value other than 0, so the check below notices a parser that leaves the size
    // unset. Both outputs are compared only after success.
    U32 Size = 7;
    EXPECT_EQ(c.Result, p->_ParseAddress(QString::fromLatin1(c.sText), &Addr, &Size)) << c.sText;
    if (c.Result == 0) {
      EXPECT_EQ(c.Addr, Addr) << c.sText;
      EXPECT_EQ(0u, Size) << c.sText;
    }
  }
}

TEST_F(HexEditorTest, OpenFileForWriteMakesOnlyTheFoldersOfThePath) {
  HEXTEST_Reset();
  auto p = _Make(QStringLiteral("Files"), HEXTEST_Callbacks());
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // Neither a nor a/b exists yet, so opening the file has to create both.
  QFile File(Dir.filePath(QStringLiteral("a/b/out.bin")));
  EXPECT_TRUE(p->_OpenFileForWrite(File));
  File.close();
  EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("a/b"))).isDir());
  EXPECT_TRUE(QFileInfo(Dir.filePath(QStringLiteral("a/b/out.bin"))).isFile());
  // The top folder must hold nothing but "a": a folder or file made at the wrong level would
  // appear here.
  EXPECT_EQ(QStringList{"a"}, QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
  // A folder on the path that is a file cannot be made.
  QFile Blocked(Dir.filePath(QStringLiteral("a/b/out.bin/x.bin")));
  // Relies on the first half of the test, which left out.bin behind as a file.
  EXPECT_FALSE(p->_OpenFileForWrite(Blocked));
}

TEST_F(HexEditorTest, ItemValuesFollowTheByteOrder) {
  HEXTEST_HOST& Host = HEXTEST_Reset();
  // Byte i holds i + 1, so a value spells out the order of its bytes. Memory is filled before
  // MoveView, which reads it into the editor's cache.
  for (int i = 0; i < 8; ++i)
    Host.Memory[i] = (char)(i + 1);
  auto p = _Make(QStringLiteral("Order"), HEXTEST_Callbacks());
  p->MoveView(BASE, false);
  // With the bytes 01 02 at BASE, a 2-byte item is 0x0201 in little endian and 0x0102 in big
  // endian. Width 3 is no item size: it gives 0, yet Valid stays true because the bytes themselves
  // were read.
  const struct {
    int Width;
    U64 Little, Big;
  } aCases[] = {{1, 0x01, 0x01},
                {2, 0x0201, 0x0102},
                {4, 0x04030201, 0x01020304},
                {8, 0x0807060504030201ull, 0x0102030405060708ull},
                {3, 0, 0}};
  for (const auto& c : aCases) {
    bool Valid = false;
    p->BigEndian = 0;
    EXPECT_EQ(c.Little, p->GetItemValue(BASE, c.Width, &Valid)) << c.Width;
    EXPECT_TRUE(Valid) << c.Width;
    // The byte order can change without a new read: it is applied when a value is fetched, and the
    // cache keeps the bytes in target order.
    p->BigEndian = 1;
    EXPECT_EQ(c.Big, p->GetItemValue(BASE, c.Width, &Valid)) << c.Width;
  }
}

TEST_F(HexEditorTest, ShowActionsAndGoBack) {
  HEXTEST_HOST& Host = HEXTEST_Reset();
  // The first item points at 0x20000010; the next item holds an address with source.
  const U8 abPtr[] = {0x10, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x08};
  // Read as little-endian 4-byte items, these bytes are 0x20000010 at BASE and 0x08000100 at BASE
  // + 4.
  memcpy(Host.Memory.data(), abPtr, sizeof(abPtr));
  auto p = _Make(QStringLiteral("Show"), HEXTEST_Callbacks());
  p->SetBytesPerItem(4);
  p->MoveView(BASE, false);
  // BASE + 6 lies inside the second item, which covers BASE + 4 to BASE + 7. The actions use the
  // value of the whole item, not the byte under the cursor.
  p->SetCursor(BASE + 6, 0);
  EXPECT_TRUE(_Act(*p, HEXEDIT_ACT_SHOW_SRC)->isVisible());
  p->SetCursor(BASE + 2, 0);
  EXPECT_FALSE(_Act(*p, HEXEDIT_ACT_SHOW_SRC)->isVisible());
  // Takes the item's value as the address to show, so the view moves to 0x20000010 and the address
  // it left goes into the history.
  _Act(*p, HEXEDIT_ACT_SHOW_DATA)->trigger();
  EXPECT_EQ(BASE + 0x10, p->Cache.Address);
  EXPECT_EQ(std::vector<U64>{BASE}, p->History);
  EXPECT_TRUE(_Act(*p, HEXEDIT_ACT_GO_BACK)->isEnabled());
  // Going back removes the entry it uses and adds none, so the history is empty again and the
  // action switches off.
  _Act(*p, HEXEDIT_ACT_GO_BACK)->trigger();
  EXPECT_EQ(BASE, p->Cache.Address);
  EXPECT_TRUE(p->History.empty());
  EXPECT_FALSE(_Act(*p, HEXEDIT_ACT_GO_BACK)->isEnabled());
  // A disabled editor ignores its actions.
  p->SetEnabled(false);
  EXPECT_FALSE(p->IsEditorEnabled());
  _Act(*p, HEXEDIT_ACT_SHOW_DATA)->trigger();
  // Were the action still carried out, the view would now be at BASE + 0x10.
  EXPECT_EQ(BASE, p->Cache.Address);
}

// The host's services that need no target.
std::vector<QString> _aConsole;
// The console takes a plain function pointer with no context, so the lines are gathered in a
// variable at file level.
void _OnConsole(const QString& Text, I32) {
  _aConsole.push_back(Text);
}

// An existing file is overwritten only on Yes: No answers 0, Escape -1, as the save command
// reads them; the question names the file, not its folder.
TEST_F(HexEditorTest, HostAsksBeforeOverwritingThroughThePrompt) {
  QTemporaryDir Tmp;
  ASSERT_TRUE(Tmp.isValid());
  const QString Path = Tmp.path() + QStringLiteral("/dump.bin");
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.close();
  CPromptAnswerer Answerer;
  const struct {
    PROMPT_ANSWER Answer;
    int Expected;
  } aRows[] = {{PROMPT_Click(QMessageBox::Yes), 1},
               {PROMPT_Click(QMessageBox::No), 0},
               {PROMPT_Escape(), -1}};
  for (const auto& Row : aRows) {
    // The answer has to be queued first, since the call below does not return until its prompt is
    // closed.
    Answerer.Push(Row.Answer);
    EXPECT_EQ(Row.Expected, MEMHOST_ConfirmOverwrite(Path));
    EXPECT_EQ(QStringLiteral("Confirm Overwrite"), Answerer.Last().Title.trimmed());
    EXPECT_TRUE(Answerer.Last().Text.startsWith(QStringLiteral("dump.bin already exists.")))
        << Answerer.Last().Text.toStdString();
  }
  EXPECT_EQ(0, Answerer.Unexpected());
}

TEST_F(HexEditorTest, HostServicesWithoutATarget) {
  // The second argument is the address width in bytes, with two digits to a byte: 4 pads to 8
  // digits, 8 to 16, and 0 leaves the number unpadded.
  EXPECT_EQ(QStringLiteral("0x00001234"), MEMHOST_FormatAddress(0x1234, 4));
  EXPECT_EQ(QStringLiteral("0x00000000FFFF0000"), MEMHOST_FormatAddress(0xFFFF0000, 8));
  EXPECT_EQ(QStringLiteral("0xABC"), MEMHOST_FormatAddress(0xABC, 0));
  U64 Addr = 0;
  U32 Size = 0;
  EXPECT_EQ(-1, MEMHOST_ParseAddress(QStringLiteral("(("), &Addr, &Size));
  // Filled with x beforehand, so the empty string expected below proves that the terminator was
  // written even with no names to return.
  char acBuf[8] = "xxxxxxx";
  EXPECT_EQ(0, MEMHOST_GetMemZoneNames(acBuf, sizeof(acBuf))); // no device, no zones
  EXPECT_STREQ("", acBuf);
  // A file that does not exist needs no question: the result is 1 at once, and no prompt answerer
  // is set up here.
  EXPECT_EQ(1, MEMHOST_ConfirmOverwrite(QStringLiteral("/nonexistent/file.bin")));
  CONSOLE_SetAddTextFunc(&_OnConsole);
  _aConsole.clear();
  MEMHOST_ShowSource(0x08000100);
  MEMHOST_ShowDisassembly(0x08000100);
  // Detached before the checks, so later console output no longer reaches this test's list.
  CONSOLE_SetAddTextFunc(nullptr);
  const QString All = QStringList(QList<QString>(_aConsole.begin(), _aConsole.end())).join('\n');
  EXPECT_TRUE(All.contains(QStringLiteral("Show.Source: not available"))) << All.toStdString();
  EXPECT_TRUE(All.contains(QStringLiteral("Show.Disassembly: not available"))) << All.toStdString();
}

} // namespace

// On a real window (run under Xvfb with xcb as well): the tool bar follows "Show Toolbar" and
// its action; the Copy action and the Go Back tool button follow the item under the cursor and
// the history after MoveView and a read.
TEST(HexEditorScreen, ToolBarAndActionStatesOnTheRealWindow) {
  // This test does not use the fixture, so it repeats the setup itself.
  HEXTEST_App();
  APP_SetGuiThread();
  MEMCACHE_Select(4, 0);
  MEMCACHE_API.InvalidateAll();
  const QString Name = QStringLiteral("ScreenEditor");
  _Store(Name, QStringLiteral("Show Toolbar"), false);
  const HEX_EDITOR_CALLBACKS Host = _RealHost(true);
  auto p = _Make(Name, &Host);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  EXPECT_FALSE(p->Form.pToolBar->isVisible());
  _Act(*p, HEXEDIT_ACT_SHOW_TOOLBAR)->trigger();
  EXPECT_TRUE(p->Form.pToolBar->isVisible());
  EXPECT_TRUE(_Act(*p, HEXEDIT_ACT_SHOW_TOOLBAR)->isChecked());
  // The tool bar makes the button for an action itself, so it has to be looked up. The cast gives
  // null for any other kind of widget, and the assertion then stops the test before the pointer is
  // used.
  auto* pGoBack =
      qobject_cast<QToolButton*>(p->Form.pToolBar->widgetForAction(_Act(*p, HEXEDIT_ACT_GO_BACK)));
  ASSERT_NE(nullptr, pGoBack);
  EXPECT_FALSE(pGoBack->isEnabled());
  EXPECT_FALSE(_Act(*p, HEXEDIT_ACT_COPY)->isEnabled());

  CDeviceDataManager::GetInstance()->WriteMemToCache(BASE, 8, _abCached);
  // Passing true records the address being left, which is 0, so Go Back becomes available.
  p->MoveView(BASE, true);
  EXPECT_TRUE(pGoBack->isEnabled());
  EXPECT_TRUE(_Act(*p, HEXEDIT_ACT_COPY)->isEnabled());
  EXPECT_EQ(0x11, (U8)p->Cache.Data[0]);
  // Lets pending layout and paint events run, so the picture shows the state after the move.
  QCoreApplication::processEvents();
  const QImage Shot = p->grab().toImage();
  const QString Dir = QStringLiteral(TAVIO_SCREENSHOT_DIR);
  // The offscreen and the X server runs may run at once: each keeps its own pictures.
  const QString Platform = QGuiApplication::platformName();
  // Saving a picture does not create folders, so the folder must exist first.
  QDir().mkpath(Dir);
  EXPECT_TRUE(Shot.save(Dir + QStringLiteral("/HexEditorScreen_ToolBar_%1.png").arg(Platform)));
  // The tool bar occupies the top of the window and its Go Back button lies inside it.
  const QRect Bar = p->Form.pToolBar->geometry();
  EXPECT_GT(Bar.height(), 0);
  EXPECT_TRUE(Shot.rect().contains(Bar));
  // The bar's geometry is in window coordinates, so the button's corner is mapped to the window
  // before the two are compared.
  EXPECT_TRUE(Bar.contains(pGoBack->mapTo(p.get(), QPoint(0, 0))));

  // The history now holds 0 and BASE. The first click below returns to BASE, whose bytes are still
  // cached, so Copy comes back on; the second returns to 0 and empties the history.
  p->MoveView(BASE + 0x10000, true); // nothing cached there
  EXPECT_FALSE(_Act(*p, HEXEDIT_ACT_COPY)->isEnabled());
  QTest::mouseClick(pGoBack, Qt::LeftButton);
  EXPECT_EQ(BASE, p->Cache.Address);
  EXPECT_TRUE(_Act(*p, HEXEDIT_ACT_COPY)->isEnabled());
  QTest::mouseClick(pGoBack, Qt::LeftButton);
  EXPECT_EQ(0u, p->Cache.Address);
  EXPECT_FALSE(pGoBack->isEnabled());

  _Act(*p, HEXEDIT_ACT_SHOW_TOOLBAR)->trigger();
  EXPECT_FALSE(p->Form.pToolBar->isVisible());
  EXPECT_TRUE(p->grab().toImage().save(
      Dir + QStringLiteral("/HexEditorScreen_NoToolBar_%1.png").arg(Platform)));
}
