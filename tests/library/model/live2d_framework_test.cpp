// The Live2D framework's string, vector and JSON value classes and their shared objects.
#include "library/core/tracked_memory.h"
#include "library/model/live2d_framework.h"
#include "library/model/live2d_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The hash sums each byte, taken as a signed char, times 31 raised to its position, with the first
// byte weighted 1. For "ab" that is 97 + 98*31 = 3135. -1 is never stored and becomes -2.
TEST(Live2DString, HashCodesOverSignedBytes) {
  struct Case {
    std::string text;
    int hash;
  };
  const Case cases[] = {
      {"a", 97},
      {"ab", 97 + 98 * 31},
      {"", 0},
      {"\xFF", -2},                  // the byte counts as -1, and a hash of -1 is stored as -2
      {"\xFE", -2},                  // a true -2 stays
      {std::string("\x1E\xFF", 2), -2},  // 30 + (-1) x 31 = -1
      {"\x80", -128},
      {std::string(7, 'z'), 0},       // filled in below from the sum over 31^i in wrapping arithmetic
  };
  for (const Case& c : cases) {
    int expected = c.hash;
    // The seven-'z' sum overflows int (122 times 31^6 alone is too large), so the expected value
    // is built in uint32_t, where wrapping is defined.
    if (c.text == std::string(7, 'z')) {
      uint32_t sum = 0, power = 1;
      for (char ch : c.text) {
        // Casting through int8_t makes bytes from 0x80 up negative, matching the -128 case for
        // "\x80".
        sum += static_cast<uint32_t>(static_cast<int8_t>(ch)) * power;
        power *= 31u;
      }
      expected = static_cast<int>(sum);
    }
    // The static HashOf over a pointer and length must agree with the hash the constructor stores.
    EXPECT_EQ(D_csmString::HashOf(c.text.data(), static_cast<int>(c.text.size())), expected) << c.text;
    EXPECT_EQ(D_csmString(c.text.c_str()).HashCode(), expected) << c.text;
  }
}

TEST(Live2DString, SixtyTwoBytesInlineSixtyThreeOnTheHeap) {
  const std::string t62(62, 'x'), t63(63, 'y');
  D_csmString inlineText(t62.c_str()), heapText(t63.c_str());
  // 62 bytes fit in the inline buffer. From 63 bytes the text goes to the heap.
  EXPECT_FALSE(inlineText.OnHeap());
  EXPECT_TRUE(heapText.OnHeap());
  EXPECT_EQ(inlineText.Length(), 62);
  EXPECT_EQ(std::string(heapText.Chars()), t63);
  heapText.Assign("");
  EXPECT_EQ(heapText.Length(), 0);
  EXPECT_EQ(heapText.HashCode(), 0);
  // Assigning an empty text returns the string to inline storage with a hash of 0.
  EXPECT_FALSE(heapText.OnHeap());
  EXPECT_STREQ(heapText.Chars(), "");
}

TEST(Live2DString, ACopyOfAHundredBytesOutlivesItsSource) {
  const int blocks = GetTrackedAllocCount();
  const std::string long100(100, 'q');
  D_csmString copy;
  {
    D_csmString source(long100.c_str());
    copy.CopyFrom(source);
    // CopyFrom duplicates the heap bytes rather than sharing them, so the copy stays valid after
    // the source's destructor runs.
    EXPECT_NE(copy.Chars(), source.Chars());
  }
  EXPECT_EQ(std::string(copy.Chars()), long100);
  EXPECT_EQ(copy.HashCode(), D_csmString::HashOf(long100.c_str(), 100));
  // Storing over a heap text frees the earlier one.
  const std::string other(80, 'r');
  copy.Store(other.c_str(), 80);
  EXPECT_EQ(std::string(copy.Chars()), other);
  copy.Clear();
  // The tracked count returns to its starting value, so Store freed the earlier 100-byte block and
  // Clear freed the 80-byte one.
  EXPECT_EQ(GetTrackedAllocCount(), blocks);
}

