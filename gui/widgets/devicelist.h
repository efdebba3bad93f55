// The record of one device offered by the device selection, filled by the probe settings'
// device list and read by the device table. Plain data, so that code without widgets can fill
// it.
#pragma once

#include "core/types.h"

// One device offered by the device selection.
struct DEVICE_LIST_ITEM {
  char acName[128];      // device name, at most 127 bytes, zero-terminated
  char acManu[128];      // manufacturer, at most 127 bytes, zero-terminated
  char acFlashSize[256]; // sizes of the flash banks joined by " + ", "-" when none
  U32 CoreId;            // core id of the probe library, family in the top byte
  U32 ValueA;            // the library record's U32 at offset 20, carried along
  U32 FlashTotal;        // bytes of all flash banks
  U32 ValueB;            // the library record's U32 at offset 24, carried along
  U32 ValueC;            // the library record's U32 at offset 36, carried along
  U32 Reserved;          // 0
};
