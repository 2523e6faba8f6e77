#include "core/table/calculator.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/table/calc_tokenizer.h"

namespace zentyl {
namespace {

// Deeper nesting is refused as a syntax error rather than risking the stack.
constexpr int kMaxNesting = 128;

[[noreturn]] void SyntaxError() {
    throw ECalculate(kCalcSyntaxError);
}

double Finite(double v) {
    if (!std::isfinite(v)) throw ECalcArithmetic("Floating point overflow");
    return v;
}

std::int64_t ToInt64(double v) {
    const double t = std::trunc(v);
    // 2^63 is exact in double; everything in [-2^63, 2^63) converts without loss of range.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) {
        throw ECalcArithmetic("Invalid floating point operation");
    }
    return static_cast<std::int64_t>(t);
}

double Power(double base, double exponent) {
    if (base == 0.0) {
        if (exponent > 0.0) return 0.0;
        if (exponent == 0.0) return 1.0;
        throw ECalcArithmetic("Division by zero");
    }
    if (base < 0.0) throw ECalcArithmetic("Invalid floating point operation");
    // std::pow, not exp(y * ln x): a power that is exactly representable comes out exact, so
    // trunc(2**3) is 8 and not 7.
    return Finite(std::pow(base, exponent));
}

// Tokens: CalcTokenizer over the text, or CalcTokenReplay of a text tokenized before.
template <class Tokens>
class Parser {
  public:
    Parser(Tokens tokens, const CalcResolver& resolver)
        : tokens_(std::move(tokens)), resolve_(resolver) {}

    double Run() {
        tokens_.Next();
        double v = Expr();
        while (tokens_.Token == CalcToken::Semicolon) {
            tokens_.Next();
            v = Expr();
        }
        if (tokens_.Token != CalcToken::End) SyntaxError();
        return v;
    }

  private:
    CalcToken Tok() const { return tokens_.Token; }

    double Expr() {
        double v = Compare();
        for (;;) {
            const CalcToken op = Tok();
            if (op != CalcToken::Or && op != CalcToken::Xor && op != CalcToken::And) return v;
            tokens_.Next();
            const std::int64_t a = ToInt64(v), b = ToInt64(Compare());
            const std::int64_t r = op == CalcToken::Or    ? (a | b)
                                   : op == CalcToken::Xor ? (a ^ b)
                                                          : (a & b);
            v = static_cast<double>(r);
        }
    }

    double Compare() {
        double v = Sum();
        for (;;) {
            const CalcToken op = Tok();
            bool holds;
            const auto next = [this] {
                tokens_.Next();
                return Sum();
            };
            switch (op) {
                case CalcToken::Less:
                    holds = v < next();
                    break;
                case CalcToken::LessEq:
                    holds = v <= next();
                    break;
                case CalcToken::Equal:
                    holds = v == next();
                    break;
                case CalcToken::NotEqual:
                    holds = v != next();
                    break;
                case CalcToken::GreaterEq:
                    holds = v >= next();
                    break;
                case CalcToken::Greater:
                    holds = v > next();
                    break;
                default:
                    return v;
            }
            v = holds ? 1.0 : 0.0;
        }
    }

    double Sum() {
        double v = Product();
        while (Tok() == CalcToken::Plus || Tok() == CalcToken::Minus) {
            const bool plus = Tok() == CalcToken::Plus;
            tokens_.Next();
            const double r = Product();
            v = Finite(plus ? v + r : v - r);
        }
        return v;
    }

    double Product() {
        double v = Unary();
        for (;;) {
            const CalcToken op = Tok();
            if (op != CalcToken::Mul && op != CalcToken::Div && op != CalcToken::Mod &&
                op != CalcToken::Percent) {
                return v;
            }
            tokens_.Next();
            const double r = Unary();
            v = Apply(op, v, r);
        }
    }

    static double Apply(CalcToken op, double v, double r) {
        switch (op) {
            case CalcToken::Mul:
                return Finite(v * r);
            case CalcToken::Div:
                if (r == 0.0) throw ECalcArithmetic("Division by zero");
                return Finite(v / r);
            case CalcToken::Mod: {
                const std::int64_t a = ToInt64(v), b = ToInt64(r);
                if (b == 0) throw ECalcArithmetic("Division by zero");
                if (b == -1) return 0.0;  // also avoids the one overflowing case, INT64_MIN % -1
                return static_cast<double>(a % b);
            }
            default:
                return Finite(v * r / 100.0);
        }
    }

    double Unary() {
        const CalcToken op = Tok();
        if (op != CalcToken::Minus && op != CalcToken::Plus && op != CalcToken::BitNot &&
            op != CalcToken::LogNot) {
            return PowerLevel();
        }
        if (++depth_ > kMaxNesting) SyntaxError();
        tokens_.Next();
        const double v = Unary();
        --depth_;
        switch (op) {
            case CalcToken::Minus:
                return -v;
            case CalcToken::Plus:
                return v;
            case CalcToken::BitNot:
                return static_cast<double>(~ToInt64(v));
            default:
                return ToInt64(v) == 0 ? 1.0 : 0.0;
        }
    }

