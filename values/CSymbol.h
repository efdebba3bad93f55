// CSymbol: the value object of one program variable, function, label, member, element,
// pointed-to object or expression result. It holds the symbol's identity in the symbol
// database, its name and expression text, its type, size, bit field and location, the value
// bytes last read, and the children made from it so far (held by value, by index).
//
// A plain value class: copied and assigned freely, registered as the meta type "CSymbol" so
// that it travels in QVariants. Constructions from a database handle or an expression result
// go through a program-wide symbol cache, emptied when another program file is opened. The
// cache, the serial counter and the empty symbol belong to the GUI thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

#include "core/types.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_loc.h"
#include "values/CTypeDesc.h"

class CCallFrame;
class CExprPart;
struct DWARF_EVAL_RESULT;
struct ELF_VALUE_TYPE;

// Bits of CSymbol::Flags.
enum : U32 {
  SYM_FLAG_SCOPED = 0x1, // resolved through the scope operator "::"
  SYM_FLAG_ROOT = 0x400, // root of a watched expression: no parent for parent walks
};

class CSymbol {
public:
  CSymbol(); // the empty symbol, with a new serial number
  // From a database handle, evaluated at the PC (-1: the current one), with its index among
  // its parent's children and the parent object (null for a root).
  CSymbol(ELF_SYM_HANDLE hSym, U64 Pc, int Index, CSymbol* pParent);
  // An expression result from its text, type and location.
  CSymbol(const QString& Text, const CTypeDesc& Type, const ELF_SYM_LOC& Loc);
  // Copy and assignment take every field, the serial number included, and copy the children
  // by index; each copied child's parent is the new object.
  CSymbol(const CSymbol& Other);
  CSymbol& operator=(const CSymbol& Other);
  ~CSymbol();

  bool IsValid() const; // a name, or an unnamed symbol with a type name
  // The root of the parent walk: the last symbol reached before a root flag or no parent.
  const CSymbol* GetRoot() const;
  // The program-wide empty symbol that look-ups return when they have nothing.
  static CSymbol& GetEmptySymbol();

  U32 GetSerial() const { return Serial; }
  void TakeNewSerial(); // the next number of the program-wide counter
  QVariant GetFlags() const;
  void SetRootFlag();
  void SetName(const QString& Text); // also empties Expr
  CTypeDesc GetTypeDesc() const;
  QString GetScopeName() const;  // of hSym's enclosing scope
  QString GetAccessText() const; // "public", "protected", "private" or empty

  // Parents. The effective parent is the owned parent copy when there is one (and it is not
  // this symbol itself), else the parent object; none for a root (SYM_FLAG_ROOT).
  const CSymbol* GetParent() const;
  CSymbol* GetParent();
  CSymbol* GetParentObject() const { return pParent; }
  // The parent a location relative to the parent is placed from: as GetParent, also for a
  // root (the root flag ends parent walks, not the place of an element or member result).
  const CSymbol* GetLocationParent() const;
  void SetParentObject(CSymbol* pObject) { pParent = pObject; }
  // Drops both parent links; a valid symbol given becomes the owned parent copy. Empties Expr.
  void SetParentCopy(const CSymbol& Parent);
  bool HasParentCopy() const { return ParentCopy != nullptr; }

  // The children table: children made so far, by index; a stored child's parent object is
  // this symbol, and it stays at the same address for this symbol's life.
  CSymbol* FindChild(int Index);
  const CSymbol* FindChild(int Index) const;
  // Stores a copy of the child under the index (replacing one there) and returns it.
  CSymbol& StoreChild(int Index, const CSymbol& Child);
  int GetNumChildren() const { return (int)Children.size(); }
  QList<int> GetChildIndices() const; // ascending
  const CSymbol* GetAnyChild() const; // the child of the lowest index; null without children

  // ---- Locations and memory images (CSymbol_loc.cpp) ----
  // The location that holds now, in the call frame the symbol belongs to: locals looked up
  // again for their frame's PC, members and elements placed relative to their parent,
  // pointer targets at the pointer's value; no pieces when it has none.
  ELF_SYM_LOC GetDataLocation() const;
  bool HasDataLocation() const;
  U64 GetAddress() const;     // of the value in memory; all ones when none
  U64 GetTextAddress() const; // where a character text starts; all ones when none
  I32 GetFrameOffset() const; // offset of a single register-relative piece, else 0
  // "20000000", "r3", "r7+8", "[r7]-10", "const", "<null>" or "<outofscope>".
  QString GetLocationText(bool Group, bool Prefix) const;
  // Stores the location; a leading constant gives the constant bytes when there are none.
  void SetLocation(const ELF_SYM_LOC& NewLoc);
  bool IsLocal() const;                 // the root is a local variable, parameter or "this"
  bool IsReachedThroughPointer() const; // a parent up to the root is a pointer
  bool ParentIsPointer() const;
  // Lets pointer targets above this symbol sit at 0 plus their offset when a pointer holds 0.
  void AllowNullPointers();
  // The value bytes for the address and size, from the memory image when it has ranges.
  QByteArray ReadBytes(U64 Addr, U64 Size, const CExprPart& Image) const;
  // Internals: the frame index of a local (-1 none), the location evaluated in a frame.
  I32 _GetFrameIndex() const;
  ELF_SYM_LOC _EvalLocation(const CCallFrame& Frame, bool OnStack) const;

