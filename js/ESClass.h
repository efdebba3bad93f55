// The class of script objects: how properties are read and written and what calling and
// constructing one of its objects does. The defaults keep properties in the object's own
// vector and inherit along the prototype chain.
#pragma once

#include "ESValue.h"

class ESClass {
public:
  explicit ESClass(const char* name) : m_name(name) {}
  const char* className() const { return m_name; }

  // The virtual operations, in slot order.
  virtual ~ESClass();
  // Own entries, then the prototype chain; undefined when absent.
  virtual ESValue getProperty(ESContext* cx, ESObject* obj, ESAtom* name);
  // Overwrites an own entry unless read-only (silently kept), else appends one.
  virtual void putProperty(ESContext* cx, ESObject* obj, ESAtom* name, const ESValue& value);
  // Two query operations that nothing reaches; they answer false.
  virtual bool query1(ESContext* cx, ESObject* obj, ESAtom* name);
  virtual bool query2(ESContext* cx, ESObject* obj, ESAtom* name);
  // Removes nothing and answers false.
  virtual bool removeProperty(ESContext* cx, ESObject* obj, ESAtom* name);
  // Stores undefined.
  virtual void valueOperation(ESContext* cx, ESObject* obj, ESValue* out);
  // Writes the result (undefined by default) into args[0].
  virtual void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args);
  // The new object, or null when the class cannot construct.
  virtual ESObject* construct(ESContext* cx, ESObject* ctor, I32 argc, ESValue* args);
  // A plain object put on the global object under the class name.
  virtual ESObject* install(ESContext* cx);
  // Element access by an index up to ESAtom::kLastElement: what the two property operations
  // do with the index's atom, without the atom. putProperty with an index atom comes here.
  virtual ESValue getElement(ESContext* cx, ESObject* obj, U32 index);
  virtual void putElement(ESContext* cx, ESObject* obj, U32 index, const ESValue& value);

  // Appends an entry (an element for an index atom), growing a full vector by at least
  // ESObject::kPropertyGrowth entries.
  static void appendProperty(ESObject* obj, ESAtom* name, U64 flags, const ESValue& value);

private:
  const char* m_name; // class name, also the name install uses
};
