// XML documents over RapidXML: parsing behind a size and nesting check, lookup, numbers and
// printing; the compact trees of large files, built by the nesting walk.

#include "core/xmldoc.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>
#include <unordered_map>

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

// What a walk reports to a sink that builds something; _NO_SINK builds nothing.
struct _NO_SINK {
  void Start(const char*, const char*) {}
  void Attr(const char*, const char*, const char*, const char*) {}
  void Opened() {}
  void Data(const char*, const char*) {}
  void End() {}
};

// attribute: name white* "=" white* quote any quote white*
template <class SINK> bool _SkipAttribute(const char*& p, SINK& Sink) {
  const char* pName = p;
  while (_IsAttrNameChar(*p))
    p++;
  const char* pNameEnd = p;
  _SkipWhite(p);
  if (*p++ != '=') return false;
  _SkipWhite(p);
  const char Quote = *p;
  if (Quote != '\'' && Quote != '"') return false;
  const char* pValue = p + 1;
  p = strchr(pValue, Quote);
  if (p == nullptr) return false;
  Sink.Attr(pName, pNameEnd, pValue, p);
  p++;
  _SkipWhite(p);
  return true;
}

// start tag: name white* attribute* (">" | "/>"); p after the '<'. Opens: the tag was ">".
template <class SINK> bool _SkipStartTag(const char*& p, bool* pOpens, SINK& Sink) {
  const char* pName = p;
  _SkipName(p);
  if (p == pName) return false;
  Sink.Start(pName, p);
  _SkipWhite(p);
  while (_IsAttrNameChar(*p)) {
    if (!_SkipAttribute(p, Sink)) return false;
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

// The walk of a zero-terminated text, telling the sink of each element's start tag, its
// attributes, its opening (a tag that is not self-closing), each run of text inside elements
// up to the next markup, and each end tag, in text order.
template <class SINK> XMLDOC_SCAN _XmlDocWalk(const char* sText, I32 MaxAllowed, SINK& Sink) {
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
      const char* pRun = p;
      p += strcspn(p, "<"); // character data
      if (*p != '\0') Sink.Data(pRun, p);
      continue;
    }
    if (p[1] == '/' && Depth > 0) {
      if (!_SkipEndTag(p)) break;
      Depth--;
      Sink.End();
      continue;
    }
    const char* pTag = p++;
    if (*p == '?' || *p == '!') {
      if (!_SkipSpecial(p)) break;
      continue;
    }
    bool Opens = false;
    if (!_SkipStartTag(p, &Opens, Sink)) break;
    const I32 Level = Depth + 1;
    if (Level > Scan.MaxDepth) Scan.MaxDepth = Level;
    if (Level > MaxAllowed) {
      Scan.DeepOffset = pTag - sText;
      break;
    }
    if (!Opens) continue;
    Depth = Level;
    Sink.Opened();
  }
  return Scan;
}

} // namespace

