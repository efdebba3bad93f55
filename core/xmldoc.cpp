// XML documents over RapidXML: parsing behind a size and nesting check, lookup, numbers and
// printing.

#include "core/xmldoc.h"

#include <cstring>
#include <iterator>
#include <new>

#include <rapidxml/rapidxml_print.hpp>

#include "core/log.h"
#include "core/util.h"
#include "core/xmldoc_priv.h"
#include "core/yfile.h"

namespace {

typedef rapidxml::internal::lookup_tables<0> XMLDOC_TABLES;

const char _sTooLong[] = "text longer than 65536 bytes";
const char _sTooDeep[] = "elements nested deeper than 16 levels";
const char _sNoMemory[] = "out of memory";
const char _sFileTooLarge[] = "file too large";
const char _sFileTooDeep[] = "elements nested too deeply";

//
// The nesting walk: RapidXML's grammar with default flags, character for character, so that
// it stops where RapidXML stops and counts the levels RapidXML's recursion reaches.
//

bool _IsWhite(char c) {
  return XMLDOC_TABLES::lookup_whitespace[(U8)c] != 0;
}

bool _IsNameChar(char c) {
  return XMLDOC_TABLES::lookup_node_name[(U8)c] != 0;
}

bool _IsAttrNameChar(char c) {
  return XMLDOC_TABLES::lookup_attribute_name[(U8)c] != 0;
}

void _SkipWhite(const char*& p) {
  while (_IsWhite(*p))
    p++;
}

void _SkipName(const char*& p) {
  while (_IsNameChar(*p))
    p++;
}

// Moves past the next sEnd; false (a parse error) when the text ends first.
bool _SkipPast(const char*& p, const char* sEnd) {
  const char* pFound = strstr(p, sEnd);
  if (pFound == nullptr) return false;
  p = pFound + strlen(sEnd);
  return true;
}

// doctype: "<!DOCTYPE" white any-with-bracketed-runs ">"; p after the white character.
bool _SkipDoctype(const char*& p) {
  while (*p != '>') {
    if (*p == '\0') return false;
    if (*p != '[') {
      p++;
      continue;
    }
    p++;
    for (I32 Depth = 1; Depth > 0; p++) {
      if (*p == '\0') return false;
      if (*p == '[') Depth++;
      if (*p == ']') Depth--;
    }
  }
  p++;
  return true;
}

// special: "<?" any "?>" | "<!--" any "-->" | "<![CDATA[" any "]]>" | doctype | "<!" any ">";
// p at the '?' or '!'.
bool _SkipSpecial(const char*& p) {
  if (*p == '?') return _SkipPast(++p, "?>");
  if (strncmp(p, "!--", 3) == 0) return _SkipPast(p += 3, "-->");
  if (strncmp(p, "![CDATA[", 8) == 0) return _SkipPast(p += 8, "]]>");
  if (strncmp(p, "!DOCTYPE", 8) == 0 && _IsWhite(p[8])) return _SkipDoctype(p += 9);
  return _SkipPast(++p, ">");
}

// attribute: name white* "=" white* quote any quote white*
bool _SkipAttribute(const char*& p) {
  while (_IsAttrNameChar(*p))
    p++;
  _SkipWhite(p);
  if (*p++ != '=') return false;
  _SkipWhite(p);
  const char Quote = *p;
  if (Quote != '\'' && Quote != '"') return false;
  p = strchr(p + 1, Quote);
  if (p == nullptr) return false;
  p++;
  _SkipWhite(p);
  return true;
}

// start tag: name white* attribute* (">" | "/>"); p after the '<'. Opens: the tag was ">".
bool _SkipStartTag(const char*& p, bool* pOpens) {
  const char* pName = p;
  _SkipName(p);
  if (p == pName) return false;
  _SkipWhite(p);
  while (_IsAttrNameChar(*p)) {
    if (!_SkipAttribute(p)) return false;
  }
  *pOpens = *p == '>';
  if (*p == '/') p++;
  return *p++ == '>';
}

// end tag: "</" name white* ">"; p at the '<'.
bool _SkipEndTag(const char*& p) {
  p += 2;
  _SkipName(p);
  _SkipWhite(p);
  return *p++ == '>';
}

} // namespace

