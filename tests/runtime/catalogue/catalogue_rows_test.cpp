// The compiled rows: their count, their keys, their answers in both languages and the format rule.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/catalogue/catalogue_rows.h"
#include "runtime/catalogue/message_catalogue.h"
#include "print_conversions.h"

namespace {

constexpr const char* kMiss = "<ERROR STRING>";
constexpr size_t kListedRows = 709;

class CatalogueRows : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = MessageLanguage; }
  void TearDown() override { MessageLanguage = saved_; }

 private:
  int saved_ = 1;
};

std::vector<MessageCatalogueRow> Rows() {
  return std::vector<MessageCatalogueRow>(kMessageCatalogueRows, kMessageCatalogueRows + kMessageCatalogueRowCount);
}

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = count == 1 ? lead : lead & (0x7F >> count);
    for (size_t k = 1; k < count; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += count;
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

TEST_F(CatalogueRows, HoldEveryListedRowAndEachKeyOnce) {
  size_t listed = 0;
  std::set<std::string> keys;
  for (const MessageCatalogueRow& row : Rows()) {
    if (row.listed) ++listed;
    EXPECT_TRUE(keys.insert(row.key).second) << "twice: " << row.key;
    EXPECT_NE(std::string(row.english), "") << row.key;
  }
  EXPECT_EQ(listed, kListedRows);
  // Our rows beyond the list: the corrupted-file message for a file that was not renamed, and the database
  // command's reports of a wrong database choice and of a refused row copy.
  EXPECT_EQ(kMessageCatalogueRowCount, kListedRows + 3);
}

// Every row answers in both languages through both lookups: Japanese with its key, English with its text.
TEST_F(CatalogueRows, EveryRowAnswersInBothLanguages) {
  for (int language : {1, 0}) {
    MessageLanguage = language;
    for (const MessageCatalogueRow& row : Rows()) {
      const std::string expected = language == 0 ? row.key : row.english;
      ASSERT_STREQ(LocalizeText(row.key), expected.c_str()) << language;
      ASSERT_EQ(std::u16string(LocalizeTextW(Utf16(row.key).c_str())), Utf16(expected)) << language << row.key;
    }
  }
}

// Callers pass a looked-up text the arguments its key names: the English text may read those arguments, in
// order and kind, or a leading part of them, and nothing else.
TEST_F(CatalogueRows, EnglishTextsKeepTheirKeysConversions) {
  size_t formats = 0;
  for (const MessageCatalogueRow& row : Rows()) {
    const std::vector<std::string> key = PrintConversions(row.key);
    const std::vector<std::string> english = PrintConversions(row.english);
    if (!key.empty()) ++formats;
    ASSERT_LE(english.size(), key.size()) << row.key << " -> " << row.english;
    for (size_t i = 0; i < english.size(); ++i) {
      EXPECT_EQ(english[i], key[i]) << "conversion " << i << " of " << row.key << " -> " << row.english;
    }
  }
  EXPECT_GT(formats, 150u);  // the rule was checked on real formats, not on a table of plain texts
}

TEST(PrintConversions, AreReadAsThePrintEngineReadsThem) {
  struct Case {
    const char* format;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {"FPS[%d=%I64d.%I64dms<%s>]", {"int", "int64", "int64", "string"}},
      {"BGM[%] 100%% %]", {}},             // "%]" is dropped, no conversion
      {"%.2i:%5d %-*d %.2f", {"int", "int", "int", "int", "double"}},
      {"%lld %hd %ls %S %p %Z", {"int64", "int", "wide string", "wide string", "pointer"}},
      {"pictures% d, [% s]", {"int", "string"}},
      {"%", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintConversions(c.format), c.kinds) << c.format;
}

TEST_F(CatalogueRows, AnswerTheListsCases) {
  struct Case {
    const char* key;
    const char* english;
  };
  const Case cases[] = {
      {"左Shift", "Left Shift"},
      {"←", "←"},
      {"ボタン10", "Button 10"},
      {"New", "New"},
      {"Move", "Move"},
      {"Delete", "Delete"},
      {"Effect", "Effect"},
      {"D", "D"},
      {"Delay Reset", "Reset Delay"},
      {"Meiryo", "MS Gothic"},
      {"圧縮に失敗しました", "圧縮に失敗しました"},
      {"□ ", "|"},
      {"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)",
       "DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (タイプ名を%dに)"},
      {"DB読込 ERROR7：変数を格納すべき場所に文字列を代入しようとしました (データ名を%dに)",
       "DB Read ERROR7: Attempted to substitute string in variable storage (data name to %d)"},
      {"<TITLE><TITLE_PLUS> \u3000\u3000\u3000\u3000 F4:画面変更 / F8:情報変更",
       "<TITLE><TITLE_PLUS>          F4:Change Display / F8:Change Info"},
  };
  for (int language : {0, 1}) {
    MessageLanguage = language;
    for (const Case& c : cases) EXPECT_STREQ(LocalizeText(c.key), language == 0 ? c.key : c.english) << c.key;
  }
  MessageLanguage = 1;
  EXPECT_STREQ(LocalizeText("新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n"
                            "読み込めないためセーブファイル名を変更します。"),
               "Attempted to load save data made by a newer program.\n"
               "It cannot be read, so the save file is renamed.");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The settings-file template is one format of fourteen settings; English differs only in the SEandBGM comment.
TEST_F(CatalogueRows, GameIniTemplateDiffersOnlyInTheSoundComment) {
  const char* key =
      "Start=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ 2:BGMのみ 3:SE+BGMあり\n"
      "FrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\nDisplay_Number=%d\n"
      "Old_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\nSelectedText_to_ClipBoard_F2=%d\n";
  MessageLanguage = 1;
  const std::vector<std::string> japanese = Lines(key);
  const std::vector<std::string> english = Lines(LocalizeText(key));
  ASSERT_EQ(english.size(), japanese.size());
  EXPECT_EQ(japanese.size(), 15u);  // fourteen lines and the empty rest after the last line feed
  for (size_t i = 0; i < japanese.size(); ++i) {
    if (japanese[i].rfind("SEandBGM=%d  # ", 0) == 0) {
      EXPECT_EQ(english[i], "SEandBGM=%d  # 0:No Sound 1:Only SE 2:Only BGM 3:SE+BGM ON");
    } else {
      EXPECT_EQ(english[i], japanese[i]) << i;
    }
  }
  EXPECT_EQ(PrintConversions(key).size(), 14u);
}

}  // namespace
