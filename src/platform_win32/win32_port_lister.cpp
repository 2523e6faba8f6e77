/*
 * Turns the text values under one registry key into a list of UTF-8 port names, with buffers sized
 * once from the key's own maxima; a key that cannot be opened gives an empty list.
 */
#include "platform_win32/win32_port_lister.h"

#include <windows.h>

#include "platform_win32/win32_text.h"

namespace zentyl {

std::vector<std::string> Win32PortLister::ListPorts() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    const HKEY root = root_ == Root::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (::RegOpenKeyExW(root, key_.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return names;  // no serial port has ever been there
    DWORD value_max = 0;
    DWORD data_max = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &value_max, &data_max, nullptr, nullptr);
    // The reported maximum leaves out the terminator, which the enumeration also needs room for.
    std::wstring value(value_max + 1, L'\0');
    // data_max counts bytes: 10 for "COM5" with its terminator gives 10 / 2 + 1 = 6 characters.
    std::wstring data(data_max / sizeof(wchar_t) + 1, L'\0');
    for (DWORD i = 0;; ++i) {
        // Each call overwrites both lengths with what it stored, so they go back to full capacity
        // every round.
        DWORD value_len = static_cast<DWORD>(value.size());
        DWORD data_bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        const LONG r = ::RegEnumValueW(key, i, value.data(), &value_len, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data.data()), &data_bytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        // The data need not end with a terminator; it ends at the first one when it has one.
        std::wstring name(data.data(), data_bytes / sizeof(wchar_t));
        if (const auto nul = name.find(L'\0'); nul != std::wstring::npos) name.resize(nul);
        if (!name.empty()) names.push_back(win32::Narrow(name));
    }
    ::RegCloseKey(key);
    return names;
}

}  // namespace zentyl
