#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zentyl {

// "00" to "99", two characters each: numbers written a pair of digits at a time.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A cell text as a number: an optional sign, digits with "." as the decimal separator, an
// optional exponent; blanks around it are allowed. Empty text, "----", words, infinities and a
// text with a tab are not numbers.
std::optional<double> ParseCellNumber(std::string_view text);

// "%.*f" with the precision of a PREC key, always with "." (a negative precision means 6, as in
// the C library; more than 50 digits are not shown).
std::string FormatPrecision(double value, int precision);
// The same into a text that is reused (its storage kept).
void FormatPrecisionInto(std::string& text, double value, int precision);
// The same, returning what ParseCellNumber reads back from the text (0 when not a number),
// mostly without reading it: a recalculation feeds its results to later columns.
double FormatPrecisionReadBack(std::string& text, double value, int precision);

}  // namespace zentyl
