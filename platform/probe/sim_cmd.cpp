// The closed set of text commands. Nothing here runs a program, loads code or opens a network
// connection: ScriptFile= reads a file of these same commands, and every path is opened for
// reading only.
#include "platform/probe/sim_cmd.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "platform/probe/sim_device.h"
#include "platform/probe/sim_log.h"

namespace {

// Turns one line of text into a change of the session or its board. The line is split into a word
// and a value; the word is looked up first among the number options, whose value is range-checked
// before it is applied, then among the commands, which parse their own value. A handler returns 0,
// or an error code after writing a message to *psErr. A script sends its lines back through the
// same entry point, one level deep. Handlers that touch the board do so between SIMBOARD_Acquire
// and SIMBOARD_Release, because the target thread may be running it.
typedef int CMD_FUNC(SIMSES& Ses, const std::string& sValue, std::string* psErr);

struct CMD {
  const char* sWord; // command word, compared case-insensitively
  CMD_FUNC* pfRun;   // handler
};

std::string _Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) {
    return "";
  }
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Removes one enclosing pair only. The size test keeps a lone quote character from counting as
// both ends. Blanks inside the quotes stay, so callers trim the result again.
std::string _StripQuotes(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

// Decimal or 0x hexadecimal, the whole text.
bool _ParseU32(const std::string& s, U32* pValue) {
  // strtoull would skip leading blanks and accept a sign, negating the value after "-", so these
  // are refused beforehand. The cast matters because isspace is undefined for negative char
  // values.
  if (s.empty() || s[0] == '-' || s[0] == '+' || isspace((unsigned char)s[0])) {
    return false;
  }
  char* pEnd;
  // strtoull sets errno on overflow but does not clear it on success, so a stale value would
  // refuse a good number.
  errno = 0;
  unsigned long long v = strtoull(s.c_str(), &pEnd, 0);
  if (*pEnd != 0 || errno != 0 || v > 0xFFFFFFFFull) {
    return false;
  }
  *pValue = (U32)v;
  return true;
}

int _BadArg(const char* sWord, const std::string& sValue, std::string* psErr) {
  *psErr = SIMLOG_Format("Invalid argument for %s: \"%s\"", sWord, sValue.c_str());
  return YELKIN_ERR_BAD_ARG;
}

// Value that must be one of the numbers Min..Max.
bool _ParseRange(const std::string& sValue, U32 Min, U32 Max, U32* pValue) {
  // *pValue is already written when the range test fails, so callers use it only after true.
  return _ParseU32(sValue, pValue) && *pValue >= Min && *pValue <= Max;
}

// Splits at runs of blanks and commas. A run counts as one separator, so "1, ,2" gives two words
// and no word is ever empty.
std::vector<std::string> _Words(const std::string& s) {
  std::vector<std::string> a;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (isspace((unsigned char)s[i]) || s[i] == ',')) {
      ++i;
    }
    size_t b = i;
    while (i < s.size() && !isspace((unsigned char)s[i]) && s[i] != ',') {
      ++i;
    }
    if (i > b) {
      a.push_back(s.substr(b, i - b));
    }
  }
  return a;
}

// ---- handlers ----

int _Device(SIMSES& Ses, const std::string& sValue, std::string* psErr) {
  std::string sName = _Trim(_StripQuotes(sValue));
  int Index = SIMDEV_FindIndex(sName.c_str());
  if (Index < 0) {
    *psErr = SIMLOG_Format("Unknown device \"%s\"", sName.c_str());
    return YELKIN_ERR_BAD_ARG;
  }
  // Selecting the device already in use stays allowed while connected; only a change is refused.
  if (Ses.IsConnected && Ses.DeviceIndex >= 0 && Index != Ses.DeviceIndex) {
    *psErr = SIMLOG_Format("device: cannot select %s while connected to %s",
                           SIMDEV_Get(Index)->sName, SIMDEV_Get(Ses.DeviceIndex)->sName);
    return YELKIN_ERR_FAILED;
  }
  Ses.DeviceIndex = Index;
  return 0;
}

