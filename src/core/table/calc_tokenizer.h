#pragma once
#include <string>
#include <string_view>

namespace zentyl {

enum class CalcToken {
    End,
    Number,
    Name,
    LParen,
    RParen,
    Semicolon,
    Assign,
    Power,
    BitNot,
    LogNot,
    Mul,
    Div,
    Mod,
    Percent,
    Plus,
    Minus,
    Less,
    LessEq,
    Equal,
    NotEqual,
    GreaterEq,
    Greater,
    Or,
    Xor,
    And,
    Error,
};

// Splits an expression into tokens, one at a time.
class CalcTokenizer {
  public:
    static constexpr std::size_t kMaxNameLength = 32;

    explicit CalcTokenizer(std::string_view text) : text_(text) {}

    // Reads the next token into Token (and NumberValue / NameText). A number that does not fit
    // a double raises ECalcArithmetic.
    void Next();

    CalcToken Token = CalcToken::End;
    double NumberValue = 0.0;
    std::string NameText;

  private:
    char Peek(std::size_t ahead = 0) const;
    void ReadNumber();
    bool ReadDecimal(std::size_t run_end);
    void ReadDegrees(std::size_t run_end);

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace zentyl
