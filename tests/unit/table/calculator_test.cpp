/*
 * Pins down what TCalculator computes, what it raises and in which order. Tables of expressions
 * feed three parameterized suites, for values, for the kind and message of an error, and for which
 * of several faults is reported; each case builds its own calculator, so cases share no variables.
 * The plain tests at the end cover what outlives an evaluation, the order in which names are
 * resolved, and the limits of 64-bit integers. There the order of statements matters, because
 * variables stay set from one Result call to the next.
 */
#include "core/table/calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace zentyl {
namespace {

struct ValueCase {
    const char* expression;
    double value;
};

class CalculatorValues : public testing::TestWithParam<ValueCase> {};

TEST_P(CalculatorValues, EvaluatesTo) {
    TCalculator calc;
    calc.Expression = GetParam().expression;
    // The comparison allows a few units in the last place, since an angle such as 30`30 may be
    // converted along a different route than 30.5 * kPi / 180.
    EXPECT_DOUBLE_EQ(calc.Result(), GetParam().value) << GetParam().expression;
}

const double kPi = std::numbers::pi;

// Some results differ from common languages. The operands of % are truncated to integers first, so
// 7.9 % 3 is 7 % 3 = 1, while 50 %% 20 is 20 percent of 50. Backticks separate degrees, minutes
// and seconds: 0`30`36 is 30/60 + 36/3600 = 0.51 degrees, and 450` wraps to 90. Halves round to
// the even neighbour, 2.5 to 2 and 3.5 to 4. The constant e has nine decimals, so it is not equal
// to exp(1).
INSTANTIATE_TEST_SUITE_P(
    OperatorsPrecedenceFunctionsAndNumbers, CalculatorValues,
    testing::Values(
        ValueCase{"2 + 3 * 4", 14}, ValueCase{"-2**2", -4}, ValueCase{"(1 < 2) + (2 <= 2)", 2},
        ValueCase{"7 % 3", 1}, ValueCase{"-7 % 3", -1}, ValueCase{"7.9 % 3", 1},
        ValueCase{"50 %% 20", 10}, ValueCase{"6 | 3", 7}, ValueCase{"6 ^ 3", 5},
        ValueCase{"6 & 3", 2}, ValueCase{"1 < 2 | 0", 1}, ValueCase{"!0", 1}, ValueCase{"!5", 0},
        ValueCase{"~0", -1}, ValueCase{"0x1F", 31}, ValueCase{"0X1f", 31}, ValueCase{"$1F", 31},
        ValueCase{"1Fh", 31}, ValueCase{"0FFh", 255}, ValueCase{"0b101", 5},
        ValueCase{"1.5e2", 150}, ValueCase{"2.5e-1", 0.25}, ValueCase{"2.5E+1", 25},
        ValueCase{"90`", kPi / 2}, ValueCase{"30`30", 30.5 * kPi / 180},
        ValueCase{"0`30`36", 0.51 * kPi / 180}, ValueCase{"450`", kPi / 2},
        ValueCase{"sign(-3)", -1}, ValueCase{"sgn(-3)", 0}, ValueCase{"xsgn(-3)", 0},
        ValueCase{"xsgn(2.5)", 2.5}, ValueCase{"sign(0)", 0}, ValueCase{"sgn(0)", 0},
        ValueCase{"sgn(4)", 1}, ValueCase{"xsgn(0)", 0}, ValueCase{"round(2.5)", 2},
        ValueCase{"round(3.5)", 4}, ValueCase{"round(-2.5)", -2}, ValueCase{"trunc(-1.7)", -1},
        ValueCase{"int(-1.7)", -1}, ValueCase{"frac(-1.25)", -0.25}, ValueCase{"e", 2.718281828},
        ValueCase{"exp(1)", 2.718281828459045}, ValueCase{"pi", kPi}, ValueCase{"ln(exp(2))", 2},
        ValueCase{"tan(0)", 0}, ValueCase{"atan(1) * 4", kPi}, ValueCase{"sin(90`)", 1},
        ValueCase{"cos(0)", 1}, ValueCase{"2**10", 1024}, ValueCase{"2**(-1)", 0.5},
        ValueCase{"0**3", 0}, ValueCase{"0**0", 1}, ValueCase{"trunc(2**3)", 8},
        ValueCase{"2**3 == 8", 1}, ValueCase{"trunc(10**2)", 100}, ValueCase{"trunc(2.5**2)", 6},
        ValueCase{"x = 4; x * x", 16}, ValueCase{"1 <> 2", 1}, ValueCase{"1 >< 1", 0},
        ValueCase{"1 != 1", 0}, ValueCase{"2 == 2", 1}, ValueCase{"3 >= 4", 0},
        ValueCase{"3 > 2 > 0", 1}, ValueCase{"10 - 2 - 3", 5}, ValueCase{"12 / 3 / 2", 2},
        ValueCase{"1;2;3", 3}, ValueCase{" \t\r\n7\r\n", 7}, ValueCase{"--3", 3},
        ValueCase{"+-+3", -3}));

struct ErrorCase {
    const char* expression;
    // Null means that the text of an arithmetic error is not checked. Syntax and name errors need
    // a message here, because their handler compares it unconditionally.
    const char* message;
    bool arithmetic;
};

class CalculatorErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CalculatorErrors, RaisesWithMessage) {
    TCalculator calc;
    // A must be defined for "A 1" to end in a syntax error; an undefined name there would be
    // reported as unknown first. The lower-case "a" stays unknown all the same.
    calc.SetVariable("A", 1);
    // Defines the first 32 characters of kLongName, so that the failure comes from the leftover
    // 33rd character and not from an unknown name.
    calc.SetVariable(std::string(32, 'a'), 1);
    calc.Expression = GetParam().expression;
    try {
        calc.Result();
        FAIL() << "no error for " << GetParam().expression;
    } catch (const ECalcArithmetic& e) {
        // The arithmetic handler has to stand before the one for ECalculate, which would also take
        // an arithmetic error if that type derives from it.
        EXPECT_TRUE(GetParam().arithmetic) << GetParam().expression << ": " << e.what();
        if (GetParam().message) {
            EXPECT_STREQ(e.what(), GetParam().message);
        }
    } catch (const ECalculate& e) {
        EXPECT_FALSE(GetParam().arithmetic) << GetParam().expression << ": " << e.what();
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

const char* const kSyntax = "Syntax error.";
// Only 32 characters make a name; the 33rd starts a token that cannot follow.
const std::string kLongName(33, 'a');
// Nesting this deep could exhaust the stack of a recursive reader without a limit; it has to end
// in an ordinary syntax error. The cases hold bare c_str() pointers, so these strings must live as
// long as the tests.
const std::string kDeep = std::string(100000, '(') + "1" + std::string(100000, ')');
const std::string kDeepUnary = std::string(100000, '-') + "1";

// An exponent needs a point before it, so 1e5 is refused and 1.0e308 is read. 5 % 0.5 divides by
// zero because 0.5 truncates to 0. trunc and round raise at 1.0e19, which is beyond the 64-bit
// limit of about 9.22e18, and a product over the double range raises instead of giving infinity.
INSTANTIATE_TEST_SUITE_P(
    SyntaxNamesAndArithmetic, CalculatorErrors,
    testing::Values(
        ErrorCase{"", kSyntax, false}, ErrorCase{"   ", kSyntax, false},
        ErrorCase{"1 +", kSyntax, false}, ErrorCase{"(1", kSyntax, false},
        ErrorCase{"1)", kSyntax, false}, ErrorCase{"2**3**2", kSyntax, false},
        ErrorCase{"2**-1", kSyntax, false}, ErrorCase{"1e5", kSyntax, false},
        ErrorCase{"1.5e", kSyntax, false}, ErrorCase{"0x", kSyntax, false},
        ErrorCase{"0b102", kSyntax, false}, ErrorCase{"$", kSyntax, false},
        ErrorCase{"12ab", kSyntax, false}, ErrorCase{"1 = 2", kSyntax, false},
        ErrorCase{"1 # 2", kSyntax, false}, ErrorCase{"A_b", kSyntax, false},
        ErrorCase{"A 1", kSyntax, false}, ErrorCase{"sin(1", kSyntax, false},
        ErrorCase{"\xD0\x90", kSyntax, false}, ErrorCase{kDeep.c_str(), kSyntax, false},
        ErrorCase{kDeepUnary.c_str(), kSyntax, false}, ErrorCase{kLongName.c_str(), kSyntax, false},
        ErrorCase{"a", "Unknown function or variable \"a\".", false},
        ErrorCase{"PI", "Unknown function or variable \"PI\".", false},
        ErrorCase{"foo(1)", "Unknown function or variable \"foo\".", false},
        ErrorCase{"pi(1)", "Unknown function or variable \"pi\".", false},
        ErrorCase{"1 / 0", "Division by zero", true}, ErrorCase{"0 / 0", "Division by zero", true},
        ErrorCase{"5 % 0", "Division by zero", true},
        ErrorCase{"5 % 0.5", "Division by zero", true}, ErrorCase{"ln(0)", nullptr, true},
        ErrorCase{"ln(-1)", nullptr, true}, ErrorCase{"(-2)**2", nullptr, true},
        ErrorCase{"0**(-1)", nullptr, true}, ErrorCase{"exp(1000)", nullptr, true},
        ErrorCase{"1e3 * 10", kSyntax, false}, ErrorCase{"1.0e308 * 10", nullptr, true},
        ErrorCase{"1.0e400", nullptr, true}, ErrorCase{"trunc(1.0e19)", nullptr, true},
        ErrorCase{"round(-1.0e19)", nullptr, true}, ErrorCase{"1.0e19 | 1", nullptr, true},
        ErrorCase{"~1.0e300", nullptr, true}, ErrorCase{"!1.0e300", nullptr, true},
        ErrorCase{"1.0e200 %% 1.0e200", nullptr, true},
        ErrorCase{"1.0e300 - -1.0e308 * 2", nullptr, true}));

// Which failure an expression raises when it holds more than one: the one met first reading
// from the left. What is computed before the reader meets a fault in the text fails before it,
// and a name is resolved only once the token after it is read.
struct FirstFailureCase {
    const char* expression;
    // The text Outcome builds: the kind of failure, a space, then the message.
    const char* outcome;
};

class CalculatorFirstFailure : public testing::TestWithParam<FirstFailureCase> {};

// Folds value, kind and message into one string, so a single comparison checks them all and a
// mismatch shows what came out instead.
std::string Outcome(TCalculator& calc) {
    try {
        return "value " + std::to_string(calc.Result());
    } catch (const ECalcArithmetic& e) {
        return std::string("arithmetic ") + e.what();
    } catch (const ECalculate& e) {
        return std::string("error ") + e.what();
    }
}

TEST_P(CalculatorFirstFailure, RaisesTheFirst) {
    TCalculator calc;
    calc.SetVariable("A", 1.5);
    // The negative value makes "B ** 0.5" an invalid operation.
    calc.SetVariable("B", -2.5);
    calc.Expression = GetParam().expression;
    EXPECT_EQ(Outcome(calc), GetParam().outcome) << GetParam().expression;
}

const char* const kDivision = "arithmetic Division by zero";
const char* const kOverflow = "arithmetic Floating point overflow";
// Shared by ln(0), a negative base of a power, and truncation of a value too large for 64 bits.
const char* const kInvalid = "arithmetic Invalid floating point operation";
const char* const kUnknownQ = "error Unknown function or variable \"q\".";
const char* const kSyntaxError = "error Syntax error.";
// The division is computed before the parentheses are read, so it wins over the nesting limit.
const std::string kTooDeepAfterAFault = "1 / 0 + " + std::string(200, '(') + "1";
// Here the limit is hit before the division is reached, which also shows that 200 levels are too
// many.
const std::string kFaultTooDeep = std::string(200, '(') + "1 / 0";

// In "sin(1 / 0" the argument is computed before the missing parenthesis is noticed. In "(1; 1 /
// 0)" the semicolon is already a fault inside parentheses, so the division is not reached.
INSTANTIATE_TEST_SUITE_P(
    ComputedBeforeTheTextFails, CalculatorFirstFailure,
    testing::Values(
        FirstFailureCase{"1 / 0 )", kDivision}, FirstFailureCase{"q )", kUnknownQ},
        FirstFailureCase{"1 / 0; (", kDivision}, FirstFailureCase{"ln(0) +", kInvalid},
        FirstFailureCase{"(-2)**2 )", kInvalid}, FirstFailureCase{"sin(1 / 0", kDivision},
        FirstFailureCase{"foo 1", "error Unknown function or variable \"foo\"."},
        FirstFailureCase{"foo(1) )", "error Unknown function or variable \"foo\"."},
        FirstFailureCase{"1 / 0 + 12ab", kDivision}, FirstFailureCase{"12ab + 1 / 0", kSyntaxError},
        FirstFailureCase{"(1; 1 / 0)", kSyntaxError}, FirstFailureCase{"1 < 1 / 0 <", kDivision},
        FirstFailureCase{kTooDeepAfterAFault.c_str(), kDivision},
        FirstFailureCase{kFaultTooDeep.c_str(), kSyntaxError}));

// Resolving a name waits for one more token. In "q + 1.0e400" that token is the plus, so q is
// reported; in "q 1.0e400" it is the number itself, whose overflow comes first. In "foo(1 / 0)"
// the argument is computed before foo is looked up. ** binds tighter than %, so "A % 0 ** 1.0e400"
// reads the huge number before it takes the remainder.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndNamesInReadingOrder, CalculatorFirstFailure,
    testing::Values(
        FirstFailureCase{"q + 1.0e400", kUnknownQ}, FirstFailureCase{"q 1.0e400", kOverflow},
        FirstFailureCase{"A 1.0e400", kOverflow}, FirstFailureCase{"1.0e400 + q", kOverflow},
        FirstFailureCase{"1 # 1.0e400", kSyntaxError}, FirstFailureCase{"1.0e400 #", kOverflow},
        FirstFailureCase{"q(1.0e400)", kOverflow}, FirstFailureCase{"foo(1 / 0)", kDivision},
        FirstFailureCase{"(-2)**q", kUnknownQ}, FirstFailureCase{"q**(-2)", kUnknownQ},
        FirstFailureCase{"x = 1; y = q", kUnknownQ}, FirstFailureCase{"y = 1 / 0", kDivision},
        FirstFailureCase{"A % 0 ** 1.0e400", kOverflow}, FirstFailureCase{"B ** 0.5 )", kInvalid}));

// The left operand of "|", "^" and "&" is truncated as soon as the operator is read: before the
// right operand is read or computed.
INSTANTIATE_TEST_SUITE_P(BitwiseLeftOperandFirst, CalculatorFirstFailure,
                         testing::Values(FirstFailureCase{"1.0e19 | )", kInvalid},
                                         FirstFailureCase{"1.0e19 | q", kInvalid},
                                         FirstFailureCase{"1.0e19 | 1.0e400", kOverflow},
                                         FirstFailureCase{"1 | 1.0e19 )", kInvalid},
                                         FirstFailureCase{"~1.0e19 + q", kInvalid},
                                         FirstFailureCase{"1.0e19 & 1 / 0", kInvalid},
                                         FirstFailureCase{"1 ^ 1.0e19 + 1 / 0", kDivision}));

TEST(Calculator, AssignmentsBeforeAFailureStay) {
    TCalculator calc;
    // y is stored once its value is complete; the stray parenthesis after it does not undo that.
    calc.Expression = "y = 5 )";
    EXPECT_THROW(calc.Result(), ECalculate);
    EXPECT_EQ(calc.GetVariable("y"), 5);
    // The division stops the evaluation between the two assignments, so y changes to 6 and z is
    // never created.
    calc.Expression = "y = 6; 1 / 0; z = 1";
    EXPECT_THROW(calc.Result(), ECalcArithmetic);
    EXPECT_EQ(calc.GetVariable("y"), 6);
    EXPECT_THROW(calc.GetVariable("z"), ECalculate);
}

// A resolver is asked for each name when its value is needed, in that order, and no further
// than the first failure.
TEST(Calculator, ResolverAskedInEvaluationOrder) {
    std::vector<std::string> asked;
    const CalcResolver resolver = [&asked](int kind, std::string_view name, double& v) {
        // Each entry is the kind as a number followed by the name, so reading a is logged as "0a"
        // and calling f as "2f".
        asked.push_back(std::to_string(kind) + std::string(name));
        // For an assignment v brings in the value to store; for the other kinds the resolver has
        // to supply the result.
        if (kind != cnAssign) v = 1;
        return true;
    };
    // a is resolved at the plus, b at its closing parenthesis, then f once its argument is known,
    // then c is assigned. d is never asked for, because the number after it overflows as it is
    // read, and g is not reached.
    EXPECT_THROW(TCalculator::EvaluateText("a + f(b) * (c = 2); d 1.0e400; g", resolver),
                 ECalcArithmetic);
    EXPECT_EQ(asked, (std::vector<std::string>{"0a", "0b", "2f", "1c"}));
}

TEST(Calculator, VariablesAreCaseSensitiveAndPersist) {
    TCalculator calc;
    calc.SetVariable("A", 1);
    calc.SetVariable("B", 2);
    calc.Expression = "A + B";
    EXPECT_EQ(calc.Result(), 3);
    calc.SetVariable("A", 10);
    // The same expression is evaluated again with the new value: 10 + 2.
    EXPECT_EQ(calc.Result(), 12);
    calc.Expression = "x = 4; x * x";
    EXPECT_EQ(calc.Result(), 16);
    EXPECT_EQ(calc.GetVariable("x"), 4);
    // x was created by the previous expression and is still there: 4 + 1.
    calc.Expression = "x + 1";
    EXPECT_EQ(calc.Result(), 5);
    calc.ClearVariables();
    EXPECT_THROW(calc.GetVariable("x"), ECalculate);
    // Clearing the variables leaves the expression "x + 1" in place, so evaluating it now fails on
    // x.
    EXPECT_THROW(calc.Result(), ECalculate);
}

TEST(Calculator, Int64EdgesDoNotOverflow) {
    // -2^63 % -1 would trap in plain integer arithmetic.
    EXPECT_EQ(TCalculator::EvaluateText("(0-9223372036854775808) % (0-1)"), 0);
    // Inverting the bits of -2^63 gives 2^63 - 1. As a double both sides round to 2^63, so they
    // compare equal.
    EXPECT_EQ(TCalculator::EvaluateText("~(0-9223372036854775808)"), 9223372036854775807.0);
}

TEST(Calculator, EvaluateTextWithOwnResolver) {
    const CalcResolver resolver = [](int kind, std::string_view name, double& v) {
        if (kind == cnValue && name == "ten") {
            v = 10;
            return true;
        }
        // Names other than ten go on to the built-in ones; without this, round in the first
        // expression below would not resolve.
        return TCalculator::BuiltinNames(kind, name, v);
    };
    EXPECT_EQ(TCalculator::EvaluateText("ten * 2 + round(0.4)", resolver), 20);
    // Neither this resolver nor BuiltinNames accepts an assignment, so storing y fails.
    EXPECT_THROW(TCalculator::EvaluateText("y = 1", resolver), ECalculate);
    EXPECT_EQ(TCalculator::EvaluateText("pi - pi"), 0);
}

}  // namespace
}  // namespace zentyl
