#include "core/table/calculator.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/table/calc_arithmetic.h"
#include "core/table/calc_tokenizer.h"

namespace zentyl {
namespace {

[[noreturn]] void SyntaxError() {
    throw ECalculate(kCalcSyntaxError);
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
            v = ApplyBitwise(op, a, b);
        }
    }

    double Compare() {
        double v = Sum();
        for (;;) {
            const CalcToken op = Tok();
            if (op != CalcToken::Less && op != CalcToken::LessEq && op != CalcToken::Equal &&
                op != CalcToken::NotEqual && op != CalcToken::GreaterEq &&
                op != CalcToken::Greater) {
                return v;
            }
            tokens_.Next();
            v = ApplyCompare(op, v, Sum());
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
            v = ApplyProduct(op, v, r);
        }
    }

    double Unary() {
        const CalcToken op = Tok();
        if (op != CalcToken::Minus && op != CalcToken::Plus && op != CalcToken::BitNot &&
            op != CalcToken::LogNot) {
            return PowerLevel();
        }
        if (++depth_ > kCalcMaxNesting) SyntaxError();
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
        if (++depth_ > kCalcMaxNesting) SyntaxError();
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
