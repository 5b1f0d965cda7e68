// EnumFontFamiliesExW over fontconfig's font list: one entry per family and character set (with the script
// name that a Japanese Windows gives it), and a vertical "@" entry for families of the CJK sets. A face name
// that no family carries is looked up as an alias: the families that fontconfig's rules put before it are its
// targets, and the name is reported (under the targets' character sets) when one of them is installed.
#include "platform/gdi/gdi_objects.h"

#include "platform/include/platform_modules.h"
#include "platform/kernel/utf_convert.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace gdi;

struct CharSetEntry {
  BYTE charSet;
  const char* language;
  const char16_t* script;
  bool vertical;  // CJK families are also listed as "@" faces for vertical writing
};

const CharSetEntry kCharSets[] = {
    {ANSI_CHARSET, "en", u"欧文", false},
    {SHIFTJIS_CHARSET, "ja", u"日本語", true},
    {HANGUL_CHARSET, "ko", u"ハングル", true},
    {GB2312_CHARSET, "zh-cn", u"簡体中国語", true},
    {CHINESEBIG5_CHARSET, "zh-tw", u"繁体中国語", true},
};

struct Family {
  std::vector<std::string> names;   // the family's names (fontconfig lists localised names too)
  bool outline = false;
  std::vector<BYTE> charSets;
};

bool SameName(const std::string& a, const std::string& b) {
  return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a.c_str()),
                            reinterpret_cast<const FcChar8*>(b.c_str())) == 0;
}

std::vector<Family> ListFamilies(const std::string& onlyName) {
  EnsureFontSystem();
  FcPattern* pattern = FcPatternCreate();
  if (!onlyName.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(onlyName.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_OUTLINE, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::vector<Family> families;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* first = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &first) != FcResultMatch) continue;
    std::string key = reinterpret_cast<const char*>(first);
    auto it = std::find_if(families.begin(), families.end(), [&](const Family& f) { return f.names[0] == key; });
    if (it == families.end()) {
      families.push_back({});
      it = families.end() - 1;
      FcChar8* name = nullptr;
      for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
        it->names.push_back(reinterpret_cast<const char*>(name));
      }
    }
    FcBool outline = FcFalse;
    if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline) it->outline = true;
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch && langs) {
      for (const CharSetEntry& c : kCharSets) {
        if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(c.language)) == FcLangEqual &&
            std::find(it->charSets.begin(), it->charSets.end(), c.charSet) == it->charSets.end()) {
          it->charSets.push_back(c.charSet);
        }
      }
    }
  }
  if (set) FcFontSetDestroy(set);
  for (Family& f : families) {
    if (f.charSets.empty()) f.charSets.push_back(ANSI_CHARSET);
    std::sort(f.charSets.begin(), f.charSets.end());
  }
  return families;
}

// The families fontconfig's rules put before the name, in order.
std::vector<std::string> AliasTargets(const std::string& name) {
  EnsureFontSystem();
  std::vector<std::string> targets;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcChar8* family = nullptr;
  for (int n = 0; FcPatternGetString(pattern, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
    std::string f = reinterpret_cast<const char*>(family);
    if (SameName(f, name)) break;
    targets.push_back(f);
  }
  FcPatternDestroy(pattern);
  return targets;
}

void CopyName(const std::u16string& name, WCHAR* out, size_t capacity) {
  size_t n = std::min(name.size(), capacity - 1);
  // Never end on the first half of a surrogate pair.
  if (n > 0 && n < name.size() && name[n - 1] >= 0xD800 && name[n - 1] < 0xDC00) --n;
  std::memcpy(out, name.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Reports one entry; false when the callback stops the enumeration.
bool Report(const std::u16string& name, const Family& family, BYTE charSet, const char16_t* script,
            FONTENUMPROCW callback, LPARAM data, int* last) {
  ENUMLOGFONTEXW e{};
  e.elfLogFont.lfHeight = 16;
  e.elfLogFont.lfWeight = FW_NORMAL;
  e.elfLogFont.lfCharSet = charSet;
  e.elfLogFont.lfQuality = family.outline ? 1 : 0;
  CopyName(name, e.elfLogFont.lfFaceName, LF_FACESIZE);
  CopyName(name, e.elfFullName, LF_FULLFACESIZE);
  CopyName(u"Regular", e.elfStyle, LF_FACESIZE);
  CopyName(script, e.elfScript, LF_FACESIZE);
  NEWTEXTMETRICEXW metrics{};
  metrics.ntmTm.tmHeight = 16;
  metrics.ntmTm.tmWeight = FW_NORMAL;
  metrics.ntmTm.tmCharSet = charSet;
  *last = callback(&e.elfLogFont, &metrics.ntmTm, family.outline ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
  return *last != 0;
}

bool ReportFamily(const std::u16string& name, const Family& family, int wantedCharSet, FONTENUMPROCW callback,
                  LPARAM data, int* last) {
  for (const CharSetEntry& c : kCharSets) {
    if (std::find(family.charSets.begin(), family.charSets.end(), c.charSet) == family.charSets.end()) continue;
    if (wantedCharSet != DEFAULT_CHARSET && wantedCharSet != c.charSet) continue;
    if (!Report(name, family, c.charSet, c.script, callback, data, last)) return false;
    if (c.vertical && !Report(u"@" + name, family, c.charSet, c.script, callback, data, last)) return false;
  }
  return true;
}

}  // namespace

namespace win {

int EnumFontFamiliesExW(HDC, LOGFONTW* font, FONTENUMPROCW callback, LPARAM data, DWORD) {
  if (!font || !callback) return 0;
  const WCHAR* face = font->lfFaceName;
  std::string wanted = kernel::Utf16ToUtf8(face, std::find(face, face + LF_FACESIZE, u'\0') - face);
  bool vertical = !wanted.empty() && wanted[0] == '@';
  std::string plain = vertical ? wanted.substr(1) : wanted;
  int last = 1;
  if (plain.empty()) {
    for (const Family& f : ListFamilies("")) {
      if (!ReportFamily(kernel::Utf8ToUtf16(f.names[0].c_str()), f, font->lfCharSet, callback, data, &last)) break;
    }
    return last;
  }
  // A named face: every family that carries the name, else the installed targets of an alias.
  std::vector<Family> families = ListFamilies(plain);
  std::u16string name = kernel::Utf8ToUtf16(plain.c_str());
  if (families.empty()) {
    for (const std::string& target : AliasTargets(plain)) {
      families = ListFamilies(target);
      if (!families.empty()) break;
    }
  } else {
    for (const std::string& n : families[0].names) {
      if (SameName(n, plain)) name = kernel::Utf8ToUtf16(n.c_str());
    }
  }
  for (const Family& f : families) {
    for (const CharSetEntry& c : kCharSets) {
      if (std::find(f.charSets.begin(), f.charSets.end(), c.charSet) == f.charSets.end()) continue;
      if (font->lfCharSet != DEFAULT_CHARSET && font->lfCharSet != c.charSet) continue;
      if (vertical && !c.vertical) continue;
      if (!Report(vertical ? u"@" + name : name, f, c.charSet, c.script, callback, data, &last)) return last;
    }
  }
  return last;
}

}  // namespace win

PLATFORM_DEFINE_EXPORTS(Gdi32EnumExports, PLATFORM_EXPORT_FN(EnumFontFamiliesExW));
