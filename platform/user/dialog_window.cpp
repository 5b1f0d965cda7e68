// Modeless dialogs from the program's dialog templates: a top-level window (its own SDL window, owned by the
// window that asked for it) whose controls have handles but no windows of their own. The platform draws the
// dialog with gdi32's text on FreeType into an image and shows it in the SDL window; headless (the offscreen
// driver) the window and its image exist without a screen, and the controls' texts can be read back.
//
// The template is the one dialog resource the runtime has, number 103 (its debug log window), kept here as the
// resource section of a Windows program would keep it.
#include "platform/include/platform_modules.h"
#include "platform/include/win_gdi.h"
#include "platform/include/win_user.h"
#include "platform/kernel/utf_convert.h"
#include "platform/user/window_registry.h"

#include <algorithm>
#include <cstring>

using user::DialogControl;
using user::GetState;
using user::Window;

namespace {

// Dialog units of the template's font ("MS Shell Dlg" 8 pt at 96 DPI: average character 6 x 13 pixels).
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
// Dialog units are a quarter of the average character wide and an eighth of it high, and integer
// division rounds down. The template's 132 x 295 dialog comes to 132*6/4 = 198 by 295*13/8 = 479
// pixels.
int UnitsToPixelsX(int units) { return units * kBaseUnitX / 4; }
int UnitsToPixelsY(int units) { return units * kBaseUnitY / 8; }

// One control as the template lists it. CreateDialogParamA turns each into a DialogControl with a
// handle of its own and a rectangle in client pixels.
struct ControlTemplate {
  DialogControl::Kind kind;
  int id;
  const char* text;  // UTF-8
  int x, y, width, height;  // dialog units
  DWORD style;
};

// controlCount must equal the length of the array that controls points at, because
// CreateDialogParamA walks exactly that many entries.
struct DialogTemplate {
  int number;
  const char* title;
  int width, height;  // dialog units
  DWORD style;
  const ControlTemplate* controls;
  int controlCount;
};

// A read-only multi-line edit fills the top, a sunken static text sits below it and a push button
// sits to its right. Only the edit and the button carry WS_TABSTOP, so Tab moves between those
// two.
constexpr ControlTemplate kDebugLogControls[] = {
    {DialogControl::kEdit, 1001, "", 0, 0, 132, 270,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL |
         ES_AUTOVSCROLL},
    {DialogControl::kStatic, 1003, " F3:デバッグウィンドウ切換", 0, 273, 94, 17, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_SUNKEN},
    {DialogControl::kButton, 1005, "ログ保存", 94, 274, 37, 18, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

// Looked up by number. Entry 103 has the three controls above.
constexpr DialogTemplate kTemplates[] = {
    {103, "デバッグウィンドウ", 132, 295, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME,
     kDebugLogControls, 3},
};

// A value below 0x10000 is an integer identifier carried in the pointer, as with MAKEINTRESOURCE.
// A real string pointer lies above that and finds nothing, because every template is named by
// number.
const DialogTemplate* FindTemplate(LPCSTR name) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(name);
  if (value >= 0x10000) return nullptr;  // templates are named by number only
  for (const DialogTemplate& t : kTemplates) {
    if (t.number == static_cast<int>(value)) return &t;
  }
  return nullptr;
}

// The dialog's control of an id; null when it has none.
const DialogControl* FindControl(const Window& dialog, int id) {
  // Linear search in template order: the first control with the id wins, so a later duplicate id
  // is never found.
  for (const DialogControl& c : dialog.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// The control that the focus goes to after `from` with Tab (forward) or Shift+Tab.
HWND NextTabStop(Window& dialog, HWND from, bool forward) {
  const int count = static_cast<int>(dialog.controls.size());
  // at stays -1 when from is no control of the dialog, for example a null focus; forward then
  // tries index 0 first.
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (dialog.controls[i].handle == from) at = i;
  }
  // Tries every index at most once, so from itself comes up last and is returned only if it is a
  // tab stop.
  for (int step = 1; step <= count; ++step) {
    int i = forward ? at + step : at - step;
    // Wraps both ways. With three controls and at = 0, a backward step gives -1, and (-1 % 3 + 3)
    // % 3 = 2, the last control.
    i = ((i % count) + count) % count;
    if (dialog.controls[i].style & WS_TABSTOP) return dialog.controls[i].handle;
  }
  // No control is a tab stop, so the focus stays where it was.
  return from;
}

// Splits at each newline, drops one carriage return before it and converts each line to UTF-16. An
// empty text or a trailing newline still yields a final empty line, so the result always holds at
// least one line.
std::vector<std::u16string> EditLines(const std::string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(kernel::Utf8ToUtf16(line.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Clamps r to the image first, so a rectangle partly outside fills only its inside part and an
// empty or inverted one fills nothing.
void FillImage(std::vector<uint32_t>& image, int width, int height, const RECT& r, uint32_t colour) {
  for (int y = std::max<int>(0, r.top); y < std::min<int>(height, r.bottom); ++y) {
    for (int x = std::max<int>(0, r.left); x < std::min<int>(width, r.right); ++x) image[y * width + x] = colour;
  }
}

// One-pixel border. The bottom and right edges are drawn last, so bottomRight also takes the
// bottom-left and top-right corners; an edit's grey top-left against white bottom-right looks
// sunken.
void FrameImage(std::vector<uint32_t>& image, int width, int height, const RECT& r, uint32_t topLeft,
                uint32_t bottomRight) {
  FillImage(image, width, height, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
  FillImage(image, width, height, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
  FillImage(image, width, height, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  FillImage(image, width, height, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// The gdi32 side of one drawing of a dialog: a memory DC with the template's font selected, made once for all the
// dialog's controls.
struct TextDc {
  HDC dc = win::CreateCompatibleDC(nullptr);
  // A negative height asks gdi32 for a character height of 11 pixels rather than a cell height.
  HFONT font = win::CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"MS Shell Dlg");
  TextDc() {
    // If either object failed, nothing is selected, and DrawTextLines then draws nothing with this
    // DC.
    if (!dc || !font) return;
    win::SelectObject(dc, font);
    // Transparent mode lets text land on the fill already copied into the bitmap; COLORREF 0 is
    // black.
    win::SetBkMode(dc, TRANSPARENT);
    win::SetTextColor(dc, 0);
  }
  ~TextDc() {
    if (dc) win::DeleteDC(dc);
    if (font) win::DeleteObject(font);
  }
  // Not copyable: a copy would delete the same DC and font a second time.
  TextDc(const TextDc&) = delete;
  TextDc& operator=(const TextDc&) = delete;
};

// Text lines drawn with gdi32 into the image, clipped to `clip` (one DIB section the size of the clip).
void DrawTextLines(const TextDc& text, std::vector<uint32_t>& image, int width, const RECT& clip,
                   const std::vector<std::u16string>& lines, int firstLine, int offsetX, int offsetY, bool centre) {
  // Copies the clip's part of the image into a DIB section, lets gdi32 draw the lines on it, then
  // copies it back. Text therefore lands over whatever was filled before. The top byte is masked
  // off in both directions.
  const int w = clip.right - clip.left, h = clip.bottom - clip.top;
  if (w <= 0 || h <= 0 || !text.dc || !text.font) return;
  HDC dc = text.dc;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height makes the DIB top-down, so row y of pixels is row clip.top + y of the image.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = win::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap && bits) {
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; ++y) {
      // clip must lie inside the image: unlike FillImage, this copy does not clamp its indices.
      for (int x = 0; x < w; ++x) pixels[y * w + x] = image[(clip.top + y) * width + clip.left + x] & 0xFFFFFF;
    }
    HGDIOBJ previous = win::SelectObject(dc, bitmap);
    // Lines are one base unit, 13 pixels, apart.
    const int lineHeight = kBaseUnitY;
    for (size_t i = static_cast<size_t>(std::max(0, firstLine)); i < lines.size(); ++i) {
      const int y = offsetY + static_cast<int>(i - static_cast<size_t>(firstLine)) * lineHeight;
      // Lines starting below the clip are skipped. A line that starts inside but runs past the
      // bottom is cut by the bitmap's size.
      if (y >= h) break;
      int x = offsetX;
      if (centre) {
        SIZE size{};
        win::GetTextExtentPoint32W(dc, lines[i].c_str(), static_cast<int>(lines[i].size()), &size);
        // Centres each line on its own: a 40-pixel line in a 53-pixel clip starts at x = 6.
        x = (w - size.cx) / 2;
      }
      win::TextOutW(dc, x, y, lines[i].c_str(), static_cast<int>(lines[i].size()));
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) image[(clip.top + y) * width + clip.left + x] = pixels[y * w + x] & 0xFFFFFF;
    }
    // Deselects the bitmap before it is deleted below.
    win::SelectObject(dc, previous);
  }
  if (bitmap) win::DeleteObject(bitmap);
}

// Draws the whole dialog into its image and shows the image in its SDL window (when there is a screen).
void PaintDialog(HWND dialog) {
  // Everything below runs under the state's lock, including the gdi32 drawing and the SDL copy.
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* d = user::FindWindowRecord(dialog);
  // Only windows made by CreateDialogParamA carry a dialog procedure, so any other window is left
  // as it is.
  if (!d || !d->dialogProcedure) return;
  RECT c = user::ClientScreenRect(*d);
  // At least 1 x 1, so a collapsed client area still gives an image and a positive row width.
  const int width = std::max<int>(1, c.right - c.left), height = std::max<int>(1, c.bottom - c.top);
  // Starts in the dialog's face colour. Each control then paints over its own rectangle in
  // template order, so a later control covers an earlier one.
  std::vector<uint32_t> image(static_cast<size_t>(width) * height, 0xF0F0F0);
  const TextDc text;
  for (const DialogControl& control : d->controls) {
    const RECT& r = control.rect;
    switch (control.kind) {
      case DialogControl::kEdit: {
        FillImage(image, width, height, r, 0xFFFFFF);
        FrameImage(image, width, height, r, 0xA0A0A0, 0xFFFFFF);
        // Text sits 2 pixels inside the frame. firstColumn shifts it left by whole average
        // characters: firstColumn 3 starts it at x = 1 - 18 = -17.
        RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        DrawTextLines(text, image, width, inner, EditLines(control.text), control.firstLine,
                      1 - control.firstColumn * kBaseUnitX, 0, false);
        break;
      }
      case DialogControl::kStatic:
        FrameImage(image, width, height, r, 0xA0A0A0, 0xFFFFFF);
        DrawTextLines(text, image, width, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                      EditLines(control.text), 0, 1, 1, false);
        break;
      case DialogControl::kButton: {
        FillImage(image, width, height, r, 0xE1E1E1);
        // The focus mark is a single-colour frame on the focused button. Tab and clicks change
        // focusControl and then invalidate to move it.
        const bool focused = d->focusControl == control.handle;
        FrameImage(image, width, height, r, focused ? 0x0078D7 : 0xADADAD, focused ? 0x0078D7 : 0xADADAD);
        DrawTextLines(text, image, width, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                      EditLines(control.text), 0, 0, (r.bottom - r.top - kBaseUnitY) / 2, true);
        break;
      }
    }
  }
  // The image is stored even without a screen, so PlatformReadDialogPixel can read the latest
  // drawing headless.
  d->dialogImage = std::move(image);
  d->dialogImageWidth = width;
  // A dialog that is hidden or has no SDL window keeps only the stored image; it reaches a screen
  // only through a later call.
  if (!d->sdl || !(d->style & WS_VISIBLE)) return;
  SDL_Surface* surface = SDL_GetWindowSurface(d->sdl);
  if (!surface) return;
  // Copies only the overlap when the window surface and the image differ in size.
  const int w = std::min(width, surface->w), h = std::min(height, surface->h);
  if (SDL_LockSurface(surface) == 0) {
    // The image's row pitch is width * 4 bytes, one 32-bit pixel each, in the 0x00RRGGBB layout
    // that RGB888 names.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, d->dialogImage.data(), width * 4, surface->format->format,
                      surface->pixels, surface->pitch);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(d->sdl);
  }
}

// Marks everything dirty with a rectangle larger than any client area; BeginPaint cuts it down to
// the client size.
void Invalidate(Window& dialog) {
  dialog.invalid = true;
  dialog.invalidRect = RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
}

// The window procedure of every dialog: the dialog's own procedure first, then the dialog manager's part.
LRESULT DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The procedure is fetched under the lock and called after the lock is released.
  DLGPROC procedure = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    if (Window* d = user::FindWindowRecord(window)) procedure = d->dialogProcedure;
  }
  // A nonzero return from the dialog's procedure means it handled the message, so the dialog
  // manager's part below is skipped.
  if (procedure && procedure(window, message, wParam, lParam) != 0) return 0;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint clears the invalid mark before the whole dialog is redrawn, whatever the
      // invalid rectangle was.
      win::BeginPaint(window, &ps);
      PaintDialog(window);
      win::EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONUP: {
      // Client pixels, the same space as the control rectangles.
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      HWND pressed = nullptr;
      int id = 0;
      {
        std::lock_guard<std::recursive_mutex> g(GetState().lock);
        Window* d = user::FindWindowRecord(window);
        if (!d) return 0;
        for (const DialogControl& control : d->controls) {
          const RECT& r = control.rect;
          if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
          // A click moves the focus only to a tab stop. A click on the static text leaves the
          // focus where it was but still repaints.
          if (control.style & WS_TABSTOP) d->focusControl = control.handle;
          if (control.kind == DialogControl::kButton) {
            pressed = control.handle;
            id = control.id;
          }
          // Each control under the point is handled. If several overlap, the last button among
          // them is the one reported.
          Invalidate(*d);
        }
      }
      // WM_COMMAND is sent only after the lock is dropped. It carries the button's id with
      // BN_CLICKED, and the button's handle.
      if (pressed) win::SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(pressed));
      return 0;
    }
    case WM_CLOSE:
      return 0;  // a dialog closes only when its procedure destroys it
    default:
      return win::DefWindowProcW(window, message, wParam, lParam);
  }
}

// Registers the class once and reports true from then on. A failed registration makes
// CreateDialogParamA return null.
bool EnsureDialogClass() {
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    for (auto& c : GetState().classes) {
      if (c.name == user::kDialogClassName) return true;
    }
  }
  // All other class fields stay zero, so the class has no icon, cursor, background or extra bytes.
  WNDCLASSEXW c{};
  c.cbSize = sizeof(c);
  c.lpfnWndProc = DialogWindowProc;
  c.lpszClassName = user::kDialogClassName;
  return win::RegisterClassExW(&c) != 0;
}

// Control requests that a control answers itself; false when the handle is no control.
bool SendToControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  DialogControl* control = nullptr;
  // Found only for a handle that is a control of a live dialog. control then points into that
  // dialog's list while the lock is held.
  Window* d = user::FindDialogOfControl(window, &control);
  if (!d) return false;
  *result = 0;
  switch (message) {
    case WM_SETTEXT:
      // Stored byte for byte as a C string; a null lParam gives an empty text. The scroll position
      // goes back to the top-left.
      control->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      control->firstLine = control->firstColumn = 0;
      *result = 1;
      break;
    case WM_GETTEXT: {
      // A zero-sized or null buffer gets nothing and the result stays 0.
      if (wParam == 0 || !lParam) break;
      // Truncates by bytes and leaves room for the terminator, so a 5-byte buffer gets the first 4
      // bytes and a 0.
      const size_t n = std::min<size_t>(control->text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), control->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      *result = static_cast<LRESULT>(n);
      return true;
    }
    case WM_GETTEXTLENGTH:
      *result = static_cast<LRESULT>(control->text.size());
      return true;
    case WM_SETREDRAW:
      // Only the flag is recorded here. A WM_SETREDRAW that turns drawing on then repaints through
      // the check at the end.
      control->redraw = wParam != 0;
      break;
    case EM_LINESCROLL: {
      // A control other than an edit takes the scroll with result 0 and no repaint.
      if (control->kind != DialogControl::kEdit) return true;
      // Scrolls by whole columns and lines, kept inside the text: the last line can come to the top at most.
      const std::vector<std::u16string> lines = EditLines(control->text);
      size_t longest = 0;
      for (const auto& line : lines) longest = std::max(longest, line.size());
      // The low 32 bits of wParam are a signed column count. With a longest line of 10 and
      // firstColumn 8, a scroll of +5 clamps to 10.
      const long long column = std::clamp<long long>(control->firstColumn + static_cast<long long>(static_cast<int>(wParam)), 0,
                                                     static_cast<long long>(longest));
      // With 4 lines, firstLine 1 and lParam -3, the line clamps to 0; +10 clamps to 3. EditLines
      // returns at least one line, so the upper bound is at least 0.
      const long long line = std::clamp<long long>(control->firstLine + static_cast<long long>(lParam), 0,
                                                   static_cast<long long>(lines.size()) - 1);
      control->firstColumn = static_cast<int>(column);
      control->firstLine = static_cast<int>(line);
      *result = 1;
      break;
    }
    default:
      // Any other message is taken by the control with result 0, so SendMessageA never passes it
      // on to SendMessageW.
      return true;
  }
  // Repaints after a change only while redraw is on.
  if (control->redraw) Invalidate(*d);
  return true;
}

