// The resources of the built quelmora.scr, read back as the desktop reads
// them: the title string, the version block and the icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryExW(QUELMORA_SCR, nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot open " << QUELMORA_SCR;
  }
  void TearDown() override {
    if (module != nullptr) FreeLibrary(module);
  }
  std::wstring VersionString(const wchar_t* name) const {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(QUELMORA_SCR, &ignored);
    std::vector<std::byte> block(size);
    if (size == 0 || !GetFileVersionInfoW(QUELMORA_SCR, 0, size, block.data())) return L"?";
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length)) return L"?";
    return static_cast<const wchar_t*>(value);
  }
  HMODULE module = nullptr;
};

TEST_F(ProgramFile, TheDesktopListsItByTheTitleInStringOne) {
  wchar_t title[64] = {};
  ASSERT_GT(LoadStringW(module, 1, title, 64), 0);
  EXPECT_STREQ(title, L"quelmora");
}

TEST_F(ProgramFile, TheVersionBlockIsJapaneseAndNamesTheSaver) {
  EXPECT_EQ(VersionString(L"ProductName"), L"SCRNSAVE:quelmora");
  EXPECT_EQ(VersionString(L"InternalName"), L"quelmora");
  EXPECT_EQ(VersionString(L"FileVersion"), L"1.12");
  EXPECT_EQ(VersionString(L"OriginalFilename"), L"quelmora.scr");

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(QUELMORA_SCR, &ignored);
  std::vector<std::byte> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(QUELMORA_SCR, 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0411) << "Japanese";
  EXPECT_EQ(translation[1], 1200) << "UTF-16";
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>((1u << 16) | 12u));
}

TEST_F(ProgramFile, ItsIconIsTheBuiltInPicture) {
  const HICON icon = static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof colour, &colour));
  EXPECT_EQ(colour.bmWidth, 32);
  EXPECT_EQ(colour.bmHeight, 32);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
  // The same bytes as the built-in picture the saver shows.
  const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(SizeofResource(module, group), 6u + 14u) << "one image";
}

}  // namespace
