// Internals of the event ring for white-box tests and the worker.
#pragma once

#include "device/targettogui.h"

// Claims a slot and publishes the event with its text (null: none); 0, or -1 when full.
I32 TargetToGUI_PutEvent(I32 Type, U64 pData, U64 Arg1, const char* sText = nullptr);
// Takes the next event (Type 0 when none) and copies its text into acText, which holds
// TARGETTOGUI_MAX_TEXT_LEN + 1 bytes ("" for events without a text).
void TargetToGUI_GetEvent(DEVICE_EVENT* pEvent, char* acText);
// Calls the listener operations of one event; frees a job event's record afterwards.
void TargetToGUI_DispatchEvent(const DEVICE_EVENT* pEvent, const char* sText);
// Empties the ring (records of job events are dropped, not freed) and sets both positions
// to 0; done when a worker is built.
void TargetToGUI_ResetRing();
// True when the slot at the read position is published.
bool TargetToGUI_IsEventWaiting();
// Drops the records of the queued job events that lie in [pBegin, pBegin + Size) (the rings of
// a device about to be destroyed): their events stay and dispatch nothing. The number dropped.
I32 TargetToGUI_DropJobEvents(const void* pBegin, size_t Size);
