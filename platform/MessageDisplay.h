#pragma once

#include <string>

namespace platform {

// Message boxes of the class library; the caption is the application's title.
void SetApplicationTitle(std::string title);
const std::string& ApplicationTitle();

void ShowErrorMessage(const std::string& text);
void ShowInformation(const std::string& text);

}  // namespace platform
