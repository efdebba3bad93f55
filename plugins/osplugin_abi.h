/* The two function tables that the native RTOS plug-in host and a plug-in library exchange,
 * and the library's four exports. Plain C, so plug-ins written in C include it as well. */
#ifndef TAVIO_OSPLUGIN_ABI_H
#define TAVIO_OSPLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OSPLUGIN_API_COUNT 11
#define OSPLUGIN_DEBUGGER_API_COUNT 17
#define OSPLUGIN_NAME_SIZE 500
#define OSPLUGIN_REG_DESC_SIZE 64
#define OSPLUGIN_SWITCH_INFO_SIZE 80
#define OSPLUGIN_SWITCH_INFO_MAX 19

typedef int OSPLUGIN_TASK_REGS_FUNC(uint32_t TaskId, void* pRegDesc, void* pValues,
                                    uint8_t* pStates, const char* sRegNames, int NumRegs);

/* Filled by the plug-in; a null entry is one it does not provide. */
typedef struct {
  int NumEntries; /* set to 11 by the host */
  int Reserved;
  void* apUnused[4];
  OSPLUGIN_TASK_REGS_FUNC* pfGetTaskRegs;
  int (*pfOnInit)(void);
  int (*pfOnDebugStart)(void);
  int (*pfOnDebugEnd)(void);
  int (*pfOnUpdate)(uint32_t Param);
  int (*pfGetContextSwitchInfo)(void* pBlock); /* U32 count, then up to 19 U32 addresses */
  OSPLUGIN_TASK_REGS_FUNC* pfGetTaskRegsV2;
} PLUGIN_API;

/* The host's services; texts are zero-terminated 8-bit texts. */
typedef struct {
  int NumEntries; /* 17 */
  int Reserved;
  int (*pfGetSymInfo)(const char* sSym, const char* sMember, uint32_t* pAddr, uint32_t* pSize);
  int (*pfReadMem)(uint32_t Addr, uint32_t NumBytes, void* pBuffer);
  uint32_t (*pfGetListViewHandle)(uint32_t Index);
  int (*pfGetVar)(const char* sExpr, void* pBuffer, uint32_t BufferSize);
  int (*pfAddColumn)(uint32_t hView, const char* sName);
  int (*pfAddRow)(uint32_t hView);
  int (*pfClearListView)(uint32_t hView);
  int (*pfRemoveColumn)(uint32_t hView, uint32_t Column);
  int (*pfRemoveRow)(uint32_t hView, uint32_t Row);
  int (*pfGetCellText)(uint32_t hView, uint32_t Row, uint32_t Column, char* pBuffer,
                       uint32_t BufferSize);
  int (*pfGetColumnCount)(uint32_t hView);
  int (*pfGetColumnIndex)(uint32_t hView, const char* sName);
  int (*pfGetRowCount)(uint32_t hView);
  int (*pfSetValue)(uint32_t hView, uint32_t Row, uint32_t Column, const char* sText);
  int (*pfSetIcon)(uint32_t hView, uint32_t Row, uint32_t Column, const char* sIconFile);
  int (*pfSetColumnWidth)(uint32_t hView, uint32_t Column, uint32_t Width);
  int (*pfSetSelectedRow)(uint32_t hView, uint32_t Row);
} DEBUGGER_API;

/* The library's exports, found by these names. */
typedef int PLUGIN_SETAPI_FUNC(const DEBUGGER_API* pAPI);
typedef int PLUGIN_GETAPI_FUNC(PLUGIN_API* pAPI, int NumEntries);
typedef int PLUGIN_GETVERSION_FUNC(int* pVersion);
typedef int PLUGIN_GETNAME_FUNC(char* pBuffer, int BufferSize);

#ifdef __cplusplus
}
static_assert(sizeof(PLUGIN_API) == 96, "PLUGIN_API: 96 bytes");
static_assert(offsetof(PLUGIN_API, pfGetTaskRegs) == 8 + 8 * 4, "PLUGIN_API entry 4");
static_assert(offsetof(PLUGIN_API, pfGetTaskRegsV2) == 8 + 8 * 10, "PLUGIN_API entry 10");
static_assert(sizeof(DEBUGGER_API) == 144, "DEBUGGER_API: 144 bytes");
static_assert(offsetof(DEBUGGER_API, pfGetSymInfo) == 8, "DEBUGGER_API entry 0");
static_assert(offsetof(DEBUGGER_API, pfSetSelectedRow) == 8 + 8 * 16, "DEBUGGER_API entry 16");
#endif

#endif
