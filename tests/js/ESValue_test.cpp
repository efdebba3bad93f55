// Atoms, pooled objects, property entries and the class defaults, as one table of cases.
#include "js/ESClass.h"
#include "js/ESContext.h"
#include "js/ESNative.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Objects are threaded on two separate lists, so the flag must match the head passed in: true for
// allObjects, false for freeObjects. A null head counts as 0.
size_t listLength(ESObject* o, bool all) {
  size_t n = 0;
  for (; o; o = all ? o->nextAllocated : o->nextFree)
    n++;
  return n;
}

ESValue num(double d) {
  return ESValue::number(d);
}
ESAtom* atom(const char* t) {
  return ESAtom::Intern(QString::fromUtf8(t));
}

struct CASE {
  const char* name;                    // what the case shows
  std::function<void(ESContext*)> run; // its checks, on a fresh context
};

// The cases run in table order within one process. Objects are new with each context, but atoms
// are shared between contexts, so a case must not assume that an atom it interns is new or has a
// particular index.
const CASE kCases[] = {
    {"the same text interned twice is the same atom",
     [](ESContext*) {
       ESAtom* a = atom("twice interned");
       EXPECT_EQ(atom("twice interned"), a);
       EXPECT_EQ(a->text, QStringLiteral("twice interned"));
     }},
    {"a new text gets the next index",
     [](ESContext*) {
       U32 next = ESAtom::count();
       // The text contains the current count, which grows with each new atom, so it is still
       // unused when the test is repeated in the same process.
       ESAtom* a = ESAtom::Intern(QStringLiteral("new text %1").arg(next));
       EXPECT_EQ(a->index, next);
       EXPECT_EQ(ESAtom::byIndex(next), a);
       EXPECT_EQ(ESAtom::count(), next + 1);
     }},
    {"the index atoms are interned first, in increasing order",
     [](ESContext*) {
       for (U32 i = 0; i < 1024; i++) {
         ESAtom* a = ESAtom::indexAtom(i);
         // For 0 to 1023 the atom's index equals the number it spells, which holds only if these
         // are interned before anything else.
         ASSERT_EQ(a->index, i);
         ASSERT_EQ(a->text, QString::number(i));
         ASSERT_EQ(ESAtom::Intern(QString::number(i)), a);
       }
     }},
    {"indexAtom(1023) is pre-made, indexAtom(1024) interns \"1024\"",
     [](ESContext*) {
       EXPECT_EQ(ESAtom::indexAtom(1023)->index, 1023u);
       ESAtom* a = ESAtom::indexAtom(1024);
       // Only a lower bound can be checked: other atoms may have been interned right after the
       // first 1024, so "1024" need not have index 1024.
       EXPECT_GE(a->index, 1024u);
       EXPECT_EQ(a, atom("1024"));
     }},
    {"the well-known atoms are the same atoms in every context",
     [](ESContext*) {
       // Kept from before the second context is set up, so that the comparison would notice if
       // init replaced the atom.
       ESAtom* length = esAtomLength;
       std::unique_ptr<ESContext> other(ESContext::init());
       EXPECT_EQ(esAtomLength, length);
       EXPECT_EQ(esAtomConstructor, atom("constructor"));
       EXPECT_EQ(esAtomIndex, atom("index"));
     }},
    {"the 65th object of a pool triggers its second growth",
     [](ESContext*) {
       // Constructed directly instead of through init, so no built-in objects occupy the pool and
       // the counts start from zero.
       ESContext pool;
       for (int i = 0; i < 64; i++)
         pool.allocObject();
       EXPECT_EQ(listLength(pool.allObjects, true), 64u);
       EXPECT_EQ(pool.freeObjects, nullptr);
       ESObject* o = pool.allocObject();
       EXPECT_EQ(listLength(pool.allObjects, true), 128u);
       // The second block brings 64 more objects, of which one has just been handed out, leaving
       // 63.
       EXPECT_EQ(listLength(pool.freeObjects, false), 63u);
       // A fresh object has native id -1, because 0 is already the id of constructors.
       EXPECT_EQ(o->nativeId, -1);
       EXPECT_EQ(o->primitiveValue.kind(), U32(ES_UNDEFINED));
     }},
    {"a context's pool hands out its free objects before it grows",
     [](ESContext* cx) {
       size_t all = listLength(cx->allObjects, true);
       // How many objects init has used up depends on the built-ins, so the number still free is
       // measured, not assumed.
       size_t free = listLength(cx->freeObjects, false);
       EXPECT_EQ(all % 64, 0u);
       for (size_t i = 0; i < free; i++)
         cx->newObject(nullptr, cx->objectClass);
       EXPECT_EQ(listLength(cx->allObjects, true), all);
       // The free list is now empty, so this one allocation must add a whole block of 64.
       cx->newObject(nullptr, cx->objectClass);
       EXPECT_EQ(listLength(cx->allObjects, true), all + 64);
     }},
    {"the 51st property grows the vector to 100",
     [](ESContext* cx) {
       ESObject* o = cx->newObject(nullptr, cx->objectClass);
       for (U32 i = 0; i < 50; i++)
         cx->putIndex(o, i, num(i));
       EXPECT_EQ(o->props.capacity(), 50u);
       // Remembered to show that growth moves the entries: a pointer to an ESProperty must not be
       // kept across a put that may add one.
       const ESProperty* first = o->props.data();
       cx->putIndex(o, 50, num(50));
       EXPECT_EQ(o->props.capacity(), 100u);
       EXPECT_NE(o->props.data(), first);
       EXPECT_EQ(o->props[50].name, ESAtom::indexAtom(50));
     }},
    {"a read-only property keeps its value without an error",
     [](ESContext* cx) {
       ESObject* o = cx->newObject(nullptr, cx->objectClass);
       // Appends the entry directly because putProperty takes no flags. The write that follows is
       // then dropped silently, with neither an error nor a second entry.
       ESClass::appendProperty(o, atom("ro"), ES_PROP_READONLY, num(1));
       o->cls->putProperty(cx, o, atom("ro"), num(2));
       EXPECT_EQ(o->cls->getProperty(cx, o, atom("ro")).num, 1);
       EXPECT_EQ(o->props.size(), 1u);
     }},
    {"a write over a prototype's property makes an own entry",
     [](ESContext* cx) {
       ESObject* proto = cx->newObject(nullptr, cx->objectClass);
       ESObject* o = cx->newObject(proto, cx->objectClass);
       proto->cls->putProperty(cx, proto, atom("p"), num(1));
       EXPECT_EQ(o->cls->getProperty(cx, o, atom("p")).num, 1);
       // The read above found the prototype's entry, but a write does not follow the chain: it
       // adds an entry to the object itself and leaves the prototype's value at 1.
       o->cls->putProperty(cx, o, atom("p"), num(2));
       EXPECT_EQ(o->cls->getProperty(cx, o, atom("p")).num, 2);
       EXPECT_EQ(proto->cls->getProperty(cx, proto, atom("p")).num, 1);
       EXPECT_EQ(o->props.size(), 1u);
     }},
    {"reading a property absent everywhere gives undefined",
     [](ESContext* cx) {
       ESObject* o = cx->newObject(cx->objectPrototype, cx->objectClass);
       EXPECT_EQ(o->cls->getProperty(cx, o, atom("absent")).kind(), U32(ES_UNDEFINED));
     }},
    {"deleting an inherited property answers true and deletes nothing",
     [](ESContext* cx) {
       ESObject* proto = cx->newObject(nullptr, cx->objectClass);
       ESObject* o = cx->newObject(proto, cx->objectClass);
       proto->cls->putProperty(cx, proto, atom("p"), num(1));
       // True means that nothing prevents the deletion, not that something was removed; the
       // property stays readable through the prototype.
       EXPECT_TRUE(ESObject::deleteProperty(o, atom("p")));
       EXPECT_EQ(o->cls->getProperty(cx, o, atom("p")).num, 1);
     }},
    {"deleting a not-deletable property answers false",
     [](ESContext* cx) {
       ESObject* o = cx->newObject(nullptr, cx->objectClass);
       ESClass::appendProperty(o, atom("keep"), ES_PROP_DONTDELETE, num(1));
       EXPECT_FALSE(ESObject::deleteProperty(o, atom("keep")));
       EXPECT_EQ(o->props[0].name, atom("keep"));
     }},
    {"delete then put leaves the blank entry and a new one",
     [](ESContext* cx) {
       ESObject* o = cx->newObject(nullptr, cx->objectClass);
       cx->putIndex(o, 7, num(1));
       EXPECT_TRUE(ESObject::deleteIndex(o, 7));
       ASSERT_EQ(o->props.size(), 1u);
       // Deletion blanks the entry in place and does not shift the others. Code that walks props
       // must therefore skip null names, and props.size() is not the number of live properties.
       EXPECT_EQ(o->props[0].name, nullptr);
       EXPECT_EQ(o->props[0].flags, 0u);
       EXPECT_EQ(o->props[0].value.kind(), U32(ES_UNDEFINED));
       cx->putIndex(o, 7, num(2));
       // The blank entry is not reused: the put appends, so deleting and setting the same index
       // again and again makes the vector longer.
       ASSERT_EQ(o->props.size(), 2u);
       EXPECT_EQ(o->props[1].name, ESAtom::indexAtom(7));
       EXPECT_EQ(o->props[1].value.num, 2);
     }},
    {"a host function with a help text",
     [](ESContext* cx) {
       ESObject* target = cx->newObject(nullptr, cx->objectClass);
       // In order: the property name, the full name kept as the function's primitive value, the
       // declared parameter count, the native id and the help text, which may be null.
       ESNativeFuncDesc d{atom("add"), atom("Threads.prototype.add"), 3, 1000, "adds a task"};
       ESObject* fn = cx->defineNativeFunction(target, d, cx->functionPrototype, cx->objectClass);
       ESValue stored = target->cls->getProperty(cx, target, atom("add"));
       EXPECT_EQ(ESValue::getObject(stored), fn);
       EXPECT_EQ(fn->cls->getProperty(cx, fn, esAtomLength).num, 3);
       ESValue help = fn->cls->getProperty(cx, fn, atom("help"));
       EXPECT_EQ(help.kind(), U32(ES_ATOM));
       EXPECT_EQ(ESValue::toQString(help), QStringLiteral("adds a task"));
       EXPECT_EQ(fn->primitiveValue.kind(), U32(ES_ATOM));
       EXPECT_EQ(fn->primitiveValue.atom, atom("Threads.prototype.add"));
       EXPECT_EQ(fn->nativeId, 1000);
       EXPECT_EQ(fn->prototype, cx->functionPrototype);
       EXPECT_EQ(fn->function->parameterCount, 3);
       EXPECT_EQ(fn->constructor, nullptr);
     }},
    {"a host function without a help text has no help",
     [](ESContext* cx) {
       ESObject* target = cx->newObject(nullptr, cx->objectClass);
       ESNativeFuncDesc d{atom("f"), atom("f"), 0, 1001, nullptr};
       ESObject* fn = cx->defineNativeFunction(target, d, cx->functionPrototype, cx->objectClass);
       EXPECT_EQ(fn->props.size(), 1u);
     }},
    {"the class defaults that nothing overrides",
     [](ESContext* cx) {
       ESClass c("Plain");
       ESObject* o = cx->newObject(nullptr, &c);
       c.putProperty(cx, o, atom("x"), num(1));
       // The property was stored just before, yet the default queries answer false; a class that
       // wants a real answer has to override them.
       EXPECT_FALSE(c.query1(cx, o, atom("x")));
       EXPECT_FALSE(c.query2(cx, o, atom("x")));
       EXPECT_FALSE(c.removeProperty(cx, o, atom("x")));
       EXPECT_EQ(o->props.size(), 1u);
       // Starts as 5 so that the undefined found afterwards shows that the default wrote to the
       // output; the argument array below does the same for call.
       ESValue out = num(5);
       c.valueOperation(cx, o, &out);
       EXPECT_EQ(out.kind(), U32(ES_UNDEFINED));
       ESValue args[1] = {num(5)};
       c.call(cx, o, o, 1, args);
       EXPECT_EQ(args[0].kind(), U32(ES_UNDEFINED));
       EXPECT_EQ(c.construct(cx, o, 1, args), nullptr);
       // The default install makes an ordinary object and stores it on the global object under the
       // class name.
       ESObject* installed = c.install(cx);
       ESValue g = cx->globalObject->cls->getProperty(cx, cx->globalObject, atom("Plain"));
       EXPECT_EQ(ESValue::getObject(g), installed);
       EXPECT_EQ(installed->prototype, cx->objectPrototype);
       EXPECT_EQ(installed->cls, cx->objectClass);
     }},
    {"objectFromValue by the argument's type",
     [](ESContext* cx) {
       EXPECT_EQ(cx->objectFromValue(0, nullptr)->prototype, cx->objectPrototype);
       // Text appears twice because it has two representations: fromText gives an interned atom,
       // newString a separate string. The wrapper must keep whichever it was given.
       ESValue args[] = {esNull,
                         esTrue,
                         num(2),
                         ESValue::fromText("s"),
                         cx->newString("t"),
                         ESValue::object(cx->globalObject)};
       EXPECT_EQ(cx->objectFromValue(1, &args[0])->cls, cx->objectClass);
       EXPECT_EQ(cx->objectFromValue(1, &args[1])->cls, cx->booleanClass);
       EXPECT_EQ(cx->objectFromValue(1, &args[2])->prototype, cx->numberPrototype);
       ESObject* s = cx->objectFromValue(1, &args[3]);
       EXPECT_EQ(s->cls, cx->stringClass);
       EXPECT_EQ(s->primitiveValue.kind(), U32(ES_ATOM));
       EXPECT_EQ(cx->objectFromValue(1, &args[4])->primitiveValue.kind(), U32(ES_STRING));
       EXPECT_EQ(cx->objectFromValue(1, &args[5]), cx->globalObject);
       ESValue bad = esUndefined;
       // Overwrites the type tag by hand to reach the error branch, which must raise a plain Error
       // and not one of its subtypes.
       bad.type = 6;
       try {
         cx->objectFromValue(1, &bad);
         ADD_FAILURE() << "no error";
       } catch (const ESException& e) {
         ESObject* err = ESValue::getObject(e.value());
         ASSERT_NE(err, nullptr);
         EXPECT_EQ(err->prototype, cx->errorClass->prototypeObject);
         EXPECT_EQ(err->cls->getProperty(cx, err, atom("message")).atom,
                   atom("unknown type in Object constructor"));
       }
     }},
    {"newArray sets the length, then the elements",
     [](ESContext* cx) {
       ESValue v[] = {num(10), ESValue::fromText("b")};
       ESObject* a = cx->newArray(2, v);
       EXPECT_EQ(a->cls, cx->arrayClass);
       EXPECT_EQ(a->prototype, cx->arrayPrototype);
       // The length takes entry 0, so element i sits in entry i + 1: two elements make three
       // entries, and "b", element 1, is found in entry 2.
       ASSERT_EQ(a->props.size(), 3u);
       EXPECT_EQ(a->props[0].name, esAtomLength);
       EXPECT_EQ(a->props[0].value.num, 2);
       EXPECT_EQ(a->props[1].name, ESAtom::indexAtom(0));
       EXPECT_EQ(a->props[2].value.atom, atom("b"));
     }},
};

TEST(JsValue, AtomsObjectsAndClasses) {
  for (const CASE& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ESContext> cx(ESContext::init());
    // A failed ASSERT returns only from the case's own lambda, so the remaining cases still run.
    c.run(cx.get());
  }
}

TEST(JsValue, ConstantValues) {
  EXPECT_EQ(esUndefined.type, 0u);
  // The payload bits are checked along with the type, so undefined and null must carry zeroed bits
  // and not leftovers.
  EXPECT_EQ(esUndefined.bits, 0u);
  EXPECT_EQ(esNull.type, 1u);
  EXPECT_EQ(esNull.bits, 0u);
  EXPECT_EQ(esTrue.type, 2u);
  // Booleans keep their value in the number field, as 1.0 or 0.0.
  EXPECT_EQ(esTrue.num, 1.0);
  EXPECT_EQ(esFalse.num, 0.0);
  // Fixes the size of a value, so a new member that enlarges it shows up here.
  EXPECT_EQ(sizeof(ESValue), 16u);
}

} // namespace
