// The fonts a test process sees: a fontconfig configuration written into a temporary folder that names only the
// test fonts (DejaVu Sans and the two IPA Gothic faces, found by CMake, linked into the folder) and includes the
// project's alias file. FONTCONFIG_FILE points at it before the first font call of the process; the folder is
// removed at exit. A tiny BDF font for the road without outlines is written on request.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace font_test {

inline const std::filesystem::path& Folder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zarv-font-test-" + std::to_string(getpid()));
  return folder;
}

inline void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

// Writes the configuration once per process; safe to call from every test.
inline void UseTestFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  namespace fs = std::filesystem;
  fs::create_directories(Folder() / "fonts");
  for (const char* file : {ZARV_TEST_FONT_DEJAVU_SANS, ZARV_TEST_FONT_IPA_GOTHIC, ZARV_TEST_FONT_IPA_PGOTHIC}) {
    std::error_code ignored;
    fs::create_symlink(file, Folder() / "fonts" / fs::path(file).filename(), ignored);
  }
  std::ofstream conf(Folder() / "fonts.conf");
  conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
       << "  <dir>" << (Folder() / "fonts").string() << "</dir>\n"
       << "  <cachedir>" << (Folder() / "cache").string() << "</cachedir>\n"
       << "  <include>" << ZARV_FONT_ALIAS_FILE << "</include>\n</fontconfig>\n";
  conf.close();
  setenv("FONTCONFIG_FILE", (Folder() / "fonts.conf").c_str(), 1);
  std::atexit(RemoveFolder);
}

inline constexpr const char* kBitmapFamily = "ZarvTestBitmap";
// A family name of 25 full-width letters: 75 bytes in UTF-8, longer than a 64-byte name entry.
inline constexpr const char* kLongBitmapFamily = "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹ";

// Writes an 8 x 16 BDF font with a space and an 'A' (a filled 6 x 10 box) under that family; gives its path.
inline std::string WriteBitmapFont(const std::string& fileName, const std::string& family) {
  std::filesystem::create_directories(Folder());
  std::string path = (Folder() / fileName).string();
  std::ofstream bdf(path);
  bdf << "STARTFONT 2.1\nFONT -zarv-test-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\nSIZE 16 75 75\n"
      << "FONTBOUNDINGBOX 8 16 0 -4\nSTARTPROPERTIES 6\nFAMILY_NAME \"" << family << "\"\n"
      << "FONT_ASCENT 12\nFONT_DESCENT 4\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n"
      << "DEFAULT_CHAR 32\nENDPROPERTIES\nCHARS 2\n"
      << "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
  for (int i = 0; i < 16; ++i) bdf << "00\n";
  bdf << "ENDCHAR\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
  for (int i = 0; i < 16; ++i) bdf << (i >= 2 && i < 12 ? "7E\n" : "00\n");
  bdf << "ENDCHAR\nENDFONT\n";
  return path;
}

}  // namespace font_test
