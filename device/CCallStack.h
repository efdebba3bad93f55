// CCallStack: the call stack of the halted target and its unwinder.
//
// CCallFrame is one frame: its PC, SP, frame base, canonical frame address (the caller's SP at
// the call) and return address, each with a status byte (0 valid, 1 failed, 3 not yet known),
// and the function at its PC. The frame's register values, statuses and unwind rules live in
// the core module's frame register table (row = stack kind, column = frame index).
//
// There are two stacks: the displayed one (kind 0, GetInstance) that windows show and evaluate
// in, and a working one (kind 1) in which every unwind is built, one frame at a time, through
// asynchronous symbol-data reads of the target data cache. The first read of a word in a
// frame's stack asks for all of that frame's stack words (SP up to the caller SP, at most
// PREFETCH_MAX_BYTES) in one target read. The displayed stack changes in two places only: its
// innermost frame is refreshed from the registers (when an unwind starts and whenever the
// register cache or the program file changed, so values evaluated right after a halt see the
// new frame), and an unwind that ends copies the working frames over it.
//
// A read reply is taken only when it answers the read the working stack waits for: the
// request of that serial in the target data cache, for the same location, asked after the last
// run-state change (connect, resume, halt, step, reset) the data cache saw. A new unwind drops
// the working stack's earlier requests in the data cache.
//
// The displayed stack installs itself as the symbol database's call stack when it is made, so
// that locations of locals are chosen and resolved for the selected frame. GUI thread only.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "core/srcloc.h"
#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_loc.h"

struct FRAME_REG_SET;

// One call frame; a plain value. The default is the unset frame.
class CCallFrame {
public:
  enum : U32 {
    MAX_FRAME_SIZE = 100000, // a larger distance between SP and caller SP is no frame size
    NAME_BUFFER_SIZE = 64,   // characters of the plug-in's frame name
    MAX_INLINE_NESTING = 10, // inlined instances followed to the return address
  };

  CCallFrame();

  I32 StackKind = -1;            // 0 displayed stack, 1 working stack; -1 unset
  I32 FrameIdx = -1;             // 0 innermost, n the n-th caller; -1 unset
  U8 IsInline = 0;               // the function at PC is an inlined instance
  U8 StackBreak = 0;             // stack-usage sums restart here (set by the plug-in)
  U8 RetAddrAdvance = 0;         // return addresses are advanced past their item (plug-in)
  U32 FrameSize = 0;             // CallerSP - SP; 0 when negative or above MAX_FRAME_SIZE
  U32 NumRegs = 0;               // unwindable core registers
  U64 ReturnAddr = 0;            // return address
  U64 FrameBase = 0;             // frame base of the function
  U64 PC = 0;                    // program counter
  U64 SP = 0;                    // stack pointer
  U64 CallerSP = 0;              // canonical frame address
  U8 StatusRetAddr = 3;          // status of ReturnAddr
  U8 StatusFrameBase = 3;        // status of FrameBase
  U8 StatusPC = 3;               // status of PC
  U8 StatusSP = 3;               // status of SP
  U8 StatusCallerSP = 3;         // status of CallerSP
  I32 UnwoundByPlugin = 0;       // the core plug-in supplied the register rules
  ELF_SYM_LOC FrameBaseLoc{};    // the frame-base location at PC, evaluated in this frame
  ELF_SYM_HANDLE hFunc = 0;      // innermost function at PC (an inlined instance), 0 none
  ELF_SYM_HANDLE hOuterFunc = 0; // the subprogram at PC, 0 none
  // The PC whose call-frame rules and frame base hold in this frame: the caller of an inlined
  // instance shows the call before the inlined code but runs where the instance runs, past
  // its function's prologue. All ones: PC.
  U64 RulesPC = ~0ull;
  // An exception return value as return address (an interrupt or fault handler): where the
  // core stacked the interrupted context, and the xPSR and PC stacked there; all ones until
  // read (ExcFrame stays so for other frames).
  U64 ExcFrame = ~0ull;
  U64 ExcXpsr = ~0ull;
  U64 ExcPC = ~0ull;

  U64 GetRulesPC() const { return RulesPC != ~0ull ? RulesPC : PC; }

  bool IsValid() const { return StatusPC == 0; }
  // PC and SP valid and a stack kind of 0 or 1: a neighbour frame evaluations may use.
  bool IsUsable() const;
  // Whether the frame runs the function (inlined instance or subprogram).
  bool HoldsFunc(ELF_SYM_HANDLE Func) const;

