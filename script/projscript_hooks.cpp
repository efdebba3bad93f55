// The project hooks and the generator of new project files.
#include "script/projscript.h"
#include "script/projscript_priv.h"

#include <QDateTime>

#include <cstring>
#include <vector>

#include "core/appinfo.h"
#include "core/coreif.h"
#include "script/action.h"

namespace {

// Builds the table of project hooks and the text of new project files. Fixed rows are expanded
// into a prototype, a documentation comment and a default body, and the result stays in _Hooks,
// filled on first use. The file builder stamps _GenerationDate, writes the header from it, then
// walks the hook ids in order and appends one function per id: generated settings for
// OnProjectLoad, otherwise the core plug-in's body as live code or a commented-out default. When
// the bodies used after reset and after download are equal, a last step moves that text into
// _SetupTarget.
const char _sEventHandler[] = "*   Event handler routine. Optional.\n";
const char _sEventHandlerSpPc[] = "*   Event handler routine. Optional.\n"
                                  "*   The default implementation initializes SP and PC to reset "
                                  "values.\n";

// The default body of TargetReset; AfterTargetDownload adds two lines after the twelfth.
const char _sResetBodyHead[] = "//\n"
                               "//  unsigned int SP;\n"
                               "//  unsigned int PC;\n"
                               "//  unsigned int VectorTableAddr;\n"
                               "//\n"
                               "//  VectorTableAddr = Elf.GetBaseAddr();\n"
                               "//  //\n"
                               "//  // Set up initial stack pointer\n"
                               "//  //\n"
                               "//  if (VectorTableAddr != 0xFFFFFFFF) {\n"
                               "//    SP = Target.ReadU32(VectorTableAddr);\n"
                               "//    Target.SetReg(\"SP\", SP);\n";
// Goes between head and tail. The head ends inside an open if block and the tail starts with its
// closing brace, so these lines add an else branch and bring no closing brace of their own.
const char _sSpErrorLines[] = "//  } else {\n"
                              "//    Util.Error(\"Project file error: failed to set initial SP\", "
                              "1);\n";
// Begins with the brace that closes the stack pointer block, so it needs the head before it. The
// lines of all three pieces start with // because the function around them is written commented
// out; a line without it would become live code outside a function.
const char _sResetBodyTail[] =
    "//  }\n"
    "//  //\n"
    "//  // Set up entry point PC\n"
    "//  //\n"
    "//  PC = Elf.GetEntryPointPC();\n"
    "//\n"
    "//  if (PC != 0xFFFFFFFF) {\n"
    "//    Target.SetReg(\"PC\", PC);\n"
    "//  } else if (VectorTableAddr != 0xFFFFFFFF) {\n"
    "//    PC = Target.ReadU32(VectorTableAddr + 4);\n"
    "//    Target.SetReg(\"PC\", PC);\n"
    "//  } else {\n"
    "//    Util.Error(\"Project file error: failed to set entry point PC\", 1);\n"
    "//  }\n";

const char _sResetNotes[] = "* Notes\n"
                            "*   This example demonstrates the usage when\n"
                            "*   debugging an application in RAM on a Cortex-M target device.\n";
const char _sSnapshotLoadInfo[] = "* Additional information\n"
                                  "*   This function is used to restore the target state in cases\n"
                                  "*   where values cannot simply be written to the target.\n"
                                  "*   Typical use: GPIO clock needs to be enabled, before\n"
                                  "*   GPIO is configured.\n";
const char _sSnapshotSaveInfo[] = "* Additional information\n"
                                  "*   This function is usually used to save values of the target\n"
                                  "*   state which can either not be trivially read,\n"
                                  "*   or need to be restored in a specific way or order.\n"
                                  "*   Typically use: Memory Mapped Registers,\n"
                                  "*   such as PLL and GPIO configuration.\n";

// Selects what _DefaultBody puts together: nothing, head plus tail, or head, error lines and tail.
enum { DEFAULT_NONE = 0, DEFAULT_RESET = 1, DEFAULT_DOWNLOAD = 2 };

// The table in storage order: AfterProjectLoad is the second record.
struct HOOK_ROW {
  I32 Id;             // hook id
  // Must bring its own leading stars and line ends, as _DocHeader inserts the text unchanged.
  const char* sLines; // description lines
  const char* sExtra; // extra section, or ""
  int Default;        // DEFAULT_*
};
// clang-format off
const HOOK_ROW _aHookRows[] = {
    {HOOK_ON_PROJECT_LOAD, "*   Project load routine. Required.\n", "", DEFAULT_NONE},
    {HOOK_AFTER_PROJECT_LOAD, "*   After Project load routine. Optional.\n", "", DEFAULT_NONE},
    {HOOK_ON_STARTUP_COMPLETE, "*   Called when program execution has reached/passed\n*   the startup completion point. Optional.\n", "", DEFAULT_NONE},
    {HOOK_TARGET_RESET, "*   Replaces the default target device reset routine. Optional.\n", _sResetNotes, DEFAULT_RESET},
    {HOOK_BEFORE_TARGET_RESET, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_AFTER_TARGET_RESET, _sEventHandlerSpPc, "", DEFAULT_NONE},
    {HOOK_DEBUG_START, "*   Replaces the default debug session startup routine. Optional.\n", "", DEFAULT_NONE},
    {HOOK_TARGET_CONNECT, "*   Replaces the default target IF connection routine. Optional.\n", "", DEFAULT_NONE},
    {HOOK_BEFORE_TARGET_CONNECT, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_AFTER_TARGET_CONNECT, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_TARGET_DOWNLOAD, "*   Replaces the default program download routine. Optional.\n", "", DEFAULT_NONE},
    {HOOK_BEFORE_TARGET_DOWNLOAD, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_AFTER_TARGET_DOWNLOAD, _sEventHandlerSpPc, "", DEFAULT_DOWNLOAD},
    {HOOK_BEFORE_TARGET_DISCONNECT, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_AFTER_TARGET_DISCONNECT, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_AFTER_TARGET_HALT, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_BEFORE_TARGET_RESUME, _sEventHandler, "", DEFAULT_NONE},
    {HOOK_ON_SNAPSHOT_LOAD, "*   Called upon loading a snapshot. Optional.\n", _sSnapshotLoadInfo, DEFAULT_NONE},
    {HOOK_ON_SNAPSHOT_SAVE, "*   Called upon saving a snapshot. Optional.\n", _sSnapshotSaveInfo, DEFAULT_NONE},
    {HOOK_ON_ERROR, "*   Called when an error ocurred. Optional.\n", "", DEFAULT_NONE},
};
// clang-format on
static_assert(sizeof(_aHookRows) / sizeof(_aHookRows[0]) == HOOK_COUNT, "one row per hook");

#define PROJSCRIPT_HOOK_NAME(Id, Name) Name,
// Indexed by hook id, because the list macro yields names in enumerator order. The rows above are
// stored in a different order, so a row's position must not be used as an index here.
const char* const _asHookNames[] = {PROJSCRIPT_HOOK_LIST(PROJSCRIPT_HOOK_NAME)};
#undef PROJSCRIPT_HOOK_NAME

const char* const _asMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// PROJSCRIPT_FindHook hands out pointers into this list, so they do not survive a rebuild by
// PROJSCRIPT_InitHookTable.
QList<SCRIPT_HOOK> _Hooks;
// Null until a project file is generated or the setter is called; the header builder reads it but
// does not set it.
QDateTime _GenerationDate;

QString _Stars(int n) {
  return QString(n, QLatin1Char('*'));
}

QString _DocHeader(const HOOK_ROW& Row) {
  const QString Name = QString::fromLatin1(_asHookNames[Row.Id]);
  // These two names are indented by six blanks instead of seven; the difference affects the layout
  // of the generated text and nothing else.
  const bool Short = Row.Id == HOOK_TARGET_RESET || Row.Id == HOOK_AFTER_TARGET_DOWNLOAD;
  QString Doc = QStringLiteral("/") + _Stars(69) + QStringLiteral("\n*\n");
  Doc += QStringLiteral("*") + QString(Short ? 6 : 7, QLatin1Char(' ')) + Name + '\n';
  Doc += QStringLiteral("*\n* Function description\n") + QString::fromLatin1(Row.sLines);
  // An extra section gets a separating star line first; without one, no empty section is left
  // behind.
  if (*Row.sExtra != 0) Doc += QStringLiteral("*\n") + QString::fromLatin1(Row.sExtra);
  Doc += Row.Id == HOOK_AFTER_TARGET_RESET ? QStringLiteral("**\n") : QStringLiteral("*\n");
  Doc += _Stars(70) + QStringLiteral("\n*/\n");
  return Doc;
}

QString _DefaultBody(int Default) {
  if (Default == DEFAULT_NONE) return QString();
  QString Body = QString::fromLatin1(_sResetBodyHead);
  // With DEFAULT_DOWNLOAD the stack pointer test reads if, else with an error, closing brace; with
  // DEFAULT_RESET the else branch is absent.
  if (Default == DEFAULT_DOWNLOAD) Body += QString::fromLatin1(_sSpErrorLines);
  return Body + QString::fromLatin1(_sResetBodyTail);
}

// A banner line of the header: the text centred between two stars, 70 characters.
QString _BannerLine(const QString& Text) {
  const int Inner = 68;
  // An odd remainder puts the additional blank on the right: 11 characters leave 57, so 28 go left
  // and 29 right. A text longer than 68 gets a count of zero or less on both sides, hence no
  // blanks, and the line grows beyond 70.
  const int Left = (Inner - (int)Text.size()) / 2;
  return QStringLiteral("*") + QString(Left, QLatin1Char(' ')) + Text +
         QString(Inner - Left - (int)Text.size(), QLatin1Char(' ')) + QStringLiteral("*\n");
}

// The plug-in's body of a hook (up to the first zero of its buffer); empty when it has none.
QString _PluginBody(I32 HookId, CORE_SCRIPT_FUNC_PARAS* pParas) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // The plug-in and its entry are both optional; without either, the caller falls back to the
  // table's default body.
  if (pAPI == nullptr || pAPI->pfHookBody == nullptr) return QString();
  std::vector<char> Buffer(PROJSCRIPT_HOOK_BODY_SIZE, 0);
  // A result other than 0 discards whatever the entry may have written to the buffer.
  if (pAPI->pfHookBody(HookId, pParas, Buffer.data(), (U32)Buffer.size()) != 0) return QString();
  // The length is bounded by the buffer, so a body that fills it without a terminating zero is
  // still read within its limits.
  return QString::fromUtf8(Buffer.data(), (qsizetype)strnlen(Buffer.data(), Buffer.size()));
}

