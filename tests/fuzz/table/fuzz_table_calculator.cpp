// Random expressions with random variable values: every outcome is a finite value or an
// ECalculate; nothing else may escape, trap or overflow the stack. The expression compiled once
// (as a CALC column runs it) must give what evaluating its text gives on a fresh evaluator: the
// same value, or the same failure with the same message.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/table/calc_program.h"
#include "core/table/calc_tokenizer.h"
#include "core/table/calculator.h"

namespace {

// The value's bits, or the kind and message of the failure.
template <class Evaluate>
std::string Outcome(Evaluate evaluate) {
    try {
        const double v = evaluate();
        if (!std::isfinite(v)) std::abort();
        std::string bits(sizeof v, '\0');
        std::memcpy(bits.data(), &v, sizeof v);
        return "value " + bits;
    } catch (const zentyl::ECalcArithmetic& e) {
        return std::string("arithmetic ") + e.what();
    } catch (const zentyl::ECalculate& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace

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
    zentyl::CalcProgram program(zentyl::CalcTokenList(calc.Expression), given);
    const std::string compiled = Outcome([&] { return program.Run(values.data()); });
    // A second run must not see what the first one assigned.
    if (Outcome([&] { return program.Run(values.data()); }) != compiled) std::abort();
    for (int pass = 0; pass < 2; ++pass) {  // assignments persist into the second pass
        const std::string evaluated = Outcome([&] { return calc.Result(); });
        if (pass == 0 && evaluated != compiled) std::abort();
    }
    return 0;
}
