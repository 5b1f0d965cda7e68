// Message boxes: a window of our own when a display is there, drawn with gdi32's text on FreeType and fontconfig
// (as every other text of the program), so that Japanese reads whatever fonts the X server has; answered with the
// keyboard (Return or Space presses the focused button, Escape cancels, the arrows and Tab move the focus) or the
// mouse. It runs its own loop, so it works before and after the library's window exists. Without a display,
// caption and text go to standard error and the answer is the box's first button.
#include "platform/include/win_message_box.h"

#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct ButtonSet {
  int count;
  int ids[3];
  const char16_t* texts[3];
};

ButtonSet ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {2, {IDOK, IDCANCEL, 0}, {u"OK", u"Cancel", nullptr}};
    case MB_YESNOCANCEL: return {3, {IDYES, IDNO, IDCANCEL}, {u"Yes", u"No", u"Cancel"}};
    case MB_YESNO: return {2, {IDYES, IDNO, 0}, {u"Yes", u"No", nullptr}};
    case MB_RETRYCANCEL: return {2, {IDRETRY, IDCANCEL, 0}, {u"Retry", u"Cancel", nullptr}};
    default: return {1, {IDOK, 0, 0}, {u"OK", nullptr, nullptr}};
  }
}

// What Escape and the window's close button answer: Cancel where the box has it, OK for a box of OK alone, and
// nothing for Yes/No, which must be answered.
int CancelAnswer(const ButtonSet& set) {
  for (int i = 0; i < set.count; ++i) {
    if (set.ids[i] == IDCANCEL) return IDCANCEL;
  }
  return set.count == 1 ? set.ids[0] : 0;
}

// The box's measures in pixels.
constexpr int kFontPixels = 16;
constexpr int kLineHeight = 20;
constexpr int kMargin = 16;
constexpr int kMaxTextWidth = 720;
constexpr int kMinWidth = 280;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
constexpr int kButtonBand = kButtonHeight + 2 * 10;
constexpr uint32_t kTextBackground = 0xFFFFFF;
constexpr uint32_t kBandBackground = 0xF0F0F0;
constexpr uint32_t kButtonFace = 0xE1E1E1;
constexpr uint32_t kButtonFrame = 0xADADAD;
constexpr uint32_t kFocusFrame = 0x0078D7;

// gdi32's side of one drawing: a memory DC with a font that fontconfig picks for Japanese text.
struct BoxDc {
  HDC dc = win::CreateCompatibleDC(nullptr);
  HFONT font = win::CreateFontW(-kFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, u"Meiryo");
  BoxDc() {
    if (!dc || !font) return;
    win::SelectObject(dc, font);
    win::SetBkMode(dc, TRANSPARENT);
    win::SetTextColor(dc, 0);
  }
  ~BoxDc() {
    if (dc) win::DeleteDC(dc);
    if (font) win::DeleteObject(font);
  }
  BoxDc(const BoxDc&) = delete;
  BoxDc& operator=(const BoxDc&) = delete;
  int Width(const std::u16string& text) const {
    SIZE size{};
    if (!dc || !font || text.empty()) return 0;
    win::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
};

// The text's lines: split at line ends (CR LF, LF or a lone CR), each cut where it would pass the widest line.
std::vector<std::u16string> TextLines(const BoxDc& dc, const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  auto finish = [&] {
    while (dc.Width(line) > kMaxTextWidth && line.size() > 1) {
      size_t fit = 1;
      while (fit < line.size() && dc.Width(line.substr(0, fit + 1)) <= kMaxTextWidth) ++fit;
      // A surrogate pair stays whole.
      if (fit < line.size() && line[fit] >= 0xDC00 && line[fit] < 0xE000 && fit > 1) --fit;
      lines.push_back(line.substr(0, fit));
      line.erase(0, fit);
    }
    lines.push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      finish();
    } else {
      line += c;
    }
  }
  finish();
  return lines;
}

struct BoxPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  std::vector<RECT> buttons;     // in the order of the box's button set
};

void Fill(BoxPicture& p, const RECT& r, uint32_t colour) {
  for (int y = std::max<int>(0, r.top); y < std::min<int>(p.height, r.bottom); ++y) {
    for (int x = std::max<int>(0, r.left); x < std::min<int>(p.width, r.right); ++x) {
      p.pixels[static_cast<size_t>(y) * p.width + x] = colour;
    }
  }
}

