#pragma once
#include <string>
#include <string_view>

namespace zentyl {

// The program's version data, fixed at build time from the project version.
struct AppVersion {
    std::string ProductName;   // "Zentyl"
    std::string FileVersion;   // "a.b.c.d"
    std::string ShortVersion;  // see MakeShortVersion
    std::string AppTitle;      // ProductName + " Rev." + ShortVersion
};

// a.b, then ".c" when c is not "0", then ".b." + d when d is not "0" (3.3.0.5 -> 3.3.b.5).
std::string MakeShortVersion(std::string_view file_version);
AppVersion MakeAppVersion(std::string_view product, std::string_view file_version);
// The version of this build.
const AppVersion& BuildVersion();

// The name of the versioned copy the desktop program leaves of itself at start: product +
// ".Rev." + short version, with the platform's executable suffix.
std::string ExecutableCopyName(const AppVersion& v);

}  // namespace zentyl
