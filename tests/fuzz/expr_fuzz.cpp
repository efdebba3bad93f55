// Fuzz target: the expression front end and the type descriptors. The input, as UTF-8 text,
// is split into tokens (each looked up in the operator table) and taken apart as a type text,
// whose derived types are followed to the end. A base-type entry with the Cortex-M sizes
// answers, so that sizes and array products are computed. The first byte's low bit picks the
// file class; its other bits, less 8, are a base-type code (also invalid ones) for the other
// construction. The text is also evaluated as an expression, with a firmware's symbols loaded
// (without a target; the values fixture, or the C++ one for expr_cpp), and its value and error
// texts are made. The type cache is
// emptied after each input, so that memory stays flat over a long run.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "core/coreif.h"
#include "tests/fuzz/fuzz_util.h"
#include "symbols/symdb.h"
#include "values/CTypeDesc.h"
#include "values/CExpression.h"
#include "values/CTypeDesc_priv.h"
#include "values/exprtok.h"

namespace {

const int MAX_DERIVED = 16; // a text has at most 10 dimensions and a few pointers

void _Type(int FileClass, const QString& Text) {
  CTypeDesc t(FileClass, Text);
  for (int i = 0; i < MAX_DERIVED && t.GetKind() != TYPE_KIND_NONE; ++i) {
    (void)t.GetTypeName();
    (void)t.GetPlainBaseText();
    (void)t.IsSinglePointer();
    (void)t.IsIntegralOrPointer();
    (void)t.IsStruct();
    t = t.GetDerivedType();
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*ppArgv*/) {
  static CORE_PLUGIN_API API = {};
  API.pfDescribeBaseType = FUZZ_DescribeBaseType32;
  Core::SetPluginAPI(&API);
  ELF_Open(QStringLiteral(FUZZ_EXPR_ELF)); // names resolve to its symbols
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size == 0) return 0;
  QString Text = QString::fromUtf8((const char*)pData + 1, (qsizetype)(Size - 1));
  QStringList Tokens;
  EXPRTOK_Tokenize(Text, &Tokens);
  for (const QString& Token : Tokens)
    (void)EXPRTOK_LookupOperator(Token);
  int FileClass = 1 + (pData[0] & 1);
  _Type(FileClass, Text);
  CExpression Expr(Text);
  if (Expr.Evaluate(CSrcLoc()) >= 0)
    (void)Expr.GetResult().GetValueText(16, true, true, false, true);
  (void)Expr.GetErrorText();
  CTypeDesc Base(FileClass, (pData[0] >> 1) - 8);
  (void)Base.GetTypeName();
  (void)Base.GetDerivedType();
  _TypeCacheClear();
  return 0;
}
