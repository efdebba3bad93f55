// The compiler's code generator: syntax trees into byte code, names into access kinds.
#include "ESCompiler.h"
#include "ESCompiler_priv.h"
#include "ESContext.h"
#include "ESNative.h"

#include <algorithm>

namespace {

// What an identifier is used for; the columns of the access table.
enum NAME_FORM { FORM_READ, FORM_WRITE, FORM_CALL, FORM_INC, FORM_DEC };

// Opcodes per form: by name, global, parameter, local, parameter and local of an activation.
const U8 kAccessOps[][6] = {
    {ES_OP_GETW, ES_OP_GETG, ES_OP_GETA, ES_OP_GETL, ES_OP_GETAM, ES_OP_GETLM},
    {ES_OP_PUTW, ES_OP_PUTG, ES_OP_PUTA, ES_OP_PUTL, ES_OP_PUTAM, ES_OP_PUTLM},
    {ES_OP_CALLW, ES_OP_CALLG, ES_OP_CALLA, ES_OP_CALLL, ES_OP_CALLAM, ES_OP_CALLLM},
    {0, ES_OP_INCG, ES_OP_INCA, ES_OP_INCL, ES_OP_INCM, ES_OP_INCLM},
    {0, ES_OP_DECG, ES_OP_DECA, ES_OP_DECL, ES_OP_DECAM, ES_OP_DECLM},
};

// Two-operand operators and their opcodes; the member form of each is the next opcode.
struct BINARY_OP {
  I32 token; // operator or compound-assignment token
  U8 op;     // opcode
};
const BINARY_OP kBinaryOps[] = {
    {'+', ES_OP_ADD},
    {'-', ES_OP_SUB},
    {'*', ES_OP_MUL},
    {'/', ES_OP_DIV},
    {'%', ES_OP_MOD},
    {'&', ES_OP_BITAND},
    {'|', ES_OP_BITOR},
    {'^', ES_OP_BITXOR},
    {ES_TK_SHL, ES_OP_SHL},
    {ES_TK_SHR, ES_OP_SHR},
    {ES_TK_USHR, ES_OP_USHR},
    {ES_TK_EQ, ES_OP_EQ},
    {ES_TK_NE, ES_OP_NE},
    {'<', ES_OP_LT},
    {ES_TK_LE, ES_OP_LE},
    {ES_TK_AND_ASSIGN, ES_OP_BITAND},
    {ES_TK_OR_ASSIGN, ES_OP_BITOR},
    {ES_TK_XOR_ASSIGN, ES_OP_BITXOR},
    {ES_TK_SHL_ASSIGN, ES_OP_SHL},
    {ES_TK_SHR_ASSIGN, ES_OP_SHR},
    {ES_TK_USHR_ASSIGN, ES_OP_USHR},
    {ES_TK_ADD_ASSIGN, ES_OP_ADD},
    {ES_TK_SUB_ASSIGN, ES_OP_SUB},
    {ES_TK_MUL_ASSIGN, ES_OP_MUL},
    {ES_TK_DIV_ASSIGN, ES_OP_DIV},
    {ES_TK_MOD_ASSIGN, ES_OP_MOD},
};

// Returns the opcode for a token listed in kBinaryOps, or -1, which tells _genExpression that the
// node is no plain binary operator. `+` and `+=` both give ES_OP_ADD, so a compound assignment
// starts from the opcode of its plain operator.
int binaryOp(I32 token) {
  for (const BINARY_OP& b : kBinaryOps) {
    if (b.token == token) return b.op;
  }
  return -1;
}

// Decides what `continue` may target, so it has to name the same kinds that _genStatement hands to
// _genLoop. A loop kind missing here would be passed over by _genJumpOut.
bool isLoop(I32 kind) {
  return kind == ES_TK_WHILE || kind == ES_TK_FOR || kind == ES_TK_FORIN || kind == ES_TK_DO;
}

// The items of a chain whose links hold the earlier part in kid0 and an item in kid1.
std::vector<ESNode*> leftChain(ESNode* n, I32 kind) {
  // For a, b, c linked as ((a, b), c) the walk meets c, then b, and stops at a, which is no link
  // itself; the reversal restores source order. A null chain gives an empty list, while a null
  // item inside a link is kept.
  std::vector<ESNode*> items;
  while (n && n->kind == kind) {
    items.push_back(n->kid[1]);
    n = n->kid[0];
  }
  if (n) items.push_back(n);
  std::reverse(items.begin(), items.end());
  return items;
}

// The items of a list whose links hold an item in kid0 and the rest in kid1.
std::vector<ESNode*> rightList(ESNode* n) {
  // A null list gives no items, which is how a call without arguments gets the count 0.
  std::vector<ESNode*> items;
  for (; n; n = n->kid[1])
    items.push_back(n->kid[0]);
  return items;
}

} // namespace

// _genQueue empties the queue at its end, so an exception on the way there leaves nodes of this
// compiler in it. ES_FunctionQueue() is no member, and the leftovers have to be removed before the
// nodes are gone.
ESCompiler::~ESCompiler() {
  // Queued nodes die with this compiler.
  clearQueue();
}

// The generator recurses once per level of the tree, so this limit bounds the native stack that
// deeply nested source can use. Each call needs a matching _leave, which the callers here run from
// a destructor.
void ESCompiler::_enter() {
  if (++m_nesting > kESMaxNesting) syntaxError(QStringLiteral("nesting too deep"));
}