  // ---- Computed locations (CSymbol_eval.cpp) ----
  // Whether the value is computed (the location operations of a local, or of the local it lies
  // in, made it rather than memory or a register): it has no address and cannot be written.
  bool IsComputed() const;
  // Whether the pieces of a computed value leave some of its bytes out (optimised out there);
  // partly: some bytes out and others placed, as the members of a structure split by the
  // compiler.
  bool IsOptimizedOut() const;
  bool IsPartlyOptimizedOut() const;
  // Internals: the operations of a root local whose location the record cannot describe, run
  // in the frame (the evaluation error; -1 for other symbols); the location of a byte range of
  // such a local's value, true when this symbol or the parent it lies in is one; the location
  // text of a computed value (empty for others).
  I32 _EvalComputed(const CCallFrame& Frame, DWARF_EVAL_RESULT* pResult) const;
  bool _ComputedSlice(const CCallFrame& Frame, U64 Off, U64 Size, ELF_SYM_LOC* pOut) const;
  // The same from the result Err, R of _EvalComputed on this symbol.
  bool _SliceComputed(const CCallFrame& Frame, I32 Err, const DWARF_EVAL_RESULT& R, U64 Off,
                      U64 Size, ELF_SYM_LOC* pOut) const;
  QString _ComputedLocText(const CCallFrame& Frame) const;
  // The bytes of [Off, Off + Size) of a computed value (this symbol's or the one it lies in)
  // that its pieces place and leave out; false when it is not one or cannot be evaluated.
  bool _ComputedCover(const CCallFrame& Frame, U64 Off, U64 Size, U64* pPlaced,
                      U64* pMissing) const;

  // ---- Value bytes (CSymbol_bytes.cpp) ----
  bool IsConstant() const; // a constant location or constant bytes
  bool HasValue() const;   // bytes that the number readers can interpret
  // The value bytes read now (not stored); empty when they cannot be read.
  QByteArray ReadData() const;
  // The raw bytes of the character text the symbol shows, at most the display limit.
  QByteArray ReadTextData() const;
  bool SetData(const QByteArray& Bytes);   // whether they differ from the previous ones
  void SetTextData(const QByteArray& Raw); // the escaped preview of raw text bytes
  void ClearValues();                      // values and previews of this symbol and below
  U64 GetValueU64(bool* pOk, bool ExtractBitField) const;
  I64 GetValueI64(bool* pOk) const;
  double GetValueDouble(bool* pOk) const;
  // The bytes a typed text gives (a display format of GetValueText); *pIsText is set when
  // the text itself is to be written as characters. Empty, with a logged message, when the
  // text does not fit the symbol.
  QByteArray TextToValueBytes(const QString& Text, int Format, bool* pIsText) const;
  // Internals: the interpreted bytes; a function; the function-pointer rule.
  const QByteArray& _Bytes() const;
  bool _IsFuncSym() const;
  QByteArray _FuncPointerBytes(const QString& Text) const;

  // ---- Children and names (CSymbol_children.cpp) ----
  // Child i, made on first use (Flat: elements rather than rows of a multi-dimensional
  // array); the empty symbol when out of range or when it cannot be made.
  CSymbol& GetChild(int i, bool Flat);
  // How many children GetChild(i, Flat) gives: the rows of a multi-dimensional array are its
  // outer dimension, its flat elements all of them.
  U32 GetNumChildSlots(bool Flat) const;
  CSymbol& GetChildByPath(const QString& Path); // "a.b.c"
  CSymbol& FindChildBySerial(U32 SerialNo, int Depth);
  QString GetName() const;              // Name, or "<<anonymous>_N>"
  QString GetDisplayName() const;       // a function's with scope and parameters
  QString GetExpression();              // C text of the symbol: s.a[2], (p)->next, r[0]
  QString GetIndexText(U64 Flat) const; // "[1][2]" of a flat element index
  // Internals.
  ELF_SYM_HANDLE _CompleteType() const;
  // Whether GetChild(i, Flat) gives other children than GetChild(i, false): flat elements of a
  // multi-dimensional array rather than its rows.
  bool _AsksFlatElements(bool Flat) const;
  CSymbol* _FindFlatElement(int Index);
  CSymbol& _StoreFlatElement(int Index, const CSymbol& Elem);
  CSymbol _MakeMember(int i) const;
  CSymbol _MakeElement(int i, U32 LocKind) const;
  CSymbol _MakeRow(int i) const;
  QString _BuildExpression(int Depth) const;
  QString _QualifiedName(const QString& N) const;

