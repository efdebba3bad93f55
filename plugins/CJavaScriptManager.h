// CJavaScriptManager: the loaded plug-in scripts (RTOS, disassembly and SmartView scripts),
// one per file path, each with its type. A script is made by the installed script engine;
// without one every load fails with "script engine not available".
//
// CJavaScript: one loaded script.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The script plug-in types.
enum JS_TYPE : int {
  JS_TYPE_UNKNOWN = -1,
  JS_TYPE_RTOS = 0,
  JS_TYPE_DASM = 1,
  JS_TYPE_SMART_VIEW = 2,
  JS_NUM_TYPES = 3,
};

class CJavaScript {
public:
  CJavaScript(const QString& FilePath, int Type) : m_FilePath(FilePath), m_Type(Type) {}
  virtual ~CJavaScript() = default;
  CJavaScript(const CJavaScript&) = delete;
  CJavaScript& operator=(const CJavaScript&) = delete;
  const QString& GetFilePath() const { return m_FilePath; }
  int GetType() const { return m_Type; }
  // Calls the script's initialisation function when it defines one.
  virtual void CallInit() {}

private:
  QString m_FilePath;
  int m_Type;
};

// Makes the script of a file as a type: the script, or null with the reason in *pError.
typedef CJavaScript* JSMGR_ENGINE_FUNC(const QString& FilePath, int Type, QString* pError);

class CJavaScriptManager {
public:
  static CJavaScriptManager* GetInstance();
  // The engine that makes scripts; null: none (every load fails).
  static void SetEngine(JSMGR_ENGINE_FUNC* pfEngine);
  ~CJavaScriptManager();

  // Loads and registers the file as a script of the type, replacing a script of that path:
  // 0, or -1 with the reason logged and nothing registered.
  int LoadScript(int Type, const QString& FilePath);
  // Removes the script from the map and deletes it; one not in the map is left alone.
  void UnloadScript(CJavaScript* pScript);
  // The script of that path; null when none is loaded.
  CJavaScript* GetScript(const QString& FilePath) const;
  // The loaded scripts of the type, by path.
  QList<CJavaScript*> GetScripts(int Type) const;
  bool HasScript(int Type) const { return !GetScripts(Type).isEmpty(); }
  // Unloads every script, whatever its type.
  void UnloadAll();
  int GetNumScripts() const { return (int)m_Scripts.size(); }

private:
  CJavaScriptManager() = default;
  QMap<QString, CJavaScript*> m_Scripts; // by file path
};