// Generating a child moves m_genLine to the child's line. That is why callers set it again after
// their operands and before they emit an opcode of their own.
void ESCompiler::_enterGen(const ESNode* n) {
  m_genLine = n->line;
}

// Marks the current function and each one around it, because a name lookup at run time has to pass
// through all of their scopes. Outside a function m_function is null and nothing happens.
void ESCompiler::_setNeedsActivation() {
  for (ESNode* f = m_function; f; f = f->enclosing)
    f->code->needsActivation = 1;
}

void ESCompiler::_declareArguments() {
  // An entry with exactly this flag value is the one declared here before, so repeated uses of the
  // name add no second one. A parameter or variable of that name carries other flags and does not
  // end the search.
  for (const ESProperty& p : currentCode->locals) {
    if (p.name == esAtomArguments && p.flags == ES_PROP_DONTENUM) return;
  }
  _declare(esAtomArguments, ES_PROP_DONTENUM, true);
}

// Picks the cheapest access that is still correct: own parameter or local by position, then an
// enclosing function's variable by name, then a global slot. The result starts as access by name
// with the atom's index, so each early return that leaves it alone means a lookup at run time.
void ESCompiler::_resolveName(ESAtom* name, ES_ACCESS* access, U32* index) {
  *access = ES_ACCESS_NAME;
  *index = name->index;
  // Flags and the arguments entry are settled in the first pass. The second pass finds them in
  // place and must generate against the same facts.
  if (m_function && m_pass == 1) {
    if (name == esAtomArguments) {
      // The function reads the array its block stores at entry.
      _setNeedsActivation();
      currentCode->usesArguments = 1;
      _declareArguments();
    } else if (name == esAtomEval) {
      if (m_function->enclosing) m_function->enclosing->code->usesArguments = 1;
      _declareArguments();
    }
  }
  // Inside `with` the object may hold a property of this name, which is not known until run time.
  // Even a local therefore has to be looked up by name, and the function's variables must be
  // reachable that way.
  if (m_withDepth > 0) {
    _setNeedsActivation();
    return;
  }
  if (m_function) {
    const std::vector<ESProperty>& locals = currentCode->locals;
    for (size_t i = 0; i < locals.size(); i++) {
      if (locals[i].name != name) continue;
      // Parameters come first in locals, so a parameter's index is its position and a local's
      // index starts again at 0 behind them. With parameterCount 2, entry 1 is parameter 1 and
      // entry 3 is local 1. Inserting a parameter after a local would shift these numbers.
      bool param = (locals[i].flags & ES_PROP_PARAMETER) != 0;
      *access = param ? ES_ACCESS_PARAM : ES_ACCESS_LOCAL;
      *index = param ? U32(i) : U32(i) - U32(currentCode->parameterCount);
      return;
    }
    // A variable of an outer function has no position in this function's frame. Finding it stops
    // the search before a global slot of the same name is made, and the access stays by name.
    for (ESNode* f = m_function->enclosing; f; f = f->enclosing) {
      for (const ESProperty& p : f->code->locals) {
        if (p.name != name) continue;
        _setNeedsActivation();
        return;
      }
    }
  }
  // The position in props goes into the byte code as the operand, so entries of the global object
  // must not move once code refers to them. A name not found yet gets an undefined entry now,
  // which gives code compiled before its definition a slot to use.
  ESObject* g = m_cx->globalObject;
  size_t slot = 0;
  while (slot < g->props.size() && g->props[slot].name != name)
    slot++;
  if (slot == g->props.size()) g->props.push_back(ESProperty{name, 0, esUndefined});
  if (slot >= 0x10000) limitError(QStringLiteral("too many names (more than 65536)"));
  *access = ES_ACCESS_GLOBAL;
  *index = U32(slot);
}

// Tells whether an expression whose value is not wanted can be left out altogether. It uses a work
// list in place of recursion, so the depth of the tree costs no native stack. The body of a
// function expression is not searched, since evaluating the expression makes a closure and does
// not run the body.
bool ESCompiler::_sideEffectFree(const ESNode* root) {
  std::vector<const ESNode*> work{root};
  while (!work.empty()) {
    const ESNode* n = work.back();
    work.pop_back();
    if (!n || n->kind == ES_TK_FUNCTION) continue;
    I32 k = n->kind;
    if (k == ES_NK_ASSIGN || (k >= ES_TK_AND_ASSIGN && k <= ES_TK_MOD_ASSIGN) || k == ES_TK_INC ||
        k == ES_TK_DEC || k == ES_TK_POSTINC || k == ES_TK_POSTDEC || k == ES_TK_DELETE ||
        k == ES_TK_CALL)
      return false;
    for (const ESNode* kid : n->kid)
      work.push_back(kid);
  }
  return true;
}

// Emits the opcode for one use of an identifier; count matters for FORM_CALL alone. The first four
// columns of kAccessOps must follow the values of ES_ACCESS, since the access kind is used
// directly as the column.
void ESCompiler::_genName(ESNode* id, int form, U32 count) {
  ES_ACCESS access;
  U32 index;
  _resolveName(id->atom, &access, &index);
  int column = access;
  // In a function with an activation, parameters and locals use the last two columns: parameter
  // column 2 becomes 4 and local column 3 becomes 5. The flag may be set after earlier names were
  // already emitted, which is the reason _genFunction runs a second pass.
  if (currentCode->needsActivation && (access == ES_ACCESS_PARAM || access == ES_ACCESS_LOCAL))
    column += 2;
  m_genLine = id->line;
  U8 op = kAccessOps[form][column];
  if (form == FORM_CALL)
    _emit2(op, index, count);
  else
    _emit1(op, index);
}

