#pragma once
// The ordered list of serial port names a run searches, and how task files name its entries.
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

class IniFile;

// Brings COM1..COM256 (any letter case) to the front in numeric order; the other names follow
// in the order the exchanges leave them.
void OrderPortNames(std::vector<std::string>& names);

// Position of a PORT= text in the list, or -1. Letter case does not matter, and "/dev/ttyS0"
// and "ttyS0" name the same port, whichever form the list holds.
int FindPortName(const std::vector<std::string>& names, std::string_view text);

// Splits an operator's list "a,b,c" (commas or blanks) into names, dropping empty ones.
std::vector<std::string> SplitPortList(std::string_view text);

// Ports the settings file adds to the machine's list: section [Ports], key Extra, a list as
// SplitPortList reads it.
std::vector<std::string> SettingsExtraPorts(const IniFile& settings);

// The ports a run may use: the platform's own list, or an operator's list that replaces it,
// plus names added from the settings file (those not already listed), then ordered.
std::vector<std::string> ComposePortList(std::vector<std::string> system_ports,
                                         const std::vector<std::string>* replacement,
                                         const std::vector<std::string>& extra);

}  // namespace zentyl
