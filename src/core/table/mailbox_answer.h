#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentyl {

// The meter families a mailbox answer is decoded for, by the start of the PROTOCOL name.
enum class MeterFamily { Other, E410, E440 };
MeterFamily MeterFamilyOf(std::string_view protocol);

// The meter's own answer inside a stored ANS: a framed protocol (name ending in "F") carries two
// check bytes after it and, for E-410F and E-440F, a frame head before it.
std::string_view UnframedAnswer(std::string_view ans, std::string_view protocol);

// A column selector of mailbox rows, and the segments (by their RUN) that answer it.
struct MailboxSelector {
    enum class Kind { Energy, Power, MeterClock, ClockSetup, RelayState, TariffSetup, DlsSetup };
    Kind kind = Kind::Energy;
    int tariff = 0;   // energy: 0 the sum, 1..4 a tariff
    char period = 0;  // energy: 'D' day, 'M' month, 0 the current reading
};
std::optional<MailboxSelector> ParseMailboxSelector(std::string_view filter);
bool SelectorTakesRun(const MailboxSelector& selector, std::string_view run);

// The time stamp of a stored answer (TIMEDATE: second, minute, hour, day - 1, month - 1,
// year - 2000); empty when the text is not hexadecimal, too short or no real date and time.
struct SegmentTime {
    int year = 0;  // two digits
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
std::optional<SegmentTime> ReadSegmentTime(std::string_view timedate);
// "05.03 12:30"
std::string SegmentStamp(const SegmentTime& time);
// "05032011 123000", the stamp the ASQ data is cut from.
std::string CompactSegmentStamp(const SegmentTime& time);

// What one stored answer says for a selector.
struct AnswerValue {
    enum class Kind {
        Value,        // a value text
        NoValue,      // the answer holds nothing for the selector ("****" or "----")
        LookFurther,  // an energy answer without this number: the search goes on
        Damaged,      // wrong length, not hexadecimal, impossible contents
    };
    Kind kind = Kind::NoValue;
    std::string text;
};

// No selector reads a longer answer.
inline constexpr std::size_t kLongestMailboxAnswer = 96;

// Decodes the unframed answer of a segment whose RUN the selector takes: its hexadecimal text
// and its bytes (null when the text is not hexadecimal; needed only up to the longest answer).
// Never throws: damaged answers give "****" (wrong length) or "----".
AnswerValue DecodeMailboxAnswer(const MailboxSelector& selector, MeterFamily family,
                                std::string_view run, std::string_view hex,
                                const std::uint8_t* bytes, const SegmentTime& time);

}  // namespace zentyl
