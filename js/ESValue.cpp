// Values, the process-wide atom table and the small operations on objects.
#include "ESValue.h"
#include "ESError.h"

#include <QHash>
#include <cstdlib>
#include <limits>

namespace {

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
  ESAtom* a = new ESAtom{U32(t.byIndex.size()), text};
  t.byIndex.push_back(a);
  t.byText.insert(text, a);
  return a;
}

} // namespace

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
  if (!t.releaseArranged) {
    t.releaseArranged = true;
    std::atexit(&ESAtom::releaseTable);
  }
}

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

ESProperty* ESObject::findOwn(const ESAtom* name) {
  for (ESProperty& p : props) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

bool ESObject::deleteProperty(ESObject* obj, ESAtom* name) {
  ESProperty* p = name ? obj->findOwn(name) : nullptr;
  if (!p) return true;
  if (p->flags & ES_PROP_DONTDELETE) return false;
  *p = ESProperty{nullptr, 0, esUndefined};
  return true;
}

// An index without an atom names no property: nothing to delete, nothing interned.
bool ESObject::deleteIndex(ESObject* obj, U32 index) {
  return deleteProperty(obj, ESAtom::findIndexAtom(index));
}
