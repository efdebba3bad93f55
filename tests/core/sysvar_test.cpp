// The system variables: the table, lookup, the value types and their texts, the store and
// its resets, and reads from other threads.
#include "core/sysvar.h"
#include "core/sysvar_priv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/const.h"

namespace {

// A stand-in for the device's configuration parameters 6, 10 and 11.
I32 _aDevParam[3] = {};

// The store receives the addresses of the three parameters, not their values, so ids 21, 22 and 23
// read and write _aDevParam itself. The array has static storage and therefore stays valid for as
// long as a binding can last.
void _BindToDevParams(void* apLoc[3]) {
  for (int i = 0; i < 3; i++)
    apLoc[i] = &_aDevParam[i];
}

// Each test starts from a reset store whose ids 21..23 live in _aDevParam.
class SysvarTest : public ::testing::Test {
protected:
  // The bind function has to be in place before SYSVAR_Reset, because the reset is the step that
  // calls it. The parameters are zeroed by hand since a reset leaves bound values as they are:
  // without this, a speed set by one test would show up in the next.
  void SetUp() override {
    _aDevParam[0] = 0;
    _aDevParam[1] = _aDevParam[2] = 0;
    SYSVAR_SetBindFunc(&_BindToDevParams);
    SYSVAR_Reset();
  }
  // The bind function goes first, because a reset that still found it would bind ids 21..23 again
  // right after SYSVAR_Unbind. The store outlives the fixture, so this order also leaves it at its
  // defaults, without pointers into _aDevParam, for tests that do not use this class.
  void TearDown() override {
    SYSVAR_SetBindFunc(nullptr);
    SYSVAR_Unbind();
    SYSVAR_Reset();
  }
};

const SYSVAR* Var(I32 Id) {
  return SYSVAR_GetEntry(Id);
}

// Loads the current value widened to 64 bits. EXPECT is used because the ASSERT macros need a
// function that returns void. A failed load is therefore reported with the id and the test goes
// on, so the id must belong to a number variable that has a location.
I64 Value(I32 Id) {
  I64 v = 0;
  EXPECT_TRUE(SYSVAR_LoadValue(Var(Id), &v)) << Id;
  return v;
}

std::string Text(const QString& s) {
  return s.toStdString();
}

// The GUI thread sets status variables while device threads read them: each reader sees the
// values in the order they were set, whole, and the last one in the end.
TEST(SysvarThreadTest, ThreadsReadWhileOneSets) {
  // The values need more than 32 bits on purpose. A store that kept only the low half would turn
  // 2^40 into 0 and kLast into 20000, and both lie below kFirst, so the readers would notice.
  const I64 kFirst = (I64)1 << 40;  // no default has this value ...
  const I64 kLast = kFirst + 20000; // ... or one up to this
  const SYSVAR_ID aId[] = {VAR_CONNECTED, VAR_BREAK_AT_THIS_PC, PREF_HEX_BLOCK_SEPARATOR};
  // This test has no fixture, so it resets the store itself. The reset comes before the readers
  // start, which makes the default the only value they can see before the first set.
  SYSVAR_Reset();
  std::atomic<bool> Done{false};
  // The readers only count what is wrong, and a single EXPECT after the joins reports the sum. The
  // counter is atomic because three threads add to it.
  std::atomic<int> Bad{0};
  std::vector<std::thread> aReader;
  for (int t = 0; t < 3; t++) {
    // The lambda holds references to locals of the test, so the threads must be joined before the
    // test body ends.
    aReader.emplace_back([&] {
      I64 aSeen[3] = {}; // latest value set that this reader saw, 0 before the first
      // The condition is tested at the end so that a reader which gets to run only after Done was
      // set still checks one round.
      do {
        for (int i = 0; i < 3; i++) {
          I64 v = SYSVAR_GetInt(aId[i]);
          // Seeing the default is fine until a set value has been seen. After that it would mean
          // the variable went back, so a nonzero aSeen counts as an error.
          if (v == SYSVAR_GetDefault(aId[i])) {
            Bad += aSeen[i] != 0 ? 1 : 0;
          } else {
            // Also catches a value put together from two halves. With the old default of all ones,
            // a new high half and an old low half give 0x100FFFFFFFF, above kLast, while an old
            // high half gives a negative number, below kFirst. Reading the same value twice is
            // allowed, since a reader may be faster than the writer.
            Bad += v < kFirst || v > kLast || v < aSeen[i] ? 1 : 0;
            aSeen[i] = v;
          }
        }
      } while (!Done.load());
    });
  }
  // There is one writer and it counts upwards, 20001 values for each variable. The readers' test
  // for order depends on that. It compares a variable only with its own past, so nothing is
  // claimed about the order between two variables.
  for (I64 v = kFirst; v <= kLast; v++) {
    for (SYSVAR_ID Id : aId)
      SYSVAR_SetInt(Id, v);
  }
  // Set only after the last value is stored. Without it the joins would wait forever. A reader may
  // leave before it has seen kLast, which is why the main thread reads the final values itself.
  Done = true;
  for (std::thread& t : aReader)
    t.join();
  EXPECT_EQ(Bad.load(), 0);
  for (SYSVAR_ID Id : aId)
    EXPECT_EQ(SYSVAR_GetInt(Id), kLast) << SYSVAR_GetName(Id);
  // Clears the large values so that they do not reach later tests. The 64-bit default reads back
  // as all ones, which is -1 as an I64.
  SYSVAR_Reset();
  EXPECT_EQ(SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC), (I64)0xFFFFFFFFFFFFFFFFull);
}

