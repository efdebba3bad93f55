// The action table's installation and the checks of its shape.
#include "script/action_table.h"

#include <vector>

#include "script/yapi.h"

namespace {

// Checks the constant action table while compiling and turns its rows into the registry's records
// at start-up. The counting and checking functions feed the static_asserts, so a row that is
// added, removed or changed without adjusting the expected numbers stops the build. At run time
// ACTION_InitTable walks the same rows in order, has _Record convert each one, and hands the whole
// set to ACTION_InstallTable in one call.
constexpr I32 _CountFlag(U8 Flag) {
  I32 n = 0;
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows)
    n += (Row.Flags & Flag) ? 1 : 0;
  return n;
}

// The prototype alone decides: a row with an empty one is a plain action, which has no command
// name and belongs to no group.
constexpr bool _IsCommand(const ACTION_TABLE_ROW& Row) {
  return Row.sPrototype[0] != 0;
}

// With ScriptOnly set, only the commands that project scripts can call are counted.
constexpr I32 _CountCommands(bool ScriptOnly) {
  I32 n = 0;
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows)
    n += (_IsCommand(Row) && (!ScriptOnly || Row.bScript)) ? 1 : 0;
  return n;
}

// ACTION_GetTablePrototype uses an id directly as an index, so a row out of place would give
// another action's prototype. The same pass finds flag letters that ACTION_ParseTableFlags did not
// know and marked as invalid.
constexpr bool _IdsAreIndexes() {
  for (I32 i = 0; i < ACTION_NUM_ACTIONS; i++) {
    if (ACTION_aTableRows[i].Id != i || (ACTION_aTableRows[i].Flags & ACTION_TF_INVALID))
      return false;
  }
  return true;
}

// Every row with a result is echoed after the run; only commands can be called by scripts.
constexpr bool _FlagRulesHold() {
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows) {
    if ((Row.Flags & ACTION_TF_RESULT) && !(Row.Flags & ACTION_TF_AFTER)) return false;
    if (Row.bScript && !_IsCommand(Row)) return false;
  }
  return true;
}

// Whether the prototype's group (the text before the first ".") is Group.
constexpr bool _InGroup(const char* sPrototype, const char* sGroup) {
  // The loop cannot run past the prototype, since its final zero differs from any remaining group
  // character. "Exec" against "Export.…" stops at the third character with group text left over,
  // so it is no match.
  while (*sGroup != 0 && *sPrototype == *sGroup) {
    sPrototype++;
    sGroup++;
  }
  return *sGroup == 0 && *sPrototype == '.';
}

struct GROUP_COUNT {
  const char* sGroup; // command group
  I32 Count;          // commands in it
};
// The counts add up to the 233 commands asserted below. A new command therefore needs its group's
// count and that total raised, and the script total too if scripts can call it.
constexpr GROUP_COUNT _aGroupCounts[] = {
    {"Project", 34}, {"Break", 30},   {"Target", 21}, {"Debug", 20},   {"File", 19},
    {"Show", 17},    {"Window", 13},  {"Edit", 9},    {"Elf", 8},      {"Trace", 7},
    {"Find", 6},     {"Snapshot", 6}, {"Tools", 5},   {"Exec", 5},     {"Export", 5},
    {"Help", 4},     {"Util", 4},     {"Profile", 4}, {"Watch", 4},    {"Coverage", 3},
    {"Script", 2},   {"Toolbar", 2},  {"OS", 1},      {"Timeline", 1}, {"Register", 1},
    {"Source", 1},   {"DataGraph", 1}};
static_assert(sizeof(_aGroupCounts) / sizeof(_aGroupCounts[0]) == 27, "27 command groups");

// Every command lies in exactly one listed group, and each group holds its count.
constexpr bool _GroupCountsHold() {
  for (const GROUP_COUNT& Group : _aGroupCounts) {
    I32 n = 0;
    for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows)
      n += _InGroup(Row.sPrototype, Group.sGroup) ? 1 : 0;
    if (n != Group.Count) return false;
  }
  // The first pass would not notice a command whose group is missing from the list. This one
  // requires exactly one match for a command and none for other rows, which also catches a group
  // listed twice.
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows) {
    I32 n = 0;
    for (const GROUP_COUNT& Group : _aGroupCounts)
      n += _InGroup(Row.sPrototype, Group.sGroup) ? 1 : 0;
    if (n != (_IsCommand(Row) ? 1 : 0)) return false;
  }
  return true;
}

struct SYSVAR_ROW {
  I32 Id;       // action id
  I32 SysVarId; // the system variable its command sets
};
// Pairs are found by id, so their order is free. ACTION_ID stops the build when a command named
// here is renamed or removed.
constexpr SYSVAR_ROW _aSysVarRows[] = {
    {ACTION_ID("Debug.SetResetMode"), VAR_RESET_MODE},
    {ACTION_ID("Debug.SetConnectMode"), VAR_CONNECT_MODE},
    {ACTION_ID("Project.SetQBX"), VAR_QBX_ENABLED},
    {ACTION_ID("Project.SetBPType"), VAR_BREAKPOINT_TYPE},
    {ACTION_ID("Project.SetMemZoneRunning"), VAR_MEM_ZONE_RUNNING},
    {ACTION_ID("Project.ConfigDisassembly"), VAR_DASM_FLAGS},
    {ACTION_ID("Target.SetAccessWidth"), VAR_ACCESS_WIDTH}};

