// CUserFile: the per-user file of a project (the project path with "ydebug.user" as its
// extension), held in memory as its lines. Each line is one record of items separated by ",",
// each item a key, "=" and a value; the key of the first item names the kind of line
// ("OpenWindow", "WatchedExpression", "OpenToolbar", "TableHeader", ...). The file is written
// with CR LF line ends, its lines stably ordered by key.
//
// Beside it, the program-wide numbering of window settings (WINDOW_USER_SETTINGS) with their
// keys, the dock-area words of the window lines, and the watched-expression record.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"

class CUserFile {
public:
  CUserFile() = default;
  // Reads the file (any line ending); a missing or unreadable file gives no lines.
  explicit CUserFile(const QString& Path);
  // A file of the given text, not read from the disk.
  static CUserFile FromText(const QString& Path, const QString& Text);

  QString GetPath() const { return _Path; }
  int GetLineCount() const { return (int)_Lines.size(); }
  // Line N; empty when N is outside the lines.
  QString GetLine(int N) const;
  // The lines that start with Prefix (case-sensitive), in file order; all for an empty prefix.
  QStringList GetLines(const QString& Prefix) const;
  // The value of the first item of line N whose text contains Key anywhere (case-sensitive):
  // the text between its first and second "=", untrimmed; empty when none.
  QString GetLineValue(int N, const QString& Key) const;
  // The value of the first item of line N whose key (trimmed) is exactly Key, as
  // GetLineValue cuts it; null when none. Unlike GetLineValue, "w" is not found in
  // "OpenWindow".
  QString GetLineKeyValue(int N, const QString& Key) const;

  // Orders lines by key (the text before the first "=", the whole line without one; Qt's
  // case-sensitive order); equal keys keep their order; no line is dropped.
  static void SortLines(QStringList& Lines);
  // Sorts the lines and writes them with CR LF line ends; false when the file cannot be written.
  static bool Write(const QString& Path, QStringList Lines);

private:
  QString _Path;      // the file's path
  QStringList _Lines; // the lines split at "\n", empty lines kept; none for an empty file
};

// The key of an item or line: the text before its first "=", the whole text without one.
QString USERFILE_GetKey(const QString& Item);
// The value of an item: a quoted text after the first "=" whole, quotes included; otherwise the
// text between its first and second "=" (the whole rest without a second one); empty without
// "=".
QString USERFILE_GetItemValue(const QString& Item);
// The items of a line, at each "," outside double quotes (empty ones kept).
QStringList USERFILE_SplitItems(const QString& Line);
// A text as a quoted value: in double quotes, each quote inside doubled, so that commas,
// equals signs and quotes read back whole.
QString USERFILE_Quote(const QString& Text);
// A value as USERFILE_Quote writes it back to its text (also one written without doubled
// quotes inside); a value not in a pair of quotes loses a leading and a trailing quote only.
QString USERFILE_Unquote(const QString& Value);
// Whether the line is of a kind the program reads and writes itself: one of the framework's
// kinds or one whose key is among WindowKeys (what the windows write); the others are kept.
// The key is read as the windows' readers read it, after one leading quote and blanks.
bool USERFILE_IsKnownLine(const QString& Line, const QStringList& WindowKeys = QStringList());
// Cuts a line at its first "//", or when there is none at its first "#".
void StripLineComment(QString& Line);

