// Records of the script engine: values, atoms, objects, properties, function records and the
// descriptor of a host function.
#pragma once

#include "core/types.h"

#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class ESClass;
class ESCode;
class ESContext;
struct ESObject;

// Value types; only the low 32 bits of the type word are tested. 6 is never used.
enum ES_TYPE : U32 {
  ES_UNDEFINED = 0,
  ES_NULL = 1,
  ES_BOOLEAN = 2,
  ES_NUMBER = 3,
  ES_STRING = 4, // a text made without interning, owned by its context
  ES_OBJECT = 5,
  ES_ATOM = 7, // an interned text; counts as a string wherever types are compared
};

// One interned text, process-wide; the same text is always the same atom.
struct ESAtom {
  U32 index;    // position in the atom vector (creation order)
  QString text; // the text
  I32 element;  // the array index the text names (ESAtom::elementOf), -1 when none

  // The atom of a text, made with the next index when the text is new.
  static ESAtom* Intern(const QString& text);
  // The pre-made atom of 0 to 1023, else the interned decimal text.
  static ESAtom* indexAtom(U32 index);
  // The atom of an element index when one exists, null otherwise: nothing is interned, so a
  // lookup of a missing element leaves the table as it was.
  static ESAtom* findIndexAtom(U32 index);
  // The atom of a text when one exists, null otherwise (nothing is interned).
  static ESAtom* find(const QString& text);
  // The atom of an index, or null when none has it.
  static ESAtom* byIndex(U32 index);
  static U32 count();
  static QString getText(const ESAtom* atom) { return atom->text; }
  // Largest array index: names "0" to "2147483646" in their canonical decimal form.
  static constexpr U32 kLastElement = 2147483646;
  // The array index a text names, or -1: canonical decimal digits up to kLastElement ("5" is
  // one; "05", "-1", "5.0" and "2147483647" are not).
  static I32 elementOf(const QString& text);
  // Interns the 1,024 index atoms first (indices 0 to 1023) and arranges the release at exit;
  // runs once, and every interning runs it before anything else.
  static void initTable();
  // Frees every atom and empties the table (at program exit).
  static void releaseTable();
};

// The ten well-known atoms, set by every context creation (the same atoms each time).
extern ESAtom* esAtomLength;
extern ESAtom* esAtomPrototype;
extern ESAtom* esAtomNull;
extern ESAtom* esAtomTrue;
extern ESAtom* esAtomFalse;
extern ESAtom* esAtomEval;
extern ESAtom* esAtomArguments;
extern ESAtom* esAtomCallee;
extern ESAtom* esAtomConstructor;
extern ESAtom* esAtomIndex;

// A script value: a type word and a 64-bit payload; copied freely, owns nothing.
struct ESValue {
  U64 type; // ES_TYPE in the low 32 bits
  union {
    double num;    // ES_BOOLEAN (0.0 or 1.0) and ES_NUMBER
    QString* str;  // ES_STRING
    ESObject* obj; // ES_OBJECT
    ESAtom* atom;  // ES_ATOM
    U64 bits;      // ES_UNDEFINED and ES_NULL: 0
  };

  U32 kind() const { return static_cast<U32>(type); }
  bool isString() const { return kind() == ES_STRING || kind() == ES_ATOM; }
  bool isObject() const { return kind() == ES_OBJECT; }
  bool isNumber() const { return kind() == ES_NUMBER; }

  static ESValue number(double d) {
    ESValue v;
    v.type = ES_NUMBER;
    v.num = d;
    return v;
  }
  static ESValue boolean(bool b) {
    ESValue v;
    v.type = ES_BOOLEAN;
    v.num = b ? 1.0 : 0.0;
    return v;
  }
  static ESValue object(ESObject* o) {
    ESValue v;
    v.type = ES_OBJECT;
    v.obj = o;
    return v;
  }
  static ESValue fromAtom(ESAtom* a) {
    ESValue v;
    v.type = ES_ATOM;
    v.atom = a;
    return v;
  }
  static ESValue fromText(const QString& text) { return fromAtom(ESAtom::Intern(text)); }

  // The text of a string or atom value (callers pass only those two kinds).
  static QString toQString(const ESValue& v);
  // The object of an object value, else null.
  static ESObject* getObject(const ESValue& v) { return v.kind() == ES_OBJECT ? v.obj : nullptr; }
  // undefined and null false; booleans and numbers false at 0 (NaN is true); texts when not
  // empty; objects true. A bad type is an ESFatalError.
  static bool toBoolean(const ESValue& v);
};

extern const ESValue esUndefined;
extern const ESValue esNull;
extern const ESValue esTrue;
extern const ESValue esFalse;

// The NaN and +Infinity of the natives.
extern const double esNaN;
extern const double esInfinity;

