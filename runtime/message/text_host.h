// Everything the game's fonts, icons and the text renderer use from outside: the library's fonts, strings and
// graphs, the game's settings and system variables, files and reports. The renderer reaches them through one
// installed host, so that its rules can be run against a recording fake and the library is only one way of
// drawing. The default host calls the library and reads the runtime's globals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TextHost {
 public:
  virtual ~TextHost() = default;

  // Fonts (the library's font handles; character set 7 is UTF-8, -1 any).
  virtual int MakeFontHandle(const std::string& name, int size, int thickness, int fontType, int charSet,
                             int edgeSize);
  virtual bool CheckFontNameInstalled(const std::string& name, int charSet);
  virtual void ReinitializeFonts();
  virtual void SetDefaultFontName(const std::string& name, int charSet);
  virtual void SetDefaultFontSize(int size);
  virtual void SetDefaultFontThickness(int thickness);
  virtual void SetDefaultFontType(int fontType);
  virtual int IsFontTextureCached(int font);
  virtual int CheckFontHandle(int font);

  // Strings: one UTF-8 string each, drawn horizontally. -1 on failure.
  virtual int DrawTextWithFont(int x, int y, const std::string& text, uint32_t colour, int font, uint32_t edge);
  virtual int DrawScaledStringF(float x, float y, double scaleX, double scaleY, const std::string& text,
                                uint32_t colour, int font, uint32_t edge);
  virtual int DrawRotatedString(int x, int y, double scaleX, double scaleY, double angle, const std::string& text,
                                uint32_t colour, int font, uint32_t edge);
  // Device pixels of the whole string.
  virtual int GetTextWidthWithFont(const std::string& text, int font);

  // Graphs.
  // An icon file below the data folder, loaded whole (reports a missing file itself); the graph or -1.
  virtual int32_t LoadIconGraph(const std::string& file);
  // An image named in a text: loaded into the graphic table once per name; the whole image's graph or -1.
  virtual int32_t LoadTableGraph(const std::string& name);
  virtual bool QueryGraphSize(int graph, int& width, int& height);
  virtual void DeleteGraphHandle(int graph);
  virtual void DrawGraphStretched(int x1, int y1, int x2, int y2, int graph);
  virtual void DrawGraphRotatedAboutPoint(int x, int y, double scaleX, double scaleY, double angle, int graph);
  virtual void SetDrawFilterMode(int mode);
  virtual uint32_t GetColorCode(int red, int green, int blue);

  // Files. `path` is a full path.
  virtual bool ReadWholeFile(const std::string& path, std::string& content);
  // Names (no folder) of the files that match a pattern with wildcards in its last part, case-insensitively.
  virtual std::vector<std::string> FindFiles(const std::string& pattern);

  // The game.
  virtual int32_t SystemVariable(int32_t number);
  virtual int BehaviorVersion();
  virtual int ScreenScale();
  virtual int ScreenWidth();   // device pixels
  virtual int ScreenHeight();
  virtual int TileSize();
  virtual int BasicSettingByte(int index);  // as stored, 0 to 255; -1 when the game has no such byte
  virtual std::string BasicFontName(int slot);  // 0 to 3
  // Red, green and blue (fields 0 to 2) of every row of the system database's type 12, the text colours.
  virtual std::vector<std::array<int32_t, 3>> TextColourRows();
  virtual bool SoftwareDrawing();
  virtual int FrameTimeUnit();
  virtual int DefaultFilterMode();
  virtual int ChoiceCount();
  virtual std::string DataFolder();  // full path ending in "/"
  virtual void Report(const std::string& line1, const std::string& line2, const std::string& line3);

  // The message and choice windows.
  virtual void SetSystemVariable(int32_t number, int32_t value);
  // Field 0 (the file) and field 1 (the pattern or division count) of a row of the system database's type 10,
  // the window images; "" and 0 when the cell does not exist.
  virtual std::string WindowImageName(int row);
  virtual int32_t WindowImageCount(int row);
  // A window image below the data folder (reports a missing file itself): the whole image's graph or -1; with
  // `cells` and more than one cell, `cells` becomes the whole graph followed by the cells row by row.
  virtual int32_t LoadWindowImage(const std::string& name, int across, int down, std::vector<int32_t>* cells);
  virtual void SelectDrawBlendMode(int mode, int param);
  // A part of a graph, transparent, unflipped.
  virtual void DrawGraphRect(int x, int y, int sourceX, int sourceY, int width, int height, int graph);
  virtual int DeriveGraphFromRect(int x, int y, int width, int height, int graph);
  // The sound effect named in a row of the system database's type 3; a negative row plays nothing.
  virtual void PlaySystemSoundEffect(int row);
};

// The installed host (the default one when none was installed). Installing null restores the default.
TextHost& CurrentTextHost();
void InstallTextHost(TextHost* host);

// Filled by the shell at start-up: whether the library draws in software, asked for or fallen back to (the
// glyph-cache check is a device concern).
extern int TextSoftwareDrawing;
