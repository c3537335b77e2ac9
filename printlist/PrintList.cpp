// The print list's handlers working on the main window's list; the handlers themselves live
// beside the way of filling or editing they implement.
#include "printlist/PrintList.h"

namespace qm {

PrintList::PrintList(const Platform& platform, const AppState& state, Window& form, ListView& list)
    : platform_(platform), state_(state), Form(form), ListView1(list) {}

int PrintList::Message(const std::string& text, int style) {
  return ShowMessage(platform_.ui, state_, text, style);
}

}  // namespace qm
