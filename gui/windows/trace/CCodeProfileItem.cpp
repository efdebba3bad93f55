// CCodeProfileItem: copying and re-linking, the item key, the address, texts and sorting.
#include "gui/windows/trace/CCodeProfileItem.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/coreif.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "core/yfile.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

// Fixed texts of the placeholder kinds.
struct PLACEHOLDER_TEXT {
  CODE_PROFILE_ITEM_TYPE Type; // kind
  const char* sText;           // its text
};
const PLACEHOLDER_TEXT _aPlaceholderTexts[] = {
    {CPI_UNACCOUNTED, "[Unaccounted]"},
    {CPI_NO_SOURCE, "[NoSource]"},
    {CPI_NO_FUNCTION, "[NoFunction]"},
    {CPI_NO_LINE, "[NoLine]"},
};

// Gives null for a kind without a row in the table. MakePlaceholder checks for that, but GetText
// passes the result straight on, so a kind added to its placeholder cases needs a row here too.
const char* _PlaceholderText(CODE_PROFILE_ITEM_TYPE Type) {
  for (const PLACEHOLDER_TEXT& t : _aPlaceholderTexts) {
    if (t.Type == Type) return t.sText;
  }
  return nullptr;
}

// Two hex digits per address byte, so a 4-byte code address gives 8. An address size of 0 gives 0,
// which GetInstFilterName replaces by the digits the address itself needs.
U32 _AddrDigits() {
  return 2 * Core::Info.CodeAddrSize;
}

} // namespace

const QAddrRanges& CCodeProfileRanges::List() const {
  // One shared empty list stands in for the null pointer, so begin() and end() come from the same
  // object and a loop over an item without ranges ends at once.
  static const QAddrRanges s_Empty;
  return _p ? *_p : s_Empty;
}

// Each replacement runs once, longest first, so a run of 39 blanks ends as two.
QString CCodeProfileItem::CollapseBlanks(QString Text) {
  static const char* const _aRuns[] = {"     ", "    ", "   ", "  "};
  for (const char* sRun : _aRuns)
    Text.replace(QLatin1String(sRun), QStringLiteral(" "));
  return Text;
}

// Parent still names the parent of the source, and Row its old place; whoever puts the copy into a
// tree must link it there. Text and TextPrefs travel together, so a cached function name stays
// matched to its preferences.
CCodeProfileItem::CCodeProfileItem(const CCodeProfileItem& o)
    : DataRanges(o.DataRanges), Ranges(o.Ranges), Addr(o.Addr), Size(o.Size), SrcLoc(o.SrcLoc),
      hSym(o.hSym), FileNo(o.FileNo), Key(o.Key), Row(o.Row), Type(o.Type), Text(o.Text),
      Children(o.Children), Parent(o.Parent), FullPath(o.FullPath), TextPrefs(o.TextPrefs),
      ExclBits(o.ExclBits) {
  Stats[0] = o.Stats[0];
  Stats[1] = o.Stats[1];
  _RelinkChildren();
}

// The moved vector keeps its buffer, so the children stay at their addresses and the links of the
// grandchildren remain right. Just the direct children still point to the old object and need
// re-linking. Being noexcept lets a growing std::vector move items instead of copying whole
// subtrees.
CCodeProfileItem::CCodeProfileItem(CCodeProfileItem&& o) noexcept
    : DataRanges(std::move(o.DataRanges)), Ranges(std::move(o.Ranges)), Addr(o.Addr), Size(o.Size),
      SrcLoc(o.SrcLoc), hSym(o.hSym), FileNo(o.FileNo), Key(o.Key), Row(o.Row), Type(o.Type),
      Text(std::move(o.Text)), Children(std::move(o.Children)), Parent(o.Parent),
      FullPath(o.FullPath), TextPrefs(o.TextPrefs), ExclBits(o.ExclBits) {
  Stats[0] = o.Stats[0];
  Stats[1] = o.Stats[1];
  _RelinkChildren();
}

// Assignment takes everything but the cached key, which is computed anew.
CCodeProfileItem& CCodeProfileItem::operator=(const CCodeProfileItem& o) {
  // The full copy exists before anything in this item changes, so o may lie inside the subtree
  // that is being replaced.
  if (this != &o) *this = CCodeProfileItem(o);
  return *this;
}