  // Loc with each piece resolved in this frame: frame-relative pieces become addresses or
  // constants, a register piece the place where a callee saved it. A piece that cannot be
  // resolved stays as it is, so callers test ELFP_LocIsFrameIndependent before reading.
  ELF_SYM_LOC EvalSymLoc(const ELF_SYM_LOC& Loc) const;
  // The value core register RegIdx had in this frame, min(Len, 8) bytes into pData: 0, or -1
  // with *pStatus non-zero.
  I32 ReadSymData(U32 RegIdx, U32 Len, void* pData, U8* pStatus) const;

  // The function at PC and its address range (into the frame's register set).
  void LookUpFunc();
  // FrameBaseLoc from the function's frame-base location (no read).
  void EvalFrameBaseLoc();
  // FrameBaseLoc, then FrameBase read from it, else FallbackSP.
  void EvalFrameBase(U64 FallbackSP);
  // The frame's register rules: the plug-in's, else the call-frame information's.
  void UnwindRegs();
  // The caller (an unset frame when CallerSP or ReturnAddr is not valid); the callee (frame
  // FrameIdx - 1 of the same stack; the unset frame for frame 0).
  CCallFrame GetCallerFrame();
  CCallFrame GetCalleeFrame() const;
  // Stores the return address (advanced past its item with RetAddrAdvance).
  void SetReturnAddr(U64 Addr, U8 Status);

  // Texts and locations for the call stack window.
  CSrcLoc GetSrcLoc() const;
  U64 GetFuncAddr() const;
  QString GetFuncName() const;
  QString GetSrcFileText() const;
  QString GetRetAddrText(bool Display) const;

  // The frame's register set, null outside the table.
  FRAME_REG_SET* GetRegSet() const;
  // The first piece of the rule of register Reg (a "same as caller" register piece when none).
  ELF_LOC_PIECE GetRule(U32 Reg) const;

private:
  friend class CCallStack;
  ELF_LOC_PIECE _EvalPiece(const ELF_LOC_PIECE& Piece) const;
  ELF_LOC_PIECE _EvalRegPiece(const ELF_LOC_PIECE& Piece) const;
  CCallFrame _GetInlineCallerFrame();
  CCallFrame _GetExceptionCallerFrame();
  void _ApplyExcRules() const;
  void _WriteReg(U32 Reg, U64 Value, U8 Status) const;
  void _WriteRetAddrReg(U64 Value, U8 Status) const;
};
Q_DECLARE_METATYPE(CCallFrame)

class CCallStack : public QObject, public CDeviceEventListener {
  Q_OBJECT
public:
  // Why an unwind stopped (the reasons of GetStopReasonText); 0 none.
  enum STOP_REASON : I32 {
    STOP_NONE = 0,
    STOP_RET_ADDR_OUT_OF_RANGE = 1,
    STOP_NO_SP_RULE = 2,
    STOP_NO_PC_RULE = 3,
    STOP_FRAME_BASE_READ = 4,
    STOP_SP_READ = 5,
    STOP_RET_ADDR_READ = 6,
    STOP_SP_LOC_INVALID = 7,
    STOP_RET_ADDR_LOC_INVALID = 8,
    STOP_PC_OUT_OF_RANGE = 9,
    STOP_DEPTH_LIMIT = 10,
    NUM_STOP_REASONS
  };
  // The read being waited for.
  enum STEP : I32 {
    STEP_FRAME_BASE = 0,
    STEP_CALLER_SP = 1,
    STEP_RET_ADDR = 2,
    STEP_IDLE = 3,
    STEP_EXC_XPSR = 4, // the xPSR of an exception frame
    STEP_EXC_PC = 5,   // the PC of an exception frame
  };
  enum : U32 {
    STOP_TEXT_SIZE = 2048,    // characters of the formatted stop text
    PREFETCH_MAX_BYTES = 512, // larger frames are read word by word
  };

  // The displayed stack, made (with the working stack) on first use.
  static CCallStack* GetInstance();
  // Kind 0 the displayed stack, 1 the working stack, 2 or more this instance; the unset frame
  // out of range. The displayed stack's frame 0 follows the register cache.
  const CCallFrame& GetFrame(I32 Index, I32 Kind = 0);
  I32 GetNumFrames();
  const CCallFrame& GetSelectedFrame();
  const CCallFrame& GetLastFrame();
  // The selected frame: -1 when none; 0 after a halt.
  I32 GetSelectedFrameIndex();
  void SelectFrame(I32 Index);
  // The index of the first frame that runs the function, -1 when none.
  I32 FindFrameOfFunc(ELF_SYM_HANDLE Func);

