#include "core/model/prop_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace zentyl {
namespace {

constexpr std::size_t kHeaderBytes = 4 * sizeof(std::uint32_t);
using SharedBytes = std::shared_ptr<const std::string>;
static_assert(kHeaderBytes % alignof(SharedBytes) == 0);
constexpr std::size_t kMaxSize = std::numeric_limits<std::uint32_t>::max();

std::uint32_t Checked(std::size_t n) {
    if (n > kMaxSize) throw std::length_error("PropLines: more than 4 GiB of property text");
    return static_cast<std::uint32_t>(n);
}

char* NewBlock(std::size_t lines, std::size_t text) {
    char* block = static_cast<char*>(::operator new(kHeaderBytes + lines * 4 + text));
    const std::uint32_t header[4] = {0, Checked(lines), Checked(text), 0};
    std::memcpy(block, header, kHeaderBytes);
    return block;
}

}  // namespace

const std::uint32_t* PropLines::Ends() const {
    return reinterpret_cast<const std::uint32_t*>(block_ + kHeaderBytes);
}
std::uint32_t* PropLines::Ends() {
    return reinterpret_cast<std::uint32_t*>(block_ + kHeaderBytes);
}
const char* PropLines::Text() const {
    return block_ + kHeaderBytes + std::size_t{Head().line_capacity} * 4;
}
std::uint32_t PropLines::TextSize() const {
    return block_ && Head().count > 0 ? Ends()[Head().count - 1] : 0;
}

void PropLines::Free(char* block) {
    if (block == nullptr) return;
    if (reinterpret_cast<const Header*>(block)->shared != 0)
        std::launder(reinterpret_cast<SharedBytes*>(block + kHeaderBytes))->~SharedBytes();
    ::operator delete(block);
}

PropLines::PropLines(std::initializer_list<std::string_view> lines) {
    AssignRange(lines);
}
PropLines::PropLines(const std::vector<std::string>& lines) {
    AssignRange(lines);
}
PropLines::PropLines(const PropLines& other) {
    AssignRange(other);
}

