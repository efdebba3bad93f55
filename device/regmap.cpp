// Register names and locations from the core support plug-in's register-name entry.
#include "device/regmap.h"

#include "core/coreif.h"
#include "symbols/symdb.h"

QStringList REGMAP_GetRegisterNames(U32 CoreReg) {
  const CORE_PLUGIN_API* pAPI = Core::PluginLoaded ? Core::GetPluginAPI() : nullptr;
  if (pAPI == nullptr || pAPI->pfRegNameText == nullptr) return {};
  char acName[64] = {};
  if (pAPI->pfRegNameText(CoreReg, acName, sizeof(acName)) <= 0) return {};
  acName[sizeof(acName) - 1] = 0;
  return {QString::fromLatin1(acName)};
}

ELF_SYM_LOC REGMAP_GetRegisterDataLocation(const QString& Name) {
  ELF_SYM_LOC Loc = {};
  const U32 NumRegs = Core::PluginLoaded ? Core::Info.NumRegs : 0;
  for (U32 r = 0; r < NumRegs && !Name.isEmpty(); ++r) {
    if (!REGMAP_GetRegisterNames(r).contains(Name, Qt::CaseInsensitive)) continue;
    Loc.NumPieces = 1;
    Loc.aPieces[0].Kind = LOC_REG;
    Loc.aPieces[0].Reg = r;
    Loc.aPieces[0].Size = r == Core::DwarfPcReg   ? Core::Info.PCRegSize
                          : r == Core::DwarfSpReg ? Core::Info.SPRegSize
                                                  : Core::Info.RegSize;
    break;
  }
  return Loc;
}

void REGMAP_Install() {
  ELF_SetRegisterNamesFunc(REGMAP_GetRegisterNames);
}