// A store of the value on top of the stack into an identifier, member or index target.
void ESCompiler::_genStore(ESNode* target) {
  if (!target) syntaxError(QStringLiteral("not lsh?"));
  switch (target->kind) {
  case ES_TK_IDENT:
    _genName(target, FORM_WRITE);
    return;
  // The value to store is already on the stack, so the object, and for an index the key as well,
  // go on top of it.
  case ES_NK_MEMBER:
    _genExpression(target->kid[0], true);
    _emit1(ES_OP_PUTF, target->kid[1]->atom->index);
    return;
  case ES_NK_INDEX:
    _genExpression(target->kid[0], true);
    _genExpression(target->kid[1], true);
    _emit(ES_OP_PUTX);
    return;
  default:
    syntaxError(QStringLiteral("not lsh?"));
  }
}

// Generates plain and compound assignments. With keep set, one copy of the assigned value stays on
// the stack as the result of the expression; otherwise the stack ends as it began.
void ESCompiler::_genAssign(ESNode* n, bool keep) {
  ESNode* target = n->kid[0];
  if (n->kind == ES_NK_ASSIGN) {
    _genExpression(n->kid[1], true);
    // The store takes the value off the stack, so a wanted result has to be copied first.
    if (keep) _emit(ES_OP_DUP);
    _genStore(target);
    return;
  }
  // The callers pass either ES_NK_ASSIGN or a token from ES_TK_AND_ASSIGN to ES_TK_MOD_ASSIGN, and
  // kBinaryOps lists each of those, so the -1 of binaryOp does not reach this cast.
  U8 op = U8(binaryOp(n->kind));
  I32 tk = target ? target->kind : 0;
  if (tk == ES_TK_IDENT) {
    _genName(target, FORM_READ);
    _genExpression(n->kid[1], true);
    _emit(op);
    if (keep) _emit(ES_OP_DUP);
    _genName(target, FORM_WRITE);
    return;
  }
  if (tk != ES_NK_MEMBER && tk != ES_NK_INDEX) syntaxError(QStringLiteral("not lsh?"));
  // The member form takes operand, object and key in this order, so `a.b += 2` pushes 2, then a,
  // then "b". The object is generated once, and a call inside it runs once.
  _genExpression(n->kid[1], true);
  _genExpression(target->kid[0], true);
  if (tk == ES_NK_MEMBER)
    _emit1(ES_OP_STR, target->kid[1]->atom->index);
  else
    _genExpression(target->kid[1], true);
  m_genLine = n->line;
  // The member opcode directly follows the plain one, so the opcode numbering must keep these
  // pairs together. It leaves the new value on the stack, which is dropped when nobody wants it.
  _emit(U8(op + 1));
  if (!keep) _emit(ES_OP_DROP);
}

void ESCompiler::_genIncDec(ESNode* n, bool keep) {
  bool inc = n->kind == ES_TK_INC || n->kind == ES_TK_POSTINC;
  bool prefix = n->kind == ES_TK_INC || n->kind == ES_TK_DEC;
  ESNode* target = n->kid[0];
  I32 tk = target ? target->kind : 0;
  if (tk == ES_TK_IDENT) {
    ES_ACCESS access;
    U32 index;
    _resolveName(target->atom, &access, &index);
    // The variable is changed in place without using the stack, so a wanted result needs a
    // separate read: before the change for `i++`, after it for `++i`. Access by name has no such
    // opcode, as the 0 entries in kAccessOps show, and takes the path below.
    if (access != ES_ACCESS_NAME) {
      if (keep && !prefix) _genName(target, FORM_READ);
      _genName(target, inc ? FORM_INC : FORM_DEC);
      if (keep && prefix) _genName(target, FORM_READ);
      return;
    }
    // Here the name itself is pushed as a string and the opcode finds the variable at run time.
    // This form and the member form leave a result on the stack, hence the shared drop at the end.
    _emit1(ES_OP_STR, target->atom->index);
    _emit(prefix ? (inc ? ES_OP_PREINCX : ES_OP_PREDECX) : (inc ? ES_OP_POSTINCX : ES_OP_POSTDECX));
  } else if (tk == ES_NK_MEMBER || tk == ES_NK_INDEX) {
    _genExpression(target->kid[0], true);
    if (tk == ES_NK_MEMBER)
      _emit1(ES_OP_STR, target->kid[1]->atom->index);
    else
      _genExpression(target->kid[1], true);
    m_genLine = n->line;
    _emit(prefix ? (inc ? ES_OP_PREINCP : ES_OP_PREDECP) : (inc ? ES_OP_POSTINCP : ES_OP_POSTDECP));
  } else {
    syntaxError(QStringLiteral("not lsh?"));
  }
  if (!keep) _emit(ES_OP_DROP);
}

