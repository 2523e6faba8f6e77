/*
 * Holds the numeric rules that the steps of a compiled expression share. Operands and results are
 * doubles; remainder, bitwise operators, round and trunc pass through ToInt64 and so fail outside
 * the 64-bit range. Results that could overflow go through Finite, which turns an infinity into an
 * ECalcArithmetic at the step that produced it.
 */
#include "core/table/calc_arithmetic.h"

#include <cmath>

#include "core/table/calculator.h"

namespace zentyl {
namespace {

double Sign(double x) {
    // Zero comes back as x itself, so a negative zero keeps its sign.
    return x > 0 ? 1.0 : x < 0 ? -1.0 : x;
}

}  // namespace

void RaiseOverflow() {
    throw ECalcArithmetic("Floating point overflow");
}

void RaiseInvalidOperation() {
    throw ECalcArithmetic("Invalid floating point operation");
}

double Power(double base, double exponent) {
    if (base == 0.0) {
        if (exponent > 0.0) return 0.0;
        if (exponent == 0.0) return 1.0;
        throw ECalcArithmetic("Division by zero");
    }
    // A negative base fails even for a whole exponent: (-2)**2 raises instead of giving 4.
    if (base < 0.0) RaiseInvalidOperation();
    // std::pow, not exp(y * ln x): a power that is exactly representable comes out exact, so
    // trunc(2**3) is 8 and not 7.
    return Finite(std::pow(base, exponent));
}

double ApplyProduct(CalcToken op, double v, double r) {
    switch (op) {
        case CalcToken::Mul:
            return Finite(v * r);
        case CalcToken::Div:
            if (r == 0.0) throw ECalcArithmetic("Division by zero");
            return Finite(v / r);
        case CalcToken::Mod: {
            // Both operands are truncated first: 7.9 % 3.2 is 7 % 3 = 1, and 5 % 0.5 divides by
            // zero. The remainder takes the sign of the left operand, so -7 % 3 is -1.
            const std::int64_t a = ToInt64(v), b = ToInt64(r);
            if (b == 0) throw ECalcArithmetic("Division by zero");
            if (b == -1) return 0.0;  // also avoids the one overflowing case, INT64_MIN % -1
            return static_cast<double>(a % b);
        }
        default:
            // CalcToken::Percent: 200 %% 15 is 200 * 15 / 100 = 30.
            return Finite(v * r / 100.0);
    }
}

double ApplyBitwise(CalcToken op, std::int64_t a, std::int64_t b) {
    const std::int64_t r = op == CalcToken::Or ? (a | b) : op == CalcToken::Xor ? (a ^ b) : (a & b);
    return static_cast<double>(r);
}

double ApplyCompare(CalcToken op, double v, double r) {
    bool holds;
    switch (op) {
        case CalcToken::Less:
            holds = v < r;
            break;
        case CalcToken::LessEq:
            holds = v <= r;
            break;
        case CalcToken::Equal:
            holds = v == r;
            break;
        case CalcToken::NotEqual:
            holds = v != r;
            break;
        case CalcToken::GreaterEq:
            holds = v >= r;
            break;
        default:
            holds = v > r;
            break;
    }
    return holds ? 1.0 : 0.0;
}

// Names match exactly, in lower case; x is left untouched when none matches.
bool CallFunction(std::string_view name, double& x) {
    if (name == "round") {
        x = static_cast<double>(ToInt64(std::nearbyint(x)));  // halves to even
    } else if (name == "trunc") {
        x = static_cast<double>(ToInt64(x));
    } else if (name == "int") {
        // Stays in double, so a value beyond 64 bits passes here while "trunc" refuses it.
        x = std::trunc(x);
    } else if (name == "frac") {
        // Keeps the sign: -2.75 gives -0.75.
        x = x - std::trunc(x);
    } else if (name == "sin") {
        x = std::sin(x);
    } else if (name == "cos") {
        x = std::cos(x);
    } else if (name == "tan") {
        const double c = std::cos(x);
        if (c == 0.0) throw ECalcArithmetic("Division by zero");
        x = Finite(std::sin(x) / c);
    } else if (name == "atan") {
        x = std::atan(x);
    } else if (name == "ln") {
        if (x <= 0.0) RaiseInvalidOperation();
        x = std::log(x);
    } else if (name == "exp") {
        x = Finite(std::exp(x));
    } else if (name == "sign") {
        x = Sign(x);
    } else if (name == "sgn") {
        x = x > 0 ? 1.0 : 0.0;
    } else if (name == "xsgn") {
        // Negative values become 0, others pass unchanged.
        x = x >= 0 ? x : 0.0;
    } else {
        return false;
    }
    return true;
}

}  // namespace zentyl
