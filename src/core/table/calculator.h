#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentyl {

class CalcTokenList;

// Raised for syntax errors and unknown names ("Syntax error.", "Unknown function or variable
// "x".").
class ECalculate : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raised for arithmetic faults (division by zero, logarithm of a non-positive number, overflow,
// a value too large for a 64-bit integer). A kind of ECalculate, so a caller that treats every
// evaluation failure alike needs one catch.
class ECalcArithmetic : public ECalculate {
  public:
    using ECalculate::ECalculate;
};

// What a name resolver is asked to do with a name.
enum CalcNameKind { cnValue = 0, cnAssign = 1, cnCall = 2 };

// Resolves one name: kind, name, in/out value -> whether the name was handled.
using CalcResolver = std::function<bool(int kind, std::string_view name, double& value)>;

// Evaluates arithmetic expressions with named variables. An evaluation reads the text into
// steps (CalcCode, the one reader of the grammar) and runs them; each keeps its own state, so
// evaluations may even nest.
class TCalculator {
  public:
    TCalculator() = default;
    virtual ~TCalculator() = default;

    std::string Expression;
    // Evaluates Expression. Throws ECalculate (or ECalcArithmetic).
    double Result();
    // The same for an expression tokenized beforehand.
    double Result(const CalcTokenList& tokens);

    void SetVariable(std::string_view name, double value);
    double GetVariable(std::string_view name) const;
    void ClearVariables() { variables_.clear(); }
    // The variables by position, for an owner that defines the same names over and over.
    std::size_t VariableCount() const { return variables_.size(); }
    void SetVariableValue(std::size_t index, double value) { variables_[index].second = value; }

    // Built-in constants and functions first, then the variables.
    virtual bool ResolveName(int kind, std::string_view name, double& value);
    static bool BuiltinNames(int kind, std::string_view name, double& value);
    // Evaluates a text with any resolver (the built-in names when none is given).
    static double EvaluateText(std::string_view text, const CalcResolver& resolver = {});

  private:
    // ResolveName of this calculator, as a resolver.
    CalcResolver OwnNames();

    std::vector<std::pair<std::string, double>> variables_;
};

// The unknown-name message for a name.
std::string UnknownNameMessage(std::string_view name);
inline constexpr const char* kCalcSyntaxError = "Syntax error.";

}  // namespace zentyl
