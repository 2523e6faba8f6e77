#include "core/table/calc_program.h"

#include <algorithm>

#include "core/table/calc_arithmetic.h"
#include "core/table/calculator.h"

namespace zentyl {

// Reads the tokens by the evaluator's grammar and emits the steps that compute what evaluating
// while parsing computes, in the same order.
class CalcProgram::Compiler {
  public:
    Compiler(CalcProgram& program, const CalcTokenList& tokens)
        : program_(program), tokens_(tokens) {}

    std::size_t Compile() {
        tokens_.Next();
        Expr();
        while (Tok() == CalcToken::Semicolon) {
            tokens_.Next();
            Emit({Op::Drop}, -1);
            Expr();
        }
        if (Tok() != CalcToken::End) SyntaxError();
        return deepest_;
    }

  private:
    [[noreturn]] static void SyntaxError() { throw ECalculate(kCalcSyntaxError); }
    CalcToken Tok() const { return tokens_.Token; }

    // Appends a step that changes the stack's depth by `depth`.
    void Emit(Step step, int depth) {
        program_.steps_.push_back(step);
        depth_on_stack_ += depth;
        deepest_ = std::max(deepest_, static_cast<std::size_t>(depth_on_stack_));
    }
    void Binary(CalcToken op) { Emit({Op::Binary, op}, -1); }

    void Expr() {
        Compare();
        while (Tok() == CalcToken::Or || Tok() == CalcToken::Xor || Tok() == CalcToken::And) {
            const CalcToken op = Tok();
            tokens_.Next();
            Compare();
            Binary(op);
        }
    }

    void Compare() {
        Sum();
        for (;;) {
            const CalcToken op = Tok();
            if (op != CalcToken::Less && op != CalcToken::LessEq && op != CalcToken::Equal &&
                op != CalcToken::NotEqual && op != CalcToken::GreaterEq &&
                op != CalcToken::Greater) {
                return;
            }
            tokens_.Next();
            Sum();
            Binary(op);
        }
    }

    void Sum() {
        Product();
        while (Tok() == CalcToken::Plus || Tok() == CalcToken::Minus) {
            const CalcToken op = Tok();
            tokens_.Next();
            Product();
            Binary(op);
        }
    }

    void Product() {
        Unary();
        for (;;) {
            const CalcToken op = Tok();
            if (op != CalcToken::Mul && op != CalcToken::Div && op != CalcToken::Mod &&
                op != CalcToken::Percent) {
                return;
            }
            tokens_.Next();
            Unary();
            Binary(op);
        }
    }

    void Unary() {
        const CalcToken op = Tok();
        if (op != CalcToken::Minus && op != CalcToken::Plus && op != CalcToken::BitNot &&
            op != CalcToken::LogNot) {
            PowerLevel();
            return;
        }
        if (++nesting_ > kCalcMaxNesting) SyntaxError();
        tokens_.Next();
        Unary();
        --nesting_;
        if (op == CalcToken::Minus) Emit({Op::Negate}, 0);
        if (op == CalcToken::BitNot) Emit({Op::BitNot}, 0);
        if (op == CalcToken::LogNot) Emit({Op::LogNot}, 0);
    }

    void PowerLevel() {
        Primary();
        if (Tok() != CalcToken::Power) return;
        tokens_.Next();
        Primary();
        Binary(CalcToken::Power);
    }

    void Nested() {
        if (++nesting_ > kCalcMaxNesting) SyntaxError();
        Expr();
        --nesting_;
    }

    void Primary() {
        switch (Tok()) {
            case CalcToken::Number:
                Emit({Op::Number, CalcToken::End, 0, tokens_.NumberValue}, 1);
                tokens_.Next();
                return;
            case CalcToken::LParen:
                tokens_.Next();
                Nested();
                if (Tok() != CalcToken::RParen) SyntaxError();
                tokens_.Next();
                return;
            case CalcToken::Name:
                NamePrimary();
                return;
            default:
                SyntaxError();
        }
    }

