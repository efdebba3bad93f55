// CTypeDesc: one C type, given as a text (const unsigned int, char *, struct point[3][4]) or
// as a base-type code, taken apart into storage class, qualifiers, base type, declarators and
// array dimensions. Sizes and signedness come from the core support plug-in. Every
// construction goes through a program-wide cache that is emptied when another program file
// is opened.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"

// DWARF tags that GetKind answers.
enum {
  TYPE_KIND_NONE = 0,
  TYPE_KIND_ARRAY = 1,
  TYPE_KIND_CLASS = 2,
  TYPE_KIND_ENUM = 4,
  TYPE_KIND_POINTER = 15,
  TYPE_KIND_REFERENCE = 16,
  TYPE_KIND_STRUCT = 19,
  TYPE_KIND_UNION = 23,
  TYPE_KIND_BASE = 36,
};

enum { TYPE_MAX_DIMS = 10 }; // array dimensions a type text may have

class CTypeDesc {
public:
  CTypeDesc();                                   // the empty descriptor, not cached
  CTypeDesc(int FileClass, const QString& Text); // from a type text
  CTypeDesc(int FileClass, int BaseTypeCode);    // from a base-type code (CORE_BASE_TYPE)

  QString GetTypeName() const;
  QString GetPlainBaseText() const;
  int GetKind() const;
  CTypeDesc GetDerivedType() const;
  bool IsSinglePointer() const;
  bool IsIntegralOrPointer() const;
  bool IsEnum() const;
  bool IsStruct() const;
  bool IsUnion() const;
  bool IsClass() const;
  // The text of a base-type code 0 to 14, empty for any other code.
  static QString GetBaseTypeName(int Code);

  U32 BaseType = 0;  // base-type code; 16 an enumeration; 0 without a base type of its own
  U64 Size = 0;      // bytes, 0 when unknown
  U32 Encoding = 0;  // encoding word of the plug-in's answer, kept as given
  U8 IsSigned = 0;   // non-zero: signed (plug-in's answer)
  U32 FileClass = 0; // ELF class of the program file (1, 2; 0 unknown)
  // Array information, one block: the four counters, then the dimensions in text order.
  U64 TotalSize = 0; // NumElems times ElemSize
  U64 ElemSize = 0;  // size of the base type, also when pointers stand before the brackets
  U64 NumElems = 0;  // product of all dimensions
  U64 NumDims = 0;   // dimensions stored, at most TYPE_MAX_DIMS
  U64 aDim[TYPE_MAX_DIMS] = {}; // the dimensions
  QString StorageClass;         // storage-class keyword of the text, or empty
  QStringList Qualifiers;       // "const", "volatile", "restrict", "_Atomic" in token order
  QStringList Declarators; // "*", "&", "[" in token order; the last decides kind and derived type
  QString BaseText;        // text up to the first declarator without storage class, qualifiers
  QString PlainBaseText;   // BaseText without "enum", "struct", "union", "class", "typedef"
  QString Text;            // the whole text after alias normalisation: the type's name

private:
  void _Parse();
  void _ParseArrayInfo();
  void _ZeroArrayInfo();
  bool _SetSizeFromPlugin();
  U64 _ComputedSize() const;
  QString _LastDeclarator() const;
};