// Types, flags and value sets of the whole table, and the by-id helpers at and beyond its
// ends.
TEST_F(SysvarTest, TableColumns) {
  // These sets repeat the table's type and flag columns as plain numbers, so a variable that is
  // moved or inserted shows up as a mismatch. An id in none of the type sets is expected to be a
  // choice list, and an id missing from Listed must have no flags. A change to the table needs the
  // same change here.
  const std::set<I32> Listed = {0, 1, 2, 3, 4, 11, 16, 20, 38};
  const std::set<I32> UInt = {7, 8, 9, 10, 13, 22, 23, 40, 45, 60, 61, 62, 93, 100, 107};
  const std::set<I32> Int = {27, 28, 29, 30};
  const std::set<I32> Speed = {18, 19};
  const std::set<I32> String = {2, 3, 4, 35};
  const std::set<I32> U64s = {5, 6, 31, 33, 36, 51, 63};
  for (I32 Id = 0; Id < SYSVAR_COUNT; Id++) {
    SCOPED_TRACE(Id);
    const SYSVAR* p = Var(Id);
    // ASSERT rather than EXPECT, because the following lines dereference p.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Id, Id);
    EXPECT_EQ(SYSVAR_GetIndex(p), Id);
    // With a start position of 0, rfind can only match at the beginning, so a result of 0 means
    // that the name starts with this prefix. SYSVAR_FIRST_PREF is the first id that needs PREF_.
    EXPECT_EQ(std::string(p->sName).rfind(Id < SYSVAR_FIRST_PREF ? "VAR_" : "PREF_", 0), 0u);
    EXPECT_EQ(p->Flags, Listed.count(Id) ? SYSVAR_LISTED : 0u);
    // The first matching set decides and the choice list type is what remains, so an id must stand
    // in one set at most.
    const SYSVAR_TYPE* pType = UInt.count(Id)     ? &SYSVAR_TYPE_UINT
                               : Int.count(Id)    ? &SYSVAR_TYPE_INT
                               : Speed.count(Id)  ? &SYSVAR_TYPE_SPEED
                               : String.count(Id) ? &SYSVAR_TYPE_STRING
                               : U64s.count(Id)   ? &SYSVAR_TYPE_U64
                                                  : &SYSVAR_TYPE_STRSEL;
    EXPECT_EQ(p->pType, pType);
    EXPECT_EQ(p->pType->pfReserved(), 0);
    EXPECT_NE(*p->sDisplayName, '\0');
    EXPECT_NE(*p->sDescription, '\0');
    // Every value set reads with the grammar of its type.
    std::vector<SYSVAR_CHOICE> aItem;
    I64 Min = 0, Max = 0;
    // String variables take the else branch too: although they hold text, their value set has to
    // read as a range with a minimum and a maximum.
    if (pType == &SYSVAR_TYPE_STRSEL) {
      EXPECT_EQ(SYSVAR_ParseChoices(p->sValueSet, &aItem), 0);
      EXPECT_TRUE(SYSVAR_HasChoices(p));
    } else {
      EXPECT_EQ(SYSVAR_ParseRange(p->sValueSet, &Min, &Max), 0);
      EXPECT_FALSE(SYSVAR_HasChoices(p));
      EXPECT_TRUE(SYSVAR_GetChoiceNames(p).isEmpty());
    }
    EXPECT_EQ(SYSVAR_IsString(p), pType == &SYSVAR_TYPE_STRING);
  }
  EXPECT_STREQ(SYSVAR_TYPE_SPEED.pfGetTypeName(), "unsigned int");
  EXPECT_STREQ(SYSVAR_TYPE_STRSEL.pfGetTypeName(), "string selection");
  EXPECT_STREQ(Var(50)->sDisplayName, "Show dialog option \"do not show again\"");
  EXPECT_STREQ(Var(65)->sDescription, "Reset all dialog options \"do not show again\"");
  EXPECT_STREQ(Var(VAR_TIF_SPEED)->sDisplayName, "TIFSpeedHZ");
  EXPECT_STREQ(Var(PREF_BIN_BLOCK_SEPARATOR)->sValueSet,
               "None=0,Half Space=1,Space=2,Comma=3,Colon=4,Underscore=5,Tick=6");
  EXPECT_STREQ(Var(VAR_BREAK_AT_THIS_PC)->sValueSet, "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF");
  // The ids just before and just after the table. The helpers that return a C string must answer
  // with an empty one and not with null, so that callers can use the result unchecked.
  for (I32 Id : {-1, (I32)SYSVAR_COUNT}) {
    EXPECT_EQ(SYSVAR_GetEntry(Id), nullptr);
    EXPECT_STREQ(SYSVAR_GetName((SYSVAR_ID)Id), "");
    EXPECT_EQ(SYSVAR_GetType((SYSVAR_ID)Id), nullptr);
    EXPECT_STREQ(SYSVAR_GetValueSet((SYSVAR_ID)Id), "");
    EXPECT_EQ(SYSVAR_GetValueTextById(Id), QString());
  }
  EXPECT_EQ(SYSVAR_GetIndex(nullptr), -1);
  // The copy still carries Id 3, so the index must come from where the entry lies in the table and
  // not from its Id field.
  const SYSVAR Copy = *Var(3);
  EXPECT_EQ(SYSVAR_GetIndex(&Copy), -1);
}