// Property flag bits (also the flags of a code block's local table).
enum ES_PROP_FLAG : U64 {
  ES_PROP_READONLY = 1,
  ES_PROP_DONTENUM = 2,
  ES_PROP_DONTDELETE = 4,
  ES_PROP_PARAMETER = 8,
  ES_PROP_ELEMENT = 16, // named by an array index, kept in the high 32 bits, not by an atom
};

// One own property; a deleted one keeps its place with a null name and no flags. An element
// (a property named by an array index) is found by the index in its flags; only the elements
// below 1024 carry their (ready-made) atom.
struct ESProperty {
  ESAtom* name;  // null in a blanked entry, an element from 1024 and an unnamed argument
  U64 flags;     // ES_PROP_FLAG bits; an element's index in bits 32 to 63
  ESValue value; // the property's value

  bool isElement() const { return (flags & ES_PROP_ELEMENT) != 0; }
  U32 elementIndex() const { return U32(flags >> 32); }
  // Whether the entry names a property (it is neither blanked nor an unnamed argument).
  bool isNamed() const { return name || isElement(); }
};

// The function record of a callable object, owned by its object.
struct ESFunctionInfo {
  I32 parameterCount; // declared parameters; a host function's declared argument count
  I32 localCount;     // the code block's local count; 0 for a host function
  ESCode* code;       // the compiled body, owned; null for a host function
  ESObject* scope;    // the scope chain captured at creation; null for a host function

  // Counts from the block (0 for none), the block, and the context's scope chain.
  void init(ESCode* block, ESContext* cx);
};

// What host code fills in before defining a host function; not kept.
struct ESNativeFuncDesc {
  ESAtom* name;      // property name on the target object
  ESAtom* fullName;  // the function object's primitive value, e.g. "Threads.prototype.add"
  I32 argumentCount; // the function's "length" and parameter count
  I32 functionId;    // handed to the class's call operation
  const char* help;  // stored as "help" when not null
};

// What reaches an object's entries without a walk over them.
struct ES_PROP_INDEX {
  // For each array index below its size, the element's entry in props plus one, 0 when the
  // object has no such element.
  std::vector<U32> elementSlots;
  // Elements at or above elementSlots.size(): index -> entry in props.
  std::unordered_map<U32, U32> farSlots;
  // The named entries: atom -> its first entry in props; it covers the first namedIndexed
  // entries and takes in the rest when asked.
  std::unordered_map<const ESAtom*, U32> namedSlots;
  U32 namedIndexed = 0; // entries of props that namedSlots covers
};

// One script object, always from its context's pool.
struct ESObject {
  ESObject* prototype;           // next of the prototype chain (next node of a scope chain)
  ESValue primitiveValue;        // wrapped value, host function name, scope object of a node
  ESFunctionInfo* function;      // non-null when callable
  ESFunctionInfo* constructor;   // non-null when usable with new; may equal function
  ESClass* cls;                  // the class serving this object (not owned)
  std::vector<ESProperty> props; // own properties in insertion order
  I32 nativeId;                  // host function id, -1 for every other object
  ESObject* nextFree;            // link of the pool's free list
  ESObject* nextAllocated;       // link of the pool's list of all objects
  // The indices beside props of an object that has elements or many properties; null until
  // then, so that the many small objects stay small.
  std::unique_ptr<ES_PROP_INDEX> index = {};

  // Entries added when a full property vector grows, at least (it doubles beyond).
  static constexpr size_t kPropertyGrowth = 50;
  // How far beyond the index's end an element may lie and still widen it; a later one is far.
  static constexpr U32 kElementGap = 64;
  // Fewest entries for which a name is looked up in namedSlots rather than by a walk.
  static constexpr size_t kNamedIndexMinimum = 32;

  // The own entry of an atom (by pointer; an index atom finds the element), or null. A name
  // of a small object is found by an inline walk (the machine's member reads and writes).
  ESProperty* findOwn(const ESAtom* name) {
    if (!name || name->element >= 0 || props.size() >= kNamedIndexMinimum) return _findOwn(name);
    for (ESProperty& p : props) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
  // The own element of an array index (up to ESAtom::kLastElement), or null.
  ESProperty* findElement(U32 index);
  // Appends an element entry (the index is not an own element yet).
  void appendElement(U32 index, U64 flags, const ESValue& value);
  // Blanks an own property: true when absent or deleted, false when not deletable.
  static bool deleteProperty(ESObject* obj, ESAtom* name);
  static bool deleteIndex(ESObject* obj, U32 index);

private:
  // findOwn of an element, a null name or an object with many properties.
  ESProperty* _findOwn(const ESAtom* name);
  // Blanks an entry found in props, the element index forgetting it.
  void _blank(ESProperty* p);
  // Counts what widening the element slots to count entries costs (out of memory past the limit).
  void _chargeSlots(size_t count);
  // Widens the element slots to cover an index, taking in far elements it now covers.
  void _coverElement(U32 index);
};
