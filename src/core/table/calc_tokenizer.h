#pragma once
#include <string>
#include <string_view>
#include <vector>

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

    // The text must outlive the tokenizer.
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

// An expression split into tokens once, so that it can be evaluated row after row (a CALC
// column) without reading its text again. Holds what CalcTokenizer gives up to the end (or the
// first unknown character), and the overflow a number raised, at the token where it did.
class CalcTokenList {
  public:
    struct Item {
        CalcToken token = CalcToken::End;
        double number = 0.0;
        std::string name;
    };
    // A NUL ends the text, as for an evaluation of the text itself.
    explicit CalcTokenList(std::string_view text);

    const std::vector<Item>& Items() const { return items_; }
    // The message of the overflow raised after the last item, or empty.
    const std::string& Overflow() const { return overflow_; }

  private:
    std::vector<Item> items_;
    std::string overflow_;
};

// Reads a CalcTokenList the way CalcTokenizer reads the text: same tokens, same overflow.
class CalcTokenReplay {
  public:
    explicit CalcTokenReplay(const CalcTokenList& list) : list_(&list) {}
    void Next();

    CalcToken Token = CalcToken::End;
    double NumberValue = 0.0;
    std::string_view NameText;

  private:
    const CalcTokenList* list_;
    std::size_t next_ = 0;
};

}  // namespace zentyl
