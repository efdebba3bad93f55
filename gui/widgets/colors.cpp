// Colours and fonts: the tables, the palette-derived colours, the font caches and persistence.
#include "gui/widgets/colors.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <array>
#include <map>
#include <memory>

#include "core/appsettings.h"
#include "gui/widgets/barpixmap.h"
#include "core/log.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/icons.h"

// The parts between the slashes become the levels of the settings group; see _GroupPath.
const char* const COLORS_SETTINGS_GROUP = "AppData/Preferences/Colors";
const char* const FONTS_SETTINGS_GROUP = "AppData/Preferences/Fonts";

namespace {

// A colour row without its name (the name comes from core/styleids.h).
struct COLOR_ROW {
  // A row's position in the table is its colour id. The assertion below checks only the number of
  // rows, so a new row must be inserted at the place of its id.
  U32 Default;          // ARGB or a placeholder
  const char* sDisplay; // display name
  const char* sDesc;    // description
};

// clang-format off
const COLOR_ROW _aColorRows[] = {
    {0xFFF8FFFF, "Background", "Disassembly window background color"},
    {0xFFE5F1FF, "Label Background", "Color used for highlighting disassembly labels"},
    {0xFFFFFCD6, "Callsite Line", "Callsite highlight"},
    {0xFFFFFCD6, "Callsite Line (Inactive)", "Callsite highlight, inactive window"},
    {COLOR_PLACEHOLDER_BASE, "Change Level 1 Fill Color", "Change Level 1 background color"},
    {COLOR_PLACEHOLDER_BASE, "Change Level 2 Fill Color", "Change Level 2 background color"},
    {COLOR_PLACEHOLDER_BASE, "Change Level 3 Fill Color", "Change Level 3 background color"},
    {0xFFFF0000, "Change Level 1 Text Color", "Change Level 1 foreground color"},
    {0xFFAA0000, "Change Level 2 Text Color", "Change Level 2 foreground color"},
    {0xFF770000, "Change Level 3 Text Color", "Change Level 3 foreground color"},
    {0xFFE3FFC1, "Execution Profile - Good Instruction", "Execution Profile - good instruction"},
    {0xFFFFD700, "Execution Profile - Bad Instruction", "Execution Profile - bad instruction"},
    {COLOR_PLACEHOLDER_TEXT, "Console Text (Info)", "Color used for logging informative messages"},
    {0xFF7F0800, "Console Text (Warning)", "Color used for logging warning messages"},
    {0xFFB22222, "Console Text (Error)", "Color used for logging error messages"},
    {0xFF009900, "Console Text (Script)", "Color used for script event logging"},
    {0xFF00008B, "Console Text (Yelkin)", "Color used for Yelkin logging"},
    {0xFF77FF6D, "PC Line", "Program counter highlight"},
    {0xFFE3FFC1, "PC Line (Inactive)", "Program counter highlight, inactive window"},
    {0xFFFFFF00, "PC Backtrace Highlight", "PC backtrace highlight"},
    {0xFFF7FFE4, "Progress Bar Progress", "Color used for rendering the progress slice of a p-bar"},
    {COLOR_PLACEHOLDER_BASE, "Progress Bar Remaining", "Color used for rendering the remaining slice of a p-bar"},
    {COLOR_PLACEHOLDER_HIGHLIGHT, "Selection Background", "Selection Background"},
    {COLOR_PLACEHOLDER_HIGHLIGHTED_TEXT, "Selection Foreground", "Selection Foreground"},
    {0xFFE0E0E0, "Cursor Line", "Cursor Line Background"},
    {0xFF00008B, "Syntax Register", "Syntax color of register names in the disassembly window"},
    {0xFF000000, "Syntax Label", "Syntax color of labels in the disassembly window"},
    {0xFF8B008B, "Syntax Mnemonic", "Syntax color of mnemonics in the disassembly window"},
    {0xFF8B0000, "Syntax Immediate", "Syntax color of immediate values in the disassembly window"},
    {0xFF0000FA, "Syntax Keyword", "Syntax color of C keywords"},
    {0xFF0000FA, "Syntax Directive", "Syntax color of C directives"},
    {0xFFB22222, "Syntax String", "Syntax color of source code strings"},
    {0xFF008000, "Syntax Comment", "Syntax color of C comments"},
    {0xFF000000, "Syntax Text", "Source code text color"},
    {0xFF64005C, "Symbol Icon Global Variable", "Color used for rendering icons of global variables"},
    {0xFF64005C, "Symbol Icon Local Variable", "Color used for rendering icons of local variables"},
    {0xFF000000, "Symbol Icon Constant", "Color used for rendering icons of constants"},
    {0xFF000000, "Symbol Icon Member", "Color used for rendering icons of symbol members"},
    {0xFF000000, "Symbol Icon Function", "Color used for rendering icons of functions"},
    {COLOR_PLACEHOLDER_BASE_ADJUSTED, "Table Grid Lines", "Table grid line color"},
    {0xFFCC0000, "Text Match Highlight", "Text match highlighting color"},
};
// clang-format on
static_assert(sizeof(_aColorRows) / sizeof(_aColorRows[0]) == COLOR_COUNT, "one row per colour");

// Negative, so that they cannot be mistaken for a font id, which starts at 0.
enum { FONT_DEFAULT_SYSTEM = -1, FONT_DEFAULT_MONO = -2 };

// A font row without its name; Default is the id whose current font is the default, or
// FONT_DEFAULT_SYSTEM / FONT_DEFAULT_MONO.
struct FONT_ROW {
  // Role texts repeat between rows, so ParseFontId finds only the first row of a given role.
  const char* sRole; // role text
  const char* sDesc; // description
  I32 Default;       // where the default font comes from
};

// clang-format off
const FONT_ROW _aFontRows[] = {
    {"Text", "Default text font", FONT_DEFAULT_SYSTEM},
    {"Value", "Default mono-spaced text font", FONT_DEFAULT_MONO},
    {"Text", "Assembly code font as used by the disassembly and instruction trace windows", FONT_APP_MONO},
    {"Text", "Console window font", FONT_APP},
    {"Execution Counters", "Execution counters font", FONT_ASM_CODE},
    {"Execution Counters", "Execution counters font", FONT_SRC_CODE},
    {"Text", "Table text font", FONT_APP},
    {"Value", "Table value text font", FONT_APP_MONO},
    {"Line Numbers", "Line number font", FONT_SRC_CODE},
    {"Text", "Source code font as used by the source viewer", FONT_APP_MONO},
    {"Text", "Table header font", FONT_ITEM_NAME},
};
// clang-format on
static_assert(sizeof(_aFontRows) / sizeof(_aFontRows[0]) == FONT_COUNT, "one row per font");

// The order matters: MakeMonospaceFont takes the first installed and suitable family as its
// fallback.
const char* const _asMonospaceFamilies[] = {
    "Fixed",           "Liberation Mono",  "Monospace",     "Nimbus Mono",    "Nimbus Mono L",
    "Terminal",        "Ubuntu Mono",      "UM Typewriter", "Terminus",       "ProFont",
    "Lucida Console",  "Letter Gothic",    "HyperFont",     "FixedSys",       "Everson Mono",
    "Droid Sans Mono", "Dejavu Sans Mono", "Courier",       "Courier New",    "Courier 10 Pitch",
    "Consolas",        "Andale Mono",      "FreeMono",      "TlwgTypewriter", "Menlo",
    "Monaco"};
static_assert(sizeof(_asMonospaceFamilies) / sizeof(_asMonospaceFamilies[0]) == 26,
              "26 known monospaced families");

// Letter weights of English text (percent), a to z.
const float _afLetterWeight[26] = {8.167f, 1.492f, 2.782f, 4.253f, 12.702f, 2.282f, 2.015f,
                                   6.094f, 6.966f, 0.153f, 0.772f, 4.025f,  2.406f, 6.749f,
                                   7.507f, 1.929f, 0.095f, 5.987f, 6.327f,  9.056f, 2.758f,
                                   0.978f, 2.361f, 0.150f, 1.974f, 0.074f};

// Qt 6 weight and the style-code scale at the same points; between them linear.
struct WEIGHT_POINT {
  int QtWeight;   // QFont::Weight
  I32 StyleScale; // weight of style codes and descriptions
};
// Both columns must rise strictly, because the two conversions search upwards and divide by the
// difference between neighbouring points.
const WEIGHT_POINT _aWeightPoints[] = {{100, 0},  {300, 25}, {400, 50},
                                       {500, 63}, {700, 75}, {1000, 99}};

// Palette colours computed on first request.
enum PALETTE_CACHE {
  PC_BASE,
  PC_WINDOW,
  PC_TEXT,
  PC_TEXT_DIMMED,
  PC_SHADED_0,
  PC_SHADED_1,
  PC_SHADED_TINT,
  PC_SIDE_BAR,
  PC_COUNT
};

// The shared state behind every function here. The colour tables are indexed by colour id; the
// font maps hold only ids that differ from their default or have been cached. Default fonts derive
// from the current fonts of other ids, so a change to one font can make Defaults, Metrics and
// AverageWidth stale for others.
struct APPEARANCE_STATE {
  std::array<U32, COLOR_COUNT> aDefault{};              // default table; placeholders until reset
  std::array<U32, COLOR_COUNT> aCurrent{};              // what painting uses
  std::array<U32, COLOR_COUNT> aSaved{};                // what is persisted
  std::array<QColor, PC_COUNT> aPalette;                // palette cache; transparent until computed
  std::map<I32, QFont> Current;                         // current font overrides
  std::map<I32, QFont> Saved;                           // saved font overrides
  std::map<I32, QFont> Defaults;                        // default cache
  std::map<I32, std::unique_ptr<QFontMetrics>> Metrics; // metrics of the current fonts
  std::map<I32, int> AverageWidth;                      // average character width (id 6 only)
  std::unique_ptr<QFont> pSystemFont;                   // the system default font
};

// Created on first use and never deleted, so no destructor touches fonts or metrics after the
// application object has gone. ReleaseFontResources frees the parts that should go earlier.
APPEARANCE_STATE& _State() {
  static APPEARANCE_STATE* pState = [] {
    auto* p = new APPEARANCE_STATE;
    for (I32 Id = 0; Id < COLOR_COUNT; Id++) {
      p->aDefault[Id] = p->aCurrent[Id] = p->aSaved[Id] = _aColorRows[Id].Default;
    }
    // A default-constructed QColor is invalid and not equal to transparent, so without this fill
    // _PaletteColor would take the empty entries for computed ones.
    p->aPalette.fill(QColor(Qt::transparent));
    return p;
  }();
  return *pState;
}

bool _IsColorId(I32 Id) {
  return Id >= 0 && Id < COLOR_COUNT;
}

bool _IsFontId(I32 Id) {
  return Id >= 0 && Id < FONT_COUNT;
}

// Transparent marks an entry that is not computed yet. Once filled, an entry is kept for the rest
// of the run and does not follow later palette changes.
QColor _PaletteColor(PALETTE_CACHE Which) {
  QColor& Cached = _State().aPalette[Which];
  if (Cached != QColor(Qt::transparent)) return Cached;
  const QPalette Palette = QGuiApplication::palette();
  const QColor Base = Palette.color(QPalette::Base);
  switch (Which) {
  case PC_BASE:
    Cached = Base;
    break;
  case PC_WINDOW:
    Cached = Palette.color(QPalette::Window);
    break;
  case PC_TEXT:
    Cached = Palette.color(QPalette::Text);
    break;
  case PC_TEXT_DIMMED:
    // Moves the text colour by 120 towards the middle: black text becomes the grey 120, 120, 120.
    Cached = AdjustColor(Palette.color(QPalette::Text), 120);
    break;
  case PC_SHADED_0:
    Cached = AdjustColor(Base, 20);
    break;
  case PC_SHADED_1:
    Cached = AdjustColor(Base, 30);
    break;
  case PC_SHADED_TINT:
    // Only the brightness comes from the base colour; hue and the low saturation are fixed, which
    // gives a faint warm tint. A white base is first darkened to 250, so the brightness is 250 /
    // 255.
    Cached = QColor::fromHsvF(0.14f, 0.05f, AdjustColor(Base, 5).valueF(), 1.0f);
    break;
  case PC_SIDE_BAR: {
    const QColor Window = Palette.color(QPalette::Window);
    // The mean of base and window per channel, rounded down: 255 and 240 give 247.
    Cached = QColor((Base.red() + Window.red()) / 2, (Base.green() + Window.green()) / 2,
                    (Base.blue() + Window.blue()) / 2);
    break;
  }
  case PC_COUNT:
    break;
  }
  return Cached;
}

// A placeholder resolved from the application palette; any other colour unchanged.
U32 _ResolvePlaceholder(U32 Color) {
  // Reads the palette afresh instead of using the cache of _PaletteColor, so the result matches
  // the palette at the moment of the reset.
  const QPalette Palette = QGuiApplication::palette();
  switch (Color) {
  case COLOR_PLACEHOLDER_BASE:
    return Palette.color(QPalette::Base).rgba();
  case COLOR_PLACEHOLDER_TEXT:
    return Palette.color(QPalette::Text).rgba();
  case COLOR_PLACEHOLDER_HIGHLIGHT:
    return Palette.color(QPalette::Highlight).rgba();
  case COLOR_PLACEHOLDER_HIGHLIGHTED_TEXT:
    return Palette.color(QPalette::HighlightedText).rgba();
  case COLOR_PLACEHOLDER_BASE_ADJUSTED:
    return AdjustColor(Palette.color(QPalette::Base), 40).rgba();
  default:
    return Color;
  }
}

// The colour text of the settings store: "#rrggbb".
QString _ColorText(U32 Argb) {
  // fromRgb ignores the alpha byte, so 0xFFE5F1FF and 0x00E5F1FF both give "#e5f1ff".
  return QColor::fromRgb(Argb).name(QColor::HexRgb);
}

// The id of a text: a number in 0..Count-1, else the first row whose texts match.
template <typename NAMES> I32 _ParseId(const QString& Text, I32 Count, NAMES Names) {
  // Base 0 accepts decimal, "0x" hexadecimal and octal with a leading 0. A number outside the
  // range is not rejected at once but compared with the names like any other text.
  bool Ok = false;
  const qlonglong Number = Text.toLongLong(&Ok, 0);
  if (Ok && Number >= 0 && Number < Count) return (I32)Number;
  // The lowest matching id wins, whichever of its texts matches: the font role "Text" occurs in
  // several rows and gives id 0.
  for (I32 Id = 0; Id < Count; Id++) {
    const QStringList Candidates = Names(Id);
    for (const QString& Name : Candidates) {
      if (Name.compare(Text, Qt::CaseInsensitive) == 0) return Id;
    }
  }
  return -1;
}

// The code is the weight on the 0 to 99 scale times 4, plus 1 for italic: bold italic is 75 * 4 +
// 1 = 301. QFontInfo supplies the values of the font actually used, not those requested.
I32 _StyleCode(const QFont& Font) {
  const QFontInfo Info(Font);
  return WeightToStyleScale(Info.weight()) * 4 + (Info.italic() ? 1 : 0);
}

// Writes the form that ParseFontDescription reads back, for example "Arial,  10pt,  Bold". The
// commas separate the parts, so the format has room for exactly three.
QString _Description(const QFont& Font) {
  return Font.family() + QStringLiteral(",  ") + QString::number(Font.pointSize()) +
         QStringLiteral("pt,  ") + StyleCodeToName(_StyleCode(Font));
}

// The provider that ResetAppearance installs for the marker pixmaps. It reads the current table on
// each call, so markers made after a colour change use the new colour.
bool _BarPixmapColor(I32 ColorId, U32* pArgb) {
  if (!_IsColorId(ColorId)) return false;
  *pArgb = GetAppColor(ColorId).rgba();
  return true;
}

QStringList _GroupPath(const char* sGroup) {
  return QString::fromLatin1(sGroup).split(QLatin1Char('/'));
}

} // namespace

