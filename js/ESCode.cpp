// Code blocks: emitting, patching, constants and the one-instruction listing.
#include "ESCode.h"
#include "ESError.h"

#include <cmath>

namespace {

struct OPCODE {
  const char* name;     // listing name
  ES_OPERANDS operands; // operand form
};

const OPCODE kOpcodes[] = {
#define ES_OP_ROW(name, ops) {#name, ES_OPS_##ops},
    ES_OPCODES(ES_OP_ROW)
#undef ES_OP_ROW
};
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == 115, "opcodes 0 to 114");

const char* atomText(U32 index, QByteArray* buf) {
  ESAtom* a = ESAtom::byIndex(index);
  if (!a) return "(null)";
  *buf = a->text.toUtf8();
  return buf->constData();
}

// The name of a global slot: the global object's entry, "(null)" when blanked or absent.
const char* globalText(ESObject* global, U32 slot, QByteArray* buf) {
  if (!global || slot >= global->props.size() || !global->props[slot].name) return "(null)";
  *buf = global->props[slot].name->text.toUtf8();
  return buf->constData();
}

// The name of a parameter or local slot: locals follow the parameters in the local table.
const char* localText(const ESCode* code, U32 entry, QByteArray* buf) {
  if (entry >= code->locals.size() || !code->locals[entry].name) return "(null)";
  *buf = code->locals[entry].name->text.toUtf8();
  return buf->constData();
}

} // namespace

const char* ES_OpName(U8 op) {
  if (op >= ES_OP_COUNT || op == ES_OP_NOT_IDENTITY) return "";
  return kOpcodes[op].name;
}

ES_OPERANDS ES_OpOperands(U8 op) {
  return op < ES_OP_COUNT ? kOpcodes[op].operands : ES_OPS_NONE;
}

void ESCode::emitByte(U8 byte, I32 line) {
  if (length >= kESMaxCodeLength) throw ESCodeTooLong();
  if (length >= capacity) {
    capacity = capacity ? capacity * 2 : 200;
    code.resize(capacity);
    lines.resize(capacity);
  }
  code[length] = byte;
  lines[length] = line;
  length++;
}

void ESCode::emitOp1(U8 op, U32 operand, I32 line) {
  emitByte(op, line);
  emitByte(U8(operand >> 8), line);
  emitByte(U8(operand), line);
}

void ESCode::emitOp2(U8 op, U32 operand1, U32 operand2, I32 line) {
  emitOp1(op, operand1, line);
  emitByte(U8(operand2 >> 8), line);
  emitByte(U8(operand2), line);
}

U32 ESCode::emitForwardJump(U8 op, I32 line) {
  emitOp1(op, kESChainEnd, line);
  return U32(length - 2);
}

void ESCode::emitChainJump(U8 op, U32* head, I32 line) {
  emitOp1(op, *head, line);
  *head = U32(length - 2);
}

void ESCode::patch(U32 head, U32 target) {
  if (head >= 0x10000) throw ESFatalError(ES_MSG_PATCH_TOO_LARGE);
  // A link outside the code would be a compiler fault; the bound keeps the walk inside.
  while (head != kESChainEnd && I32(head) + 1 < length) {
    U32 next = operandAt(I32(head));
    code[head] = U8(target >> 8);
    code[head + 1] = U8(target);
    head = next;
  }
}

U32 ESCode::addNumber(double value) {
  for (size_t i = 0; i < numbers.size(); i++) {
    if (numbers[i] == value) return U32(i);
  }
  numbers.push_back(value);
  return U32(numbers.size() - 1);
}

ESCode* ESCode::copy() const {
  ESCode* c = new ESCode(*this);
  c->capacity = length;
  c->code.resize(length);
  c->code.shrink_to_fit();
  c->lines.resize(length);
  c->lines.shrink_to_fit();
  return c;
}

I32 ESCode::listInstruction(const ESCode* c, ESObject* global, I32 offset, FILE* out) {
  U8 op = c->code[offset];
  const char* name = ES_OpName(op);
  int count = ES_OpOperandCount(op);
  fprintf(out, "%04x:  %s", unsigned(offset), name);
  if (offset + 2 * count >= c->length) {
    // An instruction cut off at the end of the block: its operands are not there to list.
    fprintf(out, "\n");
    return c->length;
  }
  U32 a = count ? c->operandAt(offset + 1) : 0;
  U32 n = count == 2 ? c->operandAt(offset + 3) : 0;
  QByteArray buf;
  switch (ES_OpOperands(op)) {
  case ES_OPS_NONE:
    break;
  case ES_OPS_NUMBER:
    // The %g form, written by Qt so that the process's locale cannot change the point.
    fprintf(out, "\t%s",
            QByteArray::number(a < c->numbers.size() ? c->numbers[a] : esNaN, 'g', 6).constData());
    break;
  case ES_OPS_ATOM:
  case ES_OPS_ATOM_N:
    fprintf(out, "\t%s", atomText(a, &buf));
    break;
  case ES_OPS_GLOBAL:
  case ES_OPS_GLOBAL_N:
    fprintf(out, "\t%s [idx=%d]", globalText(global, a, &buf), int(a));
    break;
  case ES_OPS_PARAM:
  case ES_OPS_PARAM_N:
    fprintf(out, "\t%s", localText(c, a, &buf));
    break;
  case ES_OPS_LOCAL:
  case ES_OPS_LOCAL_N:
    fprintf(out, "\t%s", localText(c, U32(c->parameterCount) + a, &buf));
    break;
  case ES_OPS_COUNT:
    fprintf(out, "\t#%d", int(a));
    break;
  case ES_OPS_JUMP:
    fprintf(out, "\t%04x", unsigned(a));
    break;
  }
  if (count == 2) fprintf(out, ", #%d", int(n));
  fprintf(out, "\n");
  return offset + 1 + 2 * count;
}