void Frame(BoxPicture& p, const RECT& r, uint32_t colour, int thickness) {
  Fill(p, RECT{r.left, r.top, r.right, r.top + thickness}, colour);
  Fill(p, RECT{r.left, r.bottom - thickness, r.right, r.bottom}, colour);
  Fill(p, RECT{r.left, r.top, r.left + thickness, r.bottom}, colour);
  Fill(p, RECT{r.right - thickness, r.top, r.right, r.bottom}, colour);
}

// Draws black text lines into the picture through a DIB section of the whole picture.
void DrawLines(const BoxDc& dc, BoxPicture& p, const std::vector<std::pair<POINT, std::u16string>>& lines) {
  if (!dc.dc || !dc.font) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = win::CreateDIBSection(dc.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    auto* pixels = static_cast<uint32_t*>(bits);
    std::copy(p.pixels.begin(), p.pixels.end(), pixels);
    HGDIOBJ previous = win::SelectObject(dc.dc, bitmap);
    for (const auto& [at, text] : lines) {
      win::TextOutW(dc.dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
    }
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = pixels[i] & 0xFFFFFF;
    win::SelectObject(dc.dc, previous);
  }
  if (bitmap) win::DeleteObject(bitmap);
}

BoxPicture DrawBox(const std::u16string& text, UINT type, int focused) {
  const BoxDc dc;
  const ButtonSet set = ButtonsOf(type);
  const std::vector<std::u16string> lines = TextLines(dc, text);
  int textWidth = 0;
  for (const std::u16string& line : lines) textWidth = std::max(textWidth, dc.Width(line));
  const int buttonsWidth = set.count * kButtonWidth + (set.count - 1) * kButtonGap;
  BoxPicture p;
  p.width = std::max({kMinWidth, textWidth + 2 * kMargin, buttonsWidth + 2 * kMargin});
  const int textBottom = 2 * kMargin + static_cast<int>(lines.size()) * kLineHeight;
  p.height = textBottom + kButtonBand;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, kTextBackground);
  Fill(p, RECT{0, textBottom, p.width, p.height}, kBandBackground);
  std::vector<std::pair<POINT, std::u16string>> drawn;
  for (size_t i = 0; i < lines.size(); ++i) {
    drawn.push_back({POINT{kMargin, kMargin + static_cast<int>(i) * kLineHeight + (kLineHeight - kFontPixels) / 2},
                     lines[i]});
  }
  int x = p.width - kMargin - buttonsWidth;
  const int y = textBottom + (kButtonBand - kButtonHeight) / 2;
  for (int i = 0; i < set.count; ++i) {
    const RECT r{x, y, x + kButtonWidth, y + kButtonHeight};
    p.buttons.push_back(r);
    Fill(p, r, kButtonFace);
    Frame(p, r, i == focused ? kFocusFrame : kButtonFrame, i == focused ? 2 : 1);
    const std::u16string label = set.texts[i];
    drawn.push_back({POINT{r.left + (kButtonWidth - dc.Width(label)) / 2, r.top + (kButtonHeight - kFontPixels) / 2},
                     label});
    x += kButtonWidth + kButtonGap;
  }
  DrawLines(dc, p, drawn);
  return p;
}

void Show(SDL_Window* window, const BoxPicture& p) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  const int w = std::min(p.width, surface->w), h = std::min(p.height, surface->h);
  if (SDL_LockSurface(surface) != 0) return;
  SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, p.pixels.data(), p.width * 4, surface->format->format,
                    surface->pixels, surface->pitch);
  SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window);
}

// Whether an event belongs to the box: its own window's, or a keyboard or mouse event with no window (one put in
// the queue by a program), which the modal box takes as the one window that may have the input.
bool ForTheBox(uint32_t eventWindow, uint32_t boxWindow) { return eventWindow == boxWindow || eventWindow == 0; }

