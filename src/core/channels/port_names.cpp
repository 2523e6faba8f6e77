/*
 * Finds, orders, splits and merges serial port names, ignoring letter case when it compares them.
 * The merged list adds an extra name only when the lookup doesn't find it, and is ordered last so
 * that added COM ports take their numeric place too.
 */
#include "core/channels/port_names.h"

#include <utility>

#include "core/model/ini_file.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";

std::string_view WithoutDev(std::string_view name) {
    return StartsWith(name, kDevPrefix) ? name.substr(kDevPrefix.size()) : name;
}

int IndexOfNoCase(const std::vector<std::string>& names, std::string_view text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EqualsNoCase(names[i], text)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

// Each number found is swapped into position k, so the first k names are already in place. The
// swap can reorder the others: A, B, COM1 becomes COM1, B, A. A second copy of a COM name stays
// among the others.
void OrderPortNames(std::vector<std::string>& names) {
    std::size_t k = 0;
    for (int n = 1; n <= 256 && k < names.size(); ++n) {
        const int i = IndexOfNoCase(names, "COM" + IntToStr(n));
        if (i < 0) continue;
        std::swap(names[static_cast<std::size_t>(i)], names[k]);
        ++k;
    }
}

int FindPortName(const std::vector<std::string>& names, std::string_view text) {
    const int exact = IndexOfNoCase(names, text);
    // An empty text must not reach the second pass, where it would match an entry that is just
    // "/dev/".
    if (exact >= 0 || text.empty()) return exact;
    const std::string_view bare = WithoutDev(text);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EqualsNoCase(WithoutDev(names[i]), bare)) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> SplitPortList(std::string_view text) {
    std::vector<std::string> names;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t') {
            if (!current.empty()) names.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next name
            // is collected.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) names.push_back(std::move(current));
    return names;
}

std::vector<std::string> SettingsExtraPorts(const IniFile& settings) {
    return SplitPortList(settings.ReadString("Ports", "Extra", ""));
}

std::vector<std::string> ComposePortList(std::vector<std::string> system_ports,
                                         const std::vector<std::string>* replacement,
                                         const std::vector<std::string>& extra) {
    // An operator's own list is used exactly as given, order included.
    if (replacement) return *replacement;
    for (const std::string& name : extra) {
        // The lookup runs on the growing list, so a name repeated within extra is also added once.
        if (FindPortName(system_ports, name) < 0) system_ports.push_back(name);
    }
    OrderPortNames(system_ports);
    return system_ports;
}

}  // namespace zentyl
