// CCallStack: the call frames of the stopped target as the symbol values see them. Only the
// innermost frame is built here, from the register cache: its PC, its stack pointer, the
// function at the PC and its frame base (the CFA of the call-frame rules at the PC). Deeper
// frames come with the unwinder. The frame is built again only after the register cache or
// the program file changed (a halt, a register write, a resume), or while the cache does not
// hold the PC.
//
// The instance installs itself as the symbol database's call stack when it is made, so that
// locations of locals are chosen and resolved for the selected frame. GUI thread only.
#pragma once

#include <QObject>

#include "core/types.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_loc.h"

// One call frame. A frame whose PC status is not 0 is empty: it resolves nothing.
class CCallFrame {
public:
  ELF_SYM_HANDLE hFunc = 0;      // innermost function at the PC (an inlined instance), 0 none
  ELF_SYM_HANDLE hOuterFunc = 0; // the subprogram at the PC, 0 none
  U64 PC = ~0ull;                // program counter
  U64 SP = ~0ull;                // stack pointer
  U64 FrameBase = ~0ull;         // the CFA at the PC
  U8 StatusPC = 1;               // 0 valid
  U8 StatusSP = 1;               // 0 valid
  U8 StatusFrameBase = 1;        // 0 valid

  bool IsValid() const { return StatusPC == 0; }
  // Whether the frame runs the function (inlined instance or subprogram).
  bool HoldsFunc(ELF_SYM_HANDLE Func) const;
  // The description with every frame-relative piece resolved: stack-pointer, frame-base and
  // CFA forms and memory at a register plus offset become addresses or constants; register
  // forms stay (the register cache holds them). A piece that cannot be resolved stays as it
  // is, so the caller cannot read it.
  ELF_SYM_LOC EvalSymLoc(const ELF_SYM_LOC& Loc) const;
  // The value of core register RegNum in the frame, at most 8 bytes (Size when smaller) into
  // pDst: 0, or -1 with *pStatus non-zero when it is not available.
  I32 ReadSymData(U32 RegNum, U32 Size, void* pDst, U8* pStatus) const;

private:
  bool _EvalPiece(ELF_LOC_PIECE* pPiece) const;
  bool _RegValue(U32 Reg, U64* pValue) const;
};

class CCallStack : public QObject {
  Q_OBJECT
public:
  // The singleton, made (and installed as the database's call stack) on first use.
  static CCallStack* GetInstance();

  // The frames now: 1 while the register cache gives a PC, else 0.
  I32 GetNumFrames();
  // The frame of that index, or an empty frame when out of range. Kind 0 is this stack; the
  // unwinder's second stack is not built yet, so every kind reads this one.
  const CCallFrame& GetFrame(I32 Index, I32 Kind = 0);
  // The selected frame: -1 when none; the innermost frame counts as selected while no other
  // was chosen.
  I32 GetSelectedFrameIndex();
  void SelectFrame(I32 Index);
  // The index of the first frame that runs the function, -1 when none.
  I32 FindFrameOfFunc(ELF_SYM_HANDLE Func);

signals:
  // A frame's registers were evaluated: StackPos, the register count, their values and
  // status bytes (0 valid). (0, 0, null, null) first announces a new frame 0.
  void EvalFrameDone(int StackPos, U32 Cnt, U64* paValues, U8* paStatus);
  // One more frame was added to the unwind in progress.
  void UnwindNextFrameDone();
  // An unwind finished and its frames are now the displayed stack.
  void UnwindComplete();

private:
  CCallStack() = default;
  void _Update();
  bool _IsFrame0Current() const;
  static CCallFrame _BuildFrame0(bool* pFromCache);

  CCallFrame _Frame0;         // the innermost frame
  bool _Frame0Cached = false; // built from registers all held valid in the register cache
  U32 _RegGeneration = 0;     // the register cache's generation when it was built
  U64 _ElfGeneration = 0;     // the program file's generation when it was built
  I32 _Selected = 0;          // the selected index
};