// Falls back to the fixed name, since an empty one would be contained in every command and
// _SettingsSection would then pick the first command as the user line.
QString _FileOpenCommandName() {
  const QString Name = ACTION_GetCommandName(PROJSCRIPT_FILE_OPEN_ACTION);
  return Name.isEmpty() ? QStringLiteral("File.Open") : Name;
}

// The body of OnProjectLoad: the generated commands, then the File.Open line.
QString _SettingsSection(const QStringList& Commands) {
  // Splits the commands in two groups. With "A", "File.Open(x)" and "B", the lines A and B go
  // below the dialog marker and File.Open(x) below the user marker. The match is a case-sensitive
  // substring test.
  const QString FileOpen = _FileOpenCommandName();
  qsizetype UserLine = -1;
  // Stops at the first match; a later command that also contains the name stays among the dialog
  // settings.
  for (qsizetype i = 0; i < Commands.size() && UserLine < 0; i++) {
    if (Commands[i].contains(FileOpen)) UserLine = i;
  }
  QString Text = PROJSCRIPT_GetDialogSettingsMarker();
  for (qsizetype i = 0; i < Commands.size(); i++) {
    if (i != UserLine) Text += QStringLiteral("  ") + Commands[i] + '\n';
  }
  Text += PROJSCRIPT_GetUserSettingsMarker();
  // No line end here, because _HookFunction puts one before the closing brace. Without a user line
  // the marker's own line end is followed by that one, which leaves a blank line.
  if (UserLine >= 0) Text += QStringLiteral("  ") + Commands[UserLine];
  return Text;
}

