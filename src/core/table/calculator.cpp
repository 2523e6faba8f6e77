/*
 * Turns expression tokens into a CalcCode and runs it with a resolver, the callback that reads,
 * assigns or calls a name. The calculator's own resolver tries the built-in names first and then
 * its list of variables, which is searched from the front.
 */
#include "core/table/calculator.h"

#include <numbers>

#include "core/table/calc_arithmetic.h"
#include "core/table/calc_program.h"
#include "core/table/calc_tokenizer.h"

namespace zentyl {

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

// BuiltinNames declines assignments, so "pi" can be stored as a variable, yet reading it here
// still gives the constant. An unknown value name throws from GetVariable, while an unknown
// function returns false.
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
    // The list ends the text at a NUL, as it always has.
    return CalcCode(CalcTokenList(text)).Run(resolver);
}

CalcResolver TCalculator::OwnNames() {
    // The resolver captures this, so it must not outlive the calculator. ResolveName is virtual,
    // so an override in a derived class takes part.
    return [this](int kind, std::string_view name, double& value) {
        return ResolveName(kind, name, value);
    };
}

double TCalculator::Result() {
    return EvaluateText(Expression, OwnNames());
}

double TCalculator::Result(const CalcTokenList& tokens) {
    return CalcCode(tokens).Run(OwnNames());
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
    // New names go to the end, so positions used by SetVariableValue stay valid until
    // ClearVariables.
    variables_.emplace_back(std::string(name), value);
}

double TCalculator::GetVariable(std::string_view name) const {
    for (const auto& [n, v] : variables_) {
        if (SameName(n, name)) return v;
    }
    throw ECalculate(UnknownNameMessage(name));
}

}  // namespace zentyl
