// MEMHOST_: the hex editor's host services over the device layer, the log, the settings and
// the expression evaluator: the 14 HEX_EDITOR_CALLBACKS a memory window gives its editor.
// Asynchronous reads come back to the editor that asked through one device-event listener
// of this module. GUI thread only.
#pragma once

#include <QString>

#include "gui/windows/memory/CHexEditor.h"

class CDeviceEventListener;

// The host's table; the editor copies it at construction.
const HEX_EDITOR_CALLBACKS* MEMHOST_GetCallbacks();

// The individual services, in slot order (tests call them directly).
int MEMHOST_ReadMemory(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus);
int MEMHOST_WriteMemory(const HEX_EDITOR_MEM_ACCESS* pReq, const U8* pData);
int MEMHOST_GetMemZoneNames(char* pBuffer, int Size);
void MEMHOST_LogMessage(const QString& Text, int Level);
void MEMHOST_ShowDisassembly(U64 Addr);
void MEMHOST_ShowSource(U64 Addr);
bool MEMHOST_HasSourceInfo(U64 Addr);
void MEMHOST_SaveSettings(const QString& Group, const QStringList& Keys,
                          const QVariantList& Values);
void MEMHOST_LoadSettings(const QString& Group, const QStringList& Keys, QVariantList* pValues);
int MEMHOST_ParseAddress(const QString& Text, U64* pAddr, U32* pSize);
int MEMHOST_ReadMemoryAsync(CHexEditor* pEditor, const HEX_EDITOR_MEM_ACCESS* pReq);
int MEMHOST_ConfirmOverwrite(const QString& Path);
QString MEMHOST_ResolveFilePath(const QString& Path);
void MEMHOST_NotifyStatusChanged();

// The listener that receives an editor's asynchronous reads (its memory window); null restores
// the module's own, which hands the bytes to the editor directly.
void MEMHOST_SetAsyncListener(CHexEditor* pEditor, CDeviceEventListener* pListener);

// The command argument of ShowDisassembly and ShowSource: "0x" and upper-case hex digits,
// twice the address width in number (as many as the address needs for width 0).
QString MEMHOST_FormatAddress(U64 Addr, U32 AddrWidth);
