// Fuzz target: the breakpoint, data breakpoint and tracepoint records read from outside text.
// The input, as UTF-8 text, is read as a breakpoint's user-file text, a data breakpoint's and a
// tracepoint's user-file line, and, split at newlines, as the argument list of the data
// breakpoint commands; every record read is written again (texts, lines, arguments) and its
// written form read once more. A firmware's symbols are loaded (without a target), so that
// location texts, symbols and source lines resolve.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "core/coreif.h"
#include "gui/windows/breakpoints/CBreakpoint.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "symbols/symdb.h"
#include "tests/fuzz/fuzz_util.h"
#include "values/CExpression.h"

namespace {

void _Breakpoint(const QString& Text) {
  CBreakpoint b = CBreakpoint::FromUserFileText(Text);
  (void)b.GetLocationText();
  (void)CBreakpoint::FromUserFileText(b.ToUserFileText());
  for (int Key = -1; Key <= BP_NUM_USER_KEYS; Key++) {
    (void)b.FormatKeyValue(Key);
  }
  b.MergeDefaults(CBreakpoint(Text));
  (void)b.IsTaskMatch();
}

void _DataBreakpoint(const QString& Text) {
  const CWatchpoint w = WP_FromUserFileLine(Text);
  (void)WP_GetLocationDisplayText(w);
  (void)WP_GetDescription(w);
  (void)WP_FromUserFileLine(WP_GetUserFileLine(w));
  const QStringList Args = Text.split(QLatin1Char('\n'));
  CWatchpoint a = WP_Default();
  if (WP_FromCommandArgs(Args, &a) >= 0) {
    (void)WP_MatchesCommandArgs(a, WP_GetCommandArgs(a));
    (void)WP_GetDescription(a);
  }
  (void)WP_MatchesCommandArgs(w, Args);
}

void _Tracepoint(const QString& Text) {
  const TP t = TP_FromUserFileLine(Text);
  (void)TP_GetLocationDisplayText(t);
  (void)TP_FromUserFileLine(TP_GetUserFileLine(t));
  (void)TP_FromText(TP_OP_STOP_TRACE, Text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*ppArgv*/) {
  static CORE_PLUGIN_API API = {};
  API.pfDescribeBaseType = FUZZ_DescribeBaseType32;
  Core::SetPluginAPI(&API);
  Core::Info.CodeAddrSize = 4;
  ELF_Open(QStringLiteral(FUZZ_BPRECORDS_ELF));
  CExpression::InstallSrcLocServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const QString Text = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  _Breakpoint(Text);
  _DataBreakpoint(Text);
  _Tracepoint(Text);
  return 0;
}
