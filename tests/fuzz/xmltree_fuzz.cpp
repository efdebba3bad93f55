// Fuzz target: the compact tree of a large XML file against RapidXML's tree of the same file
// without data nodes. Both must accept or refuse it alike, with the same reason, position and
// deep element, and accepted files must give the same elements, attributes and values.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "core/xmldoc.h"
#include "core/xmldoc_priv.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const QString Path = QString::fromUtf8(FUZZ_WriteInput(pData, Size, "input.xml"));
  CXmlDocument Doc;
  const bool DocOk = Doc.LoadFile(Path, XMLDOC_TEXT_VALUES);
  CXmlTree Tree;
  if (Tree.LoadFile(Path) != DocOk) abort();
  if (Tree.GetError() != Doc.GetError() || Tree.GetErrorOffset() != Doc.GetErrorOffset() ||
      Tree.GetDeepElement() != Doc.GetDeepElement()) {
    abort();
  }
  if ((Tree.GetRoot() == nullptr) != (Doc.GetRoot() == nullptr)) abort();
  if (Tree.GetRoot() != nullptr && !_XmlTreeDiff(Doc.GetRoot(), Tree.GetRoot()).empty()) abort();
  return 0;
}
