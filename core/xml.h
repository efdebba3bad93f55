// XML_: a small reader of the restricted XML dialect of the memory-map files.
//
// A file becomes a tree of elements with attributes. The dialect knows start tags, end tags,
// self-closing tags, comments and "<!DOC..." declarations, and an XML declaration
// ("<?xml ...?>", after an optional UTF-8 byte-order mark) at the very start; it has no text
// content, no entity decoding and no other processing instructions, and whatever it does not
// understand fails the whole parse. An element without children must be self-closing. Names consist
// of ASCII letters, digits and '!'; names and values keep at most XML_MAX_TEXT_LEN characters.
// Nodes, texts and documents come from OSUTIL_Alloc.
#pragma once

#include "core/types.h"

enum { XML_MAX_TEXT_LEN = 127 }; // characters kept of a name or value; the rest is read over

// One attribute of a start tag; the list keeps text order.
struct XML_ATTR {
  char* sName;     // attribute name, zero-terminated
  char* sValue;    // value as written between double quotes, zero-terminated; may be empty
  int NameLen;     // stored length of sName
  int ValueLen;    // stored length of sValue
  XML_ATTR* pNext; // next attribute, or null
  XML_ATTR* pPrev; // previous attribute, or null
};

// One element.
struct XML_NODE {
  char* sName;            // element name, zero-terminated
  int NameLen;            // stored length of sName
  XML_ATTR* pAttrList;    // first attribute, or null
  XML_NODE* pParent;      // enclosing element; null for the root and its siblings
  XML_NODE* pPrevSibling; // previous element at the same level, or null
  XML_NODE* pNextSibling; // next element at the same level, or null
  XML_NODE* pFirstChild;  // first enclosed element, or null
};

// A parsed file.
struct XML_DOC {
  XML_NODE* pRoot; // first element of the text; null when the text did not parse
  int NumLines;    // line feeds passed over while parsing (not those inside values)
};

// Reads and parses a file. Null when the file cannot be opened or read, is empty, or memory
// runs out; otherwise a document whose pRoot is null when the text does not parse. The caller
// frees pRoot with XML_FreeNode and then the document with OSUTIL_Free.
XML_DOC* XML_LoadFile(const char* sPath);

// Frees the node, the nodes after it through pNextSibling and everything they enclose, with
// their attributes and texts. Works without recursion, so any depth is fine.
void XML_FreeNode(XML_NODE* pNode);
