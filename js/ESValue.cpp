// Values, the process-wide atom table and the small operations on objects.
#include "ESValue.h"
#include "ESContext.h"
#include "ESError.h"

#include <QHash>
#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Shared bound: initTable makes the atoms below it, indexAtom and findIndexAtom read those
// straight from the array, and appendElement gives only elements below it a name.
constexpr U32 kIndexAtoms = 1024;

// The process-wide atom table: a map from text to atom and the atoms by index.
struct ATOM_TABLE {
  QHash<QString, ESAtom*> byText;  // text -> atom
  std::vector<ESAtom*> byIndex;    // atoms in creation order
  ESAtom* indexAtoms[kIndexAtoms]; // "0" to "1023"
  bool ready = false;              // index atoms interned
  bool releaseArranged = false;    // releaseTable registered with atexit
};

ATOM_TABLE& table() {
  static ATOM_TABLE t; // constant-initialised apart from its containers; built on first use
  return t;
}

ESAtom* internNew(ATOM_TABLE& t, const QString& text) {
  // Atoms live as long as the process: the running context counts the ones it makes.
  ESContext::chargeProperties(sizeof(ESAtom) + size_t(text.size()) * 2 + 64);
  // The size before the push becomes the atom's index, so byIndex[a->index] is the atom itself.
  // The element number is worked out once here, so property lookups need not parse the text.
  ESAtom* a = new ESAtom{U32(t.byIndex.size()), text, ESAtom::elementOf(text)};
  t.byIndex.push_back(a);
  t.byText.insert(text, a);
  return a;
}

} // namespace

// The braces set num, the union's first member; 0.0 has all bits clear, which gives the zero
// payload that undefined and null must carry.
const ESValue esUndefined = {ES_UNDEFINED, {0}};
const ESValue esNull = {ES_NULL, {0}};
const ESValue esTrue = {ES_BOOLEAN, {1.0}};
const ESValue esFalse = {ES_BOOLEAN, {0.0}};
const double esNaN = std::numeric_limits<double>::quiet_NaN();
const double esInfinity = std::numeric_limits<double>::infinity();

ESAtom* esAtomLength;
ESAtom* esAtomPrototype;
ESAtom* esAtomNull;
ESAtom* esAtomTrue;
ESAtom* esAtomFalse;
ESAtom* esAtomEval;
ESAtom* esAtomArguments;
ESAtom* esAtomCallee;
ESAtom* esAtomConstructor;
ESAtom* esAtomIndex;

void ESAtom::initTable() {
  ATOM_TABLE& t = table();
  if (t.ready) return;
  t.ready = true;
  for (U32 i = 0; i < kIndexAtoms; i++) {
    QString text = QString::number(i);
    auto it = t.byText.constFind(text);
    t.indexAtoms[i] = it != t.byText.constEnd() ? *it : internNew(t, text);
  }
  // This flag outlives releaseTable, which resets only ready, so a table filled again after a
  // release does not register the handler twice.
  if (!t.releaseArranged) {
    t.releaseArranged = true;
    std::atexit(&ESAtom::releaseTable);
  }
}

// Every ESAtom pointer held elsewhere dangles after this call. Clearing ready makes the next
// interning build the index atoms again, with numbering from 0.
void ESAtom::releaseTable() {
  ATOM_TABLE& t = table();
  for (ESAtom* a : t.byIndex)
    delete a;
  t.byIndex.clear();
  t.byIndex.shrink_to_fit();
  t.byText.clear();
  t.byText.squeeze();
  std::fill(std::begin(t.indexAtoms), std::end(t.indexAtoms), nullptr);
  t.ready = false;
}

ESAtom* ESAtom::Intern(const QString& text) {
  ATOM_TABLE& t = table();
  if (!t.ready) initTable();
  auto it = t.byText.constFind(text);
  return it != t.byText.constEnd() ? *it : internNew(t, text);
}

ESAtom* ESAtom::find(const QString& text) {
  ATOM_TABLE& t = table();
  if (!t.ready) initTable();
  auto it = t.byText.constFind(text);
  return it != t.byText.constEnd() ? *it : nullptr;
}

