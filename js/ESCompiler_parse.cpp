// The compiler's recursive-descent parser: statements and expressions into a syntax tree,
// with the declarations of names and the queue of functions waiting for generation.
#include "ESCompiler.h"
#include "ESCompiler_priv.h"
#include "ESContext.h"
#include "ESNative.h"

namespace {

U32 g_hiddenNames = 0; // the "CG%1" counter, process-wide and never reset

// Counts one level of parser recursion while it lives.
struct NEST {
  explicit NEST(ESCompiler* c, int* depth) : m_depth(depth) {
    if (++*depth > kESMaxNesting) c->syntaxError(QStringLiteral("nesting too deep"));
  }
  ~NEST() { --*m_depth; }
  int* m_depth; // the compiler's nesting counter
};

// Infix levels, loosest first.
const I32 kInfixLevels[][4] = {
    {'|'},
    {'^'},
    {'&'},
    {ES_TK_EQ, ES_TK_NE},
    {'<', '>', ES_TK_LE, ES_TK_GE},
    {ES_TK_SHL, ES_TK_SHR, ES_TK_USHR},
    {'+', '-'},
    {'*', '/', '%'},
};
constexpr int kInfixLevelCount = int(sizeof(kInfixLevels) / sizeof(kInfixLevels[0]));

bool isAssignOp(I32 t) {
  return t == '=' || (t >= ES_TK_AND_ASSIGN && t <= ES_TK_MOD_ASSIGN);
}

} // namespace

// The queue holds plain pointers to nodes that the compiler's m_nodes owns, so entries must be
// used or cleared before those nodes go.
std::vector<ESNode*>& ES_FunctionQueue() {
  static std::vector<ESNode*> queue;
  return queue;
}

U32 ES_NextHiddenName() {
  return g_hiddenNames++;
}

void ESCompiler::clearQueue() {
  ES_FunctionQueue().clear();
}

// m_nodes owns the node; the links between nodes are plain pointers. The depth is one more than
// that of the deepest child, so children of depth 2 and 5 give 6. NEST cannot see this growth in
// loops: _parseInfix reads a + b + c without deeper recursion, yet each operator puts the tree one
// level deeper, and the test below bounds it. List builders pass the node on to ES_ChainDepth,
// which takes the extra level off again.
ESNode* ESCompiler::_node(I32 kind, ESNode* k0, ESNode* k1, ESNode* k2, ESNode* k3) {
  m_nodes.push_back(std::make_unique<ESNode>());
  ESNode* n = m_nodes.back().get();
  n->kind = kind;
  n->line = m_line;
  n->kid[0] = k0;
  n->kid[1] = k1;
  n->kid[2] = k2;
  n->kid[3] = k3;
  for (ESNode* k : n->kid) {
    if (k && k->depth + 1 > n->depth) n->depth = k->depth + 1;
  }
  if (n->depth > kESMaxNesting) syntaxError(QStringLiteral("nesting too deep"));
  return n;
}

ESAtom* ESCompiler::_nameAtom(ESAtom* atom) {
  if (atom->index >= 0x10000) limitError(QStringLiteral("too many names (more than 65536)"));
  return atom;
}

// Outside a function the name becomes a property of the global object, and one already there keeps
// its value and flags. Inside, it gets an entry in the current code's table. With hide false, as
// for var, an existing entry is reused, so var a in a function with parameter a means the
// parameter. With hide true, as for parameters and function names, the new entry takes the name
// over.
void ESCompiler::_declare(ESAtom* name, U64 flags, bool hide) {
  if (!m_function) {
    ESObject* g = m_cx->globalObject;
    if (!g->findOwn(name)) ESClass::appendProperty(g, name, flags, esUndefined);
    return;
  }
  ESCode* c = currentCode;
  bool found = false;
  for (ESProperty& p : c->locals) {
    if (p.name != name) continue;
    if (!hide) return;
    found = true;
    // The old entry is renamed, not removed, so the entries after it keep their positions and the
    // counts stay right. In function f(a, a) the first a becomes a CG name and the second is found
    // by name.
    p.name = ESAtom::Intern(QStringLiteral("CG%1").arg(ES_NextHiddenName()));
  }
  (void)found;
  c->locals.push_back(ESProperty{name, flags, esUndefined});
  if (flags & ES_PROP_PARAMETER) {
    // Parameters precede the locals in the table.
    c->locals.insert(c->locals.begin() + c->parameterCount, c->locals.back());
    // The copy at the end goes once the entry stands behind the earlier parameters: with one
    // parameter, [a, x] and a new b pass through [a, x, b] and [a, b, x, b] to [a, b, x].
    c->locals.pop_back();
    c->parameterCount++;
  } else {
    c->localCount++;
  }
}

