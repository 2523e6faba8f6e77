/*
 * Turns the one-byte codes of PLC-II commands and node platforms into display names. Command names
 * come from a table covering every byte value, platform names from a switch, and both give "XXX"
 * for a code they do not list, so a lookup needs no error path. The names are string literals, so
 * the returned views stay valid for the whole run.
 */
#include "core/plc2/plc2_names.h"

#include <utility>

namespace zentyl {

const std::array<std::string_view, 256>& PlcIICommandNames() {
    // Built by the lambda on the first call and shared afterwards, which is why a reference can be
    // returned.
    static const std::array<std::string_view, 256> names = [] {
        std::array<std::string_view, 256> n;
        // The filler must go in before the names, because it overwrites all 256 entries.
        n.fill("XXX");
        static constexpr std::pair<std::uint8_t, std::string_view> kNamed[] = {
            {0x00, "SET_CONFIG"},     {0x01, "SET_TIMEDATE"},   {0x06, "SET_ADDR"},
            {0x08, "SET_BAUDRATE"},   {0x14, "SET_P_LIST"},     {0x15, "SET_ADD_NODE"},
            {0x16, "SET_DEL_NODE"},   {0x18, "SET_SL_CONFIG"},  {0x19, "SET_SEG_NUM"},
            {0x1A, "SET_SEG_STATUS"}, {0x1B, "SET_SEG_REQ"},    {0x1D, "SET_CLR_ALL_SEG"},
            {0x1E, "SET_REPLACE_ID"}, {0x1F, "SET_PARENT"},     {0x7A, "SET_HEXSTREAM"},
            {0x7D, "SET_CLEAR_ST"},   {0x7E, "SET_HEXSTRING"},  {0x7F, "SET_BOOTERASE"},
            {0x80, "GET_CONFIG"},     {0x81, "GET_TIMEDATE"},   {0x83, "GET_VERINFO"},
            {0x86, "GET_ADDR"},       {0x88, "GET_BAUDRATE"},   {0x90, "GET_NL_PAGE"},
            {0x94, "GET_P_LIST"},     {0x97, "GET_MOD_CONFIG"}, {0x98, "GET_SL_CONFIG"},
            {0x99, "GET_SEG_NUM"},    {0x9A, "GET_SEG_STATUS"}, {0x9B, "GET_SEG_REQ"},
            {0x9C, "GET_SEG_ANS"},    {0x9F, "GET_PARENT"},     {0xF0, "GET_LOG_FILE"},
        };
        // The codes repeat the values of plc2::Code in the header, so a new command needs an entry
        // in both. A byte cannot index past the table.
        for (const auto& [code, name] : kNamed)
            n[code] = name;
        return n;
    }();
    return names;
}

std::string_view PlatformName(std::uint8_t code) {
    switch (code) {
        case 0:
            return "hpHostStandard";
        case 1:
            return "hpE410";
        case 2:
            return "hpE440";
        case 3:
            return "hpPlcGate";
        case 4:
            return "hpRfGate";
        case 5:
            return "hpE410F";
        case 6:
            return "hpE440F";
        case 7:
            return "hpPS";
        case 8:
            return "hpE415";
        case 9:
            return "hpE445";
        case 10:
            return "hpSlave";
        case 250:
            return "hpNone";
        case 254:
            return "hpTest";
        case 255:
            return "hpUnknown";
        default:
            return "XXX";
    }
}

}  // namespace zentyl
