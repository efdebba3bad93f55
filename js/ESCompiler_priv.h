// Internals of the compiler shared by its parser and generator.
#pragma once

#include "ESCompiler.h"

#include <vector>

// The process-wide queue of function nodes waiting for generation, in the order in which
// their parsing finished.
std::vector<ESNode*>& ES_FunctionQueue();

// A link of a chain (statement sequences, lists): as deep as its deepest part, not deeper.
inline ESNode* ES_ChainDepth(ESNode* n) {
  n->depth = 1;
  for (ESNode* k : n->kid) {
    if (k && k->depth > n->depth) n->depth = k->depth;
  }
  return n;
}
