#include <gtest/gtest.h>

#include <string>

#include "core/table/calc_program.h"
#include "core/table/calc_tokenizer.h"
#include "core/table/calculator.h"

namespace zentyl {
namespace {

// What an evaluation gives: the value, or the kind and message of what it raised.
template <class Evaluate>
std::string OutcomeOf(Evaluate evaluate) {
    try {
        return "value " + std::to_string(evaluate());
    } catch (const ECalcArithmetic& e) {
        return std::string("arithmetic ") + e.what();
    } catch (const ECalculate& e) {
        return std::string("error ") + e.what();
    }
}

std::string Outcome(TCalculator& calc, const CalcTokenList* tokens) {
    return OutcomeOf([&] { return tokens ? calc.Result(*tokens) : calc.Result(); });
}

struct TokensCase {
    const char* name;
    std::string expression;
};

class CalcTokensMatchText : public testing::TestWithParam<TokensCase> {};

// A CALC column reads its expression once and evaluates the tokens on every row: each row must
// come out as an evaluation of the text would, variables and failures included.
TEST_P(CalcTokensMatchText, RowAfterRow) {
    const std::string& expression = GetParam().expression;
    const CalcTokenList tokens(expression);
    TCalculator by_text, by_tokens;
    by_text.Expression = expression;
    for (const double a : {0.0, 1.0, -2.5, 1.0e308}) {
        by_text.SetVariable("A", a);
        by_tokens.SetVariable("A", a);
        EXPECT_EQ(Outcome(by_tokens, &tokens), Outcome(by_text, nullptr)) << "A=" << a;
        EXPECT_EQ(by_tokens.VariableCount(), by_text.VariableCount());
    }
}

const auto kTokensCases = testing::Values(
    TokensCase{"Sum", "A + 2 * 3"}, TokensCase{"Assignment", "x = A; x * x"},
    TokensCase{"Functions", "round(A) + sin(90`) + $1F + 0b101"},
    TokensCase{"DivisionByZero", "1 / A"}, TokensCase{"Empty", ""},
    TokensCase{"UnknownName", "B + 1"}, TokensCase{"UnknownCharacter", "A # 2"},
    TokensCase{"OverflowAfterAnError", "1 / 0 + 1.0e400"},
    TokensCase{"OverflowLater", "A + 1.0e400"}, TokensCase{"OverflowFirst", "1.0e400 + A"},
    TokensCase{"SyntaxBeforeOverflow", "A ) 1.0e400"},
    TokensCase{"NulEndsText", std::string("A + 1\0 + 5", 10)},
    TokensCase{"Deep", std::string(200, '(') + "A" + std::string(200, ')')},
    TokensCase{"DeepButAllowed", std::string(100, '(') + "-A" + std::string(100, ')')},
    TokensCase{"AssignToAVariable", "A = A * 2; A + 1"},
    TokensCase{"ReadBeforeAssignment", "y + 1; y = 2"},
    TokensCase{"ConstantBeforeVariable", "e = 5; e + pi"}, TokensCase{"UnknownFunction", "A(2)"},
    TokensCase{"Comparisons", "(A < 1) + (A >= 0) * 2"}, TokensCase{"Bitwise", "A | 6 ^ 3 & 1"},
    TokensCase{"Unary", "-~!A + +A"}, TokensCase{"PowerAndPercent", "2 ** A %% 50 % 7"},
    TokensCase{"Power", "2**3**2"}, TokensCase{"BitwiseOutOfRange", "A * 1e18 | 1"},
    TokensCase{"ComputedBeforeASyntaxError", "1 / A )"},
    TokensCase{"UnknownBeforeASyntaxError", "y = A; z )"},
    TokensCase{"BitwiseLeftBeforeRight", "A * 4.0e18 | 1 / 0"});

std::string TestName(const testing::TestParamInfo<TokensCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcTokensMatchText, kTokensCases, TestName);

class CalcProgramMatchText : public testing::TestWithParam<TokensCase> {};

// A compiled CALC expression gives, row after row, what evaluating its text gives with the row's
// variables and nothing else defined, the same failure included: assignments do not carry over
// to the next row.
TEST_P(CalcProgramMatchText, RowAfterRow) {
    const std::string& expression = GetParam().expression;
    CalcProgram program(CalcTokenList(expression), {"A", "B", "A"});
    for (const double a : {0.0, 1.0, -2.5, 3.0, 1.0e308}) {
        TCalculator by_text;
        by_text.Expression = expression;
        by_text.SetVariable("A", 7.0);
        by_text.SetVariable("B", a / 2);
        by_text.SetVariable("A", a);  // the later of two equal names counts
        const double values[] = {7.0, a / 2, a};
        EXPECT_EQ(OutcomeOf([&] { return program.Run(values); }), Outcome(by_text, nullptr))
            << "A=" << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcProgramMatchText, kTokensCases, TestName);

}  // namespace
}  // namespace zentyl