CCodeProfileItem& CCodeProfileItem::operator=(CCodeProfileItem&& o) noexcept {
  if (this == &o) return *this;
  Stats[0] = o.Stats[0];
  Stats[1] = o.Stats[1];
  DataRanges = std::move(o.DataRanges);
  Ranges = std::move(o.Ranges);
  Addr = o.Addr;
  Size = o.Size;
  SrcLoc = o.SrcLoc;
  Type = o.Type;
  hSym = o.hSym;
  FileNo = o.FileNo;
  Key = 0;
  Row = o.Row;
  Text = std::move(o.Text);
  Children = std::move(o.Children);
  Parent = o.Parent;
  FullPath = o.FullPath;
  TextPrefs = o.TextPrefs;
  ExclBits = o.ExclBits;
  _RelinkChildren();
  return *this;
}

// The subtrees of the children re-linked themselves when they were copied or moved.
void CCodeProfileItem::_RelinkChildren() {
  for (size_t i = 0; i < Children.size(); i++) {
    Children[i].Row = (I32)i;
    Children[i].Parent = this;
  }
}

CCodeProfileItem CCodeProfileItem::MakePlaceholder(CODE_PROFILE_ITEM_TYPE Type) {
  CCodeProfileItem Item;
  Item.Type = Type;
  const char* sText = _PlaceholderText(Type);
  if (sText) Item.Text = QString::fromLatin1(sText);
  return Item;
}

// A lazily built "[NoFunction]" item (code, and only the placeholder child) is real too: it
// is populated on expansion like a function.
bool CCodeProfileItem::IsReal() const {
  if (Type == CPI_NONE) return false;
  // Must come before the next test: the lone child of a lazy item is CPI_NONE, so HasRealChildren
  // would answer false.
  if (Type == CPI_NO_FUNCTION && IsLazyPlaceholderParent()) return true;
  if (Type == CPI_NO_FUNCTION || Type == CPI_NO_LINE) return HasRealChildren();
  return true;
}

bool CCodeProfileItem::IsLazyPlaceholderParent() const {
  // A "[NoFunction]" item also needs ranges, since without code there is nothing to populate it
  // from.
  return Children.size() == 1 && Children.front().Type == CPI_NONE &&
         (Type != CPI_NO_FUNCTION || !Ranges.isEmpty());
}

bool CCodeProfileItem::HasRealChildren() const {
  // Looks at the first child alone: a CPI_NONE child in front hides real ones behind it. Together
  // with IsReal this recurses down the first children of nested "[NoFunction]" and "[NoLine]"
  // items.
  return !Children.empty() && Children.front().IsReal();
}

U32 CCodeProfileItem::InstKey(U64 a, U64 s) {
  // An end past the 64-bit range becomes all ones, as in End(). For a = 0x1000 and s = 4 the end
  // is 0x1004, and the key is 4096 * 31 + 4100 + 22103 = 153179.
  const U64 e = (a + s < a) ? ~0ull : a + s;
  return (U32)a * 31u + (U32)e + 22103u;
}

// Takes the first identity the item has: symbol handle, contiguous range, range list, then kind
// and parent. The result is cached, so those fields and, for the last case, Parent must be set
// before the first call. A hash of 0 reads as "not computed" and is worked out again each time.
U32 CCodeProfileItem::GetKey() const {
  if (Key) return Key;
  U32 k;
  if (hSym) {
    // Folds the upper bits into the lower ones. A handle below 2^31 is its own key, so
    // CP_UNACCOUNTED_HSYM gives 6.
    k = (U32)(hSym ^ (hSym >> 31));
  } else if (Size) {
    k = InstKey(Addr, Size);
  } else if (!Ranges.isEmpty()) {
    // 23 * 961 is 22103, the constant in InstKey, so a list of one range gets the same key as a
    // contiguous item with that start and end. The order of the ranges matters.
    k = 23;
    for (const CAddrRange& r : Ranges)
      k = k * 961u + (U32)r.Start * 31u + (U32)r.End();
  } else {
    k = (U32)Type;
    // Mixing in the parent's key keeps placeholders of one kind under different parents apart. A
    // "[NoSource]" item below a root whose key is 10 gets 7 + 10 * 31 + 22103 = 22420.
    if (Parent) k += Parent->GetKey() * 31u + 22103u;
  }
  Key = k;
  return k;
}

