#include <gtest/gtest.h>

#include <string>

#include "runtime/text/marker_conversions.h"
#include "runtime/text/text_code_expansion.h"
#include "tests/runtime/text/fake_text_services.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

class MarkerConversionsTest : public FakeTextServices {
 protected:
  std::string Expand(const std::string& text) {
    return ExpandTextCodes(text, 0, 0, 0, false, false, nullptr, nullptr, false);
  }
};

TEST(ConvertShortMarkers, EveryShortHead) {
  const int heads[28][3] = {
      {0x01, 0x02, 0x01}, {0x02, 0x06, 0x02}, {0x11, 0x04, 0x11}, {0x03, 0x05, 0x03}, {0x04, 0x05, 0x04},
      {0x05, 0x02, 0x05}, {0x06, 0x02, 0x06}, {0x07, 0x03, 0x07}, {0x09, 0x02, 0x09}, {0x20, 0x02, 0x20},
      {0x0B, 0x02, 0x0B}, {0x0C, 0x06, 0x0C}, {0x0E, 0x02, 0x0E}, {0x0F, 0x02, 0x0F}, {0x10, 0x02, 0x10},
      {0x12, 0x04, 0x12}, {0x13, 0x02, 0x13}, {0x14, 0x02, 0x14}, {0x15, 0x02, 0x15}, {0x16, 0x05, 0x16},
      {0x17, 0x02, 0x17}, {0x18, 0x05, 0x18}, {0x19, 0x05, 0x19}, {0x1A, 0x02, 0x1A}, {0x1B, 0x02, 0x1B},
      {0x1D, 0x05, 0x1D}, {0x1E, 0x05, 0x1E}, {0x1F, 0x02, 0x01},
  };
  for (const auto& head : heads) {
    // The argument bytes (as many as the new length byte counts) are left alone and never taken for heads.
    std::string arguments(static_cast<size_t>(head[1] - 2), '\x01');
    const std::string converted = ConvertShortMarkers(Bytes({0x01, head[0]}) + arguments + "x");
    EXPECT_EQ(Hex(converted), Hex(Bytes({0x01, head[1], head[2]}) + arguments + "x")) << std::hex << head[0];
  }
  // Codes without a short form stay, and so does a lone 0x01 at the end.
  EXPECT_EQ(Hex(ConvertShortMarkers(Bytes({0x01, 0x21, 'a', 0x01}))), "01 21 61 01");
  EXPECT_EQ(ConvertShortMarkers("no markers \\v[1]"), "no markers \\v[1]");
  EXPECT_EQ(Hex(ConvertShortMarkers(Bytes({0x01, 0x02, 0x0e, 0x0e, 0x10, 0x01, 'H', 'i'}))),
            "01 06 02 0e 0e 10 01 48 69");
}

TEST_F(MarkerConversionsTest, MarkersToTextCodesRoundTrips) {
  const char* roundTrips[] = {"<C>Hello\\E", "<L><R>\\N\\<\\>\\.\\!\\^", "\\A+\\A-\\sh+\\sh-",
                              "\\r[ruby,base]\\img[a.png]\\imgS[b.png]", "plain 日本"};
  for (const char* text : roundTrips) EXPECT_EQ(MarkersToTextCodes(Expand(text)), text) << text;

  // Two backslashes come back as one, which a later expansion reads as a code.
  EXPECT_EQ(MarkersToTextCodes(Expand("\\\\v[1]")), "\\v[1]");
  // Size and position markers go; colour, spacing, font, space and speed markers stay.
  EXPECT_EQ(Hex(MarkersToTextCodes(Expand("\\c[2]\\i[5]Hi"))), "01 06 02 0e 0e 10 01 48 69");
  EXPECT_EQ(MarkersToTextCodes(Expand("\\f[9]\\iS[1]\\mx[0]\\my[0]\\ax[0]\\ay[0]\\cE[1]\\cS[1]\\wE[2]x")), "x");
  const std::string kept = Expand("\\-[3]\\font[1]\\space[2]\\sp[5]");
  EXPECT_EQ(Hex(MarkersToTextCodes(kept)), Hex(kept));
}

// Markers without a text form and not dropped: the conversion still ends, passes them and converts what follows.
TEST_F(MarkerConversionsTest, MarkersToTextCodesPassesUntabledMarkers) {
  const std::string untabled = Expand("\\m[5]\\isize[3]\\bx[1]\\f+[1]");
  EXPECT_EQ(Hex(MarkersToTextCodes(untabled + Expand("\\E"))), Hex(untabled + "\\E"));
  EXPECT_EQ(Hex(MarkersToTextCodes(Bytes({0x01, 0x02, 0x7f, 0x01, 0x02, 0x05}))), "01 02 7f 5c 45");
  // A marker cut by the text's end, a huge length byte and a zero length byte stay as they are.
  for (const std::string& text : {Bytes({0x01, 0x05, 0x03, 0x0e}), Bytes({'a', 0x01, 0xff, 0x01, 0x02, 0x05}),
                                  Bytes({0x01, 0x00, 0x01, 0x02, 0x05})}) {
    const std::string converted = MarkersToTextCodes(text);
    EXPECT_LE(converted.size(), text.size() + 2) << Hex(text);
  }
  EXPECT_EQ(Hex(MarkersToTextCodes(Bytes({0x01, 0x00, 0x01, 0x02, 0x05}))), "01 00 5c 45");
}

TEST_F(MarkerConversionsTest, RestoreBackslashes) {
  EXPECT_EQ(RestoreBackslashes(Expand("C:\\\\dir")), "C:\\dir");
  EXPECT_EQ(RestoreBackslashes("C:\\dir\\"), "C:\\dir\\");
  // "\mx[0]" stores 5000, whose leading digit byte is 0x5C: it stays a digit, not a backslash.
  const std::string offset = Expand("\\mx[0]");
  ASSERT_EQ(Hex(offset), "01 05 18 5c 16 01");
  EXPECT_EQ(Hex(RestoreBackslashes(offset + Expand("\\\\"))), "01 05 18 5c 16 01 5c");
  // Other markers stay whole.
  const std::string colour = Expand("\\c[3]\\E");
  EXPECT_EQ(Hex(RestoreBackslashes(colour)), Hex(colour));
}

}  // namespace
