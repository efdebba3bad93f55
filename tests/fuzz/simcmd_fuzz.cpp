// Fuzz target: command text for the simulated probe, one command per input line, as
// YELKINARM_ExecCommand and a probe script file give it. Each line runs in a fresh session; a
// "ScriptFile" line names the input itself, so a script's lines run once more through the
// script reader.

#include <cstdint>
#include <string>

#include "platform/probe/sim_cmd.h"
#include "platform/probe/sim_session.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const std::string Text((const char*)pData, Size);
  const char* sPath = FUZZ_WriteInput(pData, Size, "probe.yelkin");
  size_t Start = 0;
  for (int n = 0; Start <= Text.size() && n < 64; n++) {
    size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(Start, End - Start);
    if (Line.rfind("ScriptFile", 0) == 0) Line = std::string("ScriptFile=") + sPath;
    SIMSES Ses{};
    Ses.DeviceIndex = -1;
    std::string Err;
    if (SIMCMD_Exec(Ses, Line, &Err) < 0 && Err.empty()) __builtin_trap(); // a refusal says why
    Start = End + 1;
  }
  return 0;
}