XMLDOC_SCAN _XmlDocScan(const char* sText, I32 MaxAllowed) {
  XMLDOC_SCAN Scan = {0, -1, false};
  const char* p = sText;
  if ((U8)p[0] == 0xEF && (U8)p[1] == 0xBB && (U8)p[2] == 0xBF) p += 3;
  I32 Depth = 0;
  for (;;) {
    if (Depth == 0) _SkipWhite(p); // outside every element only markup may follow
    if (*p == '\0') {
      Scan.Complete = Depth == 0;
      break;
    }
    if (*p != '<') {
      if (Depth == 0) break;
      p += strcspn(p, "<"); // character data
      continue;
    }
    if (p[1] == '/' && Depth > 0) {
      if (!_SkipEndTag(p)) break;
      Depth--;
      continue;
    }
    const char* pTag = p++;
    if (*p == '?' || *p == '!') {
      if (!_SkipSpecial(p)) break;
      continue;
    }
    bool Opens = false;
    if (!_SkipStartTag(p, &Opens)) break;
    const I32 Level = Depth + 1;
    if (Level > Scan.MaxDepth) Scan.MaxDepth = Level;
    if (Level > MaxAllowed) {
      Scan.DeepOffset = pTag - sText;
      break;
    }
    if (Opens) Depth = Level;
  }
  return Scan;
}

I32 _XmlDocTreeDepth(const XMLDOC_NODE* pNode) {
  I32 Max = 0;
  for (const XMLDOC_NODE* p = pNode->first_node(); p != nullptr; p = p->next_sibling()) {
    if (p->type() != rapidxml::node_element) continue;
    const I32 Depth = _XmlDocTreeDepth(p);
    if (Depth > Max) Max = Depth;
  }
  return Max + (pNode->type() == rapidxml::node_element ? 1 : 0);
}

//
// CXmlDocument
//

void CXmlDocument::_Fail(const char* sReason, size_t Offset) {
  _Doc.clear();
  _DeepElement.clear();
  _Error = sReason;
  _ErrorOffset = Offset;
}

// Parses _aText (zero-terminated) behind the nesting check. A text nested too deeply fails
// with sTooDeep, at the deep element's offset or, with DeepAtStart, at 0.
bool CXmlDocument::_ParseText(I32 MaxDepth, const char* sTooDeep, bool DeepAtStart,
                              XMLDOC_TEXT Text) {
  const XMLDOC_SCAN Scan = _XmlDocScan(_aText.data(), MaxDepth);
  if (Scan.DeepOffset >= 0) {
    const char* pName = _aText.data() + Scan.DeepOffset + 1;
    const char* pEnd = pName;
    _SkipName(pEnd);
    _Fail(sTooDeep, DeepAtStart ? 0 : (size_t)Scan.DeepOffset);
    _DeepElement.assign(pName, pEnd);
    return false;
  }
  try {
    if (Text == XMLDOC_TEXT_VALUES)
      _Doc.parse<rapidxml::parse_no_data_nodes>(_aText.data());
    else
      _Doc.parse<0>(_aText.data());
  } catch (const rapidxml::parse_error& e) {
    _Fail(e.what(), (size_t)(e.where<char>() - _aText.data()));
    return false;
  } catch (const std::bad_alloc&) {
    _Fail(_sNoMemory, 0);
    return false;
  }
  return true;
}

bool CXmlDocument::Parse(const char* pData, size_t Len) {
  _Doc.clear();
  _Error.clear();
  _DeepElement.clear();
  _ErrorOffset = 0;
  if (pData == nullptr) Len = 0;
  if (Len > XMLDOC_MAX_TEXT_SIZE) {
    _aText.assign(1, '\0');
    _Fail(_sTooLong, XMLDOC_MAX_TEXT_SIZE);
    return false;
  }
  _aText.clear();
  _aText.reserve(Len + 1); // sized exactly: the terminator would double a full vector
  _aText.assign(pData, pData + Len);
  _aText.push_back('\0');
  return _ParseText(XMLDOC_MAX_DEPTH, _sTooDeep, false);
}

bool CXmlDocument::LoadFile(const QString& Path, XMLDOC_TEXT Text) {
  _Doc.clear();
  _Error.clear();
  _DeepElement.clear();
  _ErrorOffset = 0;
  _aText.assign(1, '\0');
  bool Ok = false;
  try {
    QByteArray Data = YFile::ReadData(Path, XMLDOC_MAX_FILE_SIZE + 1);
    if (Data.size() > XMLDOC_MAX_FILE_SIZE) {
      _Fail(_sFileTooLarge, 0);
    } else {
      // One copy of the file while the tree is built: the text sized exactly (appending the
      // terminator to a full vector would copy it into one of twice the size), the file's
      // bytes let go before parsing.
      _aText.clear();
      _aText.reserve((size_t)Data.size() + 1);
      _aText.assign(Data.constData(), Data.constData() + Data.size());
      _aText.push_back('\0');
      Data = QByteArray();
      Ok = _ParseText(XMLDOC_MAX_FILE_DEPTH, _sFileTooDeep, true, Text);
    }
  } catch (...) {
    _Fail("", 0); // the reason of anything but a parse error is not known
  }
  if (Ok) return true;
  _aText.assign(1, '\0');
  _ReportParseError(Path, _Error.c_str(), _ErrorOffset);
  return false;
}

