#include "core/table/meter_record.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/model/text.h"
#include "core/table/addend_code.h"
#include "core/table/cell_number.h"

namespace zentyl {
namespace {

std::string HexUpper(unsigned value, int width) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string PadFront(std::string s, std::size_t width) {
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

// "%0.2d" of a number in 0..999, written at p; returns the end.
char* PutTwoDigits(char* p, int v) {
    if (v >= 100) {
        *p++ = static_cast<char>('0' + v / 100);
        v %= 100;
    }
    *p++ = kDigitPairs[2 * v];
    *p++ = kDigitPairs[2 * v + 1];
    return p;
}

unsigned Word(MeterRecord r, int at) {
    return r[at] | (r[at + 1] << 8);
}

// Bytes 1..3 as a 24-bit number plus byte 4 as hundredths; absent when all four are 0xFF.
std::string Reading24(MeterRecord r) {
    if (r[1] == 0xFF && r[2] == 0xFF && r[3] == 0xFF && r[4] == 0xFF) return "нет данных";
    return FormatFixed((r[1] + 256.0 * r[2] + 65536.0 * r[3]) + r[4] / 100.0, 2);
}

// The selector a record type answers; empty for types that never match, "*" for any selector.
std::string_view SelectorOf(int type) {
    switch (type) {
        case 0:
        case 16:
            return "T1";
        case 1:
        case 17:
            return "T2";
        case 2:
        case 18:
            return "T3";
        case 3:
        case 19:
            return "T4";
        case 15:
        case 31:
            return "SUM";
        case 14:
        case 30:
        case 24:
        case 25:
        case 26:
            return "TS";
        case 64:
            return "T1/00:00";
        case 65:
            return "T2/00:00";
        case 66:
            return "T3/00:00";
        case 67:
            return "T4/00:00";
        case 68:
            return "30min";
        case 69:
            return "ERP.SUM/00:00";
        case 70:
            return "ERM.SUM/00:00";
        case 72:
            return "SN";
        case 73:
            return "STATUS";
        case 79:
            return "SUM/00:00";
        case 128:
            return "COLD_A";
        case 129:
            return "COLD_B";
        case 130:
            return "HOT_A";
        case 131:
            return "HOT_B";
        case 218:
        case 225:
            return "*";
        default:
            return {};
    }
}

// A counter, 0..9999: "%0.4d".
char* PutCounter(char* p, int counter) {
    const char* high = kDigitPairs + 2 * (counter / 100);
    const char* low = kDigitPairs + 2 * (counter % 100);
    *p++ = high[0];
    *p++ = high[1];
    *p++ = low[0];
    *p++ = low[1];
    return p;
}

double CounterNumber(int counter) {
    return counter >= 0 && counter <= 9999 ? counter : std::numeric_limits<double>::quiet_NaN();
}

// The record types whose value is the plain counter (the value text's default).
bool IsCounterType(int type) {
    return (type >= 0 && type <= 3) || (type >= 16 && type <= 19) || type == 15 || type == 31;
}

// Appends the record's value; returns it as a number where the text is the plain counter, NaN
// for the other texts.
double AppendValueText(std::string& text, MeterRecord r, bool base_only) {
    constexpr double kOther = std::numeric_limits<double>::quiet_NaN();
    const int type = r[0];
    const double fine = Word(r, 1) + (base_only ? 0 : DecodeAddend(r[3], r[4])) / 100.0;
    switch (type) {
        case 14:
        case 30:
            text += PadFront(FormatFixed(fine, 2), 7);
            return kOther;
        case 24:
        case 25:
        case 26: {
            const char letter[2] = {static_cast<char>('A' + type - 24), '\0'};
            text += PadFront(FormatFixed(fine, 2) + "+" + letter, 7);
            return kOther;
        }
        case 64:
        case 65:
        case 66:
        case 67:
        case 69:
        case 70:
        case 79:
            text += Reading24(r);
            return kOther;
        case 68:
            text += FormatFixed((r[2] + 256.0 * r[3]) + r[4] / 100.0, 2);
            return kOther;
        case 72:
            text += IntToStr(static_cast<std::int32_t>(
                Word(r, 1) | (static_cast<std::uint32_t>(Word(r, 3)) << 16)));
            return kOther;
        case 73:
            text += HexUpper(Word(r, 1), 4) + "/" + HexUpper(Word(r, 3), 4);
            return kOther;
        case 128:
        case 129:
        case 130:
        case 131:
            text += FormatFixed(RecordCounter(r, base_only) / 10.0, 1);
            return kOther;
        case 218: {
            static const char* const states[] = {"Не выполнено", "Исполняется", "Выполнено"};
            text += std::string(r[1] < 3 ? states[r[1]] : "") + " (" + HexUpper(r[2], 2) + "h)";
            return kOther;
        }
        case 225:
            text += "Модем ОК";
            return kOther;
        default: {
            const int counter = RecordCounter(r, base_only);
            char digits[4];
            text.append(digits, PutCounter(digits, counter));
            return CounterNumber(counter);
        }
    }
}

const char* ReadingPrefix(int type) {
    switch (type) {
        case 0:
        case 16:
            return "T1-";
        case 1:
        case 17:
            return "T2-";
        case 2:
        case 18:
            return "T3-";
        case 3:
        case 19:
            return "T4-";
        case 15:
        case 31:
            return "SUM-";
        case 128:
            return "COLD_A-";
        case 129:
            return "COLD_B-";
        case 130:
            return "HOT_A-";
        case 131:
            return "HOT_B-";
        default:
            return nullptr;
    }
}

}  // namespace

int RecordCounter(MeterRecord r, bool base_only) {
    return static_cast<int>((Word(r, 1) + (base_only ? 0 : DecodeAddend(r[3], r[4]))) % 10000);
}

namespace {

bool Answers(int type, std::string_view selector) {
    const std::string_view answers = SelectorOf(type);
    return !answers.empty() && (answers == "*" || selector == answers);
}

}  // namespace

RecordTypes RecordTypesAnswering(std::string_view selector) {
    // Worked out once: the types of each selector, and those that answer any (a cell asks on
    // its own, e.g. for each meter of an export).
    struct Selectors {
        RecordTypes any;
        std::vector<std::pair<std::string_view, RecordTypes>> named;
    };
    static const Selectors selectors = [] {
        Selectors s;
        for (std::size_t type = 0; type < 256; ++type) {
            const std::string_view answers = SelectorOf(static_cast<int>(type));
            if (answers.empty()) continue;
            if (answers == "*") {
                s.any.set(type);
                continue;
            }
            auto it = std::find_if(s.named.begin(), s.named.end(),
                                   [answers](const auto& n) { return n.first == answers; });
            if (it == s.named.end()) it = s.named.insert(s.named.end(), {answers, RecordTypes{}});
            it->second.set(type);
        }
        return s;
    }();
    for (const auto& [name, types] : selectors.named) {
        if (name == selector) return types | selectors.any;
    }
    return selectors.any;
}

bool DecodeMeterRecordInto(std::string& text, MeterRecord r, std::string_view selector, int month,
                           int year, bool base_only, double* number) {
    if (r[10] != year || r[9] + 1 != month || !Answers(r[0], selector)) return false;
    WriteMeterRecordInto(text, r, base_only, number);
    return true;
}

void WriteMeterRecordInto(std::string& text, MeterRecord r, bool base_only, double* number) {
    // dd.mm hh:mm (n), then a tab and the value; every number here is below 1000.
    char stamp[32];
    char* p = stamp;
    p = PutTwoDigits(p, r[8] + 1);
    *p++ = '.';
    p = PutTwoDigits(p, r[9] + 1);
    *p++ = ' ';
    p = PutTwoDigits(p, r[7]);
    *p++ = ':';
    p = PutTwoDigits(p, r[6]);
    *p++ = ' ';
    *p++ = '(';
    if (r[5] >= 100) *p++ = static_cast<char>('0' + r[5] / 100);
    if (r[5] >= 10) *p++ = static_cast<char>('0' + r[5] / 10 % 10);
    *p++ = static_cast<char>('0' + r[5] % 10);
    *p++ = ')';
    *p++ = '\t';
    if (IsCounterType(r[0])) {
        // The usual record: the whole text in one go.
        const int counter = RecordCounter(r, base_only);
        // A plain copy into the kept storage (assign allows for overlapping texts, at a cost).
        text.clear();
        text.append(stamp, PutCounter(p, counter));
        if (number) *number = CounterNumber(counter);
        return;
    }
    text.assign(stamp, p);
    const double value = AppendValueText(text, r, base_only);
    if (number) *number = value;
}

std::string DecodeMeterRecord(MeterRecord r, std::string_view selector, int month, int year,
                              bool base_only) {
    std::string text;
    DecodeMeterRecordInto(text, r, selector, month, year, base_only);
    return text;
}

std::vector<std::string> MakeReadingLines(std::span<const std::uint8_t> payload, bool base_only) {
    std::vector<std::string> lines;
    for (std::size_t at = 3; at + kMeterRecordSize <= payload.size(); at += kMeterRecordSize) {
        const MeterRecord r(payload.data() + at, kMeterRecordSize);
        const char* prefix = ReadingPrefix(r[0]);
        if (!prefix) continue;
        lines.push_back(prefix + ("20" + PadDecimal(r[10], 2)) + "." + PadDecimal(r[9] + 1, 2) +
                        "." + PadDecimal(r[8] + 1, 2) + "-" + PadDecimal(r[7], 2) +
                        PadDecimal(r[6], 2) + "=" + PadDecimal(RecordCounter(r, base_only), 8));
    }
    return lines;
}

namespace {

// A character's value as a hexadecimal digit; 0xFF for any other character.
constexpr std::array<std::uint8_t, 256> kNibbles = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(0xFF);
    for (int c = 0; c < 10; ++c)
        t['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t['A' + c] = static_cast<std::uint8_t>(10 + c);
        t['a' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return t;
}();

std::uint8_t Nibble(char c) {
    return kNibbles[static_cast<unsigned char>(c)];
}

}  // namespace

bool IsHexText(std::string_view hex) {
    std::uint8_t bad = 0;
    for (char c : hex)
        bad |= Nibble(c);
    return (bad & 0xF0) == 0;
}

#if defined(__SSE2__)
namespace {

// The digit values of 16 characters; `good` keeps, per character, all-ones only where every
// character so far was a hexadecimal digit.
__m128i Nibbles(__m128i c, __m128i& good) {
    // Unsigned x <= n where min(x, n) == x. Setting bit 5 folds 'A'..'F' onto 'a'..'f' and
    // leaves the digits as they are; no other character lands on either range.
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    good = _mm_and_si128(good, _mm_or_si128(is_digit, is_letter));
    return _mm_or_si128(_mm_and_si128(is_digit, digit),
                        _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Eight bytes from 16 digit values: each 16-bit lane holds the first digit in its low byte.
__m128i PairBytes(__m128i nibbles) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                        _mm_srli_epi16(nibbles, 8));
}

}  // namespace
#endif

bool HexToBytes(std::string_view hex, std::uint8_t* bytes) {
    // BINDATA of every meter is decoded on each table build: 32 digits at a time where the
    // processor allows, checked as they are decoded.
    const char* in = hex.data();
    std::size_t pairs = hex.size() / 2;
    unsigned bad = hex.size() % 2 ? Nibble(hex.back()) : 0;
#if defined(__SSE2__)
    __m128i good = _mm_set1_epi8(-1);
    for (; pairs >= 16; pairs -= 16, in += 32, bytes += 16) {
        const __m128i first = Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), good);
        const __m128i second =
            Nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)), good);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                         _mm_packus_epi16(PairBytes(first), PairBytes(second)));
    }
    if (_mm_movemask_epi8(good) != 0xFFFF) return false;
#endif
    for (std::size_t i = 0; i < pairs; ++i) {
        const std::uint8_t high = Nibble(in[2 * i]), low = Nibble(in[2 * i + 1]);
        bad |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return (bad & 0xF0) == 0;
}

bool HexToBytes(std::string_view hex, std::vector<std::uint8_t>& bytes) {
    bytes.resize(hex.size() / 2);
    return HexToBytes(hex, bytes.data());
}

}  // namespace zentyl
