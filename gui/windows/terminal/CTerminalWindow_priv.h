// The terminal's internals that the tests reach: the growth of the line-end index and of the
// colour-run store can be made to fail.
#pragma once

#include "core/types.h"

struct TERMINAL_TEST_HOOKS {
  int FailIndexGrowths; // growths of the line-end index still to fail
  int FailRunAppends;   // colour-run appends still to fail
};
// The hooks the store reads; tests change them in place.
TERMINAL_TEST_HOOKS* TERMINAL_GetTestHooks();