// A control's text or a window's title, in UTF-8; empty for a handle that is neither.
std::string WindowText(HWND window) {
  // A control's text comes back as stored. A window's UTF-16 title is converted to UTF-8.
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  DialogControl* control = nullptr;
  if (user::FindDialogOfControl(window, &control)) return control->text;
  if (Window* w = user::FindWindowRecord(window)) return kernel::Utf16ToUtf8(w->title.c_str());
  return std::string();
}

}  // namespace

namespace user {

// Searches the controls of every window for the handle and skips windows being destroyed, so their
// controls stop answering. Every caller in this document holds the state's lock around the search.
Window* FindDialogOfControl(HWND control, DialogControl** found) {
  if (!control) return nullptr;
  for (auto& w : GetState().windows) {
    if (w->destroying) continue;
    for (DialogControl& c : w->controls) {
      if (c.handle != control) continue;
      if (found) *found = &c;
      return w.get();
    }
  }
  return nullptr;
}

}  // namespace user

namespace win {

HWND CreateDialogParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param) {
  const DialogTemplate* t = FindTemplate(templateName);
  if (!t || !procedure || !EnsureDialogClass()) return nullptr;
  // Created hidden whatever the template says; showing the dialog is left to the caller.
  const DWORD style = t->style & ~WS_VISIBLE;
  RECT r{0, 0, UnitsToPixelsX(t->width), UnitsToPixelsY(t->height)};
  // Grows the client rectangle to the outer size for this style, so template 103 gets a 198 x 479
  // client area.
  AdjustWindowRectEx(&r, style, 0, 0);
  const std::u16string title = kernel::Utf8ToUtf16(t->title);
  // Created without an owner at the origin. The owner is set on the record below instead.
  HWND dialog = CreateWindowExW(0, user::kDialogClassName, title.c_str(), style, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  if (!dialog) return nullptr;
  HWND firstTabStop = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* d = user::FindWindowRecord(dialog);
    d->owner = owner;
    for (int i = 0; i < t->controlCount; ++i) {
      const ControlTemplate& ct = t->controls[i];
      DialogControl c;
      // Each control takes the next value of the state's handle counter, which then moves on by
      // 0x10, so no two controls share a handle.
      c.handle = reinterpret_cast<HWND>(GetState().nextHandle);
      GetState().nextHandle += 0x10;
      c.id = ct.id;
      c.kind = ct.kind;
      c.style = ct.style;
      // Both corners are converted separately, so the edit at 0,0 with size 132 x 270 becomes 0,0
      // to 198,438.
      c.rect = RECT{UnitsToPixelsX(ct.x), UnitsToPixelsY(ct.y), UnitsToPixelsX(ct.x + ct.width),
                    UnitsToPixelsY(ct.y + ct.height)};
      c.text = ct.text;
      if (!firstTabStop && (c.style & WS_TABSTOP)) firstTabStop = c.handle;
      d->controls.push_back(std::move(c));
    }
    // The focus starts on the first tab stop, here the edit. The same handle goes to
    // WM_INITDIALOG.
    d->focusControl = firstTabStop;
    d->dialogProcedure = procedure;
    // The owner is recorded only: SDL's nearest call (a modal window) would keep input from the game window,
    // which must go on running beside the modeless dialog.
  }
  // WM_INITDIALOG goes to the procedure directly, outside the lock and before the first paint, so
  // texts the procedure sets appear in the first image.
  procedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), param);
  PaintDialog(dialog);
  return dialog;
}

