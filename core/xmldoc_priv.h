// Internals of the XML documents for white-box tests and the fuzz target.
#pragma once

#include "core/xmldoc.h"

// What the nesting walk found in a text.
struct XMLDOC_SCAN {
  I32 MaxDepth;   // deepest element level reached (0: no element), up to MaxAllowed + 1
  I64 DeepOffset; // byte offset of the first element deeper than allowed, -1 when none
  bool Complete;  // the walk reached the end of the text without an error
};

// Walks a zero-terminated text as RapidXML's parser with default flags does, without building
// anything, up to its first error (where RapidXML stops too) or the first element deeper than
// MaxAllowed levels.
XMLDOC_SCAN _XmlDocScan(const char* sText, I32 MaxAllowed);

// Element levels of a parsed tree below pNode (1 for an element without child elements).
I32 _XmlDocTreeDepth(const XMLDOC_NODE* pNode);

// Where a compact tree differs from RapidXML's tree of the same file (loaded with
// XMLDOC_TEXT_VALUES): names, values, attributes and child elements in order, from the first
// top-level element on; empty when they agree.
std::string _XmlTreeDiff(const XMLDOC_NODE* pNode, const XMLDOC_ELEM* pElem);