void ESCompiler::_genDelete(ESNode* n, bool keep) {
  ESNode* target = n->kid[0];
  I32 tk = target ? target->kind : 0;
  if (tk == ES_TK_IDENT) {
    ES_ACCESS access;
    U32 index;
    _resolveName(target->atom, &access, &index);
    // Only a name left to run time can be deleted through an opcode. One already bound to a
    // parameter, local or global slot gives the constant false, because emitted code relies on its
    // position.
    if (access == ES_ACCESS_NAME)
      _emit1(ES_OP_DELETEW, index);
    else
      _emit(ES_OP_FALSE);
  } else if (tk == ES_NK_MEMBER || tk == ES_NK_INDEX) {
    _genExpression(target->kid[0], true);
    if (tk == ES_NK_MEMBER)
      _emit1(ES_OP_STR, target->kid[1]->atom->index);
    else
      _genExpression(target->kid[1], true);
    _emit(ES_OP_DELETEX);
  } else {
    syntaxError(QStringLiteral("not lsh?"));
  }
  if (!keep) _emit(ES_OP_DROP);
}

// Arguments are pushed from left to right, then the callee or its object on top, and the operand
// count tells the opcode how many values lie below. Each form leaves one result, which is dropped
// if keep is false.
void ESCompiler::_genCall(ESNode* n, bool keep) {
  std::vector<ESNode*> args = rightList(n->kid[1]);
  for (ESNode* a : args)
    _genExpression(a, true);
  U32 count = U32(args.size());
  ESNode* callee = n->kid[0];
  m_genLine = n->line;
  switch (callee->kind) {
  case ES_NK_MEMBER:
    // A member call pushes the object and not the function, so that the opcode has what it needs
    // for `this`.
    _genExpression(callee->kid[0], true);
    _emit2(ES_OP_CALLF, callee->kid[1]->atom->index, count);
    break;
  case ES_NK_INDEX:
    _genExpression(callee->kid[0], true);
    _genExpression(callee->kid[1], true);
    _emit1(ES_OP_CALLX, count);
    break;
  case ES_TK_IDENT:
    _genName(callee, FORM_CALL, count);
    break;
  default:
    // Any other callee: its value, called with the global object as `this`.
    _genExpression(callee, true);
    _emit1(ES_OP_CALLV, count);
    break;
  }
  if (!keep) _emit(ES_OP_DROP);
}

void ESCompiler::_genNew(ESNode* n, bool keep) {
  ESNode* e = n->kid[0];
  // `new F(a, b)` arrives as a NEW node around a CALL node. The call is taken apart here and must
  // not go through _genCall, which would run F as an ordinary function. `new F` has no such node
  // and uses the opcode without a count.
  if (e && e->kind == ES_TK_CALL) {
    std::vector<ESNode*> args = rightList(e->kid[1]);
    for (ESNode* a : args)
      _genExpression(a, true);
    _genExpression(e->kid[0], true);
    m_genLine = n->line;
    _emit1(ES_OP_NEWA, U32(args.size()));
  } else {
    _genExpression(e, true);
    m_genLine = n->line;
    _emit(ES_OP_NEW);
  }
  if (!keep) _emit(ES_OP_DROP);
}

