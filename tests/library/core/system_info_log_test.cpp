// The system information block and the machine facts it stores.
#include "library/core/system_info_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "library/core/log.h"
#include "memory_test_support.h"

namespace {

TEST(SystemInfoLogTest, WritesTheBlockAndStoresTheFacts) {
  TempFolder folder;
  LogResetForTest();
  LogSetFolder(folder.path16().c_str());
  EXPECT_EQ(0, SystemInfoLog());
  std::string log = ReadFileBytes(folder.path() + "/Log.txt");
  RestoreTestLog();

  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  EXPECT_EQ(int(processors), LogicalProcessorCount());
  EXPECT_EQ(WINDOWS_VERSION_10, GetWindowsVersionCode());
  EXPECT_NE(std::string::npos, log.find(":システムの情報を出力します\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find(":\tVAzedez Ver3.24a\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find(":\t論理プロセッサの数 : " + std::to_string(processors) + "\r\n")) << log;
  std::string os = Utf8(GetSystemVersionText());
  EXPECT_EQ(0u, os.rfind("Linux ", 0)) << os;
  EXPECT_NE(std::string::npos, log.find(":\tＯＳ  " + os + "\r\n")) << log;
}

TEST(SystemInfoLogTest, VersionTable) {
  struct Case {
    int platform, major, minor, build;
    const char16_t* servicePack;
    int code;
    const char16_t* name;
  } cases[] = {
      {0, 3, 10, 0, u"", WINDOWS_VERSION_31, u"3.1"},
      {1, 4, 0, 950, u"C", WINDOWS_VERSION_95, u"95OSR2"},
      {1, 4, 0, 950, u"", WINDOWS_VERSION_95, u"95"},
      {1, 4, 10, 2222, u"A", WINDOWS_VERSION_98, u"98SE"},
      {1, 4, 90, 3000, u"", WINDOWS_VERSION_ME, u"Me"},
      {2, 3, 51, 1057, u"", WINDOWS_VERSION_NT351, u"NT 3.51"},
      {2, 4, 0, 1381, u"", WINDOWS_VERSION_NT40, u"4.0"},
      {2, 5, 0, 2195, u"", WINDOWS_VERSION_2000, u"2000"},
      {2, 5, 1, 2600, u"", WINDOWS_VERSION_XP, u"XP"},
      {2, 6, 0, 6002, u"", WINDOWS_VERSION_VISTA, u"Vista"},
      {2, 6, 1, 7601, u"", WINDOWS_VERSION_7, u"7"},
      {2, 6, 2, 9200, u"", WINDOWS_VERSION_8, u"8"},
      {2, 6, 3, 9600, u"", WINDOWS_VERSION_81, u"8.1"},
      {2, 6, 4, 9841, u"", WINDOWS_VERSION_10, u"10"},
      {2, 10, 0, 19045, u"", WINDOWS_VERSION_10, u"10"},
      {2, 10, 0, 21999, u"", WINDOWS_VERSION_10, u"10"},
      {2, 10, 0, 22000, u"", WINDOWS_VERSION_11, u"11"},
      {2, 10, 1, 0, u"", WINDOWS_VERSION_10, u"10 After"},
  };
  for (const Case& c : cases) {
    char16_t name[32];
    EXPECT_EQ(c.code, NameWindowsVersion(c.platform, c.major, c.minor, c.build, c.servicePack, name))
        << c.major << "." << c.minor << "." << c.build;
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
  }
}

}  // namespace