// BankAddr=A Loader=L (the loader name may contain blanks).
int _SelectLoader(SIMSES& Ses, const std::string& sValue, std::string* psErr) {
  size_t AddrPos = sValue.find("BankAddr=");
  // The search for the loader key starts behind the 9 characters of "BankAddr=", so the keys must
  // come in this order. In "BankAddr=0x90000000 Loader=My Loader" they are found at 0 and 20; the
  // address is the 11 characters from 9, trimmed, and the name is everything from 27 on.
  size_t LoaderPos = sValue.find("Loader=", AddrPos == std::string::npos ? 0 : AddrPos + 9);
  if (AddrPos == std::string::npos || LoaderPos == std::string::npos) {
    return _BadArg("DEVICE_SelectLoader", sValue, psErr);
  }
  U32 Addr;
  std::string sName = _Trim(_StripQuotes(_Trim(sValue.substr(LoaderPos + 7))));
  if (!_ParseU32(_Trim(sValue.substr(AddrPos + 9, LoaderPos - AddrPos - 9)), &Addr) ||
      sName.empty()) {
    return _BadArg("DEVICE_SelectLoader", sValue, psErr);
  }
  // Entries are appended without a look for an equal address, so repeated commands add up.
  Ses.aLoaders.push_back({Addr, sName});
  return 0;
}

int _ApplySupplyPower(SIMSES& Ses, U32 v, std::string* psErr) {
  // Kept in the session as well, so that the choice is recorded when no board exists yet.
  Ses.SupplyOff = v == 0;
  if (Ses.pBoard == nullptr) {
    return 0;
  }
  // After a failed acquire the target thread may still be running the core, so neither the power
  // calls nor the release may follow.
  if (!SIMBOARD_Acquire(Ses.pBoard)) {
    *psErr = "SupplyPower: the simulated core did not stop within 1 s";
    return YELKIN_ERR_FAILED;
  }
  if (v) {
    SIMBOARD_PowerOn(Ses.pBoard);
  } else {
    SIMBOARD_PowerOff(Ses.pBoard);
  }
  SIMBOARD_Release(Ses.pBoard);
  return 0;
}

int _SetQBXSearchRanges(SIMSES& Ses, const std::string& sValue, std::string* psErr) {
  std::vector<std::string> a = _Words(sValue);
  std::vector<std::pair<U32, U32>> aRanges;
  // Takes whole pairs only; an odd word left over ends the loop and is refused by the check below
  // it.
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    U32 Start;
    U32 Size;
    if (!_ParseU32(a[i], &Start) || !_ParseU32(a[i + 1], &Size) || Size == 0) {
      return _BadArg("SetQBXSearchRanges", sValue, psErr);
    }
    aRanges.push_back({Start, Size});
  }
  if (a.empty() || (a.size() & 1)) {
    return _BadArg("SetQBXSearchRanges", sValue, psErr);
  }
  // Replaced only once the whole list has passed, so a bad list leaves the earlier ranges in
  // place. An empty list is refused, so it cannot clear them.
  Ses.aQBXRanges = aRanges;
  return 0;
}

// NAME = NUMBER items; checked, without effect.
int _TraceSampleAdjust(SIMSES&, const std::string& sValue, std::string* psErr) {
  std::string s = sValue;
  size_t Eq;
  int Items = 0;
  // Each round cuts one item off the front. "TD=1000 TD0 = 5" gives TD with 1000 and leaves "TD0 =
  // 5", which gives TD0 with 5 and leaves nothing.
  while ((Eq = s.find('=')) != std::string::npos) {
    std::string sName = _Trim(s.substr(0, Eq));
    std::string sRest = _Trim(s.substr(Eq + 1));
    size_t End = sRest.find_first_of(" \t,");
    std::string sNum = sRest.substr(0, End);
    U32 v;
    if (sName.empty() || !_ParseU32(sNum, &v)) {
      return _BadArg("TraceSampleAdjust", sValue, psErr);
    }
    // Without the test for npos, End + 1 would wrap to 0 and the last item's number would be left
    // over as unread text.
    s = End == std::string::npos ? "" : sRest.substr(End + 1);
    ++Items;
  }
  // Refuses a value without any item, and text after the last item that has no "=", such as the x
  // in "TD=1 x".
  if (Items == 0 || !_Trim(s).empty()) {
    return _BadArg("TraceSampleAdjust", sValue, psErr);
  }
  return 0;
}

int _ReadIntoTraceCache(SIMSES&, const std::string& sValue, std::string* psErr) {
  std::vector<std::string> a = _Words(sValue);
  U32 Addr;
  U32 Size;
  if (a.size() != 2 || !_ParseU32(a[0], &Addr) || !_ParseU32(a[1], &Size)) {
    return _BadArg("ReadIntoTraceCache", sValue, psErr);
  }
  return 0; // the recorder needs no code image
}

int _NoEffect(SIMSES&, const std::string&, std::string*) {
  return 0;
}

