// MEMMAP_: the memory map behind the memory usage window. Three lists of address ranges of the
// target: regions (named, from a memory-map file or added one by one), the allocated or
// executable sections of the program file and its data objects and functions with a size.
//
// For every entry the layout works out its nesting inside the entries of its own list and a
// display address: its address with every unused address range below it removed, so that a
// sparse address space draws as one compact column. One map per process, GUI thread only;
// warnings go to the message callback installed by MEMMAP_Init.
#pragma once

#include "core/types.h"

struct ELF_FILE;

// The kind of an entry; MEMMAP_ALL_TYPES counts, indexes or searches all three lists.
enum REGION_TYPES : int {
  MEMMAP_REGION = 0,    // named memory region
  MEMMAP_SECTION = 1,   // program section
  MEMMAP_SYMBOL = 2,    // program symbol
  MEMMAP_NUM_TYPES = 3, // number of lists
  MEMMAP_ALL_TYPES = 4, // all lists: symbols, then sections, then regions
};

// Search keys of MEMMAP_Find.
enum MEMMAP_KEY : int {
  MEMMAP_KEY_START = 0,   // start order on Addr
  MEMMAP_KEY_END = 1,     // end order on Addr + Size
  MEMMAP_KEY_DISPLAY = 2, // display order on DisplayAddr
};

// Region access as a memory-map file gives it.
enum MEMMAP_ACCESS : U32 {
  MEMMAP_ACCESS_UNKNOWN = 0,
  MEMMAP_ACCESS_READ_ONLY = 1,
  MEMMAP_ACCESS_READ_WRITE = 2,
  MEMMAP_ACCESS_WRITE_ONLY = 4,
};

// One entry of the map.
struct MEMORY_SEGMENT {
  U64 Addr;        // first address
  U64 Size;        // size in bytes; never 0 for an entry in a list
  U64 DisplayAddr; // Addr minus the unused ranges below it; Addr until the layout is updated
  U32 Index;       // section: ELF section index; symbol: ELF symbol index; region: name index
  U32 AliasIndex;  // Index of an identical entry dropped in favour of this one; 0 = none
  U32 ListIndex;   // position in its sorted list
  U32 Access;      // regions from a file: MEMMAP_ACCESS; 0 for all others (governs nothing)
  U8 Type;         // REGION_TYPES 0..2
  U8 Depth;        // nesting level inside the entries of the same list, 0 = top level
  U8 Height;       // nesting levels found below the entry inside its list
  U8 GapBefore;    // 1 for the first entry of a list moved down across a removed gap
};

// The bounds of the whole map as of the last layout update.
struct MEMMAP_BOUNDS {
  U64 LowAddr;     // lowest Addr; all ones for an empty map
  U64 HighAddr;    // highest Addr
  U64 DisplayEnd;  // highest DisplayAddr + Size
  U32 NumSegments; // entries of the three lists
};

// The message callback: text and MSG_FLAGS.
typedef I32 MEMMAP_MSG_FUNC(const char* sMsg, U32 Flags);

I32 MEMMAP_Init();             // empties everything and installs the log as message callback; 0
void MEMMAP_Exit();            // frees everything, forgets the program file and the callback
I32 MEMMAP_Clear(int Type);    // empties list 0, 1 or 2 (the region names with list 0); 0
U32 MEMMAP_GetCount(int Type); // entries of list 0..2, or of all for 4; 0 otherwise
// The entry (owned by the model) at a list index, or a combined index for type 4; 0, or -1.
I32 MEMMAP_GetSegment(int Type, int Index, MEMORY_SEGMENT** ppSeg);
// The last entry whose key is at or below the value (0 when none is); -1 for an empty list, an
// unknown key or type. Type 4 searches the first non-empty list of symbols, sections, regions
// and answers a combined index.
int MEMMAP_Find(int Type, int Key, U64 Value);
// Entries at a nesting level related to entry Index: stores at most MaxCount indexes and
// returns how many were found; 0 for an invalid entry.
int MEMMAP_FindAtDepth(int Type, int Index, int Depth, int MaxCount, U32* paIndex);
// Appends a copy to the list of its type, unsorted; a region also keeps a copy of the name
// (none for null) and gets its position as Index. -1 without an entry, for size 0, for a range
// that wraps past the end of the address space, or for an unknown type (warning).
I32 MEMMAP_AddSegment(const MEMORY_SEGMENT* pSeg, const char* sName);
// Region: its name ("" without one); section or symbol: its name from the program file. 0, or
// -1 when the name is not available.
I32 MEMMAP_GetSegmentName(const MEMORY_SEGMENT* pSeg, const char** psName);
// Reads a memory-map file into the regions, sorts, drops duplicates and updates the layout;
// the number by which the region list grew; -1 without a path; -2 (with a warning naming the
// file) when its text does not parse.
I32 MEMMAP_LoadFile(const char* sPath);
// Appends the program file's sections and symbols, sorts both lists, drops duplicates and
// updates the layout; 0.
I32 MEMMAP_AddProgramSegments(ELF_FILE* pFile);
void MEMMAP_SortSegments(int Type); // list 0..2 in start order
void MEMMAP_UpdateLayout();         // nesting, display addresses, ListIndex, bounds
U32 MEMMAP_GetMaxDepth(int Type);   // largest Depth of list 0..2 at the last layout update; 0
void MEMMAP_GetBounds(MEMMAP_BOUNDS* pBounds);

// Import of a memory-map file into a region list kept elsewhere (the region dialog): each child
// of the root element must be a memory segment with start, size and name (hexadecimal numbers,
// names compared without regard to case); the read stops at the first child that is none
// (silently) or lacks an attribute (warning). The map itself is not touched.
typedef void MEMMAP_IMPORT_FUNC(void* pContext, const char* sName, U64 Start, U64 Size);
// Hands every region read to the function; the number read.
I32 MEMMAP_ImportFile(const char* sPath, MEMMAP_IMPORT_FUNC* pfAdd, void* pContext);