ESAtom* ESAtom::indexAtom(U32 index) {
  ATOM_TABLE& t = table();
  if (!t.ready) initTable();
  return index < kIndexAtoms ? t.indexAtoms[index] : Intern(QString::number(index));
}

ESAtom* ESAtom::findIndexAtom(U32 index) {
  ATOM_TABLE& t = table();
  if (!t.ready) initTable();
  if (index < kIndexAtoms) return t.indexAtoms[index];
  auto it = t.byText.constFind(QString::number(index));
  return it != t.byText.constEnd() ? *it : nullptr;
}

I32 ESAtom::elementOf(const QString& text) {
  const qsizetype n = text.size();
  // Ten digits at most keep value below 10^10, well within U64. The zero test applies only to
  // longer texts, so "0" itself passes and "05" does not.
  if (n == 0 || n > 10 || (n > 1 && text[0] == QLatin1Char('0'))) return -1;
  U64 value = 0;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    value = value * 10 + U64(c.unicode() - '0');
  }
  // The range is checked before narrowing: "4294967296" passes the length test but is refused here
  // instead of wrapping to 0.
  return value <= kLastElement ? I32(value) : -1;
}

ESAtom* ESAtom::byIndex(U32 index) {
  ATOM_TABLE& t = table();
  return index < t.byIndex.size() ? t.byIndex[index] : nullptr;
}

U32 ESAtom::count() {
  return U32(table().byIndex.size());
}

QString ESValue::toQString(const ESValue& v) {
  if (v.kind() == ES_STRING) return *v.str;
  return v.atom ? v.atom->text : QString();
}

bool ESValue::toBoolean(const ESValue& v) {
  switch (v.kind()) {
  case ES_UNDEFINED:
  case ES_NULL:
    return false;
  case ES_BOOLEAN:
  case ES_NUMBER:
    return v.num != 0;
  case ES_STRING:
  case ES_ATOM:
    return !toQString(v).isEmpty();
  case ES_OBJECT:
    return true;
  default:
    throw ESFatalError(ES_MSG_BAD_TYPE_TOBOOLEAN);
  }
}