// program: statement-list end
ESNode* ESCompiler::_parseProgram(I32 endToken) {
  // Function assignments go in the first child and the other statements in the second, so a
  // function can be called above its declaration.
  ESNode* decls = nullptr;
  ESNode* stmts = _parseStatementList(endToken, &decls);
  return ES_ChainDepth(_node(ES_NK_SEQUENCE, decls, stmts));
}

// statement-list: { function-declaration | statement }
ESNode* ESCompiler::_parseStatementList(I32 endToken, ESNode** declarations) {
  ESNode* stmts = nullptr;
  for (;;) {
    I32 t = peek();
    if (t == endToken || t == ES_TK_EOF) break;
    if (t == ES_TK_FUNCTION) {
      // A declaration turns into an assignment of the function to its name, collected apart so
      // that the caller can put it ahead of the statements.
      ESNode* fn = _parseFunction(true);
      ESNode* id = _node(ES_TK_IDENT);
      id->atom = fn->atom;
      ESNode* assign = _node(ES_NK_ASSIGN, id, fn);
      *declarations = ES_ChainDepth(_node(ES_NK_SEQUENCE, *declarations, assign));
      continue;
    }
    ESNode* s = _parseStatement();
    stmts = ES_ChainDepth(_node(ES_NK_SEQUENCE, stmts, s));
  }
  return stmts;
}

// block: '{' statement-list '}'
ESNode* ESCompiler::_parseBlock() {
  expect('{');
  ESNode* decls = nullptr;
  ESNode* stmts = _parseStatementList('}', &decls);
  expect('}');
  return decls ? ES_ChainDepth(_node(ES_NK_SEQUENCE, decls, stmts)) : stmts;
}

// end-of-statement: ';' | before '}' or the end | after a line break
void ESCompiler::_endStatement() {
  // peek comes first because m_newlineBefore speaks of the token it looks at. a = 1 b = 2 on one
  // line ends in the expect below, while a line break between the two lets both through.
  I32 t = peek();
  if (t == ';') {
    next();
    return;
  }
  if (t == '}' || t == ES_TK_EOF || m_newlineBefore) return;
  expect(';');
}

// Looks through the raw source behind the identifier just peeked, before that token is taken.
// Tabs, vertical tabs, form feeds and spaces are skipped, but a line break is not, so the colon
// must be on the label's line.
bool ESCompiler::_labelFollows() const {
  for (I32 i = m_pos; i < m_length; i++) {
    ushort u = m_source[i].unicode();
    if (u == 9 || u == 11 || u == 12 || u == 32) continue;
    return u == ':';
  }
  return false;
}

