/*
 * Gives the default host: each virtual method forwards to a library call or reads a runtime
 * global, filling in the fixed extra arguments that the text code never varies. The renderer and
 * the windows reach it only through CurrentTextHost, which points at a static default instance
 * until InstallTextHost swaps in another. Database reads go through the system database with fixed
 * types (10 for window images, 12 for text colours), and file access goes through the library's
 * file handles or the wide-character find calls.
 */
#include "runtime/message/text_host.h"

#include "library/core/handle.h"
#include "library/file/file_handle.h"
#include "library/font/default_font.h"
#include "library/font/font_handle.h"
#include "library/font/font_names.h"
#include "library/graphics/draw_settings.h"
#include "library/graphics/graph_draw.h"
#include "library/graphics/graph_handle.h"
#include "library/graphics/string_draw.h"
#include "library/image/color_code.h"
#include "platform/include/win_file.h"
#include "runtime/data/basic_info.h"
#include "runtime/data/database_model.h"
#include "runtime/data/game_folders.h"
#include "runtime/interpreter/interpreter_seams.h"
#include "runtime/interpreter/system_variables.h"
#include "runtime/interpreter/message_window_seam.h"
#include "runtime/picture/graphic_table.h"
#include "runtime/services/error_output.h"
#include "runtime/services/runtime_globals.h"
#include "runtime/services/text_encoding.h"
#include "runtime/sound/sound_manager.h"
#include "library/graphics/derived_graph.h"

// Zero until set; SoftwareDrawing treats any nonzero value as true.
int TextSoftwareDrawing = 0;

int TextHost::MakeFontHandle(const std::string& name, int size, int thickness, int fontType, int charSet,
                             int edgeSize) {
  // The two trailing library arguments are fixed at 0 and -1 for every font this host makes.
  return ::MakeFontHandle(name.c_str(), size, thickness, fontType, charSet, edgeSize, 0, -1);
}
bool TextHost::CheckFontNameInstalled(const std::string& name, int charSet) {
  // The library answers nonzero for an installed name; that becomes true here.
  return ::CheckFontNameInstalled(name.c_str(), charSet) != 0;
}
void TextHost::ReinitializeFonts() { ::ReinitializeFonts(); }
void TextHost::SetDefaultFontName(const std::string& name, int charSet) { ::SetDefaultFontName(name.c_str(), charSet); }
void TextHost::SetDefaultFontSize(int size) { ::SetDefaultFontSize(size); }
void TextHost::SetDefaultFontThickness(int thickness) { ::SetDefaultFontThickness(thickness); }
void TextHost::SetDefaultFontType(int fontType) { ::SetDefaultFontType(fontType); }
int TextHost::IsFontTextureCached(int font) { return ::IsFontTextureCached(font); }
int TextHost::CheckFontHandle(int font) { return ::CheckFontHandle(font); }

int TextHost::DrawTextWithFont(int x, int y, const std::string& text, uint32_t colour, int font, uint32_t edge) {
  return ::DrawTextWithFont(x, y, text.c_str(), colour, font, edge, 0);
}
int TextHost::DrawScaledStringF(float x, float y, double scaleX, double scaleY, const std::string& text,
                                uint32_t colour, int font, uint32_t edge) {
  return ::DrawScaledStringF(x, y, scaleX, scaleY, text.c_str(), colour, font, edge, 0);
}
int TextHost::DrawRotatedString(int x, int y, double scaleX, double scaleY, double angle, const std::string& text,
                                uint32_t colour, int font, uint32_t edge) {
  // Zeros fill the two arguments between the scales and the angle, and the text goes last in this
  // call.
  return ::DrawRotatedString(x, y, scaleX, scaleY, 0, 0, angle, colour, font, edge, 0, text.c_str());
}
int TextHost::GetTextWidthWithFont(const std::string& text, int font) {
  // The length counts characters, not bytes: -1 measures the whole string.
  return ::GetTextWidthWithFont(text.c_str(), -1, font, 0);
}

// A one-by-one division with no cell list, so only the whole graph comes back.
int32_t TextHost::LoadIconGraph(const std::string& file) { return ::LoadDividedGraphic(1, 1, nullptr, false, file); }
int32_t TextHost::LoadTableGraph(const std::string& name) {
  // One cell across and down; the graph is then looked up by name, cell 0.
  GraphicTable.LoadGraphic(1, 1, 0, name);
  // Lookup would enter a name that is not in the table; a name that failed to load must not gain an entry.
  if (GraphicTable.nameIndex.find(name) == GraphicTable.nameIndex.end()) return -1;
  return GraphicTable.Graph(name, 0);
}
bool TextHost::QueryGraphSize(int graph, int& width, int& height) {
  // The library answers 0 on success, which becomes true.
  return ::QueryGraphSize(graph, &width, &height) == 0;
}
void TextHost::DeleteGraphHandle(int graph) { ::DeleteGraphHandle(graph); }
void TextHost::DrawGraphStretched(int x1, int y1, int x2, int y2, int graph) {
  ::DrawGraphStretched(x1, y1, x2, y2, graph, 1);
}
void TextHost::DrawGraphRotatedAboutPoint(int x, int y, double scaleX, double scaleY, double angle, int graph) {
  ::DrawGraphRotatedAboutPoint(x, y, 0, 0, scaleX, scaleY, angle, graph, 1, 0, 0);
}
void TextHost::SetDrawFilterMode(int mode) { ::SetDrawFilterMode(mode); }
uint32_t TextHost::GetColorCode(int red, int green, int blue) { return ::GetColorCode(red, green, blue); }

