#pragma once
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

inline constexpr std::size_t kMeterRecordSize = 11;
using MeterRecord = std::span<const std::uint8_t, kMeterRecordSize>;

// The text of one meter record for a selector and a month (two-digit year): time stamp, tab,
// value; empty when the record does not answer that selector and month.
std::string DecodeMeterRecord(MeterRecord record, std::string_view selector, int month, int year,
                              bool base_only);
// The same into a text that is reused (its storage kept); false, with the text untouched, when
// the record does not answer. With `number`, also the value as a number where the record's text
// is its plain counter (the table then need not read the text back), NaN otherwise.
bool DecodeMeterRecordInto(std::string& text, MeterRecord record, std::string_view selector,
                           int month, int year, bool base_only, double* number = nullptr);

// The same for a record known to answer (its month and type checked): the text is written.
void WriteMeterRecordInto(std::string& text, MeterRecord record, bool base_only,
                          double* number = nullptr);

// The record types (a record's first byte) whose records answer a selector.
using RecordTypes = std::bitset<256>;
RecordTypes RecordTypesAnswering(std::string_view selector);

// The record's counter: base plus the decoded addend (0 with base_only), modulo 10000.
int RecordCounter(MeterRecord record, bool base_only);

// Reading lines ("T1-2011.03.01-0000=00001234") of the counter records of an answer payload
// (answer code and meter number first, then 11-byte records; a trailing partial record is
// ignored).
std::vector<std::string> MakeReadingLines(std::span<const std::uint8_t> payload, bool base_only);

// Hexadecimal text (two digits per byte, either case) to bytes. False when a character is not a
// hexadecimal digit (the bytes are then undefined); an odd last digit is ignored.
bool HexToBytes(std::string_view hex, std::vector<std::uint8_t>& bytes);
// The same into hex.size() / 2 bytes at `bytes`.
bool HexToBytes(std::string_view hex, std::uint8_t* bytes);
bool IsHexText(std::string_view hex);

}  // namespace zentyl
