// Ini text -> reads, writes, erases: never crashes; a written key reads back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/model/codepage.h"
#include "core/model/ini_file.h"

// Loads the input as ini text, looks up what LaunchHistory holds, then takes one RecentFiles key
// through write, read and erase, aborting on a wrong result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        zentyl::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    zentyl::IniFile ini;
    ini.SetText(text);
    for (const auto& [key, value] : ini.ReadSectionValues("LaunchHistory")) {
        (void)ini.ReadString("LaunchHistory", key, value);
    }
    ini.WriteString("RecentFiles", "1", "a.dat");
    // Written as RecentFiles but read as recentfiles, so section names must match without regard
    // to case.
    if (ini.ReadString("recentfiles", "1", "") != "a.dat") std::abort();
    ini.EraseSection("RecentFiles");
    if (ini.SectionExists("RecentFiles")) std::abort();
    return 0;
}
