#pragma once
// Process-wide values of the standalone program. The product application fills the
// texts before start-up; the generic host reads them.

#include <string>

namespace host {

// The application's display name ("Velmor" in the product): toolkit names, the
// single-instance name, the default frame title and message texts.
std::string& displayName();
// The project file suffix without its dot ("vnmp").
std::string& projectSuffix();
// The host's version and build texts given to every plug-in instance.
std::string& hostVersionText();
std::string& hostBuildText();
// Base key of the host preferences, UTF-8; set by start-up, released at exit.
std::string& prefsKeyUtf8();
// The folder the user last chose for the plug-in library (its "Path0").
std::string& customPlugFolder();

}  // namespace host