// statement: ';' | block | while | for | break | continue | with | return | var | if
//            | switch | do | label ':' statement | expression end-of-statement
ESNode* ESCompiler::_parseStatement() {
  NEST nest(this, &m_nesting);
  I32 t = peek();
  switch (t) {
  case ';':
    next();
    return nullptr;
  case '{':
    return _parseBlock();
  case ES_TK_WHILE: {
    next();
    expect('(');
    ESNode* cond = _parseExpression();
    expect(')');
    return _node(ES_TK_WHILE, cond, _parseStatement());
  }
  case ES_TK_FOR:
    return _parseFor();
  case ES_TK_BREAK:
  case ES_TK_CONTINUE: {
    next();
    ESNode* n = _node(t);
    if (peek() == ES_TK_IDENT) {
      next();
      n->atom = ESAtom::byIndex(U32(m_tokenValue));
    }
    _endStatement();
    return n;
  }
  case ES_TK_WITH: {
    next();
    expect('(');
    ESNode* obj = _parseExpression();
    expect(')');
    return _node(ES_TK_WITH, obj, _parseStatement());
  }
  case ES_TK_RETURN: {
    next();
    if (m_functionDepth <= 0)
      syntaxError(tokenName(ES_TK_RETURN) + QStringLiteral(" not in a function"));
    I32 n = peek();
    ESNode* value = nullptr;
    // A line break after return ends the statement: a value on the next line is read as a
    // statement of its own.
    if (n != ';' && n != '}' && !m_newlineBefore) value = _parseExpression();
    _endStatement();
    return _node(ES_TK_RETURN, value);
  }
  case ES_TK_VAR: {
    next();
    ESNode* list = _parseVarList();
    _endStatement();
    return list;
  }
  case ES_TK_IF: {
    next();
    expect('(');
    ESNode* cond = _parseExpression();
    expect(')');
    ESNode* then = _parseStatement();
    ESNode* otherwise = nullptr;
    // The innermost if looks for its else first, so in if (a) if (b) x; else y; the else goes to
    // if (b).
    if (peek() == ES_TK_ELSE) {
      next();
      otherwise = _parseStatement();
    }
    return _node(ES_TK_IF, cond, then, otherwise);
  }
  case ES_TK_SWITCH:
    return _parseSwitch();
  case ES_TK_DO: {
    next();
    ESNode* body = _parseBlock();
    expect(ES_TK_WHILE);
    expect('(');
    ESNode* cond = _parseExpression();
    expect(')');
    return _node(ES_TK_DO, body, cond);
  }
  case ES_TK_IDENT:
    if (_labelFollows()) {
      next();
      ESAtom* label = ESAtom::byIndex(U32(m_tokenValue));
      expect(':');
      ESNode* n = _node(ES_TK_LABEL, _parseStatement());
      n->atom = label;
      return n;
    }
    break;
  default:
    break;
  }
  ESNode* e = _parseExpression();
  _endStatement();
  return e;
}

// var-list: name ['=' assignment] { ',' name ['=' assignment] }
ESNode* ESCompiler::_parseVarList() {
  std::vector<ESNode*> decls;
  for (;;) {
    expect(ES_TK_IDENT);
    ESNode* id = _node(ES_TK_IDENT);
    id->atom = ESAtom::byIndex(U32(m_tokenValue));
    _declare(id->atom, ES_PROP_DONTENUM | ES_PROP_DONTDELETE, false);
    if (peek() == '=') {
      next();
      id = _node(ES_NK_ASSIGN, id, _parseAssignment());
    }
    decls.push_back(id);
    if (peek() != ',') break;
    next();
  }
  // Linked from the back so that the first declaration is at the head: var a, b = 2 gives COMMA(a,
  // COMMA(b = 2, null)). The for-in check in _parseFor relies on this shape.
  ESNode* list = nullptr;
  for (size_t i = decls.size(); i-- > 0;)
    list = ES_ChainDepth(_node(ES_NK_COMMA, decls[i], list));
  return _node(ES_TK_VAR, list);
}

// for: 'for' '(' [var-list | expression] ( 'in' expression | ';' [expression] ';' [expression] )
//      ')' statement
ESNode* ESCompiler::_parseFor() {
  next();
  expect('(');
  ESNode* init = nullptr;
  if (peek() == ES_TK_VAR) {
    next();
    init = _parseVarList();
  } else if (peek() != ';' && peek() != ')') {
    init = _parseExpression();
  }
  // The infix table has no 'in' operator, so the expression above stops in front of it and the two
  // forms of for can be told apart here.
  if (peek() == ES_TK_IN) {
    next();
    // The first link's second child holds the rest of the list, so it is null when just one
    // variable was declared.
    if (init && init->kind == ES_TK_VAR && init->kid[0]->kid[1])
      syntaxError(QStringLiteral("too many variables in for-in expression"));
    ESNode* obj = _parseExpression();
    expect(')');
    return _node(ES_TK_FORIN, init, obj, nullptr, _parseStatement());
  }
  expect(';');
  ESNode* cond = peek() == ';' ? nullptr : _parseExpression();
  expect(';');
  ESNode* update = peek() == ')' ? nullptr : _parseExpression();
  expect(')');
  return _node(ES_TK_FOR, init, cond, update, _parseStatement());
}

