// Fuzz target: a console line against a small command table: the command name, the call and
// word forms, argument splitting, the command look-up with its argument checks, and the call
// text of what parses; then the line as a constant word and as a speed. The input is the line
// as UTF-8.

#include <cstdint>
#include <string>

#include "core/const.h"
#include "script/action.h"

namespace {

// Rows with every argument kind the look-up checks: none, a text, a number, several, an alias.
// clang-format off
const GUI_ACTION _aRows[] = {
    {2, 1, 1, 0, 1, 0, 1, 0, nullptr, "Ctrl+O", "__api__ int File.Open (const char* sFilePath);", "File", "", "", "actionFileOpen", nullptr, 118},
    {5, 1, 0, 0, 1, 0, 1, 0, nullptr, "", "__api__ int File.Load (const char* sFilePath, __int64 Addr);", "File, Address", "", "", "actionFileLoad", nullptr, 118},
    {45, 1, 0, 0, 1, 0, 0, 0, nullptr, "Ctrl+F5", "__api__ int Debug.Halt (void);", "", "", "", "actionDebugHalt", nullptr, 118},
    {53, 1, 0, 0, 1, 0, 0, 0, nullptr, "", "__api__ int Debug.SetResetMode (int Mode);", "Mode", "", "", "actionDebugSetResetMode", nullptr, 16},
    {167, 1, 0, 0, 0, 0, 0, 0, nullptr, "Ctrl+U", "__api__ int Show.Source (const char* sAny);", "Symbol", "", "", "actionShowSource", nullptr, 118},
};
// clang-format on

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static const bool Installed =
      (ACTION_InstallTable(_aRows, (I32)(sizeof(_aRows) / sizeof(_aRows[0]))), true);
  (void)Installed;
  const QString Line = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  QList<bool> Quoted;
  const QStringList Args = ACTION_SplitArgs(Line, Quoted);
  if (Args.size() != Quoted.size()) __builtin_trap();
  QString Error;
  bool Ok = false;
  const GUI_ACTION Record = ACTION_ParseCommandLine(Line, Error, Ok);
  if (Ok) ACTION_FormatCallText(Record);
  const std::string Word((const char*)pData, Size); // up to the first NUL, as C callers see it
  if (CONST_FindIndex(Word.c_str()) >= CONST_GetCount()) __builtin_trap();
  CONST_GetValue(Word.c_str());
  CONST_ParseSpeed(Word.c_str());
  return 0;
}
