// The script compiler: lexer, recursive-descent parser and code generator, one object per
// compilation. Programs compile into one code block; functions into blocks of the context's
// function table.
#pragma once

#include "ESCode.h"

#include <QString>
#include <map>
#include <memory>
#include <vector>

class ESContext;

// Token codes from 128 and their names; codes below 128 are the character itself. The codes
// 184 to 198 and 212 to 214 are syntax-tree kinds. true, false and null have no name.
#define ES_TOKENS(X)                                                                               \
  X(EOF, 128, "end of input")                                                                      \
  X(AND_ASSIGN, 129, "&=")                                                                         \
  X(OR_ASSIGN, 130, "|=")                                                                          \
  X(XOR_ASSIGN, 131, "^=")                                                                         \
  X(SHL_ASSIGN, 132, "<<=")                                                                        \
  X(SHR_ASSIGN, 133, ">>=")                                                                        \
  X(USHR_ASSIGN, 134, ">>>=")                                                                      \
  X(ADD_ASSIGN, 135, "+=")                                                                         \
  X(SUB_ASSIGN, 136, "-=")                                                                         \
  X(MUL_ASSIGN, 137, "*=")                                                                         \
  X(DIV_ASSIGN, 138, "/=")                                                                         \
  X(MOD_ASSIGN, 139, "%=")                                                                         \
  X(OROR, 140, "||")                                                                               \
  X(ANDAND, 141, "&&")                                                                             \
  X(IDENTITY, 142, "===")                                                                          \
  X(NOT_IDENTITY, 143, "!==")                                                                      \
  X(EQ, 144, "==")                                                                                 \
  X(NE, 145, "!=")                                                                                 \
  X(LE, 146, "<=")                                                                                 \
  X(GE, 147, ">=")                                                                                 \
  X(SHL, 148, "<<")                                                                                \
  X(SHR, 149, ">>")                                                                                \
  X(USHR, 150, ">>>")                                                                              \
  X(INC, 151, "++")                                                                                \
  X(DEC, 152, "--")                                                                                \
  X(NUMBER, 153, "a number")                                                                       \
  X(NAME_0, 154, "0")                                                                              \
  X(NAME_1, 155, "1")                                                                              \
  X(NAME_2, 156, "2")                                                                              \
  X(NAME_3, 157, "3")                                                                              \
  X(IDENT, 159, "an identifier")                                                                   \
  X(STRING, 161, "a string")                                                                       \
  X(THIS, 162, "this")                                                                             \
  X(TYPEOF, 163, "typeof")                                                                         \
  X(DELETE, 164, "delete")                                                                         \
  X(VOID, 165, "void")                                                                             \
  X(WHILE, 166, "while")                                                                           \
  X(FOR, 167, "for")                                                                               \
  X(BREAK, 168, "break")                                                                           \
  X(CONTINUE, 169, "continue")                                                                     \
  X(WITH, 170, "with")                                                                             \
  X(RETURN, 171, "return")                                                                         \
  X(FUNCTION, 172, "function")                                                                     \
  X(VAR, 173, "var")                                                                               \
  X(IF, 174, "if")                                                                                 \
  X(ELSE, 175, "else")                                                                             \
  X(IN, 176, "in")                                                                                 \
  X(NEW, 177, "new")                                                                               \
  X(CASE, 178, "case")                                                                             \
  X(DEFAULT, 179, "default")                                                                       \
  X(SWITCH, 180, "switch")                                                                         \
  X(TRUE, 181, nullptr)                                                                            \
  X(FALSE, 182, nullptr)                                                                           \
  X(NULL, 183, nullptr)                                                                            \
  X(LINE, 184, "#line")                                                                            \
  X(COL, 185, "#col")                                                                              \
  X(POSTINC, 186, "++")                                                                            \
  X(POSTDEC, 187, "--")                                                                            \
  X(NEG, 188, "-")                                                                                 \
  X(POS, 189, "+")                                                                                 \
  X(CALL, 190, "call")                                                                             \
  X(NEWCALL, 191, "newcall")                                                                       \
  X(FORIN, 192, "forin")                                                                           \
  X(FORVAR, 193, "forvar")                                                                         \
  X(FORVARIN, 194, "forvarin")                                                                     \
  X(ARRAYINIT, 195, "arrayinit")                                                                   \
  X(OBJECTINIT, 196, "objectinit")                                                                 \
  X(ELISION, 197, nullptr)                                                                         \
  X(LABEL, 198, nullptr)                                                                           \
  X(CATCH, 199, "catch")                                                                           \
  X(CLASS, 200, "class")                                                                           \
  X(CONST, 201, "const")                                                                           \
  X(DEBUGGER, 202, "debugger")                                                                     \
  X(DO, 203, "do")                                                                                 \
  X(ENUM, 204, "enum")                                                                             \
  X(EXPORT, 205, "export")                                                                         \
  X(EXTENDS, 206, "extends")                                                                       \
  X(FINALLY, 207, "finally")                                                                       \
  X(IMPORT, 208, "import")                                                                         \
  X(SUPER, 209, "super")                                                                           \
  X(THROW, 210, "throw")                                                                           \
  X(TRY, 211, "try")                                                                               \
  X(TRY_CATCH, 212, "try-catch")                                                                   \
  X(TRY_FINALLY, 213, "try-finally")                                                               \
  X(TRY_CATCH_FINALLY, 214, "try-catch-finally")