// Every default formats to a text that parses back to it, and every choice name parses to
// its value, both as the exact name and through SYSVAR_TextToValue.
TEST_F(SysvarTest, DefaultsAndChoiceNamesRoundTrip) {
  for (I32 Id = 0; Id < SYSVAR_COUNT; Id++) {
    SCOPED_TRACE(SYSVAR_GetName((SYSVAR_ID)Id));
    const SYSVAR* p = Var(Id);
    // Taken before the value is changed below, while the variable still has its default.
    const QByteArray Default = SYSVAR_GetValueText(p).toUtf8();
    if (SYSVAR_IsString(p)) {
      EXPECT_EQ(Default, QByteArray(SYSVAR_GetDefaultText((SYSVAR_ID)Id)));
    } else {
      EXPECT_EQ(Value(Id), SYSVAR_Widen(p, SYSVAR_GetDefault((SYSVAR_ID)Id)));
      // Flipping the lowest bit makes the value differ from any default, for example 32 becomes 33
      // and 0 becomes 1, so the parse that follows really has something to restore. The result may
      // lie outside the value set, which works because SYSVAR_SetValue does not check it.
      EXPECT_EQ(SYSVAR_SetValue(p, Value(Id) ^ 1, false), 0);
    }
    EXPECT_EQ(SYSVAR_SetValueFromText(p, Default.constData(), false), 0) << Default.constData();
    EXPECT_FALSE(SYSVAR_IsNonDefault(p)) << Default.constData();
  }
  for (I32 Id = 0; Id < SYSVAR_COUNT; Id++) {
    const SYSVAR* p = Var(Id);
    if (p->pType != &SYSVAR_TYPE_STRSEL) continue;
    const QStringList aName = SYSVAR_GetChoiceNames(p);
    const QList<I64> aValue = SYSVAR_GetChoiceValues(p);
    // The two lists are read with the same index below, so unequal sizes have to end the test
    // here.
    ASSERT_EQ(aName.size(), aValue.size());
    for (int i = 0; i < aName.size(); i++) {
      SCOPED_TRACE(std::string(p->sName) + " " + Text(aName[i]));
      const QByteArray Name = aName[i].toUtf8();
      EXPECT_EQ(SYSVAR_SetValueFromText(p, Name.constData(), false), 0);
      EXPECT_EQ(Value(Id), aValue[i]);
      // Starts as false so that the expected true must have been written by the call.
      bool Ok = false;
      EXPECT_EQ(SYSVAR_TextToValue(p, Name.toLower().constData(), &Ok), aValue[i]);
      EXPECT_TRUE(Ok);
      // The value is turned back into the name just used. This also means that two names in one
      // list cannot share a value, because only one of them could come back.
      EXPECT_EQ(SYSVAR_GetValueText(p), aName[i]);
    }
  }
}

// The range of a choice list runs from its smallest to its largest value, so VAR_ACCESS_WIDTH
// gives 0 - 4 although 3 is not a choice. Choice values keep the order of the list, as 0, 3, 1, 4,
// 2 shows. A range variable answers with its two limits, so a filled value list does not prove
// that there are choices; SYSVAR_HasChoices does. An upper limit with all 64 bits set is printed
// as unsigned.
TEST_F(SysvarTest, ChoiceNamesValuesAndRangeTexts) {
  EXPECT_EQ(SYSVAR_GetRangeText(Var(VAR_ACCESS_WIDTH)), "0 - 4");
  EXPECT_EQ(SYSVAR_GetRangeText(Var(VAR_TIF_SPEED)), "0 - 50000000");
  EXPECT_EQ(SYSVAR_GetRangeText(Var(VAR_TRACE_PORT_DELAY_0)), "-100000 - 100000");
  EXPECT_EQ(SYSVAR_GetRangeText(Var(PREF_MAX_STRUCT_DEPTH)), "1 - 100");
  EXPECT_EQ(SYSVAR_GetRangeText(Var(PREF_MAX_POWER_SAMPLES)), "0 - 18446744073709551615");
  EXPECT_EQ(SYSVAR_GetRangeText(nullptr), QString());
  EXPECT_EQ(SYSVAR_GetChoiceNames(Var(VAR_TRACE_PORT_WIDTH)),
            QStringList({"1 bit", "2 bit", "4 bit"}));
  EXPECT_EQ(SYSVAR_GetChoiceValues(Var(PREF_TIMELINE_WHEEL_MODE)), QList<I64>({0, 3, 1, 4, 2}));
  EXPECT_EQ(SYSVAR_GetChoiceValues(Var(PREF_MAX_STRUCT_DEPTH)), QList<I64>({1, 100}));
  EXPECT_FALSE(SYSVAR_HasChoices(nullptr));
}

// The choice-list grammar of the type operations: values carried on, negative numbers,
// blanks, malformed lists.
TEST(SysvarGrammarTest, ChoiceListsAndRanges) {
  struct CASE {
    const char* sList;
    I32 Result;
    std::vector<std::pair<std::string, I64>> aItem;
  };
  // A name without a number gets the previous value plus one, starting at 0: after b=5 comes c
  // with 6. The row expects -3 not to be taken, so d carries on with 7 and e with 8. Blanks before
  // a number are skipped but those in a name are kept, as in " z". A missing number, other text,
  // 0x without digits or letters after the digits reject the whole list with -4.
  const CASE aCase[] = {
      {"a,b=5,c,d=-3,e", 0, {{"a", 0}, {"b", 5}, {"c", 6}, {"d", 7}, {"e", 8}}},
      {"x= 7,y=0x10, z", 0, {{"x", 7}, {"y", 16}, {" z", 17}}},
      {"only", 0, {{"only", 0}}},
      {"a=,b", -4, {}},
      {"a=1,b=", -4, {}},
      {"a=x", -4, {}},
      {"a=0x", -4, {}},
      {"a=1z,b", -4, {}},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sList);
    std::vector<SYSVAR_CHOICE> aItem;
    EXPECT_EQ(SYSVAR_ParseChoices(c.sList, &aItem), c.Result);
    // After a rejected list nothing is expected of the contents of aItem.
    if (c.Result < 0) continue;
    ASSERT_EQ(aItem.size(), c.aItem.size());
    for (size_t i = 0; i < aItem.size(); i++) {
      EXPECT_EQ(aItem[i].Name.toStdString(), c.aItem[i].first);
      EXPECT_EQ(aItem[i].Value, c.aItem[i].second);
    }
  }
  std::vector<SYSVAR_CHOICE> aItem;
  // A name that is too long is cut to SYSVAR_CHOICE_NAME_MAX characters and the list is still
  // accepted.
  const std::string Long(80, 'n');
  EXPECT_EQ(SYSVAR_ParseChoices(Long.c_str(), &aItem), 0);
  EXPECT_EQ(aItem[0].Name.size(), SYSVAR_CHOICE_NAME_MAX);
  I64 Min = 0, Max = 0;
  // The keywords match in any case, a blank may stand between the sign and the digits, hexadecimal
  // works and text after the maximum is ignored. Both limits must be there under their full
  // keywords, so the four texts below fail with -4.
  EXPECT_EQ(SYSVAR_ParseRange("sysvarmin=- 5,SYSVARMAX=0x20 and more", &Min, &Max), 0);
  EXPECT_EQ(Min, -5);
  EXPECT_EQ(Max, 32);
  for (const char* s : {"SysVarMin=1", "SysVarMin=,SysVarMax=2", "Min=1,Max=2", ""})
    EXPECT_EQ(SYSVAR_ParseRange(s, &Min, &Max), -4) << s;
}

