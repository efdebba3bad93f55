// Internals of the snapshot module that white-box tests read.
#pragma once

#include "core/types.h"

// The largest buffer the last load decoded one item's data into.
U64 SNAPSHOT_GetLargestItemBuffer();
