#pragma once
#include <string>
#include <string_view>

namespace zentyl::win32 {

// UTF-8 <-> UTF-16, the text forms of the core and of the Windows API.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The system's message for an error code (GetLastError, WSAGetLastError), one line of UTF-8.
std::string ErrorMessage(unsigned long code);

}  // namespace zentyl::win32