// Leaves exactly one value on the stack when keep is true and none when it is false. Cases that
// pass keep on to another method return at once; the others leave a value and reach the drop at
// the end.
void ESCompiler::_genExpression(ESNode* n, bool keep) {
  // A missing expression counts as free of side effects, so an empty `for` clause emits nothing
  // here, while a missing operand whose value is wanted becomes undefined.
  if (!keep && _sideEffectFree(n)) return;
  if (!n) {
    _emit(ES_OP_UNDEFINED);
    return;
  }
  _enter();
  // The destructor pairs _leave with the _enter above on each early return and also when a syntax
  // error is thrown further down.
  struct LEAVE {
    ESCompiler* c;
    ~LEAVE() { c->_leave(); }
  } leave{this};
  _enterGen(n);
  I32 k = n->kind;
  int bin = binaryOp(k);
  // Compound assignments are in the operator table as well, so their token range is excluded here
  // and handled in the switch. The range test needs these token codes to stay contiguous.
  if (bin >= 0 && !(k >= ES_TK_AND_ASSIGN && k <= ES_TK_MOD_ASSIGN)) {
    _genExpression(n->kid[0], true);
    _genExpression(n->kid[1], true);
    m_genLine = n->line;
    _emit(U8(bin));
  } else if (k == '>' || k == ES_TK_GE) {
    // `a > b` is generated as `b < a` and `a >= b` as `b <= a`, by pushing the operands in the
    // opposite order. No opcodes of their own are needed.
    _genExpression(n->kid[1], true);
    _genExpression(n->kid[0], true);
    m_genLine = n->line;
    _emit(k == '>' ? ES_OP_LT : ES_OP_LE);
  } else {
    switch (k) {
    case ES_TK_NUMBER: {
      // The node holds an index into the function's number pool and not the number itself.
      U32 index = U32(n->number);
      double v = currentCode->numbers[index];
      static const U8 kSmall[] = {ES_OP_NUM_0, ES_OP_NUM_1, ES_OP_NUM_2, ES_OP_NUM_3, ES_OP_NUM_4};
      if (v == -1)
        _emit(ES_OP_NUM_M1);
      else if (v >= 0 && v <= 4 && v == double(int(v)))
        _emit(kSmall[int(v)]);
      else
        _emit1(ES_OP_NUM, index);
      break;
    }
    case ES_TK_STRING:
      _emit1(ES_OP_STR, n->atom->index);
      break;
    case ES_TK_THIS:
      _emit(ES_OP_THIS);
      break;
    case ES_TK_TRUE:
      _emit(ES_OP_TRUE);
      break;
    case ES_TK_FALSE:
      _emit(ES_OP_FALSE);
      break;
    case ES_TK_NULL:
      _emit(ES_OP_NULL);
      break;
    case ES_TK_ELISION:
      _emit(ES_OP_UNDEFINED);
      break;
    case ES_TK_IDENT:
      _genName(n, FORM_READ);
      break;
    case ES_NK_MEMBER:
      _genExpression(n->kid[0], true);
      _emit1(ES_OP_GETF, n->kid[1]->atom->index);
      break;
    case ES_NK_INDEX:
      _genExpression(n->kid[0], true);
      _genExpression(n->kid[1], true);
      _emit(ES_OP_GETX);
      break;
    case '!':
    case '~':
    case ES_TK_NEG:
    case ES_TK_POS:
      _genExpression(n->kid[0], true);
      _emit(k == '!'         ? ES_OP_LOGNOT
            : k == '~'       ? ES_OP_BITNOT
            : k == ES_TK_NEG ? ES_OP_NEG
                             : ES_OP_POS);
      break;
    case ES_NK_COMMA:
      // The left side runs for its effects alone and the right side takes over keep, so the drop
      // at the end must be skipped.
      _genExpression(n->kid[0], false);
      _genExpression(n->kid[1], keep);
      return;
    case ES_TK_OROR:
    case ES_TK_ANDAND: {
      _genExpression(n->kid[0], true);
      // When the left value decides the result, the jump passes over the right side and the left
      // value stays as the result. Otherwise the right side supplies it, so both paths meet with
      // one value on the stack.
      U32 j = currentCode->emitForwardJump(k == ES_TK_ANDAND ? ES_OP_LOGAND : ES_OP_LOGOR, n->line);
      _genExpression(n->kid[1], true);
      currentCode->patch(j, _here());
      break;
    }
    case ES_NK_COND: {
      _genExpression(n->kid[0], true);
      U32 jf = currentCode->emitForwardJump(ES_OP_JF, n->line);
      _genExpression(n->kid[1], true);
      // Without this jump the first branch would run on into the second and leave two values.
      U32 j = currentCode->emitForwardJump(ES_OP_J, n->line);
      currentCode->patch(jf, _here());
      _genExpression(n->kid[2], true);
      currentCode->patch(j, _here());
      break;
    }
    case ES_TK_TYPEOF:
      _genExpression(n->kid[0], true);
      _emit(ES_OP_TYPEOF);
      break;
    case ES_TK_VOID:
      if (_sideEffectFree(n->kid[0])) {
        _emit(ES_OP_UNDEFINED);
      } else {
        _genExpression(n->kid[0], true);
        _emit(ES_OP_VOID);
      }
      break;
    case ES_TK_DELETE:
      _genDelete(n, keep);
      return;
    case ES_NK_ASSIGN:
      _genAssign(n, keep);
      return;
    case ES_TK_INC:
    case ES_TK_DEC:
    case ES_TK_POSTINC:
    case ES_TK_POSTDEC:
      _genIncDec(n, keep);
      return;
    case ES_TK_CALL:
      _genCall(n, keep);
      return;
    case ES_TK_NEW:
      _genNew(n, keep);
      return;
    case ES_TK_FUNCTION:
      _emit1(ES_OP_CLOSURE, U32(n->functionIndex));
      break;
    case ES_TK_ARRAYINIT: {
      // An empty literal has a null chain and yields an array of 0 items.
      std::vector<ESNode*> items = leftChain(n->kid[0], ES_NK_COMMA);
      for (ESNode* item : items)
        _genExpression(item, true);
      m_genLine = n->line;
      _emit1(ES_OP_MKARRAY, U32(items.size()));
      break;
    }
    case ES_TK_OBJECTINIT: {
      _emit(ES_OP_NEWOBJ);
      std::vector<ESNode*> fields;
      // The fields are linked from last to first, so they are reversed to run in source order; of
      // two fields with the same name, the later one is then set last. Each ES_OP_INITF takes its
      // value and leaves the object for the next field.
      for (ESNode* f = n->kid[0]; f; f = f->kid[0])
        fields.push_back(f);
      std::reverse(fields.begin(), fields.end());
      for (ESNode* f : fields) {
        _genExpression(f->kid[1], true);
        m_genLine = f->line;
        _emit1(ES_OP_INITF, f->atom->index);
      }
      break;
    }
    default:
      if (k >= ES_TK_AND_ASSIGN && k <= ES_TK_MOD_ASSIGN) {
        _genAssign(n, keep);
        return;
      }
      syntaxError(QStringLiteral("not lsh?"));
    }
  }
  if (!keep) _emit(ES_OP_DROP);
}

void ESCompiler::_genSequence(ESNode* n, bool keepLast) {
  // The chain is flattened, so a long run of statements does not add a nesting level per statement
  // and hit the limit in _enter. Only the last item may leave a value; an empty sequence passes
  // null on, which gives undefined if a value is wanted.
  std::vector<ESNode*> items = leftChain(n, ES_NK_SEQUENCE);
  for (size_t i = 0; i + 1 < items.size(); i++)
    _genStatement(items[i], false);
  ESNode* last = items.empty() ? nullptr : items.back();
  _genStatement(last, keepLast);
}

