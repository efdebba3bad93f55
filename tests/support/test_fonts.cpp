// A private font configuration per test process, in a temporary folder of its own, so that no
// test reads or writes the user's font configuration or cache.
#include "tests/support/test_fonts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

const char* const DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu";
const char* const FONTS_ROOT = "/usr/share/fonts";

std::string& _Folder() {
  static std::string s_Folder;
  return s_Folder;
}

void _RemoveFolder() {
  std::error_code Ec;
  if (!_Folder().empty()) std::filesystem::remove_all(_Folder(), Ec);
}

} // namespace

bool TEST_PinFonts(TEST_FONTS Fonts, std::string* psWhy) {
  const char* sDir = Fonts == TEST_FONTS_DEJAVU ? DEJAVU_DIR : FONTS_ROOT;
  std::error_code Ec;
  if (!std::filesystem::is_directory(sDir, Ec)) {
    *psWhy = std::string("no fonts in ") + sDir;
    return false;
  }
  char acTemplate[] = "/tmp/tavio_fonts_XXXXXX";
  if (mkdtemp(acTemplate) == nullptr) {
    *psWhy = "no temporary folder";
    return false;
  }
  if (_Folder().empty()) std::atexit(_RemoveFolder);
  _RemoveFolder();
  _Folder() = acTemplate;
  const std::string Conf = _Folder() + "/fonts.conf";
  std::ofstream Out(Conf);
  Out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      << "<fontconfig>\n  <dir>" << sDir << "</dir>\n  <cachedir>" << _Folder()
      << "/cache</cachedir>\n";
  if (Fonts == TEST_FONTS_NO_DEJAVU) {
    // Noto Sans Mono first for monospace, as on many desktops: a family with a few double-width
    // symbols that the font system does not call fixed pitch.
    Out << "  <selectfont><rejectfont><glob>" << DEJAVU_DIR
        << "/*</glob></rejectfont></selectfont>\n"
        << "  <alias><family>monospace</family><prefer><family>Noto Sans Mono</family>"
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
