// Random expressions with random variable values: every outcome is a finite value or an
// ECalculate; nothing else may escape, trap or overflow the stack. The expression compiled once
// (as a CALC column runs it) must give what evaluating its text gives on a fresh evaluator.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/table/calc_program.h"
#include "core/table/calc_tokenizer.h"
#include "core/table/calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zentyl::TCalculator calc;
    std::vector<std::string> given;
    std::vector<double> values;
    static const char* const names[] = {"A", "B", "C", "D", "x"};
    for (const char* name : names) {
        if (in.ConsumeBool()) {
            const double v = in.ConsumeFloatingPoint<double>();
            calc.SetVariable(name, v);
            given.push_back(name);
            values.push_back(v);
        }
    }
    calc.Expression = in.ConsumeRemainingBytesAsString();
    std::optional<double> compiled;
    try {
        zentyl::CalcProgram program(zentyl::CalcTokenList(calc.Expression), given);
        compiled = program.Run(values.data());
    } catch (const zentyl::ECalculate&) {
    }
    for (int pass = 0; pass < 2; ++pass) {  // assignments persist into the second pass
        std::optional<double> evaluated;
        try {
            const double v = calc.Result();
            if (!std::isfinite(v)) std::abort();
            evaluated = v;
        } catch (const zentyl::ECalculate&) {
        }
        if (pass == 0 && compiled.has_value() != evaluated.has_value()) std::abort();
        if (pass == 0 && compiled && *compiled != *evaluated) std::abort();
    }
    return 0;
}
