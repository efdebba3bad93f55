// ydump's output: every dump writes its lines through these into one buffer, which goes to
// stdout when it is full and at YDUMP_Flush. Formatting numbers here instead of with printf
// keeps a dump of a large program from spending most of its time parsing formats.
#pragma once

#include "core/types.h"

// printf into the buffer.
void YDUMP_Printf(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));
// A text as it is.
void YDUMP_PutText(const char* sText);
void YDUMP_PutChar(char c);
// "0x" and lowercase hex digits: printf's "0x%llx".
void YDUMP_PutHex(U64 Value);
// Decimal: printf's "%llu" and "%lld"; YDUMP_PutSigned with Plus also "%+lld".
void YDUMP_PutUnsigned(U64 Value);
void YDUMP_PutSigned(I64 Value, bool Plus = false);
// Two lowercase hex digits: printf's "%02x" of a byte.
void YDUMP_PutByte(U8 Value);
// Writes what the buffer holds to stdout.
void YDUMP_Flush();