enum ES_TOKEN : I32 {
#define ES_TOKEN_ENUM(id, code, name) ES_TK_##id = code,
  ES_TOKENS(ES_TOKEN_ENUM)
#undef ES_TOKEN_ENUM
};

// Node kinds that are characters.
enum : I32 {
  ES_NK_SEQUENCE = ';',
  ES_NK_COMMA = ',',
  ES_NK_ASSIGN = '=',
  ES_NK_COND = '?',
  ES_NK_MEMBER = '.',
  ES_NK_INDEX = '[',
  ES_NK_FIELD = ':',
};

// Deepest nesting of statements and expressions that the parser and the generator accept.
constexpr int kESMaxNesting = 200;

// One node of the syntax tree; every node belongs to the compiler that made it.
struct ESNode {
  U32 breakChain = kESChainEnd;    // patch chain of jumps to the statement's end
  U32 continueChain = kESChainEnd; // patch chain of jumps to the loop's continue point
  I32 kind = 0;                    // token code or node kind
  double number = 0;               // number literal: index into the number table
  ESAtom* atom = nullptr;          // identifier, string, label, member, key or function name
  I32 functionIndex = -1;          // function node: index in the context's function table
  ESNode* kid[4] = {};             // children, any of which may be absent
  ESNode* enclosing = nullptr;     // function node: the function it is nested in
  ESCode* code = nullptr;          // function node: its code block (owned by the context)
  I32 line = 0;                    // lexer line when the node was made
  I32 depth = 1;                   // nesting depth of the subtree
};

// Access kinds of a name.
enum ES_ACCESS : U8 {
  ES_ACCESS_NAME,   // looked up along the scope chain
  ES_ACCESS_GLOBAL, // slot of the global object
  ES_ACCESS_PARAM,  // parameter slot
  ES_ACCESS_LOCAL,  // local slot
};

class ESCompiler {
public:
  explicit ESCompiler(ESContext* cx);
  ~ESCompiler();

  // Lexer.
  void setSource(const QString& text);
  I32 next();
  I32 peek();
  void expect(I32 code);
  static QString tokenName(I32 code);
  I32 tokenValue() const { return m_tokenValue; }
  bool newlineBefore() const { return m_newlineBefore; }
  I32 line() const { return m_line; }
  // The block whose number table takes the scanned numbers.
  ESCode* currentCode = nullptr;

  // Whole compilations.
  ESCode* compileProgram();
  ESObject* compileFunction(const QString& params, const QString& body);

  // Raises a SyntaxError at the lexer's line.
  [[noreturn]] void syntaxError(const QString& message);
  // A syntax error for a text that outgrows one of the compiler's tables; eval passes it on
  // instead of answering undefined.
  [[noreturn]] void limitError(const QString& message);
  // Empties the process-wide queue of functions waiting for generation.
  static void clearQueue();

private:
  friend struct ESCompilerTest;
  // Lexer.
  I32 _scan();
  I32 _scanString(QChar quote);
  I32 _scanNumber();
  I32 _scanIdentifier();
  bool _skipComment();

