// ELF parser, static call graph: one row per entry of a file's function-symbol index, the call
// sites found by scanning each function's code through callbacks of the caller (the parser
// decodes no instructions), the callers derived from them, the root functions that reach each
// function, and on request a depth walk that computes per function the worst stack usage and
// code size along its call chains, paths and callee choices.
//
// The graph is parser-wide and lives from one ELFP_BuildCallGraph to the next; opening and
// closing files does not touch it. Not reentrant: callers hold the symbol-database lock.
#pragma once

#include "core/types.h"
#include "core/vec.h"
#include "elf/elfp.h"

// The callbacks of the build; each may be null.
struct CALLGRAPH_OPS {
  // Whether the address holds an instruction to examine; null: every address.
  bool (*pfIsCode)(U64 Addr);
  // 0 with the target when the instruction transfers control to a known address.
  I32 (*pfGetBranchTarget)(U64 Addr, U64* pTarget);
  // Whether the instruction is a call (asked only when no known target was given).
  bool (*pfIsCall)(U64 Addr);
  // Stack usage of the function of an ELF symbol as the caller knows it.
  I32 (*pfGetStackUsage)(U32 SymIndex);
  // For a call of the row whose target is not resolved: the number of target rows, written
  // into paRows when Capacity allows (Capacity 0 and no output ask for the number only).
  U32 (*pfGetIndirectTargets)(U32 Row, U32 CalleeEntry, U32 Capacity, U64* paRows);
};

// CgFlags of a row.
enum CALLGRAPH_FLAGS : U32 {
  CG_RECURSION_BELOW = 0x01,  // a recursion lies below
  CG_UNRESOLVED_BELOW = 0x02, // a call with an unresolved target lies below
  CG_LIMIT_BELOW = 0x04,      // the depth limit was reached below
  CG_OPEN_RECURSION = 0x08,   // the deepest open chain ends in a recursion
  CG_OPEN_UNRESOLVED = 0x10,  // ... in an unresolved target
  CG_OPEN_LIMIT = 0x20,       // ... at the depth limit
};

// One function of the graph.
struct CALLGRAPH_ROW {
  U8 bDone;             // computed mark of the root collection (clear after the build) and walks
  U8 bHasUnresolved;    // one of the function's calls has an unresolved target
  U8 bRecursive;        // a depth walk met the function again on its own call path
  U8 bIsRoot;           // the function has no callers
  U32 SymIndex;         // ELF symbol index of the function
  U64 FuncStart;        // start, rounded down to the instruction alignment; 0 when not usable
  U64 FuncEnd;          // first address after the function, rounded likewise; 0 when not usable
  I32 Levels;           // levels below the function reached by the walk that computed the row
  I32 OwnStack;         // stack usage of the function itself
  I32 MaxStack;         // largest stack usage over all call chains from the function
  I32 MaxStackComplete; // ... over chains that end in a function without calls
  I32 MaxStackOpen;     // ... over chains cut by an unresolved call, a recursion or the limit
  U64 MaxCodeSize;      // the function's size plus the largest such figure among its callees
  U32 CgFlags;          // CALLGRAPH_FLAGS
  VEC_U64 Callees;      // per call site: the callee's symbol index, 0xFFFFFFFF when unresolved
  VEC_U64 CallSites;    // call-site addresses, parallel to Callees
  VEC_U64 Callers;      // per call site that calls this function: the caller's symbol index
  VEC_U64 Roots;        // rows of the root functions that reach this function, each once
};

// Message output of the graph (the call graph window sets its log output).
typedef void CALLGRAPH_MSG_FUNC(const char* sText, U32 Flags);
// A metric of a row for the callee choices; -1 is passed for callees without a row.
typedef I32 CALLGRAPH_METRIC_FUNC(I32 Row);

// The parser-wide graph, read directly by the call graph window.
struct CALLGRAPH {
  CALLGRAPH_ROW* paRows;     // one per function-index entry of the graph's file (heap)
  U32 NumRows;               // entries of paRows
  U32 NumRoots;              // rows with bIsRoot
  U32* paSymToRow;           // row per ELF symbol index of the graph's file (heap)
  U32 NumSymToRow;           // entries of paSymToRow
  CALLGRAPH_OPS Ops;         // the callbacks of the last build
  CALLGRAPH_MSG_FUNC* pfMsg; // message output, or null
  I32 DepthLimit;            // levels a walk goes down (30)
  ELF_FILE* pFile;           // the graph's file
  I32 LastWalkedRow;         // row of the window's last depth walk; -1 after a build
};
extern CALLGRAPH ELFP_CallGraph;

enum { CALLGRAPH_NO_ROW = 0xFFFFFFFF };

// Releases any previous graph and builds one for the file; -1 only for a null file.
I32 ELFP_BuildCallGraph(ELF_FILE* pFile, const CALLGRAPH_OPS* pOps);
// Frees the rows and the map and forgets the callbacks (message output, limit and file stay).
void _ELFP_FreeCallGraph();
// The row of an ELF symbol; -1 without one.
I32 ELFP_CallGraphRowOfSym(U64 SymIndex);
// Runs the depth walk from the row: 0, or -1 when its work buffer cannot be allocated.
I32 ELFP_CallGraphGetDepth(I32 Row);
// The callee rows of a row (U64 entries, the row in the low 32 bits, 0xFFFFFFFF for an
// unresolved target) in a list the caller frees; 0 and no list for an invalid row or a row
// without calls.
U32 ELFP_CallGraphGetCallees(U32 Row, U64** ppaList);
// The position in Callees of the callee whose row has the largest non-negative metric,
// skipping rows among the first ExcludeCount entries of paExclude; the first of equals; -1.
I32 ELFP_CallGraphPickCallee(U32 Row, CALLGRAPH_METRIC_FUNC* pfMetric, U32 ExcludeCount,
                             const U32* paExclude);
// Follows the chosen callee step by step, writing each row to paPath[Level...]; the number of
// steps.
I32 ELFP_CallGraphFollowMax(U32 Row, CALLGRAPH_METRIC_FUNC* pfMetric, U8 Level, U32* pVisits,
                            U32 MaxLevels, U32* paPath);
// Depth-first search for a chain of callee rows from the row to the target: the number of rows
// on the chain, written to paPath; 0 without one.
I32 ELFP_CallGraphFindPath(U32 Row, U32 Target, U8 Level, U32* pVisits, U32 MaxLen, U32* paPath);
// The stack usage of the function at a (target) address of the graph's file; -1.
I32 ELFP_GetStackUsageAt(U64 Addr);
// The largest absolute CFA offset that the call frame instructions of the FDE covering the
// PC set (the CIE's initial instructions not counted); -1 without one.
I32 _ELFP_GetCfaMaxOffset(ELF_FILE* pFile, U64 Pc);
