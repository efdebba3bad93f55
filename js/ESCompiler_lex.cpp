// The compiler's lexer: tokens, their names, keywords and numbers.
#include "ESCompiler.h"
#include "ESContext.h"
#include "ESNative.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <locale.h>

namespace {

// Character classes of the codes 0 to 255.
enum : U32 {
  CC_LOWER = 1,
  CC_UPPER = 2,
  // Holds `$` and `_` alone; letters start an identifier through their own two classes.
  CC_IDSTART = 4,
  CC_DIGIT = 8,
  CC_SIGN = 0x10,
  CC_EXP = 0x20,
  CC_HEX = 0x40,
  CC_OCTAL = 0x80,
};

// Built once at start-up. A character can be in several classes: `e` is a lower-case letter, an
// exponent mark and a hex digit, and 8 is a decimal and hex digit but not an octal one. Codes from
// 128 up stay in no class.
struct CHAR_CLASSES {
  U32 bits[256] = {};
  CHAR_CLASSES() {
    for (int c = 'a'; c <= 'z'; c++)
      bits[c] |= CC_LOWER;
    for (int c = 'A'; c <= 'Z'; c++)
      bits[c] |= CC_UPPER;
    bits[(U8)'$'] |= CC_IDSTART;
    bits[(U8)'_'] |= CC_IDSTART;
    for (int c = '0'; c <= '9'; c++)
      bits[c] |= CC_DIGIT | CC_HEX | (c <= '7' ? U32(CC_OCTAL) : 0u);
    for (int c = 'a'; c <= 'f'; c++)
      bits[c] |= CC_HEX;
    for (int c = 'A'; c <= 'F'; c++)
      bits[c] |= CC_HEX;
    bits[(U8)'+'] |= CC_SIGN;
    bits[(U8)'-'] |= CC_SIGN;
    bits[(U8)'e'] |= CC_EXP;
    bits[(U8)'E'] |= CC_EXP;
  }
};
const CHAR_CLASSES kClasses;

// The null character that stands for the end of the text in _scanNumber has no class either, so
// class tests fail there without a bounds check.
U32 classOf(QChar c) {
  return c.unicode() < 256 ? kClasses.bits[c.unicode()] : 0;
}

struct TOKEN_NAME {
  I32 code;         // token code
  const char* name; // its name in messages, null for none
};
const TOKEN_NAME kTokenNames[] = {
#define ES_TOKEN_ROW(id, code, name) {code, name},
    ES_TOKENS(ES_TOKEN_ROW)
#undef ES_TOKEN_ROW
};

const char* const kKeywords[] = {
    "break",  "case", "catch", "class",  "const",   "continue", "debugger", "default",  "delete",
    "do",     "else", "enum",  "export", "extends", "finally",  "for",      "function", "if",
    "import", "in",   "new",   "return", "super",   "switch",   "this",     "throw",    "try",
    "typeof", "var",  "void",  "while",  "with",    "true",     "false",    "null"};
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 35, "35 keywords");

// Reads the code of a keyword from the token table, skipping rows below ES_TK_THIS. `null` is the
// fallback and not compared, so a word added to kKeywords without a row in the table would be read
// as `null`.
I32 keywordCode(const char* word) {
  for (const TOKEN_NAME& t : kTokenNames) {
    if (t.name && strcmp(t.name, word) == 0 && t.code >= ES_TK_THIS) return t.code;
  }
  if (!strcmp(word, "true")) return ES_TK_TRUE;
  if (!strcmp(word, "false")) return ES_TK_FALSE;
  return ES_TK_NULL;
}

// The caller must have checked the class of the character, as nothing is tested here. Both `f` and
// `F` give 15.
int digitValue(QChar c) {
  ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'z') return u - 'a' + 10;
  return u - 'A' + 10;
}

// The C library's reading of a decimal number in the "C" locale, whatever the process's.
double readDecimal(const QByteArray& text) {
  // The locale is created on the first call and kept for the life of the process. In a locale with
  // a decimal comma, plain strtod would stop at the point and read "1.5" as 1.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(text.constData(), nullptr, c);
}

} // namespace

ESCompiler::ESCompiler(ESContext* cx) : m_cx(cx) {
  for (const char* k : kKeywords)
    m_keywords[QString::fromLatin1(k)] = keywordCode(k);
}

