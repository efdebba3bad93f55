// Colours and fonts: the tables and their texts, the palette placeholders, the font chain,
// style codes and descriptions, and the round trip through an isolated settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QStyleFactory>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/appsettings.h"
#include "gui/widgets/barpixmap.h"
#include "core/hostif.h"
#include "gui/widgets/colors.h"
#include "tests/support/test_app.h"

namespace {

// Each test process gets its own HOME and XDG_CONFIG_HOME before any settings are read.
std::string _ConfigHome = TEST_IsolateConfigHome("colors_test");

// _OnLogLine fills this list while the console hook is installed, and SetUp empties it, so a test
// that counts entries sees just the lines logged during its own run.
std::vector<std::string> _LogLines;
// The hook drops its second argument, so tests can check what was logged but not the kind of line
// it was.
void _OnLogLine(const QString& Text, I32) {
  _LogLines.push_back(Text.toStdString());
}

// The family the font system prefers for type-writer text.
QFont _TypeWriterDefault() {
  // The family name is meant to match no installed font, so Qt falls back on the style hint to
  // pick one. QFontInfo then reports the family really chosen, whereas QFont::family() would only
  // repeat the requested name.
  QFont Font(QStringLiteral("unknown"), 10);
  Font.setStyleHint(QFont::TypeWriter);
  return QFont(QFontInfo(Font).family(), 10);
}

// The application object, style and font are set up once for the suite, while colours, fonts and
// the log hook are renewed around each test. Tests may therefore change the appearance tables
// freely, but what they write to the settings store stays there until they remove it themselves.
class ColorsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to the argument count and the pointer to the argument array,
    // so both have to be static: they must live as long as the application object, not just until
    // this function returns.
    static int Argc = 1;
    static char acName[] = "colors_test";
    static char* apArgv[] = {acName, nullptr};
    if (QCoreApplication::instance() == nullptr) new QApplication(Argc, apArgv);
    // A fixed style and application font make the palette and the default family the same from one
    // desktop to the next. The tests below compare colours with this palette and the FONT_APP
    // family with this font.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  void SetUp() override {
    APP_SetGuiThread();
    CONSOLE_SetAddTextFunc(&_OnLogLine);
    _LogLines.clear();
    ResetAppearance();
  }
  void TearDown() override {
    // The hook goes first, so lines logged by the reset that follows don't reach _LogLines.
    CONSOLE_SetAddTextFunc(nullptr);
    ResetAppearance();
  }
};

TEST_F(ColorsTest, TablesHaveTheirNamesAndTexts) {
  EXPECT_EQ(GetAppColorItem(COLOR_LOGGING_INFO).sName, "COLOR_LOGGING_INFO");
  EXPECT_EQ(GetAppColorItem(COLOR_LOGGING_INFO).sDisplayName, "Console Text (Info)");
  EXPECT_EQ(GetAppColorItem(COLOR_MATCH_HIGHLIGHT).sDescription, "Text match highlighting color");
  // Colour ids run from 0 to 40, so 41 is the first one outside the table. Such an id gives an
  // item with an empty name here and plain black from GetAppColor below, not a failure.
  EXPECT_EQ(GetAppColorItem(41).sName, "");
  EXPECT_EQ(GetFontItem(FONT_LINE_NUMBERS).sRoleText, "Line Numbers");
  EXPECT_EQ(GetFontItem(FONT_TABLE_HEADER).sName, "FONT_TABLE_HEADER");
  // The same rule for fonts, whose ids run from 0 to 10.
  EXPECT_EQ(GetFontItem(11).sName, "");
  EXPECT_EQ(GetAppColor(41), QColor(Qt::black));
  EXPECT_EQ(GetAppColor(COLOR_PC_ACTIVE), QColor(0x77, 0xff, 0x6d));
  // Placeholders resolve from the palette in force at the reset.
  const QPalette Palette = QGuiApplication::palette();
  EXPECT_EQ(GetAppColor(COLOR_CHANGE_LEVEL_1_BG), Palette.color(QPalette::Base));
  EXPECT_EQ(GetAppColor(COLOR_LOGGING_INFO), Palette.color(QPalette::Text));
  EXPECT_EQ(GetAppColor(COLOR_SELECTION_HIGHLIGHT), Palette.color(QPalette::Highlight));
  // The grid colour is computed from the palette's base colour and not stored as a constant. With
  // a white base, for example, each channel goes from 255 down by 40 to 215.
  EXPECT_EQ(GetAppColor(COLOR_TABLE_GRID_LINES), AdjustColor(Palette.color(QPalette::Base), 40));
  EXPECT_EQ(GetDefaultAppColor(COLOR_TABLE_GRID_LINES), GetAppColor(COLOR_TABLE_GRID_LINES).rgba());
  EXPECT_EQ(GetChangeLevelColor(2, true), QColor(0xaa, 0, 0));
  EXPECT_EQ(GetChangeLevelColor(4, false), QColor(Qt::transparent));
  // The marker pixmaps read the current colours.
  QColor Marker;
  ASSERT_TRUE(BARPIXMAP_GetColor(COLOR_PC_ACTIVE, &Marker));
  EXPECT_EQ(Marker, GetAppColor(COLOR_PC_ACTIVE));
  EXPECT_FALSE(BARPIXMAP_GetColor(COLOR_COUNT, &Marker));
}

