// Compiled code blocks: one-byte opcodes with big-endian 16-bit operands, a source line per
// code byte, the number and local tables, and the one-instruction listing.
#pragma once

#include "ESValue.h"

#include <cstdio>
#include <vector>

// How an instruction's operands are read and listed.
enum ES_OPERANDS : U8 {
  ES_OPS_NONE,     // no operand
  ES_OPS_NUMBER,   // number-table index
  ES_OPS_ATOM,     // atom index
  ES_OPS_ATOM_N,   // atom index, argument count
  ES_OPS_GLOBAL,   // global slot
  ES_OPS_GLOBAL_N, // global slot, argument count
  ES_OPS_PARAM,    // parameter slot
  ES_OPS_PARAM_N,  // parameter slot, argument count
  ES_OPS_LOCAL,    // local slot
  ES_OPS_LOCAL_N,  // local slot, argument count
  ES_OPS_COUNT,    // a count or function-table index, listed in decimal
  ES_OPS_JUMP,     // absolute jump target
};

// The instruction set, in opcode order: name, operand form. 96 has no listing name.
#define ES_OPCODES(X)                                                                              \
  X(NUM, NUMBER)                                                                                   \
  X(NUM_0, NONE)                                                                                   \
  X(NUM_1, NONE) X(NUM_2, NONE) X(NUM_3, NONE) X(NUM_4, NONE) X(NUM_M1, NONE) X(NULL, NONE)        \
      X(TRUE, NONE) X(FALSE, NONE) X(UNDEFINED, NONE) X(THIS, NONE) X(STR, ATOM) X(NEW, NONE) X(   \
          NEWA, COUNT) X(DROP, NONE) X(DUP, NONE) X(VOID, NONE) X(TYPEOF, NONE) X(ENUM, NONE)      \
          X(NEXT, JUMP) X(CLOSURE, COUNT) X(MKARRAY, COUNT) X(NEWOBJ, NONE) X(WITH, NONE) X(       \
              ENDWITH, NONE) X(INITF, ATOM) X(CALLW, ATOM_N) X(CALLF, ATOM_N) X(CALLG, GLOBAL_N)   \
              X(CALLA, PARAM_N) X(CALLAM, PARAM_N) X(CALLL, LOCAL_N) X(CALLLM, LOCAL_N) X(         \
                  CALLX, COUNT) X(GETW, ATOM)                                                      \
                  X(GETF, ATOM) X(GETG, GLOBAL) X(GETA, PARAM) X(GETL, LOCAL) X(GETAM, PARAM) X(   \
                      GETLM,                                                                       \
                      LOCAL) X(GETX,                                                               \
                               NONE) X(PUTW,                                                       \
                                       ATOM) X(PUTF,                                               \
                                               ATOM) X(PUTG,                                       \
                                                       GLOBAL) X(PUTA, PARAM)                      \
                      X(PUTL, LOCAL) X(PUTAM, PARAM) X(PUTLM, LOCAL) X(PUTX, NONE) X(ADD, NONE)    \
                          X(ADDX, NONE) X(SUB, NONE) X(SUBX, NONE) X(MUL, NONE) X(MULX, NONE) X(   \
                              DIV, NONE) X(DIVX, NONE)                                             \
                              X(MOD, NONE) X(MODX, NONE) X(BITAND, NONE) X(BITANDX, NONE) X(       \
                                  BITOR, NONE) X(BITORX,                                           \
                                                 NONE) X(BITXOR, NONE)                             \
                                  X(BITXORX, NONE) X(SHL, NONE) X(SHLX, NONE)                      \
                                      X(SHR, NONE) X(SHRX, NONE) X(USHR, NONE) X(USHRX, NONE) X(   \
                                          INC, NONE) X(INCG,                                       \
                                                       GLOBAL) X(INCA, PARAM)                      \
                                          X(INCL, LOCAL) X(INCM, PARAM) X(INCLM, LOCAL) X(         \
                                              DEC, NONE) X(DECG,                                   \
                                                           GLOBAL) X(DECA, PARAM)                  \
                                              X(DECL, LOCAL) X(DECAM, PARAM) X(DECLM, LOCAL)       \
                                                  X(PREINCX, NONE) X(POSTINCX, NONE) X(            \
                                                      PREDECX, NONE) X(POSTDECX,                   \
                                                                       NONE) X(DELETEW, ATOM)      \
                                                      X(DELETEX, NONE) X(LT, NONE) X(LE, NONE) X(  \
                                                          EQ, NONE) X(NE, NONE)                    \
                                                          X(IDENTITY, NONE) X(NOT_IDENTITY, NONE)  \
                                                              X(LOGNOT,                            \
                                                                NONE) X(BITNOT, NONE)              \
                                                                  X(POS, NONE) X(NEG, NONE) X(     \
                                                                      LOGAND, JUMP) X(LOGOR, JUMP) \
                                                                      X(J, JUMP) X(JT, JUMP)       \
                                                                          X(JF, JUMP)              \
                                                                              X(JT_DROP, JUMP)     \
                                                                                  X(JLT, JUMP)     \
                                                                                      X(RET, NONE) \
                                                                                          X(RETU,  \
                                                                                            NONE)

