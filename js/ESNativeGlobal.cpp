// The global object's values and functions.
#include "ESContext.h"
#include "ESNative.h"

#include <QFile>
#include <cmath>

namespace {

struct GLOBAL_FUNCTION {
  I32 id;           // native function id
  const char* name; // name and full name
  I32 argc;         // declared arguments
};

const GLOBAL_FUNCTION kFunctions[] = {
#define ES_GLOBAL_ROW(id, num, name, argc) {num, name, argc},
    ES_GLOBAL_FUNCTIONS(ES_GLOBAL_ROW)
#undef ES_GLOBAL_ROW
};

} // namespace

void ESNativeGlobal::defineBuiltins(ESContext* cx) {
  ESObject* g = cx->globalObject;
  putProperty(cx, g, ESAtom::Intern(QStringLiteral("NaN")), ESValue::number(esNaN));
  putProperty(cx, g, ESAtom::Intern(QStringLiteral("Infinity")), ESValue::number(esInfinity));
  putProperty(cx, g, ESAtom::Intern(QStringLiteral("undefined")), esUndefined);
  for (const GLOBAL_FUNCTION& f : kFunctions)
    ESNative::defineFunction(cx, this, g, f.name, f.name, f.argc, f.id);
}

ESObject* ESNativeGlobal::construct(ESContext* cx, ESObject*, I32, ESValue*) {
  ESNative::refuseConstruct(cx);
}

void ESNativeGlobal::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  ESValue a0 = ESNative::arg(argc, args, 0);
  ESValue r;
  switch (fn->nativeId) {
  case ES_GLOBAL_EVAL:
    r = _eval(cx, a0);
    break;
  case ES_GLOBAL_PARSEINT:
    r = _parseInt(cx, a0);
    break;
  case ES_GLOBAL_PARSEFLOAT:
    r = _parseFloat(cx, a0);
    break;
  case ES_GLOBAL_ISNAN:
    r = ESValue::boolean(std::isnan(cx->toDouble(a0)));
    break;
  case ES_GLOBAL_ISFINITE:
    r = ESValue::boolean(std::isfinite(cx->toDouble(a0)));
    break;
  case ES_GLOBAL_LOAD:
    r = _load(cx, a0);
    break;
  default:
    ESNative::badCall(cx);
  }
  // The result replaces the first argument, also when argc is 0, so the caller must provide at
  // least one slot.
  args[0] = r;
}

ESValue ESNativeGlobal::_eval(ESContext* cx, ESValue x) {
  if (ESObject* o = ESValue::getObject(x)) {
    // String, Number and Boolean objects are unwrapped to their primitive; another object is
    // returned unevaluated.
    if (o->cls != cx->stringClass && o->cls != cx->numberClass && o->cls != cx->booleanClass)
      return x;
    x = o->primitiveValue;
  }
  // Just text is compiled: eval(5) gives 5.
  if (!x.isString()) return x;
  // Cleared first, or a flag left by an earlier compile would make an ordinary throw of this text
  // look like a limit error below.
  cx->limitExceeded = false;
  ESCompletion c = cx->eval(QString(), ESValue::toQString(x));
  // A text too large for the compiler's tables is the script's error, not an undefined.
  if (c.kind == ESCompletion::THROW && cx->limitExceeded) throw ESException(c.value);
  // Other throws do not reach the caller here; they end as undefined, unlike in _load.
  return c.kind == ESCompletion::NORMAL ? c.value : esUndefined;
}

ESValue ESNativeGlobal::_load(ESContext* cx, const ESValue& path) {
  QString p = cx->toString(path);
  // The path is tried as given, then under each search directory in order; the first file that
  // opens decides and the later ones are not tried.
  QStringList candidates{p};
  for (const QString& d : searchDirs)
    candidates << d + QLatin1Char('/') + p;
  for (const QString& name : candidates) {
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) continue;
    QString text = QString(f.readAll());
    f.close();
    ESCompletion c = cx->eval(name, text);
    if (c.kind == ESCompletion::THROW) throw ESException(c.value);
    return esTrue;
  }
  // Reached just when no candidate could be opened; this is reported as false, not thrown.
  return esFalse;
}

ESValue ESNativeGlobal::_parseInt(ESContext* cx, const ESValue& text) {
  bool ok = false;
  // Base 0 takes the base from the prefix, so "0x1F" gives 31 and "010" gives 8. The text as a
  // whole must be a number, or ok is false and the result is undefined.
  qulonglong n = cx->toString(text).toULongLong(&ok, 0);
  return ok ? ESValue::number(double(n)) : esUndefined;
}

ESValue ESNativeGlobal::_parseFloat(ESContext* cx, const ESValue& text) {
  bool ok = false;
  double d = cx->toString(text).toDouble(&ok);
  return ok ? ESValue::number(d) : esUndefined;
}
