// Two paths to one file are one path however they are written: letter case,
// the short (8.3) form, a folder named outside the ANSI code page; a name a
// code page turned into question marks names nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base.h"

namespace qova::win32 {
namespace {

TEST(SamePathTest, PathsAreComparedAsTheSystemComparesThem) {
  wchar_t temp[MAX_PATH];
  ::GetTempPathW(MAX_PATH, temp);
  const std::string root = Utf8(temp) + "qova-same-" + std::to_string(::GetCurrentProcessId());
  const std::string folder = root + "\\Кабинет 日本";
  ASSERT_TRUE(::CreateDirectoryW(Wide(root).c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW(Wide(folder).c_str(), nullptr));
  const std::string file = folder + "\\qova.exe";
  ::CloseHandle(::CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  wchar_t short_form[MAX_PATH] = {};
  ASSERT_GT(::GetShortPathNameW(Wide(file).c_str(), short_form, MAX_PATH), 0u);
  ASSERT_NE(Utf8(short_form), file) << "the folder has a short form";

  const struct {
    std::string other;
    bool same;
  } cases[] = {
      {file, true},
      {root + "\\КАБИНЕТ 日本\\QOVA.EXE", true},
      {Utf8(short_form), true},
      {root + "\\??????? ??\\qova.exe", false},
      {folder + "\\Settings.exe", false},
      {root + "\\qova.exe", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(SamePath(file, c.other), c.same);
    EXPECT_EQ(SamePath(c.other, file), c.same);
  }
  ::DeleteFileW(Wide(file).c_str());
  ::RemoveDirectoryW(Wide(folder).c_str());
  ::RemoveDirectoryW(Wide(root).c_str());
}

}  // namespace
}  // namespace qova::win32