TEST(Live2DString, EqualityByLengthHashAndBytes) {
  D_csmString a("abc"), b("abc"), c("abd");
  EXPECT_TRUE(a.EqualsChars("abc"));
  EXPECT_FALSE(a.EqualsChars("ab"));
  EXPECT_TRUE(a.EqualsText(b));
  EXPECT_FALSE(a.EqualsText(c));
  D_csmString a2("abc");
  a2.Store("abc", 3);  // Store keeps the hash: now the hash differs and decides alone
  EXPECT_TRUE(a2.EqualsText(a));
}

TEST(Live2DString, NarrowAndWideTextsAreCachedConversions) {
  D_csmString s("\xE3\x81\x82" "bc");  // "あbc"
  const char16_t* wide = s.WideText();
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"あbc");
  // A second call returns the same pointer, so the conversion is made once and then kept.
  EXPECT_EQ(s.WideText(), wide);
  const std::string long70(70, 'w');
  D_csmString longText(long70.c_str());
  EXPECT_EQ(std::u16string(longText.WideText()), std::u16string(70, u'w'));
  EXPECT_NE(longText.NarrowText(), nullptr);
  EXPECT_EQ(std::string(longText.NarrowText()), long70);
}

TEST(Live2DVector, ClearDestroysStringsAndFreesStorage) {
  const int blocks = GetTrackedAllocCount();
  {
    D_csmVector<D_csmString> v;
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(v.PushBack(D_csmString(std::string(70 + i, 'v').c_str())));
    EXPECT_EQ(v.Count(), 6);
    EXPECT_EQ(std::string(v.Data()[5].Chars()), std::string(75, 'v'));
    v.Clear();
    EXPECT_EQ(v.Count(), 0);
    // Clear both destroys the elements and frees the storage, leaving capacity 0 and a null data
    // pointer.
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.Data(), nullptr);
    // This element is released by the vector's destructor. The count check after the block covers
    // that path too.
    ASSERT_TRUE(v.PushBack(D_csmString("kept until the destructor")));
  }
  EXPECT_EQ(GetTrackedAllocCount(), blocks);
}

// The shared values made and released around each test.
class Live2DJson : public ::testing::Test {
 protected:
  // The shared true, false, error and null values and the empty key list exist only between these
  // two calls.
  void SetUp() override { Live2D_SetupFrameworkStatics(); }
  void TearDown() override { Live2D_ReleaseFrameworkStatics(); }
};

// A value of the base class alone: its answers are the table's first column.
class PlainValue : public D_JsonValue {
 public:
  D_csmString& TextOf(const void* = nullptr, const void* = nullptr) override { return text_; }
};

