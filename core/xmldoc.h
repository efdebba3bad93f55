// CXmlDocument and CXmlNode: XML documents over RapidXML for the settings texts that the
// device layer writes and the settings dialogs read, print and edit section by section.
// CXmlTree: a compact read-only tree of a large file (the register description files) that
// gives the same elements, attributes and values as CXmlDocument::LoadFile with
// XMLDOC_TEXT_VALUES, in a fraction of the memory.
//
// Parsing never throws and never recurses without bound: a text longer than
// XMLDOC_MAX_TEXT_SIZE bytes, or one that nests elements deeper than XMLDOC_MAX_DEPTH levels
// (found by a walk over the text that follows RapidXML's grammar, before RapidXML's recursive
// parser runs), is refused; a refused or unparsable text leaves the document empty and keeps
// the reason and its byte offset. RapidXML expands only the predefined entities and character
// references and reads no DTD.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include <QByteArray>
#include <QString>

#include "core/types.h"

typedef rapidxml::xml_node<char> XMLDOC_NODE;

enum {
  XMLDOC_MAX_TEXT_SIZE = 64 * 1024,        // bytes of a text that Parse takes
  XMLDOC_MAX_DEPTH = 16,                   // element levels of a text that Parse takes
  XMLDOC_MAX_FILE_SIZE = 64 * 1024 * 1024, // bytes of a file that LoadFile takes
  XMLDOC_MAX_FILE_DEPTH = 64,              // element levels of a file that LoadFile takes
};

// What a file's tree keeps of the text inside elements.
enum XMLDOC_TEXT {
  XMLDOC_TEXT_NODES,  // data nodes, as Parse makes them (and each element's value)
  XMLDOC_TEXT_VALUES, // only each element's value, the text before its first child element:
                      // half the nodes of a file of small elements
};

class CXmlDocument {
public:
  CXmlDocument() = default;
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Parses a copy of Len bytes with RapidXML's default flags (a UTF-8 byte-order mark is
  // skipped; the text ends at its first zero byte). False when the text is refused or does
  // not parse: the document is then empty and GetError/GetErrorOffset say why and where.
  // An empty text parses to an empty document.
  bool Parse(const char* pData, size_t Len);
  // Reads the whole file (virtual files included) and parses it like Parse, within the file
  // bounds, keeping the text inside elements as Text says. A failure writes one error line to
  // the log and leaves the document empty; a missing or unreadable file is an empty document
  // without a message. False on failure.
  bool LoadFile(const QString& Path, XMLDOC_TEXT Text = XMLDOC_TEXT_NODES);
  // The first element of the document; null when it has none.
  XMLDOC_NODE* GetRoot() const;
  // The reason of the last failed Parse, empty after a successful one.
  const std::string& GetError() const { return _Error; }
  // Byte offset in the parsed text at which the last Parse failed.
  size_t GetErrorOffset() const { return _ErrorOffset; }
  // The name of the element that nests too deeply when the last Parse was refused for that;
  // empty otherwise.
  const std::string& GetDeepElement() const { return _DeepElement; }

  // An element with copies of the name and the value (null: none) in the document's pool,
  // not yet linked into the tree.
  XMLDOC_NODE* CreateNode(const char* sName, const char* sValue = nullptr);
  // CreateNode, appended as the last child of pParent (null: of the document itself).
  XMLDOC_NODE* AddNode(XMLDOC_NODE* pParent, const char* sName, const char* sValue = nullptr);

  // Prints a node with RapidXML's default flags (one element a line, a tab per level,
  // self-closing empty elements, a line break after each element) into a buffer of Size
  // bytes, zero-terminated, and turns every "&quot;" back into a plain double quote. The
  // length of the text, or -1 with an empty buffer when the printed text does not fit.
  static I32 Print(const XMLDOC_NODE* pNode, char* pBuf, U32 Size);

  // The log's error line of a file that failed to load.
  static void _ReportParseError(const QString& Name, const char* sMessage, size_t Offset);

private:
  void _Fail(const char* sReason, size_t Offset);
  bool _ParseText(I32 MaxDepth, const char* sTooDeep, bool DeepAtStart,
                  XMLDOC_TEXT Text = XMLDOC_TEXT_NODES);

