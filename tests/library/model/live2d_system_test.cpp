// The Live2D system's start and end around the Cubism core: absent (the proprietary core cannot be installed),
// present as a fake module the test registers with some or all of its 36 entry points, on no device and on the
// two device kinds, whose shader packs open as archives.
#include "library/core/handle.h"
#include "library/graphics/graphics_api.h"
#include "library/model/live2d_framework.h"
#include "library/model/live2d_json.h"
#include "library/model/live2d_system.h"
#include "library/system/library_init.h"
#include "platform/include/platform_modules.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One address for every fake export: the tests only check that each resolved entry point is
// non-null, so a single empty function serves all of them.
void AnyEntryPoint() {}

// Counts CountedObject destructions. The model test resets it to 0 right before
// DeleteAllLive2DModels, so the count covers only what that call deleted.
int ObjectsDeleted = 0;
class CountedObject : public D_Live2DObject {
 public:
  // Deleting through a D_Live2DObject pointer reaches this override, so a model's object being
  // freed shows up as one increment.
  ~CountedObject() override { ++ObjectsDeleted; }
};

class Live2DCore : public WindowWorld {
 protected:
  // Restores the device kind some tests overwrite, then ends the library and the Live2D system. It
  // unregisters the fake core and empties the set path, so the next test starts with no core and
  // no path.
  void TearDown() override {
    GraphicsApiKind = savedKind_;
    if (GetLibraryStartedFlag()) LibraryEnd();
    EndLive2DSystem();
    PlatformSetTestExports("Live2DCubismCore.dll", nullptr);
    Live2D_CORE_API.path[0] = 0;
    WindowWorld::TearDown();
  }
  // Registers a core that exports the first count entry points.
  void RegisterCore(int count) {
    // Rebuilds the export table from the first count names of Live2DCoreEntries. For example,
    // count 2 exports entries 0 and 1, so index 2 is the first missing entry. That is the
    // _csmGetMocVersion@8 line the third test expects.
    exports_.clear();
    for (int i = 0; i < count; ++i) exports_.push_back({Live2DCoreEntries[i].name, &AnyEntryPoint});
    // list_ points into exports_ and is itself a member, so the registered list stays valid until
    // TearDown unregisters it. Each RegisterCore call replaces both.
    list_ = PLATFORM_EXPORT_LIST{exports_.data(), exports_.size()};
    PlatformSetTestExports("Live2DCubismCore.dll", &list_);
  }
  std::vector<std::string> LinesWith(const std::string& text) const {
    std::vector<std::string> out;
    for (const std::string& l : LogLines()) {
      if (l.find(text) != std::string::npos) out.push_back(l);
    }
    return out;
  }
  // True only when every piece a start creates is gone: the started flag, the model handle table,
  // the core module, three of the statics, the id table and the shader archive buffer.
  static bool NothingOfTheSystemRemains() {
    return !Live2DSystem.started && !HandleTypeTables[HANDLE_TYPE_LIVE2D_MODEL].initialised &&
           !Live2D_CORE_API.module && !Live2DStatics.trueValue && !Live2DStatics.errorValue &&
           !Live2DStatics.emptyKeys && !Live2DSystem.idTable && !Live2D_SHADER_ARCHIVE.buffer;
  }

  std::vector<PLATFORM_EXPORT> exports_;
  PLATFORM_EXPORT_LIST list_{};
  // Captured when the fixture is built, before any test body changes GraphicsApiKind.
  int savedKind_ = GraphicsApiKind;
};

TEST_F(Live2DCore, WithoutTheCoreTheStartFailsSilentlyAndEndsEverything) {
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_TRUE(NothingOfTheSystemRemains());
  EXPECT_TRUE(LinesWith("Live2D").empty());
  EXPECT_EQ(StartLive2DSystem(), -1);
  EXPECT_TRUE(NothingOfTheSystemRemains());
  EXPECT_TRUE(LinesWith("Live2D").empty());
}

