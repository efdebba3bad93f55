// CAppConsole: the console of a diagnosis run. A Linux process keeps the terminal it was
// started from, so opening the console allocates nothing: it makes the standard streams
// unbuffered and keeps the C++ streams in step with them, so every line reaches the terminal
// (or a pipe) as it is written, in order.
#pragma once

#include <QObject>

class CAppConsole : public QObject {
  Q_OBJECT
public:
  // The instance, built on first use without a parent; it lives until the program ends.
  static CAppConsole* GetInstance();
  // Makes stdin, stdout and stderr unbuffered and syncs the C++ streams with them. Call it
  // before anything is written to the streams.
  void Open();

private:
  CAppConsole() = default;
};
