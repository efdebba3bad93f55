// Source text analysis: the tokenizer of source lines, line start states and comments. Needs
// no widgets, so the fuzz build compiles it by itself.
#include "gui/widgets/syntax.h"

#include <QSet>

#include <algorithm>
#include <cstring>

#include "core/coreif.h"

namespace {

// clang-format off
const char* const KEYWORDS[] = {
  "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
  "case", "catch", "char", "char16_t", "char32_t", "class", "compl", "const", "const_cast",
  "constexpr", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast",
  "else", "enum", "explicit", "export", "extern", "false", "final", "float", "for", "friend",
  "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not",
  "not_eq", "null", "nullptr", "operator", "or", "or_eq", "override", "private", "protected",
  "public", "register", "reinterpret_cast", "restrict", "return", "short", "signed", "sizeof",
  "static", "static_assert", "static_cast", "struct", "switch", "template", "this",
  "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "uchar", "uint",
  "ulong", "union", "unsigned", "ushort", "using", "virtual", "void", "volatile", "wchar_t",
  "while", "xor", "xor_eq",
};
// The words keep their "#" because a directive token starts at that character. In "# define" the
// word ends at the blank as a bare "#", which is not in the table, so it gives no token.
const char* const DIRECTIVES[] = {
  "#include", "#define", "#undef", "#if", "#ifdef", "#ifndef", "#error", "#pragma", "#else",
  "#elif", "#endif", "#warning",
};
// clang-format on
static_assert(sizeof(KEYWORDS) / sizeof(KEYWORDS[0]) == 92, "92 keywords");
static_assert(sizeof(DIRECTIVES) / sizeof(DIRECTIVES[0]) == 12, "12 directives");

const int MAX_KEYWORD_LOOKUP = 13;  // longer identifiers before a separator are no keywords
const int MAX_DIRECTIVE_LOOKUP = 9; // longer directive words give no token

// Read by _DisasmWordClass only, but set by every call in any mode. SYNTAX_GetCommentRanges
// therefore passes the present value back in to leave it unchanged.
I32 g_MnemonicCol = 0; // the mnemonic column of the last SYNTAX_Tokenize call

QStringList _MakeList(const char* const* ppWords, size_t n) {
  QStringList List;
  for (size_t i = 0; i < n; i++) {
    List.append(QLatin1String(ppWords[i]));
  }
  return List;
}

// Holds byte arrays so that a slice of the Latin-1 text can be looked up without a conversion. The
// lookup is case-sensitive.
const QSet<QByteArray>& _KeywordSet() {
  static const QSet<QByteArray> Set = [] {
    QSet<QByteArray> s;
    for (const char* w : KEYWORDS)
      s.insert(QByteArray(w));
    return s;
  }();
  return Set;
}

const QSet<QByteArray>& _DirectiveSet() {
  static const QSet<QByteArray> Set = [] {
    QSet<QByteArray> s;
    for (const char* w : DIRECTIVES)
      s.insert(QByteArray(w));
    return s;
  }();
  return Set;
}

bool _IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ASCII only: an accented Latin-1 letter ends an identifier, and as it is no separator either, the
// letters after it start no new one. The QChar overload further down accepts every Unicode letter.
bool _IsWordChar(char c) {
  return _IsLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

// The 14 separator characters before which an identifier may be a keyword.
bool _IsSeparator(char c) {
  // The null test is needed because strchr also finds the terminating null of its string, which
  // would make '\0' a separator.
  return c != '\0' && std::strchr(" \t()*,:;<>[]{}", c) != nullptr;
}

// A quote at i is escaped by an odd run of backslashes directly before it.
bool _IsEscaped(const QByteArray& s, int i) {
  // Counts the run backwards and stops at the start of the text. In \" the count is 1 and the
  // quote is escaped; in \\" it is 2, the backslashes escape each other and the quote counts.
  int n = 0;
  while (i - n - 1 >= 0 && s[i - n - 1] == '\\')
    n++;
  return (n & 1) != 0;
}

bool _HasKeywords(I32 Mode) {
  return Mode == SYNTAX_MODE_C || Mode == SYNTAX_MODE_CPP;
}

// The tokenizer of modes 0 to 3: one pass over the Latin-1 form of the text.
class CTokenizer {
public:
  CTokenizer(I32 Mode, const QByteArray& Text, QList<SYNTAX_RANGE>& Ranges, QList<I32>& Classes)
      : m_Mode(Mode), m_s(Text), m_Ranges(Ranges), m_Classes(Classes) {}

  // Takes the construct left open by the previous text and hands back the one open at the end of
  // this text. Each character is first shown to the open construct, then tried as a token start.
  void Run(I32& State) {
    m_State = State;
    const int n = m_s.size();
    for (int i = 0; i < n; i++) {
      // Only the "/" that ends a block comment is skipped here; otherwise it could open a new
      // comment together with the character after it.
      if (m_State != SYNTAX_STATE_NONE && _CloseOpen(i)) continue;
      // The state is tested again because _CloseOpen may just have ended a token. The character
      // that ended it can start the next one, as the "/" in "a//b" does.
      if (m_State == SYNTAX_STATE_NONE) _Open(i);
    }
    _CloseAtEnd(n);
    State = m_State;
  }

private:
  // The two lists grow in step: the class at index k belongs to the range at index k.
  void _Emit(int Start, int Len, I32 Class) {
    m_Ranges.append({Start, Len});
    m_Classes.append(Class);
  }
  QByteArray _Word(int Start, int End) const { return m_s.mid(Start, End - Start); }

  // Handles the open construct at i; true when i is not to be examined as a token start.
  bool _CloseOpen(int i) {
    const char c = m_s[i];
    switch (m_State) {
    case SYNTAX_STATE_BLOCK_COMMENT:
      if (i >= 1 && c == '/' && m_s[i - 1] == '*') {
        _Emit(m_Start, i - m_Start + 1, SYNTAX_COMMENT);
        m_State = SYNTAX_STATE_NONE;
        return true;
      }
      return false;
    case SYNTAX_STATE_LINE_COMMENT:
    case SYNTAX_STATE_ASM_COMMENT:
      if (c == '\n') _Close(i, SYNTAX_COMMENT);
      return false;
    case SYNTAX_STATE_STRING:
      if (c == '"' && !_IsEscaped(m_s, i)) {
        _Close(i, SYNTAX_STRING);
        // _Open sees this same quote next, since the function returns false; the position stops it
        // from opening a new string.
        m_StringClosedAt = i;
      }
      return false;
    case SYNTAX_STATE_CHAR:
      if (c == '\'' && !_IsEscaped(m_s, i)) {
        _Close(i, SYNTAX_STRING);
        m_CharClosedAt = i;
      }
      return false;
    case SYNTAX_STATE_INCLUDE_NAME:
      if (c == '>') _Close(i, SYNTAX_STRING);
      return false;
    case SYNTAX_STATE_IDENTIFIER:
      // The ending character is not part of the word and is still examined by _Open.
      if (!_IsWordChar(c)) _CloseIdentifier(i, c);
      return false;
    case SYNTAX_STATE_DIRECTIVE:
      if (!_IsLetter(c) && c != '_') _CloseDirective(i);
      return false;
    default:
      return false;
    }
  }
  // Emits the construct up to and including i.
  void _Close(int i, I32 Class) {
    _Emit(m_Start, i - m_Start + 1, Class);
    m_State = SYNTAX_STATE_NONE;
  }
  void _CloseIdentifier(int i, char c) {
    m_State = SYNTAX_STATE_NONE;
    const int Len = i - m_Start;
    // The character after the word decides too: "int x" gives a keyword because a blank follows,
    // while a word followed by an operator such as "+" stays an identifier without a table lookup.
    const bool Keyword = _HasKeywords(m_Mode) && _IsSeparator(c) && Len <= MAX_KEYWORD_LOOKUP &&
                         _KeywordSet().contains(_Word(m_Start, i));
    _Emit(m_Start, Len, Keyword ? SYNTAX_KEYWORD : SYNTAX_IDENTIFIER);
  }
  void _CloseDirective(int i) {
    m_State = SYNTAX_STATE_NONE;
    const int Len = i - m_Start;
    // An unknown word after "#" gives no range, so SYNTAX_FillGaps later covers it as plain text.
    if (Len <= MAX_DIRECTIVE_LOOKUP && _DirectiveSet().contains(_Word(m_Start, i))) {
      _Emit(m_Start, Len, SYNTAX_DIRECTIVE);
      // Lets _Open tell a bracketed name from a less-than sign: in "#include<a.h>" the word ends
      // at 8, where the "<" stands.
      m_DirectiveEndAt = i;
    }
  }

  // Examines i as a token start; the first rule that applies opens its construct.
  void _Open(int i) {
    const char c = m_s[i];
    // A null character stands in for the neighbour beyond either end of the text; it matches none
    // of the rules below.
    const char Next = i + 1 < m_s.size() ? m_s[i + 1] : '\0';
    const char Prev = i > 0 ? m_s[i - 1] : '\0';
    I32 New = SYNTAX_STATE_NONE;
    if (c == '/' && Next == '/') {
      New = SYNTAX_STATE_LINE_COMMENT;
    } else if (c == '/' && Next == '*') {
      New = SYNTAX_STATE_BLOCK_COMMENT;
    } else if (c == ';' && m_Mode == SYNTAX_MODE_ASM) {
      // A quote right after a word character opens nothing, so the digit separator in 1'000 starts
      // no literal. The closing position matters for a literal like '+', whose last quote follows
      // a character that is not part of a word.
      New = SYNTAX_STATE_ASM_COMMENT;
    } else if (c == '\'' && (i == 0 || !_IsWordChar(Prev)) && m_CharClosedAt != i) {
      New = SYNTAX_STATE_CHAR;
    } else if (c == '"' && !_IsEscaped(m_s, i) && m_StringClosedAt != i) {
      New = SYNTAX_STATE_STRING;
    } else if (c == '<' && m_DirectiveEndAt == i) {
      // An identifier starts only at the beginning of the text or after a separator, so the "x" of
      // 0x1F is not taken for one.
      New = SYNTAX_STATE_INCLUDE_NAME;
    } else if ((_IsLetter(c) || c == '_') && (i == 0 || _IsSeparator(Prev))) {
      New = SYNTAX_STATE_IDENTIFIER;
    } else if (c == '#') {
      New = SYNTAX_STATE_DIRECTIVE;
    }
    if (New != SYNTAX_STATE_NONE) {
      m_State = New;
      m_Start = i;
    }
  }

  // The rest of the text from the last token start.
  void _CloseAtEnd(int n) {
    // A block comment, string, character literal or bracketed name stays open for the next text;
    // the other states are reset. A construct carried into an empty text emits a range of length
    // 0.
    const int Len = n - m_Start;
    switch (m_State) {
    case SYNTAX_STATE_BLOCK_COMMENT:
      _Emit(m_Start, Len, SYNTAX_COMMENT);
      break;
    case SYNTAX_STATE_LINE_COMMENT:
    case SYNTAX_STATE_ASM_COMMENT:
      _Emit(m_Start, Len, SYNTAX_COMMENT);
      m_State = SYNTAX_STATE_NONE;
      break;
    case SYNTAX_STATE_STRING:
    case SYNTAX_STATE_CHAR:
    case SYNTAX_STATE_INCLUDE_NAME:
      _Emit(m_Start, Len, SYNTAX_STRING);
      break;
    case SYNTAX_STATE_IDENTIFIER:
      m_State = SYNTAX_STATE_NONE;
      // No separator is needed at the end of the text. A last word that is no keyword gets no
      // range; SYNTAX_FillGaps makes it plain text, which SYNTAX_GetTokenColor paints like an
      // identifier.
      if (_HasKeywords(m_Mode) && _KeywordSet().contains(_Word(m_Start, n))) {
        _Emit(m_Start, Len, SYNTAX_KEYWORD);
      }
      break;
    case SYNTAX_STATE_DIRECTIVE:
      m_State = SYNTAX_STATE_NONE;
      if (_DirectiveSet().contains(_Word(m_Start, n))) _Emit(m_Start, Len, SYNTAX_DIRECTIVE);
      break;
    default:
      // Also clears an unknown state passed in by the caller, which would have kept every
      // character of this text from opening a token.
      m_State = SYNTAX_STATE_NONE;
      break;
    }
  }

  const I32 m_Mode;
  const QByteArray& m_s;
  QList<SYNTAX_RANGE>& m_Ranges;
  QList<I32>& m_Classes;
  I32 m_State = SYNTAX_STATE_NONE;
  // The initial 0 serves a carried construct, whose part in this text begins at the first
  // character.
  int m_Start = 0;           // first character of the open construct
  int m_StringClosedAt = -1; // position of the last closing double quote
  int m_CharClosedAt = -1;   // position of the last closing single quote
  int m_DirectiveEndAt = -1; // position just after the last emitted directive word
};

} // namespace

namespace {

// The states of a disassembly line's tokens.
enum DASM_STATE : int { DASM_NONE = 0, DASM_IMMEDIATE = 9, DASM_WORD = 10, DASM_REFERENCE = 11 };

bool _IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_');
}

bool _IsImmediateChar(QChar c) {
  // The comma belongs to the immediate: "#1,r2" gives the immediate "#1," and then the word "r2",
  // since "r" is not in the set.
  return c.isDigit() || QStringView(u"Xx.,+-").contains(c) ||
         (c.toLatin1() >= 'A' && c.toLatin1() <= 'F') ||
         (c.toLatin1() >= 'a' && c.toLatin1() <= 'f');
}

// Words left of the mnemonic field are labels, words inside it mnemonics, and words right of it
// registers when the register map knows them, else labels (symbols).
I32 _DisasmWordClass(QStringView Text, int Start, int End) {
  // With column 10 and width 8, a word starting at 10 to 17 is a mnemonic, one before 10 a label,
  // and one from 18 on is looked up as a register. Only the start counts, not where the word ends.
  const int C = g_MnemonicCol;
  const int W = (int)Core::Info.MaxMnemonicLen;
  if (Start >= C + W && SYNTAX_IsCpuRegisterName(Text.mid(Start, End - Start).toString()))
    return SYNTAX_REGISTER;
  return C <= Start && Start < C + W ? SYNTAX_MNEMONIC : SYNTAX_LABEL;
}

// One disassembly line: bracketed references, immediates and words.
void _TokenizeDisasm(QStringView Text, QList<SYNTAX_RANGE>& Ranges, QList<I32>& Classes) {
  int State = DASM_NONE, Start = 0;
  auto Emit = [&](int From, int Len, I32 Class) {
    Ranges.append({From, Len});
    Classes.append(Class);
  };
  const int n = (int)Text.size();
  for (int i = 0; i < n; i++) {
    const QChar c = Text[i];
    // Inside "<...>" everything up to the ">" is one label, so signs, digits and "#" in a symbol
    // name start no tokens of their own.
    if (State == DASM_REFERENCE) {
      if (c == QLatin1Char('>')) {
        Emit(Start, i - Start + 1, SYNTAX_LABEL);
        State = DASM_NONE;
      }
      continue;
    }
    if (State == DASM_IMMEDIATE && !_IsImmediateChar(c)) {
      Emit(Start, i - Start, SYNTAX_IMMEDIATE);
      State = DASM_NONE;
    } else if (State == DASM_WORD && !_IsWordChar(c) && c != QLatin1Char('.') &&
               c != QLatin1Char(':')) {
      Emit(Start, i - Start, _DisasmWordClass(Text, Start, i));
      State = DASM_NONE;
    }
    // A token closed just above leaves the state at none, so its ending character falls through
    // and may start the next token.
    if (State != DASM_NONE) continue;
    // Moves along with every character while nothing is open, so it already holds the first
    // character when a rule below opens a token.
    Start = i;
    if (c == QLatin1Char('<')) {
      State = DASM_REFERENCE;
    } else if (c == QLatin1Char('#')) {
      State = DASM_IMMEDIATE;
    } else if ((c.isLetter() || c == QLatin1Char('_')) &&
               (i == 0 || QStringView(u" [{,(-.=").contains(Text[i - 1]))) {
      State = DASM_WORD;
    }
  }
  if (State == DASM_REFERENCE) Emit(Start, n - Start, SYNTAX_LABEL);
  if (State == DASM_IMMEDIATE) Emit(Start, n - Start, SYNTAX_IMMEDIATE);
  if (State == DASM_WORD) Emit(Start, n - Start, _DisasmWordClass(Text, Start, n));
}

} // namespace

