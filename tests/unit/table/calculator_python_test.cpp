// The evaluator against an independent calculation: python3 evaluates the same generated
// expressions, written in the syntax both understand.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/table/calculator.h"

namespace zentyl {
namespace {

// Builds random expressions as text, evaluates them in one python3 process and with
// TCalculator::EvaluateText, and compares the two by index. The generator recurses with a falling
// depth and emits text both grammars read alike. Python gets the expressions from a temporary
// file, one per line, and answers each with one line, a number or ERR, so position alone ties a
// result to its expression. A failure on one side must be a failure on the other.
class ExpressionGenerator {
  public:
    explicit ExpressionGenerator(unsigned seed) : rng_(seed) {}

    // exact: only operations both sides compute bit for bit (no power), so that comparisons
    // and periodic or rounding functions of their results agree.
    std::string Make(int depth, bool exact) {
        // At depth 0 the choice is forced to a literal, which ends the recursion. Pick(8) yields 0
        // to 7 and cannot reach the power branch; Pick(10) reaches it through 8 and 9.
        const int choice = depth <= 0 ? 0 : Pick(exact ? 8 : 10);
        switch (choice) {
            case 0:
            case 1:
                return Literal();
            case 2:
                return "-" + Make(depth - 1, exact);
            case 3:
            case 4: {
                static const char* const ops[] = {" + ", " - ", " * ", " / "};
                return "(" + Make(depth - 1, exact) + ops[Pick(4)] + Make(depth - 1, exact) + ")";
            }
            case 5: {
                static const char* const ops[] = {" < ", " <= ", " == ", " != ", " >= ", " > "};
                // Both operands are made exact whatever the caller asked for: a last-bit
                // difference could turn a 0 into a 1, far outside the test's tolerance.
                return "(" + Make(depth - 1, true) + ops[Pick(6)] + Make(depth - 1, true) + ")";
            }
            case 6: {
                static const char* const fns[] = {"sin", "cos", "atan", "ln", "round"};
                return std::string(fns[Pick(5)]) + "(" + Make(depth - 1, true) + ")";
            }
            case 7:
                return Pick(2) ? "pi" : "(" + Make(depth - 1, exact) + ")";
            default: {
                // Bases written with a point, so that python raises float overflow instead of
                // computing a huge exact integer.
                static const char* const bases[] = {"0.5", "1.0", "2.0", "2.25", "7.0", "12.0"};
                // The exponent gets its own parentheses because the calculator rejects a bare sign
                // after the operator, as in 2**-1, and a chain such as 2**3**2.
                return "(" + std::string(bases[Pick(6)]) + "**(" + Make(depth - 1, false) + "))";
            }
        }
    }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string Literal() {
        // Scaled numbers carry a point, as in 1.5e2, since the calculator takes 1e5 for a syntax
        // error.
        static const char* const all[] = {"0",   "1",    "2",    "7",      "12",    "99",
                                          "0.5", "2.25", "3.75", "10.125", "1.5e2", "2.5e-1"};
        return all[Pick(12)];
    }
    std::mt19937 rng_;
};

bool HavePython() {
    return std::system("python3 -c 1 >/dev/null 2>&1") == 0;
}

std::vector<std::string> EvaluateWithPython(const std::vector<std::string>& expressions) {
    const auto dir = std::filesystem::temp_directory_path();
    const auto input = dir / ("zentyl_calc_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(input);
        for (const auto& e : expressions)
            out << e << '\n';
    }
    // The script is passed inside double quotes on the shell command line, so its own strings use
    // single quotes. r raises from a magnitude of 2**63 up, as the calculator's round does beyond
    // the 64-bit range, and an infinite result prints ERR because the calculator raises on
    // overflow.
    const std::string script =
        "import math,sys\n"
        "r=lambda x: float(round(x)) if abs(x) < 2**63 else 1/0\n"
        "ns={'sin':math.sin,'cos':math.cos,'atan':math.atan,'ln':math.log,'round':r,"
        "'pi':math.pi}\n"
        "for line in open(sys.argv[1]):\n"
        " try:\n"
        "  v=float(eval(line,{'__builtins__':{}},ns))\n"
        "  print(repr(v) if math.isfinite(v) else 'ERR')\n"
        " except Exception:\n"
        "  print('ERR')\n";
    const std::string command = "python3 -c \"" + script + "\" " + input.string();
    std::vector<std::string> results;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            results.push_back(s);
        }
        ::pclose(p);
    }
    std::filesystem::remove(input);
    return results;
}

TEST(CalculatorDifferential, AgreesWithPythonOnGeneratedExpressions) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not installed";
    ExpressionGenerator gen(20111);
    std::vector<std::string> expressions;
    for (int i = 0; i < 4000; ++i)
        expressions.push_back(gen.Make(1 + i % 5, false));
    const auto expected = EvaluateWithPython(expressions);
    // If python cannot be started or stops early there are fewer lines than expressions, and the
    // loop below would index past the end.
    ASSERT_EQ(expected.size(), expressions.size());
    int errors = 0;
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        std::string ours;
        double v = 0;
        try {
            v = TCalculator::EvaluateText(expressions[i]);
        } catch (const ECalculate&) {
            ours = "ERR";
            ++errors;
        }
        if (expected[i] == "ERR" || ours == "ERR") {
            // ours is still empty when the calculator returned a value, so an ERR from python
            // alone fails here.
            EXPECT_EQ(ours, expected[i]) << expressions[i] << " = " << v;
            continue;
        }
        double py = 0;
        std::from_chars(expected[i].data(), expected[i].data() + expected[i].size(), py);
        // The tolerance is relative above 1 and absolute below it: a result of 1024 may differ by
        // about 1e-6, one of 0.001 by 1e-9.
        const double scale = std::max({1.0, std::fabs(py), std::fabs(v)});
        EXPECT_NEAR(v, py, 1e-9 * scale) << expressions[i];
    }
    // The generator must exercise the failure paths too, but not only them.
    EXPECT_GT(errors, 20);
    EXPECT_LT(errors, 2000);
}

}  // namespace
}  // namespace zentyl