PropLines& PropLines::operator=(const PropLines& other) {
    if (this != &other) AssignRange(other);
    return *this;
}
PropLines& PropLines::operator=(PropLines&& other) noexcept {
    if (this != &other) {
        Free(block_);
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}
PropLines& PropLines::operator=(std::initializer_list<std::string_view> lines) {
    AssignRange(lines);
    return *this;
}
PropLines& PropLines::operator=(const std::vector<std::string>& lines) {
    AssignRange(lines);
    return *this;
}
PropLines::~PropLines() {
    Free(block_);
}

template <class Range>
void PropLines::AssignRange(const Range& lines) {
    // Built apart from the old block: the new lines may be views into it.
    std::vector<std::string_view> views;
    views.reserve(lines.size());
    for (const auto& line : lines)
        views.emplace_back(line);
    PropLines fresh;
    fresh.Splice(0, 0, views.data(), views.size());
    *this = std::move(fresh);
}

void PropLines::AssignJoined(std::string_view text, const std::vector<std::uint32_t>& ends) {
    if (ends.empty()) {
        clear();
        return;
    }
    char* block = NewBlock(ends.size(), text.size());
    std::memcpy(block + kHeaderBytes, ends.data(), ends.size() * 4);
    if (!text.empty())
        std::memcpy(block + kHeaderBytes + ends.size() * 4, text.data(), text.size());
    reinterpret_cast<std::uint32_t*>(block)[0] = static_cast<std::uint32_t>(ends.size());
    Free(block_);
    block_ = block;
}

void PropLines::AssignShared(const std::shared_ptr<const std::string>& bytes,
                             const std::vector<std::uint32_t>& spans) {
    const std::size_t count = spans.size() / 2;
    if (count == 0 || !bytes) {
        clear();
        return;
    }
    char* block = static_cast<char*>(
        ::operator new(kHeaderBytes + sizeof(SharedBytes) + count * 2 * sizeof(std::uint32_t)));
    const std::uint32_t header[4] = {Checked(count), 0, 0, 1};
    std::memcpy(block, header, kHeaderBytes);
    new (block + kHeaderBytes) SharedBytes(bytes);
    std::memcpy(block + kHeaderBytes + sizeof(SharedBytes), spans.data(),
                count * 2 * sizeof(std::uint32_t));
    Free(block_);
    block_ = block;
}

void PropLines::Own() {
    if (!Shared()) return;
    std::vector<std::string_view> views(begin(), end());
    PropLines owned;
    owned.Splice(0, 0, views.data(), views.size());
    *this = std::move(owned);
}

void PropLines::Splice(std::size_t at, std::size_t remove, const std::string_view* lines,
                       std::size_t count) {
    // The new lines may be views into the shared bytes: they stay alive until the end.
    const SharedBytes keep = Shared() ? Bytes() : nullptr;
    Own();
    const std::size_t old_count = size();
    const std::size_t old_text = TextSize();
    std::size_t added = 0;
    for (std::size_t k = 0; k < count; ++k)
        added += lines[k].size();
    const std::size_t cut_from = at == 0 ? 0 : Ends()[at - 1];
    const std::size_t cut_to = at + remove == 0 ? 0 : Ends()[at + remove - 1];
    const std::size_t new_count = old_count - remove + count;
    const std::size_t new_text = old_text - (cut_to - cut_from) + added;
    Checked(new_count);
    Checked(new_text);

    const bool appending = at == old_count && remove == 0;
    auto inside = [&](std::string_view s) {
        return block_ && s.data() >= block_ &&
               s.data() < Text() + std::size_t{Head().text_capacity};
    };
    bool aliased = false;
    for (std::size_t k = 0; k < count && !aliased; ++k)
        aliased = inside(lines[k]);

    if (appending && block_ && !aliased && new_count <= Head().line_capacity &&
        new_text <= Head().text_capacity) {
        char* text = block_ + kHeaderBytes + std::size_t{Head().line_capacity} * 4;
        std::uint32_t end = static_cast<std::uint32_t>(old_text);
        for (std::size_t k = 0; k < count; ++k) {
            if (!lines[k].empty()) std::memcpy(text + end, lines[k].data(), lines[k].size());
            end += static_cast<std::uint32_t>(lines[k].size());
            Ends()[old_count + k] = end;
        }
        Head().count = static_cast<std::uint32_t>(new_count);
        return;
    }

    if (new_count == 0) {
        clear();
        return;
    }
    // Lines added one by one at the end (a protocol being read) get room to grow; any other
    // change makes an exactly sized block.
    std::size_t line_capacity = new_count, text_capacity = new_text;
    if (appending && old_count > 0) {
        line_capacity = std::min(kMaxSize, std::max(new_count, old_count + old_count / 2));
        text_capacity = std::min(kMaxSize, std::max(new_text, old_text + old_text / 2));
    }
    char* block = NewBlock(line_capacity, text_capacity);
    std::uint32_t* ends = reinterpret_cast<std::uint32_t*>(block + kHeaderBytes);
    char* text = block + kHeaderBytes + line_capacity * 4;
    std::uint32_t end = 0;
    auto put = [&](std::string_view line, std::size_t index) {
        if (!line.empty()) std::memcpy(text + end, line.data(), line.size());
        end += static_cast<std::uint32_t>(line.size());
        ends[index] = end;
    };
    std::size_t index = 0;
    for (std::size_t k = 0; k < at; ++k)
        put((*this)[k], index++);
    for (std::size_t k = 0; k < count; ++k)
        put(lines[k], index++);
    for (std::size_t k = at + remove; k < old_count; ++k)
        put((*this)[k], index++);
    reinterpret_cast<std::uint32_t*>(block)[0] = static_cast<std::uint32_t>(new_count);
    Free(block_);
    block_ = block;
}

PropLines::const_iterator PropLines::insert(const_iterator pos, std::string_view line) {
    const std::size_t at = pos.index_;
    Splice(at, 0, &line, 1);
    return {this, at};
}

PropLines::const_iterator PropLines::erase(const_iterator pos) {
    const std::size_t at = pos.index_;
    Splice(at, 1, nullptr, 0);
    return {this, at};
}

void PropLines::clear() {
    Free(block_);
    block_ = nullptr;
}

std::vector<std::string> PropLines::ToVector() const {
    return {begin(), end()};
}

bool operator==(const PropLines& a, const PropLines& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const PropLines& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::ostream& operator<<(std::ostream& out, const PropLines& lines) {
    out << '{';
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << (i ? ", \"" : "\"") << lines[i] << '"';
    return out << '}';
}

}  // namespace zentyl
