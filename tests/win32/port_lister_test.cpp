// The registry port list: names from the values' data, put in order by the core's rule.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/channels/port_names.h"
#include "platform_win32/win32_port_lister.h"

namespace zentyl {
namespace {

// Writes made-up port values under a test key in HKEY_CURRENT_USER, has the lister read them back,
// and checks the names before and after OrderPortNames. The fixture deletes the whole test tree
// before and after its tests, so each starts without the key and leaves no values for the next.
// The last test reads the machine's own list, where the ports vary, so it checks only the form of
// the names.
constexpr const wchar_t* kKey = L"Software\\Zentyl tests\\SERIALCOMM";

class RegistryPorts : public ::testing::Test {
  protected:
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zentyl tests"); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Zentyl tests"); }

    void Add(const wchar_t* device, const wchar_t* port) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        // REG_SZ sizes are in bytes and include the terminator: "COM2" gives (4 + 1) * 2 = 10.
        const DWORD bytes = static_cast<DWORD>((wcslen(port) + 1) * sizeof(wchar_t));
        ::RegSetValueExW(key, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(port), bytes);
        ::RegCloseKey(key);
    }
};

TEST_F(RegistryPorts, ListsEveryPortAndTheCoreOrdersThemByNumber) {
    Add(L"\\Device\\Serial0", L"COM10");
    Add(L"\\Device\\Serial1", L"COM2");
    Add(L"\\Device\\VirtualA", L"CNCA0");
    Add(L"\\Device\\Serial2", L"com1");
    Win32PortLister lister(Win32PortLister::Root::CurrentUser, kKey);
    std::vector<std::string> names = lister.ListPorts();
    // The lister's order is left open, so a sorted copy is compared. Plain byte order puts
    // capitals first and "COM10" before "COM2".
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"CNCA0", "COM10", "COM2", "com1"}));
    OrderPortNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"com1", "COM2", "COM10", "CNCA0"}));
}

TEST_F(RegistryPorts, AMachineWithoutTheKeyHasNoPorts) {
    Win32PortLister lister(Win32PortLister::Root::CurrentUser, kKey);
    EXPECT_TRUE(lister.ListPorts().empty());
}

TEST(Win32PortListerTest, TheMachineListHoldsOnlyPortNames) {
    for (const std::string& name : Win32PortLister().ListPorts()) {
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('\0'), std::string::npos);
    }
}

}  // namespace
}  // namespace zentyl
