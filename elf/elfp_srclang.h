// ELF_SRC_LANG: the source language of the loaded program, as the symbol database keeps it
// (ELF_GetSrcLang) and the windows receive it.
#pragma once

#include "core/types.h"

enum ELF_SRC_LANG : U32 {
  ELF_SRC_LANG_NONE = 0, // no program, or the parser does not hold it
  ELF_SRC_LANG_C = 1,    // C only
  ELF_SRC_LANG_CPP = 2,  // at least one compile unit is C++
};