// Finds the statement that a `break` or `continue` refers to and adds a jump to that statement's
// chain. The destination is not known yet; it is patched when the target statement has been
// generated.
void ESCompiler::_genJumpOut(ESNode* n) {
  bool isBreak = n->kind == ES_TK_BREAK;
  int target = -1;
  if (!n->atom) {
    // The search runs from the innermost statement outwards. A `switch` stops a `break` but not a
    // `continue`, which goes on to the loop around it.
    for (int i = int(m_statements.size()) - 1; i >= 0 && target < 0; i--) {
      I32 k = m_statements[size_t(i)]->kind;
      if (isLoop(k) || (isBreak && k == ES_TK_SWITCH)) target = i;
    }
    if (target < 0) {
      if (isBreak) syntaxError(QStringLiteral("'break' not in a 'for' or 'while' loop"));
      return;
    }
  } else {
    int label = -1;
    for (int i = int(m_statements.size()) - 1; i >= 0 && label < 0; i--) {
      const ESNode* s = m_statements[size_t(i)];
      if (s->kind == ES_TK_LABEL && s->atom == n->atom) label = i;
    }
    if (label < 0) syntaxError(QStringLiteral("can't find label ") + n->atom->text);
    // The marked statement: the first inside the label that is not itself a label.
    for (size_t i = size_t(label); i < m_statements.size() && target < 0; i++) {
      if (m_statements[i]->kind != ES_TK_LABEL) target = int(i);
    }
    if (target < 0) syntaxError(QStringLiteral("can't find label ") + n->atom->text);
    if (!isBreak && !isLoop(m_statements[size_t(target)]->kind))
      syntaxError(QStringLiteral("labeled 'continue' doesn't mark a loop"));
  }
  // One ENDWITH for every `with` that the jump leaves.
  int withs = 0;
  // m_withAt holds positions in m_statements. With the target loop at 1, a `with` at 3 lies inside
  // it and is closed, while one at 0 surrounds the loop and stays open. The opcodes must come
  // before the jump, as the normal ES_OP_ENDWITH is passed over.
  for (int at : m_withAt)
    withs += at >= target ? 1 : 0;
  m_genLine = n->line;
  for (int i = 0; i < withs; i++)
    _emit(ES_OP_ENDWITH);
  ESNode* s = m_statements[size_t(target)];
  currentCode->emitChainJump(ES_OP_J, isBreak ? &s->breakChain : &s->continueChain, n->line);
}

void ESCompiler::_genLoop(ESNode* n) {
  switch (n->kind) {
  case ES_TK_WHILE: {
    U32 top = _here();
    _genExpression(n->kid[0], true);
    currentCode->emitChainJump(ES_OP_JF, &n->breakChain, n->line);
    _genStatement(n->kid[1], false);
    m_genLine = n->line;
    _emit1(ES_OP_J, top);
    // The condition stands at the top, so `continue` returns there; the exit jump of the condition
    // shares breakChain with `break`.
    currentCode->patch(n->continueChain, top);
    break;
  }
  case ES_TK_DO: {
    U32 top = _here();
    _genStatement(n->kid[0], false);
    // `continue` must still test the condition, so its target is this point behind the body and
    // not the top of the loop.
    U32 condAt = _here();
    _genExpression(n->kid[1], true);
    m_genLine = n->line;
    _emit1(ES_OP_JT, top);
    currentCode->patch(n->continueChain, condAt);
    break;
  }
  case ES_TK_FOR: {
    if (n->kid[0] && n->kid[0]->kind == ES_TK_VAR)
      _genStatement(n->kid[0], false);
    else
      _genExpression(n->kid[0], false);
    // Step and test are placed behind the body and the loop is entered at the test. Each further
    // round then needs just the one conditional jump at the bottom, and `continue` lands on the
    // step.
    U32 toTest = currentCode->emitForwardJump(ES_OP_J, n->line);
    U32 body = _here();
    _genStatement(n->kid[3], false);
    U32 cont = _here();
    _genExpression(n->kid[2], false);
    currentCode->patch(toTest, _here());
    ESNode* cond = n->kid[1];
    // A `<` condition, as in `i < n`, is merged with its jump into one opcode. Other conditions
    // leave a value for ES_OP_JT, and a missing one loops without a test.
    if (cond && cond->kind == '<') {
      _genExpression(cond->kid[0], true);
      _genExpression(cond->kid[1], true);
      m_genLine = n->line;
      _emit1(ES_OP_JLT, body);
    } else if (cond) {
      _genExpression(cond, true);
      m_genLine = n->line;
      _emit1(ES_OP_JT, body);
    } else {
      _emit1(ES_OP_J, body);
    }
    currentCode->patch(n->continueChain, cont);
    break;
  }
  default:
    _genForIn(n);
    break;
  }
}

