// Small XML reader: the element tree of a memory-map file.
//
// The parser is a loop over tags that keeps the current element; it does not recurse, so the
// nesting depth is bounded by memory alone. The text is read through a bounded cursor that
// stops at the end of the file's bytes or at its first zero byte, whichever comes first.

#include "core/xml.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "core/util.h"

namespace {

// Bounded cursor over the text being parsed.
struct XML_CURSOR {
  const char* p;    // next character
  const char* pEnd; // end of the text
  int* pNumLines;   // line counter of the document being built
};

// A name or value as read, before it is stored.
struct XML_TEXT {
  char ac[XML_MAX_TEXT_LEN + 1]; // the kept characters, zero-terminated
  int Len;                       // number of kept characters
};

// Parse state of the element tree.
struct XML_TREE {
  XML_NODE* pRoot; // first element of the text
  XML_NODE* pCur;  // current element: the last one started or closed
  bool CurOpen;    // the current element's start tag ended with '>' alone
};

//
// Cursor
//

bool _AtEnd(const XML_CURSOR* c) {
  return c->p >= c->pEnd;
}

char _Peek(const XML_CURSOR* c) {
  return _AtEnd(c) ? 0 : *c->p;
}

bool _IsWhite(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

bool _IsNameChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == '!';
}

bool _StartsWith(const XML_CURSOR* c, const char* s) {
  size_t n = strlen(s);
  return (size_t)(c->pEnd - c->p) >= n && memcmp(c->p, s, n) == 0;
}

// Passes one character, counting line feeds.
void _Advance(XML_CURSOR* c) {
  if (*c->p == '\n') (*c->pNumLines)++;
  c->p++;
}

void _SkipWhite(XML_CURSOR* c) {
  while (!_AtEnd(c) && _IsWhite(*c->p))
    _Advance(c);
}

// comment: "<!--" any "-->"; an unterminated comment runs to the end of the text.
bool _SkipComment(XML_CURSOR* c) {
  if (!_StartsWith(c, "<!--")) return false;
  c->p += 4;
  while (!_AtEnd(c) && !_StartsWith(c, "-->"))
    _Advance(c);
  if (!_AtEnd(c)) c->p += 3;
  return true;
}

// declaration: "<!DOC" any '>'
bool _SkipDeclaration(XML_CURSOR* c) {
  if (!_StartsWith(c, "<!DOC")) return false;
  while (!_AtEnd(c) && *c->p != '>')
    _Advance(c);
  if (!_AtEnd(c)) c->p++;
  return true;
}

// The start of the text: a UTF-8 byte-order mark, then the XML declaration
// "<?xml" ws any "?>", both optional. A processing instruction anywhere else fails the parse.
void _SkipProlog(XML_CURSOR* c) {
  if (_StartsWith(c, "\xEF\xBB\xBF")) c->p += 3;
  if (!_StartsWith(c, "<?xml") || c->pEnd - c->p < 6 || !_IsWhite(c->p[5])) return;
  while (!_AtEnd(c) && !_StartsWith(c, "?>"))
    _Advance(c);
  if (!_AtEnd(c)) c->p += 2;
}

// White space, comments and declarations before a tag, in any order.
void _SkipMisc(XML_CURSOR* c) {
  do {
    _SkipWhite(c);
  } while (_SkipComment(c) || _SkipDeclaration(c));
}

// name: name-char*; the first XML_MAX_TEXT_LEN characters are kept.
void _ReadName(XML_CURSOR* c, XML_TEXT* pText) {
  pText->Len = 0;
  for (; !_AtEnd(c) && _IsNameChar(*c->p); c->p++) {
    if (pText->Len < XML_MAX_TEXT_LEN) pText->ac[pText->Len++] = *c->p;
  }
  pText->ac[pText->Len] = 0;
}

// value: '"' any '"' | empty. The value also ends at the end of the text; line feeds inside
// are not counted.
void _ReadValue(XML_CURSOR* c, XML_TEXT* pText) {
  pText->Len = 0;
  if (_Peek(c) == '"') {
    for (c->p++; !_AtEnd(c) && *c->p != '"'; c->p++) {
      if (pText->Len < XML_MAX_TEXT_LEN) pText->ac[pText->Len++] = *c->p;
    }
    if (!_AtEnd(c)) c->p++;
  }
  pText->ac[pText->Len] = 0;
}

//
// Nodes and attributes
//

char* _StoreText(const XML_TEXT* pText) {
  char* s = (char*)OSUTIL_Alloc((U32)pText->Len + 1);
  if (s) memcpy(s, pText->ac, (size_t)pText->Len + 1);
  return s;
}

void _XmlFreeAttribs(XML_ATTR* pAttr) {
  while (pAttr) {
    XML_ATTR* pNext = pAttr->pNext;
    OSUTIL_Free(pAttr->sName);
    OSUTIL_Free(pAttr->sValue);
    OSUTIL_Free(pAttr);
    pAttr = pNext;
  }
}

XML_ATTR* _NewAttr(const XML_TEXT* pName, const XML_TEXT* pValue) {
  XML_ATTR* pAttr = (XML_ATTR*)OSUTIL_Alloc(sizeof(XML_ATTR));
  if (!pAttr) return nullptr;
  memset(pAttr, 0, sizeof(*pAttr));
  pAttr->sName = _StoreText(pName);
  pAttr->sValue = _StoreText(pValue);
  if (!pAttr->sName || !pAttr->sValue) {
    _XmlFreeAttribs(pAttr);
    return nullptr;
  }
  pAttr->NameLen = pName->Len;
  pAttr->ValueLen = pValue->Len;
  return pAttr;
}

XML_NODE* _NewNode(const XML_TEXT* pName) {
  XML_NODE* pNode = (XML_NODE*)OSUTIL_Alloc(sizeof(XML_NODE));
  if (!pNode) return nullptr;
  memset(pNode, 0, sizeof(*pNode));
  pNode->sName = _StoreText(pName);
  if (!pNode->sName) {
    OSUTIL_Free(pNode);
    return nullptr;
  }
  pNode->NameLen = pName->Len;
  return pNode;
}

bool _NamesEqualNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
    if (ca != cb) return false;
  }
  return *a == *b;
}

