#include "core/table/sibling_prop.h"

#include <utility>

#include "core/model/text.h"

namespace zentyl {
namespace {

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// A plain ASCII name's length with its first and last characters folded.
std::uint32_t Signature(std::string_view name) {
    if (name.empty()) return 0;
    return static_cast<std::uint32_t>(name.size()) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(FoldAscii(name.front()))) << 8 |
           static_cast<unsigned char>(FoldAscii(name.back()));
}

// A plain ASCII key against a name's upper-case form of the same length.
bool SameFolded(std::string_view key, const std::string& upper) {
    if (key.size() != upper.size()) return false;  // a signature holds 16 bits of the length
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (FoldAscii(key[i]) != upper[i]) return false;
    }
    return true;
}

}  // namespace

SiblingProps::SiblingProps(std::vector<std::string> names) {
    for (std::string& name : names)
        Add(std::move(name));
}

std::size_t SiblingProps::Add(std::string name) {
    Key key;
    key.ascii = IsAscii(name);
    if (key.ascii) {
        key.sig = Signature(name);
        for (const char c : name)
            key.upper += FoldAscii(c);
    }
    keys_.push_back(std::move(key));
    names_.push_back(std::move(name));
    override_.emplace_back();
    child_.emplace_back();
    values_.emplace_back();
    known_ = false;
    return names_.size() - 1;
}

void SiblingProps::Read(const TNode& node) {
    if (!known_ || node.Parent() != parent_) {
        parent_ = node.Parent();
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const InheritedProp inherited = FindInheritedProp(parent_, names_[i]);
            override_[i] = {inherited.override ? PropValue(*inherited.override) : "",
                            static_cast<bool>(inherited.override)};
            child_[i] = {inherited.child ? PropValue(*inherited.child) : "",
                         static_cast<bool>(inherited.child)};
        }
        known_ = true;
    }
    // The parent's CHILD.OVERRIDE. lines win; then the node's own first line of each name; then
    // the parent's CHILD. lines. A line without "=" has no name. Once every name is found the
    // rest of the lines cannot change a value.
    std::size_t missing = names_.size();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        values_[i] = override_[i];
        if (values_[i].found) --missing;
    }
    const PropLines& lines = node.Props;
    for (std::size_t l = 0, count = lines.size(); l < count && missing > 0; ++l) {
        const std::string_view line = lines[l];
        // Names are short: a plain loop beats a library search here.
        std::size_t eq = 0;
        bool ascii = true;
        while (eq < line.size() && line[eq] != '=') {
            ascii = ascii && static_cast<unsigned char>(line[eq]) < 0x80;
            ++eq;
        }
        if (eq == line.size()) continue;
        const std::string_view key = line.substr(0, eq);
        const std::uint32_t sig = ascii ? Signature(key) : 0;
        for (std::size_t i = 0; i < names_.size(); ++i) {
            const Key& name = keys_[i];
            if (ascii && name.ascii) {
                // Plain ASCII folds one character at a time: other lengths never match.
                if (name.sig != sig || values_[i].found || !SameFolded(key, name.upper)) continue;
            } else if (values_[i].found || !EqualsNoCase(key, names_[i])) {
                continue;
            }
            values_[i] = {line.substr(eq + 1), true};
            --missing;
        }
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!values_[i].found) values_[i] = child_[i];
    }
}

}  // namespace zentyl
