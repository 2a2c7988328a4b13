#pragma once
// The standalone program's settings: string values directly under its preferences key
// in the current user's registry store (no machine fallback). Integers are stored as
// their decimal text. Failures of the store are not reported: a missing value reads as
// the empty text or 0, a refused write keeps the old content.

#include <string>

namespace host {

class HostPreferences {
 public:
  // Writes the empty text: the value stays, empty.
  void clearValue(const std::string& name);
  std::string readString(const std::string& name);
  // The value's leading decimal digits; see the .cpp for the first-character rule.
  int readInt(const std::string& name);
  void writeString(const std::string& name, const std::string& value);
  void writeInt(const std::string& name, int value);
};

// The rule of readInt on a stored text (exposed for tests).
int preferenceTextToInt(const std::string& text);

}  // namespace host
