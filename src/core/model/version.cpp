/*
 * Derives the short version, window title and executable copy name from a single dotted version
 * string, which the build may supply as a macro.
 */
#include "core/model/version.h"

#include <vector>

#ifndef ZENTYL_FILE_VERSION
// Stands in when the build defines no version; the short form is then "0.0".
#define ZENTYL_FILE_VERSION "0.0.0.0"
#endif

namespace zentyl {

std::string MakeShortVersion(std::string_view v) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = v.find('.', start);
        parts.push_back(v.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Missing parts become "0" and parts beyond the fourth are dropped, so the indexing below is
    // valid: "1.2" stays "1.2".
    parts.resize(4, "0");
    std::string s = std::string(parts[0]) + "." + std::string(parts[1]);
    // Parts are compared as text, so "00" would be kept.
    if (parts[2] != "0") s += "." + std::string(parts[2]);
    if (parts[3] != "0") s += ".b." + std::string(parts[3]);
    return s;
}

AppVersion MakeAppVersion(std::string_view product, std::string_view file_version) {
    AppVersion v;
    v.ProductName = product;
    v.FileVersion = file_version;
    v.ShortVersion = MakeShortVersion(file_version);
    v.AppTitle = v.ProductName + " Rev." + v.ShortVersion;
    return v;
}

const AppVersion& BuildVersion() {
    // Built once at the first call, so the returned reference stays valid until static
    // destruction.
    static const AppVersion version = MakeAppVersion("Zentyl", ZENTYL_FILE_VERSION);
    return version;
}

std::string ExecutableCopyName(const AppVersion& v) {
#ifdef _WIN32
    return v.ProductName + ".Rev." + v.ShortVersion + ".exe";
#else
    return v.ProductName + ".Rev." + v.ShortVersion;
#endif
}

}  // namespace zentyl
