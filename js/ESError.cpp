// The table of the engine's messages.
#include "ESError.h"

namespace {

struct MESSAGE {
  ES_RAISE raise;   // how it is raised
  const char* text; // its text
};

const MESSAGE kMessages[] = {
#define ES_MSG_ROW(id, raise, text) {ES_RAISE_##raise, text},
    ES_MESSAGES(ES_MSG_ROW)
#undef ES_MSG_ROW
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == ES_MSG_COUNT, "one row per message");

} // namespace

const char* const esFailedToGenerate = " failed to generate an object";

const char* ES_MessageText(ES_MSG msg) {
  return msg < ES_MSG_COUNT ? kMessages[msg].text : "??";
}

ES_RAISE ES_MessageRaise(ES_MSG msg) {
  return msg < ES_MSG_COUNT ? kMessages[msg].raise : ES_RAISE_FATAL;
}
