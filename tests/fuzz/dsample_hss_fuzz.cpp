// Fuzz target: the conversion of the probe's sampling reads. The input is one read buffer of
// exactly its size, converted over a fixed list of sampled globals of the values firmware
// (loaded without a target), so that the sampled ranges and the record size are those of a
// real program; the samples are then queried by index and by time. The ring is emptied after
// each input.

#include <cstdint>
#include <cstring>
#include <vector>

#include <QList>

#include "core/coreif.h"
#include "gui/framework/dsample.h"
#include "symbols/symdb.h"
#include "tests/fuzz/fuzz_util.h"
#include "values/CExpression.h"

namespace {

QList<CExpression> _Exprs; // the sampled expressions

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*ppArgv*/) {
  static CORE_PLUGIN_API API = {};
  API.pfDescribeBaseType = FUZZ_DescribeBaseType32;
  Core::SetPluginAPI(&API);
  ELF_Open(QStringLiteral(FUZZ_DSAMPLE_ELF));
  for (const char* s : {"v_int", "v_uchar", "v_double", "v_llong", "v_float", "v_variant"})
    _Exprs.append(CExpression(QString::fromLatin1(s)));
  DSAMPLE_SetExpressions(&_Exprs);
  DSAMPLE_RebuildRanges();
  DSAMPLE_SetDataLimit(4);
  DSAMPLE_ResetBuffer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  // A buffer of the read's own size, so that a read past it is caught.
  std::vector<uint8_t> Read(pData, pData + Size);
  DSAMPLE_ConvertHSSData(Read.data(), (U32)Size);
  const U64 n = DSAMPLE_GetCount();
  if (n > 0) {
    (void)DSAMPLE_GetSampleIndex((U64)DSAMPLE_GetSampleTime(n - 1) / 2);
    (void)DSAMPLE_FormatTime(n - 1);
    for (I32 e = 0; e < _Exprs.size(); e++)
      (void)DSAMPLE_GetValue(e, n - 1);
  }
  DSAMPLE_ResetSamples();
  return 0;
}