// One hook function of a new file; *pBody receives the body it used.
QString _HookFunction(const SCRIPT_HOOK& Hook, CORE_SCRIPT_FUNC_PARAS* pParas,
                      const QStringList& Commands, QString* pBody) {
  QString Opening = Hook.sPrototype;
  // Turns the prototype into an opening line: "void DebugStart (void);" becomes "void DebugStart
  // (void) {" with a line end. This relies on the prototype having a single semicolon.
  Opening.replace(QLatin1Char(';'), QStringLiteral(" {\n"));
  // Handled before the plug-in is asked, so its body cannot replace the generated settings.
  if (Hook.Id == HOOK_ON_PROJECT_LOAD) {
    *pBody = _SettingsSection(Commands);
    return Hook.sDocHeader + Opening + *pBody + QStringLiteral("\n}\n");
  }
  *pBody = _PluginBody(Hook.Id, pParas);
  // A plug-in body makes the function live. It needs no final line end, as one is added before the
  // brace.
  if (!pBody->isEmpty()) return Hook.sDocHeader + Opening + *pBody + QStringLiteral("\n}\n");
  *pBody = Hook.sDefaultBody;
  // Opening and closing lines are commented out, so the hook stays undefined until a user enables
  // it. The default body ends with a line end or is empty, which puts the closing //} on its own
  // line.
  return Hook.sDocHeader + QStringLiteral("//") + Opening + *pBody + QStringLiteral("//}\n");
}

