// The services of the text-code expansion, faked for one test: variables and string variables in maps, the
// picture names, the screen width, the test-play flag, and the reports collected as "line1|line2|line3".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/catalogue/message_catalogue.h"
#include "runtime/text/text_code_services.h"

class FakeTextServices : public ::testing::Test {
 protected:
  void SetUp() override {
    current_ = this;
    MessageLanguage = 0;
    TextServices = TextCodeServices{};
    TextServices.getVariable = [](int32_t id) {
      const auto found = current_->variables.find(id);
      return found == current_->variables.end() ? 0 : found->second;
    };
    TextServices.getStringVariable = [](int32_t id) {
      const auto found = current_->strings.find(id);
      return found == current_->strings.end() ? std::string() : found->second;
    };
    TextServices.setVariable = [](int32_t id, int32_t value) { current_->variables[id] = value; };
    TextServices.selectSelfVariableMap = [](int32_t mapId) { current_->selectedMaps.push_back(mapId); };
    TextServices.getEventLocationText = [] { return std::string("LOC"); };
    TextServices.getPictureFileName = [](int32_t n) { return "picture" + std::to_string(n) + ".png"; };
    TextServices.screenWidth = [] { return current_->screenWidth; };
    TextServices.isTestPlay = [] { return current_->testPlay; };
    TextServices.showErrorMessage = [](std::string line1, std::string line2, std::string line3) {
      current_->reports.push_back(line1 + "|" + line2 + "|" + line3);
    };
  }
  void TearDown() override {
    TextServices = TextCodeServices{};
    MessageLanguage = 1;
    current_ = nullptr;
  }

  std::map<int32_t, int32_t> variables;
  std::map<int32_t, std::string> strings;
  std::vector<int32_t> selectedMaps;
  std::vector<std::string> reports;
  int32_t screenWidth = 640;
  bool testPlay = false;

 private:
  static inline FakeTextServices* current_ = nullptr;
};

// Bytes as spaced lower-case hexadecimal, so that a failing comparison shows every marker byte.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
