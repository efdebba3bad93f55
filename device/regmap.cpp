// Register names and locations from the core support plug-in's register-name entry.
#include "device/regmap.h"

#include <QHash>
#include <mutex>

#include "core/coreif.h"
#include "symbols/symdb.h"

namespace {

REGMAP_FORWARD _Forward = {};

// The plug-in's name of a core register.
QStringList _PluginNames(U32 CoreReg) {
  const CORE_PLUGIN_API* pAPI = Core::PluginLoaded ? Core::GetPluginAPI() : nullptr;
  if (pAPI == nullptr || pAPI->pfRegNameText == nullptr) return {};
  char acName[64] = {};
  if (pAPI->pfRegNameText(CoreReg, acName, sizeof(acName)) <= 0) return {};
  acName[sizeof(acName) - 1] = 0;
  return {QString::fromLatin1(acName)};
}

} // namespace

void REGMAP_SetForward(const REGMAP_FORWARD& Forward) {
  _Forward = Forward;
}

QStringList REGMAP_GetRegisterNames(U32 CoreReg) {
  if (_Forward.pfGetRegisterNames != nullptr) {
    const QStringList Names = _Forward.pfGetRegisterNames(CoreReg);
    if (!Names.isEmpty()) return Names;
  }
  return _PluginNames(CoreReg);
}

namespace {

// The core registers by lower-case name, built once per plug-in load: the first register that
// carries a name keeps it.
struct REG_NAMES {
  std::mutex Lock;
  U32 Stamp = 0; // Core::GetPluginStamp() of the table; 0 none built
  QHash<QString, U32> RegOfName;
};

REG_NAMES& _Names() {
  static REG_NAMES s;
  return s;
}

// The register of a name; false for an unknown name or without a plug-in.
bool _FindReg(const QString& Name, U32* pReg) {
  if (!Core::PluginLoaded || Name.isEmpty()) return false;
  REG_NAMES& n = _Names();
  const std::lock_guard<std::mutex> Guard(n.Lock);
  const U32 Stamp = Core::GetPluginStamp();
  if (n.Stamp != Stamp) {
    n.RegOfName.clear();
    for (U32 r = 0; r < Core::Info.NumRegs; ++r) {
      for (const QString& s : _PluginNames(r)) {
        const QString Key = s.toLower();
        if (!n.RegOfName.contains(Key)) n.RegOfName.insert(Key, r);
      }
    }
    n.Stamp = Stamp;
  }
  const auto It = n.RegOfName.constFind(Name.toLower());
  if (It == n.RegOfName.constEnd()) return false;
  *pReg = It.value();
  return true;
}

} // namespace

ELF_SYM_LOC REGMAP_GetRegisterDataLocation(const QString& Name) {
  if (_Forward.pfGetRegisterDataLocation != nullptr) {
    const ELF_SYM_LOC Forwarded = _Forward.pfGetRegisterDataLocation(Name);
    if (Forwarded.NumPieces > 0) return Forwarded;
  }
  ELF_SYM_LOC Loc = {};
  U32 r = 0;
  if (!_FindReg(Name, &r)) return Loc;
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = LOC_REG;
  Loc.aPieces[0].Reg = r;
  Loc.aPieces[0].Size = r == Core::DwarfPcReg   ? Core::Info.PCRegSize
                        : r == Core::DwarfSpReg ? Core::Info.SPRegSize
                                                : Core::Info.RegSize;
  return Loc;
}

void REGMAP_Install() {
  ELF_SetRegisterNamesFunc(REGMAP_GetRegisterNames);
}
