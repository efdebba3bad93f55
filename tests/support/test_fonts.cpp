// A private font configuration per test process, in a temporary folder of its own, so that no
// test reads or writes the user's font configuration or cache. The configuration offers only
// the font files its set names (linked into the folder), so that what a test measures does not
// depend on which other fonts the machine has.
#include "tests/support/test_fonts.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

const char* const DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu/";
const char* const LIBERATION_DIR = "/usr/share/fonts/truetype/liberation2/";
const char* const NOTO_DIR = "/usr/share/fonts/truetype/noto/";

// One font file of a set: its folder and name.
struct FONT_FILE {
  const char* sDir;
  const char* sName;
};

// fonts-dejavu-core: what a fresh machine has.
const FONT_FILE _aDejaVu[] = {
    {DEJAVU_DIR, "DejaVuSans.ttf"},     {DEJAVU_DIR, "DejaVuSans-Bold.ttf"},
    {DEJAVU_DIR, "DejaVuSansMono.ttf"}, {DEJAVU_DIR, "DejaVuSansMono-Bold.ttf"},
    {DEJAVU_DIR, "DejaVuSerif.ttf"},    {DEJAVU_DIR, "DejaVuSerif-Bold.ttf"},
};

// fonts-liberation2 and fonts-noto-mono, both installed by scripts/test, and a bitmap "Fixed".
const FONT_FILE _aNoDejaVu[] = {
    {LIBERATION_DIR, "LiberationSans-Regular.ttf"},
    {LIBERATION_DIR, "LiberationSans-Bold.ttf"},
    {LIBERATION_DIR, "LiberationSans-Italic.ttf"},
    {LIBERATION_DIR, "LiberationSans-BoldItalic.ttf"},
    {LIBERATION_DIR, "LiberationSerif-Regular.ttf"},
    {LIBERATION_DIR, "LiberationSerif-Bold.ttf"},
    {LIBERATION_DIR, "LiberationSerif-Italic.ttf"},
    {LIBERATION_DIR, "LiberationSerif-BoldItalic.ttf"},
    {LIBERATION_DIR, "LiberationMono-Regular.ttf"},
    {LIBERATION_DIR, "LiberationMono-Bold.ttf"},
    {LIBERATION_DIR, "LiberationMono-Italic.ttf"},
    {LIBERATION_DIR, "LiberationMono-BoldItalic.ttf"},
    {NOTO_DIR, "NotoSansMono-Regular.ttf"},
    {NOTO_DIR, "NotoSansMono-Bold.ttf"},
};

std::string& _Folder() {
  static std::string s_Folder;
  return s_Folder;
}

void _RemoveFolder() {
  std::error_code Ec;
  if (!_Folder().empty()) std::filesystem::remove_all(_Folder(), Ec);
}

// Links every file of the set into Dir; false with the first missing file in *psWhy.
template <size_t N>
bool _LinkFiles(const FONT_FILE (&aFiles)[N], const std::string& Dir, std::string* psWhy) {
  for (const FONT_FILE& File : aFiles) {
    const std::string Path = std::string(File.sDir) + File.sName;
    if (access(Path.c_str(), R_OK) != 0) {
      *psWhy = "no font file " + Path;
      return false;
    }
    if (symlink(Path.c_str(), (Dir + "/" + File.sName).c_str()) != 0) {
      *psWhy = "cannot link " + Path;
      return false;
    }
  }
  return true;
}

// A bitmap font of the family "Fixed" at 15 pixels, as X11's misc fonts install one: a fixed
// pitch family that does not scale, which no code font may take.
bool _WriteBitmapFixed(const std::string& Dir, std::string* psWhy) {
  const std::string Path = Dir + "/fixed15.bdf";
  std::ofstream Out(Path);
  Out << "STARTFONT 2.1\nFONT -Misc-Fixed-Medium-R-Normal--15-140-75-75-C-90-ISO10646-1\n"
      << "SIZE 15 75 75\nFONTBOUNDINGBOX 9 15 0 -3\nSTARTPROPERTIES 11\n"
      << "FOUNDRY \"Misc\"\nFAMILY_NAME \"Fixed\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n"
      << "PIXEL_SIZE 15\nPOINT_SIZE 140\nSPACING \"C\"\nFONT_ASCENT 12\nFONT_DESCENT 3\n"
      << "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 95\n";
  for (int c = 32; c < 127; c++) {
    Out << "STARTCHAR C" << c << "\nENCODING " << c << "\nSWIDTH 540 0\nDWIDTH 9 0\n"
        << "BBX 9 15 0 -3\nBITMAP\n";
    for (int Row = 0; Row < 15; Row++)
      Out << (c != 32 && Row > 2 && Row < 12 ? "7F00\n" : "0000\n");
    Out << "ENDCHAR\n";
  }
  Out << "ENDFONT\n";
  Out.close();
  if (!Out) *psWhy = "cannot write " + Path;
  return (bool)Out;
}

} // namespace

bool TEST_PinFonts(TEST_FONTS Fonts, std::string* psWhy) {
  char acTemplate[] = "/tmp/tavio_fonts_XXXXXX";
  if (mkdtemp(acTemplate) == nullptr) {
    *psWhy = "no temporary folder";
    return false;
  }
  if (_Folder().empty()) std::atexit(_RemoveFolder);
  _RemoveFolder();
  _Folder() = acTemplate;
  const std::string FontDir = _Folder() + "/fonts";
  std::error_code Ec;
  std::filesystem::create_directory(FontDir, Ec);
  const bool Linked = Fonts == TEST_FONTS_DEJAVU ? _LinkFiles(_aDejaVu, FontDir, psWhy)
                                                 : _LinkFiles(_aNoDejaVu, FontDir, psWhy) &&
                                                       _WriteBitmapFixed(FontDir, psWhy);
  if (!Linked) return false;
  const std::string Conf = _Folder() + "/fonts.conf";
  std::ofstream Out(Conf);
  Out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      << "<fontconfig>\n  <dir>" << FontDir << "</dir>\n  <cachedir>" << _Folder()
      << "/cache</cachedir>\n";
  if (Fonts == TEST_FONTS_NO_DEJAVU) {
    // Noto Sans Mono first for monospace, as on many desktops: a family with a few double-width
    // symbols that the font system does not call fixed pitch.
    Out << "  <alias><family>monospace</family><prefer><family>Noto Sans Mono</family>"
        << "</prefer></alias>\n";
  }
  Out << "</fontconfig>\n";
  Out.close();
  if (!Out) {
    *psWhy = "cannot write " + Conf;
    return false;
  }
  setenv("FONTCONFIG_FILE", Conf.c_str(), 1);
  return true;
}

bool TEST_PinFontsFromEnvironment() {
  const char* sName = std::getenv("TAVIO_TEST_FONTS");
  if (sName == nullptr || *sName == 0) return true;
  TEST_FONTS Fonts;
  if (std::strcmp(sName, "dejavu") == 0) {
    Fonts = TEST_FONTS_DEJAVU;
  } else if (std::strcmp(sName, "no-dejavu") == 0) {
    Fonts = TEST_FONTS_NO_DEJAVU;
  } else {
    std::fprintf(stderr, "TAVIO_TEST_FONTS: unknown font set \"%s\"\n", sName);
    return false;
  }
  std::string sWhy;
  if (TEST_PinFonts(Fonts, &sWhy)) return true;
  std::fprintf(stderr, "TAVIO_TEST_FONTS=%s: %s\n", sName, sWhy.c_str());
  return false;
}
