/*
 * Pure functions that decode a Thumb IT instruction and step the 8-bit IT state that xPSR keeps in
 * two separate fields.
 */
#include "platform/probe/sim_it.h"

U32 SIMIT_BlockLength(U16 ItHw) {
  U32 Mask = ItHw & 0xF;
  // The lowest set bit ends the block: 0xBF04 has mask 4, so it covers 2 instructions.
  if (Mask & 1) {
    return 4;
  }
  if (Mask & 2) {
    return 3;
  }
  if (Mask & 4) {
    return 2;
  }
  return 1;
}

U8 SIMIT_Advance(U8 ItState) {
  if ((ItState & 0x07) == 0) {
    return 0;
  }
  // The top three bits stay: 0x04 becomes 0x08, and the next call returns 0.
  return (U8)((ItState & 0xE0) | ((ItState << 1) & 0x1F));
}

bool SIMIT_CondPassed(U32 Cond, U32 Xpsr) {
  bool N = (Xpsr >> 31) & 1;
  bool Z = (Xpsr >> 30) & 1;
  bool C = (Xpsr >> 29) & 1;
  bool V = (Xpsr >> 28) & 1;
  bool r;
  switch (Cond >> 1) {
  case 0:
    r = Z;
    break;
  case 1:
    r = C;
    break;
  case 2:
    r = N;
    break;
  case 3:
    r = V;
    break;
  case 4:
    r = C && !Z;
    break;
  case 5:
    r = N == V;
    break;
  case 6:
    r = !Z && N == V;
    break;
  default:
    // Returns before the inversion below, so codes 14 and 15 both pass.
    return true; // AL
  }
  return (Cond & 1) ? !r : r;
}

U32 SIMIT_SetXpsrIt(U32 Xpsr, U8 ItState) {
  Xpsr &= ~((3u << 25) | (0x3Fu << 10));
  return Xpsr | ((U32)(ItState & 3) << 25) | ((U32)(ItState >> 2) << 10);
}

U8 SIMIT_GetXpsrIt(U32 Xpsr) {
  return (U8)(((Xpsr >> 25) & 3) | (((Xpsr >> 10) & 0x3F) << 2));
}
