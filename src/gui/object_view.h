#pragma once
#include <QPlainTextEdit>
#include <functional>

namespace zentyl {

class TNode;

// The "Объект" view: the property lines of one object. Read-only until Ctrl+E. A pending edit
// belongs to the object shown when it was typed, never to whatever row is selected later.
class ObjectView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit ObjectView(QWidget* parent = nullptr);

    // Shows the object's properties (null: empty) and forgets any pending edit.
    void ShowObject(TNode* node);
    TNode* Shown() const { return shown_; }
    bool Modified() const { return modified_; }
    // Forgets the object (it is about to be destroyed); a pending edit is dropped.
    void Forget();
    // Writes the view's lines into the shown object when it was edited; true when it did.
    // The edit stays pending, so leaving the view again re-applies the same text.
    bool Apply();
    void ToggleEditable();
    bool Editable() const { return !isReadOnly(); }

    // Called after an edit was applied to its object.
    std::function<void(TNode& node)> OnApplied;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    TNode* shown_ = nullptr;
    bool modified_ = false;
};

}  // namespace zentyl
