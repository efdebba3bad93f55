// Fuzz target: what a symbol makes of bytes and texts from outside: target bytes as value
// bytes and as a character text (the preview), and a typed text turned into bytes to write,
// for a type picked by the first byte (base types, a bit field, a character pointer and
// array, an enumeration). A base-type entry with the Cortex-M sizes answers. The second byte
// splits the rest into value bytes and text; every display format is asked for. The caches
// are emptied after each input.

#include <cstdint>

#include <QString>

#include "core/coreif.h"
#include "tests/fuzz/fuzz_util.h"
#include "values/CSymbol.h"
#include "values/CSymbol_priv.h"
#include "values/CTypeDesc_priv.h"

namespace {

const char* const asType[] = {"char",         "unsigned char", "short",     "int",
                              "unsigned int", "float",         "double",    "_Bool",
                              "char*",        "char[8]",       "long long", "enum e"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*pArgc*/, char*** /*ppArgv*/) {
  static CORE_PLUGIN_API API = {};
  API.pfDescribeBaseType = FUZZ_DescribeBaseType32;
  Core::SetPluginAPI(&API);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size < 2) return 0;
  const size_t NumTypes = sizeof(asType) / sizeof(asType[0]);
  CSymbol Sym(QStringLiteral("x"), CTypeDesc(1, QLatin1String(asType[pData[0] % NumTypes])),
              ELF_SYM_LOC{});
  if (pData[0] & 0x80) { // a bit field of the type's unit
    Sym.BitSize = 1 + (pData[1] & 0x3F);
    Sym.BitOffset = pData[1] >> 6;
  }
  const size_t Split = 2 + (pData[1] % (Size - 1));
  const QByteArray Bytes((const char*)pData + 2, (qsizetype)(Split < Size ? Split - 2 : Size - 2));
  const QString Text = QString::fromUtf8((const char*)pData + 2 + Bytes.size(),
                                         (qsizetype)(Size - 2 - (size_t)Bytes.size()));
  Sym.SetData(Bytes);
  Sym.SetTextData(Bytes);
  for (int Format : {0, 2, 8, 10, 16}) {
    (void)Sym.GetValueText(Format, true, true, true, false);
    (void)Sym.GetPlainValueText(Format);
    bool IsText = false;
    Sym.SetData(Sym.TextToValueBytes(Text, Format, &IsText));
  }
  bool Ok = false;
  (void)Sym.GetValueI64(&Ok);
  (void)Sym.GetValueDouble(&Ok);
  (void)Sym.GetSizeText(true, true);
  (void)Sym.GetTypeName();
  _SymCacheClear();
  _TypeCacheClear();
  return 0;
}