QString ESCompiler::tokenName(I32 code) {
  // Single-character tokens use the character's own code, so they need no entry in the table.
  if (code >= 0 && code < 128) return QString(QChar(code));
  for (const TOKEN_NAME& t : kTokenNames) {
    if (t.code == code && t.name) return QString::fromLatin1(t.name);
  }
  return QStringLiteral("token<%1>").arg(code);
}

// Throws at the line the lexer has reached. Callers count on it not to return: _scanString, for
// one, goes on to read the character it has just found missing.
void ESCompiler::syntaxError(const QString& message) {
  m_cx->currentLine = U32(m_line);
  m_cx->throwError(m_cx->syntaxErrorClass->constructorObject, message);
}

void ESCompiler::limitError(const QString& message) {
  // The flag must be set first, since the call below does not return.
  m_cx->limitExceeded = true;
  syntaxError(message);
}

void ESCompiler::setSource(const QString& text) {
  m_source = text;
  m_length = I32(text.size());
  m_pos = 0;
  m_line = 1;
  // Token codes are not negative, so -1 marks that no token is waiting. A token left from the
  // previous text would otherwise be handed out as the first of the new one.
  m_lookahead = -1;
  m_newlineBefore = false;
  m_functionDepth = 0;
  m_withDepth = 0;
}

I32 ESCompiler::next() {
  if (m_lookahead >= 0) {
    I32 t = m_lookahead;
    m_lookahead = -1;
    return t;
  }
  return _scan();
}

I32 ESCompiler::peek() {
  // One token is held back at most. m_tokenValue and m_newlineBefore describe the token scanned
  // last, so after a peek they belong to the waiting token and no longer to the one before it.
  if (m_lookahead < 0) m_lookahead = _scan();
  return m_lookahead;
}

void ESCompiler::expect(I32 code) {
  I32 t = next();
  if (t != code)
    syntaxError(QStringLiteral("expected ") + tokenName(code) + QStringLiteral(" found ") +
                tokenName(t));
}

// Skips a comment after its '/'; false when the '/' starts no comment.
bool ESCompiler::_skipComment() {
  QChar c = m_pos < m_length ? m_source[m_pos] : QChar();
  if (c == QLatin1Char('/')) {
    // The line break itself is not consumed, so _scan still counts the line and notes the newline
    // before the next token.
    while (m_pos < m_length && m_source[m_pos] != QLatin1Char('\n') &&
           m_source[m_pos] != QLatin1Char('\r'))
      m_pos++;
    return true;
  }
  if (c != QLatin1Char('*')) return false;
  m_pos++;
  while (m_pos < m_length) {
    if (m_source[m_pos] == QLatin1Char('*') && m_pos + 1 < m_length &&
        m_source[m_pos + 1] == QLatin1Char('/')) {
      m_pos += 2;
      return true;
    }
    // Lines inside a block comment are counted here because _scan does not see them. A comment
    // without an end runs to the end of the text.
    if (m_source[m_pos] == QLatin1Char('\n')) m_line++;
    m_pos++;
  }
  return true;
}