// The terminator is written after the copied characters, so the path must be shorter than the path
// buffer.
TEST_F(Live2DCore, ASetPathThatFailsLogsOneLine) {
  std::u16string path = u"/nowhere/Live2DCubismCore.dll";
  std::copy(path.begin(), path.end(), Live2D_CORE_API.path);
  Live2D_CORE_API.path[path.size()] = 0;
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  EXPECT_EQ(LinesWith("Live2D").size(), 1u);
  EXPECT_EQ(LinesWith("Live2DCubismCore.dll の読み込みに失敗しました").size(), 1u);
}

TEST_F(Live2DCore, ACoreWithoutItsThirdEntryLogsExactlyThatLine) {
  RegisterCore(2);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  const auto errors = LinesWith("Error : Live2D API");
  ASSERT_EQ(errors.size(), 1u);
  const std::string expected = "Error : Live2D API _csmGetMocVersion@8\t\t\t\tを取得できませんでした";
  EXPECT_NE(errors[0].find(expected), std::string::npos) << errors[0];
  // The tail comparison makes the message end the logged line. Text may come before it but not
  // after it.
  EXPECT_EQ(errors[0].substr(errors[0].size() - expected.size()), expected);
  // The core module itself loads. Only resolving the third entry fails, and that failed start
  // leaves nothing set up.
  EXPECT_EQ(LinesWith("Live2DCubismCore.dll の読み込みに成功しました").size(), 1u);
  EXPECT_TRUE(NothingOfTheSystemRemains());
  EXPECT_EQ(LoadLive2DCoreLibrary(), -1);  // straight from the binding: the same first missing entry
  UnloadLive2DCoreLibrary();
}

TEST_F(Live2DCore, EachMissingEntryIsNamedWithItsArgumentBytesAndTabs) {
  struct Case {
    int present;
    const char* line;
  };
  // 0 exports makes the first entry missing, and 35 makes the last of the 36 missing. The number
  // of padding tabs differs from name to name, exactly as written here.
  const Case cases[] = {
      {0, "Error : Live2D API _csmGetVersion@0\t\t\t\t\tを取得できませんでした"},
      {7, "Error : Live2D API _csmInitializeModelInPlace@12\t\tを取得できませんでした"},
      {9, "Error : Live2D API _csmReadCanvasInfo@16\t\t\t\tを取得できませんでした"},
      {35, "Error : Live2D API _csmResetDrawableDynamicFlags@4\tを取得できませんでした"},
  };
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  for (const Case& c : cases) {
    // Each case loads and unloads a fresh core. Log lines pile up across cases, but each expected
    // line names a different entry, so each must appear exactly once.
    RegisterCore(c.present);
    EXPECT_EQ(LoadLive2DCoreLibrary(), -1);
    UnloadLive2DCoreLibrary();
    EXPECT_EQ(LinesWith(c.line).size(), 1u) << c.line;
  }
}

TEST_F(Live2DCore, AWholeCoreWithoutADeviceIsLoadedLoggedEndedAndUnloaded) {
  RegisterCore(LIVE2D_CORE_ENTRY_COUNT);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  ASSERT_EQ(GraphicsApiKind, GRAPHICS_API_NONE);
  EXPECT_EQ(LinesWith("Live2DCubismCore.dll の読み込みに成功しました").size(), 1u);
  EXPECT_TRUE(LinesWith("Error : Live2D API").empty());
  EXPECT_TRUE(NothingOfTheSystemRemains());
}

