// Tables of whole programs and their results, for the natives' edge cases.
#pragma once

#include "js/ESClass.h"
#include "js/ESContext.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

// One program and its result: "type\ttext", or "throw\tName: message" for a thrown error.
struct JS_ROW {
  const char* program;  // program text
  const char* expected; // its result
};

// A context that stops after a number of checks.
class CLimitedContext : public ESContext {
public:
  explicit CLimitedContext(long limit) : m_left(limit) {}
  bool shouldContinue() override { return m_left-- > 0; }

private:
  long m_left; // checks still allowed
};

// The type and text of a completion. Exact: a thrown error with its message and numbers
// with 17 digits; otherwise the error's name only and numbers as the engine writes them.
inline QString JS_Describe(ESContext* cx, const ESCompletion& c, bool exact) {
  const ESValue& v = c.value;
  auto prop = [&](ESObject* o, const char* name) {
    return cx->toString(o->cls->getProperty(cx, o, ESAtom::Intern(QString::fromLatin1(name))));
  };
  if (c.kind == ESCompletion::THROW) {
    ESObject* e = ESValue::getObject(v);
    if (!e) return QStringLiteral("throw\t") + cx->toString(v);
    return QStringLiteral("throw\t") + prop(e, "name") +
           (exact ? QStringLiteral(": ") + prop(e, "message") : QString());
  }
  switch (v.kind()) {
  case ES_UNDEFINED:
    return QStringLiteral("undefined\t");
  case ES_NULL:
    return QStringLiteral("null\tnull");
  case ES_BOOLEAN:
    return QStringLiteral("boolean\t") + (v.num != 0 ? "true" : "false");
  case ES_NUMBER:
    if (v.num == 0 && std::signbit(v.num)) return QStringLiteral("number\t-0");
    if (!exact || !std::isfinite(v.num)) return QStringLiteral("number\t") + cx->toString(v);
    return QStringLiteral("number\t") + QString::number(v.num, 'g', 17);
  case ES_OBJECT:
    return QString::fromLatin1(v.obj->function ? "function\t" : "object\t");
  default:
    return QStringLiteral("string\t") + ESValue::toQString(v);
  }
}

// The result of a program in a fresh context, written as JS_ROW expects.
inline QString JS_RowResult(const char* program) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  return JS_Describe(cx.get(), cx->eval(QString(), QString::fromUtf8(program)), true);
}

template <size_t N> void JS_CheckRows(const JS_ROW (&rows)[N]) {
  for (const JS_ROW& r : rows)
    EXPECT_EQ(JS_RowResult(r.program).toStdString(), r.expected) << r.program;
}
