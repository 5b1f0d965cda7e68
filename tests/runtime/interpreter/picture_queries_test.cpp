// The picture table as the variable operation+ and the string operation ask it, through the host seam: the
// information of a shown picture, the shown state of a missing one, and a picture's file name or text.
#include "event_language_fixture.h"

namespace interpreter_test {
namespace {

class PictureHost : public FakeHost {
 public:
  std::vector<std::pair<int32_t, int32_t>> asked;  // (number, information)
  bool PictureInfo(int32_t number, int32_t info, int32_t& value) override {
    asked.emplace_back(number, info);
    if (number != 12) return false;
    value = info == 9 ? 1 : 100 + info;
    return true;
  }
  bool PictureFileName(int32_t number, std::string& name) override {
    if (number != 12) return false;
    name = "pic/face.png";
    return true;
  }
};

class PictureQueriesTest : public EventLanguageTest {
 protected:
  PictureHost pictures;
  void SetUp() override {
    EventLanguageTest::SetUp();
    InstallHostSeam(&pictures);
  }
};

TEST_F(PictureQueriesTest, InformationOfShownAndMissingPictures) {
  V(3) = 12;
  const struct {
    int32_t number;  // operand: a literal or normal variable 3
    int32_t info;
    int32_t expected;
  } cases[] = {{kV0 + 3, 2, 102}, {12, 9, 1}, {13, 9, 0}, {13, 2, -1}, {13, 40, -1}};
  for (const auto& c : cases) {
    V(0) = 55;
    Run(ListBuilder().Add(0, {124, kV0, 4 << 12, c.number, c.info}).End());
    EXPECT_EQ(V(0), c.expected) << c.number << " " << c.info;
  }
  EXPECT_EQ(pictures.asked.front(), std::make_pair(12, 2));  // the number read through its operand
}

TEST_F(PictureQueriesTest, FileNameQuery) {
  VariableStore.strings.resize(2);
  VariableStore.strings[1] = "<<GET_FILENAME_FROM_PICTURE>>12";
  Run(ListBuilder().Add(0, {122, 3000000, (5 << 8) | 1, 3000001}).End());
  EXPECT_EQ(VariableStore.strings[0], "pic/face.png");
  VariableStore.strings[1] = "<<GET_FILENAME_FROM_PICTURE>>13";
  Run(ListBuilder().Add(0, {122, 3000000, (5 << 8) | 1, 3000001}).End());
  EXPECT_EQ(VariableStore.strings[0], "<<NotFound>>");
}

}  // namespace
}  // namespace interpreter_test
