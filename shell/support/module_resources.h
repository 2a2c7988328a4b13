#pragma once
// The module's string resources, compiled in: 1 is the settings key of the product;
// the deliverables carry no string 2.

#include <optional>
#include <string>

std::optional<std::string> moduleStringResource(int id);