// Takes the shared body as it is and ends without a line end, so the generated file ends with the
// brace.
QString _SetupTargetFunction(const QString& Body) {
  return QStringLiteral("/") + _Stars(69) +
         QStringLiteral("\n*\n*       _SetupTarget\n*\n* Function description\n"
                        "*   Setup the target.\n"
                        "*   Called by AfterTargetReset() and AfterTargetDownload().\n*\n"
                        "*   Auto-generated function. May be overridden by Tavio.\n*\n") +
         _Stars(70) + QStringLiteral("\n*/\nvoid _SetupTarget(void) {\n") + Body +
         QStringLiteral("\n}");
}

} // namespace

void _PROJSCRIPT_SetGenerationDate(const QDateTime& Date) {
  _GenerationDate = Date;
}

QDateTime _PROJSCRIPT_GetGenerationDate() {
  return _GenerationDate;
}

QString _PROJSCRIPT_FormatDate(const QDateTime& Date) {
  const QDate Day = Date.date();
  const QTime Time = Date.time();
  // An invalid date has month 0, which would index before the table; it is shown as Jan, with day
  // and year as 0.
  const int Month = Day.isValid() ? Day.month() : 1;
  return QString::asprintf("%d %s %d %.02d:%.02d", Day.day(), _asMonths[Month - 1], Day.year(),
                           Time.hour(), Time.minute());
}

void PROJSCRIPT_InitHookTable() {
  // Makes repeated calls rebuild the table instead of appending a second set of rows.
  _Hooks.clear();
  for (const HOOK_ROW& Row : _aHookRows) {
    SCRIPT_HOOK Hook;
    Hook.Id = Row.Id;
    Hook.sPrototype = QStringLiteral("void ") + QString::fromLatin1(_asHookNames[Row.Id]) +
                      QStringLiteral(" (void);");
    Hook.sDocHeader = _DocHeader(Row);
    Hook.sDefaultBody = _DefaultBody(Row.Default);
    _Hooks.append(Hook);
  }
}

