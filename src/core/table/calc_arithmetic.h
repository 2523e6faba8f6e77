#pragma once
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/table/calc_tokenizer.h"

namespace zentyl {

// The arithmetic of the evaluator, shared by the runs of compiled expressions with resolved
// names and with numbered variables, so that both compute and fail alike. Failures raise
// ECalcArithmetic.

// Deeper nesting (parentheses, unary operators) is refused as a syntax error rather than risking
// the stack.
inline constexpr int kCalcMaxNesting = 128;

// Raise ECalcArithmetic: a value too large for a double, and one out of range of an operation.
[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseInvalidOperation();

// The value itself; a non-finite one (an overflow) fails. Inline: every step of a CALC column
// on every row checks its result.
inline double Finite(double v) {
    if (!std::isfinite(v)) [[unlikely]]
        RaiseOverflow();
    return v;
}
// Truncated toward zero; a value outside the 64-bit range fails.
inline std::int64_t ToInt64(double v) {
    const double t = std::trunc(v);
    // 2^63 is exact in double; everything in [-2^63, 2^63) converts without loss of range.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) [[unlikely]]
        RaiseInvalidOperation();
    return static_cast<std::int64_t>(t);
}
// base ** exponent.
double Power(double base, double exponent);
// v op r for the product level: "*", "/", "%" (integer remainder) and "%%" (v * r / 100).
double ApplyProduct(CalcToken op, double v, double r);
// a op b for the bitwise level: "|", "^", "&" of the operands truncated by ToInt64.
double ApplyBitwise(CalcToken op, std::int64_t a, std::int64_t b);
// v op r for a comparison: 1 when it holds, else 0.
double ApplyCompare(CalcToken op, double v, double r);
// A built-in function applied to x in place; false when the name is none of them.
bool CallFunction(std::string_view name, double& x);

}  // namespace zentyl