U64 CCodeProfileItem::GetAddr() const {
  // Address 0 counts as real when Size is not 0, so code at the very start of memory keeps its
  // address.
  if (Addr != ~0ull && !(Addr == 0 && Size == 0)) return Addr;
  return Ranges.isEmpty() ? ~0ull : Ranges.front().Start;
}

CSrcLoc CCodeProfileItem::GetSrcLoc() const {
  // The stored location merely decides whether there is an answer; the location returned is looked
  // up from the item address.
  if (SrcLoc.Line == 0 || SrcLoc.FileNo == 0 || SrcLoc.FileNo == 0xFFFFFFFF) return CSrcLoc();
  return ELF_GetSrcLoc(GetAddr());
}

QString CCodeProfileItem::GetText() const {
  switch (Type) {
  case CPI_FUNC:
    return _GetFuncText();
  case CPI_INLINED_FUNC:
    return ELF_GetSymDisplayName(hSym) + QStringLiteral(" (always inlined)");
  case CPI_SRC_FILE:
    return _GetFileText();
  case CPI_SRC_LINE:
    return _GetLineText();
  case CPI_INST:
    return _GetInstText();
  case CPI_UNACCOUNTED:
  case CPI_NO_SOURCE:
  case CPI_NO_FUNCTION:
  case CPI_NO_LINE:
    // Restores the fixed text after ClearTexts has emptied it.
    if (Text.isEmpty()) Text = QString::fromLatin1(_PlaceholderText(Type));
    return Text;
  default:
    return Text;
  }
}

// Sorting and every export ask for each function's name again; it is made once per setting of
// the name preferences.
QString CCodeProfileItem::_GetFuncText() const {
  // Packs both preferences into 0 to 3. The initial -1, which ClearTexts also sets, matches none
  // of these and so forces the name to be fetched.
  const I8 Prefs = (I8)((SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES) != 0 ? 1 : 0) |
                        (SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0 ? 2 : 0));
  if (TextPrefs != Prefs) {
    Text = ELF_GetSymDisplayName(hSym);
    TextPrefs = Prefs;
  }
  return Text;
}

QString CCodeProfileItem::_GetFileText() const {
  if (!Text.isEmpty()) return Text;
  const QString Path = ELF_GetSrcFilePath((U32)FileNo);
  if (FullPath || !YFile::IsFileNameUnique(Path, ELF_GetSrcFilePaths())) {
    Text = Path;
  } else {
    Text = YFile::GetFileName(Path);
  }
  return Text;
}

QString CCodeProfileItem::_GetLineText() const {
  if (Text.isEmpty()) {
    SrcLoc.GetDocument(true);
    QString Line = SrcLoc.GetTextLine();
    Line.remove(QLatin1Char('\n'));
    Line.remove(QLatin1Char('\r'));
    Line = Line.trimmed();
    // A blank or unavailable line is not cached: the caller gets the location as text, and the
    // next call tries the source again.
    if (!Line.isEmpty()) {
      // The number becomes part of the cached text, so a change of this preference shows only
      // after ClearTexts.
      if (SYSVAR_GetInt(PREF_CP_SHOW_LINE_NUMBERS)) {
        Line = StrConv::U32ToStr(SrcLoc.Line, true) + QStringLiteral(": ") + Line;
      }
      Text = Line;
    }
  }
  return Text.isEmpty() ? SrcLoc.ToString() : Text;
}

QString CCodeProfileItem::_GetInstText() const {
  if (Text.isEmpty()) {
    QString Inst = CODE_GetInstText(Addr);
    // Analysis runs just when no text is known for the address: first for the function, then, if
    // that fails, for the single instruction. If there is still no text, the bare address is
    // returned uncached and a later call tries again.
    if (Inst.isEmpty() && !CODE_HasInstText(Addr)) {
      if (CODE_AnalyzeFunc(Addr) < 0) CODE_AnalyzeInst(Addr);
      Inst = CODE_GetInstText(Addr);
    }
    if (!Inst.isEmpty()) {
      Text = StrConv::HexToStr(Addr, _AddrDigits(), false, true, true) + QStringLiteral("  ") +
             CollapseBlanks(Inst);
    }
  }
  if (!Text.isEmpty()) return Text;
  return StrConv::HexToStr(Addr, _AddrDigits(), true, false, false);
}

