// The script commands' test host: the action table installed in the registry, each script
// command bound to a QAction whose slot records the argument texts it finds and sets the
// result that the test asks for; project texts run on a fresh interpreter with the commands
// registered.
#pragma once

#include <QAction>
#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "tests/support/test_print.h"

// One run of a command slot.
struct YAPIFIX_RUN {
  int Id;           // action id
  QStringList Args; // the argument texts the slot found
  bool bFromScript; // run through ACTION_ExecuteFromScript
};

class CCommandHost {
public:
  CCommandHost();
  ~CCommandHost();

  // Runs "int F(const char* sArg) { return BODY; }" with sArg the number Arg; the call's
  // value. Script errors are collected in aScriptErrors.
  I64 Run(const std::string& sBody, I64 Arg = 0);
  // The argument texts of the only slot run; a test failure when there was not exactly one.
  QStringList OnlyRunArgs(int Id) const;

  std::map<int, I64> Results;           // result value each slot sets; 0 when not listed
  std::map<int, QByteArray> ResultData; // result data each slot sets
  std::vector<YAPIFIX_RUN> aRuns;       // slot runs in order
  std::vector<std::string> aLog;        // log lines that reached the console
  std::vector<std::string> aScriptErrors;
  std::function<void(int Id)> OnRun; // extra slot work, null for none

private:
  std::unique_ptr<QWidget> _pWindow;
};
