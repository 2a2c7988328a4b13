#pragma once

namespace rk {

// Ends the current modal state with a result; nothing happens when none is running.
void exitCurrentModalState(int returnValue);

namespace legacy {
void exitCurrentModalState(int returnValue);
}

}  // namespace rk
