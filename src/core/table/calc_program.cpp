/*
 * Compiles tokens into postfix steps and runs them on a small stack of doubles. The Compiler is a
 * recursive-descent reader that writes straight into the CalcCode under construction; RunSteps
 * executes the steps and leaves names to a policy class. CalcCode::Run asks a resolver for each
 * name it reaches, while CalcProgram first rewrites names into array slots and constants into
 * numbers, so its runs need no lookup of variables by text. CalcProgram reuses its buffers between
 * runs, so one object must not be run by two callers at once.
 */
#include "core/table/calc_program.h"

#include <algorithm>

#include "core/table/calc_arithmetic.h"

namespace zentyl {

// The grammar of expressions. Each step is emitted at the moment the expression's value would be
// computed if it were computed while reading: after the tokens it depends on were read and
// before any later token is. A reading fault thrown here (a syntax error, a number too large)
// then becomes the last step, behind everything computed before it.
class CalcCode::Compiler {
  public:
    Compiler(CalcCode& code, const CalcTokenList& tokens) : code_(code), tokens_(tokens) {}

    void Compile() {
        // Loads the first token; every grammar method expects its first token to be current and
        // leaves the one after its text current.
        tokens_.Next();
        Expr();
        while (Tok() == CalcToken::Semicolon) {
            tokens_.Next();
            // Keeps one value per finished expression: "a=2; a+1" drops the 2 left by the
            // assignment, then pushes a and 1 and ends with 3. A trailing ";" is a syntax error,
            // because Expr needs an operand.
            Emit({Op::Drop}, -1);
            Expr();
        }
        if (Tok() != CalcToken::End) SyntaxError();
    }

  private:
    [[noreturn]] static void SyntaxError() { throw ECalculate(kCalcSyntaxError); }
    CalcToken Tok() const { return tokens_.Token; }

    // Appends a step that changes the stack's depth by `depth`.
    void Emit(Step step, int depth) {
        code_.steps_.push_back(step);
        depth_on_stack_ += depth;
        // The high-water mark sizes the stack of a run, which has no bounds check of its own, so
        // `depth` must match what RunSteps does for the step. For 1+2*3 the depth goes 1, 2, 3, 2,
        // 1 and the mark is 3.
        code_.deepest_ = std::max(code_.deepest_, static_cast<std::size_t>(depth_on_stack_));
    }
    void Binary(CalcToken op) { Emit({Op::Binary, op}, -1); }

    // The loosest level: "|", "^" and "&" share one priority and group from the left, so 1|2&4 is
    // (1|2)&4 = 0. Comparisons bind tighter, so a<b & c<d needs no parentheses.
    void Expr() {
        Compare();
        while (Tok() == CalcToken::Or || Tok() == CalcToken::Xor || Tok() == CalcToken::And) {
            const CalcToken op = Tok();
            tokens_.Next();
            // Comes after Next, so a number too large right behind the operator fails before this
            // check does.
            Emit({Op::CheckInt}, 0);
            Compare();
            Binary(op);
        }
    }

    // Comparisons chain from the left on their 0 or 1 result: 3>2>1 becomes 1>1, which is 0.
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

    // The sign is applied after the power level, so -2**2 is -(2**2) = -4. A unary plus emits no
    // step.
    void Unary() {
        const CalcToken op = Tok();
        if (op != CalcToken::Minus && op != CalcToken::Plus && op != CalcToken::BitNot &&
            op != CalcToken::LogNot) {
            PowerLevel();
            return;
        }
        // Signs and parentheses draw on the same counter, since both recurse. It is not restored
        // when a syntax error is thrown, because that ends the compilation.
        if (++nesting_ > kCalcMaxNesting) SyntaxError();
        tokens_.Next();
        Unary();
        --nesting_;
        if (op == CalcToken::Minus) Emit({Op::Negate}, 0);
        if (op == CalcToken::BitNot) Emit({Op::BitNot}, 0);
        if (op == CalcToken::LogNot) Emit({Op::LogNot}, 0);
    }

    // Takes at most one "**" with a plain operand on each side: 2**-1 and 2**3**2 are syntax
    // errors, 2**(-1) is accepted.
    void PowerLevel() {
        Primary();
        if (Tok() != CalcToken::Power) return;
        tokens_.Next();
        Primary();
        Binary(CalcToken::Power);
    }