// Each row's lambda is applied to all five values. Its expected array follows the column order of
// the enum below.
TEST_F(Live2DJson, EveryOperationOfEveryClass) {
  PlainValue plain;
  D_JsonString text("hello");
  D_JsonValue* values[5] = {&plain, Live2DStatics.trueValue, &text, Live2DStatics.errorValue, Live2DStatics.nullValue};
  enum { kPlain, kBool, kString, kError, kNull };
  D_csmString hello("hello");
  // The address of marker is passed as the default to AsArray and AsObject, so a row passes only
  // when that same default comes back.
  int marker = 0;
  struct Row {
    const char* operation;
    bool (*answer)(D_JsonValue*, const D_csmString&, void*);
    bool expected[5];
  };
  const Row rows[] = {
      {"AsInt", [](D_JsonValue* v, const D_csmString&, void*) { return v->AsInt(17) == 17; }, {1, 1, 1, 1, 1}},
      {"AsFloat", [](D_JsonValue* v, const D_csmString&, void*) { return v->AsFloat(2.5f) == 2.5f; }, {1, 1, 1, 1, 1}},
      {"AsBool(false)", [](D_JsonValue* v, const D_csmString&, void*) { return v->AsBool(false); }, {0, 1, 0, 0, 0}},
      {"Count", [](D_JsonValue* v, const D_csmString&, void*) { return v->Count() == 0; }, {1, 1, 1, 1, 1}},
      {"AsArray", [](D_JsonValue* v, const D_csmString&, void* m) { return v->AsArray(m) == m; }, {1, 1, 1, 1, 1}},
      {"AsObject", [](D_JsonValue* v, const D_csmString&, void* m) { return v->AsObject(m) == m; }, {1, 1, 1, 1, 1}},
      {"Keys", [](D_JsonValue* v, const D_csmString&, void*) { return v->Keys() == Live2DStatics.emptyKeys; },
       {1, 1, 1, 1, 1}},
      {"ElementAt",
       [](D_JsonValue* v, const D_csmString&, void*) { return v->ElementAt(3) == Live2DStatics.errorValue; },
       {1, 1, 1, 1, 1}},
      {"MemberAt",
       [](D_JsonValue* v, const D_csmString& k, void*) { return v->MemberAt(k) == Live2DStatics.errorValue; },
       {1, 1, 1, 1, 1}},
      {"IsError", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsError(); }, {0, 0, 0, 1, 0}},
      {"IsNull", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsNull(); }, {0, 0, 0, 0, 1}},
      {"IsBool", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsBool(); }, {0, 1, 0, 0, 0}},
      {"IsNumber", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsNumber(); }, {0, 0, 0, 0, 0}},
      {"IsString", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsString(); }, {0, 0, 1, 1, 0}},
      {"IsArray", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsArray(); }, {0, 0, 0, 0, 0}},
      {"IsObject", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsObject(); }, {0, 0, 0, 0, 0}},
      {"EqualsBool(true)", [](D_JsonValue* v, const D_csmString&, void*) { return v->EqualsBool(true); },
       {0, 1, 0, 0, 0}},
      {"EqualsNumberA", [](D_JsonValue* v, const D_csmString&, void*) { return v->EqualsNumberA(0); }, {0, 0, 0, 0, 0}},
      {"EqualsNumberB", [](D_JsonValue* v, const D_csmString&, void*) { return v->EqualsNumberB(0); }, {0, 0, 0, 0, 0}},
      {"EqualsChars", [](D_JsonValue* v, const D_csmString& k, void*) { return v->EqualsChars(k.Chars()); },
       {0, 0, 1, 0, 0}},
      {"EqualsText", [](D_JsonValue* v, const D_csmString& k, void*) { return v->EqualsText(k); }, {0, 0, 1, 0, 0}},
      {"IsStatic", [](D_JsonValue* v, const D_csmString&, void*) { return v->IsStatic(); }, {0, 1, 0, 1, 1}},
      {"SetErrorText gives the shared error",
       [](D_JsonValue* v, const D_csmString&, void*) { return v->SetErrorText("x") == Live2DStatics.errorValue; },
       {1, 1, 1, 1, 1}},
  };
  for (const Row& row : rows) {
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(row.answer(values[c], hello, &marker), row.expected[c]) << row.operation << " of class " << c;
    }
  }
  // The texts.
  EXPECT_STREQ(Live2DStatics.trueValue->CharsOf(), "true");
  EXPECT_STREQ(Live2DStatics.falseValue->CharsOf(), "false");
  EXPECT_STREQ(text.NarrowTextOf(), "hello");
  EXPECT_EQ(std::u16string(text.WideTextOf()), u"hello");
  EXPECT_STREQ(Live2DStatics.nullValue->CharsOf(), "D_JsonNullValue");
  EXPECT_FALSE(Live2DStatics.falseValue->AsBool(true));
  EXPECT_TRUE(Live2DStatics.falseValue->EqualsBool(false));
  // The second argument false makes this error non-static. Its SetErrorText changes its own text
  // and returns itself, unlike the shared error's.
  D_JsonError local("local", false);
  EXPECT_FALSE(local.IsStatic());
  EXPECT_EQ(local.SetErrorText("changed"), &local);
  EXPECT_STREQ(local.CharsOf(), "changed");
}

