// The register-name test of the disassembly tokenizer: the installed register-location service
// answers, so that the tokenizer needs no register view of its own.
#include "gui/widgets/syntax.h"

namespace {

SYNTAX_REG_LOC_FUNC* g_pfRegLoc = nullptr; // installed by the main window

} // namespace

void SYNTAX_SetRegisterLocationFunc(SYNTAX_REG_LOC_FUNC* pfLoc) {
  g_pfRegLoc = pfLoc;
}

bool SYNTAX_IsCpuRegisterName(const QString& Word) {
  if (g_pfRegLoc == nullptr || Word.isEmpty()) return false;
  const ELF_SYM_LOC Loc = g_pfRegLoc(Word);
  if (Loc.NumPieces == 0 || Loc.NumPieces > sizeof(Loc.aPieces) / sizeof(Loc.aPieces[0]))
    return false;
  const U32 Kind = Loc.aPieces[0].Kind;
  if (Kind != LOC_REG && Kind != LOC_REG_OFFSET) return false;
  return Loc.NumPieces == 1 || !ELFP_LocIsMixed(&Loc);
}