    double PowerLevel() {
        const double base = Primary();
        if (Tok() != CalcToken::Power) return base;
        tokens_.Next();
        return Power(base, Primary());
    }

    double Nested() {
        if (++depth_ > kMaxNesting) SyntaxError();
        const double v = Expr();
        --depth_;
        return v;
    }

    double Primary() {
        switch (Tok()) {
            case CalcToken::Number: {
                const double v = tokens_.NumberValue;
                tokens_.Next();
                return v;
            }
            case CalcToken::LParen: {
                tokens_.Next();
                const double v = Nested();
                if (Tok() != CalcToken::RParen) SyntaxError();
                tokens_.Next();
                return v;
            }
            case CalcToken::Name:
                return NamePrimary();
            default:
                SyntaxError();
        }
    }

    double NamePrimary() {
        const std::string name(tokens_.NameText);
        tokens_.Next();
        double v = 0.0;
        int kind = cnValue;
        if (Tok() == CalcToken::LParen) {
            tokens_.Next();
            v = Nested();
            if (Tok() != CalcToken::RParen) SyntaxError();
            tokens_.Next();
            kind = cnCall;
        } else if (Tok() == CalcToken::Assign) {
            tokens_.Next();
            v = Nested();
            kind = cnAssign;
        }
        const bool handled =
            resolve_ ? resolve_(kind, name, v) : TCalculator::BuiltinNames(kind, name, v);
        if (!handled) throw ECalculate(UnknownNameMessage(name));
        return Finite(v);
    }

    Tokens tokens_;
    const CalcResolver& resolve_;
    int depth_ = 0;
};

double Sign(double x) {
    return x > 0 ? 1.0 : x < 0 ? -1.0 : x;
}

bool CallFunction(std::string_view name, double& x) {
    if (name == "round") {
        x = static_cast<double>(ToInt64(std::nearbyint(x)));  // halves to even
    } else if (name == "trunc") {
        x = static_cast<double>(ToInt64(x));
    } else if (name == "int") {
        x = std::trunc(x);
    } else if (name == "frac") {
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
        if (x <= 0.0) throw ECalcArithmetic("Invalid floating point operation");
        x = std::log(x);
    } else if (name == "exp") {
        x = Finite(std::exp(x));
    } else if (name == "sign") {
        x = Sign(x);
    } else if (name == "sgn") {
        x = x > 0 ? 1.0 : 0.0;
    } else if (name == "xsgn") {
        x = x >= 0 ? x : 0.0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string UnknownNameMessage(std::string_view name) {
    return "Unknown function or variable \"" + std::string(name) + "\".";
}

bool TCalculator::BuiltinNames(int kind, std::string_view name, double& value) {
    if (kind == cnValue) {
        if (name == "pi") {
            value = std::numbers::pi;
            return true;
        }
        if (name == "e") {
            value = 2.718281828;  // the operators' tables were made with this short value
            return true;
        }
        return false;
    }
    if (kind == cnCall) return CallFunction(name, value);
    return false;
}

bool TCalculator::ResolveName(int kind, std::string_view name, double& value) {
    if (BuiltinNames(kind, name, value)) return true;
    if (kind == cnValue) {
        value = GetVariable(name);
        return true;
    }
    if (kind == cnAssign) {
        SetVariable(name, value);
        return true;
    }
    return false;
}

double TCalculator::EvaluateText(std::string_view text, const CalcResolver& resolver) {
    // A NUL ends the text, as it always has.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    return Parser<CalcTokenizer>(CalcTokenizer(text), resolver).Run();
}

CalcResolver TCalculator::OwnNames() {
    return [this](int kind, std::string_view name, double& value) {
        return ResolveName(kind, name, value);
    };
}

double TCalculator::Result() {
    return EvaluateText(Expression, OwnNames());
}

double TCalculator::Result(const CalcTokenList& tokens) {
    const CalcResolver resolver = OwnNames();
    return Parser<CalcTokenReplay>(CalcTokenReplay(tokens), resolver).Run();
}

// Names are mostly one letter (the table's columns): compare the first character before the rest.
static bool SameName(const std::string& a, std::string_view b) {
    return a.size() == b.size() && (b.empty() || a[0] == b[0]) && std::string_view(a) == b;
}

void TCalculator::SetVariable(std::string_view name, double value) {
    for (auto& [n, v] : variables_) {
        if (SameName(n, name)) {
            v = value;
            return;
        }
    }
    variables_.emplace_back(std::string(name), value);
}

double TCalculator::GetVariable(std::string_view name) const {
    for (const auto& [n, v] : variables_) {
        if (SameName(n, name)) return v;
    }
    throw ECalculate(UnknownNameMessage(name));
}

}  // namespace zentyl