//
// Colours
//

QColor GetAppColor(I32 Id) {
  // An unknown id gives black instead of failing, so painting code can go on without a check.
  return _IsColorId(Id) ? QColor::fromRgba(_State().aCurrent[Id]) : QColor(Qt::black);
}

COLOR_ITEM GetAppColorItem(I32 Id) {
  // The item keeps the id it was asked for, with opaque black and empty texts.
  if (!_IsColorId(Id)) return COLOR_ITEM{Id, 0xFF000000, QString(), QString(), QString()};
  return COLOR_ITEM{Id, _State().aCurrent[Id], QString::fromLatin1(STYLEIDS_GetColorName((U32)Id)),
                    QString::fromLatin1(_aColorRows[Id].sDisplay),
                    QString::fromLatin1(_aColorRows[Id].sDesc)};
}

U32 GetDefaultAppColor(I32 Id) {
  // Before ResetAppearance has run, the result can still be a placeholder instead of a real
  // colour.
  return _IsColorId(Id) ? _State().aDefault[Id] : 0xFF000000;
}

QColor GetSavedAppColor(I32 Id) {
  return _IsColorId(Id) ? QColor::fromRgba(_State().aSaved[Id]) : QColor(Qt::black);
}

// Changes the current colour and, with AlsoSaved, the one that SaveAppearancePreferences writes.
// Without AlsoSaved the change lasts only for this run.
void SetAppColor(I32 Id, const QColor& Color, bool AlsoSaved) {
  if (!_IsColorId(Id)) return;
  // Standard widgets draw their selection from the application palette, so these two colours are
  // copied there too. Only the active group changes; GetHighlightColor reads the inactive one
  // directly from the palette.
  if (Id == COLOR_SELECTION_HIGHLIGHT || Id == COLOR_SELECTION_HIGHLIGHT_TEXT) {
    QPalette Palette = QGuiApplication::palette();
    Palette.setColor(
        QPalette::Active,
        Id == COLOR_SELECTION_HIGHLIGHT ? QPalette::Highlight : QPalette::HighlightedText, Color);
    QGuiApplication::setPalette(Palette);
  }
  // Alpha is forced to opaque, so the comparison with the stored value below does not see a
  // difference in transparency alone.
  const U32 Rgb = Color.rgb() | 0xFF000000u;
  // The recoloured PC and call-site arrows of the icon cache follow these colours.
  if (_State().aCurrent[Id] != Rgb) DropRecoloredPixmaps(Id);
  _State().aCurrent[Id] = Rgb;
  if (AlsoSaved) _State().aSaved[Id] = Rgb;
}

