// CJavaScriptManager: the one registry of the loaded plug-in scripts (RTOS, disassembly and
// smart-view scripts), keyed by file path; every walk runs in ascending path order. It owns
// the scripts and the error path of all of them: every script error becomes one log line here.
//
// While exactly one valid disassembly script is loaded the manager installs the core support
// plug-in host's decoder record (DASMSCRIPT_Set), and while an RTOS script is loaded the
// timeline's context-switch source; both follow every load and unload.
//
// GUI thread only, but for the decoder hooks (see CJavaScript.h).
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "plugins/CJavaScript.h"

// Makes the script object of a file as a kind: the object, or null with the reason in *pError.
typedef CJavaScript* JSMGR_ENGINE_FUNC(const QString& FilePath, int Type, QString* pError);

class CJavaScriptManager : public QObject {
public:
  static CJavaScriptManager* GetInstance();
  // The factory of script objects; null: the default, which makes the three kinds.
  static void SetEngine(JSMGR_ENGINE_FUNC* pfEngine);
  ~CJavaScriptManager() override;

  // Makes the script of the kind and loads it: 0, or -1 (errors already logged). A path
  // already held is refused by the script's loading step.
  int LoadScript(int Type, const QString& FilePath);
  // Deletes the script and removes its map entry: 0; -1 for null.
  int UnloadScript(CJavaScript* pScript);
  bool HasScript(int Type) const;
  // The script of the kind when exactly one is loaded; null otherwise.
  CJavaScript* GetScript(int Type) const;
  // The script of that path; null when none is loaded.
  CJavaScript* GetScript(const QString& FilePath) const;
  QList<CJavaScript*> GetScripts(int Type) const;
  // 0: no script at the path; 1: a smart-view script; -1: a script of another kind.
  int CheckSmartViewScript(const QString& FilePath) const;
  // enableOverrideInst of the Debug object, for the script that owns the context.
  void EnableOverrideInst(ESContext* pContext, I32 Argc, ESValue* pArgs);
  // The loaded script whose context it is; null when none.
  CJavaScript* FindScript(const ESContext* pContext) const;
  // Error lines of a running context and of a path.
  void ReportError(ESContext* pContext, const QString& Message) const;
  void ReportErrorForPath(const QString& FilePath, const QString& Message) const;
  // Unloads every script, the first of the map until it is empty.
  void UnloadAll();
  int GetNumScripts() const { return (int)m_Scripts.size(); }

private:
  CJavaScriptManager() = default;
  // The decoder record and the timeline's switch source after a change of the map.
  void _UpdateHooks();
  QMap<QString, CJavaScript*> m_Scripts; // by file path
};