// Lookup by name and number, legacy names, and text to value (choices, script constants,
// numbers, positions, speeds).
TEST_F(SysvarTest, LookupAndTextToValue) {
  struct FIND_CASE {
    const char* sText;
    I32 FindByName;   // id of SYSVAR_FindByName, -1 null
    I32 IdIgnoreCase; // SYSVAR_GetIdByName(.., false)
    I32 IdCaseSens;   // SYSVAR_GetIdByName(.., true)
  };
  // A number counts as an id if it lies inside the table, in decimal or hexadecimal. Legacy names
  // are known to SYSVAR_GetIdByName only, and they must match in case even when case is ignored
  // for current names: pref_show_sidebar_src finds nothing either way.
  const FIND_CASE aFind[] = {
      {"VAR_RESET_MODE", 16, 16, 16},
      {"var_Reset_MODE", 16, 16, -1},
      {"16", 16, 16, 16},
      {"0x10", 16, 16, 16},
      {"118", -1, -1, -1},
      {"-1", -1, -1, -1},
      {"PREF_SHOW_SIDEBAR_SRC", -1, 72, 72},
      {"pref_show_sidebar_src", -1, -1, -1},
      {"PREF_DATA_GRAPH_DATA_LIMIT", -1, 51, 51},
      {"", -1, -1, -1},
  };
  for (const FIND_CASE& c : aFind) {
    SCOPED_TRACE(c.sText);
    // SYSVAR_GetEntry(-1) is null, so rows with -1 expect that no entry is found.
    EXPECT_EQ(SYSVAR_FindByName(c.sText), SYSVAR_GetEntry(c.FindByName));
    EXPECT_EQ(SYSVAR_GetIdByName(c.sText, false), c.IdIgnoreCase);
    EXPECT_EQ(SYSVAR_GetIdByName(c.sText, true), c.IdCaseSens);
  }
  EXPECT_EQ(SYSVAR_FindByName(nullptr), nullptr);
  EXPECT_EQ(SYSVAR_MapLegacyName("PREF_SHOW_CODE_PROFILE_ASM"), "PREF_SHOW_EXEC_COUNTERS_ASM");
  // A name without a newer one gives an empty text and not the name itself, so callers must keep
  // their own copy.
  EXPECT_EQ(SYSVAR_MapLegacyName("PREF_SHOW_BP_BAR_SRC"), QString());

  struct VALUE_CASE {
    I32 Id;
    const char* sText;
    bool Ok;
    I64 Value;
  };
  // A number is first compared with the choice values and only then used as a position counted
  // from 0. "4" is a value of VAR_ACCESS_WIDTH; "3" is not, but position 3 holds the value 4; "5"
  // is neither. A leading 0 means octal, so "010" is 8. A failure gives -1 for choice lists but 0
  // for speeds, and -1 is also a valid 64-bit result, so callers must go by Ok and not by the
  // value.
  const VALUE_CASE aValue[] = {
      {VAR_ACCESS_WIDTH, "2 bytes", true, 2},
      {VAR_ACCESS_WIDTH, "AW_HALF_WORD", true, 2},
      {VAR_ACCESS_WIDTH, "4", true, 4},
      {VAR_ACCESS_WIDTH, "3", true, 4}, // no choice value: a position
      {VAR_ACCESS_WIDTH, "5", false, -1},
      {VAR_ACCESS_WIDTH, "AW_BYTES", false, -1},
      {VAR_TIF_SPEED, "4 mhz", true, 4000000},
      {VAR_TIF_SPEED, "4500000", false, -1},
      {VAR_RESET_MODE, "Reset & Halt", true, 0},
      {VAR_RESET_MODE, "RM_RESET_AND_RUN", true, 2},
      {PREF_MAX_STRING_LEN, "0x40", true, 64},
      {PREF_MAX_STRING_LEN, "010", true, 8},
      {VAR_SWO_SPEED, "Auto", true, 0},
      {VAR_SWO_SPEED, "2 MHz", true, 2000000},
      {VAR_SWO_SPEED, "RM_RESET_AND_RUN", true, 2},
      {VAR_SWO_SPEED, "fast", false, 0},
      {VAR_BREAK_AT_THIS_PC, "0xFFFFFFFFFFFFFFFF", true, -1},
  };
  for (const VALUE_CASE& c : aValue) {
    SCOPED_TRACE(std::string(SYSVAR_GetName((SYSVAR_ID)c.Id)) + " " + c.sText);
    // Starts with the opposite of the expected answer, so a call that leaves Ok untouched fails
    // the row.
    bool Ok = !c.Ok;
    EXPECT_EQ(SYSVAR_TextToValue(Var(c.Id), c.sText, &Ok), c.Value);
    EXPECT_EQ(Ok, c.Ok);
  }
  bool Ok = true;
  // For a string variable the call returns 0 and does not write Ok, so a caller has to give Ok a
  // value beforehand.
  EXPECT_EQ(SYSVAR_TextToValue(Var(VAR_BREAK_AT_THIS_SYMBOL), "x", &Ok), 0);
  EXPECT_TRUE(Ok); // left as it was
  EXPECT_EQ(SYSVAR_TextToValue(nullptr, "1", &Ok), -1);
  EXPECT_EQ(SYSVAR_TextToValue(Var(0), nullptr, &Ok), -1);
}

