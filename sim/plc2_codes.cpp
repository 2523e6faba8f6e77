/*
 * Translates PLC-II command codes to names and back by searching one constant table from the top.
 * Neither direction fails loudly: an unknown code gives an empty name, and an unknown name gives
 * no value.
 */
#include "sim/plc2_codes.h"

#include <array>

namespace zentyl::sim::plc2 {
namespace {

struct Named {
    std::uint8_t code;
    std::string_view name;
};

// The size must match the number of rows: a smaller one does not compile, and a larger one adds
// zeroed rows.
constexpr std::array<Named, 37> kNames = {{
    {0x00, "SET_CONFIG"},    {0x01, "SET_TIMEDATE"},    {0x06, "SET_ADDR"},
    {0x08, "SET_BAUDRATE"},  {0x0A, "SET_PASSWORD"},    {0x0B, "SET_PTENABLE"},
    {0x14, "SET_P_LIST"},    {0x15, "SET_ADD_NODE"},    {0x16, "SET_DEL_NODE"},
    {0x18, "SET_SL_CONFIG"}, {0x19, "SET_SEG_NUM"},     {0x1A, "SET_SEG_STATUS"},
    {0x1B, "SET_SEG_REQ"},   {0x1D, "SET_CLR_ALL_SEG"}, {0x1E, "SET_REPLACE_ID"},
    {0x1F, "SET_PARENT"},    {0x40, "COMM_PROTECTED"},  {0x7A, "SET_HEXSTREAM"},
    {0x7D, "SET_CLEAR_ST"},  {0x7E, "SET_HEXSTRING"},   {0x7F, "SET_BOOTERASE"},
    {0x80, "GET_CONFIG"},    {0x81, "GET_TIMEDATE"},    {0x83, "GET_VERINFO"},
    {0x86, "GET_ADDR"},      {0x88, "GET_BAUDRATE"},    {0x90, "GET_NL_PAGE"},
    {0x94, "GET_P_LIST"},    {0x97, "GET_MOD_CONFIG"},  {0x98, "GET_SL_CONFIG"},
    {0x99, "GET_SEG_NUM"},   {0x9A, "GET_SEG_STATUS"},  {0x9B, "GET_SEG_REQ"},
    {0x9C, "GET_SEG_ANS"},   {0x9F, "GET_PARENT"},      {0xA0, "GET_TIMESLOT"},
    {0xF0, "GET_LOG_FILE"},
}};

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view CodeName(std::uint8_t code) {
    for (const Named& n : kNames) {
        if (n.code == code) return n.name;
    }
    return {};
}

std::optional<std::uint8_t> CodeByName(std::string_view name) {
    // An alias outside the table, so it works one way only: CodeName gives SET_CLEAR_ST for 0x7D.
    if (name == "FORMAT") return kSetClearSt;
    for (const Named& n : kNames) {
        if (n.name == name) return n.code;
    }
    return std::nullopt;
}

}  // namespace zentyl::sim::plc2
