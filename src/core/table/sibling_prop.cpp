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

// EqualsNoCase(key, name), with ASCII compared here: lookups run for every row. Keys of another
// length can only match through characters beyond ASCII.
bool SameName(std::string_view key, std::string_view name, bool name_is_ascii) {
    if (!name_is_ascii) return EqualsNoCase(key, name);
    if (key.size() != name.size()) return !IsAscii(key) && EqualsNoCase(key, name);
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (static_cast<unsigned char>(key[i]) >= 0x80) return EqualsNoCase(key, name);
        if (FoldAscii(key[i]) != FoldAscii(name[i])) return false;
    }
    return true;
}

}  // namespace

SiblingProps::SiblingProps(std::vector<std::string> names) {
    for (std::string& name : names)
        Add(std::move(name));
}

std::size_t SiblingProps::Add(std::string name) {
    ascii_.push_back(IsAscii(name));
    names_.push_back(std::move(name));
    inherited_.emplace_back();
    own_.emplace_back();
    known_ = false;
    return names_.size() - 1;
}

void SiblingProps::Read(const TNode& node) {
    if (!known_ || node.Parent() != parent_) {
        parent_ = node.Parent();
        for (std::size_t i = 0; i < names_.size(); ++i)
            inherited_[i] = FindInheritedProp(parent_, names_[i]);
        known_ = true;
    }
    for (FoundProp& own : own_)
        own = {};
    // The first line of each name counts; a line without "=" has no name.
    for (const std::string_view line : node.Props) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (!own_[i] && SameName(key, names_[i], ascii_[i])) own_[i] = {line, true};
        }
    }
}

std::string_view SiblingProps::Get(std::size_t i, std::string_view def) const {
    if (inherited_[i].override) return PropValue(*inherited_[i].override);
    if (own_[i]) return PropValue(*own_[i]);
    if (inherited_[i].child) return PropValue(*inherited_[i].child);
    return def;
}

}  // namespace zentyl