TEST_F(Live2DCore, AWholeCoreOnEachDeviceKindStartsWithItsShaderArchiveOpen) {
  RegisterCore(LIVE2D_CORE_ENTRY_COUNT);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  for (int kind : {GRAPHICS_API_D3D11, GRAPHICS_API_D3D9}) {
    SCOPED_TRACE(kind);
    GraphicsApiKind = kind;
    LIVE2D_SHADER_PACK& pack = kind == GRAPHICS_API_D3D11 ? Live2D_ShaderPackD3D11() : Live2D_ShaderPackD3D9();
    ASSERT_EQ(StartLive2DSystem(), 0);
    EXPECT_EQ(Live2DSystem.started, 1);
    EXPECT_NE(Live2D_CORE_API.module, nullptr);
    for (FARPROC entry : Live2D_CORE_API.entryPoints) EXPECT_NE(entry, nullptr);
    EXPECT_EQ(HandleTypeTables[HANDLE_TYPE_LIVE2D_MODEL].initialised, 1);
    EXPECT_NE(Live2DSystem.idTable, nullptr);
    EXPECT_NE(Live2DStatics.nullValue, nullptr);
    ASSERT_NE(Live2D_SHADER_ARCHIVE.buffer, nullptr);
    EXPECT_EQ(Live2D_SHADER_ARCHIVE.archive.image, Live2D_SHADER_ARCHIVE.buffer);
    EXPECT_EQ(pack.decoded, 1);
    // A second start changes nothing.
    void* buffer = Live2D_SHADER_ARCHIVE.buffer;
    EXPECT_EQ(StartLive2DSystem(), 0);
    EXPECT_EQ(Live2D_SHADER_ARCHIVE.buffer, buffer);

    // After an end, a new start decodes the already expanded bytes again, without the in-place step.
    const std::vector<char> expanded(pack.text, pack.text + pack.bytes);
    EXPECT_EQ(EndLive2DSystem(), 0);
    EXPECT_TRUE(NothingOfTheSystemRemains());
    ASSERT_EQ(StartLive2DSystem(), 0);
    EXPECT_TRUE(std::equal(expanded.begin(), expanded.end(), pack.text));
    EXPECT_NE(Live2D_SHADER_ARCHIVE.archive.image, nullptr);
    EXPECT_EQ(EndLive2DSystem(), 0);
  }
}

TEST_F(Live2DCore, ModelRecordsStartWithTheirValuesAndTakeTheirObjectAlong) {
  RegisterCore(LIVE2D_CORE_ENTRY_COUNT);
  ASSERT_EQ(StartWindowedLibrary(title_), 0);
  GraphicsApiKind = GRAPHICS_API_D3D11;
  ASSERT_EQ(StartLive2DSystem(), 0);
  // Only a gets an object. One delete pass frees both records and destroys that object once. A
  // second pass on the empty table still returns 0, and after EndLive2DSystem the call returns -1.
  const int a = HandleNew(HANDLE_TYPE_LIVE2D_MODEL, 0);
  const int b = HandleNew(HANDLE_TYPE_LIVE2D_MODEL, 0);
  ASSERT_GE(a, 0);
  auto* r = reinterpret_cast<LIVE2D_MODEL_HANDLE_DATA*>(HandleGetRecordNoLock(a));
  // A new record starts with zeroed words, unit scales and index -1.
  EXPECT_EQ(r->words[0], 0);
  EXPECT_EQ(r->words[1], 0);
  EXPECT_EQ(r->scales[0], 1.0f);
  EXPECT_EQ(r->scales[1], 1.0f);
  EXPECT_EQ(r->word, 0);
  EXPECT_EQ(r->index, -1);
  r->object = new CountedObject();
  ObjectsDeleted = 0;
  EXPECT_EQ(DeleteAllLive2DModels(), 0);
  EXPECT_EQ(ObjectsDeleted, 1);
  EXPECT_EQ(HandleGetRecordNoLock(a), nullptr);
  EXPECT_EQ(HandleGetRecordNoLock(b), nullptr);
  EXPECT_EQ(DeleteAllLive2DModels(), 0);
  EXPECT_EQ(EndLive2DSystem(), 0);
  EXPECT_EQ(DeleteAllLive2DModels(), -1);
}

TEST(Live2DEnd, OnASystemThatNeverStartedReturnsZero) {
  // Runs without the fixture, so no library was started. Ending twice returns 0 both times and
  // leaves started at 0.
  EXPECT_EQ(EndLive2DSystem(), 0);
  EXPECT_EQ(EndLive2DSystem(), 0);
  EXPECT_EQ(Live2DSystem.started, 0);
}

}  // namespace
