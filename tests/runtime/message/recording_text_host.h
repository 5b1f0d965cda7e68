// A text host that draws nothing: fonts are numbered by their settings, every string advances a fixed number of
// pixels per byte, graphs are a small table of sizes, and every draw and report is logged as one line, so that the
// renderer's rules can be read off the log.
#pragma once

#include "runtime/message/text_host.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Tests set the public fields before drawing (installed fonts, files, folders, graph sizes,
// setting bytes, colours, failing makes) and read log, reports, fontsMade, deletedGraphs and
// sounds afterwards; nothing is cleared between calls except by the test.
class RecordingTextHost : public TextHost {
 public:
  std::vector<std::string> log;
  std::vector<std::string> reports;
  std::vector<std::string> fontsMade;  // "name size thickness type charset edge"
  std::set<std::string> installed;
  std::map<std::string, std::string> files;                   // full path to content
  std::map<std::string, std::vector<std::string>> folders;    // pattern to names
  std::map<std::string, std::pair<int, int>> graphFiles;      // file to size; loaded graphs get numbers from 100
  std::map<int, std::pair<int, int>> graphs;
  std::vector<int> deletedGraphs;
  std::map<int, int32_t> variables;
  // TextColourRows returns this vector as it stands, so clearing it hands the renderer an empty
  // colour table; the defaults are black and white.
  std::vector<std::array<int32_t, 3>> colours{{0, 0, 0}, {255, 255, 255}};
  // BasicSettingByte answers 0 for every index not in this map.
  std::map<int, int> bytes{{11, 6}, {12, 6}};
  // BasicFontName indexes this vector directly, so the slot asked for must be 0 to 3.
  std::vector<std::string> basicFonts = std::vector<std::string>(4);
  // Widths count bytes, not characters: at 10 a three-byte UTF-8 character measures 30.
  int advancePerByte = 10;
  int version = 250, scale = 1, width = 640, height = 480, tile = 32, frameUnit = 1, choices = 0;
  bool softwareDrawing = true;
  int textureCached = 1;
  int failMakes = 0;  // the next makes that fail
  // Font handles start at 1 so every successful make passes CheckFontHandle; graph numbers from
  // 100 are shared by loaded graphs, window cells and derived graphs, so each gets a distinct
  // number.
  int nextFont = 1, nextGraph = 100;
  int reinitializations = 0;

  // The request is logged before the failure check, so fontsMade counts attempts: with failMakes =
  // 3 the first three calls return -1 and the fourth returns 1.
  int MakeFontHandle(const std::string& name, int size, int thickness, int type, int charSet, int edge) override {
    fontsMade.push_back(name + " " + std::to_string(size) + " " + std::to_string(thickness) + " " +
                        std::to_string(type) + " " + std::to_string(charSet) + " " + std::to_string(edge));
    if (failMakes > 0) {
      --failMakes;
      return -1;
    }
    return nextFont++;
  }
  bool CheckFontNameInstalled(const std::string& name, int) override { return installed.count(name) != 0; }
  void ReinitializeFonts() override { ++reinitializations; }
  void SetDefaultFontName(const std::string& name, int) override { log.push_back("defaultFont " + name); }
  void SetDefaultFontSize(int) override {}
  void SetDefaultFontThickness(int) override {}
  void SetDefaultFontType(int) override {}
  int IsFontTextureCached(int) override { return textureCached; }
  // Only positive handles count as valid, so both -1 and 0 are refused.
  int CheckFontHandle(int font) override { return font > 0; }
  // A white "A" at the origin with font 1 logs as "text 0 0 A c16777215 f1 e0"; DrawnText reads
  // the fourth field back.
  int DrawTextWithFont(int x, int y, const std::string& text, uint32_t colour, int font, uint32_t edge) override {
    log.push_back(Format("text %d %d %s c%u f%d e%u", x, y, text.c_str(), colour, font, edge));
    return 0;
  }
  int DrawScaledStringF(float x, float y, double sx, double sy, const std::string& text, uint32_t colour, int font,
                        uint32_t edge) override {
    log.push_back(Format("scaled %g %g %g %g %s c%u f%d e%u", x, y, sx, sy, text.c_str(), colour, font, edge));
    return 0;
  }
  int DrawRotatedString(int x, int y, double sx, double sy, double angle, const std::string& text, uint32_t colour,
                        int font, uint32_t edge) override {
    log.push_back(Format("rotated %d %d %g %g %.3f %s c%u f%d e%u", x, y, sx, sy, angle, text.c_str(), colour, font, edge));
    return 0;
  }
  // "AB" measures 20 at the default advance, whatever the font.
  int GetTextWidthWithFont(const std::string& text, int) override {
    return advancePerByte * static_cast<int>(text.size());
  }
  int32_t LoadIconGraph(const std::string& file) override { return Load(file); }
  int32_t LoadTableGraph(const std::string& name) override { return Load(name); }
  // An unknown graph returns false and leaves w and h as they were.
  bool QueryGraphSize(int graph, int& w, int& h) override {
    auto it = graphs.find(graph);
    if (it == graphs.end()) return false;
    w = it->second.first, h = it->second.second;
    return true;
  }
  void DeleteGraphHandle(int graph) override { deletedGraphs.push_back(graph); }
  void DrawGraphStretched(int x1, int y1, int x2, int y2, int graph) override {
    log.push_back(Format("graph %d %d %d %d g%d", x1, y1, x2, y2, graph));
  }
  void DrawGraphRotatedAboutPoint(int x, int y, double sx, double sy, double angle, int graph) override {
    log.push_back(Format("graphRotated %d %d %g %g %.3f g%d", x, y, sx, sy, angle, graph));
  }
  void SetDrawFilterMode(int mode) override { log.push_back("filter " + std::to_string(mode)); }
  // Packs 0xRRGGBB, so white is 16777215 and black is 0, the values the colour tests look for.
  uint32_t GetColorCode(int r, int g, int b) override { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
  // Lookup is by the exact path string; no folder is prefixed or normalized.
  bool ReadWholeFile(const std::string& path, std::string& content) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    content = it->second;
    return true;
  }
  // The pattern is matched as a literal key; no wildcard is expanded.
  std::vector<std::string> FindFiles(const std::string& pattern) override {
    auto it = folders.find(pattern);
    return it == folders.end() ? std::vector<std::string>{} : it->second;
  }
  // Variables the test never set read as 0.
  int32_t SystemVariable(int32_t n) override {
    auto it = variables.find(n);
    return it == variables.end() ? 0 : it->second;
  }
  int BehaviorVersion() override { return version; }
  int ScreenScale() override { return scale; }
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  int TileSize() override { return tile; }
  int BasicSettingByte(int index) override {
    auto it = bytes.find(index);
    return it == bytes.end() ? 0 : it->second;
  }
  std::string BasicFontName(int slot) override { return basicFonts[static_cast<size_t>(slot)]; }
  std::vector<std::array<int32_t, 3>> TextColourRows() override { return colours; }
  bool SoftwareDrawing() override { return softwareDrawing; }
  int FrameTimeUnit() override { return frameUnit; }
  int DefaultFilterMode() override { return 7; }
  int ChoiceCount() override { return choices; }
  std::string DataFolder() override { return "/game/Data/"; }
  void Report(const std::string& a, const std::string& b, const std::string& c) override {
    reports.push_back(a + "|" + b + "|" + c);
  }

