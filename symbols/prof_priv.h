// Code profile statistics internals for white-box tests.
#pragma once

#include "core/itree.h"
#include "symbols/prof.h"

// The cached range figures, one cache each.
// clang-format off
#define PROF_FIGURE_LIST(X) \
  X(PROF_FIG_FETCH_SUM)      /* sum of F */                          \
  X(PROF_FIG_NOT_EXEC_SUM)   /* sum of N */                          \
  X(PROF_FIG_COVERED_INSTS)  /* covered addresses */                 \
  X(PROF_FIG_ONE_WAY_CONDS)  /* conditionals never/always executed */\
  X(PROF_FIG_COVERED_LINES)  /* fully covered lines */               \
  X(PROF_FIG_PARTIAL_LINES)  /* partly covered lines */              \
  X(PROF_FIG_LINE_CLASS)     /* coverage class of a line */
// clang-format on
#define PROF_FIGURE_ENUMERATOR(Name) Name,
enum PROF_FIGURE : int { PROF_FIGURE_LIST(PROF_FIGURE_ENUMERATOR) PROF_NUM_FIGURES };
#undef PROF_FIGURE_ENUMERATOR

// Whether a figure of [Start, End) is cached.
bool _PROF_IsCached(int Figure, U64 Start, U64 End);
// The interval tree of the cached ranges.
const ITREE* _PROF_GetTree();
// False (with the size warning) when the number exceeds PROF_MAX_SIZE.
bool _PROF_CheckSizeLimit(U64 Num);
// Drops the cached figures of every range that holds the address.
void _PROF_DropDerived(U64 Addr);