// switch: 'switch' '(' expression ')' '{' { ('case' expression | 'default') ':' statements } '}'
ESNode* ESCompiler::_parseSwitch() {
  next();
  expect('(');
  ESNode* disc = _parseExpression();
  expect(')');
  expect('{');
  // Clauses are linked backwards: the first child of each is the clause before it, the second its
  // value, the third its statements. The switch node thus gets the last clause, with the first at
  // the far end.
  ESNode* last = nullptr;
  ESNode* dflt = nullptr;
  for (;;) {
    I32 t = next();
    if (t == '}') break;
    ESNode* clause;
    if (t == ES_TK_CASE) {
      ESNode* value = _parseExpression();
      expect(':');
      clause = _node(ES_TK_CASE, last, value);
    } else if (t == ES_TK_DEFAULT) {
      if (dflt) syntaxError(QStringLiteral("default case already defined"));
      expect(':');
      clause = dflt = _node(ES_TK_DEFAULT, last);
    } else {
      syntaxError(QStringLiteral("expected 'case' or 'default' but found '") + tokenName(t) +
                  QStringLiteral("'"));
    }
    ESNode* stmts = nullptr;
    // Statements are read one by one, not by _parseStatementList, so a function among them is
    // parsed as an expression and stays in its place.
    for (I32 p = peek(); p != ES_TK_CASE && p != ES_TK_DEFAULT && p != '}' && p != ES_TK_EOF;
         p = peek())
      stmts = ES_ChainDepth(_node(ES_NK_SEQUENCE, stmts, _parseStatement()));
    clause->kid[2] = stmts;
    last = ES_ChainDepth(clause);
  }
  ESNode* n = _node(ES_TK_SWITCH, disc, nullptr, last);
  n->kid[1] = dflt; // the default clause is also in the chain of clauses
  return n;
}

// expression: assignment { ',' assignment }
ESNode* ESCompiler::_parseExpression() {
  // The links run to the left and each adds a level: a, b, c gives COMMA(COMMA(a, b), c). Argument
  // and variable lists use the same node kind linked the other way.
  ESNode* left = _parseAssignment();
  while (peek() == ',') {
    next();
    left = _node(ES_NK_COMMA, left, _parseAssignment());
  }
  return left;
}

// assignment: conditional [assign-op assignment]
ESNode* ESCompiler::_parseAssignment() {
  NEST nest(this, &m_nesting);
  ESNode* target = _parseConditional();
  I32 t = peek();
  if (!isAssignOp(t)) return target;
  next();
  return _node(t, target, _parseAssignment());
}

// conditional: or-expression ['?' assignment ':' assignment]
ESNode* ESCompiler::_parseConditional() {
  ESNode* cond = _parseLogical(ES_TK_OROR);
  if (peek() != '?') return cond;
  next();
  ESNode* then = _parseAssignment();
  expect(':');
  return _node(ES_NK_COND, cond, then, _parseAssignment());
}

// or-expression: and-expression { '||' and-expression }
// and-expression: infix-0 { '&&' infix-0 }
ESNode* ESCompiler::_parseLogical(I32 op) {
  auto operand = [&] { return op == ES_TK_OROR ? _parseLogical(ES_TK_ANDAND) : _parseInfix(0); };
  ESNode* left = operand();
  while (peek() == op) {
    next();
    left = _node(op, left, operand());
  }
  return left;
}

// infix-k: infix-(k+1) { op-of-level-k infix-(k+1) }; the last level's operands are prefix
ESNode* ESCompiler::_parseInfix(int level) {
  // Each level asks the tighter one for its operands and loops over its own operators, so equal
  // ones group to the left: 8 - 3 - 2 is (8 - 3) - 2. In 1 + 2 * 3 the '+' is met at level 6, and
  // its right operand, read from level 7, takes in 2 * 3.
  if (level >= kInfixLevelCount) return _parsePrefix();
  ESNode* left = _parseInfix(level + 1);
  for (;;) {
    I32 t = peek();
    bool match = false;
    // Rows with fewer than four operators are filled with zeros, which must not match a token.
    for (I32 op : kInfixLevels[level])
      match = match || (op && op == t);
    if (!match) return left;
    next();
    left = _node(t, left, _parseInfix(level + 1));
  }
}

