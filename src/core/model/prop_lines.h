#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

// An object's property lines, held in one block: a small header, the end offset of each line and
// the lines' text back to back. A large task has hundreds of thousands of objects with a few
// short lines each; a string per line cost about three times the text itself. Lines the task
// file holds exactly as they are (ASCII) are not copied at all: the block then keeps the file's
// bytes alive and the place of each line in them, and is copied out on the first change. Lines
// are read as string_views, valid until the lines are next changed.
class PropLines {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const { return (*lines_)[index_]; }
        std::string_view operator[](difference_type n) const {
            return (*lines_)[index_ + static_cast<std::size_t>(n)];
        }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++index_;
            return old;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --index_;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            index_ += static_cast<std::size_t>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            index_ -= static_cast<std::size_t>(n);
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index_ <=> b.index_;
        }
        std::size_t Index() const { return index_; }

      private:
        friend class PropLines;
        const_iterator(const PropLines* lines, std::size_t index) : lines_(lines), index_(index) {}
        const PropLines* lines_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    PropLines() noexcept = default;
    PropLines(std::initializer_list<std::string_view> lines);
    PropLines(const std::vector<std::string>& lines);  // NOLINT: stands in for the old vector
    PropLines(const PropLines& other);
    PropLines(PropLines&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    PropLines& operator=(const PropLines& other);
    PropLines& operator=(PropLines&& other) noexcept;
    PropLines& operator=(std::initializer_list<std::string_view> lines);
    PropLines& operator=(const std::vector<std::string>& lines);
    ~PropLines();

    std::size_t size() const { return block_ ? Head().count : 0; }
    bool empty() const { return size() == 0; }
    // Inline: the writer and every property lookup read lines through it.
    std::string_view operator[](std::size_t i) const {
        const auto* offsets = reinterpret_cast<const std::uint32_t*>(block_ + sizeof(Header));
        if (Head().shared != 0) {
            offsets = reinterpret_cast<const std::uint32_t*>(block_ + sizeof(Header) +
                                                             sizeof(SharedBytes));
            return {Bytes()->data() + offsets[2 * i], offsets[2 * i + 1] - offsets[2 * i]};
        }
        const std::uint32_t from = i == 0 ? 0 : offsets[i - 1];
        return {block_ + sizeof(Header) + std::size_t{Head().line_capacity} * 4 + from,
                offsets[i] - from};
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(std::string_view line) { Splice(size(), 0, &line, 1); }
    const_iterator insert(const_iterator pos, std::string_view line);
    template <class It>
    const_iterator insert(const_iterator pos, It first, It last) {
        std::vector<std::string_view> lines(first, last);
        Splice(pos.index_, 0, lines.data(), lines.size());
        return {this, pos.index_};
    }
    const_iterator erase(const_iterator pos);
    // Replaces line i.
    void Set(std::size_t i, std::string_view line) { Splice(i, 1, &line, 1); }
    void clear();

    std::vector<std::string> ToVector() const;

    // Replaces every line with the pieces of `text` that end at each of `ends` (ascending
    // offsets into text), in one exactly sized block: the task reader builds objects this way.
    void AssignJoined(std::string_view text, const std::vector<std::uint32_t>& ends);
    // Replaces every line with pieces of `bytes`: line k is [spans[2k], spans[2k + 1]). The
    // bytes are shared, not copied, and stay alive as long as these lines use them.
    void AssignShared(const std::shared_ptr<const std::string>& bytes,
                      const std::vector<std::uint32_t>& spans);

    friend bool operator==(const PropLines& a, const PropLines& b);
    friend bool operator==(const PropLines& a, const std::vector<std::string>& b);

  private:
    // An owned block: Header, line_capacity end offsets, text_capacity bytes of text. A shared
    // one: Header (capacities 0), the shared_ptr to the bytes, then a start and an end offset
    // per line.
    struct Header {
        std::uint32_t count;
        std::uint32_t line_capacity;
        std::uint32_t text_capacity;
        std::uint32_t shared;
    };
    static_assert(sizeof(Header) == 16);
    using SharedBytes = std::shared_ptr<const std::string>;
    bool Shared() const { return block_ && Head().shared != 0; }
    const SharedBytes& Bytes() const {
        return *std::launder(reinterpret_cast<const SharedBytes*>(block_ + sizeof(Header)));
    }
    // Copies shared lines into an owned block before a change.
    void Own();
    static void Free(char* block);
    const Header& Head() const { return *reinterpret_cast<const Header*>(block_); }
    Header& Head() { return *reinterpret_cast<Header*>(block_); }
    const std::uint32_t* Ends() const;
    std::uint32_t* Ends();
    const char* Text() const;
    std::uint32_t TextSize() const;
    // Replaces `remove` lines from `at` with `count` new ones.
    void Splice(std::size_t at, std::size_t remove, const std::string_view* lines,
                std::size_t count);
    template <class Range>
    void AssignRange(const Range& lines);

    char* block_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const PropLines& lines);

}  // namespace zentyl
