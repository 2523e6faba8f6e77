/*
 * Splits expression text into tokens and plays them back. CalcTokenizer scans forward from its
 * position and publishes each token through Token, NumberValue and NameText. CalcTokenList runs it
 * once over the text and stores the result; CalcTokenReplay then hands the tokens out with the
 * same Next interface. A number too large is not reported while listing but when the replay
 * reaches its place, so that earlier parts of the expression can fail first.
 */
#include "core/table/calc_tokenizer.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "core/table/calculator.h"

namespace zentyl {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsAlnum(char c) {
    return IsDigit(c) || IsLetter(c);
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Value of digits in a base, accumulated in double; -1 when a digit does not belong to it or
// there are none.
double Accumulate(std::string_view digits, int base) {
    if (digits.empty()) return -1.0;
    double v = 0.0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0 || d >= base) return -1.0;
        // Digit by digit: "1F" in base 16 gives 1, then 1 * 16 + 15 = 31.
        v = v * base + d;
    }
    // One check after the loop is enough, as an infinity stays infinite through the remaining
    // digits.
    if (!std::isfinite(v)) throw ECalcArithmetic("Floating point overflow");
    return v;
}

}  // namespace

char CalcTokenizer::Peek(std::size_t ahead) const {
    const std::size_t i = pos_ + ahead;
    // Past the end it gives NUL, so callers can look ahead without checking the length.
    return i < text_.size() ? text_[i] : '\0';
}

void CalcTokenizer::Next() {
    // Control characters count as blanks. The cast keeps bytes above 127 from being negative and
    // skipped too, and the NUL test stops the loop at the end of the text.
    while (Peek() != '\0' && static_cast<unsigned char>(Peek()) <= 32)
        ++pos_;
    const char c = Peek();
    if (c == '\0') {
        Token = CalcToken::End;
        return;
    }
    if (IsDigit(c) || c == '$') {
        ReadNumber();
        return;
    }
    // An underscore may only open a name: a_b is read as the names a and _b. Characters beyond
    // kMaxNameLength are left for the next token.
    if (IsLetter(c) || c == '_') {
        std::size_t end = pos_ + 1;
        while (end < text_.size() && IsAlnum(text_[end]) && end - pos_ < kMaxNameLength)
            ++end;
        NameText.assign(text_.substr(pos_, end - pos_));
        pos_ = end;
        Token = CalcToken::Name;
        return;
    }
    // Two-character operators are tried before their first character alone, so "**" is not read as
    // two "*". "!=", "<>" and "><" all give NotEqual.
    const char d = Peek(1);
    auto take = [this](CalcToken t, std::size_t length) {
        Token = t;
        pos_ += length;
    };
    switch (c) {
        case '(':
            return take(CalcToken::LParen, 1);
        case ')':
            return take(CalcToken::RParen, 1);
        case ';':
            return take(CalcToken::Semicolon, 1);
        case '=':
            return d == '=' ? take(CalcToken::Equal, 2) : take(CalcToken::Assign, 1);
        case '*':
            return d == '*' ? take(CalcToken::Power, 2) : take(CalcToken::Mul, 1);
        case '~':
            return take(CalcToken::BitNot, 1);
        case '!':
            return d == '=' ? take(CalcToken::NotEqual, 2) : take(CalcToken::LogNot, 1);
        case '/':
            return take(CalcToken::Div, 1);
        case '%':
            return d == '%' ? take(CalcToken::Percent, 2) : take(CalcToken::Mod, 1);
        case '+':
            return take(CalcToken::Plus, 1);
        case '-':
            return take(CalcToken::Minus, 1);
        case '<':
            if (d == '=') return take(CalcToken::LessEq, 2);
            if (d == '>') return take(CalcToken::NotEqual, 2);
            return take(CalcToken::Less, 1);
        case '>':
            if (d == '=') return take(CalcToken::GreaterEq, 2);
            if (d == '<') return take(CalcToken::NotEqual, 2);
            return take(CalcToken::Greater, 1);
        case '|':
            return take(CalcToken::Or, 1);
        case '^':
            return take(CalcToken::Xor, 1);
        case '&':
            return take(CalcToken::And, 1);
        default:
            return take(CalcToken::Error, 1);
    }
}

