// Capstone, the instruction decoder of the simulated target's fast path and of the core
// support plug-in, loaded when a decoder is first opened.
#pragma once

#include <capstone/capstone.h>

#include <string>

#include "platform/dynlib/dynlib.h"

// The Capstone functions used, in the order of CSDL_API's members.
// clang-format off
#define CSDL_FUNCS(X) \
  X(cs_open) \
  X(cs_close) \
  X(cs_option) \
  X(cs_disasm) \
  X(cs_disasm_iter) \
  X(cs_malloc) \
  X(cs_free) \
  X(cs_insn_name)
// clang-format on

// Capstone's functions, called through this table: CSDL_Api.cs_open(...).
struct CSDL_API {
  CSDL_FUNCS(DYNLIB_MEMBER)
};
extern CSDL_API CSDL_Api; // filled by the first successful CSDL_Load

// Loads Capstone on first need: true, or false with the reason in *pErr when given.
bool CSDL_Load(std::string* pErr);
