// One instance of the script engine: the global object, the built-in prototypes, the native
// classes, the value stack, the object pool, the function table and the conversions.
#pragma once

#include "ESError.h"
#include "ESValue.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class ESClass;
class ESCode;
class ESNativeError;
class ESNativeGlobal;

// A member name as the machine uses it: an array index, or the atom of any other name.
struct ES_KEY {
  ESAtom* atom; // the name's atom; null for an array index and for a name without an atom
  U32 index;    // the array index (up to ESAtom::kLastElement) when atom is null
  bool none;    // a name no atom has, so no property anywhere (a lookup that makes no atom)
};

// Hints of toPrimitive and defaultValue.
enum ES_HINT : U32 {
  ES_HINT_NUMBER = 3,
  ES_HINT_STRING = 4,
  ES_HINT_NONE = 6,
};

class ESContext {
public:
  // Deepest nesting of machine executions (script calls and evaluations) and native calls.
  static constexpr I32 kMaxCallDepth = 1000;
  // Longest text that + makes, so that no script can double a text until memory runs out.
  static constexpr qsizetype kMaxStringLength = qsizetype(1) << 24;
  // Entries of every context's value stack; it never grows.
  static constexpr I32 kStackCapacity = 1048576;
  // Longest array that toStringList and toIntArray accept.
  static constexpr U32 kMaxArrayArgument = 1048576;

  ESValue accumulator = {};       // top of the machine's operand stack
  ESValue secondOperand = {};     // left operand of binary operations
  ESValue* stack = nullptr;       // operand stack below the accumulator
  I32 stackCapacity = 0;          // kStackCapacity once created
  I32 stackTop = 0;               // entries in use below the accumulator
  ESObject* scopeChain = nullptr; // innermost scope node; null at top level
  // The built-in prototype objects.
  ESObject* objectPrototype = nullptr;
  ESObject* functionPrototype = nullptr;
  ESObject* stringPrototype = nullptr;
  ESObject* numberPrototype = nullptr;
  ESObject* booleanPrototype = nullptr;
  ESObject* arrayPrototype = nullptr;
  ESObject* datePrototype = nullptr;
  ESObject* globalObject = nullptr; // holds global variables and the built-ins
  ESObject* thisObject = nullptr;   // `this` of the running code
  ESValue* argumentsBase = nullptr; // first argument of the running function; null at top
  I32 argumentCount = 0;            // arguments of the running function
  I32 passedArgumentCount = 0;      // arguments the latest call's caller gave, before filling
  I32 callDepth = 0;                // machine executions and native calls now running
  // The native classes, one of each per context, owned.
  ESNativeGlobal* globalClass = nullptr;
  ESClass* arrayClass = nullptr;
  ESClass* functionClass = nullptr;
  ESNativeError* errorClass = nullptr;
  ESNativeError* evalErrorClass = nullptr;
  ESClass* numberClass = nullptr;
  ESClass* stringClass = nullptr;
  ESClass* booleanClass = nullptr;
  ESNativeError* referenceErrorClass = nullptr;
  ESNativeError* rangeErrorClass = nullptr;
  ESNativeError* syntaxErrorClass = nullptr;
  ESNativeError* typeErrorClass = nullptr;
  ESClass* dateClass = nullptr;
  ESClass* objectClass = nullptr;
  ESClass* mathClass = nullptr;
  ESClass* activationClass = nullptr;
  ESObject* allObjects = nullptr;     // every pool object ever made
  ESObject* freeObjects = nullptr;    // pool objects not yet handed out
  U32 currentLine = 0;                // line of the instruction being run, 0 when unknown
  bool limitExceeded = false;         // the last compile error was a text outgrowing a table
  QString sourceText;                 // program text of the last evaluation
  QString fileName;                   // file name of the last evaluation, empty for none
  std::vector<ESCode*> functionTable; // every function compiled here, by index
  // Most bytes the heap (pool objects, property tables, texts) may hold; 0 for no limit. A
  // growth past it while the context evaluates is the engine fault "out of memory", which no
  // script can catch.
  size_t heapLimit = 0;

  ESContext();
  ESContext(const ESContext&) = delete;
  ESContext& operator=(const ESContext&) = delete;
  // Virtual operations in slot order: the destructor, then the check before each instruction.
  virtual ~ESContext();
  virtual bool shouldContinue() { return true; }