void SYNTAX_Tokenize(I32 Mode, I32 MnemonicCol, QStringView Text, QList<SYNTAX_RANGE>& Ranges,
                     QList<I32>& Classes, I32& State) {
  g_MnemonicCol = MnemonicCol;
  Ranges.clear();
  Classes.clear();
  if (Mode == SYNTAX_MODE_DISASM) {
    // A disassembly line stands alone: nothing is carried in or out.
    State = SYNTAX_STATE_NONE;
    _TokenizeDisasm(Text, Ranges, Classes);
    return;
  }
  // The conversion gives one byte per UTF-16 unit, so positions in s are also positions in Text.
  // The array must outlive the tokenizer, which keeps only a reference to it.
  const QByteArray s = Text.toLatin1(); // characters outside Latin-1 become '?'
  CTokenizer(Mode, s, Ranges, Classes).Run(State);
}

// Built into new lists in one pass: inserting into the old ones would move every later token
// for each gap.
void SYNTAX_FillGaps(QList<SYNTAX_RANGE>& Ranges, QList<I32>& Classes, I32 TextLen) {
  QList<SYNTAX_RANGE> Filled;
  QList<I32> FilledClasses;
  // At most one gap in front of each range and one after the last.
  Filled.reserve(Ranges.size() * 2 + 1);
  FilledClasses.reserve(Ranges.size() * 2 + 1);
  I32 End = 0;
  for (qsizetype k = 0; k < Ranges.size(); k++) {
    // For a single range {4, 3} in a text of 10 characters the result is {0, 4}, {4, 3}, {7, 3}.
    if (End < Ranges[k].Start) {
      Filled.append({End, Ranges[k].Start - End});
      FilledClasses.append(SYNTAX_TEXT);
    }
    Filled.append(Ranges[k]);
    FilledClasses.append(Classes.value(k, SYNTAX_TEXT));
    // The maximum keeps the end from moving back if a range lies inside an earlier one.
    End = std::max(End, Ranges[k].Start + Ranges[k].Len);
  }
  // Without any range, even an empty text gets one entry, {0, 0}, so the lists are never empty on
  // return.
  if (End < TextLen || Filled.isEmpty()) {
    Filled.append({End, TextLen - End});
    FilledClasses.append(SYNTAX_TEXT);
  }
  Ranges.swap(Filled);
  Classes.swap(FilledClasses);
}

