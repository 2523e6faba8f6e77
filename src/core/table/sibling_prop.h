#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "core/model/node.h"

namespace zentyl {

// One property name read from row after row, as GetProp reads it. The rows of one concentrator
// follow each other, so the parent's CHILD. lines are looked up once per parent, not per row.
// For one pass over a tree whose properties do not change meanwhile.
class SiblingProp {
  public:
    explicit SiblingProp(std::string name) : name_(std::move(name)) {}

    std::string Get(const TNode& node, std::string_view def) {
        if (!known_ || node.Parent() != parent_) {
            parent_ = node.Parent();
            inherited_ = FindInheritedProp(parent_, name_);
            known_ = true;
        }
        return GetPropWith(node, inherited_, name_, def);
    }

    const std::string& Name() const { return name_; }

  private:
    std::string name_;
    bool known_ = false;
    const TNode* parent_ = nullptr;
    InheritedProp inherited_;
};

}  // namespace zentyl
