// Entry 26: the bodies of the generated AfterTargetReset and AfterTargetDownload hooks, which
// set the initial stack pointer and PC as the new project's start-up record asks. Both hooks
// get the same body, so the project file generator moves it into one function.
#include <cstring>
#include <string>

#include "platform/cores/arm/arm_priv.h"

namespace {

// Hook ids of the project script, as the generator asks for them.
enum : int { HOOK_AFTER_TARGET_RESET = 4, HOOK_AFTER_TARGET_DOWNLOAD = 11 };

// Start-up modes of the record.
enum : int {
  MODE_NOT_SET = 0,
  MODE_ENTRY_POINT = 1,
  MODE_VECTOR_TABLE = 2,
  MODE_READ = 3,
  MODE_SET = 4
};

// A location text of the record, up to its terminator within its field; empty unless it is
// one number the project language reads as written: "0x" and hexadecimal digits, or decimal
// digits. Anything else could change what the statement means or end it.
std::string _Location(const char* pField, size_t Size) {
  size_t n = 0;
  while (n < Size && pField[n] != 0)
    n++;
  const std::string Text(pField, n);
  const bool Hex = Text.size() > 2 && Text[0] == '0' && Text[1] == 'x';
  const char* sDigits = Hex ? "0123456789abcdefABCDEF" : "0123456789";
  const size_t First = Hex ? 2 : 0;
  if (Text.size() <= First || Text.size() > First + 16) return std::string();
  if (Text.find_first_not_of(sDigits, First) != std::string::npos) return std::string();
  return Text;
}

// The statements that set one register for its mode; empty when the mode sets nothing.
std::string _SetReg(const char* sReg, int Mode, const std::string& Location, bool IsPC) {
  const std::string Var = sReg;
  const std::string Set = "  Target.SetReg(\"" + Var + "\", " + Var + ");\n";
  switch (Mode) {
  case MODE_ENTRY_POINT:
    if (!IsPC) return std::string();
    return "  PC = Elf.GetEntryPointPC();\n"
           "  if (PC != 0xFFFFFFFF) {\n"
           "    Target.SetReg(\"PC\", PC);\n"
           "  } else {\n"
           "    Util.Error(\"Project file error: failed to set entry point PC\", 1);\n"
           "  }\n";
  case MODE_VECTOR_TABLE:
    return "  if (VectorTableAddr != 0xFFFFFFFF) {\n"
           "    " +
           Var + " = Target.ReadU32(VectorTableAddr" + (IsPC ? " + 4" : "") +
           ");\n"
           "  " +
           Set +
           "  } else {\n"
           "    Util.Error(\"Project file error: failed to set initial " +
           Var +
           "\", 1);\n"
           "  }\n";
  case MODE_READ:
    if (Location.empty()) return std::string();
    return "  " + Var + " = Target.ReadU32(" + Location + ");\n" + Set;
  case MODE_SET:
    if (Location.empty()) return std::string();
    return "  Target.SetReg(\"" + Var + "\", " + Location + ");\n";
  default:
    return std::string();
  }
}

} // namespace

int ARMHOOK_GetHookBody(int HookId, const CORE_SCRIPT_FUNC_PARAS* pParas, char* sBody,
                        U32 BufferSize) {
  if (pParas == nullptr || sBody == nullptr || BufferSize == 0) return 1;
  if (HookId != HOOK_AFTER_TARGET_RESET && HookId != HOOK_AFTER_TARGET_DOWNLOAD) return 1;
  const int PCMode = pParas->PCInitMode;
  const int SPMode = pParas->SPInitMode;
  const std::string SetSP =
      _SetReg("SP", SPMode, _Location(pParas->acSPLocation, sizeof(pParas->acSPLocation)), false);
  const std::string SetPC =
      _SetReg("PC", PCMode, _Location(pParas->acPCLocation, sizeof(pParas->acPCLocation)), true);
  if (SetSP.empty() && SetPC.empty()) return 1;
  std::string Body;
  if (SPMode == MODE_VECTOR_TABLE || SPMode == MODE_READ) Body += "  unsigned int SP;\n";
  if (PCMode >= MODE_ENTRY_POINT && PCMode <= MODE_READ) Body += "  unsigned int PC;\n";
  const bool Vector = SPMode == MODE_VECTOR_TABLE || PCMode == MODE_VECTOR_TABLE;
  if (Vector) Body += "  unsigned int VectorTableAddr;\n";
  Body += "\n";
  if (Vector) Body += "  VectorTableAddr = Elf.GetBaseAddr();\n";
  if (!SetSP.empty()) Body += "  //\n  // Set up initial stack pointer\n  //\n" + SetSP;
  if (!SetPC.empty()) Body += "  //\n  // Set up initial PC\n  //\n" + SetPC;
  if (!Body.empty() && Body.back() == '\n') Body.pop_back();
  if (Body.size() + 1 > BufferSize) return 1;
  memcpy(sBody, Body.c_str(), Body.size() + 1);
  return 0;
}
