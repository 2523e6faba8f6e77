#include <gtest/gtest.h>

#include <string>

#include "core/table/calc_tokenizer.h"
#include "core/table/calculator.h"

namespace zentyl {
namespace {

// What an evaluation gives: the value, or the kind and message of what it raised.
std::string Outcome(TCalculator& calc, const CalcTokenList* tokens) {
    try {
        const double v = tokens ? calc.Result(*tokens) : calc.Result();
        return "value " + std::to_string(v);
    } catch (const ECalcArithmetic& e) {
        return std::string("arithmetic ") + e.what();
    } catch (const ECalculate& e) {
        return std::string("error ") + e.what();
    }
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

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcTokensMatchText,
    testing::Values(TokensCase{"Sum", "A + 2 * 3"}, TokensCase{"Assignment", "x = A; x * x"},
                    TokensCase{"Functions", "round(A) + sin(90`) + $1F + 0b101"},
                    TokensCase{"DivisionByZero", "1 / A"}, TokensCase{"Empty", ""},
                    TokensCase{"UnknownName", "B + 1"}, TokensCase{"UnknownCharacter", "A # 2"},
                    TokensCase{"OverflowAfterAnError", "1 / 0 + 1.0e400"},
                    TokensCase{"OverflowLater", "A + 1.0e400"},
                    TokensCase{"OverflowFirst", "1.0e400 + A"},
                    TokensCase{"SyntaxBeforeOverflow", "A ) 1.0e400"},
                    TokensCase{"NulEndsText", std::string("A + 1\0 + 5", 10)},
                    TokensCase{"Deep", std::string(200, '(') + "A" + std::string(200, ')')}),
    [](const testing::TestParamInfo<TokensCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zentyl