enum ES_OP : U8 {
#define ES_OP_ENUM(name, ops) ES_OP_##name,
  ES_OPCODES(ES_OP_ENUM)
#undef ES_OP_ENUM
      ES_OP_COUNT
};
static_assert(ES_OP_IDENTITY == 95 && ES_OP_JLT == 107 && ES_OP_RETU == 109,
              "opcodes keep their numbers");

// The listing name of an opcode (empty for 96 and for bytes that are no instruction).
const char* ES_OpName(U8 op);
ES_OPERANDS ES_OpOperands(U8 op);
// Operand count of an opcode: 0, 1 or 2 (0 for bytes that are no instruction).
int ES_OpOperandCount(U8 op);

// The operand that ends a patch chain (and marks a forward jump not yet resolved).
constexpr U32 kESChainEnd = 0xFFFF;

class ESCode {
public:
  std::vector<U8> code;           // code bytes, sized to the capacity
  I32 length = 0;                 // bytes in use
  I32 capacity = 0;               // bytes allocated (code and line table alike)
  std::vector<I32> lines;         // source line of each code byte, sized to the capacity
  std::vector<double> numbers;    // numeric constants
  I32 parameterCount = 0;         // declared parameters
  I32 localCount = 0;             // declared local slots
  U8 usesArguments = 0;           // the block begins with a store into `arguments`
  U8 needsActivation = 0;         // parameters and locals live in an activation object
  std::vector<ESProperty> locals; // parameters, then locals, in declaration order

  // Appends one byte with its source line; a full array doubles (200 bytes at first).
  void emitByte(U8 byte, I32 line);
  void emitOp(U8 op, I32 line) { emitByte(op, line); }
  void emitOp1(U8 op, U32 operand, I32 line);
  void emitOp2(U8 op, U32 operand1, U32 operand2, I32 line);
  // A jump with the unresolved operand 0xFFFF; answers the operand's position.
  U32 emitForwardJump(U8 op, I32 line);
  // A jump linked into the chain whose head is *head; the head becomes its operand's position.
  void emitChainJump(U8 op, U32* head, I32 line);
  // Stores the target into every operand of the chain; a head at 65,536 or more is a fault.
  void patch(U32 head, U32 target);
  // The number-table index of a constant, shared by equal constants (NaN never matches).
  U32 addNumber(double value);
  U32 operandAt(I32 offset) const { return (U32(code[offset]) << 8) | code[offset + 1]; }
  // A new block with the same content, its capacity equal to its length.
  ESCode* copy() const;

  // Lists the instruction at offset and answers the next instruction's offset.
  static I32 listInstruction(const ESCode* code, ESObject* global, I32 offset, FILE* out = stdout);
};
