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
  X(NUM, NUMBER)        /* 0 */                                                                    \
  X(NUM_0, NONE)        /* 1 */                                                                    \
  X(NUM_1, NONE)        /* 2 */                                                                    \
  X(NUM_2, NONE)        /* 3 */                                                                    \
  X(NUM_3, NONE)        /* 4 */                                                                    \
  X(NUM_4, NONE)        /* 5 */                                                                    \
  X(NUM_M1, NONE)       /* 6 */                                                                    \
  X(NULL, NONE)         /* 7 */                                                                    \
  X(TRUE, NONE)         /* 8 */                                                                    \
  X(FALSE, NONE)        /* 9 */                                                                    \
  X(UNDEFINED, NONE)    /* 10 */                                                                   \
  X(THIS, NONE)         /* 11 */                                                                   \
  X(STR, ATOM)          /* 12 */                                                                   \
  X(NEW, NONE)          /* 13 */                                                                   \
  X(NEWA, COUNT)        /* 14 */                                                                   \
  X(DROP, NONE)         /* 15 */                                                                   \
  X(DUP, NONE)          /* 16 */                                                                   \
  X(VOID, NONE)         /* 17 */                                                                   \
  X(TYPEOF, NONE)       /* 18 */                                                                   \
  X(ENUM, NONE)         /* 19 */                                                                   \
  X(NEXT, JUMP)         /* 20 */                                                                   \
  X(CLOSURE, COUNT)     /* 21 */                                                                   \
  X(MKARRAY, COUNT)     /* 22 */                                                                   \
  X(NEWOBJ, NONE)       /* 23 */                                                                   \
  X(WITH, NONE)         /* 24 */                                                                   \
  X(ENDWITH, NONE)      /* 25 */                                                                   \
  X(INITF, ATOM)        /* 26 */                                                                   \
  X(CALLW, ATOM_N)      /* 27 */                                                                   \
  X(CALLF, ATOM_N)      /* 28 */                                                                   \
  X(CALLG, GLOBAL_N)    /* 29 */                                                                   \
  X(CALLA, PARAM_N)     /* 30 */                                                                   \
  X(CALLAM, PARAM_N)    /* 31 */                                                                   \
  X(CALLL, LOCAL_N)     /* 32 */                                                                   \
  X(CALLLM, LOCAL_N)    /* 33 */                                                                   \
  X(CALLX, COUNT)       /* 34 */                                                                   \
  X(GETW, ATOM)         /* 35 */                                                                   \
  X(GETF, ATOM)         /* 36 */                                                                   \
  X(GETG, GLOBAL)       /* 37 */                                                                   \
  X(GETA, PARAM)        /* 38 */                                                                   \
  X(GETL, LOCAL)        /* 39 */                                                                   \
  X(GETAM, PARAM)       /* 40 */                                                                   \
  X(GETLM, LOCAL)       /* 41 */                                                                   \
  X(GETX, NONE)         /* 42 */                                                                   \
  X(PUTW, ATOM)         /* 43 */                                                                   \
  X(PUTF, ATOM)         /* 44 */                                                                   \
  X(PUTG, GLOBAL)       /* 45 */                                                                   \
  X(PUTA, PARAM)        /* 46 */                                                                   \
  X(PUTL, LOCAL)        /* 47 */                                                                   \
  X(PUTAM, PARAM)       /* 48 */                                                                   \
  X(PUTLM, LOCAL)       /* 49 */                                                                   \
  X(PUTX, NONE)         /* 50 */                                                                   \
  X(ADD, NONE)          /* 51 */                                                                   \
  X(ADDX, NONE)         /* 52 */                                                                   \
  X(SUB, NONE)          /* 53 */                                                                   \
  X(SUBX, NONE)         /* 54 */                                                                   \
  X(MUL, NONE)          /* 55 */                                                                   \
  X(MULX, NONE)         /* 56 */                                                                   \
  X(DIV, NONE)          /* 57 */                                                                   \
  X(DIVX, NONE)         /* 58 */                                                                   \
  X(MOD, NONE)          /* 59 */                                                                   \
  X(MODX, NONE)         /* 60 */                                                                   \
  X(BITAND, NONE)       /* 61 */                                                                   \
  X(BITANDX, NONE)      /* 62 */                                                                   \
  X(BITOR, NONE)        /* 63 */                                                                   \
  X(BITORX, NONE)       /* 64 */                                                                   \
  X(BITXOR, NONE)       /* 65 */                                                                   \
  X(BITXORX, NONE)      /* 66 */                                                                   \
  X(SHL, NONE)          /* 67 */                                                                   \
  X(SHLX, NONE)         /* 68 */                                                                   \
  X(SHR, NONE)          /* 69 */                                                                   \
  X(SHRX, NONE)         /* 70 */                                                                   \
  X(USHR, NONE)         /* 71 */                                                                   \
  X(USHRX, NONE)        /* 72 */                                                                   \
  X(INC, NONE)          /* 73 */                                                                   \
  X(INCG, GLOBAL)       /* 74 */                                                                   \
  X(INCA, PARAM)        /* 75 */                                                                   \
  X(INCL, LOCAL)        /* 76 */                                                                   \
  X(INCM, PARAM)        /* 77 */                                                                   \
  X(INCLM, LOCAL)       /* 78 */                                                                   \
  X(DEC, NONE)          /* 79 */                                                                   \
  X(DECG, GLOBAL)       /* 80 */                                                                   \
  X(DECA, PARAM)        /* 81 */                                                                   \
  X(DECL, LOCAL)        /* 82 */                                                                   \
  X(DECAM, PARAM)       /* 83 */                                                                   \
  X(DECLM, LOCAL)       /* 84 */                                                                   \
  X(PREINCX, NONE)      /* 85 */                                                                   \
  X(POSTINCX, NONE)     /* 86 */                                                                   \
  X(PREDECX, NONE)      /* 87 */                                                                   \
  X(POSTDECX, NONE)     /* 88 */                                                                   \
  X(DELETEW, ATOM)      /* 89 */                                                                   \
  X(DELETEX, NONE)      /* 90 */                                                                   \
  X(LT, NONE)           /* 91 */                                                                   \
  X(LE, NONE)           /* 92 */                                                                   \
  X(EQ, NONE)           /* 93 */                                                                   \
  X(NE, NONE)           /* 94 */                                                                   \
  X(IDENTITY, NONE)     /* 95 */                                                                   \
  X(NOT_IDENTITY, NONE) /* 96 */                                                                   \
  X(LOGNOT, NONE)       /* 97 */                                                                   \
  X(BITNOT, NONE)       /* 98 */                                                                   \
  X(POS, NONE)          /* 99 */                                                                   \
  X(NEG, NONE)          /* 100 */                                                                  \
  X(LOGAND, JUMP)       /* 101 */                                                                  \
  X(LOGOR, JUMP)        /* 102 */                                                                  \
  X(J, JUMP)            /* 103 */                                                                  \
  X(JT, JUMP)           /* 104 */                                                                  \
  X(JF, JUMP)           /* 105 */                                                                  \
  X(JT_DROP, JUMP)      /* 106 */                                                                  \
  X(JLT, JUMP)          /* 107 */                                                                  \
  X(RET, NONE)          /* 108 */                                                                  \
  X(RETU, NONE)         /* 109 */                                                                  \
  X(PREINCP, NONE)      /* 110: object key -> new value of object[key] + 1 */                      \
  X(POSTINCP, NONE)     /* 111: object key -> old value of object[key] */                          \
  X(PREDECP, NONE)      /* 112 */                                                                  \
  X(POSTDECP, NONE)     /* 113 */                                                                  \
  X(CALLV, COUNT)       /* 114: a1 .. an function -> result, this = the global object */