int ButtonAt(const BoxPicture& p, int x, int y) {
  for (size_t i = 0; i < p.buttons.size(); ++i) {
    const RECT& r = p.buttons[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(i);
  }
  return -1;
}

// The box as a window until it is answered; 0 when no window could be made.
int RunBoxWindow(const std::u16string& text, const std::u16string& caption, UINT type) {
  if (!user::EnsureVideo()) return 0;
  const ButtonSet set = ButtonsOf(type);
  int focused = 0;
  BoxPicture picture = DrawBox(text, type, focused);
  const std::string title = kernel::Utf16ToUtf8(caption.c_str());
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, picture.width,
                                        picture.height, SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
  if (!window) return 0;
  user::SetX11WindowName(window, title);
  const uint32_t id = SDL_GetWindowID(window);
  SDL_RaiseWindow(window);
  Show(window, picture);
  // The other windows' own events (focus, size, close) wait until the box is answered; their input is the box's.
  std::vector<SDL_Event> keptForOthers;
  bool quitSeen = false;
  int answer = 0;
  int pressedButton = -1;
  auto refocus = [&](int index) {
    focused = (index + set.count) % set.count;
    picture = DrawBox(text, type, focused);
    Show(window, picture);
  };
  while (answer == 0) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    switch (e.type) {
      case SDL_QUIT:
        // Ctrl+C or kill while the box is up: the box is closed as by its close button, and the program then ends.
        quitSeen = true;
        answer = CancelAnswer(set) != 0 ? CancelAnswer(set) : set.ids[0];
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) {
          keptForOthers.push_back(e);
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          answer = CancelAnswer(set);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Show(window, picture);
        }
        break;
      case SDL_KEYDOWN:
        if (!ForTheBox(e.key.windowID, id)) break;
        switch (e.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
          case SDLK_SPACE: answer = set.ids[focused]; break;
          case SDLK_ESCAPE: answer = CancelAnswer(set); break;
          case SDLK_LEFT:
          case SDLK_UP: refocus(focused - 1); break;
          case SDLK_RIGHT:
          case SDLK_DOWN: refocus(focused + 1); break;
          case SDLK_TAB: refocus(focused + ((e.key.keysym.mod & KMOD_SHIFT) ? -1 : 1)); break;
          default: break;
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (ForTheBox(e.button.windowID, id) && e.button.button == SDL_BUTTON_LEFT) {
          pressedButton = ButtonAt(picture, e.button.x, e.button.y);
          if (pressedButton >= 0) refocus(pressedButton);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        // A button answers when the press and the release are both on it.
        if (ForTheBox(e.button.windowID, id) && e.button.button == SDL_BUTTON_LEFT) {
          if (pressedButton >= 0 && ButtonAt(picture, e.button.x, e.button.y) == pressedButton) {
            answer = set.ids[pressedButton];
          }
          pressedButton = -1;
        }
        break;
      default:
        break;
    }
  }
  SDL_DestroyWindow(window);
  for (SDL_Event& e : keptForOthers) SDL_PushEvent(&e);
  if (quitSeen) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  return answer;
}

}  // namespace

namespace win {

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  const std::u16string wideText = text ? std::u16string(text) : std::u16string();
  const std::u16string wideCaption = caption ? std::u16string(caption) : std::u16string();
  // Headless, nobody can press a button.
  if (user::DesktopSessionPresent()) {
    if (int answer = RunBoxWindow(wideText, wideCaption, type); answer != 0) return answer;
  }
  std::fprintf(stderr, "[%s] %s\n", kernel::Utf16ToUtf8(wideCaption.c_str()).c_str(),
               kernel::Utf16ToUtf8(wideText.c_str()).c_str());
  std::fflush(stderr);
  return ButtonsOf(type).ids[0];
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::u16string wideText = kernel::Utf8ToUtf16(text ? text : "");
  const std::u16string wideCaption = kernel::Utf8ToUtf16(caption ? caption : "");
  return MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

}  // namespace win

int PlatformDrawMessageBox(LPCWSTR text, UINT type, int focusedButton, std::vector<uint32_t>* pixels, int* width,
                           int* height, std::vector<RECT>* buttons) {
  const BoxPicture p = DrawBox(text ? std::u16string(text) : std::u16string(), type, focusedButton);
  if (pixels) *pixels = p.pixels;
  if (width) *width = p.width;
  if (height) *height = p.height;
  if (buttons) *buttons = p.buttons;
  return p.width > 0 ? 0 : -1;
}

int PlatformRunMessageBoxWindow(LPCWSTR text, LPCWSTR caption, UINT type) {
  return RunBoxWindow(text ? std::u16string(text) : std::u16string(),
                      caption ? std::u16string(caption) : std::u16string(), type);
}

PLATFORM_DEFINE_EXPORTS(User32MessageBoxExports, PLATFORM_EXPORT_FN(MessageBoxW), PLATFORM_EXPORT_FN(MessageBoxA));
