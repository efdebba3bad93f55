// Fuzz target: a source file as the source window loads and colours it. The bytes are decoded
// into a document, split into lines with the comment state carried into each, and every line
// is tokenized in each source mode with its carried state. The lines must cover the text
// exactly; the tokens of a line must lie inside it, in order and without overlap, with a
// class of the source modes, and the gaps filled must cover the line exactly; the state left
// at the end of a line must be one that survives a line end. Masking the comments keeps the
// length and every line end; the word, expression and closing brace found at every position
// lie inside the text. Each line is also tokenized as a disassembly line.

#include <cstdint>
#include <cstdlib>

#include "core/strconv.h"
#include "gui/widgets/syntax.h"
#include "gui/windows/source/srcdoc.h"

namespace {

void _CheckLines(QStringView Text, const QList<SRCDOC_LINE>& Lines) {
  if (Text.isEmpty() != Lines.isEmpty()) abort();
  I32 Next = 0;
  for (const SRCDOC_LINE& l : Lines) {
    if (l.Start != Next || l.Len < 0 || l.Start + l.Len > Text.size()) abort();
    if (Text.mid(l.Start, l.Len).contains(QLatin1Char('\n'))) abort();
    Next = l.Start + l.Len + 1;
    if (Next <= Text.size() && Text[Next - 1] != QLatin1Char('\n')) abort();
  }
  if (!Lines.isEmpty() && Next != Text.size() + 1) abort();
}

void _CheckTokens(const QList<SYNTAX_RANGE>& Ranges, const QList<I32>& Classes, I32 Len,
                  I32 MaxClass) {
  if (Ranges.size() != Classes.size()) abort();
  I32 End = 0;
  for (qsizetype k = 0; k < Ranges.size(); k++) {
    if (Ranges[k].Start < End || Ranges[k].Len < 0 || Ranges[k].Start + Ranges[k].Len > Len)
      abort();
    if (Classes[k] < SYNTAX_TEXT || Classes[k] > MaxClass) abort();
    End = Ranges[k].Start + Ranges[k].Len;
  }
}

void _CheckFilled(const QList<SYNTAX_RANGE>& Ranges, I32 Len) {
  I32 End = 0;
  for (const SYNTAX_RANGE& r : Ranges) {
    if (r.Start != End) abort();
    End = r.Start + r.Len;
  }
  if (End != Len) abort();
}

bool _SurvivesLineEnd(I32 State) {
  return State == SYNTAX_STATE_NONE || State == SYNTAX_STATE_BLOCK_COMMENT ||
         State == SYNTAX_STATE_STRING || State == SYNTAX_STATE_CHAR ||
         State == SYNTAX_STATE_INCLUDE_NAME;
}

void _CheckFinders(const QString& Text) {
  QString Masked = Text;
  SYNTAX_MaskComments(Masked, QLatin1Char(' '));
  if (Masked.size() != Text.size() || Masked.count(QLatin1Char('\n')) != Text.count('\n')) abort();
  const I32 Size = I32(Text.size());
  const I32 Step = Size > 256 ? Size / 256 : 1; // long inputs: a sample of positions
  for (I32 Pos = 0; Pos <= Size; Pos += Step) {
    I32 Start = 0, Len = 0;
    SYNTAX_GetWordAt(Text, Pos, Start, Len);
    if (Start < 0 || Len < 0 || Start + Len > Size) abort();
    SYNTAX_GetExpressionAt(Text, Pos, Start, Len);
    if (Start < 0 || Len < 0 || Start + Len > Size) abort();
    int s = 0, n = 0;
    StrConv::FindWordBounds(Text, Pos, s, n);
    if (s < 0 || n < 0 || s + n > Size) abort();
    StrConv::FindQuotedName(Text, Pos, s, n);
    if (s >= 0 && (s < 1 || s + n >= Size || Text.mid(s - 1, n + 2).contains('\n'))) abort();
    const I32 Brace = SYNTAX_FindClosingBrace(Text, Pos);
    if (Brace != -1 && (Brace < Pos || Text[Brace] != QLatin1Char('}'))) abort();
  }
}

} // namespace

// The register-name test of the disassembly mode; the fuzz build has no register map, so a
// few ARM names stand in for it.
bool SYNTAX_IsCpuRegisterName(const QString& Word) {
  static const QStringList Names = {"r0", "r1", "r7", "sp", "lr", "pc"};
  return Names.contains(Word.toLower());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const QString Text = SRCDOC_DecodeText(QByteArray((const char*)pData, (qsizetype)Size));
  if (Text.contains(QLatin1Char('\r'))) abort(); // LF line endings only
  const QList<SRCDOC_LINE> Lines = SRCDOC_GetLines(Text);
  _CheckLines(Text, Lines);
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  for (I32 Mode = SYNTAX_MODE_PLAIN; Mode <= SYNTAX_MODE_ASM; Mode++) {
    for (const SRCDOC_LINE& l : Lines) {
      if (!_SurvivesLineEnd(l.CommentState)) abort();
      I32 State = l.CommentState;
      SYNTAX_Tokenize(Mode, 0, QStringView(Text).mid(l.Start, l.Len), Ranges, Classes, State);
      _CheckTokens(Ranges, Classes, l.Len, SYNTAX_IDENTIFIER);
      if (!_SurvivesLineEnd(State)) abort();
      SYNTAX_FillGaps(Ranges, Classes, l.Len);
      _CheckTokens(Ranges, Classes, l.Len, SYNTAX_IDENTIFIER);
      _CheckFilled(Ranges, l.Len);
    }
  }
  // Every line as a disassembly line, its mnemonic field at a column of its own.
  for (const SRCDOC_LINE& l : Lines) {
    I32 State = SYNTAX_STATE_BLOCK_COMMENT;
    SYNTAX_Tokenize(SYNTAX_MODE_DISASM, l.Len / 2, QStringView(Text).mid(l.Start, l.Len), Ranges,
                    Classes, State);
    if (State != SYNTAX_STATE_NONE) abort();
    _CheckTokens(Ranges, Classes, l.Len, SYNTAX_REGISTER);
    SYNTAX_FillGaps(Ranges, Classes, l.Len);
    _CheckFilled(Ranges, l.Len);
  }
  _CheckFinders(Text);
  return 0;
}