QString CCodeProfileItem::GetFilterName() const {
  switch (Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
    return ELF_GetSymQualifiedName(hSym, false);
  case CPI_SRC_LINE:
    return SrcLoc.ToString();
  case CPI_INST: {
    char acOut[48];
    // The buffer gets no terminating zero, so the returned length is needed here.
    return QString::fromLatin1(acOut, GetInstFilterName(acOut));
  }
  default:
    return GetText();
  }
}

// Upper-case digits, left-padded with zeros to the code address width (one name per CSV row).
int CCodeProfileItem::GetInstFilterName(char (&acOut)[48]) const {
  const U64 a = GetAddr();
  const U32 Digits = _AddrDigits() ? _AddrDigits() : UTIL_NumHexDigits(a);
  char acHex[16];
  const int n = (int)(std::to_chars(acHex, acHex + sizeof(acHex), a, 16).ptr - acHex);
  // With 4-byte addresses, 0x1af4 has n = 4 and Pad = 4 and becomes "00001AF4". An address longer
  // than Digits gets no padding and is not cut.
  const int Pad = std::clamp((int)Digits - n, 0, (int)sizeof(acOut) - n);
  std::memset(acOut, '0', (size_t)Pad);
  for (int i = 0; i < n; i++) // to_chars writes 0-9 and a-f
    acOut[Pad + i] = acHex[i] >= 'a' ? (char)(acHex[i] - 'a' + 'A') : acHex[i];
  return Pad + n;
}

void CCodeProfileItem::ClearTexts() {
  Text.clear();
  TextPrefs = -1;
  // Stops at unpopulated items, whose single CPI_NONE child has no text to clear.
  if (!HasRealChildren()) return;
  for (CCodeProfileItem& Child : Children)
    Child.ClearTexts();
}

void CCodeProfileItem::UpdateChildLinks() {
  for (size_t i = 0; i < Children.size(); i++) {
    Children[i].Row = (I32)i;
    Children[i].Parent = this;
    Children[i].UpdateChildLinks();
  }
}

namespace {

// Type is that of the parent whose children are to be sorted. Under the other kinds, such as a
// source line, the children keep the order in which they were built.
bool _SortsByText(CODE_PROFILE_ITEM_TYPE Type) {
  switch (Type) {
  case CPI_FUNC:
  case CPI_SRC_FILE:
  case CPI_UNACCOUNTED:
  case CPI_NO_SOURCE:
  case CPI_NO_FUNCTION:
  case CPI_ROOT:
    return true;
  default:
    return false;
  }
}

// Moves the first child of a kind to the end.
void _MoveToEnd(std::vector<CCodeProfileItem>& Children, CODE_PROFILE_ITEM_TYPE Type) {
  auto it = std::find_if(Children.begin(), Children.end(),
                         [Type](const CCodeProfileItem& c) { return c.Type == Type; });
  // Rotating by one keeps the order of the rest: A, U, B becomes A, B, U.
  if (it != Children.end()) std::rotate(it, it + 1, Children.end());
}

} // namespace

void CCodeProfileItem::SortChildren() {
  if (Children.empty()) return; // most items: instructions
  if (_SortsByText(Type)) {
    // Equal texts end in the reverse of their previous order: the keys are taken last child
    // first and sorted stably, and each child moves once, to its place (moving an item re-links
    // its children), or not at all when the order stays.
    const size_t n = Children.size();
    std::vector<std::pair<QString, size_t>> aKeys;
    aKeys.reserve(n);
    for (size_t i = n; i-- > 0;)
      aKeys.emplace_back(Children[i].GetText().toLower(), i);
    std::stable_sort(aKeys.begin(), aKeys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t k = 0;
    // Counts the children already in place; if k reaches n, nothing is moved.
    while (k < n && aKeys[k].second == k)
      k++;
    if (k < n) {
      std::vector<CCodeProfileItem> Sorted;
      Sorted.reserve(n);
      for (const auto& Key : aKeys)
        Sorted.push_back(std::move(Children[Key.second]));
      Children = std::move(Sorted);
    }
  }
  // "[" sorts before lower-case letters, so the placeholders would otherwise lead the list.
  // "[Unaccounted]" is moved second and therefore ends up last.
  _MoveToEnd(Children, CPI_NO_SOURCE);
  _MoveToEnd(Children, CPI_UNACCOUNTED);
  _RelinkChildren();
  for (CCodeProfileItem& Child : Children)
    Child.SortChildren();
}