// A text through the type's parse operation: the code, then value and shadow. Each row
// starts from the defaults.
TEST_F(SysvarTest, ParseOperations) {
  const std::string s100(100, 'a'), s101(101, 'b');
  struct CASE {
    I32 Id;
    std::string Text;
    bool AlsoShadow;
    I32 Result;
    I64 Value;  // afterwards
    I64 Shadow; // afterwards
  };
  // In these rows -3 means outside the range, -2 a negative number for an unsigned type, -4 no
  // digits, and -1 a text that is no choice or, for the 64-bit type, no number. The range is
  // tested on the full number before it is stored in 32 bits: 4294967297 would otherwise become 1
  // and pass, and 5 GHz would become 705032704. Text after a number is ignored, as in "2500ps",
  // and quotes around a choice name are dropped.
  const CASE aCase[] = {
      {VAR_TRACE_PORT_DELAY_0, "-500", false, 0, -500, 2000},
      {VAR_TRACE_PORT_DELAY_0, "- 500", true, 0, -500, -500},
      {VAR_TRACE_PORT_DELAY_0, "0x10", false, 0, 16, 2000},
      {VAR_TRACE_PORT_DELAY_0, "2500ps", false, 0, 2500, 2000},
      {VAR_TRACE_PORT_DELAY_0, "100001", true, -3, 2000, 2000},
      {VAR_TRACE_PORT_DELAY_0, "-100001", true, -3, 2000, 2000},
      {VAR_TRACE_PORT_DELAY_0, "", true, -4, 2000, 2000},
      {VAR_TRACE_PORT_DELAY_0, "-4294967297", true, -3, 2000, 2000}, // no wrap to -1
      {VAR_TRACE_PORT_DELAY_0, "0xFFFFFFFF", true, -3, 2000, 2000},  // not -1 either
      {PREF_MAX_STRUCT_DEPTH, "0", true, -3, 3, 3},
      {PREF_MAX_STRUCT_DEPTH, "-1", true, -2, 3, 3},
      {PREF_MAX_STRUCT_DEPTH, "100", true, 0, 100, 100},
      {PREF_CALLSTACK_DEPTH_LIMIT, "   ", true, -4, 50, 50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "4294967297", true, -3, 50, 50}, // no wrap to 1
      {PREF_CALLSTACK_DEPTH_LIMIT, "0x100000001", true, -3, 50, 50},
      {PREF_CALLSTACK_DEPTH_LIMIT, "0x", true, -4, 50, 50},
      {PREF_SESSION_SAVE_FLAGS, "4294967295", true, 0, 0xFFFFFFFF, 0xFFFFFFFF},
      {VAR_ACCESS_WIDTH, "2 Bytes", true, 0, 2, 2},
      {VAR_ACCESS_WIDTH, "2 bytes", false, 0, 2, 0},
      {VAR_ACCESS_WIDTH, "\"2 Bytes\"", true, 0, 2, 2},
      {VAR_ACCESS_WIDTH, "5", true, -1, 0, 0},
      {VAR_SWO_SPEED, "Automatic", true, 0, 0, 0},
      {VAR_SWO_SPEED, "max", true, 0, 1000000, 1000000},
      {VAR_SWO_SPEED, "12.5 kHz", false, 0, 12500, 0},
      {VAR_SWO_SPEED, "fast", true, -3, 0, 0},
      {VAR_SWO_SPEED, "5 GHz", true, -3, 0, 0}, // beyond 32 bits: no wrap into range
      {VAR_BREAK_AT_THIS_PC, "0x8000", false, 0, 0x8000, -1},
      {VAR_BREAK_AT_THIS_PC, "18446744073709551614", true, 0, -2, -2},
      {VAR_BREAK_AT_THIS_PC, "pc", true, -1, -1, -1},
      {PREF_DATA_SAMPLING_DATA_LIMIT, "0x123456789", true, 0, 0x123456789, 0x123456789},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(SYSVAR_GetName((SYSVAR_ID)c.Id)) + " \"" + c.Text + "\"");
    // Puts value and shadow back to their defaults and empties the changed set, so the last check
    // in the loop can only be met by this row's own parse.
    SYSVAR_Reset();
    const SYSVAR* p = Var(c.Id);
    EXPECT_EQ(SYSVAR_SetValueFromText(p, c.Text.c_str(), c.AlsoShadow), c.Result);
    EXPECT_EQ(Value(c.Id), c.Value);
    // With AlsoShadow false the shadow keeps its default: "-500" leaves the value at -500 and the
    // shadow at 2000. A rejected text leaves both alone.
    EXPECT_EQ(SYSVAR_GetShadow((SYSVAR_ID)c.Id), c.Shadow);
    EXPECT_TRUE(SYSVAR_IsChanged(p)); // a rejected text counts too
  }
  // String variables: their texts afterwards.
  struct TEXT_CASE {
    I32 Id;
    std::string Text;
    bool AlsoShadow;
    I32 Result;
    std::string Value, Shadow;
  };
  // The longest text accepted and the longest stored differ by one: 100 bytes are taken and cut to
  // 99, while 101 bytes are refused with -1 and change nothing. An empty text is a valid value.
  const TEXT_CASE aText[] = {
      {VAR_BREAK_AT_THIS_SYMBOL, s100, true, 0, s100.substr(0, 99), s100.substr(0, 99)},
      {VAR_BREAK_AT_THIS_SYMBOL, s101, true, -1, "main", "main"},
      {VAR_BREAK_AT_THIS_SYMBOL, "mainloop", false, 0, "mainloop", "main"},
      {VAR_MEM_ZONE_RUNNING, "AHB-AP", true, 0, "AHB-AP", "AHB-AP"},
      {VAR_TRACE_FILE_PATH, "", true, 0, "", ""},
  };
  for (const TEXT_CASE& c : aText) {
    SCOPED_TRACE(std::string(SYSVAR_GetName((SYSVAR_ID)c.Id)) + " \"" + c.Text + "\"");
    SYSVAR_Reset();
    EXPECT_EQ(SYSVAR_SetValueFromText(Var(c.Id), c.Text.c_str(), c.AlsoShadow), c.Result);
    EXPECT_EQ(SYSVAR_GetText((SYSVAR_ID)c.Id).toStdString(), c.Value);
    EXPECT_EQ(SYSVAR_GetShadowText((SYSVAR_ID)c.Id).toStdString(), c.Shadow);
  }
}

