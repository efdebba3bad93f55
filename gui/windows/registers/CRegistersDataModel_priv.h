// Internals of the register item tree shared by its files and white-box tests.
#pragma once

#include <string_view>
#include <unordered_map>

#include "core/xmldoc.h"
#include "gui/windows/registers/CRegistersDataModel.h"

enum {
  REG_MAX_DIM = 65536,        // array elements of one dim element, and dimIndex range values
  REG_MAX_DIM_STEP = 1024,    // a larger bit step makes no field array
  REG_MAX_FILE_REGS = 100000, // registers and fields of a file, copies and elements counted
  REG_MAX_FIND_DEPTH = 100,   // levels FindItemIndex searches
  REG_MAX_INDICES = 8,        // probe register indices of one register
  REG_CPU_ID_STEP = 100000,   // register id of an unmapped index: index + step * (slot + 1)
  REG_MAX_DERIVE_DEPTH = 64,  // derivedFrom links followed from one element
  REG_MAX_ENUM_DONT_CARE = 8, // don't-care digits of an enumerated value that is expanded
};

// What the items of one file's tree share while it is read: each distinct text once (by the
// element's bytes, as read and as a simplified description) and each distinct table of
// enumerated values and list of their texts once.
struct REG_READ_CACHE {
  std::unordered_map<std::string_view, QString> aText[2];
  QHash<size_t, std::vector<std::shared_ptr<const REG_ENUMS::TABLE>>> Tables; // by content hash
  QSet<QStringList> EnumTexts;
};
// The cache of the file being read, null otherwise.
extern REG_READ_CACHE* _pRegReadCache;
// Installs a cache for the lifetime of a file's tree (its texts are keyed by the tree's bytes).
class CRegReadScope {
public:
  CRegReadScope() : _pOuter(_pRegReadCache) { _pRegReadCache = &_Cache; }
  ~CRegReadScope() { _pRegReadCache = _pOuter; }
  CRegReadScope(const CRegReadScope&) = delete;
  CRegReadScope& operator=(const CRegReadScope&) = delete;

private:
  REG_READ_CACHE _Cache;
  REG_READ_CACHE* _pOuter;
};

// Registers and fields one file may make (REG_MAX_FILE_REGS; tests lower it).
extern U32 _RegFileRegLimit;

// A new item of the kind with the group defaults (the core register width as size).
REG_ITEM* _RegNewItem(U32 Kind);
// A copy of the item and its whole subtree, left unlinked; a size of 0 becomes the default.
REG_ITEM* _RegCopyItem(const REG_ITEM* pItem);
// Items in the subtree of an item, itself included.
U64 _RegCountItems(const REG_ITEM* pItem);
// Deletes the item and its subtree.
void _RegDeleteItem(REG_ITEM* pItem);
// The core register width in bits (0 while no core plug-in is loaded).
U64 _RegDefaultWidth();
// Names an item is found by: sName, the qualified name, and for a register its display,
// alias and system register names when not empty.
QStringList _RegItemNames(const REG_ITEM* pItem);
// The name-hash key of a text (djb2 over its UTF-8 bytes).
U32 _RegHashName(const QString& Name);
// The topmost ancestor of an item (the item itself at the top level).
const REG_ITEM* _RegTopItem(const REG_ITEM* pItem);

// Sets one of the item's names kept apart to the text of a child element; false, and the name
// left, when the element has no such child.
bool _RegReadName(REG_ITEM* pItem, QString REG_ITEM_NAMES::*pName, const XMLDOC_ELEM* pElem,
                  const char* sName);
// Element names compared without regard to ASCII case, or exactly.
bool _RegIsNamed(const XMLDOC_ELEM* pElem, const char* sName);
bool _RegIsNamedExactly(const XMLDOC_ELEM* pElem, const char* sName);
// Register and cluster elements with a derivedFrom linked to their bases, while a file is read
// (null otherwise).
extern const QHash<const XMLDOC_ELEM*, const XMLDOC_ELEM*>* _pRegBases;
// The first child element of that name in any case, else the one the element's base (through
// _pRegBases) gives; null when none or pElem is null.
const XMLDOC_ELEM* _RegChild(const XMLDOC_ELEM* pElem, const char* sName);
// The element whose register and cluster children a cluster's are: its own when it has any,
// else its base's.
const XMLDOC_ELEM* _RegListHolder(const XMLDOC_ELEM* pElem);
// False, with the log-file line, for a file too small to be a description file.
bool _RegCheckFileSize(const QString& Path);
// The warning of a root element neither reader takes.
void _RegReportRootTag(const QString& Path);
// A scaled number ("+" dropped, k/m/g/t suffix, then _RegParseFileNumber); false and 0 for
// text that is no number.
bool _RegParseScaled(const QByteArray& Text, U64* pValue);
// A number by the C base rules (0x hexadecimal, leading 0 octal, else decimal).
bool _RegParseCNumber(const QByteArray& Text, U64* pValue);
// A number as description files write it (0x hexadecimal, "#" or 0b binary, else decimal).
bool _RegParseFileNumber(const QByteArray& Text, U64* pValue);

class CDevice;
// The device while a target is connected, else null.
CDevice* _RegConnectedDevice();
// A register of a peripheral.
bool _RegIsMemMapped(const REG_ITEM* pItem);