ESProperty* ESObject::_findOwn(const ESAtom* name) {
  // Elements from 1024 on have a null name, so comparing atom pointers would miss them; they must
  // be looked up by number.
  if (name && name->element >= 0) return findElement(U32(name->element));
  // A null name takes the walk at any size, because namedSlots leaves unnamed entries out.
  if (props.size() < kNamedIndexMinimum || !name) {
    for (ESProperty& p : props) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
  if (!index) index = std::make_unique<ES_PROP_INDEX>();
  ES_PROP_INDEX& x = *index;
  // Entries appended since the last lookup (also those pushed straight into props).
  for (; x.namedIndexed < props.size(); x.namedIndexed++) {
    const ESProperty& p = props[x.namedIndexed];
    // emplace keeps the slot already stored, so with the same name at entries 5 and 40 the lookup
    // gives 5, as the walk of a small object does.
    if (p.name && !p.isElement()) x.namedSlots.emplace(p.name, x.namedIndexed);
  }
  auto it = x.namedSlots.find(name);
  return it != x.namedSlots.end() ? &props[it->second] : nullptr;
}

ESProperty* ESObject::findElement(U32 at) {
  if (!index) return nullptr;
  const ES_PROP_INDEX& x = *index;
  // Below the size of elementSlots the answer is final and farSlots is not consulted, so a far
  // element must move over as soon as the slots cover it.
  if (at < x.elementSlots.size()) {
    U32 slot = x.elementSlots[at];
    return slot ? &props[slot - 1] : nullptr;
  }
  if (x.farSlots.empty()) return nullptr;
  auto it = x.farSlots.find(at);
  return it != x.farSlots.end() ? &props[it->second] : nullptr;
}

void ESObject::appendElement(U32 at, U64 flags, const ESValue& value) {
  if (props.size() == props.capacity()) {
    // Growth is by 50 entries or by half, whichever is more: a capacity of 50 becomes 100, and 200
    // becomes 300. The cost is charged before reserve, which moves the entries and invalidates
    // pointers from findOwn.
    const size_t grown = std::max(props.size() + kPropertyGrowth, props.size() + props.size() / 2);
    ESContext::chargeProperties((grown - props.capacity()) * sizeof(ESProperty));
    props.reserve(grown);
  }
  // Elements below 1024 carry their ready-made atom; no other element makes one.
  ESAtom* name = at < kIndexAtoms ? ESAtom::indexAtom(at) : nullptr;
  // The index is ORed into the high half, so the caller's flags must leave bits 32 to 63 clear.
  props.push_back(ESProperty{name, flags | ES_PROP_ELEMENT | (U64(at) << 32), value});
  const U32 entry = U32(props.size() - 1);
  if (!index) index = std::make_unique<ES_PROP_INDEX>();
  ES_PROP_INDEX& x = *index;
  if (at >= x.elementSlots.size()) {
    // With 64 slots, element 127 lies 63 past the end and widens them, while 128 lies 64 past and
    // goes to farSlots. A lone huge index thus costs one map entry, not a huge vector.
    if (at - x.elementSlots.size() >= kElementGap) {
      x.farSlots.emplace(at, entry);
      return;
    }
    _coverElement(at);
  }
  x.elementSlots[at] = entry + 1;
}

// Needs index to exist already. With a capacity of 64, a count of 65 charges max(65, 128) - 64 =
// 64 slots.
void ESObject::_chargeSlots(size_t count) {
  const std::vector<U32>& v = index->elementSlots;
  // resize grows the capacity to the size or doubles it, whichever is more.
  if (count > v.capacity())
    ESContext::chargeProperties((std::max(count, 2 * v.capacity()) - v.capacity()) * sizeof(U32));
}

void ESObject::_coverElement(U32 at) {
  ES_PROP_INDEX& x = *index;
  if (x.farSlots.empty()) {
    _chargeSlots(size_t(at) + 1);
    x.elementSlots.resize(size_t(at) + 1);
    return;
  }
  // Doubling keeps the moves of far elements to a few passes over them.
  const size_t count = std::max(size_t(at) + 1, 2 * x.elementSlots.size());
  _chargeSlots(count);
  x.elementSlots.resize(count);
  for (auto it = x.farSlots.begin(); it != x.farSlots.end();) {
    if (it->first < x.elementSlots.size()) {
      x.elementSlots[it->first] = it->second + 1;
      it = x.farSlots.erase(it);
    } else {
      ++it;
    }
  }
}

// The entry is emptied in place rather than erased, so the positions that both indices hold for
// later entries stay right. The element number must be read before the final assignment wipes the
// flags.
void ESObject::_blank(ESProperty* p) {
  if (index && p->isElement()) {
    U32 at = p->elementIndex();
    if (at < index->elementSlots.size())
      index->elementSlots[at] = 0;
    else
      index->farSlots.erase(at);
  } else if (index && index->namedIndexed > 0) {
    // A later entry of the same name, if any, becomes the one found: index again.
    index->namedSlots.clear();
    // Going back to 0 makes the next lookup in a large object scan props from the start, passing
    // over the blanked entry.
    index->namedIndexed = 0;
  }
  *p = ESProperty{nullptr, 0, esUndefined};
}

bool ESObject::deleteProperty(ESObject* obj, ESAtom* name) {
  // A null name must not reach findOwn, whose walk would match the first entry without an atom,
  // such as a blanked one or an element from 1024.
  ESProperty* p = name ? obj->findOwn(name) : nullptr;
  if (!p) return true;
  if (p->flags & ES_PROP_DONTDELETE) return false;
  obj->_blank(p);
  return true;
}

// An index above the elements' range without an atom names no property: nothing to delete,
// nothing interned.
bool ESObject::deleteIndex(ESObject* obj, U32 index) {
  if (index > ESAtom::kLastElement) return deleteProperty(obj, ESAtom::findIndexAtom(index));
  ESProperty* p = obj->findElement(index);
  if (!p) return true;
  if (p->flags & ES_PROP_DONTDELETE) return false;
  obj->_blank(p);
  return true;
}