void CXmlDocument::_ReportParseError(const QString& Name, const char* sMessage, size_t Offset) {
  // Joined, not formatted: a path may hold "%1".
  LOG_Error(QStringLiteral("Error parsing xml document ") + Name + QStringLiteral(": ") +
            QString::fromUtf8(sMessage) + QStringLiteral(" at position ") +
            QString::number((qulonglong)Offset));
}

XMLDOC_NODE* CXmlDocument::GetRoot() const {
  return _Doc.first_node();
}

XMLDOC_NODE* CXmlDocument::CreateNode(const char* sName, const char* sValue) {
  const char* sNameCopy = _Doc.allocate_string(sName, strlen(sName) + 1);
  if (sValue == nullptr) return _Doc.allocate_node(rapidxml::node_element, sNameCopy);
  const size_t ValueLen = strlen(sValue);
  const char* sValueCopy = _Doc.allocate_string(sValue, ValueLen + 1);
  return _Doc.allocate_node(rapidxml::node_element, sNameCopy, sValueCopy, 0, ValueLen);
}

XMLDOC_NODE* CXmlDocument::AddNode(XMLDOC_NODE* pParent, const char* sName, const char* sValue) {
  XMLDOC_NODE* pNode = CreateNode(sName, sValue);
  (pParent != nullptr ? pParent : &_Doc)->append_node(pNode);
  return pNode;
}

I32 CXmlDocument::Print(const XMLDOC_NODE* pNode, char* pBuf, U32 Size) {
  if (pBuf == nullptr || Size == 0) return -1;
  pBuf[0] = '\0';
  if (pNode == nullptr) return 0;
  std::string Text;
  rapidxml::print(std::back_inserter(Text), *pNode);
  if (Text.size() + 1 > Size) return -1;
  memcpy(pBuf, Text.c_str(), Text.size() + 1);
  if (UTIL_ReplaceAll(Size, pBuf, "&quot;", "\"") < 0) {
    pBuf[0] = '\0';
    return -1;
  }
  return (I32)strlen(pBuf);
}

//
// CXmlNode
//

namespace {

bool _HasName(const XMLDOC_NODE* pNode, const char* sName, bool CaseSensitive) {
  if (pNode->type() != rapidxml::node_element) return false;
  return rapidxml::internal::compare(pNode->name(), pNode->name_size(), sName, strlen(sName),
                                     CaseSensitive);
}

// One digit of a base, or -1.
I32 _DigitValue(char c, U32 Base) {
  I32 v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v >= 0 && (U32)v < Base ? v : -1;
}

// A whole unsigned number of the span with C-style base detection.
bool _ParseU64(const char* p, const char* pEnd, U64* pValue) {
  U32 Base = 10;
  if (pEnd - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    Base = 16;
    p += 2;
  } else if (pEnd - p >= 2 && p[0] == '0') {
    Base = 8;
    p++;
  }
  if (p == pEnd) return false;
  U64 Value = 0;
  for (; p < pEnd; p++) {
    const I32 Digit = _DigitValue(*p, Base);
    if (Digit < 0 || Value > (~0ULL - (U64)Digit) / Base) return false;
    Value = Value * Base + (U64)Digit;
  }
  *pValue = Value;
  return true;
}

} // namespace

const XMLDOC_NODE* CXmlNode::FindNode(const XMLDOC_NODE* pStart, const char* sName,
                                      bool CaseSensitive) {
  if (pStart == nullptr) return nullptr;
  if (sName == nullptr) return pStart->first_node();
  for (const XMLDOC_NODE* p = pStart->first_node(); p != nullptr; p = p->next_sibling()) {
    if (_HasName(p, sName, CaseSensitive)) return p;
  }
  for (const XMLDOC_NODE* p = pStart->first_node(); p != nullptr; p = p->next_sibling()) {
    const XMLDOC_NODE* pFound = FindNode(p, sName, CaseSensitive);
    if (pFound != nullptr) return pFound;
  }
  return nullptr;
}

U64 CXmlNode::ToU64(const XMLDOC_NODE* pNode, U64 Default) {
  if (pNode == nullptr) return Default;
  const char* p = pNode->value();
  const char* pEnd = p + pNode->value_size();
  while (p < pEnd && _IsWhite(*p))
    p++;
  while (pEnd > p && _IsWhite(pEnd[-1]))
    pEnd--;
  U64 Value = 0;
  return _ParseU64(p, pEnd, &Value) ? Value : Default;
}

std::string CXmlNode::ToStr(const XMLDOC_NODE* pNode) {
  return pNode != nullptr ? std::string(pNode->value(), pNode->value_size()) : std::string();
}

I32 CXmlNode::GetChildCount(const XMLDOC_NODE* pNode) {
  I32 Count = 0;
  if (pNode == nullptr) return 0;
  for (const XMLDOC_NODE* p = pNode->first_node(); p != nullptr; p = p->next_sibling())
    Count++;
  return Count;
}
