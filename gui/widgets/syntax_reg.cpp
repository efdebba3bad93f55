// The register-name test of the disassembly tokenizer: the core register map answers until a
// register view gives register locations.
#include "device/regmap.h"
#include "gui/widgets/syntax.h"

bool SYNTAX_IsCpuRegisterName(const QString& Word) {
  const ELF_SYM_LOC Loc = REGMAP_GetRegisterDataLocation(Word);
  if (Loc.NumPieces == 0 || Loc.NumPieces > 2) return false;
  const U32 Kind = Loc.aPieces[0].Kind;
  if (Kind != LOC_REG && Kind != LOC_REG_OFFSET) return false;
  return Loc.NumPieces == 1 || !ELFP_LocIsMixed(&Loc);
}