//
// Parser
//

// attributes: { ws name ws '=' ws value } ws, ending before '/' or '>'.
// A name without '=' discards the list and leaves the position at that character; so does a
// failed allocation, after the remaining attributes have been read over.
XML_ATTR* _XmlParseAttribs(XML_CURSOR* c) {
  XML_ATTR* pFirst = nullptr;
  XML_ATTR* pLast = nullptr;
  bool Discard = false;
  for (;;) {
    _SkipWhite(c);
    if (_Peek(c) == '/' || _Peek(c) == '>') break;
    XML_TEXT Name, Value;
    _ReadName(c, &Name);
    _SkipWhite(c);
    if (_Peek(c) != '=') {
      Discard = true;
      break;
    }
    c->p++;
    _SkipWhite(c);
    _ReadValue(c, &Value);
    XML_ATTR* pAttr = Discard ? nullptr : _NewAttr(&Name, &Value);
    if (!pAttr) {
      Discard = true;
      continue;
    }
    pAttr->pPrev = pLast;
    if (pLast)
      pLast->pNext = pAttr;
    else
      pFirst = pAttr;
    pLast = pAttr;
  }
  if (!Discard) return pFirst;
  _XmlFreeAttribs(pFirst);
  return nullptr;
}

// The first element becomes the root; an element after an open one becomes its first child;
// any other follows the current element as its next sibling.
void _LinkNode(XML_TREE* t, XML_NODE* pNode) {
  XML_NODE* pCur = t->pCur;
  if (!t->pRoot) {
    t->pRoot = pNode;
  } else if (t->CurOpen) {
    pCur->pFirstChild = pNode;
    pNode->pParent = pCur;
  } else {
    pCur->pNextSibling = pNode;
    pNode->pPrevSibling = pCur;
    pNode->pParent = pCur->pParent;
  }
  t->pCur = pNode;
}

// start-tag rest: attributes ws ['/']
bool _ParseStartTag(XML_CURSOR* c, XML_TREE* t, const XML_TEXT* pName) {
  XML_NODE* pNode = _NewNode(pName);
  if (!pNode) return false;
  pNode->pAttrList = _XmlParseAttribs(c);
  _LinkNode(t, pNode);
  _SkipWhite(c);
  t->CurOpen = _Peek(c) != '/';
  if (!t->CurOpen) c->p++;
  return true;
}

