#pragma once

#include <functional>
#include <string>

namespace platform {

// Where the class library sends exceptions that leave an event handler it dispatched
// (a timer tick, for example). The program installs its own; by default they are dropped.
void SetApplicationExceptionHandler(std::function<void(const std::string& message)> handler);

// Call from a catch block: hands the current exception's text to the handler.
void HandleApplicationException();

}  // namespace platform
