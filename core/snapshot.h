// SNAPSHOT_: debug snapshot files.
//
// A snapshot keeps a debug session in one compressed stream (CFILE_): the file magic, a
// producer text, the sections chosen by the save flags (instruction trace, code-profile
// counts, power samples, data-sampling setup and samples, console and terminal logs), the
// target-data section with the memory and register items the host chose, and an end marker.
// All integers little-endian:
//
//   U64 SNAPSHOT_FILE_MAGIC; U32 n, n bytes of producer text
//   ITRACE section, two INSTSTAT sections            unless DISABLE_SAVE_TRACE
//   FIFO section (power samples)                     unless DISABLE_SAVE_POWER_TRACE
//   U64 SNAPSHOT_SETUP_MAGIC, U64 n, U32 n, n bytes  unless DISABLE_SAVE_HSS
//   FIFO section (data samples)                      unless DISABLE_SAVE_HSS
//   U64 SNAPSHOT_LOG_MAGIC, U32 n, n bytes (console) unless DISABLE_SAVE_CONSOLE
//   U64 SNAPSHOT_LOG_MAGIC, U32 n, n bytes (terminal) unless DISABLE_SAVE_TERMINAL
//   U64 SNAPSHOT_TARGET_MAGIC, U64 4 + sum(24 + size), U32 count, per item flags, address,
//       size (U64 each) and size bytes
//   U64 0
//
// The two log sections share one magic, as do the two sample sections; they are told apart
// by their order. A loader skips every section whose magic is not next.
//
// The module knows nothing of windows: it reaches the GUI side through the host table that
// the main window installs at start-up. Every entry may be missing; a missing entry is
// skipped (an empty text, nothing loaded into a window). GUI thread only; one save or load at
// a time.
#pragma once

#include "core/fifo.h"
#include "core/hostif.h"
#include "core/types.h"

const U64 SNAPSHOT_FILE_MAGIC = 0xC6F2A1254ABCDBCDull;
const U64 SNAPSHOT_SETUP_MAGIC = 0xCFBD1334CABC62ADull;
const U64 SNAPSHOT_LOG_MAGIC = 0xCFBD1254CABC62ADull;
const U64 SNAPSHOT_TARGET_MAGIC = 0xCFABCD125462ABCDull;

enum {
  SNAPSHOT_INFO_SIZE = 10000,          // buffer of SNAPSHOT_ReadInfo
  SNAPSHOT_MAX_PRODUCER_LOAD = 100000, // longest producer text a load accepts
  SNAPSHOT_MAX_SETUP = 100000,         // longest data-sampling setup text
  SNAPSHOT_MAX_LOG = 10000000,         // longest log section
  SNAPSHOT_MAX_ITEMS = 100000,         // most target-data items
  SNAPSHOT_MAX_ITEM_SIZE = 1000000000, // largest target-data item
  // Memory items are decoded and handed to the host in pieces of at most this many bytes.
  SNAPSHOT_ITEM_PIECE_SIZE = 1 << 20,
  SNAPSHOT_PRODUCER_SIZE = 1000,      // buffer of the producer text
  SNAPSHOT_PRODUCER_FIELD_SIZE = 128, // buffer of each host text of the producer text
  SNAPSHOT_VERSION = 33002,           // this program's version number
};

// Kind and handling bits of a target item.
enum : U64 {
  SNAPSHOT_ITEM_MEMORY = 0x1,    // memory region
  SNAPSHOT_ITEM_REG_RANGE = 0x2, // memory range of a memory-mapped register
  SNAPSHOT_ITEM_CPU_REG = 0x4,   // CPU register; Addr is the probe library's register index
  SNAPSHOT_ITEM_KEEP = 0x8,      // kept in the item list on loading instead of being written
};

// A target item; also the record of the target-data section.
struct SNAPSHOT_ITEM {
  U64 Flags; // SNAPSHOT_ITEM_* bits
  U64 Addr;  // start address, or the register index
  U64 Size;  // number of bytes (8 for CPU registers)
};
static_assert(sizeof(SNAPSHOT_ITEM) == 24, "target-data item record");

// The GUI side of the module, in slot order. Texts are zero-terminated, UTF-8.
struct SNAPSHOT_HOST_API {
  // Reads an item's bytes and one memory-cache state per byte; 0 or -1.
  I32(*pfReadItem)
  (const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress);
  // Writes an item back; 0, -1 (failure) or -3 (cannot be written now, skipped).
  I32(*pfWriteItem)
  (const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress);
  // With n = 0 or no array: the number of items; else copies up to n and returns how many.
  U32 (*pfGetItems)(U32 n, SNAPSHOT_ITEM* paItems);
  I32 (*pfSetProgress)(int Percent);
  void (*pfLogError)(const char* sText);
  void (*pfOnLoadDone)(int Result);
  void (*pfOnLoadStart)();
  void (*pfOnSaveDone)(int Result);
  int (*pfOnSaveStart)(U32 Flags);
  I32 (*pfSetConsoleLog)(U32 Length, const char* sText);
  // The text's length; the text and a zero are copied only when Capacity exceeds it.
  U32 (*pfGetConsoleLog)(U32 Capacity, char* pBuf);
  I32 (*pfSetTerminalLog)(U32 Length, const char* sText);
  U32 (*pfGetTerminalLog)(U32 Capacity, char* pBuf);
  I32 (*pfSetDataSamplingSetup)(U32 Length, const char* sText);
  U32 (*pfGetDataSamplingSetup)(U32 Capacity, char* pBuf);
  // Producer texts: at most Capacity - 1 bytes and a zero.
  I32 (*pfGetDeviceName)(U32 Capacity, char* pBuf);
  I32 (*pfGetCPUName)(U32 Capacity, char* pBuf);
  I32 (*pfGetEmulatorName)(U32 Capacity, char* pBuf);
  I32 (*pfGetProgramFileName)(U32 Capacity, char* pBuf);
  I32 (*pfGetProjectFileName)(U32 Capacity, char* pBuf);
  I32 (*pfGetByteOrder)(U32 Capacity, char* pBuf);
  // Whether the device can hold an item read from a file, asked before its data is decoded:
  // 0 when it can, else -1 (the load fails). Null: every item is taken.
  I32 (*pfCheckItem)(const SNAPSHOT_ITEM* pItem);
};

// Copies the host table (null: all entries cleared) and the program's version number.
void SNAPSHOT_SetHostAPI(const SNAPSHOT_HOST_API* pAPI, U32 Version);
// The sample rings the snapshots save and restore (null: none; the section is then written
// empty and skipped on loading). The main window sets them when it creates the windows.
void SNAPSHOT_SetSampleStores(FIFO_BUFFER* pPowerSamples, FIFO_BUFFER* pDataSamples);

// Saves the session with the DISABLE_SAVE_* flags. The file is written beside the target
// under a temporary name and replaces the target only when complete; a failed save leaves
// an existing file as it was. 0, or -1 with the error text set.
I32 SNAPSHOT_Save(const char* sFile, U32 Flags);
// Loads a snapshot; sections read before a failure stay loaded. 0, or -1 with the error text.
I32 SNAPSHOT_Load(const char* sFile);
// The producer text and a file-size line into a buffer of SNAPSHOT_INFO_SIZE bytes; 0 or -1.
I32 SNAPSHOT_ReadInfo(const char* sFile, char* pBuf);
// Copies the error text (at most 255 characters) into MSG_GetSharedBuf(); returns 0.
I32 SNAPSHOT_GetErrorText();