enum ES_OP : U8 {
#define ES_OP_ENUM(name, ops) ES_OP_##name,
  ES_OPCODES(ES_OP_ENUM)
#undef ES_OP_ENUM
      ES_OP_COUNT
};
static_assert(ES_OP_IDENTITY == 95 && ES_OP_JLT == 107 && ES_OP_RETU == 109 && ES_OP_CALLV == 114,
              "opcodes keep their numbers");

// The listing name of an opcode (empty for 96 and for bytes that are no instruction).
const char* ES_OpName(U8 op);
ES_OPERANDS ES_OpOperands(U8 op);

// The operand count of each operand form.
constexpr U8 ES_OperandsCount(ES_OPERANDS ops) {
  return ops == ES_OPS_NONE ? 0
         : ops == ES_OPS_ATOM_N || ops == ES_OPS_GLOBAL_N || ops == ES_OPS_PARAM_N ||
                 ops == ES_OPS_LOCAL_N
             ? 2
             : 1;
}

// Operand counts by opcode byte, for the machine's dispatch (a function call per instruction
// would cost the loop a tenth of its time); bytes that are no instruction count 0.
struct ES_OPERAND_COUNTS {
  U8 count[256];
  constexpr ES_OPERAND_COUNTS() : count() {
    const ES_OPERANDS forms[] = {
#define ES_OP_FORM(name, ops) ES_OPS_##ops,
        ES_OPCODES(ES_OP_FORM)
#undef ES_OP_FORM
    };
    for (size_t i = 0; i < sizeof(forms) / sizeof(forms[0]); i++)
      count[i] = ES_OperandsCount(forms[i]);
  }
};
inline constexpr ES_OPERAND_COUNTS kESOperandCounts{};

// Operand count of an opcode: 0, 1 or 2 (0 for bytes that are no instruction).
inline int ES_OpOperandCount(U8 op) {
  return kESOperandCounts.count[op];
}

// The operand that ends a patch chain (and marks a forward jump not yet resolved).
constexpr U32 kESChainEnd = 0xFFFF;
// Code bytes of one block: every offset stays below the chain end, within a 16-bit operand.
constexpr I32 kESMaxCodeLength = 0xFFFF;

// Thrown by the emitter when a block would outgrow kESMaxCodeLength; the compiler turns it
// into a script error.
struct ESCodeTooLong {};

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

  // Appends one byte with its source line; a full array doubles (200 bytes at first). Throws
  // ESCodeTooLong when the block holds kESMaxCodeLength bytes already.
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
