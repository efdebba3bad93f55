// COREFAMILY: what the top byte of a probe library core id (the core family) tells.
#pragma once

#include "core/types.h"

// The Cortex-M families: the trace, vector and assembler-source features need one of them.
inline bool COREFAMILY_IsCortexM(I32 Family) {
  return Family == 1 || Family == 3 || Family == 6 || Family == 14;
}