QList<I32> SYNTAX_GetLineStartStates(QStringView Text) {
  QList<I32> States;
  if (Text.isEmpty()) return States;
  const QByteArray s = Text.toLatin1();
  States.append(SYNTAX_STATE_NONE);
  I32 State = SYNTAX_STATE_NONE;
  int StringClosedAt = -1, CharClosedAt = -1;
  for (int i = 0; i < s.size(); i++) {
    const char c = s[i];
    if (State == SYNTAX_STATE_BLOCK_COMMENT && i >= 1 && c == '/' && s[i - 1] == '*') {
      State = SYNTAX_STATE_NONE;
      continue;
    }
    // The line feed ends the comment before the state is recorded below, so a line comment never
    // reaches the next line.
    if (State == SYNTAX_STATE_LINE_COMMENT) {
      if (c != '\n') continue;
      State = SYNTAX_STATE_NONE;
    } else if (State == SYNTAX_STATE_CHAR && c == '\'' && !_IsEscaped(s, i)) {
      State = SYNTAX_STATE_NONE;
      CharClosedAt = i;
    } else if (State == SYNTAX_STATE_STRING && c == '"' && !_IsEscaped(s, i)) {
      State = SYNTAX_STATE_NONE;
      StringClosedAt = i;
    }
    // Recorded after the closing rules and before the opening ones, so the entry is what is still
    // open when the next line begins.
    if (c == '\n') States.append(State);
    if (State != SYNTAX_STATE_NONE) continue;
    const char Next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '/' && Next == '/') {
      State = SYNTAX_STATE_LINE_COMMENT;
    } else if (c == '/' && Next == '*') {
      State = SYNTAX_STATE_BLOCK_COMMENT;
    } else if (c == '\'' && CharClosedAt != i && (i == 0 || !_IsWordChar(s[i - 1]))) {
      State = SYNTAX_STATE_CHAR;
    } else if (c == '"' && StringClosedAt != i) {
      State = SYNTAX_STATE_STRING; // opens even when escaped, unlike the tokenizer
    }
  }
  return States;
}