void ResetAppColor(I32 Id) {
  if (!_IsColorId(Id)) return;
  APPEARANCE_STATE& State = _State();
  // The resolved colour also replaces the placeholder in the default table. A second reset
  // therefore finds a real colour and restores that one, without looking at the palette again.
  const U32 Color = _ResolvePlaceholder(State.aDefault[Id]);
  // Must come before the assignment, which would make the old and new colour equal and leave
  // outdated pixmaps in the icon cache.
  if (State.aCurrent[Id] != Color) DropRecoloredPixmaps(Id);
  State.aDefault[Id] = State.aCurrent[Id] = State.aSaved[Id] = Color;
}

I32 ParseColorId(const QString& Text) {
  return _ParseId(Text, COLOR_COUNT, [](I32 Id) {
    return QStringList{QString::fromLatin1(STYLEIDS_GetColorName((U32)Id)),
                       QString::fromLatin1(_aColorRows[Id].sDisplay)};
  });
}

QColor GetBaseColor() {
  return _PaletteColor(PC_BASE);
}

QColor GetWindowColor() {
  return _PaletteColor(PC_WINDOW);
}

QColor GetTextColor(bool Enabled) {
  return _PaletteColor(Enabled ? PC_TEXT : PC_TEXT_DIMMED);
}