TEST_F(ColorsTest, SetAppColorKeepsTheSavedTableApart) {
  // The last argument tells whether the saved table is written too. With false the current colour
  // changes and the saved one keeps its default, which the two checks below tell apart.
  SetAppColor(COLOR_PC_ACTIVE, QColor(0x12, 0x34, 0x56, 0x20), false);
  EXPECT_EQ(GetAppColor(COLOR_PC_ACTIVE), QColor(0x12, 0x34, 0x56)); // made opaque
  EXPECT_EQ(GetSavedAppColor(COLOR_PC_ACTIVE), QColor(0x77, 0xff, 0x6d));
  SetAppColor(COLOR_SELECTION_HIGHLIGHT, QColor(1, 2, 3), true);
  EXPECT_EQ(GetSavedAppColor(COLOR_SELECTION_HIGHLIGHT), QColor(1, 2, 3));
  // Setting the selection colour also changes the application's palette, so widgets that paint
  // selections from the palette follow it.
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight),
            QColor(1, 2, 3));
  EXPECT_EQ(GetHighlightColor(true), QColor(1, 2, 3));
  ResetAppColor(COLOR_SELECTION_HIGHLIGHT);
}

TEST_F(ColorsTest, ParsedIdsAndAdjustedColors) {
  // A text may be an id or a name, compared without regard to case: either the constant's name or
  // the display text. Numbers follow the C prefixes, so "0x10" is 16 and "010" is octal 8. The
  // result is -1 where nothing fits, and because the two tables differ in length, "11" is a colour
  // but no font.
  struct {
    const char* sText;
    I32 ColorId, FontId;
  } const aIds[] = {
      {"console text (info)", 12, -1},
      {"41", -1, -1},
      {"40", 40, -1},
      {"0x10", 16, -1},
      {"010", 8, 8},
      {"color_pc_active", 17, -1},
      {"PC Line", 17, -1},
      {"Text", -1, 0},
      {"value", -1, 1},
      {"FONT_SRC_CODE", -1, 9},
      {"10", 10, 10},
      {"11", 11, -1},
      {"-1", -1, -1},
      {"Line Numbers", -1, 8},
      {"", -1, -1},
  };
  for (const auto& c : aIds) {
    EXPECT_EQ(ParseColorId(c.sText), c.ColorId) << c.sText;
    EXPECT_EQ(ParseFontId(c.sText), c.FontId) << c.sText;
  }
  // The amount is added to each channel of a dark colour and taken from each channel of a light
  // one: 0x10 + 40 = 0x38, 0xf0 - 40 = 0xc8. The direction depends on the lightness of the whole
  // colour, so in the red row the channel at 0xf0 still goes up, 240 + 40 = 280, and is limited to
  // 255 while the zeros become 0x28.
  struct {
    QColor In;
    int Amount;
    QColor Out;
  } const aAdjust[] = {
      {QColor(0x10, 0x10, 0x10), 40, QColor(0x38, 0x38, 0x38)},
      {QColor(0xf0, 0xf0, 0xf0), 40, QColor(0xc8, 0xc8, 0xc8)},
      {QColor(0xf0, 0x00, 0x00), 40, QColor(0xff, 0x28, 0x28)}, // lightness 120: up, clamped
      {QColor(0xff, 0xff, 0xff, 0x10), 300, QColor(0, 0, 0)},   // opaque, clamped at 0
  };
  for (const auto& c : aAdjust)
    EXPECT_EQ(AdjustColor(c.In, c.Amount), c.Out) << c.In.name().toStdString();
}