TEST_F(Live2DJson, MemberAtCharsChangesTheErrorTextAndElementAtDoesNot) {
  EXPECT_STREQ(Live2DStatics.errorValue->CharsOf(), "ERROR");
  D_JsonString text("t");
  EXPECT_EQ(text.ElementAt(0), Live2DStatics.errorValue);
  EXPECT_STREQ(Live2DStatics.errorValue->CharsOf(), "ERROR");
  EXPECT_EQ(text.MemberAtChars("key"), Live2DStatics.errorValue);
  // MemberAtChars on a non-object rewrites the shared error's text. The change lasts until the
  // statics are released in TearDown.
  EXPECT_STREQ(Live2DStatics.errorValue->CharsOf(), "D_JsonError:type mismatch");
}

TEST(Live2DStatics, ReleasedTwiceReleaseNothingTheSecondTime) {
  const int blocks = GetTrackedAllocCount();
  Live2D_SetupFrameworkStatics();
  EXPECT_NE(Live2DStatics.trueValue, nullptr);
  EXPECT_NE(Live2DStatics.emptyKeys, nullptr);
  Live2D_ReleaseFrameworkStatics();
  EXPECT_EQ(GetTrackedAllocCount(), blocks);
  EXPECT_EQ(Live2DStatics.trueValue, nullptr);
  EXPECT_EQ(Live2DStatics.falseValue, nullptr);
  EXPECT_EQ(Live2DStatics.errorValue, nullptr);
  EXPECT_EQ(Live2DStatics.nullValue, nullptr);
  EXPECT_EQ(Live2DStatics.emptyKeys, nullptr);
  // After the first release every pointer is null, so the second release frees nothing and the
  // count is unchanged.
  Live2D_ReleaseFrameworkStatics();
  EXPECT_EQ(GetTrackedAllocCount(), blocks);
}

TEST(Live2DIdTable, HoldsStringsUntilDeletedAndRendererObjectsGoOnce) {
  const int blocks = GetTrackedAllocCount();
  Live2D_IdTable* table = Live2D_CreateIdTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 0);
  // A new table starts with a count of 0 and null slots up to the last one.
  EXPECT_EQ(table->slots[LIVE2D_ID_TABLE_SLOTS - 1], nullptr);
  table->slots[0] = new D_csmString(std::string(90, 'i').c_str());
  table->slots[2] = new D_csmString("id");
  // The count covers slot 1 even though it is null. Deletion skips null slots and frees the two
  // strings.
  table->count = 3;  // slot 1 stays null and is skipped
  Live2D_DeleteIdTable(table);
  Live2D_DeleteIdTable(nullptr);

  // The render state is allocated through the tracker and constructed in place, so the count check
  // at the end also covers releasing it.
  auto* state = static_cast<D_CubismRenderState_ZoDor*>(TrackedAllocZero(sizeof(D_CubismRenderState_ZoDor), __FILE__, __LINE__));
  new (state) D_CubismRenderState_ZoDor();
  // One stored element gives the state's vector heap storage, which the release must also free.
  ASSERT_TRUE(state->stored.PushBack(D_CubismRenderState_ZoDor::Stored{}));
  Live2DRendererObjects.renderState = state;
  Live2DRendererObjects.renderer = new D_Live2DObject();
  Live2D_ReleaseRendererObjects();
  EXPECT_EQ(Live2DRendererObjects.renderState, nullptr);
  EXPECT_EQ(Live2DRendererObjects.renderer, nullptr);
  // The pointers are already null, so a second release does nothing. The deletes just above and
  // below show that null is accepted too.
  Live2D_ReleaseRendererObjects();
  Live2D_DeleteFrameworkObject(nullptr);
  EXPECT_EQ(GetTrackedAllocCount(), blocks);
}

}  // namespace