I32 ESCompiler::_scan() {
  m_newlineBefore = false;
  // The operators: first character, then the longer forms longest first.
  struct OPERATOR {
    char first;       // first character
    const char* rest; // the rest of a longer form
    I32 code;         // its token
  };
  static const OPERATOR kOperators[] = {
      {'!', "==", ES_TK_NOT_IDENTITY},
      {'!', "=", ES_TK_NE},
      {'%', "=", ES_TK_MOD_ASSIGN},
      {'*', "=", ES_TK_MUL_ASSIGN},
      {'^', "=", ES_TK_XOR_ASSIGN},
      {'&', "=", ES_TK_AND_ASSIGN},
      {'&', "&", ES_TK_ANDAND},
      {'|', "=", ES_TK_OR_ASSIGN},
      {'|', "|", ES_TK_OROR},
      {'+', "=", ES_TK_ADD_ASSIGN},
      {'+', "+", ES_TK_INC},
      {'-', "=", ES_TK_SUB_ASSIGN},
      {'-', "-", ES_TK_DEC},
      {'=', "==", ES_TK_IDENTITY},
      {'=', "=", ES_TK_EQ},
      {'<', "=", ES_TK_LE},
      {'<', "<=", ES_TK_SHL_ASSIGN},
      {'<', "<", ES_TK_SHL},
      {'>', "=", ES_TK_GE},
      {'>', ">>=", ES_TK_USHR_ASSIGN},
      {'>', ">>", ES_TK_USHR},
      {'>', ">=", ES_TK_SHR_ASSIGN},
      {'>', ">", ES_TK_SHR},
      {'/', "=", ES_TK_DIV_ASSIGN},
  };
  for (;;) {
    if (m_pos >= m_length) return ES_TK_EOF;
    QChar c = m_source[m_pos];
    ushort u = c.unicode();
    if (u == 9 || u == 11 || u == 12 || u == 26 || u == 32) {
      m_pos++;
      continue;
    }
    if (u == 10 || u == 13) {
      // Both characters mark a newline but just the line feed counts, so a carriage return and
      // line feed pair adds one line.
      if (u == 10) m_line++;
      m_newlineBefore = true;
      m_pos++;
      continue;
    }
    if (u == '"' || u == '\'') {
      m_pos++;
      return _scanString(c);
    }
    // The limit of 128 keeps the cast to char from folding other characters into this set; code
    // 0x128 would otherwise become 0x28, the opening parenthesis.
    if (u < 128 && strchr("(),:;?[]{}~", char(u))) {
      m_pos++;
      return I32(u);
    }
    if (u < 128 && strchr("!%*^&|+-=<>/", char(u))) {
      m_pos++;
      // Comments are tried before the operators, since a lone `/` and `/=` begin with the same
      // character.
      if (u == '/' && _skipComment()) continue;
      for (const OPERATOR& op : kOperators) {
        if (op.first != char(u)) continue;
        I32 n = I32(strlen(op.rest));
        // The first matching row wins, so `>>>=` depends on the row for ">>=" standing before
        // ">>"; the other way round it would be read as `>>>` and `=`. Near the end of the text
        // mid returns fewer characters and the comparison fails.
        if (m_source.mid(m_pos, n) == QLatin1String(op.rest)) {
          m_pos += n;
          return op.code;
        }
      }
      return I32(u);
    }
    if (u == '.') {
      // A point followed by a digit starts a number, as in `.5`; otherwise it is a token of its
      // own.
      if (m_pos + 1 < m_length && (classOf(m_source[m_pos + 1]) & CC_DIGIT)) return _scanNumber();
      m_pos++;
      return '.';
    }
    if (classOf(c) & CC_DIGIT) return _scanNumber();
    if (classOf(c) & (CC_LOWER | CC_UPPER | CC_IDSTART)) return _scanIdentifier();
    syntaxError(QStringLiteral("unknown character '%1'").arg(c));
  }
}

// _scan has already checked the first character, so a digit is accepted here without allowing it
// at the start. Keywords return their code and leave m_tokenValue unchanged.
I32 ESCompiler::_scanIdentifier() {
  I32 start = m_pos;
  while (m_pos < m_length &&
         (classOf(m_source[m_pos]) & (CC_LOWER | CC_UPPER | CC_IDSTART | CC_DIGIT)))
    m_pos++;
  QString text = m_source.mid(start, m_pos - start);
  auto k = m_keywords.find(text);
  if (k != m_keywords.end()) return k->second;
  m_tokenValue = I32(_nameAtom(ESAtom::Intern(text))->index);
  return ES_TK_IDENT;
}

I32 ESCompiler::_scanString(QChar quote) {
  QString text;
  auto eof = [this] { syntaxError(QStringLiteral("end of file in string constant")); };
  for (;;) {
    if (m_pos >= m_length) eof();
    QChar c = m_source[m_pos++];
    if (c == quote) break;
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
      syntaxError(QStringLiteral("newline in string constant"));
    if (c != QLatin1Char('\\')) {
      text += c;
      continue;
    }
    if (m_pos >= m_length) eof();
    QChar e = m_source[m_pos++];
    static const char kSimple[] = "b\bf\fn\nr\rt\t";
    // kSimple holds pairs of an escape letter and its character, so only a hit at an even index is
    // a letter. A real tab after the backslash is found at an odd index and falls through to the
    // last branch. Code 0 is excluded because strchr would find the terminator and s[1] would lie
    // past the array.
    const char* s = e.unicode() < 128 && e.unicode() ? strchr(kSimple, char(e.unicode())) : nullptr;
    if (s && (s - kSimple) % 2 == 0) {
      text += QChar(s[1]);
    } else if (classOf(e) & CC_OCTAL) {
      int v = digitValue(e);
      if (m_pos < m_length && (classOf(m_source[m_pos]) & CC_OCTAL)) {
        v = v * 8 + digitValue(m_source[m_pos++]);
        // A third octal digit is taken while the value stays within 255: \377 gives 31 * 8 + 7 =
        // 255. In \400 the first two digits give 32, so the last 0 is ordinary text.
        if (v <= 31 && m_pos < m_length && (classOf(m_source[m_pos]) & CC_OCTAL))
          v = v * 8 + digitValue(m_source[m_pos++]);
      }
      text += QChar(v);
    } else if (e == QLatin1Char('x') || e == QLatin1Char('u')) {
      int n = e == QLatin1Char('x') ? 2 : 4;
      int v = 0;
      for (int i = 0; i < n; i++) {
        // Exactly two digits are required after x and four after u, so \x41 gives 4 * 16 + 1 = 65.
        if (m_pos >= m_length || !(classOf(m_source[m_pos]) & CC_HEX))
          syntaxError(QStringLiteral("malformed hex escape sequence"));
        v = v * 16 + digitValue(m_source[m_pos++]);
      }
      text += QChar(v);
    } else {
      // Any other escaped character stands for itself, including the quote and the backslash.
      text += e;
    }
  }
  m_tokenValue = I32(_nameAtom(ESAtom::Intern(text))->index);
  return ES_TK_STRING;
}