// String variables: texts only, at most 99 bytes, cut at a character boundary.
TEST_F(SysvarTest, StringVariables) {
  const SYSVAR* p = Var(VAR_BREAK_AT_THIS_SYMBOL);
  EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), "main");
  EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), "Default");
  EXPECT_EQ(SYSVAR_GetText(VAR_TRACE_FILE_PATH), "");
  // A number is refused for a string variable, and unlike a rejected text this does not mark the
  // variable as changed.
  EXPECT_EQ(SYSVAR_SetValue(p, 1, true), -1);
  EXPECT_FALSE(SYSVAR_IsChanged(p));
  EXPECT_EQ(SYSVAR_SetValueFromText(p, "main_loop", false), 0);
  EXPECT_TRUE(SYSVAR_IsNonDefault(p));
  EXPECT_EQ(SYSVAR_GetValueText(p), "main_loop");
  EXPECT_EQ(SYSVAR_GetValueText(p, 7), "main_loop"); // a number cannot be a string's value
  EXPECT_EQ(SYSVAR_GetShadowText(VAR_BREAK_AT_THIS_SYMBOL), "main");

  const std::string s100(100, 'a'), s101(101, 'b');
  EXPECT_EQ(SYSVAR_SetValueFromText(p, s100.c_str(), true), 0);
  EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), QByteArray(99, 'a'));
  EXPECT_EQ(SYSVAR_GetShadowText(VAR_BREAK_AT_THIS_SYMBOL), QByteArray(99, 'a'));
  EXPECT_EQ(SYSVAR_SetValueFromText(p, s101.c_str(), true), -1);
  EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), QByteArray(99, 'a'));

  // 98 bytes and a two-byte character: the character does not fit and goes whole.
  const QByteArray Split = QByteArray(98, 'x') + "\xC3\xA9";
  EXPECT_EQ(SYSVAR_SetValueFromText(p, Split.constData(), false), 0);
  EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), QByteArray(98, 'x'));
  // SYSVAR_SetText has no upper length: these 101 bytes would be refused by the parse operation
  // but are cut here. The euro sign takes bytes 98 to 100, crosses the limit of 99 and is dropped
  // whole, which leaves 97.
  SYSVAR_SetText(VAR_MEM_ZONE_RUNNING, QByteArray(97, 'z') + "\xE2\x82\xAC!");
  EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), QByteArray(97, 'z'));
  SYSVAR_SetText(VAR_CONNECTED, "ignored");
  EXPECT_EQ(SYSVAR_GetText(VAR_CONNECTED), QByteArray());

  // Resets the value only. The shadow still holds the 99 letters from the last call that also
  // wrote it.
  SYSVAR_ResetToDefault(VAR_BREAK_AT_THIS_SYMBOL);
  EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), "main");
  EXPECT_EQ(SYSVAR_GetShadowText(VAR_BREAK_AT_THIS_SYMBOL), QByteArray(99, 'a'));
}