void ESCompiler::_genForIn(ESNode* n) {
  // The state of the enumeration lives in a hidden variable and not on the stack. A `break`,
  // `continue` or `return` in the body therefore has nothing to clean up, and nested loops use a
  // variable each.
  ESNode* hidden = _node(ES_TK_IDENT);
  hidden->line = n->line;
  hidden->atom = _nameAtom(ESAtom::Intern(QStringLiteral("CG%1").arg(ES_NextHiddenName())));
  _declare(hidden->atom, ES_PROP_DONTENUM | ES_PROP_DONTDELETE, false);
  ESNode* var = n->kid[0];
  if (var && var->kind == ES_TK_VAR) {
    // The first declarator is the loop variable. In `for (var i = 0 in o)` the initial value is
    // assigned once, before o is evaluated, and then the bare identifier is used as the target.
    ESNode* decl = var->kid[0]->kid[0];
    if (decl->kind == ES_NK_ASSIGN) {
      _genExpression(decl, false);
      decl = decl->kid[0];
    }
    var = decl;
  }
  _genExpression(n->kid[1], true);
  m_genLine = n->line;
  _emit(ES_OP_ENUM);
  _genName(hidden, FORM_WRITE);
  U32 toTest = currentCode->emitForwardJump(ES_OP_J, n->line);
  U32 body = _here();
  // The body is entered from ES_OP_NEXT alone, since the loop starts with a jump to the test. The
  // store takes the name which that opcode leaves on the stack.
  _genStore(var);
  _genStatement(n->kid[3], false);
  U32 test = _here();
  currentCode->patch(toTest, test);
  _genName(hidden, FORM_READ);
  _emit1(ES_OP_NEXT, body);
  currentCode->patch(n->continueChain, test);
}

// Generates all case tests first and then all bodies in source order, so that a body without
// `break` falls through to the next. The switch value stays on the stack during the tests and is
// gone before a body starts.
void ESCompiler::_genSwitch(ESNode* n) {
  _genExpression(n->kid[0], true);
  std::vector<ESNode*> clauses;
  for (ESNode* c = n->kid[2]; c; c = c->kid[0])
    clauses.push_back(c);
  std::reverse(clauses.begin(), clauses.end());
  for (ESNode* c : clauses) {
    if (c->kind != ES_TK_CASE) continue;
    m_genLine = c->line;
    _emit(ES_OP_DUP);
    _genExpression(c->kid[1], true);
    _emit(ES_OP_IDENTITY);
    // Until its body is generated, a clause borrows its own breakChain for the jump from test to
    // body. A match also drops the switch value; without one it stays for the next test, and the
    // drop below removes it after the last.
    currentCode->emitChainJump(ES_OP_JT_DROP, &c->breakChain, c->line);
  }
  m_genLine = n->line;
  _emit(ES_OP_DROP);
  U32 toEnd = kESChainEnd;
  // With no match, control goes to the default clause wherever it stands among the others, or past
  // all bodies if there is none.
  if (n->kid[1])
    currentCode->emitChainJump(ES_OP_J, &n->kid[1]->breakChain, n->line);
  else
    toEnd = currentCode->emitForwardJump(ES_OP_J, n->line);
  for (ESNode* c : clauses) {
    currentCode->patch(c->breakChain, _here());
    // Clauses do not pass through _genStatement, which clears the chains of other nodes. Without
    // this reset a second pass would start on the jumps of the first.
    c->breakChain = kESChainEnd;
    _genSequence(c->kid[2], false);
  }
  currentCode->patch(toEnd, _here());
}

// Generates one statement. With keep set it leaves one value, the one the program returns: that of
// an expression, or undefined for statements that have none.
void ESCompiler::_genStatement(ESNode* n, bool keep) {
  if (!n) {
    if (keep) _emit(ES_OP_UNDEFINED);
    return;
  }
  _enter();
  struct LEAVE {
    ESCompiler* c;
    ~LEAVE() {
      c->_leave();
      c->m_statements.pop_back();
    }
  } leave{this};
  // The same nodes are generated again in the second pass, so chains from the first have to be
  // emptied on entry.
  n->breakChain = n->continueChain = kESChainEnd;
  m_statements.push_back(n);
  _enterGen(n);
  bool valueMade = false;
  switch (n->kind) {
  case ES_NK_SEQUENCE:
    _genSequence(n, keep);
    valueMade = true;
    break;
  case ES_TK_VAR:
    for (ESNode* d : rightList(n->kid[0])) {
      if (d->kind == ES_NK_ASSIGN) _genExpression(d, false);
    }
    break;
  case ES_TK_IF: {
    _genExpression(n->kid[0], true);
    U32 jf = currentCode->emitForwardJump(ES_OP_JF, n->line);
    _genStatement(n->kid[1], false);
    if (n->kid[2]) {
      U32 j = currentCode->emitForwardJump(ES_OP_J, n->line);
      currentCode->patch(jf, _here());
      _genStatement(n->kid[2], false);
      currentCode->patch(j, _here());
    } else {
      currentCode->patch(jf, _here());
    }
    break;
  }
  case ES_TK_WHILE:
  case ES_TK_DO:
  case ES_TK_FOR:
  case ES_TK_FORIN:
    _genLoop(n);
    break;
  case ES_TK_BREAK:
  case ES_TK_CONTINUE:
    _genJumpOut(n);
    break;
  case ES_TK_WITH: {
    _genExpression(n->kid[0], true);
    m_genLine = n->line;
    _emit(ES_OP_WITH);
    // The depth is raised after the object expression, whose names still resolve outside the
    // `with`.
    m_withDepth++;
    m_withAt.push_back(int(m_statements.size()) - 1);
    _genStatement(n->kid[1], false);
    m_withAt.pop_back();
    m_withDepth--;
    m_genLine = n->line;
    _emit(ES_OP_ENDWITH);
    break;
  }
  case ES_TK_RETURN:
    if (n->kid[0]) {
      _genExpression(n->kid[0], true);
      m_genLine = n->line;
      _emit(ES_OP_RET);
    } else {
      _emit(ES_OP_RETU);
    }
    break;
  case ES_TK_LABEL:
    _genStatement(n->kid[0], false);
    break;
  case ES_TK_SWITCH:
    _genSwitch(n);
    break;
  default:
    _genExpression(n, keep);
    valueMade = true;
    break;
  }
  // The breaks land here, before the undefined is pushed, so a statement left by `break` also ends
  // with its value.
  currentCode->patch(n->breakChain, _here());
  if (keep && !valueMade) _emit(ES_OP_UNDEFINED);
}

