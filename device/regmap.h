// REGMAP_: register names and register data locations from the core support plug-in's
// register map, as the register view will give them. Core registers only; memory-mapped
// registers come with the device's register description.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"
#include "elf/elfp_loc.h"

// The names of a core register (name first); empty without a plug-in or for a register the
// core lacks.
QStringList REGMAP_GetRegisterNames(U32 CoreReg);
// A core register's location by name (case ignored): one register piece whose size is the
// register's; no pieces for an unknown name. The names are read once per plug-in load.
ELF_SYM_LOC REGMAP_GetRegisterDataLocation(const QString& Name);
// Lets the symbol database's location texts name registers through the map.
void REGMAP_Install();

// Answers of a higher layer (the register view) asked first; an empty answer (no names, no
// pieces) leaves the question to the map. Null members ask nobody.
struct REGMAP_FORWARD {
  QStringList (*pfGetRegisterNames)(U32 CoreReg);
  ELF_SYM_LOC (*pfGetRegisterDataLocation)(const QString& Name);
};
void REGMAP_SetForward(const REGMAP_FORWARD& Forward);
