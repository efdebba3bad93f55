// Source text analysis: the colour of each token class, from the application's colour table.
#include <QColor>

#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"

namespace {

// The class of each token class's colour table entry; -1 for the palette's text colour.
const I32 CLASS_COLORS[] = {
    -1,                     // SYNTAX_TEXT
    COLOR_SYNTAX_COMMENT,   // SYNTAX_COMMENT
    COLOR_SYNTAX_STRING,    // SYNTAX_STRING
    COLOR_SYNTAX_KEYWORD,   // SYNTAX_KEYWORD
    COLOR_SYNTAX_DIRECTIVE, // SYNTAX_DIRECTIVE
    -1,                     // SYNTAX_IDENTIFIER
    COLOR_SYNTAX_MNEMONIC,  // SYNTAX_MNEMONIC
    COLOR_SYNTAX_LABEL,     // SYNTAX_LABEL
    COLOR_SYNTAX_IMMEDIATE, // SYNTAX_IMMEDIATE
    COLOR_SYNTAX_REGISTER,  // SYNTAX_REGISTER
};
static_assert(sizeof(CLASS_COLORS) / sizeof(CLASS_COLORS[0]) == SYNTAX_REGISTER + 1,
              "one colour per class");

} // namespace

QColor SYNTAX_GetTokenColor(I32 Class) {
  const I32 Id = Class >= 0 && Class <= SYNTAX_REGISTER ? CLASS_COLORS[Class] : -1;
  return Id < 0 ? GetTextColor(true) : GetAppColor(Id);
}
