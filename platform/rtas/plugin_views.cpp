/*
 * Cuts a custom view reference into name and id.
 */
#include "platform/rtas/plugin_views.h"

bool parseCustomViewReference(const std::string& reference, std::string* name, std::string* id) {
  if (reference.size() < 2 || reference[0] != '!') return false;
  const size_t open = reference.find('[');
  if (open == std::string::npos) {
    *name = reference.substr(1);
    id->clear();
    return !name->empty();
  }
  // Six characters are the brackets and quotes alone, so [('')] passes with an empty id.
  const std::string tail = reference.substr(open);
  // The id part reads [('Id')].
  if (tail.size() < 6 || tail.compare(0, 3, "[('") != 0 || tail.compare(tail.size() - 3, 3, "')]") != 0) return false;
  *name = reference.substr(1, open - 1);
  *id = tail.substr(3, tail.size() - 6);
  // The outputs may already be written when this answers false.
  return !name->empty();
}