// prefix: ('delete' | 'void' | 'typeof' | '++' | '--' | '+' | '-' | '~' | '!') prefix | postfix
ESNode* ESCompiler::_parsePrefix() {
  I32 t = peek();
  I32 kind = t == '+' ? ES_TK_POS : t == '-' ? ES_TK_NEG : t;
  switch (t) {
  case ES_TK_DELETE:
  case ES_TK_VOID:
  case ES_TK_TYPEOF:
  case ES_TK_INC:
  case ES_TK_DEC:
  case '~':
  case '!':
  case '+':
  case '-': {
    // A run such as - - - a comes back here without passing through _parseAssignment, so it must
    // count its own nesting.
    NEST nest(this, &m_nesting);
    next();
    return _node(kind, _parsePrefix());
  }
  default:
    return _parsePostfix();
  }
}

// postfix: member [no line break] ['++' | '--']
ESNode* ESCompiler::_parsePostfix() {
  ESNode* e = _parseMember();
  I32 t = peek();
  // With a line break in between, the operator belongs to the next statement: a, then ++b on a new
  // line, is two statements.
  if ((t == ES_TK_INC || t == ES_TK_DEC) && !m_newlineBefore) {
    next();
    return _node(t == ES_TK_INC ? ES_TK_POSTINC : ES_TK_POSTDEC, e);
  }
  return e;
}

// member: 'new' member | primary { arguments | '.' name | '[' expression ']' }
ESNode* ESCompiler::_parseMember() {
  if (peek() == ES_TK_NEW) {
    NEST nest(this, &m_nesting);
    next();
    return _node(ES_TK_NEW, _parseMember());
  }
  ESNode* e = _parsePrimary();
  for (;;) {
    I32 t = peek();
    if (t == '(') {
      e = _parseArguments(e);
    } else if (t == '.') {
      next();
      expect(ES_TK_IDENT);
      ESNode* name = _node(ES_TK_IDENT);
      name->atom = ESAtom::byIndex(U32(m_tokenValue));
      e = _node(ES_NK_MEMBER, e, name);
    } else if (t == '[') {
      next();
      ESNode* key = _parseExpression();
      expect(']');
      // A constant key is turned into a plain name, so x["ab"] gives the same kind of node as
      // x.ab. For a number, the value is fetched from the number table and its atom becomes the
      // name.
      if (key->kind == ES_TK_STRING || key->kind == ES_TK_NUMBER) {
        ESNode* name = _node(ES_TK_IDENT);
        name->atom = key->kind == ES_TK_STRING ? key->atom
                                               : _nameAtom(m_cx->toAtom(ESValue::number(
                                                     currentCode->numbers[size_t(key->number)])));
        e = _node(ES_NK_MEMBER, e, name);
      } else {
        e = _node(ES_NK_INDEX, e, key);
      }
    } else {
      return e;
    }
  }
}

// arguments: '(' [assignment { ',' assignment }] ')'
ESNode* ESCompiler::_parseArguments(ESNode* callee) {
  expect('(');
  std::vector<ESNode*> args;
  if (peek() != ')') {
    for (;;) {
      // An argument is an assignment, not an expression, as _parseExpression would swallow the
      // separating commas. f((a, b), c) has two arguments.
      args.push_back(_parseAssignment());
      if (peek() != ',') break;
      next();
    }
  }
  expect(')');
  ESNode* list = nullptr;
  for (size_t i = args.size(); i-- > 0;)
    list = ES_ChainDepth(_node(ES_NK_COMMA, args[i], list));
  return _node(ES_TK_CALL, callee, list);
}

// primary: '(' expression ')' | array | object | number | name | string | 'this' | 'true'
//          | 'false' | 'null' | function-expression
ESNode* ESCompiler::_parsePrimary() {
  I32 t = peek();
  switch (t) {
  case '(': {
    next();
    ESNode* e = _parseExpression();
    expect(')');
    return e;
  }
  case '[':
    return _parseArrayLiteral();
  case '{':
    return _parseObjectLiteral();
  case ES_TK_NUMBER: {
    next();
    ESNode* n = _node(t);
    // The token's value is a position in currentCode's number table, not the number itself.
    n->number = m_tokenValue;
    return n;
  }
  case ES_TK_IDENT:
  case ES_TK_STRING: {
    next();
    ESNode* n = _node(t);
    n->atom = ESAtom::byIndex(U32(m_tokenValue));
    return n;
  }
  case ES_TK_THIS:
  case ES_TK_TRUE:
  case ES_TK_FALSE:
  case ES_TK_NULL:
    next();
    return _node(t);
  case ES_TK_FUNCTION: {
    ESNode* fn = _parseFunction(false);
    // A named function expression is also stored under its name, which _parseFunction declared in
    // the scope around the function.
    if (!fn->atom) return fn;
    ESNode* id = _node(ES_TK_IDENT);
    id->atom = fn->atom;
    return _node(ES_NK_ASSIGN, id, fn);
  }
  default:
    next();
    syntaxError(QStringLiteral("expected an expression, found ") + tokenName(t));
  }
}

