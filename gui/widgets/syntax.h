// SYNTAX_: classifies source and disassembly text for colouring. Free functions over caller
// owned token lists; the only module state is the keyword and directive tables, built once,
// and the mnemonic column of the last SYNTAX_Tokenize call. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "core/types.h"
#include "elf/elfp_loc.h"

class QColor;

// Syntax modes; 0 to 3 are the values of YFile::GetSourceKind.
enum SYNTAX_MODE : I32 {
  SYNTAX_MODE_PLAIN = 0,  // comments, literals, directives, identifiers
  SYNTAX_MODE_C = 1,      // as plain, and keywords
  SYNTAX_MODE_CPP = 2,    // as C (the same keyword table)
  SYNTAX_MODE_ASM = 3,    // as plain, and ";" comments to the end of the line
  SYNTAX_MODE_DISASM = 4, // one disassembly line
};

// Token classes.
enum SYNTAX_CLASS : I32 {
  SYNTAX_TEXT = 0,       // plain text (only made by SYNTAX_FillGaps)
  SYNTAX_COMMENT = 1,    // comment
  SYNTAX_STRING = 2,     // string or character literal, bracketed name after a directive
  SYNTAX_KEYWORD = 3,    // word of the keyword table
  SYNTAX_DIRECTIVE = 4,  // word of the directive table
  SYNTAX_IDENTIFIER = 5, // identifier not coloured as a keyword
  SYNTAX_MNEMONIC = 6,   // instruction mnemonic
  SYNTAX_LABEL = 7,      // label, symbol or bracketed reference
  SYNTAX_IMMEDIATE = 8,  // immediate operand
  SYNTAX_REGISTER = 9,   // CPU register name
};

// The construct open at the end of a text, carried into the next line's call. States 2, 3, 4
// and 8 never survive the end of a text.
enum SYNTAX_STATE : I32 {
  SYNTAX_STATE_NONE = 0,
  SYNTAX_STATE_BLOCK_COMMENT = 1,
  SYNTAX_STATE_LINE_COMMENT = 2,
  SYNTAX_STATE_ASM_COMMENT = 3,
  SYNTAX_STATE_IDENTIFIER = 4,
  SYNTAX_STATE_STRING = 5,
  SYNTAX_STATE_CHAR = 6,
  SYNTAX_STATE_INCLUDE_NAME = 7,
  SYNTAX_STATE_DIRECTIVE = 8,
};

// One token: its first character and its length, in characters.
struct SYNTAX_RANGE {
  I32 Start; // index of the first character
  I32 Len;   // characters
};
inline bool operator==(const SYNTAX_RANGE& a, const SYNTAX_RANGE& b) {
  return a.Start == b.Start && a.Len == b.Len;
}

// Splits one text into tokens in ascending order without overlaps; both lists are emptied
// first. State is the construct open at the start and, on return, at the end. MnemonicCol is
// read by the disassembly mode only: the column where a line's mnemonic field begins, which
// is as wide as the core's longest mnemonic.
void SYNTAX_Tokenize(I32 Mode, I32 MnemonicCol, QStringView Text, QList<SYNTAX_RANGE>& Ranges,
                     QList<I32>& Classes, I32& State);
// A register name's data location as the register view gives it (no pieces for an unknown
// name). The main window installs it; null (the start) knows no register.
typedef ELF_SYM_LOC SYNTAX_REG_LOC_FUNC(const QString& Name);
void SYNTAX_SetRegisterLocationFunc(SYNTAX_REG_LOC_FUNC* pfLoc);
// A CPU register's name (case ignored): its location lies in registers only. Defined apart
// from the tokenizer (syntax_reg.cpp), which the fuzz build takes alone.
bool SYNTAX_IsCpuRegisterName(const QString& Word);
// Adds class-0 ranges so that the ranges cover the whole text of TextLen characters.
void SYNTAX_FillGaps(QList<SYNTAX_RANGE>& Ranges, QList<I32>& Classes, I32 TextLen);
// The carried state at the start of every line of a multi-line text; empty for an empty text.
QList<I32> SYNTAX_GetLineStartStates(QStringView Text);
// The comments of a whole multi-line text, in order; a line comment's range holds its line feed.
QList<SYNTAX_RANGE> SYNTAX_GetCommentRanges(QStringView Text);
// Overwrites every character of the text's comments with c, except line feeds and carriage
// returns, so that line and column numbers stay valid.
void SYNTAX_MaskComments(QString& Text, QChar c);
// The index of the brace that closes the block open before From, or -1 when the text ends
// first or From lies outside it. Comments and literals are not skipped.
I32 SYNTAX_FindClosingBrace(QStringView Text, I32 From);
// The word at Pos: back over word characters, "." and ":", forwards over word characters.
void SYNTAX_GetWordAt(QStringView Text, I32 Pos, I32& Start, I32& Len);
// The C expression (names, members, subscripts) at Pos; start 0 and length 0 when none.
void SYNTAX_GetExpressionAt(QStringView Text, I32 Pos, I32& Start, I32& Len);
// The colour a token class is painted in: the current colour table entry, or the palette's
// text colour for plain text, identifiers and unknown classes.
QColor SYNTAX_GetTokenColor(I32 Class);
// The keyword and directive tables.
const QStringList& SYNTAX_GetKeywords();
const QStringList& SYNTAX_GetDirectives();
