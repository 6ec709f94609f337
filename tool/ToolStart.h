#pragma once

#include <functional>

// The tool's whole run: reads its version, creates the window and handles its messages until the
// window is closed. An exception on the way is shown in an error message box, titled by the
// application's title (the executable's name without its extension until the title is set), and
// ends the run. Returns 0.
// `beforeVersionRead` runs first of all, inside that handling: a test's way to fail the start-up.
int RunRenumo(const std::function<void()>& beforeVersionRead = nullptr);
