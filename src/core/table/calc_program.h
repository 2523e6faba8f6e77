#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/table/calc_tokenizer.h"

namespace zentyl {

// An expression compiled once into postfix steps over numbered variables, for a CALC column
// that evaluates it on every row. A run gives what TCalculator gives for the text when its
// variables are exactly the given names with the given values: the same value, or an
// ECalculate where the evaluator raises one (which one may differ: a text that cannot be read
// fails on every run before anything is computed). Names an expression assigns live for one
// run only.
class CalcProgram {
  public:
    // `variables`: the names defined before each run, in order; where a name repeats, the last
    // one counts (as SetVariable overwrites).
    CalcProgram(const CalcTokenList& tokens, const std::vector<std::string>& variables);

    // One evaluation with variables[i] = values[i] (values holds one number per variable).
    double Run(const double* values);

  private:
    enum class Op : std::uint8_t {
        Number,  // push number
        Load,    // push variable slot
        Store,   // variable slot := top (the top stays)
        Call,    // top := function calls_[slot] (top)
        Negate,  // top := -top
        BitNot,  // top := ~top
        LogNot,  // top := !top
        Binary,  // top := below op top
        Drop,    // a ";": the value before it is dropped
    };
    struct Step {
        Op op;
        CalcToken token = CalcToken::End;  // Binary: the operator
        std::uint32_t slot = 0;            // Load, Store: the variable; Call: the function
        double number = 0.0;
    };
    class Compiler;

    std::vector<Step> steps_;
    std::vector<std::string> names_;  // slot names: the given variables, then assigned names
    std::vector<std::string> calls_;  // function names
    std::size_t given_ = 0;           // the given variables' slots come first
    bool stores_given_ = false;       // an assignment to a given variable: runs work on a copy
    bool failed_ = false;             // a syntax error or an overflow while reading the text
    bool failed_arithmetic_ = false;
    std::string failure_;
    // Reused by every run.
    std::vector<double> stack_;
    std::vector<double> slots_;
    std::vector<char> defined_;
};

}  // namespace zentyl