// The rows that set a system variable are exactly those listed.
constexpr bool _SysVarRowsHold() {
  I32 n = 0;
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows) {
    if (Row.SysVarId == ACTION_NO_SYSVAR) continue;
    n++;
    bool Listed = false;
    for (const SYSVAR_ROW& s : _aSysVarRows)
      Listed = Listed || (s.Id == Row.Id && s.SysVarId == Row.SysVarId);
    if (!Listed) return false;
  }
  // The loop proves that each row setting a variable is listed; the equal count proves the
  // reverse. If one of the seven lost its variable, n would be 6 and the check would fail.
  return n == (I32)(sizeof(_aSysVarRows) / sizeof(_aSysVarRows[0]));
}

static_assert(_IdsAreIndexes(), "ids equal indexes and every flag letter is known");
// A row can carry several letters, so these counts overlap and do not add up to the number of
// rows.
static_assert(_CountFlag(ACTION_TF_ECHO) == 261, "E on 261 rows");
static_assert(_CountFlag(ACTION_TF_MULTI) == 127, "M on 127 rows");
static_assert(_CountFlag(ACTION_TF_RAW) == 2, "R on 2 rows");
static_assert(_CountFlag(ACTION_TF_CLEAR) == 405, "C on 405 rows");
static_assert(_CountFlag(ACTION_TF_RESULT) == 18, "V on 18 rows");
// Tools.YelkinSettings echoes after its run, so that the withdrawn arguments leave no echo.
static_assert(_CountFlag(ACTION_TF_AFTER) == 71, "A on 71 rows");
static_assert(_CountFlag(ACTION_TF_UNTYPED) == 1, "U on 1 row");
static_assert(_CountCommands(false) == 233, "233 commands");
// The other eight commands run from the console and the menus only.
static_assert(_CountCommands(true) == 225, "225 of them with an entry point");
static_assert(_FlagRulesHold(), "V implies A; only commands have entry points");
static_assert(_GroupCountsHold(), "the group counts");
static_assert(_SysVarRowsHold(), "the seven rows that set a system variable");
// Pins the numbers behind the names, so renumbering the system variables stops the build. The last
// condition ties the table's marker for no variable to SYSVAR_COUNT.
static_assert(VAR_ACCESS_WIDTH == 0 && VAR_MEM_ZONE_RUNNING == 4 && VAR_BREAKPOINT_TYPE == 11 &&
                  VAR_CONNECT_MODE == 12 && VAR_RESET_MODE == 16 && VAR_QBX_ENABLED == 17 &&
                  VAR_DASM_FLAGS == 40 && (I32)SYSVAR_COUNT == (I32)ACTION_NO_SYSVAR,
              "the system variable ids the table names");

QString _Text(const char* s) {
  return QString::fromUtf8(s);
}

// Spreads the packed flag bits over separate 0 or 1 fields and converts the table's UTF-8 texts to
// QString.
GUI_ACTION _Record(const ACTION_TABLE_ROW& Row) {
  GUI_ACTION Rec{};
  Rec.Id = Row.Id;
  Rec.bEcho = (Row.Flags & ACTION_TF_ECHO) ? 1 : 0;
  Rec.bMulti = (Row.Flags & ACTION_TF_MULTI) ? 1 : 0;
  Rec.bRawArgs = (Row.Flags & ACTION_TF_RAW) ? 1 : 0;
  Rec.bClearArgs = (Row.Flags & ACTION_TF_CLEAR) ? 1 : 0;
  Rec.bHasResult = (Row.Flags & ACTION_TF_RESULT) ? 1 : 0;
  Rec.bEchoAfter = (Row.Flags & ACTION_TF_AFTER) ? 1 : 0;
  Rec.bUntypedArgs = (Row.Flags & ACTION_TF_UNTYPED) ? 1 : 0;
  // The entry point is asked for only on rows that scripts can call; for the others the pointer
  // stays null.
  Rec.pfScriptFunc = Row.bScript ? YAPI_GetEntryPoint(Row.Id) : nullptr;
  Rec.sShortcut = _Text(Row.sShortcut);
  // The prefix is added for commands only. Otherwise a plain action would get a prototype that is
  // not empty and could no longer be told from a command by it.
  if (_IsCommand(Row)) Rec.sPrototype = _Text(ACTION_PROTOTYPE_PREFIX) + _Text(Row.sPrototype);
  Rec.sArgNames = _Text(Row.sArgNames);
  Rec.sDescription = _Text(Row.sDescription);
  Rec.sShortText = Rec.sDescription;
  Rec.sObjectName = _Text(Row.sObjectName);
  // No QAction exists for the record yet; windows link theirs after the table is installed.
  Rec.pAction = nullptr;
  Rec.SysVarId = Row.SysVarId;
  return Rec;
}

} // namespace

void ACTION_InitTable() {
  std::vector<GUI_ACTION> aRecords;
  aRecords.reserve(ACTION_NUM_ACTIONS);
  for (const ACTION_TABLE_ROW& Row : ACTION_aTableRows)
    aRecords.push_back(_Record(Row));
  // The vector lives only until this function returns, so the pointer passed here is valid just
  // for the call.
  ACTION_InstallTable(aRecords.data(), (I32)aRecords.size());
}