  // Frame 0 of this stack from a register set; null: the device's current registers.
  void InitTopFrame(const FRAME_REG_SET* pRegs);
  // The RTOS task whose context the stack shows: 0 the CPU's own. A task's register set
  // becomes frame 0 (not while the target runs) and stays it until another task is selected;
  // selecting 0 unwinds again from the device's registers.
  void SelectTask(I32 TaskId, const FRAME_REG_SET* pRegs);
  static I32 GetSelectedTask();
  // Refreshes frame 0 and restarts the working stack from it.
  void StartUnwind();
  // One more frame on the working stack: UnwindNextFrameDone(), or UnwindComplete() at the end.
  void UnwindNextFrame();
  // Copies the working stack into the displayed one and emits UnwindComplete().
  void PublishFrames();
  // Reads the registers of a frame and emits EvalFrameDone.
  void EvalFrame(int StackPos);
  // The frame sizes from the outermost frame inward to frame max(From, 0), restarting at a
  // stack break.
  U32 GetStackUsed(int From);
  I32 GetStopReason() const { return _StopReason; }
  QString GetStopReasonText() const;
  QList<U64> GetCallSiteAddrs() const { return _CallSiteAddrs; }
  QSrcLoc GetCallSiteSrcLocs() const { return _CallSiteSrcLocs; }
  U32 GetMaxFrameSize() const { return _MaxFrameSize; }
  void Clear();
  // The depth limit preference, applied to the frame register table.
  static U32 GetDepthLimit();
  static void ApplyDepthLimit();

  // Replies of the target data cache (working stack only).
  void OnDeviceReadSymDataDone(const void* pLocation, U32 Len, const char* sZone,
                               U8* pData) override;
  void OnDeviceReadSymDataFailed(const void* pLocation, U32 Len, const char* sZone) override;

signals:
  // A frame's registers were evaluated: StackPos, the register count, their values and
  // status bytes (0 valid). (0, 0, null, null) first announces a new frame 0.
  void EvalFrameDone(int StackPos, U32 Cnt, U64* paValues, U8* paStatus);
  // One more frame was added to the unwind in progress.
  void UnwindNextFrameDone();
  // An unwind finished and its frames are now the displayed stack.
  void UnwindComplete();

public slots:
  void OnUnwindNextFrameDone();
  void OnUnwindComplete();

private:
  friend struct CALLSTACK_PRIV;
  explicit CCallStack(I32 Kind);
  ~CCallStack() override;

  CCallStack* _Work();
  void _RefreshTop();
  void _AssignFrom(const CCallStack& Src);
  void _RunStep();
  I32 _ReadNextFrameReg();
  I32 _ReadExceptionFrame(CCallFrame& f);
  I32 _AddCallerFrame();
  void _PrefetchFrameWords(const ELF_SYM_LOC& Loc, U32 Len);
  I32 _Request(const ELF_SYM_LOC& Loc, U32 Len, I32 Step);
  void _TakeReply(U64 Value, U32 Len);
  void _SetReason(I32 Reason);
  void _FailReturnAddr(CCallFrame& f);

  I32 _Kind;                    // 0 displayed, 1 working
  I32 _SelectedFrame = 0;       // frame selected for display and evaluation
  I32 _StopReason = STOP_NONE;  // why the last unwind stopped
  U32 _MaxFrameSize = 0;        // largest FrameSize
  I32 _StepNo = STEP_IDLE;      // read being waited for (STEP)
  ELF_SYM_LOC _PendingLoc{};    // its location; empty when none
  I64 _PendingAdd = 0;          // added to the value read (a value offset of the location)
  U32 _PendingSerial = 0;       // its request serial in the target data cache
  U32 _NumUsedSets = 0;         // register sets the last unwind used (working stack)
  U32 _NumDropped = 0;          // replies to an older request or of an earlier halt
  bool _InLoop = false;         // UnwindNextFrame's loop runs (working stack)
  bool _NextRequested = false;  // one more frame was asked for inside the loop
  QList<U64> _aEvalValue;       // EvalFrame's register values
  QList<U8> _aEvalStatus;       // and their statuses
  QList<CCallFrame> _Frames;    // innermost first; FrameIdx = index
  CCallStack* _pWork = nullptr; // the working stack; null in the working stack
  QList<U64> _CallSiteAddrs;    // PC of frames 1..n
  QSrcLoc _CallSiteSrcLocs;     // source locations of frames 1..n
  bool _TopFromCache = false;   // frame 0 was built from registers the cache holds
  bool _TopConnected = false;   // the target was connected when frame 0 was built
  U32 _RegGeneration = 0;       // register cache generation frame 0 was built in
  U64 _ElfGeneration = 0;       // program file generation frame 0 was built in
};
