// Behaviour of the control objects shared by every form.
#include "forms/Controls.h"

#include <cmath>

namespace qm {

// Setting true clears each partner that is set and calls only that partner's changed hook, never
// its Click. This option's own hook then runs, and Click is raised only for true. Setting true on
// an option that is already set raises Click again.
void OptionButton::SetValue(bool value) {
  value_ = value;
  if (value) {
    for (OptionButton* partner : partners_) {
      if (partner->value_) {
        partner->value_ = false;
        if (partner->changed) partner->changed();
      }
    }
  }
  Changed();
  if (value) RaiseClick();
}

// Valid indexes are -1 through ListCount()-1, and the check throws before anything changes. Index
// -1 clears the selection without raising Click.
void ComboBox::SetListIndex(int index) {
  if (index < -1 || index >= ListCount()) {
    throw InvalidPropertyValueFailure();
  }
  list_index_ = index;
  Changed();
  if (index >= 0) RaiseClick();
}

std::string ComboBox::Text() const {
  return list_index_ >= 0 ? items_[static_cast<std::size_t>(list_index_)] : std::string();
}

// The search runs in order, so with duplicate items the first match is selected. Text that matches
// no item throws and leaves the current selection as it was.
void ComboBox::SetText(const std::string& text) {
  for (int i = 0; i < ListCount(); ++i) {
    if (items_[static_cast<std::size_t>(i)] == text) {
      SetListIndex(i);
      return;
    }
  }
  throw Failure(err::kPropertyReadOnly, "'Text' property is read-only");
}

// Equal text returns early, so neither the changed hook nor Change fires. Handlers therefore run
// only on a real difference.
void TextBox::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  Changed();
  if (Change) Change();
}

// NaN, infinities and values outside 0..100 are rejected before storing, so a failed set keeps the
// old value.
void ProgressBar::SetValue(double value) {
  if (!std::isfinite(value) || value < kMinimum || value > kMaximum) {
    throw InvalidPropertyValueFailure();
  }
  value_ = value;
  Changed();
}

void ListView::CheckPosition(int position, int last) const {
  if (position < 1 || position > last) {
    throw IndexOutOfBoundsFailure();
  }
}

// Ids come from next_id_, which only ever grows, so an id freed by Remove or Clear is never handed
// out again.
void ListView::Add(const std::string& text) {
  items_.push_back(text);
  ids_.push_back(next_id_++);
  if (observer_) observer_->Inserted(Count() - 1);
}

// Position p is index p-1. A selection at or after that index moves down one, so it stays on its
// entry. For example, with selected_ 1 (position 2), inserting at 1 makes selected_ 2 (position
// 3).
void ListView::Insert(int position, const std::string& text) {
  CheckPosition(position, Count() + 1);
  items_.insert(items_.begin() + (position - 1), text);
  ids_.insert(ids_.begin() + (position - 1), next_id_++);
  if (selected_ >= position - 1) ++selected_;
  if (observer_) observer_->Inserted(position - 1);
}

// Removing the selected entry clears the selection. A selection after the removed entry shifts up
// one to stay on its entry.
void ListView::Remove(int position) {
  CheckPosition(position, Count());
  items_.erase(items_.begin() + (position - 1));
  ids_.erase(ids_.begin() + (position - 1));
  if (selected_ == position - 1) {
    selected_ = -1;
  } else if (selected_ > position - 1) {
    --selected_;
  }
  if (observer_) observer_->Removed(position - 1);
}

// next_id_ is kept, so ids stay unique across a Clear.
void ListView::Clear() {
  items_.clear();
  ids_.clear();
  selected_ = -1;
  if (observer_) observer_->Reset();
}

const std::string& ListView::Text(int position) const {
  CheckPosition(position, Count());
  return items_[static_cast<std::size_t>(position - 1)];
}

void ListView::SetText(int position, const std::string& text) {
  CheckPosition(position, Count());
  items_[static_cast<std::size_t>(position - 1)] = text;
  if (observer_) observer_->TextChanged(position - 1);
}

ListView::EntryId ListView::IdAt(int position) const {
  CheckPosition(position, Count());
  return ids_[static_cast<std::size_t>(position - 1)];
}

// A linear scan over ids_; an id that was removed gives nothing.
std::optional<int> ListView::PositionOf(EntryId id) const {
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    if (ids_[i] == id) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

std::optional<int> ListView::SelectedPosition() const {
  if (selected_ < 0) return std::nullopt;
  return selected_ + 1;
}

void ListView::Select(int position) {
  CheckPosition(position, Count());
  selected_ = position - 1;
  if (observer_) observer_->SelectionChanged(selected_);
}

void ListView::ClearSelection() {
  selected_ = -1;
  if (observer_) observer_->SelectionChanged(-1);
}

void ListView::EnsureVisible(int position) {
  CheckPosition(position, Count());
  if (observer_) observer_->EnsureVisible(position - 1);
}

// Columns are counted from 1, like positions.
void ListView::SetColumnWidth(int column, int width_twips) {
  if (column < 1 || column > static_cast<int>(columns_.size())) {
    throw IndexOutOfBoundsFailure();
  }
  columns_[static_cast<std::size_t>(column - 1)].width_twips = width_twips;
  Changed();
}

}  // namespace qm
