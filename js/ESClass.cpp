// Default operations of the script class base.
#include "ESClass.h"
#include "ESContext.h"

ESClass::~ESClass() = default;

ESValue ESClass::getProperty(ESContext*, ESObject* obj, ESAtom* name) {
  for (ESObject* o = obj; o; o = o->prototype) {
    if (ESProperty* p = o->findOwn(name)) return p->value;
  }
  return esUndefined;
}

void ESClass::appendProperty(ESObject* obj, ESAtom* name, U64 flags, const ESValue& value) {
  std::vector<ESProperty>& v = obj->props;
  if (v.size() == v.capacity()) v.reserve(v.size() + kPropertyGrowth);
  v.push_back(ESProperty{name, flags, value});
}

void ESClass::putProperty(ESContext*, ESObject* obj, ESAtom* name, const ESValue& value) {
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

void ESClass::call(ESContext*, ESObject*, ESObject*, I32, ESValue* args) {
  args[0] = esUndefined;
}

ESObject* ESClass::construct(ESContext*, ESObject*, I32, ESValue*) {
  return nullptr;
}

ESObject* ESClass::install(ESContext* cx) {
  return cx->makeGlobalObject(m_name);
}
