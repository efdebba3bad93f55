// The console of a diagnosis run.
#include "gui/widgets/CAppConsole.h"

#include <cstdio>
#include <ios>

// Serves one shared console object whose Open turns off stdio buffering, which setvbuf permits
// only before other stream operations.
CAppConsole* CAppConsole::GetInstance() {
  static CAppConsole* pInstance = new CAppConsole();
  return pInstance;
}

void CAppConsole::Open() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stdin, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  std::ios::sync_with_stdio(true);
}
