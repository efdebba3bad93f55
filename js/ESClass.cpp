// Default operations of the script class base.
#include "ESClass.h"
#include "ESContext.h"

#include <algorithm>

// Default storage and lookup for script objects. Reads climb the prototype chain, while writes
// look only at the object itself, so assigning an inherited name shadows it. Names that are
// element indexes are stored through the element path.
ESClass::~ESClass() = default;

ESValue ESClass::getProperty(ESContext*, ESObject* obj, ESAtom* name) {
  for (ESObject* o = obj; o; o = o->prototype) {
    if (ESProperty* p = o->findOwn(name)) return p->value;
  }
  return esUndefined;
}

// Does not look for an existing entry, so callers check first to avoid duplicates. Growth can move
// props, which invalidates ESProperty pointers into it.
void ESClass::appendProperty(ESObject* obj, ESAtom* name, U64 flags, const ESValue& value) {
  if (name && name->element >= 0) {
    obj->appendElement(U32(name->element), flags, value);
    return;
  }
  std::vector<ESProperty>& v = obj->props;
  // Growing by half at least keeps a long run of appends linear.
  if (v.size() == v.capacity()) {
    // A full vector of 100 entries grows to 150, or to 100 plus kPropertyGrowth if larger; only
    // the added entries are charged.
    const size_t grown = std::max(v.size() + ESObject::kPropertyGrowth, v.size() + v.size() / 2);
    ESContext::chargeProperties((grown - v.capacity()) * sizeof(ESProperty));
    v.reserve(grown);
  }
  v.push_back(ESProperty{name, flags, value});
}

ESValue ESClass::getElement(ESContext*, ESObject* obj, U32 index) {
  for (ESObject* o = obj; o; o = o->prototype) {
    if (ESProperty* p = o->findElement(index)) return p->value;
  }
  return esUndefined;
}

void ESClass::putElement(ESContext*, ESObject* obj, U32 index, const ESValue& value) {
  if (ESProperty* p = obj->findElement(index)) {
    if (!(p->flags & ES_PROP_READONLY)) p->value = value;
    return;
  }
  obj->appendElement(index, 0, value);
}

void ESClass::putProperty(ESContext* cx, ESObject* obj, ESAtom* name, const ESValue& value) {
  if (name->element >= 0) {
    // The call is virtual, so an overriding putElement also receives index names written here.
    putElement(cx, obj, U32(name->element), value);
    return;
  }
  if (ESProperty* p = obj->findOwn(name)) {
    if (!(p->flags & ES_PROP_READONLY)) p->value = value;
    return;
  }
  appendProperty(obj, name, 0, value);
}

bool ESClass::query1(ESContext*, ESObject*, ESAtom*) {
  return false;
}

bool ESClass::query2(ESContext*, ESObject*, ESAtom*) {
  return false;
}

bool ESClass::removeProperty(ESContext*, ESObject*, ESAtom*) {
  return false;
}

void ESClass::valueOperation(ESContext*, ESObject*, ESValue* out) {
  *out = esUndefined;
}

// args needs room for one value even when argc is 0.
void ESClass::call(ESContext*, ESObject*, ESObject*, I32, ESValue* args) {
  args[0] = esUndefined;
}

ESObject* ESClass::construct(ESContext*, ESObject*, I32, ESValue*) {
  return nullptr;
}

ESObject* ESClass::install(ESContext* cx) {
  return cx->makeGlobalObject(m_name);
}