  // Bytes the heap holds, as counted where it grows: the pool's blocks, the property tables
  // of its objects and the texts it keeps. Pool objects live as long as the context, so only
  // the texts ever give bytes back.
  size_t heapBytes() const {
    return m_objectBlocks.size() * kPoolGrowth * sizeof(ESObject) + m_propertyBytes + m_textBytes;
  }
  // Counts the bytes that a property table of the running context's objects is about to grow
  // by; out of memory (nothing counted) when that would pass the running context's limit.
  // Without a running context nothing is counted.
  static void chargeProperties(size_t bytes);
  // Makes the context the running one (null: none); the one running before.
  static ESContext* swapRunning(ESContext* cx);

  // Initialises a context (a plain one when given none) with its natives.
  static ESContext* init(ESContext* cx = nullptr);

  // Object pool.
  static constexpr int kPoolGrowth = 64;
  void growObjectPool();
  ESObject* allocObject();
  ESObject* newObject(ESObject* prototype, ESClass* cls);
  ESObject* newObjectWithValue(ESObject* prototype, ESClass* cls, const ESValue& value);
  ESObject* objectFromValue(I32 argc, const ESValue* args);
  ESObject* newArray(I32 count, const ESValue* values);
  // Element k of an object through its class; an index above the elements' range reads by its
  // atom when one exists. Nothing is interned.
  ESValue getIndex(ESObject* obj, U32 index);
  void putIndex(ESObject* obj, U32 index, const ESValue& value);
  // Whether the object or one of its prototypes has element k.
  bool hasIndex(ESObject* obj, U32 index);
  // Member access by a key (toKey) through the object's class.
  ESValue getMember(ESObject* obj, const ES_KEY& key);
  void putMember(ESObject* obj, const ES_KEY& key, const ESValue& value);
  bool deleteMember(ESObject* obj, const ES_KEY& key);
  ESProperty* findOwnMember(ESObject* obj, const ES_KEY& key);
  // A member read of a string primitive: what its wrapper object would give, without the
  // wrapper (objects are never freed, so a wrapper per read would grow without bound).
  ESValue getStringMember(const ESValue& text, const ES_KEY& key);
  ESObject* defineNativeFunction(ESObject* target, const ESNativeFuncDesc& desc,
                                 ESObject* prototype, ESClass* cls);
  ESObject* makeGlobalObject(const char* className);
  // A string value (type 4) whose text the context keeps while a value reachable from the
  // context (stack, accumulator, object properties, primitive values) holds it. Texts that no
  // such value holds are released between the instructions of a run: an outermost run
  // releases any of them, so a host keeps no text value of its own across a later eval or
  // call; a nested run releases those made since it started, since the native frames below
  // it may hold older ones.
  ESValue newString(const QString& text);
  // The string a + b. When a is the last text of one of a few chains of appends, b goes into
  // the spare room of a's buffer and the result shares it, so a text built by appends costs
  // time and memory in proportion to its length: the texts of a chain all read their
  // characters from one buffer, each through its own size.
  ESValue concatenate(const QString& a, const QString& b);
  // Shortest left operand whose concatenation gets a buffer with room to append to.
  static constexpr qsizetype kAppendRoomMinimum = 64;
  // Texts the context keeps now.
  size_t textCount() const { return m_texts.size(); }
  // Fewest kept texts before a release pass is tried.
  static constexpr size_t kTextSweepMinimum = 4096;
  // Fewest characters made since the last pass before a release pass is tried.
  static constexpr size_t kTextSweepCharacters = size_t(1) << 20;

  // Calls (host functions; script functions run on the byte-code machine).
  void push(const ESValue& v);
  void call(ESObject* fn, ESObject* thisObj, I32 argc);
  void callFunction(ESObject* fn, ESObject* thisObj, I32 argc, const ESValue* args,
                    ESValue* result);
  ESObject* construct(ESObject* ctor, I32 argc, const ESValue* args);
  I32 registerCode(ESCode* code);
  // A script function object over the code (owned by it) and the scope chain.
  ESObject* newFunction(ESCode* code, ESObject* scope);

  // Names along the scope chain, then the global object.
  ESObject* lookupName(ESAtom* name, ESValue* out);
  void assignName(ESAtom* name, const ESValue& value);
  bool deleteName(ESAtom* name);

