// The log's record of the ELF parser's current file. Apart from the log itself, so that the
// parser does not bring the log's Qt dependencies into a program that links the parser alone.
#include <atomic>

#include "core/log.h"

namespace {

std::atomic<const void*> _pParserFile{nullptr}; // the parser's current file

} // namespace

void LOG_SetParserFile(const void* pFile) {
  _pParserFile = pFile;
}

const void* LOG_GetParserFile() {
  return _pParserFile;
}