bool TextHost::ReadWholeFile(const std::string& path, std::string& content) {
  // A handle of 0 means the file could not be opened; content is then left as it was.
  const int handle = OpenFileHandle(path.c_str(), 0);
  if (handle == 0) return false;
  content.clear();
  // The size is asked by name, apart from the open handle.
  const int64_t size = GetFileSizeByName(path.c_str());
  if (size > 0) {
    content.resize(static_cast<size_t>(size));
    const int64_t got = ReadFileHandle(content.data(), size, handle);
    // A short read trims the content to the bytes read, and a failed read leaves it empty while
    // the call still answers true.
    content.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  // Closed on every path that opened it.
  HandleDelete(handle);
  return true;
}

std::vector<std::string> TextHost::FindFiles(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  // The wide find calls take UTF-16, so the UTF-8 pattern is converted first and each found name
  // converted back.
  const std::u16string widePattern = Utf8ToWide(pattern.c_str());
  HANDLE find = win::FindFirstFileW(widePattern.c_str(), &entry);
  // No match gives an empty list.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    // Every match is kept with no filtering, directories included.
    names.push_back(WideToUtf8(entry.cFileName));
  } while (win::FindNextFileW(find, &entry));
  win::FindClose(find);
  return names;
}

int32_t TextHost::SystemVariable(int32_t number) { return GetSystemVariable(number); }
int TextHost::BehaviorVersion() { return GameBehaviorVersion(); }
int TextHost::ScreenScale() { return ::ScreenScale; }
int TextHost::ScreenWidth() { return ::ScreenWidth; }
int TextHost::ScreenHeight() { return ::ScreenHeight; }
int TextHost::TileSize() { return ::TileSize; }
int TextHost::BasicSettingByte(int index) {
  // -1 is the answer when the basic info has no such byte.
  return GameBasicInfo.SettingByte(index, -1);
}
std::string TextHost::BasicFontName(int slot) {
  // Slot n reads the text FontName1 + n; a slot outside 0 to 3 reads nothing and gives "".
  return slot >= 0 && slot < 4 ? GameBasicInfo.SettingText(BasicInfoTexts::FontName1 + slot) : std::string();
}
std::vector<std::array<int32_t, 3>> TextHost::TextColourRows() {
  std::vector<std::array<int32_t, 3>> rows;
  // A missing type or one without rows answers -1 rows: no colours.
  const int32_t count = SystemDatabase.GetRowCount(12);
  for (int32_t row = 0; row < count; ++row) {
    std::array<int32_t, 3> rgb{};
    for (int item = 0; item < 3; ++item) {
      const int32_t* cell = SystemDatabase.GetIntCell(12, row, item);
      // A missing cell reads as 0, so a row stays in the list and the colour indices still match
      // the row numbers.
      rgb[static_cast<size_t>(item)] = cell ? *cell : 0;
    }
    // One entry per row, in row order: index k of the result is row k.
    rows.push_back(rgb);
  }
  return rows;
}
bool TextHost::SoftwareDrawing() { return TextSoftwareDrawing != 0; }
int TextHost::FrameTimeUnit() { return ::FrameTimeUnit; }
int TextHost::DefaultFilterMode() { return ::ScreenFilterSetting; }
int TextHost::ChoiceCount() { return MessageWindow().choiceCount; }
std::string TextHost::DataFolder() { return DataFolderFullPath; }
void TextHost::Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  ShowErrorMessage(line1, line2, line3);
}

void TextHost::SetSystemVariable(int32_t number, int32_t value) { ::SetSystemVariable(number, value); }

namespace {
// The system database's type of the window images; the windows read its cells quietly, since a game without the
// type has no window images.
constexpr int32_t kWindowImageType = 10;
}  // namespace

std::string TextHost::WindowImageName(int row) {
  return ReadDatabaseQuietly([row] { return GetDatabaseString(SystemDatabase, kWindowImageType, row, 0); });
}
int32_t TextHost::WindowImageCount(int row) {
  return ReadDatabaseQuietly([row] { return GetDatabaseInt(SystemDatabase, kWindowImageType, row, 1); });
}
int32_t TextHost::LoadWindowImage(const std::string& name, int across, int down, std::vector<int32_t>* cells) {
  // With `cells`, the library fills it as the header describes; the return value is the whole
  // graph either way.
  return ::LoadDividedGraphic(across, down, cells, false, name);
}
void TextHost::SelectDrawBlendMode(int mode, int param) { ::SelectDrawBlendMode(mode, param); }
void TextHost::DrawGraphRect(int x, int y, int sourceX, int sourceY, int width, int height, int graph) {
  ::DrawGraphRect(x, y, sourceX, sourceY, width, height, graph, 1, 0, 0);
}
int TextHost::DeriveGraphFromRect(int x, int y, int width, int height, int graph) {
  return ::DeriveGraphFromRect(x, y, width, height, graph);
}
void TextHost::PlaySystemSoundEffect(int row) { ::PlaySystemSoundEffect(row); }

namespace {
// The fallback host, alive for the whole program, so CurrentTextHost always has something to
// return.
TextHost defaultHost;
TextHost* installedHost = &defaultHost;
}  // namespace

TextHost& CurrentTextHost() { return *installedHost; }
// Only the pointer is kept: an installed host is not owned here and must outlive its installation,
// or be replaced first.
void InstallTextHost(TextHost* host) { installedHost = host ? host : &defaultHost; }
