// Shared libraries loaded on first need. A library's functions are looked up by name into a
// table of typed pointers the first time a caller needs them, so that a process which never
// needs the library neither maps nor initialises it.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <string>

// "libx.so.N" for the base name "libx" and the major version N, a number or a macro of one.
#define DYNLIB_SONAME(sBase, Major) sBase ".so." DYNLIB_STR_(Major)
#define DYNLIB_STR_(x) DYNLIB_STR2_(x)
#define DYNLIB_STR2_(x) #x

// The names of a table's functions from the list that declares its members (see csdl.h).
#define DYNLIB_NAME(f) #f,
#define DYNLIB_MEMBER(f) decltype(&::f) f; // the library's function of that name

// One library and the table its functions go into.
struct DYNLIB {
  const char* sFile;         // the file name the dynamic loader searches for ("libx.so.N")
  const char* const* asFunc; // the functions' names, in the order of the table's members
  int NumFuncs;              // entries of asFunc and members of the table
  void* pTable;              // the table: NumFuncs function pointers, nothing else
  pthread_mutex_t Lock;      // held while loading and reading the outcome
  bool Tried;                // the one attempt to load was made
  bool Loaded;               // the library and every function were found
  std::string sError;        // why not, when not loaded
};

// The record of the library sFile for the table *pTable, whose members are the functions
// asFunc names, in order.
template <typename TABLE, size_t N>
DYNLIB DYNLIB_Record(const char* sFile, const char* const (&asFunc)[N], TABLE* pTable) {
  static_assert(sizeof(TABLE) == N * sizeof(void*), "one pointer per named function");
  return {sFile, asFunc, (int)N, pTable, PTHREAD_MUTEX_INITIALIZER, false, false, {}};
}

// Loads the library and fills its table on the first call; later calls give the outcome of
// the first. False, with the reason in *pErr when given, when the library or one of the
// functions is missing; the table is then left empty. Safe to call from several threads.
bool DYNLIB_Load(DYNLIB* p, std::string* pErr);