// Null when the handle is no window or the window has no control with that id.
HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* d = user::FindWindowRecord(dialog);
  const DialogControl* control = d ? FindControl(*d, id) : nullptr;
  return control ? control->handle : nullptr;
}

// Controls answer first. WM_SETTEXT on a window becomes a title change converted from UTF-8;
// everything else goes on unchanged to SendMessageW.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (SendToControl(window, message, wParam, lParam, &result)) return result;
  if (message == WM_SETTEXT) {
    const std::u16string text = kernel::Utf8ToUtf16(lParam ? reinterpret_cast<const char*>(lParam) : "");
    return SetWindowTextW(window, text.c_str());
  }
  return SendMessageW(window, message, wParam, lParam);
}

int GetWindowTextA(HWND window, char* text, int size) {
  if (!text || size <= 0) return 0;
  const std::string value = WindowText(window);
  // Cut at a whole character, as Windows never hands out half of one.
  size_t n = std::min<size_t>(value.size(), static_cast<size_t>(size - 1));
  while (n > 0 && n < value.size() && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  // With a 3-byte buffer and a text of 'a' followed by a two-byte character, n starts at 2.
  // value[2] is a continuation byte, so only 'a' is copied.
  std::memcpy(text, value.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

// Counts UTF-8 bytes, the unit that GetWindowTextA copies.
int GetWindowTextLengthA(HWND window) { return static_cast<int>(WindowText(window).size()); }

int GetScrollPos(HWND window, int bar) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  DialogControl* control = nullptr;
  // Only a control has a scroll position; any other handle reads 0. A firstColumn of 3 reads back
  // as 18.
  if (!user::FindDialogOfControl(window, &control)) return 0;
  // The horizontal position is in pixels of the average character, the vertical one in lines.
  return bar == SB_HORZ ? control->firstColumn * kBaseUnitX : control->firstLine;
}

// Returns the previous focus. For a control, this also moves the dialog's focus mark and raises
// the dialog's SDL window when it is visible.
HWND SetFocus(HWND window) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  HWND previous = GetState().focusWindow;
  DialogControl* control = nullptr;
  if (Window* d = user::FindDialogOfControl(window, &control)) {
    d->focusControl = window;
    Invalidate(*d);
    GetState().focusWindow = window;
    if (d->sdl && (d->style & WS_VISIBLE)) SDL_RaiseWindow(d->sdl);
    return previous;
  }
  Window* w = user::FindWindowRecord(window);
  // An unknown handle leaves the focus as it is and returns null.
  if (!w) return nullptr;
  GetState().focusWindow = window;
  if (w->sdl && (w->style & WS_VISIBLE)) SDL_RaiseWindow(w->sdl);
  return previous;
}

HWND GetFocus() {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  return GetState().focusWindow;
}

BOOL IsDialogMessageW(HWND dialog, MSG* message) {
  if (!message) return 0;
  HWND focusedButton = nullptr;
  int buttonId = 0;
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* d = user::FindWindowRecord(dialog);
    if (!d || !d->dialogProcedure) return 0;
    DialogControl* control = nullptr;
    // Only messages for the dialog or one of its own controls are taken; anything else is left for
    // the caller.
    const bool ours = message->hwnd == dialog || user::FindDialogOfControl(message->hwnd, &control) == d;
    if (!ours) return 0;
    if (message->message == WM_KEYDOWN && message->wParam == VK_TAB) {
      // The Shift state is read from SDL at handling time, not taken from the message.
      const bool back = (SDL_GetModState() & KMOD_SHIFT) != 0;
      d->focusControl = NextTabStop(*d, d->focusControl, !back);
      Invalidate(*d);
      return 1;
    }
    // Enter or Space presses a focused button. With the edit focused, they fall through to normal
    // dispatch.
    if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_SPACE)) {
      for (const DialogControl& c : d->controls) {
        if (c.handle == d->focusControl && c.kind == DialogControl::kButton) {
          focusedButton = c.handle;
          buttonId = c.id;
        }
      }
    }
  }
  if (focusedButton) {
    // Sent after the lock is released, the same way a mouse click on the button reports itself.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(focusedButton));
    return 1;
  }
  // Every other message of the dialog is dispatched here and reported as handled, so the caller
  // must not dispatch it again.
  TranslateMessage(message);
  DispatchMessageW(message);
  return 1;
}

}  // namespace win