    // Serves parentheses, function arguments and the right side of an assignment. It reads a
    // single Expr, so a ";" inside parentheses is a syntax error.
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
        // Copied, because the next token overwrites NameText, and only that token tells whether
        // the name is called, assigned or loaded.
        const std::string name(tokens_.NameText);
        tokens_.Next();
        if (Tok() == CalcToken::LParen) {
            tokens_.Next();
            Nested();
            if (Tok() != CalcToken::RParen) SyntaxError();
            tokens_.Next();
            // The name is not checked here; an unknown function fails only when a run reaches this
            // step.
            Emit({Op::Call, CalcToken::End, NameIndex(name)}, 0);
        } else if (Tok() == CalcToken::Assign) {
            tokens_.Next();
            // The right side is a whole Expr, whatever stands to the left: 1+a=2|1 stores 3 in a
            // and yields 4. The stored value stays on the stack, so a=b=3 sets both.
            Nested();
            Emit({Op::Store, CalcToken::End, NameIndex(name)}, 0);
        } else {
            Emit({Op::Load, CalcToken::End, NameIndex(name)}, 1);
        }
    }

    std::uint32_t NameIndex(const std::string& name) {
        std::vector<std::string>& names = code_.names_;
        const auto it = std::find(names.begin(), names.end(), name);
        if (it != names.end()) return static_cast<std::uint32_t>(it - names.begin());
        names.push_back(name);
        return static_cast<std::uint32_t>(names.size() - 1);
    }

    CalcCode& code_;
    CalcTokenReplay tokens_;
    int nesting_ = 0;
    int depth_on_stack_ = 0;
};

namespace {

// Runs steps; `Names` gives the values of names and raises the reading fault. `end` is one past
// the top of the stack (which is empty until the first value).
template <class Names>
double RunSteps(const std::vector<CalcCode::Step>& steps, double* stack, Names& names) {
    using Op = CalcCode::Op;
    double* end = stack;
    for (const CalcCode::Step& step : steps) {
        switch (step.op) {
            case Op::Number:
                *end++ = step.number;
                break;
            case Op::Load:
                *end++ = names.Load(step.slot);
                break;
            case Op::Store:
                names.Store(step.slot, end[-1]);
                break;
            case Op::Call:
                names.Call(step.slot, end[-1]);
                break;
            case Op::Negate:
                end[-1] = -end[-1];
                break;
            case Op::BitNot:
                end[-1] = static_cast<double>(~ToInt64(end[-1]));
                break;
            case Op::LogNot:
                end[-1] = ToInt64(end[-1]) == 0 ? 1.0 : 0.0;
                break;
            case Op::CheckInt:
                // Called only for its exception; the value itself stays untruncated.
                ToInt64(end[-1]);
                break;
            case Op::Drop:
                --end;
                break;
            case Op::Binary: {
                // Pops the right operand; the result then overwrites the left one in place.
                const double r = *--end;
                double& v = end[-1];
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
                        // The left operand already passed CheckInt, so only the right one can
                        // still fail here.
                        v = ApplyBitwise(step.token, ToInt64(v), ToInt64(r));
                        break;
                    default:
                        v = ApplyCompare(step.token, v, r);
                        break;
                }
                break;
            }
            case Op::Fail:
                // Does not return, so the steps end here and the read of the top below is never
                // reached.
                names.Fail();
        }
    }
    // The compiler leaves exactly one value after a complete expression.
    return end[-1];
}

// Every name through a resolver, as the evaluator of texts resolves them.
class ResolvedNames {
  public:
    ResolvedNames(const CalcCode& code, const CalcResolver& resolver)
        : code_(code), resolver_(resolver) {}

    double Load(std::uint32_t slot) {
        double v = 0.0;
        Resolve(cnValue, slot, v);
        return v;
    }
    void Store(std::uint32_t slot, double& top) { Resolve(cnAssign, slot, top); }
    void Call(std::uint32_t slot, double& top) { Resolve(cnCall, slot, top); }
    [[noreturn]] void Fail() { code_.RaiseFailure(); }

  private:
    void Resolve(int kind, std::uint32_t slot, double& v) {
        const std::string& name = code_.Names()[slot];
        // An empty resolver falls back to the built-in names. A false result means the name is
        // unknown for this kind of use.
        const bool handled =
            resolver_ ? resolver_(kind, name, v) : TCalculator::BuiltinNames(kind, name, v);
        if (!handled) throw ECalculate(UnknownNameMessage(name));
        v = Finite(v);
    }

    const CalcCode& code_;
    const CalcResolver& resolver_;
};

}  // namespace

// A faulty text does not make the constructor throw: the steps emitted so far are kept and a
// closing Fail raises the stored message on each run.
CalcCode::CalcCode(const CalcTokenList& tokens) {
    try {
        Compiler(*this, tokens).Compile();
    } catch (const ECalcArithmetic& e) {
        failure_arithmetic_ = true;
        failure_ = e.what();
        steps_.push_back({Op::Fail});
    } catch (const ECalculate& e) {
        failure_ = e.what();
        steps_.push_back({Op::Fail});
    }
}