XMLDOC_SCAN _XmlDocScan(const char* sText, I32 MaxAllowed) {
  _NO_SINK Sink;
  return _XmlDocWalk(sText, MaxAllowed, Sink);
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

//
// CXmlTree
//

namespace {

enum : U32 { _EXPAND = 0x80000000u }; // ValueSize: the value holds references to expand

// A character reference "&#...;" at p read as RapidXML reads it: "x" then hexadecimal digits,
// else digits where hexadecimal ones count too, the code kept modulo 2^64. False where
// RapidXML fails: a code beyond U+10FFFF, or no ';' after the digits.
bool _ReadCharRef(const char* p, U64* pCode, const char** ppEnd) {
  const U8* aDigit = XMLDOC_TABLES::lookup_digits;
  const bool Hex = p[2] == 'x';
  p += Hex ? 3 : 2;
  U64 Code = 0;
  for (; aDigit[(U8)*p] != 0xFF; p++)
    Code = Code * (Hex ? 16 : 10) + aDigit[(U8)*p];
  *pCode = Code;
  *ppEnd = p + 1;
  return Code < 0x110000 && *p == ';';
}

// The character of a predefined entity at p and its length; 0 when there is none.
U32 _NamedRef(const char* p, char* pChar) {
  struct REF {
    const char* sText;
    char c;
  };
  static const REF aRef[] = {
      {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&gt;", '>'}, {"&lt;", '<'},
  };
  for (const REF& r : aRef) {
    const size_t Len = strlen(r.sText);
    if (strncmp(p, r.sText, Len) == 0) {
      *pChar = r.c;
      return (U32)Len;
    }
  }
  return 0;
}

// Whether every character reference in the span reads (the span holds '&' only there).
bool _RefsValid(const char* p, const char* pEnd) {
  while ((p = (const char*)memchr(p, '&', (size_t)(pEnd - p))) != nullptr) {
    U64 Code = 0;
    if (p[1] == '#') {
      if (!_ReadCharRef(p, &Code, &p)) return false;
    } else {
      p++;
    }
  }
  return true;
}

// Expands the references of a span whose references read, in place; the new length.
U32 _ExpandRefs(char* p, U32 Len) {
  const char* pSrc = p;
  const char* pEnd = p + Len;
  char* pDest = p;
  while (pSrc < pEnd) {
    char c = 0;
    U32 n = 0;
    U64 Code = 0;
    if (*pSrc != '&') {
      *pDest++ = *pSrc++;
    } else if (pSrc[1] == '#') {
      _ReadCharRef(pSrc, &Code, &pSrc);
      if (Code < 0x80) {
        *pDest++ = (char)Code;
      } else {
        const U32 Bytes = Code < 0x800 ? 2 : Code < 0x10000 ? 3 : 4;
        static const U8 aLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (U32 i = Bytes - 1; i > 0; i--, Code >>= 6)
          pDest[i] = (char)((Code & 0x3F) | 0x80);
        pDest[0] = (char)(Code | aLead[Bytes]);
        pDest += Bytes;
      }
    } else if ((n = _NamedRef(pSrc, &c)) != 0) {
      *pDest++ = c;
      pSrc += n;
    } else {
      *pDest++ = *pSrc++;
    }
  }
  return (U32)(pDest - p);
}

// Whether a value's first character expands to a zero byte, as a reference to code 0 does:
// RapidXML then takes a later run of text as the element's value.
bool _StartsWithZero(const char* p, U32 Len) {
  U64 Code = 0;
  const char* pEnd = nullptr;
  return Len == 0 || (p[0] == '&' && p[1] == '#' && _ReadCharRef(p, &Code, &pEnd) && Code == 0);
}

bool _AllWhite(const char* p, const char* pEnd) {
  for (; p < pEnd; p++) {
    if (!_IsWhite(*p)) return false;
  }
  return true;
}

// Builds the records of a walk, a name's offset in the text standing for its place. A
// reference that does not read stops the building; the walk goes on for the nesting check.
struct _TREE_SINK {
  const char* pText;
  XMLDOC_ELEM* aElem;
  U32 Capacity;             // records the array takes
  U32 Count = 0;            // records made
  std::vector<U32> aOpen;   // open elements, outermost first
  std::vector<U32> aLast;   // the last child so far of each open element and of the top level
  std::vector<U32> aExpand; // records whose values hold references
  U32 Current = 0;          // the element whose start tag is read
  bool Failed = false;

  const char* _Value(const XMLDOC_ELEM& Elem) const {
    return pText + Elem.NameRel + Elem.ValueDelta;
  }
  U32 _Add(const char* pName, const char* pEnd, I32 ValueDelta, U32 ValueSize, U32 Parent) {
    if (Count == Capacity) throw std::bad_alloc(); // the bound of _Build rules this out
    aElem[Count] = {(U32)(pName - pText), (U32)(pEnd - pName), ValueDelta, ValueSize, 0, Parent};
    return Count++;
  }
  // The value's references: checked now, expanded once the walk has succeeded.
  void _NoteRefs(U32 Index, const char* p, const char* pEnd) {
    if (memchr(p, '&', (size_t)(pEnd - p)) == nullptr) return;
    if (!_RefsValid(p, pEnd)) {
      Failed = true;
      return;
    }
    if ((aElem[Index].ValueSize & _EXPAND) == 0) aExpand.push_back(Index);
    aElem[Index].ValueSize |= _EXPAND;
  }
  void Start(const char* pName, const char* pEnd) {
    if (Failed) return;
    const U32 Index = Count;
    const U32 Parent = aOpen.empty() ? 0 : Index - aOpen.back();
    _Add(pName, pEnd, 0, 0, Parent);
    if (aLast.back() != ~0u) aElem[aLast.back()].NextDelta = Index - aLast.back();
    aLast.back() = Index;
    Current = Index;
  }
  void Attr(const char* pName, const char* pNameEnd, const char* pValue, const char* pEnd) {
    if (Failed) return;
    const U32 Index = _Add(pName, pNameEnd, (I32)(pValue - pName), (U32)(pEnd - pValue),
                           XMLDOC_ELEM::XMLDOC_ATTR | (Count - Current));
    _NoteRefs(Index, pValue, pEnd);
  }
  void Opened() {
    if (Failed) return;
    aOpen.push_back(Current);
    aLast.push_back(~0u);
  }
  void Data(const char* p, const char* pEnd) {
    if (Failed || _AllWhite(p, pEnd)) return;
    const U32 Index = aOpen.back();
    XMLDOC_ELEM& Elem = aElem[Index];
    if (_StartsWithZero(_Value(Elem), Elem.ValueSize & ~_EXPAND)) {
      Elem.ValueDelta = (I32)(p - (pText + Elem.NameRel));
      Elem.ValueSize = (Elem.ValueSize & _EXPAND) | (U32)(pEnd - p);
      _NoteRefs(Index, p, pEnd);
    } else if (memchr(p, '&', (size_t)(pEnd - p)) != nullptr && !_RefsValid(p, pEnd)) {
      Failed = true; // a run after the value is expanded too, and may fail
    }
  }
  void End() {
    if (Failed) return;
    aOpen.pop_back();
    aLast.pop_back();
  }
};

} // namespace

bool XMLDOC_ELEM::IsNamed(const char* sName, bool CaseSensitive) const {
  return rapidxml::internal::compare(Name(), NameSize, sName, strlen(sName), CaseSensitive);
}

namespace {

// p or the first sibling after it named sName (of Len bytes) in any case; any with a null name.
const XMLDOC_ELEM* _FromNamed(const XMLDOC_ELEM* p, const char* sName, size_t Len) {
  if (sName == nullptr) return p;
  for (;; p += p->NextDelta) {
    if (p->NameSize == Len && rapidxml::internal::compare(p->Name(), Len, sName, Len, false))
      return p;
    if (p->NextDelta == 0) return nullptr;
  }
}

} // namespace

const XMLDOC_ELEM* XMLDOC_ELEM::FirstChild(const char* sName) const {
  const XMLDOC_ELEM* p = this + 1; // the zeroed last record ends every array
  while (p->IsAttr())
    p++;
  if (p->ParentDelta != (U32)(p - this)) return nullptr;
  return _FromNamed(p, sName, sName != nullptr ? strlen(sName) : 0);
}

const XMLDOC_ELEM* XMLDOC_ELEM::NextSibling(const char* sName) const {
  if (NextDelta == 0) return nullptr;
  return _FromNamed(this + NextDelta, sName, sName != nullptr ? strlen(sName) : 0);
}

const XMLDOC_ELEM* XMLDOC_ELEM::FindAttr(const char* sName) const {
  for (const XMLDOC_ELEM* p = this + 1; p->IsAttr(); p++) {
    if (p->IsNamed(sName, false)) return p;
  }
  return nullptr;
}

bool CXmlTree::LoadFile(const QString& Path) {
  _pElem.reset();
  _NumElem = 0;
  _Error.clear();
  _DeepElement.clear();
  _ErrorOffset = 0;
  bool Ok = false;
  try {
    QByteArray Text = YFile::ReadData(Path, XMLDOC_MAX_FILE_SIZE + 1);
    if (Text.size() > XMLDOC_MAX_FILE_SIZE) {
      _Error = _sFileTooLarge;
    } else {
      // Zero-terminated, and a copy of its own when shared: references expand in place.
      Ok = _Build(Text.data(), (size_t)Text.size());
    }
  } catch (const std::bad_alloc&) {
    _Error = _sNoMemory;
  } catch (...) {
    _Error.clear(); // the reason of anything but a parse error is not known
  }
  if (Ok) return true;
  _pElem.reset();
  _NumElem = 0;
  CXmlDocument::_ReportParseError(Path, _Error.c_str(), _ErrorOffset);
  return false;
}

// The records of the text, or the reason it is refused: where the walk fails RapidXML parses
// the untouched text to name the fault.
bool CXmlTree::_Build(char* pText, size_t Size) {
  // Every element starts at a '<' before a name and every attribute has a '=': enough
  // records for the walk, and few more.
  const char* pEnd = pText + Size;
  size_t Bound = (size_t)std::count((const char*)pText, pEnd, '=');
  for (const char* p = pText; (p = (const char*)memchr(p, '<', (size_t)(pEnd - p))) != nullptr;)
    Bound += _IsNameChar(*++p) ? 1 : 0;
  // The kept names and values are parts of the text that do not overlap: at most its size.
  _pElem.reset(new XMLDOC_ELEM[Bound + 1 + (Size + sizeof(XMLDOC_ELEM) - 1) / sizeof(XMLDOC_ELEM)]);
  _TREE_SINK Sink;
  Sink.pText = pText;
  Sink.aElem = _pElem.get();
  Sink.Capacity = (U32)Bound;
  Sink.aLast.push_back(~0u);
  const XMLDOC_SCAN Scan = _XmlDocWalk(pText, XMLDOC_MAX_FILE_DEPTH, Sink);
  if (Scan.DeepOffset >= 0) {
    const char* pName = pText + Scan.DeepOffset + 1;
    const char* pNameEnd = pName;
    _SkipName(pNameEnd);
    _Error = _sFileTooDeep;
    _DeepElement.assign(pName, pNameEnd);
    return false;
  }
  if (!Scan.Complete || Sink.Failed) {
    _pElem.reset();
    rapidxml::xml_document<char> Doc;
    try {
      Doc.parse<rapidxml::parse_no_data_nodes>(pText);
    } catch (const rapidxml::parse_error& e) {
      _Error = e.what();
      _ErrorOffset = (size_t)(e.where<char>() - pText);
    }
    return false;
  }
  for (const U32 Index : Sink.aExpand) {
    XMLDOC_ELEM& Elem = _pElem[Index];
    Elem.ValueSize = _ExpandRefs(pText + Elem.NameRel + Elem.ValueDelta, Elem.ValueSize & ~_EXPAND);
  }
  _NumElem = Sink.Count;
  _pElem[_NumElem] = {0, 0, 0, 0, 0, 0};
  _KeepNamesAndValues(pText);
  return true;
}

// Writes after the records what they point at, each name once and every value: the markup
// and the repeated names go with the text.
void CXmlTree::_KeepNamesAndValues(const char* pText) {
  std::unordered_map<std::string_view, U32> Names; // offset among the kept bytes by name
  struct RECENT {
    const char* pName;
    U32 Size;
    U32 Offset;
  };
  RECENT aRecent[256] = {}; // names just seen, most files using a few dozen
  std::vector<U32> aNameOffset(_NumElem);
  size_t Size = 0;
  for (U32 i = 0; i < _NumElem; i++) {
    const XMLDOC_ELEM& Elem = _pElem[i];
    const char* pName = pText + Elem.NameRel;
    const U8 Key = (U8)((U8)pName[0] * 7 + (U8)pName[Elem.NameSize - 1] + Elem.NameSize);
    RECENT& Recent = aRecent[Key];
    if (Recent.pName == nullptr || Recent.Size != Elem.NameSize ||
        memcmp(Recent.pName, pName, Elem.NameSize) != 0) {
      const auto It = Names.emplace(std::string_view(pName, Elem.NameSize), (U32)Size);
      if (It.second) Size += Elem.NameSize;
      Recent = {pName, Elem.NameSize, It.first->second};
    }
    aNameOffset[i] = Recent.Offset;
    Size += Elem.ValueSize;
  }
  char* pKept = (char*)(_pElem.get() + _NumElem + 1);
  size_t Pos = 0; // the same order again: a name where it first occurs, then the value
  for (U32 i = 0; i < _NumElem; i++) {
    XMLDOC_ELEM& Elem = _pElem[i];
    if (aNameOffset[i] == Pos) {
      memcpy(pKept + Pos, pText + Elem.NameRel, Elem.NameSize);
      Pos += Elem.NameSize;
    }
    memcpy(pKept + Pos, pText + Elem.NameRel + Elem.ValueDelta, Elem.ValueSize);
    Elem.NameRel = (U32)(pKept + aNameOffset[i] - (const char*)&Elem);
    Elem.ValueDelta = (I32)(Pos - aNameOffset[i]);
    Pos += Elem.ValueSize;
  }
}

namespace {

std::string _Span(const char* p, size_t Len) {
  return std::string(p, Len);
}

std::string _ElemDiff(const XMLDOC_NODE* pNode, const XMLDOC_ELEM* pElem, const std::string& At) {
  const std::string Name = _Span(pNode->name(), pNode->name_size());
  const std::string Here = At + "/" + Name;
  if (_Span(pElem->Name(), pElem->NameLen()) != Name) return Here + ": name";
  if (_Span(pElem->Value(), pElem->ValueLen()) != _Span(pNode->value(), pNode->value_size()))
    return Here + ": value";
  U32 i = 0;
  for (const auto* pAttr = pNode->first_attribute(); pAttr != nullptr;
       pAttr = pAttr->next_attribute(), i++) {
    const XMLDOC_ELEM& Attr = pElem[1 + i];
    if (!Attr.IsAttr() || Attr.Parent() != pElem ||
        _Span(Attr.Name(), Attr.NameLen()) != _Span(pAttr->name(), pAttr->name_size()) ||
        _Span(Attr.Value(), Attr.ValueLen()) != _Span(pAttr->value(), pAttr->value_size())) {
      return Here + ": attribute " + std::to_string(i);
    }
  }
  if (pElem[1 + i].IsAttr()) return Here + ": attributes";
  const XMLDOC_ELEM* pChild = pElem->FirstChild();
  for (const XMLDOC_NODE* p = pNode->first_node(); p != nullptr; p = p->next_sibling()) {
    if (pChild == nullptr) return Here + ": children";
    if (pChild->Parent() != pElem) return Here + ": parent";
    const std::string Diff = _ElemDiff(p, pChild, Here);
    if (!Diff.empty()) return Diff;
    pChild = pChild->NextSibling();
  }
  return pChild == nullptr ? std::string() : Here + ": children";
}

} // namespace

std::string _XmlTreeDiff(const XMLDOC_NODE* pNode, const XMLDOC_ELEM* pElem) {
  for (; pNode != nullptr; pNode = pNode->next_sibling(), pElem = pElem->NextSibling()) {
    if (pElem == nullptr) return "top level: elements";
    if (pElem->Parent() != nullptr) return "top level: parent";
    const std::string Diff = _ElemDiff(pNode, pElem, "");
    if (!Diff.empty()) return Diff;
  }
  return pElem == nullptr ? std::string() : "top level: elements";
}
