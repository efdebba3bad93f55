// Fuzz target: a program text evaluated in a fresh script context that stops after 100,000
// instructions. Syntax errors, script errors and the engine's faults are all outcomes; only a
// crash, a hang or a sanitizer report is a failure.

#include <cstdint>

#include "js/ESContext.h"

#include <memory>

namespace {

class CLimitedContext : public ESContext {
public:
  bool shouldContinue() override { return m_left-- > 0; }

private:
  long m_left = 100000; // instructions still allowed
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  QString text = QString::fromUtf8(reinterpret_cast<const char*>(pData), qsizetype(Size));
  std::unique_ptr<ESContext> cx(ESContext::init(new CLimitedContext));
  try {
    cx->eval(QStringLiteral("fuzz.js"), text);
  } catch (const ESFatalError&) {
    // A fault of the engine ends the evaluation; the context stays usable for destruction.
  }
  return 0;
}
