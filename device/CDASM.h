// CDASM: the assembler-source writer. Turns the loaded program file into one GNU assembler
// text (".syntax unified") of its loadable sections, with functions, data objects, literal
// pools, jump tables and the vector table labelled by the program's symbols, so that the text
// assembles again. One context per export: Create, set the hooks, Export once, Destroy.
// Instruction and data texts come from the core support plug-in (Core::GetItemAsmText).
#pragma once

#include "core/types.h"

struct ELF_FILE;

// Options of an export, copied into the context.
struct DASM_OPTIONS {
  U32 Flags;        // DASM_FLAG_* bits
  I32 MaxFuncAlign; // largest alignment before a function: 1, 2, 4, 8, 16; DASM_ALIGN_DEFAULT
  U32 Version;      // producer version, major x 10000 + minor x 100 + revision (0 none, 1 a ...)
};
static_assert(sizeof(DASM_OPTIONS) == 12, "options record");

enum : U32 {
  DASM_FLAG_REMOVE_NOPS = 1, // remove NOP instructions at the end of functions
  DASM_FLAG_DEMANGLE = 4,    // use demangled symbol names
};
enum : I32 { DASM_ALIGN_DEFAULT = 0x7FFFFFFF }; // the natural alignment of the start, up to 16

struct CDASM;

namespace DASM {

// Message hook: each failure text with the flag value 1; progress hook: 0 to 100 per part.
typedef void MESSAGE_HOOK(const char* sText, int Flags);
typedef void PROGRESS_HOOK(int Percent);
void SetHooks(MESSAGE_HOOK* pfMessage, PROGRESS_HOOK* pfProgress);

// 0 with the new context in *ppContext, or -1 with it null.
int Create(ELF_FILE* pFile, const char* sProgramFile, const DASM_OPTIONS* pOptions,
           CDASM** ppContext);
// 0 with the finished text (owned by the context) in *psText; -1 for a missing argument, or
// when a section failed (its reason went to the message hook): the text in *psText then ends
// where it happened and is not to be written as a complete export.
int Export(CDASM* pContext, const char* sOutputFile, const char** psText);
void Destroy(CDASM* pContext);

} // namespace DASM