// An end tag names the element that encloses the current one; that element is now complete
// and becomes current, closed, so that the next start tag follows it.
bool _ParseEndTag(XML_TREE* t, const XML_TEXT* pName) {
  XML_NODE* pParent = t->pCur ? t->pCur->pParent : nullptr;
  if (!pParent || !_NamesEqualNoCase(pParent->sName, pName->ac)) return false;
  t->pCur = pParent;
  t->CurOpen = false;
  return true;
}

// tag: '<' ws ['/'] name start-tag-rest|(end tag) ws '>'
bool _ParseTag(XML_CURSOR* c, XML_TREE* t) {
  if (_Peek(c) != '<') return false;
  c->p++;
  _SkipWhite(c);
  bool EndTag = _Peek(c) == '/';
  if (EndTag) c->p++;
  XML_TEXT Name;
  _ReadName(c, &Name);
  if (Name.Len == 0) return false;
  bool Ok = EndTag ? _ParseEndTag(t, &Name) : _ParseStartTag(c, t, &Name);
  if (!Ok) return false;
  _SkipWhite(c);
  if (_Peek(c) != '>') return false;
  c->p++;
  return true;
}

// document: { misc tag } misc. Returns the root, or null when the text holds no element or
// does not parse; a failed parse frees what it built.
XML_NODE* _XmlParseElements(XML_CURSOR* c) {
  XML_TREE t = {nullptr, nullptr, false};
  _SkipProlog(c);
  for (;;) {
    _SkipMisc(c);
    if (_AtEnd(c)) return t.pRoot;
    if (!_ParseTag(c, &t)) {
      XML_FreeNode(t.pRoot);
      return nullptr;
    }
  }
}

//
// File
//

// The whole file with a zero byte appended; null when it is empty or cannot be read.
char* _ReadText(int fd, U32* pSize) {
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size >= 0xFFFFFFFF) return nullptr;
  U32 Size = (U32)st.st_size;
  char* pText = (char*)OSUTIL_Alloc(Size + 1);
  if (!pText) return nullptr;
  if (OSUTIL_ReadAll(fd, pText, Size) != (I64)Size) {
    OSUTIL_Free(pText);
    return nullptr;
  }
  pText[Size] = 0;
  *pSize = Size;
  return pText;
}

} // namespace

XML_DOC* XML_LoadFile(const char* sPath) {
  int fd = OSUTIL_OpenFile(sPath, OSUTIL_FILE_READ | OSUTIL_FILE_SHARE_READ);
  if (fd == OSUTIL_INVALID_FILE) return nullptr;
  U32 Size = 0;
  char* pText = _ReadText(fd, &Size);
  close(fd);
  if (!pText) return nullptr;
  XML_DOC* pDoc = (XML_DOC*)OSUTIL_Alloc(sizeof(XML_DOC));
  if (pDoc) {
    pDoc->pRoot = nullptr;
    pDoc->NumLines = 0;
    const char* pEnd = (const char*)memchr(pText, 0, Size);
    XML_CURSOR c = {pText, pEnd ? pEnd : pText + Size, &pDoc->NumLines};
    pDoc->pRoot = _XmlParseElements(&c);
  }
  OSUTIL_Free(pText);
  return pDoc;
}

// Each node's children are spliced in front of its next siblings before the node is freed,
// so the tree is taken apart as one list, without recursion or a stack.
void XML_FreeNode(XML_NODE* pNode) {
  while (pNode) {
    XML_NODE* pChild = pNode->pFirstChild;
    if (pChild) {
      XML_NODE* pLast = pChild;
      while (pLast->pNextSibling)
        pLast = pLast->pNextSibling;
      pLast->pNextSibling = pNode->pNextSibling;
      pNode->pNextSibling = pChild;
    }
    XML_NODE* pNext = pNode->pNextSibling;
    _XmlFreeAttribs(pNode->pAttrList);
    OSUTIL_Free(pNode->sName);
    OSUTIL_Free(pNode);
    pNode = pNext;
  }
}
