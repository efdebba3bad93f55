// Log capture of the record tests.
#include "bprec_testutil.h"

#include "core/hostif.h"
#include "core/log.h"

namespace {

// Shared by the sink and the three entry points, because the console calls a plain function
// without an object.
QStringList g_Lines;

void _Add(const QString& Text, I32) {
  g_Lines << Text.trimmed();
}

} // namespace

void BPREC_TEST_StartLog() {
  APP_SetGuiThread();
  g_Lines.clear();
  CONSOLE_SetAddTextFunc(_Add);
}

void BPREC_TEST_StopLog() {
  CONSOLE_SetAddTextFunc(nullptr);
  LOG_Reset();
  g_Lines.clear();
}

QStringList BPREC_TEST_TakeLog() {
  // Copied before the clear, so that no line is returned twice.
  const QStringList Lines = g_Lines;
  g_Lines.clear();
  return Lines;
}
