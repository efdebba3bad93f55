// Code blocks: growth, the number table, jump chains and the one-instruction listing.
#include "js/ESClass.h"
#include "js/ESCode.h"
#include "js/ESContext.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Interning the same text twice must give the same atom, since the listing test adds and then
// deletes a property through two separate calls.
ESAtom* atom(const char* t) {
  return ESAtom::Intern(QString::fromUtf8(t));
}

// Lists every instruction of a block into text.
QString listing(const ESCode& code, ESObject* global) {
  // open_memstream sets both variables, and they can be relied on only after a flush or close, so
  // the stream is closed before the text is read. The buffer comes from malloc and is released
  // with free.
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  // listInstruction returns the offset of the next instruction. For a truncated block it has to
  // return at least the length, or this loop would not end.
  for (I32 off = 0; off < code.length;)
    off = ESCode::listInstruction(&code, global, off, out);
  fclose(out);
  QString text = QString::fromUtf8(buf, qsizetype(size));
  free(buf);
  return text;
}

TEST(JsCode, Growth) {
  ESCode code;
  EXPECT_EQ(code.capacity, 0);
  // The first byte reserves room for 200, so the capacity stays put until the 201st byte doubles
  // it to 400.
  for (int i = 0; i < 200; i++) {
    code.emitByte(U8(i), 1000 + i);
    EXPECT_EQ(code.capacity, 200);
  }
  // The old addresses are kept only for comparison; growing moves both arrays, so they must not be
  // read through afterwards.
  const U8* bytes = code.code.data();
  const I32* lines = code.lines.data();
  code.emitByte(7, 5);
  EXPECT_EQ(code.capacity, 400);
  EXPECT_EQ(code.length, 201);
  EXPECT_NE(code.code.data(), bytes);
  EXPECT_NE(code.lines.data(), lines);
  EXPECT_EQ(code.lines.size(), 400u);
  EXPECT_EQ(code.code[199], 199);
  EXPECT_EQ(code.lines[199], 1199);
  EXPECT_EQ(code.lines[200], 5);

  // The copy reserves just the 201 bytes in use, so its next byte already doubles the capacity, to
  // 402.
  std::unique_ptr<ESCode> copy(code.copy());
  EXPECT_EQ(copy->length, 201);
  EXPECT_EQ(copy->capacity, 201);
  EXPECT_EQ(copy->code[200], 7);
  copy->emitByte(1, 1);
  EXPECT_EQ(copy->capacity, 402);
}

TEST(JsCode, NumberTable) {
  ESCode code;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double value;
    U32 index;
  } rows[] = {{7, 0}, {1.5, 1}, {7, 0}, {0.0, 2}, {-0.0, 2}, {nan, 3}, {nan, 4}, {1.5, 1}};
  // Equal values share an entry, so 0.0 and -0.0 both get index 2. NaN differs from itself and
  // gets a new entry each time, which leaves five entries for eight calls.
  for (const auto& r : rows)
    EXPECT_EQ(code.addNumber(r.value), r.index) << r.value;
  EXPECT_EQ(code.numbers.size(), 5u);
}

TEST(JsCode, JumpChains) {
  ESCode code;
  code.emitOp(ES_OP_NUM_1, 1);
  U32 head = kESChainEnd;
  U32 positions[3];
  // Each unresolved jump stores the operand position of the jump before it, and head names the
  // newest. With one byte per opcode and two per operand, the positions here are 2, 6 and 10.
  for (U32& p : positions) {
    code.emitChainJump(ES_OP_J, &head, 2);
    p = U32(code.length - 2);
    code.emitOp(ES_OP_DROP, 2);
  }
  EXPECT_EQ(head, positions[2]);
  EXPECT_EQ(code.operandAt(I32(positions[0])), kESChainEnd);
  EXPECT_EQ(code.operandAt(I32(positions[1])), positions[0]);
  EXPECT_EQ(code.operandAt(I32(positions[2])), positions[1]);
  U32 single = code.emitForwardJump(ES_OP_JF, 3);
  EXPECT_EQ(code.operandAt(I32(single)), kESChainEnd);
  U32 end = U32(code.length);
  // Patching follows the chain 10, 6, 2 and overwrites each link with the target, 16. The single
  // jump is a chain of its own and gets 17.
  code.patch(head, end);
  code.patch(single, end + 1);
  for (U32 p : positions)
    EXPECT_EQ(code.operandAt(I32(p)), end);
  EXPECT_EQ(code.operandAt(I32(single)), end + 1);
  EXPECT_EQ(code.code[positions[0] - 1], ES_OP_J);

  try {
    // 65536 is the first position that a two-byte operand cannot hold.
    code.patch(65536, end);
    ADD_FAILURE() << "no fault";
  } catch (const ESFatalError& e) {
    EXPECT_EQ(e.message(), "compiler error: patch constant too large");
  }
  code.patch(kESChainEnd, end); // an empty chain
}

