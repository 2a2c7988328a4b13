/*
 * Answers the settings key for id 1 and nothing for other ids.
 */
#include "shell/support/module_resources.h"

std::optional<std::string> moduleStringResource(int id) {
  if (id == 1) return std::string("SOFTWARE/Harbeck/Velmor2");
  return std::nullopt;
}