// Texts of values: choices, numbers, the speed text of what the type cannot show; a given
// value is formatted from a copy, so neither the value nor the changed set moves.
TEST_F(SysvarTest, ValueTexts) {
  struct CASE {
    I32 Id;
    I64 Value;
    const char* sText;
  };
  const CASE aCase[] = {
      {VAR_ACCESS_WIDTH, 0, "Automatic"},
      {VAR_ACCESS_WIDTH, 2, "2 Bytes"},
      {VAR_TRACE_SOURCE, 3, "SWO"},
      {VAR_TARGET_POWER_ON, 1, "yes"},
      {VAR_TIF_SPEED, 0, "Auto Speed"},
      {VAR_TIF_SPEED, 0xFFFF, "Adaptive Speed"},
      {VAR_TRACE_PORT_DELAY_2, -5, "-5"},
      {VAR_SWO_SPEED, 0, "Automatic"},
      {VAR_SWO_SPEED, 0xFFFF, "Adaptive"},
      {PREF_DATA_SAMPLING_DATA_LIMIT, 0x123456789, "4886718345"},
      {VAR_DASM_FLAGS, 0x1FFFFFFFF, "4294967295"}, // the low 32 bits
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(SYSVAR_GetName((SYSVAR_ID)c.Id)) + " " + std::to_string(c.Value));
    EXPECT_EQ(Text(SYSVAR_GetValueText(Var(c.Id), c.Value)), c.sText);
    EXPECT_EQ(Text(SYSVAR_GetValueTextById(c.Id, c.Value)), c.sText);
  }
  // Values the type cannot show: the speed text of the number.
  const CASE aSpeedText[] = {
      {PREF_TAB_SPACING, 9, nullptr},
      {VAR_ACCESS_WIDTH, 3, nullptr},
      {VAR_TIF_SPEED, 4500000, nullptr},
      {PREF_MAX_STRUCT_DEPTH, 101, nullptr},
      {VAR_TRACE_PORT_DELAY_0, -200000, nullptr},
  };
  for (const CASE& c : aSpeedText) {
    SCOPED_TRACE(std::string(SYSVAR_GetName((SYSVAR_ID)c.Id)) + " " + std::to_string(c.Value));
    EXPECT_EQ(SYSVAR_GetValueText(Var(c.Id), c.Value),
              QString::fromUtf8(CONST_FormatSpeed(c.Value, true)));
    char acBuf[SYSVAR_TEXT_SIZE];
    const I64 Copy = c.Value;
    // The type's own operation must report failure. That shows the speed text is added by
    // SYSVAR_GetValueText and is not something the type produces.
    EXPECT_NE(Var(c.Id)->pType->pfFormat(Var(c.Id), &Copy, acBuf, sizeof(acBuf)), 0);
  }
  EXPECT_EQ(SYSVAR_TYPE_STRSEL.pfFormat(Var(PREF_TAB_SPACING), &aSpeedText[0].Value, nullptr, 0),
            -2);
  // Formatting a given value leaves the variable alone, also in the device's block.
  _aDevParam[0] = 4000000;
  EXPECT_EQ(SYSVAR_GetValueText(Var(VAR_TIF_SPEED), 2000000), "2 MHz");
  EXPECT_EQ(SYSVAR_GetValueText(Var(VAR_DASM_FLAGS), 7), "7");
  // Neither formatting a given value nor the direct write to the device's block counts as a
  // change. Only the store's own setters mark a variable.
  for (I32 Id : {VAR_TIF_SPEED, VAR_DASM_FLAGS, PREF_TAB_SPACING, VAR_ACCESS_WIDTH})
    EXPECT_FALSE(SYSVAR_IsChanged(Var(Id))) << Id;
  EXPECT_EQ(_aDevParam[0], 4000000);
  EXPECT_EQ(SYSVAR_GetValueText(Var(VAR_TIF_SPEED)), "4 MHz");
  _aDevParam[0] = 4500000;
  EXPECT_EQ(SYSVAR_GetValueText(Var(VAR_TIF_SPEED)),
            QString::fromUtf8(CONST_FormatSpeed(4500000, true)));
  // -1 is the current value, also for a u64 variable; SYSVAR_FormatValue takes it as given.
  SYSVAR_SetValue(Var(VAR_BREAK_AT_THIS_PC), 0x8000, false);
  EXPECT_EQ(SYSVAR_GetValueText(Var(VAR_BREAK_AT_THIS_PC), -1), "32768");
  EXPECT_EQ(SYSVAR_FormatValue(Var(VAR_BREAK_AT_THIS_PC), -1), "18446744073709551615");
  EXPECT_EQ(SYSVAR_GetValueText(nullptr), QString());
}

// Setting numbers: stored width, shadow, changed set, no range check; resets.
TEST_F(SysvarTest, SetValueAndResets) {
  const SYSVAR* p = Var(PREF_MAX_STRING_LEN);
  EXPECT_FALSE(SYSVAR_IsChanged(p));
  // Only the low 32 bits fit this variable, so 0x100000005 is stored as 5, without an error. The
  // shadow keeps the default 32 because the last argument is false.
  EXPECT_EQ(SYSVAR_SetValue(p, 0x100000005, false), 0);
  EXPECT_EQ(Value(PREF_MAX_STRING_LEN), 5);
  EXPECT_EQ(SYSVAR_GetShadow(PREF_MAX_STRING_LEN), 32);
  EXPECT_TRUE(SYSVAR_IsChanged(p));
  EXPECT_EQ(SYSVAR_SetValue(Var(VAR_ACCESS_WIDTH), 5, true), 0); // callers check first
  // The codes are -2 for a value that is no choice, -3 for one outside the range and -1 for a
  // string variable. For a 64-bit variable -1 is the largest unsigned value and passes.
  EXPECT_EQ(SYSVAR_CheckValue(Var(VAR_ACCESS_WIDTH), 5), -2);
  EXPECT_EQ(SYSVAR_CheckValue(Var(VAR_ACCESS_WIDTH), 4), 0);
  EXPECT_EQ(SYSVAR_CheckValue(Var(PREF_MAX_STRUCT_DEPTH), 0), -3);
  EXPECT_EQ(SYSVAR_CheckValue(Var(PREF_SESSION_SAVE_FLAGS), 0xFFFFFFFF), 0);
  EXPECT_EQ(SYSVAR_CheckValue(Var(PREF_SESSION_SAVE_FLAGS), 0x100000000), -3);
  EXPECT_EQ(SYSVAR_CheckValue(Var(VAR_TRACE_PORT_DELAY_1), -100000), 0);
  EXPECT_EQ(SYSVAR_CheckValue(Var(VAR_BREAK_AT_THIS_PC), -1), 0);
  EXPECT_EQ(SYSVAR_CheckValue(Var(VAR_BREAK_AT_THIS_SYMBOL), 0), -1);
  EXPECT_EQ(SYSVAR_SetValue(nullptr, 1, true), -1);
  EXPECT_EQ(SYSVAR_SetValue(Var(VAR_TRACE_PORT_DELAY_1), -7, false), 0);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_1), -7);
  EXPECT_EQ(SYSVAR_GetDefaultValue(Var(VAR_BREAK_AT_THIS_PC)), -1);
  EXPECT_EQ(SYSVAR_GetDefaultValue(Var(PREF_TAB_SPACING)), 2);
  EXPECT_EQ(SYSVAR_GetDefaultValue(nullptr), 0);

  SYSVAR_ResetToDefault(PREF_MAX_STRING_LEN);
  EXPECT_EQ(Value(PREF_MAX_STRING_LEN), 32);
  SYSVAR_ResetToDefault(SYSVAR_COUNT); // nothing
  SYSVAR_Reset();
  EXPECT_FALSE(SYSVAR_IsChanged(p));
  EXPECT_EQ(Value(VAR_ACCESS_WIDTH), 0);
  EXPECT_EQ(SYSVAR_GetShadow(VAR_ACCESS_WIDTH), 0);
}