void CalcTokenizer::ReadNumber() {
    const bool dollar = Peek() == '$';
    const std::size_t start = pos_ + (dollar ? 1 : 0);
    std::size_t run_end = start;
    // Takes letters as well as digits, so the form is decided on the whole run and "12abc" becomes
    // one Error token rather than a number and a name.
    while (run_end < text_.size() && IsAlnum(text_[run_end]))
        ++run_end;
    const std::string_view run = text_.substr(start, run_end - start);
    double v = -1.0;
    if (dollar) {
        v = Accumulate(run, 16);
    } else if (run.size() >= 2 && run[0] == '0' && (run[1] == 'x' || run[1] == 'X')) {
        v = Accumulate(run.substr(2), 16);
    } else if (run.size() >= 2 && (run.back() == 'h' || run.back() == 'H')) {
        v = Accumulate(run.substr(0, run.size() - 1), 16);
    } else if (run.size() >= 2 && run[0] == '0' && (run[1] == 'b' || run[1] == 'B')) {
        v = Accumulate(run.substr(2), 2);
    } else if (!run.empty() && run.find_first_not_of("0123456789") == std::string_view::npos) {
        if (run_end < text_.size() && text_[run_end] == '`') return ReadDegrees(run_end);
        // On false v is still -1, and the test below makes the run an Error. No valid form gives a
        // negative value, so -1 is free to mean failure.
        if (ReadDecimal(run_end)) return;
    }
    if (v < 0.0) {
        Token = CalcToken::Error;
        pos_ = run_end;
        return;
    }
    Token = CalcToken::Number;
    NumberValue = v;
    pos_ = run_end;
}

// Digits, optionally "." and fraction digits, optionally (after a point only) an exponent.
bool CalcTokenizer::ReadDecimal(std::size_t run_end) {
    const std::size_t start = pos_;
    std::size_t end = run_end;
    bool negative_exponent = false;
    if (end < text_.size() && text_[end] == '.') {
        ++end;
        while (end < text_.size() && IsDigit(text_[end]))
            ++end;
        if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
            std::size_t e = end + 1;
            if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) {
                negative_exponent = text_[e] == '-';
                ++e;
            }
            const std::size_t digits = e;
            while (e < text_.size() && IsDigit(text_[e]))
                ++e;
            // "1.5e" without exponent digits is refused. An exponent without a point, as in "1e5",
            // fails earlier, since its run is not all digits.
            if (e == digits) return false;
            end = e;
        }
    }
    double v = 0.0;
    const std::string_view number = text_.substr(start, end - start);
    const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Too small is zero; too large is an overflow.
        const std::string_view whole = text_.substr(start, run_end - start);
        // from_chars does not say which limit was passed, so the exponent's sign or an all-zero
        // whole part decides: 1.0e-400 becomes 0, 1.0e400 raises.
        const bool tiny = negative_exponent || whole.find_first_not_of('0') == std::string::npos;
        if (!tiny) throw ECalcArithmetic("Floating point overflow");
        v = 0.0;
    } else if (ec != std::errc() || p != number.data() + number.size()) {
        return false;
    }
    Token = CalcToken::Number;
    NumberValue = v;
    pos_ = end;
    return true;
}

// Degrees, then minutes after a backquote and seconds after a second one; the value is radians
// reduced into one turn.
void CalcTokenizer::ReadDegrees(std::size_t run_end) {
    // Parts left out count as 0: 30`30 is 30.5 degrees, about 0.5323 radians.
    double parts[3] = {Accumulate(text_.substr(pos_, run_end - pos_), 10), 0.0, 0.0};
    std::size_t end = run_end;
    for (int k = 1; k < 3 && end < text_.size() && text_[end] == '`'; ++k) {
        const std::size_t digits = ++end;
        while (end < text_.size() && IsDigit(text_[end]))
            ++end;
        // Minutes may be empty, so 10``30 means 10 degrees and 30 seconds.
        if (end > digits) parts[k] = Accumulate(text_.substr(digits, end - digits), 10);
    }
    const double x = (parts[0] + parts[1] / 60.0 + parts[2] / 3600.0) * std::numbers::pi / 180.0;
    const double turn = 2.0 * std::numbers::pi;
    // Removes whole turns: 450` leaves 90 degrees, about 1.5708. An infinite x makes this NaN,
    // which the next check catches.
    const double v = x - turn * std::trunc(x / turn);
    if (!std::isfinite(v)) throw ECalcArithmetic("Floating point overflow");
    Token = CalcToken::Number;
    NumberValue = v;
    pos_ = end;
}

CalcTokenList::CalcTokenList(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    CalcTokenizer tokens(text);
    try {
        do {
            tokens.Next();
            // NameText still holds the last name after other tokens, so it is copied only for a
            // Name.
            items_.push_back({tokens.Token, tokens.NumberValue,
                              tokens.Token == CalcToken::Name ? tokens.NameText : std::string()});
            // The parser stops at either: it never reads past them.
        } while (tokens.Token != CalcToken::End && tokens.Token != CalcToken::Error);
    } catch (const ECalcArithmetic& e) {
        // The tokens before the large number stay in the list, which then has no End item; the
        // replay uses this text instead.
        overflow_ = e.what();
    }
}

void CalcTokenReplay::Next() {
    const std::vector<CalcTokenList::Item>& items = list_->Items();
    if (next_ < items.size()) {
        const CalcTokenList::Item& item = items[next_++];
        Token = item.token;
        NumberValue = item.number;
        NameText = item.name;
        return;
    }
    // Reached once the items are used up: a stored overflow is raised on each further call,
    // otherwise End is repeated.
    if (!list_->Overflow().empty()) throw ECalcArithmetic(list_->Overflow());
    Token = CalcToken::End;
}

}  // namespace zentyl
