/*
 * Tries each library once, under its record's lock, and keeps the outcome, success or error text,
 * for later callers.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

#include <cstring>

namespace {

void _Load(DYNLIB* p) {
  std::memset(p->pTable, 0, sizeof(void*) * (size_t)p->NumFuncs);
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  void* h = dlopen(p->sFile, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* sWhy = dlerror();
    p->sError = std::string("cannot load ") + p->sFile + (sWhy ? std::string(": ") + sWhy : "");
    return;
  }
  for (int i = 0; i < p->NumFuncs; i++) {
    void* pf = dlsym(h, p->asFunc[i]);
    if (pf == nullptr) {
      p->sError = std::string(p->sFile) + " lacks the function " + p->asFunc[i];
      // Earlier entries already point into the library, so all are cleared before it is closed.
      std::memset(p->pTable, 0, sizeof(void*) * (size_t)p->NumFuncs);
      dlclose(h);
      return;
    }
    // POSIX gives function and data pointers one representation.
    std::memcpy((char*)p->pTable + sizeof(void*) * (size_t)i, &pf, sizeof(pf));
  }
  p->Loaded = true; // the library stays loaded for the rest of the process
}

} // namespace

bool DYNLIB_Load(DYNLIB* p, std::string* pErr) {
  pthread_mutex_lock(&p->Lock);
  if (!p->Tried) {
    // Set before the attempt, so a failure is kept and not retried.
    p->Tried = true;
    _Load(p);
  }
  const bool Loaded = p->Loaded;
  if (!Loaded && pErr != nullptr) {
    *pErr = p->sError;
  }
  pthread_mutex_unlock(&p->Lock);
  return Loaded;
}
