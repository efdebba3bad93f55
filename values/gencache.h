// The generation check of the program-wide caches of this folder (types, symbols): their
// entries belong to one program file generation and go when another file is opened.
#pragma once

#include "core/types.h"
#include "symbols/symdb.h"

// True when the current program file generation differs from *pGeneration, which then takes
// it: the caller empties its cache.
inline bool GENCACHE_Renew(U64* pGeneration) {
  const U64 Generation = ELF_GetGeneration();
  if (Generation == *pGeneration) return false;
  *pGeneration = Generation;
  return true;
}
