/*
 * Moves folder contents, writes CR LF text files and moves Unicode text to and from the clipboard
 * through the platform's Win32 wrappers, converting between the runtime's UTF-8 and UTF-16 with
 * the ring-buffer functions of text_encoding. MoveFolderContents makes both names end in a
 * separator, compares them through FolderKey, then walks the source with FindFirstFileA and
 * recurses into each subfolder. A failed write is reported in a message box with a looked-up,
 * formatted text before the false result.
 */
#include "runtime/services/file_helpers.h"

#include "platform/include/win_clipboard.h"
#include "platform/include/win_file.h"
#include "platform/include/win_folder.h"
#include "platform/include/win_message_box.h"
#include "runtime/catalogue/message_catalogue.h"
#include "runtime/services/text_encoding.h"
#include "runtime/services/text_helpers.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool EndsInSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

// The name compared as Windows compares folder names: separators alike, letter case ignored.
std::string FolderKey(const std::string& s) {
  std::string key;
  for (char c : s) {
    char k = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Runs of separators fold into one, so "C:\Game\\Save\" and "c:/game/save/" give the same key
    // "c:/game/save/".
    if (k == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(k);
  }
  return key;
}

}  // namespace

bool MoveFolderContents(const std::string& sourceName, const std::string& destinationName) {
  if (sourceName.empty() || destinationName.empty()) return false;
  // Both names end in a separator so that appending "*" or an entry name forms a path, and so that
  // the prefix test below compares whole components: "c:/a/" is no prefix of "c:/ab/".
  std::string source = EndsInSeparator(sourceName) ? sourceName : sourceName + "\\";
  std::string destination = EndsInSeparator(destinationName) ? destinationName : destinationName + "\\";
  if (!win::PathIsDirectoryW(Utf8ToWide(source.c_str()))) return false;
  std::string sourceKey = FolderKey(source);
  std::string destinationKey = FolderKey(destination);
  if (sourceKey == destinationKey) return false;
  // A destination inside the source would be walked into while it fills, without end.
  if (destinationKey.compare(0, sourceKey.size(), sourceKey) == 0) return false;
  // The result is ignored: an existing destination folder is fine, and a folder that cannot be
  // made shows up when the first copy into it fails.
  win::CreateDirectoryA(destination.c_str(), nullptr);
  WIN32_FIND_DATAA entry;
  HANDLE find = win::FindFirstFileA((source + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return true;  // nothing inside
  bool ok = true;
  do {
    std::string name = entry.cFileName;
    // This skips ".", ".." and every other name starting with a dot; `continue` in a do-while
    // still reaches FindNextFileA.
    if (name.empty() || name[0] == '.') continue;
    std::string from = source + name;
    std::string to = destination + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A failing subfolder stops the whole walk, and entries already moved stay moved.
      if (!MoveFolderContents(from, to)) {
        ok = false;
        break;
      }
      win::RemoveDirectoryA(from.c_str());
    } else {
      // FALSE_VALUE as the fail-if-exists flag lets the copy overwrite a same-named file; the
      // source file is deleted only after a successful copy.
      if (!win::CopyFileA(from.c_str(), to.c_str(), FALSE_VALUE)) {
        ok = false;
        break;
      }
      win::DeleteFileA(from.c_str());
    }
  } while (win::FindNextFileA(find, &entry));
  win::FindClose(find);
  return ok;
}

bool WriteTextFile(const std::string& text, const std::string& path) {
  HANDLE file = win::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::string message =
        FormatText(LocalizeText("%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"), path.c_str());
    std::u16string wideMessage = Utf8ToWide(message.c_str());
    std::u16string caption = Utf8ToWide(LocalizeText("書き込みエラー"));
    win::MessageBoxW(nullptr, wideMessage.c_str(), caption.c_str(), MB_OK);
    return false;
  }
  // Text mode as on Windows: every line feed goes out as CR LF.
  std::string out;
  // strlen stops at the first 0 byte, so a text with an embedded 0 is written only up to it.
  size_t length = std::strlen(text.c_str());
  // The extra sixteenth is a guess at the number of line feeds; more of them only make the string
  // grow.
  out.reserve(length + length / 16);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') out.push_back('\r');
    out.push_back(text[i]);
  }
  bool ok = true;
  size_t done = 0;
  while (done < out.size()) {
    DWORD written = 0;
    // WriteFile takes a DWORD count, so the text goes out in pieces of at most 1 GiB; a zero
    // `written` ends the loop instead of repeating the same call forever.
    DWORD chunk = static_cast<DWORD>(out.size() - done > 0x40000000u ? 0x40000000u : out.size() - done);
    if (!win::WriteFile(file, out.data() + done, chunk, &written, nullptr) || written == 0) {
      ok = false;
      break;
    }
    done += written;
  }
  // An empty text writes nothing and still returns true, with the file created or emptied.
  win::CloseHandle(file);
  return ok;
}

bool CopyTextToClipboard(const std::string& text) {
  if (text.empty() || !win::OpenClipboard(nullptr)) return false;
  std::u16string wide = Utf8ToWide(text.c_str());
  // Each UTF-8 byte gives at most one UTF-16 unit, so size * 4 + 4 bytes always exceeds the (units
  // + 1) * 2 that memcpy copies; for example, 3 bytes give 16 bytes of room for at most 8.
  HGLOBAL block = win::GlobalAlloc(GMEM_MOVEABLE, text.size() * 4 + 4);
  if (!block) {
    win::CloseClipboard();
    return false;
  }
  auto* memory = static_cast<char16_t*>(win::GlobalLock(block));
  std::memcpy(memory, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  win::GlobalUnlock(block);
  win::EmptyClipboard();
  win::SetClipboardData(CF_UNICODETEXT, block);
  win::CloseClipboard();
  return true;
}

std::string ReadClipboardUnicodeText() {
  // The format is checked first, so a clipboard without Unicode text is never opened.
  if (!win::IsClipboardFormatAvailable(CF_UNICODETEXT) || !win::OpenClipboard(nullptr)) return std::string();
  std::string text;
  if (HANDLE block = win::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* memory = static_cast<const char16_t*>(win::GlobalLock(block))) {
      // The block's size bounds the text: a block without its terminator is read to its end, never past it.
      const size_t units = win::GlobalSize(block) / sizeof(char16_t);
      size_t length = 0;
      while (length < units && memory[length] != 0) ++length;
      text = WideToUtf8(std::u16string(memory, length).c_str());
      win::GlobalUnlock(block);
    }
  }
  win::CloseClipboard();
  return text;
}
