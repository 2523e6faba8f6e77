#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/table/calc_tokenizer.h"
#include "core/table/calculator.h"

namespace zentyl {

// An expression read into postfix steps: the one reader of the expression grammar. Each step
// stands where computing while reading would compute it, so a run computes, and fails, in the
// order of the text. A text that cannot be read to its end keeps the steps before the fault and
// then raises it: a division by zero or an unknown name met before the fault still fails first.
class CalcCode {
  public:
    explicit CalcCode(const CalcTokenList& tokens);

    // One evaluation with every name resolved by `resolver` when it is reached (the built-in
    // names when it is empty).
    double Run(const CalcResolver& resolver) const;

    enum class Op : std::uint8_t {
        Number,    // push number
        Load,      // push the value of name slot
        Store,     // name slot := top (the top stays)
        Call,      // top := function slot (top)
        Negate,    // top := -top
        BitNot,    // top := ~top
        LogNot,    // top := !top
        CheckInt,  // the left operand of a bitwise operator must fit 64 bits before the right one
                   // is read
        Binary,    // top := below op top
        Drop,      // a ";": the value before it is dropped
        Fail,      // the text could not be read any further: raise what stopped the reader
    };
    struct Step {
        Op op;
        CalcToken token = CalcToken::End;  // Binary: the operator
        std::uint32_t slot = 0;            // Load, Store, Call: the index into Names()
        double number = 0.0;
    };

    const std::vector<Step>& Steps() const { return steps_; }
    // The names the steps refer to, each once.
    const std::vector<std::string>& Names() const { return names_; }
    // The stack a run needs.
    std::size_t StackDepth() const { return deepest_; }
    // Raises what a Fail step stands for.
    [[noreturn]] void RaiseFailure() const;

  private:
    class Compiler;

    std::vector<Step> steps_;
    std::vector<std::string> names_;
    std::size_t deepest_ = 0;
    std::string failure_;
    bool failure_arithmetic_ = false;
};

// An expression compiled once for a CALC column that evaluates it on every row. A run gives what
// TCalculator gives for the text when its variables are exactly the given names with the given
// values: the same value or the same failure. Names an expression assigns live for one run only.
class CalcProgram {
  public:
    // `variables`: the names defined before each run, in order; where a name repeats, the last
    // one counts (as SetVariable overwrites).
    CalcProgram(const CalcTokenList& tokens, const std::vector<std::string>& variables);

    // One evaluation with variables[i] = values[i] (values holds one number per variable).
    double Run(const double* values);

  private:
    class Slots;

    CalcCode code_;
    // The code's steps with Load and Store over slots: the given variables first, then the
    // names the expression assigns. Call keeps the code's name index.
    std::vector<CalcCode::Step> steps_;
    std::vector<std::string> names_;  // slot names
    std::size_t given_ = 0;
    bool stores_given_ = false;  // an assignment to a given variable: runs work on a copy
    // Reused by every run.
    std::vector<double> stack_;
    std::vector<double> slots_;
    std::vector<char> defined_;
};

}  // namespace zentyl
