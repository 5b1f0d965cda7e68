#include "platform/include/platform_modules.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleRegistry, UnknownModuleIsAbsent) {
  EXPECT_EQ(win::LoadLibraryA("nosuch.dll"), nullptr);
  EXPECT_EQ(win::LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(win::GetProcAddress(nullptr, "Sleep"), nullptr);
}

TEST(ModuleRegistry, ModuleWithoutExportsIsAbsent) {
  // A stand-in that provides nothing cannot be loaded, as on a Windows that lacks the library.
  EXPECT_EQ(win::LoadLibraryA("Propsys.dll"), nullptr);
}

}  // namespace