    void NamePrimary() {
        const std::string name(tokens_.NameText);
        tokens_.Next();
        if (Tok() == CalcToken::LParen) {
            tokens_.Next();
            Nested();
            if (Tok() != CalcToken::RParen) SyntaxError();
            tokens_.Next();
            program_.calls_.push_back(name);
            Emit({Op::Call, CalcToken::End, static_cast<std::uint32_t>(program_.calls_.size() - 1)},
                 0);
        } else if (Tok() == CalcToken::Assign) {
            tokens_.Next();
            Nested();
            const std::uint32_t slot = Slot(name);
            if (slot < program_.given_) program_.stores_given_ = true;
            Emit({Op::Store, CalcToken::End, slot}, 0);
        } else {
            // The built-in constants come before any variable.
            double constant = 0.0;
            if (TCalculator::BuiltinNames(cnValue, name, constant)) {
                Emit({Op::Number, CalcToken::End, 0, constant}, 1);
            } else {
                Emit({Op::Load, CalcToken::End, Slot(name)}, 1);
            }
        }
    }

    // The slot of a name: the last given variable of that name, else one of its own.
    std::uint32_t Slot(const std::string& name) {
        std::vector<std::string>& names = program_.names_;
        for (std::size_t i = program_.given_; i-- > 0;) {
            if (names[i] == name) return static_cast<std::uint32_t>(i);
        }
        const auto own = std::find(names.begin() + static_cast<std::ptrdiff_t>(program_.given_),
                                   names.end(), name);
        if (own != names.end()) return static_cast<std::uint32_t>(own - names.begin());
        names.push_back(name);
        return static_cast<std::uint32_t>(names.size() - 1);
    }

    CalcProgram& program_;
    CalcTokenReplay tokens_;
    int nesting_ = 0;
    int depth_on_stack_ = 0;
    std::size_t deepest_ = 0;
};

CalcProgram::CalcProgram(const CalcTokenList& tokens, const std::vector<std::string>& variables)
    : names_(variables), given_(variables.size()) {
    std::size_t deepest = 0;
    try {
        deepest = Compiler(*this, tokens).Compile();
    } catch (const ECalcArithmetic& e) {
        failed_ = failed_arithmetic_ = true;
        failure_ = e.what();
    } catch (const ECalculate& e) {
        failed_ = true;
        failure_ = e.what();
    }
    if (failed_) steps_.clear();
    stack_.resize(deepest);
    slots_.resize(names_.size());
    defined_.assign(names_.size(), 1);
}

double CalcProgram::Run(const double* values) {
    // What fails to read fails on every run.
    if (failed_arithmetic_) throw ECalcArithmetic(failure_);
    if (failed_) throw ECalculate(failure_);
    const double* given = values;
    if (stores_given_) {
        std::copy(values, values + given_, slots_.begin());
        given = slots_.data();
    }
    std::fill(defined_.begin() + static_cast<std::ptrdiff_t>(given_), defined_.end(), 0);
    double* top = stack_.data() - 1;
    for (const Step& step : steps_) {
        switch (step.op) {
            case Op::Number:
                *++top = step.number;
                break;
            case Op::Load:
                if (step.slot < given_) {
                    *++top = Finite(given[step.slot]);
                } else {
                    if (!defined_[step.slot])
                        throw ECalculate(UnknownNameMessage(names_[step.slot]));
                    *++top = slots_[step.slot];
                }
                break;
            case Op::Store:
                slots_[step.slot] = *top;
                defined_[step.slot] = 1;
                *top = Finite(*top);
                break;
            case Op::Call:
                if (!CallFunction(calls_[step.slot], *top))
                    throw ECalculate(UnknownNameMessage(calls_[step.slot]));
                *top = Finite(*top);
                break;
            case Op::Negate:
                *top = -*top;
                break;
            case Op::BitNot:
                *top = static_cast<double>(~ToInt64(*top));
                break;
            case Op::LogNot:
                *top = ToInt64(*top) == 0 ? 1.0 : 0.0;
                break;
            case Op::Drop:
                --top;
                break;
            case Op::Binary: {
                const double r = *top--;
                double& v = *top;
                switch (step.token) {
                    case CalcToken::Plus:
                        v = Finite(v + r);
                        break;
                    case CalcToken::Minus:
                        v = Finite(v - r);
                        break;
                    case CalcToken::Mul:
                    case CalcToken::Div:
                    case CalcToken::Mod:
                    case CalcToken::Percent:
                        v = ApplyProduct(step.token, v, r);
                        break;
                    case CalcToken::Power:
                        v = Power(v, r);
                        break;
                    case CalcToken::Or:
                    case CalcToken::Xor:
                    case CalcToken::And:
                        v = ApplyBitwise(step.token, ToInt64(v), ToInt64(r));
                        break;
                    default:
                        v = ApplyCompare(step.token, v, r);
                        break;
                }
                break;
            }
        }
    }
    return *top;
}

}  // namespace zentyl
