// Collects the log lines that reach the console window during a test.
#pragma once

#include <QString>
#include <QStringList>

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"

class CLogCapture {
public:
  CLogCapture() {
    _Lines().clear();
    CONSOLE_SetAddTextFunc(&_Add);
  }
  ~CLogCapture() { CONSOLE_SetAddTextFunc(nullptr); }

  // Lines of one console class (CONSOLE_CLASS_WARNING, CONSOLE_CLASS_ERROR, ...).
  QStringList Lines(I32 Class) const {
    QStringList Result;
    for (const auto& Line : _Lines()) {
      if (Line.second == Class) Result.append(Line.first);
    }
    return Result;
  }
  // Every line, of any class, in order.
  QStringList All() const {
    QStringList Result;
    for (const auto& Line : _Lines())
      Result.append(Line.first);
    return Result;
  }
  QStringList Warnings() const { return Lines(CONSOLE_CLASS_WARNING); }
  QStringList Errors() const { return Lines(CONSOLE_CLASS_ERROR); }
  bool IsEmpty() const { return _Lines().isEmpty(); }
  void Clear() { _Lines().clear(); }

private:
  static QList<QPair<QString, I32>>& _Lines() {
    static QList<QPair<QString, I32>> Lines;
    return Lines;
  }
  static void _Add(const QString& Text, I32 Class) { _Lines().append({Text.trimmed(), Class}); }
};

// The catalogue text of a message as the log shows it, with its arguments.
template <typename... ARGS> QString CatalogueText(MSG_ID Id, ARGS... Args) {
  char acText[4096];
  return QString::fromUtf8(MSG_Format(Id, acText, sizeof(acText), Args...));
}
