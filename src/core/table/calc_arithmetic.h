#pragma once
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

// The value itself; a non-finite one (an overflow) fails.
double Finite(double v);
// Truncated toward zero; a value outside the 64-bit range fails.
std::int64_t ToInt64(double v);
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
