/*
 * Runs the store against the real registry, each test below a root key named after itself and
 * deleted before and after. The layout is checked from both sides: values the store wrote are read
 * with the plain registry API, and values set with that API are read through the store. The last
 * test forces a write to fail and looks at the error and at the earlier value.
 */
#include "platform/win32/registry_settings_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/runtime_error.h"
#include "platform/win32/wide_text.h"

namespace quelmora::win32 {
namespace {

// A key of each test's own: the tests may run side by side in several processes.
class RegistryStore : public ::testing::Test {
 protected:
  // The result is ignored, as the key is normally not there yet.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide_root.c_str()); }
  void TearDown() override { SetUp(); }
  // `path` below this test's key.
  std::wstring Key(const wchar_t* path) const { return wide_root + L"\\" + path; }

  // The members initialize in this order, each from the one before. The test's name is already
  // known when gtest constructs the fixture.
  const std::string root = std::string("Software\\quelmora registry test\\") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::wstring wide_root = Wide(root);
  RegistrySettingsStore store{root};
};

TEST_F(RegistryStore, KeepsUtf16TextUnderAppAndSection) {
  // Shows that the key starts empty, so the later read can only find what this test wrote.
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), std::nullopt);
  store.Write("Velmarin", "quelmora", "saverimage", "C:\\写真\\星 ☆.ico");
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "C:\\写真\\星 ☆.ico");
  // Where the classic runtime keeps it, as one REG_SZ value.
  wchar_t value[64] = {};
  // In bytes, not characters: 64 * 2 = 128 going in, and the size of the data coming out.
  DWORD bytes = sizeof value;
  DWORD type = 0;
  // RRF_RT_ANY accepts every type, which leaves the type for the test itself to check.
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, Key(L"Velmarin\\quelmora").c_str(), L"saverimage",
                         RRF_RT_ANY, &type, value, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(value, L"C:\\写真\\星 ☆.ico");
}

TEST_F(RegistryStore, AValueWrittenByAnotherProgramIsRead) {
  const wchar_t text[] = L"D:\\icons\\a.ico";
  // Creates the missing subkeys as well. `sizeof text` includes the terminator: 15 characters, 30
  // bytes.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Key(L"Velmarin\\quelmora").c_str(), L"saverimage",
                            REG_SZ, text, sizeof text),
            ERROR_SUCCESS);
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "D:\\icons\\a.ico");
}

TEST_F(RegistryStore, AValueThatIsNotTextCountsAsAbsent) {
  const DWORD number = 7;
  // The store's first query, for the size, already refuses a REG_DWORD because it admits REG_SZ
  // only.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Key(L"Velmarin\\quelmora").c_str(), L"saverimage",
                            REG_DWORD, &number, sizeof number),
            ERROR_SUCCESS);
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), std::nullopt);
}

TEST_F(RegistryStore, AKeyThatCannotBeMadeIsError75AndKeepsWhatWasThere) {
  store.Write("Velmarin", "quelmora", "saverimage", "kept");
  // A key that lives only until the session ends can hold no lasting key.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Key(L"volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Closing the handle does not remove the key; it stays until TearDown deletes the tree.
  RegCloseKey(key);
  RegistrySettingsStore unwritable{root + "\\volatile"};
  try {
    unwritable.Write("Velmarin", "quelmora", "saverimage", "x");
    // Records the failure without leaving the test, so the last check still runs.
    ADD_FAILURE() << "the write went through";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), RuntimeError::kPathFileAccess);
  }
  // Read through the first store, whose keys lie beside the volatile one.
  EXPECT_EQ(store.Read("Velmarin", "quelmora", "saverimage"), "kept");
}

}  // namespace
}  // namespace quelmora::win32