// The pace is stored in the session whether or not a board exists. Unlike SupplyPower, a board
// that cannot be acquired does not fail the command.
int _ApplySimPace(SIMSES& Ses, U32 v, std::string*) {
  Ses.PacePercent = (int)v;
  if (Ses.pBoard && SIMBOARD_Acquire(Ses.pBoard)) {
    SIMBOARD_SetPace(Ses.pBoard, (int)v);
    SIMBOARD_Release(Ses.pBoard);
  }
  return 0;
}

int _ApplySimFastPath(SIMSES& Ses, U32 v, std::string*) {
  Ses.FastPath = v != 0;
  if (Ses.pBoard && SIMBOARD_Acquire(Ses.pBoard)) {
    SIMBOARD_SetFastPath(Ses.pBoard, v != 0);
    SIMBOARD_Release(Ses.pBoard);
  }
  return 0;
}

// Options whose value is one number: the word, the values allowed, what the value does.
typedef int NUM_APPLY(SIMSES& Ses, U32 Value, std::string* psErr);

// One row of the option table. The apply function is called only with a value that passed the
// row's limits, so it needs no check of its own.
struct NUMOPT {
  const char* sWord;  // option word, compared case-insensitively
  U32 Min;            // least value allowed
  U32 Max;            // greatest value allowed
  bool PowerOf2;      // only powers of two between Min and Max
  NUM_APPLY* pfApply; // stores the value and acts on it
};

// clang-format off
const NUMOPT kNumOpts[] = {
    // word                      min  max          2^n    apply
    {"HideDeviceSelection",       0,  1,           false, [](SIMSES& Ses, U32 v, std::string*) { Ses.HideDeviceSelection = v != 0; return 0; }},
    {"SupplyPower",               0,  1,           false, _ApplySupplyPower},
    {"SetQBXAddr",                0,  0xFFFFFFFFu, false, [](SIMSES& Ses, U32 v, std::string*) { Ses.QBXAddr = v; return 0; }},
    {"SelectTraceSource",         0,  1,           false, [](SIMSES& Ses, U32 v, std::string*) { Ses.TraceSource = (int)v; return 0; }},
    {"TRACE_SetEnableTimestamps", 0,  1,           false, [](SIMSES& Ses, U32 v, std::string*) { Ses.TraceTimestamps = (int)v; return 0; }},
    {"PortWidth",                 1,  4,           true,  [](SIMSES& Ses, U32 v, std::string*) { Ses.PortWidth = (int)v; return 0; }},
    {"SimPace",                   0,  10000,       false, _ApplySimPace},
    {"SimFastPath",               0,  1,           false, _ApplySimFastPath},
    {"SimBMA",                    0,  2,           false, [](SIMSES& Ses, U32 v, std::string*) { Ses.Bma = (int)v; return 0; }},
    {"SimTraceBufferSize",        1,  0x10000000u, false, [](SIMSES& Ses, U32 v, std::string*) { Ses.TraceBufferSize = v; return 0; }},
    {"SimStreamingTrace",         0,  1,           false, [](SIMSES& Ses, U32 v, std::string*) { Ses.StreamingTrace = v != 0; return 0; }},
};
// clang-format on

int _NumericOption(const NUMOPT& Opt, SIMSES& Ses, const std::string& sValue, std::string* psErr) {
  U32 v;
  // A power of two has a single bit set, so v & (v - 1) clears it to 0: 4 & 3 is 0 and passes, 3 &
  // 2 is 2 and is refused. Zero would pass this test too; a Min of 1 keeps it out.
  if (!_ParseRange(sValue, Opt.Min, Opt.Max, &v) || (Opt.PowerOf2 && (v & (v - 1)) != 0)) {
    return _BadArg(Opt.sWord, sValue, psErr);
  }
  return Opt.pfApply(Ses, v, psErr);
}

// Only raises the flag; the value is ignored and no command here lowers it again.
int _SimLoseConnection(SIMSES& Ses, const std::string&, std::string*) {
  Ses.Lost = true;
  return 0;
}

// Declared ahead because the command table names it before its body.
int _ScriptFile(SIMSES& Ses, const std::string& sValue, std::string* psErr);

// Searched after kNumOpts, so a word entered in both tables would never reach its handler here.
const CMD kCommands[] = {
    {"device", _Device},
    {"DEVICE_SelectLoader", _SelectLoader},
    {"SetQBXSearchRanges", _SetQBXSearchRanges},
    {"TraceSampleAdjust", _TraceSampleAdjust},
    {"ReadIntoTraceCache", _ReadIntoTraceCache},
    {"ScriptFile", _ScriptFile},
    {"DisableAutoUpdateFW", _NoEffect},
    {"SuppressControlPanel", _NoEffect},
    {"SuppressBGThread", _NoEffect},
    {"SuppressEmuUSBDialog", _NoEffect},
    {"SimLoseConnection", _SimLoseConnection},
};