  // The windows: images of the system database's type 10 by row (file, count), the sounds played, and the
  // system variables they write (into `variables`).
  std::map<int, std::pair<std::string, int32_t>> windowImages;
  std::vector<int> sounds;
  // Writes land in the same map SystemVariable reads, so a value a window writes is seen by later
  // reads.
  void SetSystemVariable(int32_t number, int32_t value) override { variables[number] = value; }
  std::string WindowImageName(int row) override {
    auto it = windowImages.find(row);
    return it == windowImages.end() ? std::string() : it->second.first;
  }
  int32_t WindowImageCount(int row) override {
    auto it = windowImages.find(row);
    return it == windowImages.end() ? 0 : it->second.second;
  }
  // Cells get the numbers after the whole graph's, cut as the graphic loader cuts them (none below a pixel).
  int32_t LoadWindowImage(const std::string& name, int across, int down, std::vector<int32_t>* cells) override {
    // The whole graph comes first; a file absent from graphFiles gives -1 and leaves cells
    // untouched.
    const int32_t graph = Load(name);
    if (graph == -1) return -1;
    // Cells are filled only for a real division; with 1 by 1 the vector is not touched.
    if (cells != nullptr && (across > 1 || down > 1)) {
      cells->assign(1, graph);
      const auto size = graphs[graph];
      // A 64 x 32 graph cut 4 across and 2 down gives 8 cells of 16 x 16, numbered after the whole
      // graph; if either side would be under a pixel only the whole graph is listed. The product
      // is taken in 64 bits so large counts do not overflow.
      if (size.first / across >= 1 && size.second / down >= 1) {
        for (int64_t k = 0; k < int64_t{across} * down; ++k) {
          graphs[nextGraph] = {size.first / across, size.second / down};
          cells->push_back(nextGraph++);
        }
      }
    }
    return graph;
  }
  void SelectDrawBlendMode(int mode, int param) override { log.push_back(Format("blend %d %d", mode, param)); }
  void DrawGraphRect(int x, int y, int sx, int sy, int w, int h, int graph) override {
    log.push_back(Format("rect %d %d %d %d %d %d g%d", x, y, sx, sy, w, h, graph));
  }
  // The derived graph is registered with its size so QueryGraphSize can report it later.
  int DeriveGraphFromRect(int x, int y, int w, int h, int graph) override {
    log.push_back(Format("derive %d %d %d %d g%d", x, y, w, h, graph));
    graphs[nextGraph] = {w, h};
    return nextGraph++;
  }
  void PlaySystemSoundEffect(int row) override { sounds.push_back(row); }

  // The logged draws of one kind of call ("text", "scaled", ...), in order.
  std::vector<std::string> Draws(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& line : log)
      if (line.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(line);
    return out;
  }
  // The strings of the plain text draws, in order, run together.
  std::string DrawnText() const {
    std::string out;
    for (const auto& line : Draws("text")) {
      // Fields are split on whitespace, so each draw contributes its text only up to its first
      // space.
      std::istringstream fields(line);
      std::string kind, x, y, str;
      fields >> kind >> x >> y >> str;
      out += str;
    }
    return out;
  }

 private:
  // Every load, even of the same file, takes a new number and a fresh copy of the listed size.
  int32_t Load(const std::string& file) {
    auto it = graphFiles.find(file);
    if (it == graphFiles.end()) return -1;
    const int graph = nextGraph++;
    graphs[graph] = it->second;
    return graph;
  }
  template <typename... Args>
  static std::string Format(const char* format, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
  }
};
