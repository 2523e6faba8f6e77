#pragma once
#include <cstdint>
#include <string>

namespace zentyl::testing {

// Stored time stamps (TIMEDATE: second, minute, hour, day - 1, month - 1, year - 2000).
inline constexpr const char* kMarch5th1230 = "001E0C04020B";  // 05.03.2011 12:30:00
inline constexpr const char* kMarch6th0815 = "2D0F0805020B";  // 06.03.2011 08:15:45
inline constexpr const char* kApril5th1230 = "001E0C04030B";  // 05.04.2011 12:30:00
inline constexpr const char* kMarch2010 = "001E0C04020A";     // 05.03.2010 12:30:00

// A SEGMENT child's property lines.
inline std::string Segment(const std::string& run, const std::string& ans,
                           const std::string& timedate = kMarch5th1230) {
    std::string s = "TYPE=SEGMENT\nRUN=" + run;
    if (!ans.empty()) s += "\nANS=" + ans;
    if (!timedate.empty()) s += "\nTIMEDATE=" + timedate;
    return s;
}

// An E-410 energy answer: one unused byte, then tariffs 1..4 as eight decimal digits each.
inline std::string E410Energy(const char* t1, const char* t2, const char* t3 = "00000000",
                              const char* t4 = "00000000") {
    return std::string("27") + t1 + t2 + t3 + t4;
}

// An E-440 reading as the meter sends it: b2 + 256 b3 + 65536 b0 + 16777216 b1.
inline std::string E440Reading(std::uint32_t v) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned b : {(v >> 16) & 0xFFu, v >> 24, v & 0xFFu, (v >> 8) & 0xFFu}) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// A per-tariff E-440 answer (16 bytes): the reading, then twelve bytes the cells do not read.
inline std::string E440Day(const std::string& reading) {
    return reading + std::string(24, '0');
}

// A whole E-440 energy answer (96 bytes): tariffs 1..4 at 16-byte steps.
inline std::string E440Whole(const std::string& t1, const std::string& t2, const std::string& t3,
                             const std::string& t4) {
    std::string s;
    for (const std::string* t : {&t1, &t2, &t3, &t4})
        s += *t + std::string(24, '0');
    return s + std::string(64, '0');
}

}  // namespace zentyl::testing