// Text without a "//" comment that starts the line or follows a blank.
std::string _StripComment(const std::string& s) {
  // The blank required before the slashes keeps "dir//file" whole. Quotes are not looked at, so "
  // //" inside a quoted path also starts a comment. Writing i + 1 < size avoids the wrap of size -
  // 1 on an empty line.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] == '/' && s[i + 1] == '/' && (i == 0 || isspace((unsigned char)s[i - 1]))) {
      return s.substr(0, i);
    }
  }
  return s;
}

int _ScriptFile(SIMSES& Ses, const std::string& sValue, std::string* psErr) {
  std::string sPath = _Trim(_StripQuotes(_Trim(sValue)));
  // A nested call returns before touching InScript, so the flag stays set until the outer script
  // ends.
  if (Ses.InScript) {
    *psErr = "ScriptFile: scripts cannot be nested";
    return YELKIN_ERR_FAILED;
  }
  std::ifstream File(sPath, std::ios::in);
  if (sPath.empty() || !File) {
    *psErr = SIMLOG_Format("ScriptFile: cannot open \"%s\"", sPath.c_str());
    return YELKIN_ERR_BAD_ARG;
  }
  // Every path from here must reach the line that clears the flag, or later scripts would be
  // refused as nested; hence the loop ends through r and not by a return.
  Ses.InScript = true;
  std::string sLine;
  int LineNo = 0;
  int r = 0;
  // Stops at the first command that does not return 0. Commands before it keep their effect.
  while (r == 0 && std::getline(File, sLine)) {
    // Blank and comment lines count too, so the number in the message matches the line in the
    // file.
    ++LineNo;
    std::string sCmd = _Trim(_StripComment(sLine));
    if (sCmd.empty()) {
      continue;
    }
    std::string sErr;
    r = SIMCMD_Exec(Ses, sCmd, &sErr);
    if (r < 0) {
      *psErr =
          SIMLOG_Format("ScriptFile: line %d of \"%s\": %s", LineNo, sPath.c_str(), sErr.c_str());
    }
  }
  Ses.InScript = false;
  return r;
}

// A refused text as a message shows it: bytes outside printable ASCII as "\\xNN", cut after
// SHOWN_MAX characters, so that a binary or very long line stays one readable line.
std::string _Shown(const std::string& s) {
  const size_t SHOWN_MAX = 80;
  std::string Out;
  for (size_t i = 0; i < s.size(); i++) {
    // Tested before each byte, so the mark appears only when something is left out: 80 printable
    // characters are shown whole, 81 as the first 80 and "...". An escape begun at 79 characters
    // still goes in complete, making 83.
    if (Out.size() >= SHOWN_MAX) return Out + "...";
    const unsigned char c = (unsigned char)s[i];
    if (c >= 0x20 && c < 0x7F) {
      Out += (char)c;
    } else {
      Out += SIMLOG_Format("\\x%02X", c);
    }
  }
  return Out;
}

} // namespace

// The word ends at the first character that is not a letter, digit or underscore, and one "="
// after it is dropped, so "SimPace 50", "SimPace=50" and "SimPace = 50" are the same. Later "="
// signs stay in the value, which the loader and trace commands need. A line with no word at its
// start, such as "=5", matches nothing and is reported in full. psErr must point to a string,
// since failures write to it unchecked.
int SIMCMD_Exec(SIMSES& Ses, const std::string& sLine, std::string* psErr) {
  std::string s = _Trim(sLine);
  size_t WordEnd = 0;
  while (WordEnd < s.size() && (isalnum((unsigned char)s[WordEnd]) || s[WordEnd] == '_')) {
    ++WordEnd;
  }
  std::string sWord = s.substr(0, WordEnd);
  std::string sValue = _Trim(s.substr(WordEnd));
  if (!sValue.empty() && sValue[0] == '=') {
    sValue = _Trim(sValue.substr(1));
  }
  for (const NUMOPT& Opt : kNumOpts) {
    if (!sWord.empty() && strcasecmp(Opt.sWord, sWord.c_str()) == 0) {
      return _NumericOption(Opt, Ses, sValue, psErr);
    }
  }
  for (const CMD& Cmd : kCommands) {
    if (!sWord.empty() && strcasecmp(Cmd.sWord, sWord.c_str()) == 0) {
      return Cmd.pfRun(Ses, sValue, psErr);
    }
  }
  *psErr = SIMLOG_Format("Unknown command \"%s\"", _Shown(sWord.empty() ? s : sWord).c_str());
  return YELKIN_ERR_FAILED;
}
