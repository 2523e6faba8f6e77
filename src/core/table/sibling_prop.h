#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/node.h"

namespace zentyl {

// Property names read from row after row, each as GetProp reads it. The row's own lines are
// passed once for all the names, and the parent's CHILD. and CHILD.OVERRIDE. lines are looked up
// once per parent, not per row (the rows of one concentrator follow each other). For one pass
// over a tree whose properties do not change meanwhile: values are views into the lines.
class SiblingProps {
  public:
    SiblingProps() = default;
    explicit SiblingProps(std::vector<std::string> names);

    // Adds a name to read; returns its index.
    std::size_t Add(std::string name);
    // Reads every name of the node.
    void Read(const TNode& node);
    // The value of name i in the node last read, as GetProp gives it (def when there is none).
    std::string_view Get(std::size_t i, std::string_view def) const {
        return values_[i].found ? values_[i].text : def;
    }
    const std::string& Name(std::size_t i) const { return names_[i]; }

  private:
    std::vector<std::string> names_;
    // How a line's name is matched against names_[i]. A plain ASCII name: by its length and its
    // first and last characters folded (`sig`), which passes over most names with one compare,
    // then by its upper-case form. Any other: as GetProp compares.
    struct Key {
        std::uint32_t sig = 0;
        bool ascii = false;
        std::string upper;
    };
    std::vector<Key> keys_;
    bool known_ = false;
    const TNode* parent_ = nullptr;
    struct Value {
        std::string_view text;
        bool found = false;
    };
    // By name: the values of the parent's CHILD.OVERRIDE. and CHILD. lines, and of the node last
    // read.
    std::vector<Value> override_, child_, values_;
};

}  // namespace zentyl