  // Runs a block until its return; false when shouldContinue stopped it.
  bool execute(ESCode* code);
  // Compiles and runs a program text.
  ESCompletion eval(const QString& file, const QString& text);

  // Conversions.
  void toObject(ESValue* v);
  void toPrimitive(ESValue* v, ES_HINT hint);
  void defaultValue(ESObject* obj, ES_HINT hint, ESValue* out);
  void toNumber(ESValue* v);
  // A number's value at once (the machine's arithmetic), any other value through toNumber.
  double toDouble(const ESValue& v) { return v.isNumber() ? v.num : _toDoubleOther(v); }
  double toInteger(const ESValue& v);
  U32 toUint32(const ESValue& v);
  I32 toInt32(const ESValue& v);
  U64 toUint64(const ESValue& v);
  QString toString(const ESValue& v, int radix = 10);
  ESAtom* toAtom(const ESValue& v);
  // The member key of a value: numbers and texts that are array indices give the index
  // without an atom; any other value its atom (toAtom). A lookup (make false) interns no
  // text: a name without an atom gives a key that names nothing.
  ES_KEY toKey(const ESValue& v, bool make = true) {
    // An atom, as a member name written in the program gives, is its own key.
    if (v.kind() == ES_ATOM)
      return v.atom->element >= 0 ? ES_KEY{nullptr, U32(v.atom->element), false}
                                  : ES_KEY{v.atom, 0, false};
    return _toKeyOther(v, make);
  }
  QStringList toStringList(const ESValue& v);
  // The elements as unsigned 32-bit integers; null when there are none.
  std::unique_ptr<U32[]> toIntArray(const ESValue& v, I32* count);
  bool strictEquals(const ESValue& a, const ESValue& b);

  // Errors: construct the error with the message, add the position, throw it.
  [[noreturn]] void throwError(ESObject* ctor, const QString& message);
  // Raises an engine message with the constructor (or as the fault) its table row names.
  [[noreturn]] void raise(ES_MSG msg);

private:
  void _initClasses();
  void _initPrototypes();
  void _installNatives();
  U32 _arrayLength(const ESValue& v);
  double _toDoubleOther(const ESValue& v);
  ES_KEY _toKeyOther(const ESValue& v, bool make);
  // Refuses a push of entries that the stack has no room for (negative counts as none).
  void _checkStack(I32 entries) {
    if (entries < 0 || stackTop > stackCapacity - entries) _stackTooSmall();
  }
  [[noreturn]] static void _stackTooSmall();
  void _callScript(ESObject* fn, ESObject* thisObj, I32 argc, I32 given);
  bool _run(ESCode* code);
  // Whether enough texts were made since the last pass for another.
  bool _textSweepDue() const { return m_textSweepDue; }
  // Releases the texts from position floor on that no reachable value holds.
  void _releaseUnusedTexts(size_t floor);
  // Keeps the text as a string value; made is the characters it adds to the texts kept.
  ESValue _keepText(const QString& text, size_t made);

  // Out of memory when bytes more would pass the limit.
  void _checkHeap(size_t bytes) const;
  // What a kept text of the length counts.
  static size_t _textCost(qsizetype length) { return size_t(length) * 2 + kTextOverhead; }
  static constexpr size_t kTextOverhead = sizeof(QString) + 32; // its record and allocation

  std::vector<ESObject*> m_objectBlocks;            // the pool's blocks of kPoolGrowth objects
  size_t m_propertyBytes = 0;                       // property table growth counted
  size_t m_textBytes = 0;                           // what the kept texts count
  std::vector<std::unique_ptr<QString>> m_texts;    // texts of the string values made here
  size_t m_textSweepAt = kTextSweepMinimum;         // kept texts that start the next pass
  size_t m_textCharacters = 0;                      // characters made since the last pass
  size_t m_textCharactersAt = kTextSweepCharacters; // characters that start the next pass
  // Whether the texts or characters reached their mark: set by newString, cleared by a pass,
  // so that the machine tests one flag per instruction.
  bool m_textSweepDue = false;
  // The texts the last appends of a few chains made (texts built side by side), each sharing
  // the buffer it was written into: the next append to exactly one of them writes into its
  // buffer's spare room. While one is held its buffer is shared, so no QString operation
  // changes that buffer in place.
  static constexpr size_t kAppendTails = 4;
  std::array<QString, kAppendTails> m_appendTails;
  size_t m_nextAppendTail = 0; // the slot a new buffer replaces
};
