/*
 * Reads each separator from the user's locale once, in a function-local static, and falls back to
 * fixed text when the read gives nothing.
 */
#include "platform/RegionalSettings.h"

#include <windows.h>

namespace platform {

namespace {

std::string ReadLocaleText(LCTYPE item, const char* fallback) {
    char text[16];
    const int got = ::GetLocaleInfoA(LOCALE_USER_DEFAULT, item, text, sizeof text);
    // got counts the terminating zero, so 1 means empty text and 0 a failure; both take the
    // fallback.
    return got > 1 ? std::string(text, got - 1) : std::string(fallback);
}

}  // namespace

const std::string& TimeSeparator() {
    static const std::string separator = ReadLocaleText(LOCALE_STIME, ":");
    return separator;
}

const std::string& ThousandSeparator() {
    static const std::string separator = ReadLocaleText(LOCALE_STHOUSAND, ",");
    return separator;
}

}  // namespace platform
