// Internals of the target data cache, shared by its files and white-box tests.
#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

#include "device/CDeviceDataManager.h"

class CDevice;

// Kinds of pending requests, with the layout of their keys.
enum DATA_REQUEST_KIND : I32 {
  DREQ_MEM = 0,     // U64 Addr, U32 NumBytes, the zone's characters (none: default zone)
  DREQ_REGS = 1,    // U32 Cnt, then Cnt U32 probe register indices
  DREQ_SYS_REG = 2, // the register name
  DREQ_SYM = 3,     // U32 Len, the ELF_SYM_LOC record, the zone's characters
};

enum : U32 {
  DREQ_MEM_KEY_SIZE = 12,                      // key bytes before the zone name
  DREQ_SYM_KEY_SIZE = 4 + sizeof(ELF_SYM_LOC), // key bytes before the zone name
};

// How the target is read for a request, kept to read again what an invalidation drops.
struct DATA_READ {
  U32 ChunkSize; // memory: bytes per probe access, 0 for the default
  I8 AW;         // memory: access width
  U32 Flags;     // memory and symbol data: MAF_ flags
  I32 Ring;      // memory: the job ring
};

// One pending request; two are the same when listener, kind and key are equal.
struct DATA_REQUEST {
  I32 Kind;                        // DATA_REQUEST_KIND
  QByteArray Key;                  // what was asked, by kind
  CDeviceEventListener* pListener; // who is told
  U32 Serial;                      // the serial of the newest asking
  U32 RunGen;                      // the run-state generation it was asked in
  DATA_READ Read;                  // how its data is read
};

namespace DDM {

// The device when one exists and is connected, else null.
CDevice* Connected();
// Connected and the stop was reported.
bool IsHalted();
// Connected and not halted.
bool IsRunning();
// Whether a merged state answers the request: 0 or 1, or anything while not connected.
bool IsFinal(I32 State);
// The core's largest address (all ones before a core is known).
U64 MaxAddr();
// Whether the program file is big-endian (its symbol data pieces are visited last first).
bool IsProgramBigEndian();
// Target address of a memory piece of an evaluated location.
U64 PieceAddr(const ELF_LOC_PIECE& Piece);
bool IsRegPiece(const ELF_LOC_PIECE& Piece);
// Stores register values in the register cache; a register whose status byte is not 0 is
// marked failed instead (no status bytes: every value is stored). The number stored.
I32 StoreRegs(U32 Cnt, const U32* paIdx, const U64* paValues, const U8* paStatus);

// A symbol data location with the first piece's size given: with one piece, or a first
// piece of size 0, that size becomes the requested length.
ELF_SYM_LOC SizedLoc(const ELF_SYM_LOC& Loc, U32 Len);
// One visited piece of symbol data: its index and its place in the value.
struct PIECE_SLOT {
  U32 Index; // index into aPieces
  U32 Off;   // first byte of the value it fills
  U32 n;     // bytes it fills
};
// The pieces in symbol-data order (last first for a big-endian program file), each with the
// bytes it contributes, until Want bytes are placed. Stops before the first piece larger than
// 8 bytes and sets *pTooLarge then.
std::vector<PIECE_SLOT> VisitPieces(const ELF_SYM_LOC& Loc, U32 Want, bool* pTooLarge);

// The pending requests, in the order they were added.
QList<DATA_REQUEST*>& Requests();
// The key of a symbol-data request, also the form in which its location travels.
QByteArray SymKey(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone);
// A copy of a location with all padding zero, so that equal locations have equal bytes.
ELF_SYM_LOC CleanLoc(const ELF_SYM_LOC& Loc);

} // namespace DDM