  rapidxml::xml_document<char> _Doc; // the tree and the pool of its names and values
  std::vector<char> _aText;          // the parsed text, which the tree points into
  std::string _Error;                // reason of the last failed Parse
  size_t _ErrorOffset = 0;           // its byte offset
  std::string _DeepElement;          // name of the element nested too deeply
};

// One element of a CXmlTree, or one of its attributes: 24 bytes. The records lie in document
// order in one array: an element, then its attributes, then its first child element; the
// links are distances within the array, so a record finds its neighbours without the tree.
// After the records the tree keeps each name once and the values, not zero-terminated.
struct XMLDOC_ELEM {
  U32 NameRel;     // bytes from this record to its name; a value starts at the name + ValueDelta
  U32 NameSize;    // bytes of the name
  I32 ValueDelta;  // an element's value: its first character data (RapidXML's rule)
  U32 ValueSize;   // bytes of the value
  U32 NextDelta;   // records to the next sibling element, 0: none
  U32 ParentDelta; // records back to the parent element, 0: none (top level); an attribute's
                   // has XMLDOC_ATTR set, with the distance to its element

  const char* Name() const { return (const char*)this + NameRel; }
  U32 NameLen() const { return NameSize; }
  const char* Value() const { return Name() + ValueDelta; }
  U32 ValueLen() const { return ValueSize; }
  bool IsAttr() const { return (ParentDelta & XMLDOC_ATTR) != 0; }
  // The name compared with sName, ASCII letters of any case matching when not CaseSensitive.
  bool IsNamed(const char* sName, bool CaseSensitive) const;
  // The first child element, of that name in any case when sName is not null; null if none.
  const XMLDOC_ELEM* FirstChild(const char* sName = nullptr) const;
  // The next sibling element, of that name in any case when sName is not null; null if none.
  const XMLDOC_ELEM* NextSibling(const char* sName = nullptr) const;
  // The enclosing element (an attribute's element); null at the top level.
  const XMLDOC_ELEM* Parent() const {
    return ParentDelta != 0 ? this - (ParentDelta & ~XMLDOC_ATTR) : nullptr;
  }
  // The first attribute of that name in any case; null if none.
  const XMLDOC_ELEM* FindAttr(const char* sName) const;

  enum : U32 { XMLDOC_ATTR = 0x80000000u };
};

class CXmlTree {
public:
  CXmlTree() = default;
  CXmlTree(const CXmlTree&) = delete;
  CXmlTree& operator=(const CXmlTree&) = delete;

  // Reads the file like CXmlDocument::LoadFile(Path, XMLDOC_TEXT_VALUES), with the same
  // bounds, failures, reasons, offsets and log line. False on failure: the tree is then empty.
  bool LoadFile(const QString& Path);
  // The first element of the file; null when it has none.
  const XMLDOC_ELEM* GetRoot() const { return _NumElem > 0 ? _pElem.get() : nullptr; }
  const std::string& GetError() const { return _Error; }
  size_t GetErrorOffset() const { return _ErrorOffset; }
  const std::string& GetDeepElement() const { return _DeepElement; }

private:
  bool _Build(char* pText, size_t Size);
  void _KeepNamesAndValues(const char* pText);

  // The records, a zeroed one after them, then the names and values; room is made for the
  // most the text can hold, of which only what is written becomes resident.
  std::unique_ptr<XMLDOC_ELEM[]> _pElem;
  U32 _NumElem = 0;         // records before the zeroed one
  std::string _Error;       // reason of a failed load
  size_t _ErrorOffset = 0;  // its byte offset
  std::string _DeepElement; // name of the element nested too deeply
};

class CXmlNode {
public:
  // The first direct child element of pStart with that name, else the first match found by
  // searching each child's subtree in document order by the same rule; null when there is
  // none or pStart is null. A null name gives pStart's first child node of any type.
  static const XMLDOC_NODE* FindNode(const XMLDOC_NODE* pStart, const char* sName,
                                     bool CaseSensitive = true);
  // The node's character data as an unsigned 64-bit number with C-style base detection
  // ("0x" hexadecimal, a leading 0 octal, else decimal; white space around it ignored);
  // Default when the node is null or its data is not a whole number that fits.
  static U64 ToU64(const XMLDOC_NODE* pNode, U64 Default);
  // The node's character data; empty when the node is null.
  static std::string ToStr(const XMLDOC_NODE* pNode);
  // Child nodes of every type (elements and character data); 0 for a null node.
  static I32 GetChildCount(const XMLDOC_NODE* pNode);
};
