// Colours and fonts of the application: the 41 named colours (COLOR_ID) and 11 named fonts
// (FONT_ID) of core/styleids.h with their display texts and defaults, the current value every
// painting code asks for, the saved value persisted in the settings store, the text forms of
// fonts and the cached font metrics through which windows measure text.
//
// Weights: Qt 6 weights (400 Normal, 500 Medium, 700 Bold) map to the scale of style codes
// and font descriptions (50, 63, 75); a style code is that weight × 4, plus 1 when italic.
//
// GUI thread only; needs a QGuiApplication.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "core/styleids.h"
#include "core/types.h"

// One row of a colour table.
struct COLOR_ITEM {
  I32 Id;               // the COLOR_ID, equal to the row index
  U32 Color;            // ARGB
  QString sName;        // "COLOR_...": script constant and settings key
  QString sDisplayName; // shown in the colour chooser
  QString sDescription; // the chooser's tool tip
};

// One row of the font table.
struct FONT_ITEM {
  I32 Id;               // the FONT_ID, equal to the row index
  QString sName;        // "FONT_...": script constant and settings key
  QString sRoleText;    // shown in the font chooser's list
  QString sDescription; // the chooser's tool tip
};

// Placeholder defaults, resolved from the application palette when a colour is reset.
enum : U32 {
  COLOR_PLACEHOLDER_BASE = 0xFF000001,
  COLOR_PLACEHOLDER_TEXT = 0xFF000002,
  COLOR_PLACEHOLDER_HIGHLIGHT = 0xFF000003,
  COLOR_PLACEHOLDER_HIGHLIGHTED_TEXT = 0xFF000004,
  COLOR_PLACEHOLDER_BASE_ADJUSTED = 0xFF000005,
};

// The settings group of the colours and fonts: "AppData/Preferences/Colors|Fonts".
extern const char* const COLORS_SETTINGS_GROUP;
extern const char* const FONTS_SETTINGS_GROUP;

//
// Colours
//

QColor GetAppColor(I32 Id); // black outside 0..40
COLOR_ITEM GetAppColorItem(I32 Id);
// The default row of an id (palette placeholders resolved after its first reset).
U32 GetDefaultAppColor(I32 Id);
// The saved colour of an id; black outside 0..40.
QColor GetSavedAppColor(I32 Id);
void SetAppColor(I32 Id, const QColor& Color, bool AlsoSaved);
void ResetAppColor(I32 Id);
I32 ParseColorId(const QString& Text); // -1 when no colour
QColor GetBaseColor();
QColor GetWindowColor();
QColor GetTextColor(bool Enabled);
QColor GetShadedBaseColor(int Variant);
QColor GetSideBarColor();
QColor GetHighlightColor(bool Active);
QColor GetHighlightedTextColor(bool Active);
QColor GetPCLineColor(bool Active);
QColor GetCallSiteColor(bool Active);
QColor GetChangeLevelColor(int Level, bool Foreground);
// Moves the colour away from its own lightness by Amount per channel; opaque.
QColor AdjustColor(const QColor& Color, int Amount);

//
// Fonts
//

QFont GetAppFont(I32 Id, bool Saved = false);
QFont GetDefaultAppFont(I32 Id);
void SetAppFont(I32 Id, const QFont& Font, bool AlsoSaved);
void RemoveAppFontOverride(I32 Id, bool AlsoSaved);
bool IsAppFontChanged(I32 Id);
bool FontsDiffer(const QFont& a, const QFont& b);
QString GetAppFontDescription(I32 Id);
// "Family,  9pt,  Bold": the font, and *pValid when it has three parts and 1..59 points.
QFont ParseFontDescription(const QString& Text, bool* pValid);
I32 ParseFontId(const QString& Text); // -1 when no font
I32 GetAppFontStyleCode(I32 Id);      // 0 outside 0..10
I32 StyleNameToCode(const QString& StyleText);
QString StyleCodeToName(I32 Code);
// Qt 6 weight to the scale of style codes and back.
I32 WeightToStyleScale(int QtWeight);
int StyleScaleToWeight(I32 Weight);
QFont GetSystemDefaultFont();
QFont MakeMonospaceFont(const QFont& Font);
QFont ResolveFont(const QFont& Font);
bool IsKnownMonospaceFamily(const QFont& Font);
const QFontMetrics* GetAppFontMetrics(I32 Id); // null outside 0..10
int GetAppFontTextWidth(I32 Id, const QString& Text);
int GetAppFontLineHeight(I32 Id);
int GetAverageCharWidth();
int GetFontStrokeWidth(const QFont& Font);
FONT_ITEM GetFontItem(I32 Id);
// Drops the metrics, default and average-width caches.
void ClearFontCaches();

//
// Start-up and exit
//

// Every font to its default and every colour reset (placeholders resolved from the palette in
// force now); installs the marker colour provider of gui/widgets/barpixmap.h.
void ResetAppearance();
void LoadAppearancePreferences();
void SaveAppearancePreferences();
void ReleaseFontResources();