// array: '[' [item { ',' item }] ']', where a missing item is an elision
ESNode* ESCompiler::_parseArrayLiteral() {
  expect('[');
  ESNode* items = nullptr;
  if (peek() == ']') {
    next();
    return _node(ES_TK_ARRAYINIT);
  }
  for (;;) {
    I32 p = peek();
    // A comma or ']' where an item is due gives an elision, so [1,,2] holds 1, an elision and 2,
    // and [1,] holds 1 and an elision.
    ESNode* item = p == ',' || p == ']' ? _node(ES_TK_ELISION) : _parseAssignment();
    items = ES_ChainDepth(_node(ES_NK_COMMA, items, item));
    I32 t = next();
    if (t == ']') break;
    if (t != ',') syntaxError(QStringLiteral("']' or ',' expected, found ") + tokenName(t));
  }
  return _node(ES_TK_ARRAYINIT, items);
}

// object: '{' [key ':' assignment { ',' key ':' assignment } [',']] '}'
ESNode* ESCompiler::_parseObjectLiteral() {
  expect('{');
  ESNode* fields = nullptr;
  while (peek() != '}') {
    I32 t = next();
    ESAtom* key;
    if (t == ES_TK_IDENT || t == ES_TK_STRING)
      key = ESAtom::byIndex(U32(m_tokenValue));
    else if (t == ES_TK_NUMBER)
      key = _nameAtom(m_cx->toAtom(ESValue::number(currentCode->numbers[size_t(m_tokenValue)])));
    else
      syntaxError(QStringLiteral("number, string, or identifier expected in object initialiser"));
    expect(':');
    ESNode* field = _node(ES_NK_FIELD, fields, _parseAssignment());
    field->atom = key;
    fields = ES_ChainDepth(field);
    if (peek() == '}') break;
    expect(',');
  }
  expect('}');
  return _node(ES_TK_OBJECTINIT, fields);
}

// function: 'function' [name] '(' [name { ',' name }] ')' '{' statement-list '}'
ESNode* ESCompiler::_parseFunction(bool declaration) {
  // A declaration nests through its body's statement list, outside the statement counter.
  NEST nest(this, &m_nesting);
  expect(ES_TK_FUNCTION);
  // The outer function and code are kept on a stack so that a nested function can be parsed at
  // once and the outer ones put back below. The name is declared before the switch and lands in
  // the outer scope; the parameters, declared after it, land in the function's own table.
  m_saved.emplace_back(m_function, currentCode);
  ESAtom* name = nullptr;
  if (declaration || peek() == ES_TK_IDENT) {
    expect(ES_TK_IDENT);
    name = ESAtom::byIndex(U32(m_tokenValue));
    _declare(name, 0, true);
  }
  expect('(');
  ESCode* code = new ESCode;
  I32 index = m_cx->registerCode(code);
  ESNode* fn = _node(ES_TK_FUNCTION);
  fn->atom = name;
  fn->enclosing = m_function;
  fn->code = code;
  fn->functionIndex = index;
  m_function = fn;
  currentCode = code;
  if (peek() != ')') {
    for (;;) {
      expect(ES_TK_IDENT);
      _declare(ESAtom::byIndex(U32(m_tokenValue)), ES_PROP_PARAMETER | ES_PROP_DONTDELETE, true);
      if (peek() != ',') break;
      next();
    }
  }
  expect(')');
  m_functionDepth++;
  fn->kid[0] = _parseBlock();
  m_functionDepth--;
  m_function = m_saved.back().first;
  currentCode = m_saved.back().second;
  m_saved.pop_back();
  // Queued once the body is done, so inner functions come first: for function a() { function b()
  // {} } the order is b, a.
  ES_FunctionQueue().push_back(fn);
  return fn;
}
