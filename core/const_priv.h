// Internals of the script constants for white-box tests.
#pragma once

#include "core/types.h"

enum : I32 { CONST_INITIAL_CAPACITY = 4 }; // pointers the list has room for when created

// The list's room for pointers (doubled whenever it is full).
I32 CONST_GetCapacity();
// Makes every growth of the list beyond MaxCapacity pointers fail, as a failed allocation
// would; 0 lets it grow again.
void CONST_SetGrowthLimit(I32 MaxCapacity);
