/*
 * Maps a PLC-I command byte to its name through a table of 256 entries. The table is made once, on
 * the first call, by laying a short list of known codes over a default filling; later calls return
 * a reference to the same static array. There is an entry for each byte value, so the inline
 * lookup in the header needs no range check.
 */
#include "core/plc1/plc1_names.h"

#include <utility>

namespace zentyl {

const std::array<std::string_view, 256>& PlcICommandNames() {
    static const std::array<std::string_view, 256> names = [] {
        std::array<std::string_view, 256> t;
        // Filled before the known codes go in, so a code the list skips, such as 0x02, reads XXX
        // and not an empty view.
        t.fill(kUnknownCommandName);
        constexpr std::pair<int, std::string_view> known[] = {
            {0x00, "SET_CONFIG"},     {0x01, "SET_TIMEDATE"},   {0x04, "SET_RTC_PPM"},
            {0x06, "SET_ADDR"},       {0x07, "SET_FTDMY"},      {0x08, "SET_BAUDRATE"},
            {0x09, "SET_BILLINGDAY"}, {0x0A, "SET_PASSWORD"},   {0x0B, "SET_PTENABLE"},
            {0x0C, "SET_PLCCOMM"},    {0x40, "COMM_PROTECTED"}, {0x75, "GET_RESTARTTIMEDATE"},
            {0x76, "SET_HOTRESET"},   {0x77, "GET_MEM"},        {0x78, "SET_CLEAR_DEV_FILE"},
            {0x79, "SET_SRAMTEST"},   {0x7A, "SET_HEXSTREAM"},  {0x7B, "SET_CLEAR_LP"},
            {0x7C, "SET_DFLAGS"},     {0x7D, "SET_CLEAR_ST"},   {0x7E, "SET_HEXSTRING"},
            {0x7F, "SET_BOOTERASE"},  {0x80, "GET_CONFIG"},     {0x81, "GET_TIMEDATE"},
            {0x82, "GET_LASTPACKET"}, {0x83, "GET_VERINFO"},    {0x84, "GET_RTC_PPM"},
            {0x85, "GET_M_STACK"},    {0x86, "GET_ADDR"},       {0x87, "GET_LINESTATE"},
            {0x88, "GET_BAUDRATE"},   {0x89, "GET_BILLINGDAY"}, {0x8A, "GET_PLCEMPTY"},
            {0x8B, "GET_FP"},         {0x91, "GET_MB_STATUS"},
        };
        for (const auto& [code, name] : known)
            t[static_cast<std::size_t>(code)] = name;
        return t;
    }();
    return names;
}

}  // namespace zentyl