  // ---- Value texts and tool tips (CSymbol_text.cpp) ----
  // Formats: 0 default, 2 binary, 8 character, 10 decimal, 16 hexadecimal.
  QString GetValueText(int Format, bool Prefix, bool WithText, bool Group, bool WithNames) const;
  QString GetPlainValueText(int Format) const;
  // Any symbol's value text, arrays as [1, 2, 3] and structures as {a = 1, b = ?}; reads.
  static QString GetSummaryText(CSymbol& S, int Format, int Max);
  QVariant FillToolTip(bool WithScope); // fills the symbol tool tip (values/symtip.h)
  QString GetTypeName() const;          // with the bit range of a bit field
  QString GetSizeText(bool WithUnit, bool Group) const; // "3 Bit", "1,234 Bytes"
  QString GetEnumName(I64 EnumValue) const;
  bool ShowAsText() const;
  int GetValueKindCode() const; // base-type code the value is formatted under
  // Internals.
  QByteArray _Preview() const;
  U64 _DisplayValue(bool* pOk) const;
  int _NumberCode() const; // the code numbers are formatted and parsed under
  QString _FormatValue(U64 V, int Format, int Digits, bool Prefix, bool Group) const;
  QString _FormatAddr(U64 V, bool Prefix, bool Group) const;
  QString _CharText(U64 V, bool Group) const;

  ELF_SYM_HANDLE hSym = 0; // database handle; 0 for expression results and plain elements
  QString Name;            // own name ("x", a member name, "[3]"); may be empty
  QString Expr;            // expression text that denotes the symbol; built when first asked
  U8 AllowNull = 0;        // a pointer target below this symbol gets a location at address 0
  U32 SymTag = 0;          // DWARF tag of the symbol itself (52 variable, 13 member, 40 ...)
  U32 Kind = 0;            // DWARF tag of its type (1 array, 15 pointer, ...); 0 or 0xFFFF unknown
  CTypeDesc Type;          // the type descriptor
  U32 FileClass = 0;       // ELF class of its program file (1, 2; 0 unknown)
  U64 ByteSize = 0;        // bytes of the value
  U64 BitSize = 0;         // width of a bit field, 0 for other symbols
  U64 BitOffset = 0;       // shift of a bit field from the storage unit's least significant bit
  I32 Index = 0;           // index among the parent's children (-1 or 0 for roots)
  U32 NumMembers = 0;      // members, elements; 1 for pointers and references
  U32 NumBases = 0;        // base classes; their groups follow the members as children
  QByteArray Value;        // value bytes last read or set, in target byte order
  QByteArray ConstBytes;   // the constant's bytes (constants, enumerators, constant locations)
  QByteArray TextPreview;  // UTF-8 text of the string the value holds or points to
  QMap<I64, QString> EnumNames; // enumerator names by value
  QVariant Flags;               // SYM_FLAG_* as an unsigned integer; invalid when never set
  ELF_SYM_LOC Loc = {};         // the location as last computed or set

private:
  void _CopyFrom(const CSymbol& Other);
  void _InitFromHandle(ELF_SYM_HANDLE H, U64 Pc);
  void _InitType(const ELF_VALUE_TYPE& T);
  void _InitEnumNames(const ELF_VALUE_TYPE& T);
  void _InitConstBytes(const QByteArray& DieConstValue);
  void _InitBitFieldUnit(U64 Unit);

  U32 Serial = 0;                      // identifies one object (copies share it)
  CSymbol* pParent = nullptr;          // the parent object; null for a root
  std::shared_ptr<CSymbol> ParentCopy; // owned copy of the parent, shared between copies
  std::map<int, std::unique_ptr<CSymbol>> Children; // children made so far, by index
  // The flat elements of a multi-dimensional array made so far, by flat index: kept apart
  // from its rows, which Children holds under the same indices.
  std::map<int, std::unique_ptr<CSymbol>> FlatElems;
};

Q_DECLARE_METATYPE(CSymbol)
