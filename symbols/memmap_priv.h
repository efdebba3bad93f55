// Memory-map internals for white-box tests.
#pragma once

#include "symbols/memmap.h"

struct XML_NODE;

// Reads one value of a memory-map file: decimal digits, or "0x"/"0X" and hex digits, as a
// 32-bit value that wraps, up to the first character that is no digit of the base; 0 when the
// text does not begin with a digit.
U32 _MEMMAP_ParseNumber(const char* sText);
// Reads one child element of a memory-map file and adds it as a region; 0 when it was added,
// -1 when it was skipped (with a warning for a missing attribute).
I32 _MEMMAP_ParseSegmentElement(const XML_NODE* pNode);
// Replaces the message callback (null drops the warnings); the previous one.
MEMMAP_MSG_FUNC* _MEMMAP_SetMsgFunc(MEMMAP_MSG_FUNC* pfMsg);
// The three orders: negative, 0 or positive as a sorts before, with or after b.
int _MEMMAP_CompareStart(const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b);
int _MEMMAP_CompareEnd(const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b);
int _MEMMAP_CompareDisplay(const MEMORY_SEGMENT& a, const MEMORY_SEGMENT& b);
