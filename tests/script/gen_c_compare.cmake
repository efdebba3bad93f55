# Writes the C program of the comparison test: one printf of each expression of IN, with the
# variables volatile so that the compiler computes at run time as the interpreter does.
file(STRINGS ${IN} _lines)
set(_body "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  string(APPEND _body "  printf(\"%lld\\n\", (long long)(${_line}));\n")
endforeach()
file(WRITE ${OUT} "#include <stdint.h>
#include <stdio.h>

volatile int64_t a = -123456789012LL;
volatile uint32_t b = 4026531845u;
volatile uint8_t c = 200;
volatile int32_t d = -5;

int main(void) {
${_body}  return 0;
}
")