QList<SYNTAX_RANGE> SYNTAX_GetCommentRanges(QStringView Text) {
  QList<SYNTAX_RANGE> Ranges, Comments;
  QList<I32> Classes;
  I32 State = SYNTAX_STATE_NONE;
  // Plain mode suffices, as keywords do not matter here; it also means that ";" starts no comment.
  // Literals are still tokenized, so a "//" inside a string is not reported.
  SYNTAX_Tokenize(SYNTAX_MODE_PLAIN, g_MnemonicCol, Text, Ranges, Classes, State);
  for (int k = 0; k < Ranges.size(); k++) {
    if (Classes[k] == SYNTAX_COMMENT) Comments.append(Ranges[k]);
  }
  return Comments;
}

void SYNTAX_MaskComments(QString& Text, QChar c) {
  // The ranges are computed once before the first write, and replacing characters one for one
  // keeps them valid. With "#" as c, "a//b\nc" becomes "a###\nc".
  for (const SYNTAX_RANGE& r : SYNTAX_GetCommentRanges(Text)) {
    for (I32 i = r.Start; i < r.Start + r.Len; i++) {
      if (Text[i] != QLatin1Char('\n') && Text[i] != QLatin1Char('\r')) Text[i] = c;
    }
  }
}

const QStringList& SYNTAX_GetKeywords() {
  static const QStringList List = _MakeList(KEYWORDS, sizeof(KEYWORDS) / sizeof(KEYWORDS[0]));
  return List;
}

const QStringList& SYNTAX_GetDirectives() {
  static const QStringList List = _MakeList(DIRECTIVES, sizeof(DIRECTIVES) / sizeof(DIRECTIVES[0]));
  return List;
}
