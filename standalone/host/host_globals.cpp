/*
 * Each accessor hands out a reference to its own function-local static string, built empty on the
 * first call, so every reader and writer shares one process-wide value.
 */
#include "standalone/host/host_globals.h"

namespace host {

std::string& displayName() {
  static std::string value;
  return value;
}
std::string& projectSuffix() {
  static std::string value;
  return value;
}
std::string& hostVersionText() {
  static std::string value;
  return value;
}
std::string& hostBuildText() {
  static std::string value;
  return value;
}
std::string& prefsKeyUtf8() {
  static std::string value;
  return value;
}
std::string& customPlugFolder() {
  static std::string value;
  return value;
}

}  // namespace host