const QList<SCRIPT_HOOK>& PROJSCRIPT_GetHookTable() {
  // Allows use before PROJSCRIPT_Init has run; a filled table is returned as it stands.
  if (_Hooks.isEmpty()) PROJSCRIPT_InitHookTable();
  return _Hooks;
}

const SCRIPT_HOOK* PROJSCRIPT_FindHook(I32 HookId) {
  // Searches by id because storage order differs from id order: AfterProjectLoad is second in the
  // table but has id 19.
  for (const SCRIPT_HOOK& Hook : PROJSCRIPT_GetHookTable()) {
    if (Hook.Id == HookId) return &Hook;
  }
  return nullptr;
}

QString PROJSCRIPT_GetHookName(I32 HookId) {
  const SCRIPT_HOOK* pHook = PROJSCRIPT_FindHook(HookId);
  // The name is parsed back out of the prototype, so the prototype remains the one source for it.
  return pHook != nullptr ? ACTION_ParseCommandName(pHook->sPrototype) : QString();
}

QString PROJSCRIPT_GetDialogSettingsMarker() {
  return QStringLiteral("  //\n  // Dialog-generated settings\n  //\n");
}

QString PROJSCRIPT_GetUserSettingsMarker() {
  return QStringLiteral("  //\n  // User settings\n  //\n");
}

// The first row of stars opens a comment that the last line closes, so the whole header is one
// comment. Each placeholder is replaced within its own line before joining, so a file name
// containing %1 is not altered by the date's replacement.
QString PROJSCRIPT_BuildFileHeader(const QString& FileName) {
  QString Text = QStringLiteral("/") + _Stars(69) + '\n';
  Text += _BannerLine(APP_GetTitle(APP_TITLE_SLOGAN));
  Text += _BannerLine(QString());
  Text += _BannerLine(QStringLiteral("Project file"));
  Text += _Stars(70) + QStringLiteral("\n\n");
  Text += QStringLiteral("File          : %0\n").replace(QStringLiteral("%0"), FileName);
  Text += QStringLiteral("Created       : %1\n")
              .replace(QStringLiteral("%1"), _PROJSCRIPT_FormatDate(_GenerationDate));
  Text +=
      QStringLiteral("Tavio Version : %2\n").replace(QStringLiteral("%2"), APP_GetVersionText());
  return Text + QStringLiteral("*/\n");
}

QString PROJSCRIPT_BuildProjectFileText(CORE_SCRIPT_FUNC_PARAS* pParas, const QStringList& Commands,
                                        const QString& FileName) {
  // Must come before the header is built, as the header prints this date.
  _GenerationDate = QDateTime::currentDateTime();
  QString Text = PROJSCRIPT_BuildFileHeader(FileName) + '\n';
  QString ResetBody, DownloadBody;
  for (I32 Id = 0; Id < HOOK_COUNT; Id++) {
    QString Body;
    // The result of the search is dereferenced unchecked, so every id below HOOK_COUNT needs a row
    // in _aHookRows; the assertion there compares counts, not ids.
    Text += _HookFunction(*PROJSCRIPT_FindHook(Id), pParas, Commands, &Body);
    // Separates functions with a blank line; the last one gets none, since _SetupTarget brings its
    // own separator.
    if (Id != HOOK_COUNT - 1) Text += '\n';
    if (Id == HOOK_AFTER_TARGET_RESET) ResetBody = Body;
    if (Id == HOOK_AFTER_TARGET_DOWNLOAD) DownloadBody = Body;
  }
  // The default after reset is empty while the one after download is not, so a match needs a
  // plug-in body for the reset hook. The first test also keeps an empty search text out of the
  // replacement.
  if (!ResetBody.isEmpty() && ResetBody == DownloadBody) {
    // Replaces every occurrence, so another hook with the same text calls _SetupTarget too. This
    // has to happen before the function is appended; otherwise its own body would be replaced by a
    // call to itself.
    Text.replace(ResetBody, QStringLiteral("  _SetupTarget();"));
    Text += '\n' + _SetupTargetFunction(ResetBody);
  }
  return Text;
}
