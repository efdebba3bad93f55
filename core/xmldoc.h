// CXmlDocument and CXmlNode: XML documents over RapidXML for the settings texts that the
// device layer writes and the settings dialogs read, print and edit section by section, and
// for the register description files.
//
// Parsing never throws and never recurses without bound: a text longer than
// XMLDOC_MAX_TEXT_SIZE bytes, or one that nests elements deeper than XMLDOC_MAX_DEPTH levels
// (found by a walk over the text that follows RapidXML's grammar, before RapidXML's recursive
// parser runs), is refused; a refused or unparsable text leaves the document empty and keeps
// the reason and its byte offset. RapidXML expands only the predefined entities and character
// references and reads no DTD.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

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
