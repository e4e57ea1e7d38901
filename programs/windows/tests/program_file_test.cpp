// The built quelmora.scr, read back as the desktop reads it: the title
// string, the version block, the icon, the resources' language, and the
// file itself (stripped).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Maps the built file as data for each test, so that the resource calls can read it while none of
// its code runs.
class ProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryExW(QUELMORA_SCR, nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot open " << QUELMORA_SCR;
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, so the module can still be null
    // here.
    if (module != nullptr) FreeLibrary(module);
  }
  // Reads the block from the file by its path, not through the mapped module. A missing block or
  // name gives "?", so the caller's comparison fails with a readable value instead of reading a
  // null pointer.
  std::wstring VersionString(const wchar_t* name) const {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(QUELMORA_SCR, &ignored);
    std::vector<std::byte> block(size);
    if (size == 0 || !GetFileVersionInfoW(QUELMORA_SCR, 0, size, block.data())) return L"?";
    void* value = nullptr;
    UINT length = 0;
    // The key is a language and code page pair in hex: 0x0411, then 0x04B0, which is 1200. It has
    // to match the Translation pair that the version test checks.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length)) return L"?";
    // The value points into the local block; the returned string copies it before the block is
    // freed.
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
  // The length is in bytes here: one pair of two WORDs takes 4.
  ASSERT_GE(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0411) << "Japanese";
  EXPECT_EQ(translation[1], 1200) << "UTF-16";
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // The major number is in the high word and the minor in the low one, so 1.12 is 0x0001000C.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>((1u << 16) | 12u));
}

// The icon in each size the desktop's views ask for, drawn from the built-in
// picture: the 32-pixel one is its pixels exactly.
TEST_F(ProgramFile, ItsIconHasEverySizeTheDesktopShows) {
  const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_NE(group, nullptr);
  const auto* directory =
      static_cast<const std::uint8_t*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  // The group starts with a 6-byte header whose last two bytes are the entry count, low byte
  // first; 14-byte entries follow. Four icons therefore make 6 + 14 * 4 = 62 bytes.
  const unsigned count = directory[4] | directory[5] << 8;
  ASSERT_EQ(SizeofResource(module, group), 6u + 14u * count);
  std::vector<int> widths;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint8_t* entry = directory + 6 + 14 * i;
    // The width has one byte, which cannot hold 256; 0 stands for it.
    widths.push_back(entry[0] == 0 ? 256 : entry[0]);
    EXPECT_EQ(entry[6] | entry[7] << 8, 32) << "bits per pixel of entry " << i;
  }
  EXPECT_EQ(widths, (std::vector<int>{16, 32, 48, 256}));
  for (const int size : widths) {
    // LoadImageW scales another entry when the size asked for is absent, so the exact list of
    // widths above proves that each size is present; this loop proves that each one loads.
    const HICON icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof colour, &colour));
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    // GetIconInfo creates both bitmaps for the caller, so they are deleted separately from the
    // icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

// Each resource (icon, icon group, string table, version block, manifest)
// is in Japanese, as the version block's translation says.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) {
  // The LONG_PTR is the address of the test's vector, passed unchanged through the nested
  // enumerations: types, then names of a type, then languages of a name.
  reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
  return TRUE;
}
BOOL CALLBACK AddLanguagesOfName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR languages) {
  // Returning the inner result makes a failed enumeration stop the outer ones too, so that it
  // reaches the test's ASSERT_TRUE.
  return EnumResourceLanguagesW(module, type, name, &AddLanguage, languages);
}
BOOL CALLBACK AddLanguagesOfType(HMODULE module, LPWSTR type, LONG_PTR languages) {
  return EnumResourceNamesW(module, type, &AddLanguagesOfName, languages);
}

TEST_F(ProgramFile, EveryResourceIsJapanese) {
  std::vector<WORD> languages;
  ASSERT_TRUE(
      EnumResourceTypesW(module, &AddLanguagesOfType, reinterpret_cast<LONG_PTR>(&languages)));
  // Without a minimum count, an empty list would pass the loop below.
  ASSERT_GE(languages.size(), 8u) << "4 icons, their group, strings, version, manifest";
  for (const WORD language : languages) EXPECT_EQ(language, 0x0411);
}

// The program file ships stripped: no symbol table and no debugging
// sections (they are in quelmora.scr.debug).
TEST_F(ProgramFile, IsStripped) {
  std::FILE* file = _wfopen(QUELMORA_SCR, L"rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  std::fclose(file);
  // The DOS header takes 0x40 bytes; its last field, at 0x3C, holds the offset of the PE
  // signature.
  ASSERT_GT(bytes.size(), 0x40u);
  const auto u16 = [&](std::size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
  // Both halves are unsigned before the shift, so a high half of 0x8000 or more does not overflow
  // an int.
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t pe = u32(0x3C);
  ASSERT_EQ(u32(pe), 0x00004550u) << "PE signature";
  const std::size_t header = pe + 4;
  // In the 20-byte file header that follows the signature, offset 2 holds the section count, 8 the
  // symbol table's position, 12 the symbol count and 16 the optional header's size.
  EXPECT_EQ(u32(header + 12), 0u) << "symbols";
  // A section name longer than 8 bytes ("/4") is an offset into the string
  // table that follows the symbol table's 18-byte entries. The 32-bit
  // program has one: .eh_frame, which its exceptions unwind with.
  const std::size_t strings = u32(header + 8) == 0 ? 0 : u32(header + 8) + 18 * u32(header + 12);
  const auto name_of = [&](std::size_t at) {
    const char* field = reinterpret_cast<const char*>(&bytes[at]);
    // A name of exactly 8 bytes has no terminating null, hence the bounded length.
    std::string name(field, strnlen(field, 8));
    if (!name.starts_with("/")) return name;
    // Offsets count from the start of the string table, including its 4-byte size field, so "/4"
    // is the first string in it.
    const std::size_t offset = strings + std::stoul(name.substr(1));
    // An unresolved name gets a marker that the loop below rejects, so a long debug section name
    // cannot slip through unread.
    if (strings == 0 || offset >= bytes.size()) return std::string("(no string table)");
    const char* text = reinterpret_cast<const char*>(&bytes[offset]);
    return std::string(text, strnlen(text, bytes.size() - offset));
  };
  const unsigned sections = u16(header + 2);
  // The section headers, 40 bytes each, start right after the optional header.
  const std::size_t first = header + 20 + u16(header + 16);
  for (unsigned i = 0; i < sections; ++i) {
    const std::string name = name_of(first + 40 * i);
    EXPECT_FALSE(name.starts_with(".debug") || name.starts_with(".zdebug") ||
                 name == "(no string table)")
        << name;
  }
}

}  // namespace