void CalcCode::RaiseFailure() const {
    // The kind of the exception is kept along with its text, so callers that catch by type see the
    // original failure.
    if (failure_arithmetic_) throw ECalcArithmetic(failure_);
    throw ECalculate(failure_);
}

double CalcCode::Run(const CalcResolver& resolver) const {
    // Local to the call, so a resolver may itself run this same code again.
    std::vector<double> stack(deepest_);
    ResolvedNames names(*this, resolver);
    return RunSteps(steps_, stack.data(), names);
}

// The names of a compiled CALC expression: the given variables by slot, the names it assigns in
// slots of their own that are defined once assigned, and the built-in functions. Holds what a
// run reads on every step at hand.
class CalcProgram::Slots {
  public:
    Slots(CalcProgram& program, const double* given)
        : program_(program),
          given_(given),
          given_count_(program.given_),
          slots_(program.slots_.data()),
          defined_(program.defined_.data()) {}

    double Load(std::uint32_t slot) {
        // Checked when loaded rather than up front, so a non-finite value in a variable the
        // expression does not reach causes no failure.
        if (slot < given_count_) return Finite(given_[slot]);
        if (!defined_[slot]) throw ECalculate(UnknownNameMessage(program_.names_[slot]));
        return slots_[slot];
    }
    void Store(std::uint32_t slot, double& top) {
        // For a given variable this writes into the copy that CalcProgram::Run has made `given_`
        // point to, so later loads see the new value.
        slots_[slot] = top;
        defined_[slot] = 1;
        top = Finite(top);
    }
    void Call(std::uint32_t slot, double& top) {
        // Call steps keep the index into the code's own names, unlike Load and Store, which are
        // renumbered.
        const std::string& name = program_.code_.Names()[slot];
        if (!CallFunction(name, top)) throw ECalculate(UnknownNameMessage(name));
        top = Finite(top);
    }
    [[noreturn]] void Fail() { program_.code_.RaiseFailure(); }

  private:
    const CalcProgram& program_;
    const double* given_;
    std::size_t given_count_;
    double* slots_;
    char* defined_;
};

CalcProgram::CalcProgram(const CalcTokenList& tokens, const std::vector<std::string>& variables)
    : code_(tokens), steps_(code_.Steps()), names_(variables), given_(variables.size()) {
    // The slot of a name: the last given variable of that name, else one of its own.
    auto slot_of = [this](const std::string& name) {
        // Searched from the back so that the last duplicate wins: with variables a, b, a the name
        // a gets slot 2, and a new name c gets slot 3.
        for (std::size_t i = given_; i-- > 0;) {
            if (names_[i] == name) return static_cast<std::uint32_t>(i);
        }
        const auto own =
            std::find(names_.begin() + static_cast<std::ptrdiff_t>(given_), names_.end(), name);
        if (own != names_.end()) return static_cast<std::uint32_t>(own - names_.begin());
        names_.push_back(name);
        return static_cast<std::uint32_t>(names_.size() - 1);
    };
    for (CalcCode::Step& step : steps_) {
        if (step.op == CalcCode::Op::Load) {
            const std::string& name = code_.Names()[step.slot];
            // The built-in constants come before any variable.
            double constant = 0.0;
            if (TCalculator::BuiltinNames(cnValue, name, constant)) {
                // Fixed at compile time. An assignment to the same name still gets a slot, but
                // loads keep giving the constant.
                step = {CalcCode::Op::Number, CalcToken::End, 0, constant};
            } else {
                // A name that is neither given nor assigned also gets a slot; it stays undefined,
                // so the run fails when it reaches the load.
                step.slot = slot_of(name);
            }
        } else if (step.op == CalcCode::Op::Store) {
            step.slot = slot_of(code_.Names()[step.slot]);
            if (step.slot < given_) stores_given_ = true;
        }
    }
    stack_.resize(code_.StackDepth());
    // Sized only now, because slot_of adds names during the loop. The vectors keep their size
    // afterwards, so the pointers held by Slots stay valid during a run.
    slots_.resize(names_.size());
    defined_.assign(names_.size(), 1);
}

double CalcProgram::Run(const double* values) {
    const double* given = values;
    if (stores_given_) {
        // The caller's array is const and must not see assignments. Without one, its values are
        // read in place and no copy is needed.
        std::copy(values, values + given_, slots_.begin());
        given = slots_.data();
    }
    // Forgets the names assigned by the previous run; the flags of the given variables are not
    // touched.
    std::fill(defined_.begin() + static_cast<std::ptrdiff_t>(given_), defined_.end(), 0);
    Slots names(*this, given);
    return RunSteps(steps_, stack_.data(), names);
}

}  // namespace zentyl