I32 ESCompiler::_scanNumber() {
  // The states are decimal digits, octal digits, hex digits, fraction, just after the exponent
  // letter, just after its sign, and exponent digits.
  enum STATE { D, O, H, F, E, S, X };
  auto at = [this](I32 i) { return i < m_length ? m_source[i] : QChar(); };
  I32 start = m_pos;
  STATE st;
  QChar c = m_source[m_pos];
  if (c == QLatin1Char('.')) {
    st = F;
    m_pos++;
  } else if (c == QLatin1Char('0') && at(m_pos + 1) == QLatin1Char('.')) {
    st = F;
    m_pos += 2;
  } else if (c == QLatin1Char('0') &&
             (at(m_pos + 1) == QLatin1Char('x') || at(m_pos + 1) == QLatin1Char('X'))) {
    st = H;
    m_pos += 2;
    // The text for conversion starts behind the 0x, as digitValue expects nothing but digits.
    start = m_pos;
  } else if (c == QLatin1Char('0')) {
    // A leading 0 makes the number octal: 017 is 1 * 8 + 7 = 15. A lone 0 comes this way too and
    // gives 0.
    st = O;
    m_pos++;
  } else {
    st = D;
    m_pos++;
  }
  // Each round looks at one character and consumes it if the state allows it; the first one that
  // does not fit ends the number and stays for the next token.
  for (bool more = true; more && m_pos < m_length;) {
    U32 cls = classOf(m_source[m_pos]);
    QChar ch = m_source[m_pos];
    STATE to = st;
    more = false;
    switch (st) {
    case D:
      if (cls & CC_DIGIT)
        more = true;
      else if (cls & CC_EXP)
        to = E, more = true;
      else if (ch == QLatin1Char('.'))
        to = F, more = true;
      break;
    case O:
      more = (cls & CC_OCTAL) != 0;
      break;
    case H:
      more = (cls & CC_HEX) != 0;
      break;
    case F:
      if (cls & CC_DIGIT)
        more = true;
      else if (cls & CC_EXP)
        to = E, more = true;
      break;
    case E:
      if (cls & CC_SIGN)
        to = S, more = true;
      else if (cls & CC_DIGIT)
        to = X, more = true;
      break;
    case S:
      if (cls & CC_DIGIT) to = X, more = true;
      break;
    case X:
      more = (cls & CC_DIGIT) != 0;
      break;
    }
    if (more) {
      st = to;
      m_pos++;
    }
  }
  // An exponent without digits is cut from the text: `1e+` ends in state S at length 3, so 2
  // characters go and "1" is converted.
  I32 end = m_pos - (st == E ? 1 : st == S ? 2 : 0);
  QString text = m_source.mid(start, end - start);
  double value = 0;
  if (st == O || st == H) {
    int base = st == O ? 8 : 16;
    for (QChar d : text)
      value = value * base + digitValue(d);
  } else {
    // What "%lg" reads, without the process's locale: digits, a point and an exponent; a
    // value beyond the double range is Infinity.
    value = readDecimal(text.toLatin1());
  }
  // The token carries the index in the number pool of currentCode, which must therefore be the
  // code that the literal will belong to when it is generated.
  U32 index = currentCode->addNumber(value);
  if (index >= 0x10000) limitError(QStringLiteral("too many numbers (more than 65536)"));
  m_tokenValue = I32(index);
  return ES_TK_NUMBER;
}