// Posts a release at the control's centre, so the click goes through DialogWindowProc's hit test
// and focus change once it is dispatched. For the template's button, that point is 168,459.
BOOL PlatformClickDialogControl(HWND dialog, int id) {
  RECT r{};
  {
    std::lock_guard<std::recursive_mutex> g(GetState().lock);
    Window* d = user::FindWindowRecord(dialog);
    const DialogControl* control = d ? FindControl(*d, id) : nullptr;
    if (!control) return 0;
    r = control->rect;
  }
  user::Post(dialog, WM_LBUTTONUP, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  return 1;
}

// Reads the latest drawn image at client pixel x,y in 0x00RRGGBB form. The result is -1 when there
// is no image or the point lies outside it.
long long PlatformReadDialogPixel(HWND dialog, int x, int y) {
  std::lock_guard<std::recursive_mutex> g(GetState().lock);
  Window* d = user::FindWindowRecord(dialog);
  // Rows are checked through the index against the image size below.
  if (!d || d->dialogImageWidth <= 0 || x < 0 || y < 0 || x >= d->dialogImageWidth) return -1;
  const size_t at = static_cast<size_t>(y) * d->dialogImageWidth + x;
  if (at >= d->dialogImage.size()) return -1;
  return d->dialogImage[at];
}

PLATFORM_DEFINE_EXPORTS(User32DialogExports, PLATFORM_EXPORT_FN(CreateDialogParamA), PLATFORM_EXPORT_FN(GetDlgItem),
                        PLATFORM_EXPORT_FN(SendMessageA), PLATFORM_EXPORT_FN(GetWindowTextA),
                        PLATFORM_EXPORT_FN(GetWindowTextLengthA), PLATFORM_EXPORT_FN(GetScrollPos),
                        PLATFORM_EXPORT_FN(SetFocus), PLATFORM_EXPORT_FN(GetFocus));