// The project variables: listed when they differ from their defaults, then restored in
// value and shadow; preferences and the changed set stay; the device parameters keep theirs.
TEST_F(SysvarTest, ResetProjectVars) {
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>());
  SYSVAR_SetValue(Var(VAR_RESET_MODE), 0, true);
  SYSVAR_SetValueFromText(Var(VAR_MEM_ZONE_RUNNING), "AHB-AP", true);
  SYSVAR_SetValue(Var(PREF_TAB_SPACING), 4, true);
  // The order of the list is not that of the calls above: the zone was set last but comes first.
  // PREF_TAB_SPACING is missing although it was changed, because preferences do not belong to the
  // project.
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>({VAR_MEM_ZONE_RUNNING, VAR_RESET_MODE}));
  EXPECT_EQ(Value(VAR_RESET_MODE), 1);
  EXPECT_EQ(SYSVAR_GetShadow(VAR_RESET_MODE), 1);
  EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), "Default");
  EXPECT_EQ(SYSVAR_GetShadowText(VAR_MEM_ZONE_RUNNING), "Default");
  EXPECT_EQ(Value(PREF_TAB_SPACING), 4);
  EXPECT_TRUE(SYSVAR_IsChanged(Var(VAR_RESET_MODE)));
  // The device's interface speed differs from the table's default 0 and stays.
  _aDevParam[0] = 4000000;
  _aDevParam[2] = 3;
  // The position parameter is still 0, its default, and so is not listed. Since bound values are
  // reported but not restored, a second call gives the same list, and callers must not wait for it
  // to become empty.
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>({VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_LEN}));
  EXPECT_EQ(_aDevParam[0], 4000000);
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>({VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_LEN}));
  SYSVAR_Reset(); // binds again without touching the device's values
  EXPECT_EQ(_aDevParam[0], 4000000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TIF_SCAN_CHAIN_LEN), 3);
}

// The device's parameters: written in place; without a binding (before the first reset or
// after the device went) the three have no value location.
TEST_F(SysvarTest, BoundVariables) {
  const SYSVAR* pSpeed = Var(VAR_TIF_SPEED);
  EXPECT_EQ(SYSVAR_SetValueFromText(pSpeed, "2 MHz", false), 0);
  EXPECT_EQ(_aDevParam[0], 2000000);
  EXPECT_EQ(SYSVAR_SetValueFromText(Var(VAR_TIF_SCAN_CHAIN_POS), "7", true), 0);
  EXPECT_EQ(_aDevParam[1], 7);
  SYSVAR_SetInt(VAR_TIF_SCAN_CHAIN_LEN, 9);
  EXPECT_EQ(_aDevParam[2], 9);
  // Written behind the store's back. The new speed must be seen at once, so the store may not keep
  // a copy of a bound value.
  _aDevParam[0] = 0xFFFF;
  EXPECT_EQ(SYSVAR_GetInt(VAR_TIF_SPEED), 0xFFFF);
  EXPECT_EQ(SYSVAR_GetValueText(pSpeed), "Adaptive Speed");

  SYSVAR_SetBindFunc(nullptr);
  SYSVAR_Unbind();
  // With the bind function gone, the reset has nothing to call and the three ids stay without a
  // location.
  SYSVAR_Reset(); // no binder: still no location
  for (I32 Id : {VAR_TIF_SPEED, VAR_TIF_SCAN_CHAIN_POS, VAR_TIF_SCAN_CHAIN_LEN}) {
    SCOPED_TRACE(Id);
    const SYSVAR* p = Var(Id);
    I64 v = 0;
    // Without a location, reads give 0 or an empty text, the setters with a result return -1, and
    // SYSVAR_SetInt drops the value silently. A 0 from SYSVAR_GetInt is thus no proof that the
    // parameter is 0; SYSVAR_LoadValue tells the two apart.
    EXPECT_FALSE(SYSVAR_LoadValue(p, &v));
    EXPECT_EQ(SYSVAR_GetInt((SYSVAR_ID)Id), 0);
    EXPECT_EQ(SYSVAR_GetValueText(p), QString());
    EXPECT_EQ(SYSVAR_GetDefaultValue(p), 0);
    EXPECT_FALSE(SYSVAR_IsNonDefault(p));
    EXPECT_EQ(SYSVAR_SetValue(p, 1, true), -1);
    EXPECT_EQ(SYSVAR_SetValueFromText(p, "1", true), -1);
    SYSVAR_SetInt((SYSVAR_ID)Id, 5); // nowhere to go
    // A given value can still be formatted, because nothing has to be loaded for it.
    EXPECT_EQ(SYSVAR_GetValueText(p, 1000), Id == VAR_TIF_SPEED ? "1 kHz" : "1000");
  }
  // The 9 from before the unbinding is still there, so the 5 did not go through an old pointer.
  EXPECT_EQ(_aDevParam[2], 9);
  EXPECT_EQ(SYSVAR_ResetProjectVars(), QList<I32>());
}

} // namespace