// Ids of the window settings, one numbering for the whole program. The base window knows the
// rows marked BASE; windows add theirs. Ids above 99 (the timeline's panes: a pane offset plus
// a pane setting) are kept by the window that owns them.
// X(name, id, key, base)
#define WINDOW_USER_SETTING_LIST(X)                                                                \
  X(USER_SETTING_OPEN_WINDOW, 0, "OpenWindow", true)                                               \
  X(USER_SETTING_DOCK_AREA, 1, "DockArea", true)                                                   \
  X(USER_SETTING_X, 2, "x", true)                                                                  \
  X(USER_SETTING_Y, 3, "y", true)                                                                  \
  X(USER_SETTING_W, 4, "w", true)                                                                  \
  X(USER_SETTING_H, 5, "h", true)                                                                  \
  X(USER_SETTING_TAB_POS, 6, "TabPos", true)                                                       \
  X(USER_SETTING_TOP_OF_STACK, 7, "TopOfStack", true)                                              \
  X(USER_SETTING_FILTER_BAR_SHOWN, 8, "FilterBarShown", true)                                      \
  X(USER_SETTING_TOTAL_VALUE_BAR_SHOWN, 9, "TotalValueBarShown", true)                             \
  X(USER_SETTING_EDITOR_ADDRESS, 11, "EditorAddress", false)                                       \
  X(USER_SETTING_FILTERED_ITEMS, 12, "FilteredItems", false)                                       \
  X(USER_SETTING_REFRESH_RATE, 13, "RefreshRate", false)                                           \
  X(USER_SETTING_DISPLAY_FORMAT, 14, "DisplayFormat", true)                                        \
  X(USER_SETTING_VISIBLE_TAB, 15, "VisibleTab", false)                                             \
  X(USER_SETTING_TOOL_BAR_SHOWN, 18, "ToolBarShown", true)                                         \
  X(USER_SETTING_UNIFORM_SAMPLE_SPACING, 19, "UniformSampleSpacing", false)                        \
  X(USER_SETTING_PIN_CURSOR, 22, "PinCursor", false)                                               \
  X(USER_SETTING_TIME_PER_DIV, 23, "TimePerDiv", false)                                            \
  X(USER_SETTING_TIME_STAMP_FORMAT, 24, "TimeStampFormat", false)                                  \
  X(USER_SETTING_DATA_PANE_SHOWN, 25, "DataPaneShown", false)                                      \
  X(USER_SETTING_POWER_PANE_SHOWN, 26, "PowerPaneShown", false)                                    \
  X(USER_SETTING_CODE_PANE_SHOWN, 27, "CodePaneShown", false)                                      \
  X(USER_SETTING_SHOWING, 28, "Showing", false)                                                    \
  X(USER_SETTING_VECTOR_CATCH_INDEX_MASK, 29, "VectorCatchIndexMask", false)                       \
  X(USER_SETTING_GROUP_BY_FILES, 32, "GroupByFiles", false)                                        \
  X(USER_SETTING_SORT_RESPECTS_FILTERS, 33, "SortRespectsFilters", false)                          \
  X(USER_SETTING_PARENT_RELATIVE_LOAD, 34, "ParentRelativeLoad", false)                            \
  X(USER_SETTING_DATA_GRAPH_LEGEND_SHOWN, 10016, "DataGraphLegendShown", false)                    \
  X(USER_SETTING_DATA_GRAPH_DRAW_AS_POINTS, 10017, "DataGraphDrawAsPoints", false)                 \
  X(USER_SETTING_DATA_GRAPH_UNIFORM_SAMPLE_SPACING, 10019, "DataGraphUniformSampleSpacing", false) \
  X(USER_SETTING_DATA_GRAPH_LEGEND_POSITION, 10030, "DataGraphLegendPosition", false)              \
  X(USER_SETTING_DATA_GRAPH_SHOW_NAMES_AT_CURSOR, 10031, "DataGraphShowNamesAtCursor", false)      \
  X(USER_SETTING_POWER_GRAPH_LEGEND_SHOWN, 20016, "PowerGraphLegendShown", false)                  \
  X(USER_SETTING_POWER_GRAPH_DRAW_AS_POINTS, 20017, "PowerGraphDrawAsPoints", false)               \
  X(USER_SETTING_POWER_GRAPH_UNIFORM_SAMPLE_SPACING, 20019, "PowerGraphUniformSampleSpacing",      \
    false)                                                                                         \
  X(USER_SETTING_POWER_GRAPH_AVG_FILTER_TIME, 20020, "PowerGraphAvgFilterTime", false)             \
  X(USER_SETTING_POWER_GRAPH_AVG_FILTER_LEN, 20021, "PowerGraphAvgFilterLen", false)               \
  X(USER_SETTING_POWER_GRAPH_LEGEND_POSITION, 20030, "PowerGraphLegendPosition", false)            \
  X(USER_SETTING_CODE_GRAPH_LEGEND_SHOWN, 30016, "CodeGraphLegendShown", false)                    \
  X(USER_SETTING_CODE_GRAPH_LEGEND_POSITION, 30030, "CodeGraphLegendPosition", false)