QColor GetShadedBaseColor(int Variant) {
  // Variant 0 is the lighter shift of 20, variant 1 the shift of 30, and every other value gives
  // the tinted colour.
  return _PaletteColor(Variant == 0 ? PC_SHADED_0 : Variant == 1 ? PC_SHADED_1 : PC_SHADED_TINT);
}

QColor GetSideBarColor() {
  return _PaletteColor(PC_SIDE_BAR);
}

// The active colour comes from the colour table and so follows the user's setting, the inactive
// one from the application palette.
QColor GetHighlightColor(bool Active) {
  if (Active) return GetAppColor(COLOR_SELECTION_HIGHLIGHT);
  return QGuiApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
}

QColor GetHighlightedTextColor(bool Active) {
  if (Active) return GetAppColor(COLOR_SELECTION_HIGHLIGHT_TEXT);
  return QGuiApplication::palette().color(QPalette::Inactive, QPalette::HighlightedText);
}

QColor GetPCLineColor(bool Active) {
  return GetAppColor(Active ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
}

QColor GetCallSiteColor(bool Active) {
  return GetAppColor(Active ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
}

// Levels 1 to 3 index the tables after subtracting 1. Any other level means no highlight: normal
// text on a transparent background.
QColor GetChangeLevelColor(int Level, bool Foreground) {
  static const I32 aFg[] = {COLOR_CHANGE_LEVEL_1_FG, COLOR_CHANGE_LEVEL_2_FG,
                            COLOR_CHANGE_LEVEL_3_FG};
  static const I32 aBg[] = {COLOR_CHANGE_LEVEL_1_BG, COLOR_CHANGE_LEVEL_2_BG,
                            COLOR_CHANGE_LEVEL_3_BG};
  if (Level >= 1 && Level <= 3) return GetAppColor(Foreground ? aFg[Level - 1] : aBg[Level - 1]);
  return Foreground ? GetTextColor(true) : QColor(Qt::transparent);
}

// Dark colours, up to a lightness of 128, get lighter and the others darker, so the result stands
// out from the original either way. White with 40 gives 215, 215, 215; each channel is clamped to
// 0..255 and the result is opaque.
QColor AdjustColor(const QColor& Color, int Amount) {
  const int Delta = Color.lightness() <= 128 ? Amount : -Amount;
  auto Channel = [Delta](int v) { return qBound(0, v + Delta, 255); };
  return QColor(Channel(Color.red()), Channel(Color.green()), Channel(Color.blue()), 255);
}

//
// Fonts
//

QFont GetAppFont(I32 Id, bool Saved) {
  const std::map<I32, QFont>& Overrides = Saved ? _State().Saved : _State().Current;
  const auto It = Overrides.find(Id);
  return It != Overrides.end() ? It->second : GetDefaultAppFont(Id);
}

// Follows the Default column until an override or one of the two special sources is reached. For
// example, the source code font leads to the current FONT_APP_MONO font, and that, when not
// overridden, to a fixed-pitch version of FONT_APP. The column must not contain a cycle, or the
// recursion would not end.
QFont GetDefaultAppFont(I32 Id) {
  std::map<I32, QFont>& Cache = _State().Defaults;
  const auto It = Cache.find(Id);
  if (It != Cache.end()) return It->second;
  QFont Font;
  if (_IsFontId(Id)) {
    const I32 From = _aFontRows[Id].Default;
    if (From == FONT_DEFAULT_SYSTEM)
      Font = GetSystemDefaultFont();
    else if (From == FONT_DEFAULT_MONO)
      Font = MakeMonospaceFont(GetAppFont(FONT_APP));
    else
      Font = GetAppFont(From);
  }
  // An unknown id is cached too, with a plain QFont. The entry stays correct only while the fonts
  // it derives from do not change, which is why SetAppFont clears the cache.
  Cache[Id] = Font;
  return Font;
}

void SetAppFont(I32 Id, const QFont& Font, bool AlsoSaved) {
  if (!_IsFontId(Id)) return;
  // A font equal to the default is stored as no override at all, so that it keeps following the
  // font its default derives from.
  if (!FontsDiffer(Font, GetDefaultAppFont(Id))) {
    RemoveAppFontOverride(Id, AlsoSaved);
  } else {
    _State().Current[Id] = Font;
    if (AlsoSaved) _State().Saved[Id] = Font;
  }
  // All ids are cleared, not just this one, because the defaults of other fonts may derive from
  // it.
  ClearFontCaches();
  // Widgets without a font of their own take the application font, so it has to change along with
  // FONT_APP.
  if (Id == FONT_APP) QGuiApplication::setFont(Font);
}

// Drops the cached default and metrics of this id only. Fonts whose default derives from it keep
// their cached values until ClearFontCaches runs, as SetAppFont makes sure of.
void RemoveAppFontOverride(I32 Id, bool AlsoSaved) {
  if (!_IsFontId(Id)) return;
  APPEARANCE_STATE& State = _State();
  if (AlsoSaved) State.Saved.erase(Id);
  State.Current.erase(Id);
  State.Defaults.erase(Id);
  State.Metrics.erase(Id);
}

bool IsAppFontChanged(I32 Id) {
  return _IsFontId(Id) && FontsDiffer(GetAppFont(Id), GetDefaultAppFont(Id));
}

bool FontsDiffer(const QFont& a, const QFont& b) {
  // Compares what the font system really supplies, so two requests that resolve to the same
  // installed font count as equal even when their family names differ.
  const QFontInfo A(a), B(b);
  return A.family() != B.family() || A.pointSize() != B.pointSize() || A.weight() != B.weight() ||
         A.italic() != B.italic();
}

QString GetAppFontDescription(I32 Id) {
  const QFont Font = GetAppFont(Id);
  return Font.family() + QStringLiteral(",  ") + QString::number(Font.pointSize()) +
         QStringLiteral("pt,  ") + StyleCodeToName(GetAppFontStyleCode(Id));
}

// Splits "Arial,  10pt,  Bold" into family, size and style. Quotes and outer blanks are dropped,
// the size becomes 10, and the style gives code 300, which means weight 700 without italic.
// Callers must test *pValid, since a text with three parts yields a font even if its size is
// unusable.
QFont ParseFontDescription(const QString& Text, bool* pValid) {
  if (pValid != nullptr) *pValid = false;
  QStringList Parts = Text.split(QLatin1Char(','), Qt::KeepEmptyParts);
  // A family name containing a comma gives more than three parts and is rejected here, with
  // *pValid still false.
  if (Parts.size() != 3) return QFont();
  for (QString& Part : Parts)
    Part = Part.trimmed().remove(QLatin1Char('"'));
  // A copy, because remove() changes the string it is called on.
  QString SizeText = Parts[1];
  bool Ok = false;
  uint Size = SizeText.remove(QStringLiteral("pt")).toUInt(&Ok, 10);
  if (!Ok) Size = 0;
  const I32 Code = StyleNameToCode(Parts[2]);
  // Undoes the style code: dividing by 4 gives the weight scale and the low two bits tell italic,
  // so 301 is split into 75 and italic.
  QFont Font(Parts[0], (int)Size, StyleScaleToWeight(Code / 4), (Code & 3) != 0);
  Font.setStyleName(Parts[2]);
  if (pValid != nullptr) *pValid = Size >= 1 && Size <= 59 && Code < 404;
  return Font;
}

I32 ParseFontId(const QString& Text) {
  return _ParseId(Text, FONT_COUNT, [](I32 Id) {
    return QStringList{QString::fromLatin1(STYLEIDS_GetFontName((U32)Id)),
                       QString::fromLatin1(_aFontRows[Id].sRole)};
  });
}

I32 GetAppFontStyleCode(I32 Id) {
  return _IsFontId(Id) ? _StyleCode(GetAppFont(Id)) : 0;
}

// Looks for words anywhere in the text, bold ones first, so "SemiBold" counts as bold. A text
// without a known word, or an empty one, gives the normal weight: 50 * 4 = 200.
I32 StyleNameToCode(const QString& StyleText) {
  auto Has = [&StyleText](const char* sWord) {
    return StyleText.contains(QLatin1String(sWord), Qt::CaseInsensitive);
  };
  I32 Weight = 50;
  if (Has("Bold") || Has("Black") || Has("Dark"))
    Weight = 75;
  else if (Has("Medium"))
    Weight = 63;
  else if (Has("Light"))
    Weight = 25;
  return Weight * 4 + ((Has("Italic") || Has("Oblique")) ? 1 : 0);
}

// Only four names exist, so any weight scale above 50 reads as bold. Normal is 200 and its italic
// 201; medium, 63 * 4 = 252, gives "Bold", and 301 gives "Bold Italic".
QString StyleCodeToName(I32 Code) {
  if (Code & 3) return Code < 204 ? QStringLiteral("Italic") : QStringLiteral("Bold Italic");
  return Code > 203 ? QStringLiteral("Bold") : QStringLiteral("Normal");
}

// Finds the segment that contains the weight and interpolates in integers: 600 lies between 500
// and 700 and gives 63 + 100 * 12 / 200 = 69. Weights outside the table take the value at the
// nearest end.
I32 WeightToStyleScale(int QtWeight) {
  const int n = (int)(sizeof(_aWeightPoints) / sizeof(_aWeightPoints[0]));
  if (QtWeight <= _aWeightPoints[0].QtWeight) return _aWeightPoints[0].StyleScale;
  for (int i = 1; i < n; i++) {
    const WEIGHT_POINT& a = _aWeightPoints[i - 1];
    const WEIGHT_POINT& b = _aWeightPoints[i];
    if (QtWeight <= b.QtWeight)
      return a.StyleScale +
             (QtWeight - a.QtWeight) * (b.StyleScale - a.StyleScale) / (b.QtWeight - a.QtWeight);
  }
  return _aWeightPoints[n - 1].StyleScale;
}

// The reverse of WeightToStyleScale, exact at the table points. Between them both round down, so a
// round trip can lose a little: 350 becomes 37, and 37 becomes 348.
int StyleScaleToWeight(I32 Weight) {
  const int n = (int)(sizeof(_aWeightPoints) / sizeof(_aWeightPoints[0]));
  if (Weight <= _aWeightPoints[0].StyleScale) return _aWeightPoints[0].QtWeight;
  for (int i = 1; i < n; i++) {
    const WEIGHT_POINT& a = _aWeightPoints[i - 1];
    const WEIGHT_POINT& b = _aWeightPoints[i];
    if (Weight <= b.StyleScale)
      return a.QtWeight +
             (Weight - a.StyleScale) * (b.QtWeight - a.QtWeight) / (b.StyleScale - a.StyleScale);
  }
  return _aWeightPoints[n - 1].QtWeight;
}

QFont GetSystemDefaultFont() {
  std::unique_ptr<QFont>& pFont = _State().pSystemFont;
  // Taken from the application font at the first call and then kept, so a later change of the
  // application font does not move the default. ReleaseFontResources discards it, and the next
  // call would build it anew.
  if (!pFont) {
    pFont = std::make_unique<QFont>(ResolveFont(QGuiApplication::font()));
    pFont->setPointSize(8);
    pFont->setStyleName(QStringLiteral("Normal"));
  }
  return *pFont;
}

QFont MakeMonospaceFont(const QFont& Font) {
  if (IsKnownMonospaceFamily(Font)) return Font;
  QFont Copy = Font;
  // A family name meant not to match leaves the choice to the font system, guided by the
  // type-writer hint; the size, weight and slant of the copy still apply.
  Copy.setFamily(QStringLiteral("unknown"));
  Copy.setStyleHint(QFont::TypeWriter);
  const QFontInfo Info(Copy);
  QFont Result(Info.family(), Info.pointSize(), Info.weight(), Info.italic());
  Result.setStyleName(Info.styleName());
  Result.setStyleHint(QFont::TypeWriter);
  if (QFontInfo(Result).fixedPitch() && QFontDatabase::isSmoothlyScalable(Info.family()))
    return Result;
  // What the font system prefers for type-writer text is not always fixed pitch: take the
  // first installed known family that is, then the platform's own fixed font. A bitmap family
  // (X11's "Fixed") would change the size asked for, so only scalable families count.
  for (const char* sFamily : _asMonospaceFamilies) {
    const QString Family = QLatin1String(sFamily);
    // Missing families are skipped before a QFont is made, because Qt would otherwise silently
    // substitute another font and the test below would judge the wrong one.
    if (!QFontDatabase::hasFamily(Family) || !QFontDatabase::isSmoothlyScalable(Family)) continue;
    QFont Candidate(Family, Info.pointSize(), Info.weight(), Info.italic());
    Candidate.setStyleHint(QFont::TypeWriter);
    if (QFontInfo(Candidate).fixedPitch()) return Candidate;
  }
  QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The point size is not positive when none is known; the platform font then keeps its own size.
  Fixed.setPointSize(Info.pointSize() > 0 ? Info.pointSize() : Fixed.pointSize());
  Fixed.setWeight(QFont::Weight(Info.weight()));
  Fixed.setItalic(Info.italic());
  return Fixed;
}

// Replaces the requested attributes by those of the font that Qt matched, so later comparisons and
// descriptions name a real family.
QFont ResolveFont(const QFont& Font) {
  const QFontInfo Info(Font);
  return QFont(Info.family(), Info.pointSize(), Info.weight(), Info.italic());
}

// Tests the requested family name, not the font it resolves to, and ignores case. A fixed-pitch
// family missing from the list gives false.
bool IsKnownMonospaceFamily(const QFont& Font) {
  for (const char* sFamily : _asMonospaceFamilies) {
    if (Font.family().compare(QLatin1String(sFamily), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The metrics belong to the cache. The pointer stays valid only until SetAppFont,
// RemoveAppFontOverride, ClearFontCaches or ReleaseFontResources drops the entry, so callers
// should fetch it again rather than keep it.
const QFontMetrics* GetAppFontMetrics(I32 Id) {
  if (!_IsFontId(Id)) return nullptr;
  std::unique_ptr<QFontMetrics>& pMetrics = _State().Metrics[Id];
  if (!pMetrics) pMetrics = std::make_unique<QFontMetrics>(GetAppFont(Id));
  return pMetrics.get();
}

int GetAppFontTextWidth(I32 Id, const QString& Text) {
  const QFontMetrics* pMetrics = GetAppFontMetrics(Id);
  return pMetrics != nullptr ? pMetrics->horizontalAdvance(Text) : 0;
}

int GetAppFontLineHeight(I32 Id) {
  const QFontMetrics* pMetrics = GetAppFontMetrics(Id);
  // Takes the larger of the two, since a font's line spacing can be smaller than its height when
  // its leading is negative.
  return pMetrics != nullptr ? qMax(pMetrics->height(), pMetrics->lineSpacing()) : 0;
}

int GetAverageCharWidth() {
  std::map<I32, int>& Cache = _State().AverageWidth;
  const auto It = Cache.find(FONT_ITEM_NAME);
  if (It != Cache.end()) return It->second;
  const QFontMetrics* pMetrics = GetAppFontMetrics(FONT_ITEM_NAME);
  if (pMetrics == nullptr) return 0;
  float Sum = 0, Total = 0;
  for (int i = 0; i < 26; i++) {
    const float Weight = _afLetterWeight[i];
    // Capital and small letters count with the same weight, so the average is wider than that of
    // running text.
    for (char Base : {'A', 'a'}) {
      Sum += Weight * (float)pMetrics->horizontalAdvance(QLatin1Char((char)(Base + i)));
      Total += Weight;
    }
  }
  // Adds 3 percent and cuts off the fraction: an average of 8 pixels gives 8.24 and so 8.
  const int Width = Total > 0 ? (int)(Sum * 1.03f / Total) : 0;
  Cache[FONT_ITEM_NAME] = Width;
  return Width;
}

// Measures the stem by drawing a black "I" on a white square as wide as the digit 0 and counting
// the dark pixels along the middle row. The result is at least 1, also for a font without a usable
// width.
int GetFontStrokeWidth(const QFont& Font) {
  const int Side = QFontMetrics(Font).horizontalAdvance(QLatin1Char('0'));
  if (Side < 1) return 1;
  QImage Image(Side, Side, QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter Painter(&Image);
    Painter.setFont(Font);
    Painter.setPen(Qt::black);
    Painter.drawText(Image.rect(), Qt::AlignCenter, QStringLiteral("I"));
  }
  int Count = 0;
  const int y = Side / 2;
  for (int x = 0; x < Side; x++) {
    const QRgb Pixel = Image.pixel(x, y);
    // A weighted brightness with weights adding up to 32, so a grey of 99 counts as part of the
    // stem and one of 100 does not. This leaves out the pale edge pixels of smoothed text.
    if ((11 * qRed(Pixel) + 16 * qGreen(Pixel) + 5 * qBlue(Pixel)) / 32 < 100) Count++;
  }
  return qMax(Count, 1);
}

FONT_ITEM GetFontItem(I32 Id) {
  if (!_IsFontId(Id)) return FONT_ITEM{Id, QString(), QString(), QString()};
  return FONT_ITEM{Id, QString::fromLatin1(STYLEIDS_GetFontName((U32)Id)),
                   QString::fromLatin1(_aFontRows[Id].sRole),
                   QString::fromLatin1(_aFontRows[Id].sDesc)};
}

// Needed after any change of a font, since defaults, metrics and the average width all derive from
// the current fonts. The overrides themselves are kept.
void ClearFontCaches() {
  APPEARANCE_STATE& State = _State();
  State.Metrics.clear();
  State.Defaults.clear();
  State.AverageWidth.clear();
}

//
// Start-up and exit
//

void ResetAppearance() {
  for (I32 Id = 0; Id < FONT_COUNT; Id++)
    RemoveAppFontOverride(Id, true);
  for (I32 Id = 0; Id < COLOR_COUNT; Id++)
    ResetAppColor(Id);
  SetBacktraceSyncActive(false);
  // Installed last, when the colour table holds no placeholders any more, so a marker cannot be
  // drawn in one.
  BARPIXMAP_SetColorFunc(&_BarPixmapColor);
}

void LoadAppearancePreferences() {
  const QStringList ColorGroup = _GroupPath(COLORS_SETTINGS_GROUP);
  for (I32 Id = 0; Id < COLOR_COUNT; Id++) {
    const QString Key = QString::fromLatin1(STYLEIDS_GetColorName((U32)Id));
    const QString Text =
        AppSettings::Value(ColorGroup, Key, _ColorText(_State().aDefault[Id])).toString();
    QColor Color(Text);
    if (!Color.isValid()) {
      // A text that names no colour keeps the default rather than turning black.
      LOG_Warning(QStringLiteral("Setting %1 names no colour: \"%2\"")
                      .arg(AppSettings::MakeKey(ColorGroup, Key), Text));
      Color = QColor::fromRgba(_State().aDefault[Id]);
    }
    SetAppColor(Id, Color, true);
  }
  const QStringList FontGroup = _GroupPath(FONTS_SETTINGS_GROUP);
  for (I32 Id = 0; Id < FONT_COUNT; Id++) {
    const QString Key = QString::fromLatin1(STYLEIDS_GetFontName((U32)Id));
    // Fonts without a setting are skipped and stay on their derived default, which can still
    // follow other fonts loaded here.
    if (!AppSettings::Contains(FontGroup, Key)) continue;
    bool Valid = false;
    const QFont Font = ParseFontDescription(AppSettings::Value(FontGroup, Key).toString(), &Valid);
    // A description that cannot be used is ignored, and the font stays as it was.
    if (Valid) SetAppFont(Id, Font, true);
  }
}

void SaveAppearancePreferences() {
  APPEARANCE_STATE& State = _State();
  const QStringList ColorGroup = _GroupPath(COLORS_SETTINGS_GROUP);
  for (I32 Id = 0; Id < COLOR_COUNT; Id++) {
    const QString Key = QString::fromLatin1(STYLEIDS_GetColorName((U32)Id));
    // Only differences from the default are stored, and the key of an unchanged colour is removed.
    // Alpha is masked on both sides because the text form does not contain it.
    if ((State.aSaved[Id] | 0xFF000000u) != (State.aDefault[Id] | 0xFF000000u))
      AppSettings::SetValue(ColorGroup, Key, _ColorText(State.aSaved[Id]));
    else
      AppSettings::Remove(AppSettings::MakeKey(ColorGroup, Key));
  }
  const QStringList FontGroup = _GroupPath(FONTS_SETTINGS_GROUP);
  for (I32 Id = 0; Id < FONT_COUNT; Id++) {
    const QString Key = QString::fromLatin1(STYLEIDS_GetFontName((U32)Id));
    const auto It = State.Saved.find(Id);
    // An entry exists only for a saved override. Fonts changed without AlsoSaved are not in this
    // map and so are not written.
    if (It != State.Saved.end())
      AppSettings::SetValue(FontGroup, Key, _Description(It->second));
    else
      AppSettings::Remove(AppSettings::MakeKey(FontGroup, Key));
  }
}

// Frees the metrics and the system font explicitly, because the state object itself is never
// destroyed. Both are created again on demand, so pointers obtained from GetAppFontMetrics must
// not be used after this call.
void ReleaseFontResources() {
  APPEARANCE_STATE& State = _State();
  for (I32 Id = 0; Id < FONT_COUNT; Id++)
    State.Metrics.erase(Id);
  State.pSystemFont.reset();
}
