// Random expressions with random variable values: every outcome is a finite value or an
// ECalculate; nothing else may escape, trap or overflow the stack.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/table/calculator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    zentyl::TCalculator calc;
    static const char* const names[] = {"A", "B", "C", "D", "x"};
    for (const char* name : names) {
        if (in.ConsumeBool()) calc.SetVariable(name, in.ConsumeFloatingPoint<double>());
    }
    calc.Expression = in.ConsumeRemainingBytesAsString();
    for (int pass = 0; pass < 2; ++pass) {  // assignments persist into the second pass
        try {
            const double v = calc.Result();
            if (!std::isfinite(v)) std::abort();
        } catch (const zentyl::ECalculate&) {
        }
    }
    return 0;
}