TEST_F(ColorsTest, StyleCodesAndFontDescriptions) {
  // A code is four times the weight on the 0 to 100 scale, plus 1 for italic or oblique: Medium is
  // 63 * 4 = 252 and Light Oblique is 25 * 4 + 1 = 101. Going back to a name is coarser, since
  // just four names exist: 252 reads as Bold, and 101 loses its lightness and reads as Italic.
  struct {
    const char* sStyle;
    I32 Code;
    const char* sName;
  } const aStyles[] = {
      {"Bold", 300, "Bold"},
      {"Medium", 252, "Bold"},
      {"Light Oblique", 101, "Italic"},
      {"normal", 200, "Normal"},
      {"Black Italic", 301, "Bold Italic"},
      {"Dark", 300, "Bold"},
      {"Regular", 200, "Normal"},
  };
  for (const auto& c : aStyles) {
    EXPECT_EQ(StyleNameToCode(c.sStyle), c.Code) << c.sStyle;
    EXPECT_EQ(StyleCodeToName(c.Code), c.sName) << c.sStyle;
  }
  // These three pin the limits. Scale 51 is the first bold one, as 50 is normal. 203 is 50 * 4 +
  // 3, so it is still normal in weight, and a remainder of 3 counts as italic just as 1 does.
  EXPECT_EQ(StyleCodeToName(51 * 4), "Bold");
  EXPECT_EQ(StyleCodeToName(203), "Italic");
  EXPECT_EQ(StyleCodeToName(204 + 1), "Bold Italic");
  // Each pair is checked in both directions, so these weights survive a conversion there and back.
  struct {
    int QtWeight;
    I32 Scale;
  } const aWeights[] = {{400, 50}, {500, 63}, {700, 75}, {300, 25}};
  for (const auto& c : aWeights) {
    EXPECT_EQ(WeightToStyleScale(c.QtWeight), c.Scale);
    EXPECT_EQ(StyleScaleToWeight(c.Scale), c.QtWeight);
  }
  // A description has exactly three parts: family, size and style. Blanks around the parts and
  // quotes around the family are dropped. Sizes 1 to 59 are valid, as the rows with 0, 59 and 60
  // show. A bad size clears the flag, but the returned font still carries the family and the
  // style.
  struct {
    const char* sText;
    bool Valid;
    const char* sFamily;
    int Size;
    I32 Weight;
    bool Italic;
  } const aFonts[] = {
      {" Courier New,  9pt,   Bold", true, "Courier New", 9, 75, false},
      {"Courier New,  0pt,  Bold", false, "Courier New", 0, 75, false},
      {"Courier New,  9pt", false, "", 0, 0, false},
      {"A, 59pt, Italic", true, "A", 59, 50, true},
      {"A, 60pt, Normal", false, "A", 60, 50, false},
      {"\"DejaVu Sans\", 10pt, Bold Italic", true, "DejaVu Sans", 10, 75, true},
      {"A, x, Normal", false, "A", 0, 50, false},
      {"A, 9pt, Normal, extra", false, "", 0, 0, false},
  };
  for (const auto& c : aFonts) {
    SCOPED_TRACE(c.sText);
    // The flag starts as the opposite of the expected answer, so a parser that forgot to write it
    // would fail the check.
    bool Valid = !c.Valid;
    const QFont Font = ParseFontDescription(c.sText, &Valid);
    EXPECT_EQ(Valid, c.Valid);
    // With the wrong number of parts the flag is the whole result, and the font has no defined
    // content to compare.
    if (*c.sFamily == 0) continue;
    EXPECT_EQ(Font.family(), c.sFamily);
    // QFont doesn't accept a point size of 0, so a row with size 0 has nothing to compare here.
    if (c.Size > 0) {
      EXPECT_EQ(Font.pointSize(), c.Size);
    }
    EXPECT_EQ(WeightToStyleScale(Font.weight()), c.Weight);
    EXPECT_EQ(Font.italic(), c.Italic);
  }
  // A description reads back as the same family and size, bold or not.
  for (bool Bold : {false, true}) {
    SetAppFont(FONT_CONSOLE, QFont("DejaVu Sans Mono", 11, Bold ? QFont::Bold : QFont::Normal),
               false);
    // The description puts two blanks after each comma. It is also the form in which a font is
    // stored, so the parser has to accept it.
    const QString Text = GetAppFontDescription(FONT_CONSOLE);
    EXPECT_EQ(Text, QString("DejaVu Sans Mono,  11pt,  ") + (Bold ? "Bold" : "Normal"));
    bool Valid = false;
    const QFont Font = ParseFontDescription(Text, &Valid);
    EXPECT_TRUE(Valid);
    EXPECT_EQ(Font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(Font.pointSize(), 11);
    EXPECT_EQ(WeightToStyleScale(Font.weight()), Bold ? 75 : 50);
  }
}

TEST_F(ColorsTest, FontDefaultsFollowTheChain) {
  // The default takes only the family from the application font. Its size is 8, although the suite
  // sets the application font to 9 points.
  EXPECT_EQ(GetAppFont(FONT_APP).pointSize(), 8);
  EXPECT_EQ(GetAppFont(FONT_APP).family(), QFontInfo(QGuiApplication::font()).family());
  EXPECT_TRUE(QFontInfo(GetAppFont(FONT_SRC_CODE)).fixedPitch());
  EXPECT_FALSE(IsAppFontChanged(FONT_APP));

  const QFont Big(QStringLiteral("DejaVu Serif"), 14);
  SetAppFont(FONT_APP, Big, true);
  EXPECT_TRUE(IsAppFontChanged(FONT_APP));
  // Every id chained to FONT_APP follows, directly or through FONT_APP_MONO.
  for (I32 Id : {FONT_CONSOLE, FONT_ITEM_NAME, FONT_TABLE_HEADER}) {
    EXPECT_FALSE(FontsDiffer(GetAppFont(Id), Big)) << Id;
    // A font that merely follows FONT_APP doesn't count as changed. That mark belongs to the id
    // that was set.
    EXPECT_FALSE(IsAppFontChanged(Id)) << Id;
  }
  // These ids take the size of 14 from FONT_APP but not its family, because DejaVu Serif is
  // proportional and they need a fixed pitch.
  for (I32 Id : {FONT_APP_MONO, FONT_ASM_CODE, FONT_EXEC_CNT_ASM, FONT_EXEC_CNT_SRC,
                 FONT_ITEM_VALUE, FONT_LINE_NUMBERS, FONT_SRC_CODE}) {
    EXPECT_EQ(QFontInfo(GetAppFont(Id)).pointSize(), 14) << Id;
    EXPECT_TRUE(QFontInfo(GetAppFont(Id)).fixedPitch()) << Id;
  }
  // The expected height is the larger of the two metrics. A font with negative leading has a line
  // spacing below its height, and rows of that size would cut off its glyphs.
  EXPECT_EQ(GetAppFontLineHeight(FONT_ITEM_NAME),
            QFontMetrics(Big).lineSpacing() > QFontMetrics(Big).height()
                ? QFontMetrics(Big).lineSpacing()
                : QFontMetrics(Big).height());
  EXPECT_GT(GetAverageCharWidth(), 0);
  // Ids outside the table give a width of 0 and null metrics, so callers of GetAppFontMetrics have
  // to be ready for null.
  EXPECT_EQ(GetAppFontTextWidth(FONT_COUNT, "x"), 0);
  EXPECT_EQ(GetAppFontMetrics(-1), nullptr);

  // Setting the default again removes the override, and with it the saved one.
  SetAppFont(FONT_APP, GetSystemDefaultFont(), true);
  EXPECT_FALSE(IsAppFontChanged(FONT_APP));
  SaveAppearancePreferences();
  EXPECT_FALSE(AppSettings::Contains({"AppData", "Preferences", "Fonts"}, "FONT_APP"));
}

// Where the font system's type-writer family is not fixed pitch (a machine whose default
// monospace family has a few double-width symbols, as Noto Sans Mono has), every code font is
// still fixed pitch.
TEST_F(ColorsTest, CodeFontsAreFixedPitchWhateverTheDefaultMonospaceFamily) {
  const QString Default = QFontInfo(_TypeWriterDefault()).family();
  if (QFontInfo(_TypeWriterDefault()).fixedPitch())
    GTEST_SKIP() << "the type-writer family here (" << Default.toStdString() << ") is fixed pitch";
  for (I32 Id : {FONT_APP_MONO, FONT_ASM_CODE, FONT_EXEC_CNT_ASM, FONT_EXEC_CNT_SRC,
                 FONT_ITEM_VALUE, FONT_LINE_NUMBERS, FONT_SRC_CODE}) {
    const QFontInfo Info(GetAppFont(Id));
    EXPECT_TRUE(Info.fixedPitch()) << Id << " " << Info.family().toStdString();
    EXPECT_NE(Info.family(), Default) << Id;
  }
  // Every known family keeps its own font, whatever the default.
  EXPECT_TRUE(IsKnownMonospaceFamily(GetAppFont(FONT_SRC_CODE)) ||
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family() ==
                  GetAppFont(FONT_SRC_CODE).family());
}

TEST_F(ColorsTest, MonospaceFontOfDejaVuSansIsFixedPitch) {
  const QFont Sans(QStringLiteral("DejaVu Sans"), 10);
  // The test means something only if the starting font is proportional, so it stops here when the
  // font system substitutes another family.
  ASSERT_FALSE(QFontInfo(Sans).fixedPitch());
  EXPECT_FALSE(IsKnownMonospaceFamily(Sans));
  const QFont Mono = MakeMonospaceFont(Sans);
  EXPECT_TRUE(QFontInfo(Mono).fixedPitch()) << Mono.family().toStdString();
  // The font system's type-writer choice is kept where it is fixed pitch.
  const QFont Preferred = _TypeWriterDefault();
  if (QFontInfo(Preferred).fixedPitch()) {
    EXPECT_EQ(QFontInfo(Mono).family(), QFontInfo(Preferred).family());
  }
  EXPECT_EQ(Mono.pointSize(), 10);
  // A known family is kept as it is, whatever its case.
  const QFont Known(QStringLiteral("dejavu sans mono"), 7);
  EXPECT_TRUE(IsKnownMonospaceFamily(Known));
  // The comparison covers the whole QFont, so even the lower-case spelling of the family must come
  // back unchanged.
  EXPECT_EQ(MakeMonospaceFont(Known), Known);
  EXPECT_GE(GetFontStrokeWidth(Mono), 1);
  EXPECT_GT(GetFontStrokeWidth(QFont("DejaVu Sans Mono", 40, QFont::Bold)),
            GetFontStrokeWidth(QFont("DejaVu Sans Mono", 40)));
}

TEST_F(ColorsTest, AppearanceRoundTripsThroughTheSettingsStore) {
  const QStringList Colors = {"AppData", "Preferences", "Colors"};
  const QStringList Fonts = {"AppData", "Preferences", "Fonts"};
  // A stored default-equal colour is removed at save; a text naming no colour keeps the
  // default and names its key in the log.
  AppSettings::SetValue(Colors, "COLOR_PC_INACTIVE", "#e3ffc1");
  AppSettings::SetValue(Colors, "COLOR_SYNTAX_TEXT", "not a colour");
  AppSettings::SetValue(Fonts, "FONT_ITEM_NAME", "DejaVu Sans, 0pt, Normal"); // ignored
  LoadAppearancePreferences();
  EXPECT_EQ(GetAppColor(COLOR_SYNTAX_TEXT), QColor(Qt::black));
  EXPECT_EQ(GetAppColor(COLOR_ASM_BACKG), QColor(0xf8, 0xff, 0xff));
  // The unreadable colour gives the single line. The font with 0pt is dropped without a message,
  // and the default-equal colour is a valid one.
  ASSERT_EQ(_LogLines.size(), 1u);
  EXPECT_NE(_LogLines[0].find("AppData/Preferences/Colors/COLOR_SYNTAX_TEXT"), std::string::npos);
  EXPECT_FALSE(IsAppFontChanged(FONT_ITEM_NAME));

  SetAppColor(COLOR_SYNTAX_TEXT, QColor(0x12, 0x34, 0x56), true);
  SetAppColor(COLOR_ASM_BACKG, QColor(0x65, 0x43, 0x21), false); // current only: not saved
  const QFont Source(QStringLiteral("DejaVu Sans Mono"), 12, QFont::Bold);
  SetAppFont(FONT_SRC_CODE, Source, true);
  SaveAppearancePreferences();
  EXPECT_FALSE(AppSettings::Contains(Colors, "COLOR_PC_INACTIVE"));
  EXPECT_FALSE(AppSettings::Contains(Colors, "COLOR_ASM_BACKG"));
  EXPECT_EQ(AppSettings::Value(Colors, "COLOR_SYNTAX_TEXT").toString(), "#123456");
  EXPECT_EQ(AppSettings::Value(Fonts, "FONT_SRC_CODE").toString(),
            "DejaVu Sans Mono,  12pt,  Bold");
  AppSettings::Save();
  // The path lies below the directory made for this process, which shows that the store was
  // redirected and the user's own settings were left alone.
  const QString Conf = QString::fromStdString(_ConfigHome) + "/Korvan/Tavio.conf";
  ASSERT_TRUE(QFile::exists(Conf));

  // Forget everything in memory, then read the store back.
  AppSettings::Remove("AppData/Preferences/Colors/COLOR_SYNTAX_TEXT");
  // Both keys are removed in memory without a Save, so the file still holds them. That is what
  // lets the Load below bring them back and proves that the values come from the file.
  AppSettings::Remove("AppData/Preferences/Fonts/FONT_SRC_CODE");
  ResetAppearance();
  EXPECT_EQ(GetAppColor(COLOR_SYNTAX_TEXT), QColor(Qt::black));
  EXPECT_FALSE(IsAppFontChanged(FONT_SRC_CODE));
  AppSettings::Load();
  LoadAppearancePreferences();
  EXPECT_EQ(GetAppColor(COLOR_SYNTAX_TEXT), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(GetSavedAppColor(COLOR_SYNTAX_TEXT), QColor(0x12, 0x34, 0x56));
  // This colour was set as current only, so it never reached the file and comes back as its
  // default.
  EXPECT_EQ(GetAppColor(COLOR_ASM_BACKG), QColor(0xf8, 0xff, 0xff));
  EXPECT_TRUE(IsAppFontChanged(FONT_SRC_CODE));
  EXPECT_EQ(GetAppFontDescription(FONT_SRC_CODE), "DejaVu Sans Mono,  12pt,  Bold");
  EXPECT_FALSE(FontsDiffer(GetAppFont(FONT_SRC_CODE, true), Source));
  // The line numbers follow the source font through the chain.
  EXPECT_FALSE(FontsDiffer(GetAppFont(FONT_LINE_NUMBERS), Source));

  // Back to defaults: the keys go.
  ResetAppearance();
  SaveAppearancePreferences();
  EXPECT_TRUE(AppSettings::ChildKeys(Colors).isEmpty());
  EXPECT_TRUE(AppSettings::ChildKeys(Fonts).isEmpty());
}

} // namespace