TEST(JsCode, Listing) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  ESObject* g = cx->globalObject;
  ESObject* gone = cx->newObject(nullptr, cx->objectClass);
  g->cls->putProperty(cx.get(), g, atom("goneFunction"), ESValue::object(gone));
  // The slot is read while the property is still last in the list. Deleting it leaves the slot
  // without a name, which the CALLG line shows as (null).
  U32 goneSlot = U32(g->props.size() - 1);
  ASSERT_TRUE(ESObject::deleteProperty(g, atom("goneFunction")));
  U32 isNaNSlot = U32(g->findOwn(atom("isNaN")) - g->props.data());

  ESCode code;
  // Parameters come first in locals, so GETA 1 names b, while PUTL 0 skips the two parameters and
  // names x.
  code.parameterCount = 2;
  code.localCount = 1;
  for (const char* n : {"a", "b", "x"})
    code.locals.push_back(ESProperty{atom(n), 0, esUndefined});
  code.emitOp1(ES_OP_NUM, code.addNumber(2.5), 1);
  code.emitOp1(ES_OP_NUM, code.addNumber(1234567.5), 1);
  // Atoms made with the first context: their indices fit an operand in any test order.
  code.emitOp1(ES_OP_STR, esAtomPrototype->index, 1);
  code.emitOp2(ES_OP_CALLG, goneSlot, 2, 1);
  code.emitOp1(ES_OP_GETG, isNaNSlot, 1);
  code.emitOp1(ES_OP_GETA, 1, 1);
  code.emitOp1(ES_OP_PUTL, 0, 1);
  code.emitOp2(ES_OP_CALLL, 0, 3, 1);
  code.emitOp2(ES_OP_CALLF, esAtomConstructor->index, 1, 1);
  code.emitOp1(ES_OP_MKARRAY, 3, 1);
  code.emitOp1(ES_OP_CLOSURE, 12, 1);
  code.emitOp1(ES_OP_J, 0x10, 1);
  // Neither operation has a name, yet each still takes one byte, so RET is listed at 002c.
  code.emitOp(ES_OP_NOT_IDENTITY, 1);
  code.emitOp(200, 1);
  code.emitOp(ES_OP_RET, 1);
  QString expected = QStringLiteral("0000:  NUM\t2.5\n"
                                    "0003:  NUM\t1.23457e+06\n"
                                    "0006:  STR\tprototype\n"
                                    "0009:  CALLG\t(null) [idx=%1], #2\n"
                                    "000e:  GETG\tisNaN [idx=%2]\n"
                                    "0011:  GETA\tb\n"
                                    "0014:  PUTL\tx\n"
                                    "0017:  CALLL\tx, #3\n"
                                    "001c:  CALLF\tconstructor, #1\n"
                                    "0021:  MKARRAY\t#3\n"
                                    "0024:  CLOSURE\t#12\n"
                                    "0027:  J\t0010\n"
                                    "002a:  \n"
                                    "002b:  \n"
                                    "002c:  RET\n")
                         .arg(goneSlot)
                         .arg(isNaNSlot);
  EXPECT_EQ(listing(code, g).toStdString(), expected.toStdString());

  // A block cut off inside an instruction lists the name and ends.
  ESCode cut;
  // CALLF needs four operand bytes, but only one follows.
  cut.emitByte(ES_OP_CALLF, 1);
  cut.emitByte(0, 1);
  EXPECT_EQ(listing(cut, g), QStringLiteral("0000:  CALLF\n"));
}

TEST(JsCode, InstructionTable) {
  struct {
    U8 op;
    const char* name;
    int operands;
  } rows[] = {{0, "NUM", 1},    {6, "NUM_M1", 0},    {12, "STR", 1},      {14, "NEWA", 1},
              {20, "NEXT", 1},  {27, "CALLW", 2},    {29, "CALLG", 2},    {33, "CALLLM", 2},
              {34, "CALLX", 1}, {42, "GETX", 0},     {50, "PUTX", 0},     {73, "INC", 0},
              {74, "INCG", 1},  {84, "DECLM", 1},    {89, "DELETEW", 1},  {95, "IDENTITY", 0},
              {96, "", 0},      {101, "LOGAND", 1},  {106, "JT_DROP", 1}, {108, "RET", 0},
              {109, "RETU", 0}, {110, "PREINCP", 0}, {114, "CALLV", 1},   {115, "", 0},
              {255, "", 0}};
  // The rows use plain numbers, so inserting or reordering an opcode shows up here. The casts make
  // a failure print the number instead of a character.
  for (const auto& r : rows) {
    EXPECT_STREQ(ES_OpName(r.op), r.name) << int(r.op);
    EXPECT_EQ(ES_OpOperandCount(r.op), r.operands) << int(r.op);
  }
}

TEST(JsCode, FunctionTable) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  // Indices follow the order of registration from 0, and the table holds the very pointer passed
  // in.
  EXPECT_EQ(cx->registerCode(new ESCode), 0);
  ESCode* second = new ESCode;
  second->emitByte(ES_OP_RETU, 1);
  EXPECT_EQ(cx->registerCode(second), 1);
  EXPECT_EQ(cx->functionTable[1], second);
}

} // namespace
