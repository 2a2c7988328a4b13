#pragma once
// The Windows known folders the shell asks for, mapped to XDG locations. Every root
// follows the environment ($HOME and the XDG variables), so tests can point them at
// temporary folders.

#include <string>

namespace os {

enum class KnownFolder {
  CommonAppData,   // $XDG_DATA_HOME, else $HOME/.local/share
  RoamingAppData,  // $XDG_CONFIG_HOME, else $HOME/.config
  Documents,       // $XDG_DOCUMENTS_DIR, else $HOME/Documents
  Downloads,       // $XDG_DOWNLOAD_DIR, else $HOME/Downloads
  Temp,            // $TMPDIR, else /tmp
  State,           // $XDG_STATE_HOME, else $HOME/.local/state (private per-user data)
  MachineConfig,   // the first entry of $XDG_CONFIG_DIRS, else the build's default (/etc/xdg
                   // for packages, a folder of the build tree otherwise)
  Runtime,         // $XDG_RUNTIME_DIR (private per-user, sockets), else the State folder
};

// The folder's path without a final separator; empty when it cannot be named
// (no $HOME and no XDG variable, or a relative XDG value, which the XDG rules ignore).
std::string knownFolderPath(KnownFolder folder);

}  // namespace os
