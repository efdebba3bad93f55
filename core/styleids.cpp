// The names of the colour and font tables.
#include "core/styleids.h"

namespace {

#define STYLEIDS_NAME(Name) #Name,
const char* const _asColor[] = {STYLEIDS_COLOR_LIST(STYLEIDS_NAME)};
const char* const _asFont[] = {STYLEIDS_FONT_LIST(STYLEIDS_NAME)};
#undef STYLEIDS_NAME

} // namespace

const char* STYLEIDS_GetColorName(U32 Id) {
  return Id < (U32)COLOR_COUNT ? _asColor[Id] : "";
}

const char* STYLEIDS_GetFontName(U32 Id) {
  return Id < (U32)FONT_COUNT ? _asFont[Id] : "";
}
