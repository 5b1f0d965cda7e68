#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/catalogue/message_catalogue.h"

namespace {

constexpr const char* kMiss = "<ERROR STRING>";

class MessageCatalogue : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = MessageLanguage; }
  void TearDown() override { MessageLanguage = saved_; }

 private:
  int saved_ = 1;
};

TEST_F(MessageCatalogue, AnswersInTheMessageLanguage) {
  struct Case {
    int language;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {1, "読み込みエラー", "Read Error"},
      {0, "読み込みエラー", "読み込みエラー"},
      {1, "エラー", "Error"},  // a switch back to English refills the table
      {2, "エラー", "Error"},  // a stray language byte of Game.dat reads as English
      {-1, "エラー", "Error"},
      {0, "エラー", "エラー"},
  };
  for (const Case& c : cases) {
    MessageLanguage = c.language;
    EXPECT_STREQ(LocalizeText(c.key), c.expected) << c.language << " " << c.key;
  }
}

TEST_F(MessageCatalogue, KeysAreComparedExactly) {
  MessageLanguage = 0;
  for (const char* key : {"エラー ", "エラー\n", "ｴﾗｰ", "", "Error"}) EXPECT_STREQ(LocalizeText(key), kMiss) << key;
  EXPECT_STREQ(LocalizeText(nullptr), kMiss);
  EXPECT_EQ(std::u16string(LocalizeTextW(u"エラー ")), u"<ERROR STRING>");
}

TEST_F(MessageCatalogue, WideLookupRefillsOnItsOwn) {
  MessageLanguage = 1;
  const char16_t* english = LocalizeTextW(u"読み込みエラー");
  EXPECT_EQ(std::u16string(english), u"Read Error");
  MessageLanguage = 0;
  // The narrow lookup's refill leaves the wide table and its texts alone.
  EXPECT_STREQ(LocalizeText("読み込みエラー"), "読み込みエラー");
  EXPECT_EQ(std::u16string(english), u"Read Error");
  EXPECT_EQ(std::u16string(LocalizeTextW(u"読み込みエラー")), u"読み込みエラー");
  EXPECT_EQ(std::u16string(LocalizeTextW(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。")),
            u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
}

// Thirty found texts live at once; the 31st takes the slot of the 1st. Misses take no slot.
TEST_F(MessageCatalogue, ThirtyResultsLiveAtOnce) {
  MessageLanguage = 1;
  const char* keys[] = {"エラー", "読み込みエラー", "書き込みエラー"};
  const char* english[] = {"Error", "Read Error", "Writing Error"};
  std::vector<const char*> results;
  for (int i = 0; i < 31; ++i) {
    results.push_back(LocalizeText(keys[i % 3]));
    EXPECT_STREQ(LocalizeText("no such key"), kMiss);
  }
  EXPECT_EQ(results[30], results[0]);
  for (int i = 1; i < 31; ++i) EXPECT_STREQ(results[i], english[i % 3]) << i;
  for (int i = 1; i < 30; ++i) EXPECT_NE(results[i], results[0]) << i;
  EXPECT_STREQ(results[0], english[30 % 3]);
}

TEST_F(MessageCatalogue, TwoThreadsLookUpTogether) {
  MessageLanguage = 1;
  constexpr int kLookups = 100'000;
  auto lookUp = [](const char* key, const char* expected, int* wrong) {
    for (int i = 0; i < kLookups; ++i) {
      // The caller copies the result at once, as the download worker does.
      const std::string text = LocalizeText(key);
      if (text != expected) ++*wrong;
    }
  };
  int wrongMain = 0;
  int wrongWorker = 0;
  std::thread worker(lookUp, "読み込みエラー", "Read Error", &wrongWorker);
  lookUp("エラー", "Error", &wrongMain);
  worker.join();
  EXPECT_EQ(wrongMain, 0);
  EXPECT_EQ(wrongWorker, 0);
}

}  // namespace