// Generates a function once and, if the first pass found a need for an activation or the arguments
// array, again from the start. A local read as ES_OP_GETL before the need was known must become
// ES_OP_GETLM. Resetting length discards the code but keeps the collected locals and flags.
void ESCompiler::_genFunction(ESNode* fn) {
  m_function = fn;
  currentCode = fn->code;
  m_pass = 1;
  m_withDepth = 0;
  I32 endLine = m_line;
  _genStatement(fn->kid[0], false);
  m_genLine = endLine;
  _emit(ES_OP_RETU);
  ESCode* c = currentCode;
  if (c->needsActivation || c->usesArguments) {
    c->length = 0;
    m_pass = 2;
    if (c->usesArguments) {
      _declareArguments();
      ESNode id;
      id.atom = esAtomArguments;
      id.line = fn->line;
      // The store has to be the first instruction, ahead of code that may read the array. It is
      // left out of the first pass, where it is not yet known whether it is needed.
      _genName(&id, FORM_WRITE);
    }
    _genStatement(fn->kid[0], false);
    m_genLine = endLine;
    _emit(ES_OP_RETU);
  }
  m_pass = 1;
}

void ESCompiler::_genQueue() {
  std::vector<ESNode*>& queue = ES_FunctionQueue();
  for (size_t i = 0; i < queue.size(); i++)
    _genFunction(queue[i]);
  queue.clear();
}

namespace {

const char esCodeTooLong[] = "code too long (more than 65535 bytes in one function)";

} // namespace

ESCode* ESCompiler::compileProgram() {
  try {
    // Too much code is noticed deep inside the emitter; here it becomes a script error that also
    // marks a limit. Nothing is returned after the catch, so limitError must not return.
    return _compileProgram();
  } catch (const ESCodeTooLong&) {
    limitError(QLatin1String(esCodeTooLong));
  }
}

ESCode* ESCompiler::_compileProgram() {
  std::unique_ptr<ESCode> program(new ESCode);
  m_function = nullptr;
  currentCode = program.get();
  ESNode* root = _parseProgram(ES_TK_EOF);
  _genQueue();
  // _genQueue leaves m_function and currentCode set to the last function it generated, so both are
  // put back before the top-level code. A null m_function lets top-level names resolve to global
  // slots.
  m_function = nullptr;
  currentCode = program.get();
  m_pass = 1;
  m_withDepth = 0;
  _genStatement(root, true);
  m_genLine = m_line;
  _emit(ES_OP_RET);
  return program.release();
}

ESObject* ESCompiler::compileFunction(const QString& params, const QString& body) {
  try {
    return _compileFunction(params, body);
  } catch (const ESCodeTooLong&) {
    limitError(QLatin1String(esCodeTooLong));
  }
}

ESObject* ESCompiler::_compileFunction(const QString& params, const QString& body) {
  // The compiler's current code is put back at the end, because the new code then belongs to the
  // function object. Until release, the unique_ptr frees it if parsing throws.
  ESCode* saved = currentCode;
  std::unique_ptr<ESCode> code(new ESCode);
  ESNode* fn = _node(ES_TK_FUNCTION);
  fn->code = code.get();
  m_function = fn;
  currentCode = code.get();
  setSource(params);
  for (I32 t = peek(); t != ES_TK_EOF; t = peek()) {
    // The atom index is read from m_tokenValue before the next peek, which may overwrite it. "a,
    // b" declares two parameters and an empty text none; "a b" leaves the loop and fails at the
    // expect below.
    expect(ES_TK_IDENT);
    _declare(ESAtom::byIndex(U32(m_tokenValue)), ES_PROP_PARAMETER | ES_PROP_DONTDELETE, true);
    if (peek() != ',') break;
    next();
  }
  expect(ES_TK_EOF);
  setSource(body);
  // This has to follow setSource, which resets the depth to 0.
  m_functionDepth = 1;
  ESNode* decls = nullptr;
  ESNode* stmts = _parseStatementList(ES_TK_EOF, &decls);
  expect(ES_TK_EOF);
  // The declarations are the first part of the sequence, so their code comes before that of the
  // statements.
  fn->kid[0] = ES_ChainDepth(_node(ES_NK_SEQUENCE, decls, stmts));
  // Functions nested in the text, then this one, always in two passes.
  _genQueue();
  code->needsActivation = code->needsActivation ? 1 : 0;
  _genFunction(fn);
  if (!code->needsActivation && !code->usesArguments) {
    code->length = 0;
    m_pass = 2;
    _genStatement(fn->kid[0], false);
    m_genLine = m_line;
    _emit(ES_OP_RETU);
    m_pass = 1;
  }
  m_function = nullptr;
  currentCode = saved;
  ESObject* f = m_cx->newFunction(code.release(), m_cx->scopeChain);
  f->primitiveValue = ESValue::fromText(QStringLiteral("anonymous"));
  return f;
}