  // Parser.
  ESNode* _node(I32 kind, ESNode* k0 = nullptr, ESNode* k1 = nullptr, ESNode* k2 = nullptr,
                ESNode* k3 = nullptr);
  ESNode* _parseProgram(I32 endToken);
  ESNode* _parseStatementList(I32 endToken, ESNode** declarations);
  ESNode* _parseStatement();
  ESNode* _parseBlock();
  ESNode* _parseFor();
  ESNode* _parseSwitch();
  ESNode* _parseVarList();
  void _endStatement();
  ESNode* _parseExpression();
  ESNode* _parseAssignment();
  ESNode* _parseConditional();
  ESNode* _parseLogical(I32 op);
  ESNode* _parseInfix(int level);
  ESNode* _parsePrefix();
  ESNode* _parsePostfix();
  ESNode* _parseMember();
  ESNode* _parsePrimary();
  ESNode* _parseArguments(ESNode* callee);
  ESNode* _parseArrayLiteral();
  ESNode* _parseObjectLiteral();
  ESNode* _parseFunction(bool declaration);
  bool _labelFollows() const;
  void _declare(ESAtom* name, U64 flags, bool hide);
  // The atom, when its index fits an operand; else the syntax error "too many names".
  ESAtom* _nameAtom(ESAtom* atom);
  void _enter();
  void _leave() { m_nesting--; }

  // Generator.
  void _resolveName(ESAtom* name, ES_ACCESS* access, U32* index);
  void _setNeedsActivation();
  void _declareArguments();
  static bool _sideEffectFree(const ESNode* n);
  void _genExpression(ESNode* n, bool keep);
  void _genStatement(ESNode* n, bool keep);
  void _genStatementBody(ESNode* n, bool keep);
  void _genSequence(ESNode* n, bool keepLast);
  void _genName(ESNode* id, int form, U32 count = 0);
  void _genStore(ESNode* target);
  void _genAssign(ESNode* n, bool keep);
  void _genIncDec(ESNode* n, bool keep);
  void _genDelete(ESNode* n, bool keep);
  void _genCall(ESNode* n, bool keep);
  void _genNew(ESNode* n, bool keep);
  void _genLoop(ESNode* n);
  void _genForIn(ESNode* n);
  void _genSwitch(ESNode* n);
  void _genJumpOut(ESNode* n);
  void _genFunction(ESNode* fn);
  void _genQueue();
  ESCode* _compileProgram();
  ESObject* _compileFunction(const QString& params, const QString& body);
  void _emit(U8 op) { currentCode->emitOp(op, m_genLine); }
  void _emit1(U8 op, U32 a) { currentCode->emitOp1(op, a, m_genLine); }
  void _emit2(U8 op, U32 a, U32 b) { currentCode->emitOp2(op, a, b, m_genLine); }
  U32 _here() const { return U32(currentCode->length); }
  void _enterGen(const ESNode* n);

  ESContext* m_cx;
  // Lexer state.
  QString m_source;             // text being scanned
  I32 m_length = 0;             // its length
  I32 m_pos = 0;                // next character
  I32 m_line = 1;               // current line
  I32 m_lookahead = -1;         // scanned token not yet taken, -1 for none
  I32 m_tokenValue = 0;         // atom or number-table index of the last token
  bool m_newlineBefore = false; // a line break preceded the last scanned token
  std::map<QString, I32> m_keywords;
  // Parser state.
  int m_functionDepth = 0;                          // inside a function body when above 0
  int m_withDepth = 0;                              // inside a `with` body when above 0
  int m_nesting = 0;                                // recursion of the parser or generator
  ESNode* m_function = nullptr;                     // current function node
  std::vector<std::pair<ESNode*, ESCode*>> m_saved; // enclosing (function, block) pairs
  std::vector<std::unique_ptr<ESNode>> m_nodes;     // every node made, freed together
  // Generator state.
  int m_pass = 1;                    // 2 during a function's second generation
  I32 m_genLine = 0;                 // line of the node being generated
  std::vector<ESNode*> m_statements; // statements being generated, innermost last
  std::vector<int> m_withAt;         // statement-stack depth of every open `with`
};

// The process-wide counter of hidden and renamed names ("CG%1").
U32 ES_NextHiddenName();