enum WINDOW_USER_SETTINGS : int {
#define USERFILE_ENUM(Name, Id, Key, Base) Name = Id,
  WINDOW_USER_SETTING_LIST(USERFILE_ENUM)
#undef USERFILE_ENUM
};

// The timeline's panes: a pane's settings are its offset plus a pane setting number, and
// their keys its prefix plus the setting's name.
enum : int {
  USER_SETTING_PANE_DATA = 10000,       // prefix "DataGraph"
  USER_SETTING_PANE_POWER = 20000,      // prefix "PowerGraph"
  USER_SETTING_PANE_CODE = 30000,       // prefix "CodeGraph"
  USER_SETTING_NUM_CONFIGURED = 100,    // ids 0 .. 99 fit the window's configured values
  USER_SETTING_MAX_TEXT = 2047,         // characters of an expression or zone kept
  USER_SETTING_MAX_EXPRESSIONS = 10000, // watched-expression records read per window
};

// A row of the settings table.
struct USER_SETTING_ROW {
  int Id;           // WINDOW_USER_SETTINGS
  const char* sKey; // the key in the line
  bool Base;        // known to the window base
};
// The table, ordered by id; *pCount rows.
const USER_SETTING_ROW* USERFILE_GetSettingTable(int* pCount);
// The id of a key (exact, case-sensitive), -1 when none; with BaseOnly only the base's rows.
int USERFILE_FindSetting(const QString& Key, bool BaseOnly);
// The key of an id; empty when none; with BaseOnly only the base's rows.
QString USERFILE_GetSettingKey(int Id, bool BaseOnly);

// The configured value of a base setting's text (one pair of surrounding quotes removed):
// OpenWindow the name's hash, DockArea its code, TopOfStack and the bar flags 1 for a true
// word ("1", "yes", "on", ...) else 0, any other id the decimal number (0 when none).
int USERFILE_ParseSettingValue(int Id, const QString& Value);

// Dock-area codes of the window and tool-bar lines.
enum : int {
  DOCK_AREA_LEFT = 1,      // Qt::LeftDockWidgetArea
  DOCK_AREA_RIGHT = 2,     // Qt::RightDockWidgetArea
  DOCK_AREA_TOP = 4,       // Qt::TopToolBarArea, tool bars only
  DOCK_AREA_BOTTOM = 8,    // Qt::BottomDockWidgetArea
  DOCK_AREA_FLOATING = 22, // a floating dock or tool bar
};
// "LEFT", "RIGHT", "BOTTOM", "FLOATING"; empty for another code.
QString DockAreaToStr(int Area);
// The first of "bottom", "left", "right", "floating" contained in the value (any case); 0 none.
int StrToDockArea(const QString& Value);

// One watched expression read from the file.
struct USER_EXPRESSION {
  U32 RefreshRate;                              // live-update rate; 0 none
  U32 DisplayFormat;                            // display format; 0 default
  char acExpression[USER_SETTING_MAX_TEXT + 1]; // zero-terminated
  char acMemoryZone[USER_SETTING_MAX_TEXT + 1]; // zero-terminated; empty none
};
// Reads one "WatchedExpression" line: the record and the window it names (null when the line
// has no Window item). False for another kind of line.
bool USERFILE_ParseExpressionLine(const QString& Line, USER_EXPRESSION* pExpr, QString* pWindow);
// Whether a "WatchedExpression" line belongs to the watch window Name: its Window item names
// it, or it has none and Name is "Watched Data 1".
bool USERFILE_IsExpressionOfWindow(const QString& Line, const QString& Name);
