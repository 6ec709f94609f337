/*
 * Rethrows the exception in flight to read its what() text, or returns empty text for other thrown
 * types; it must be called inside a catch block.
 */
#include "platform/Exception.h"

namespace platform {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

}  // namespace platform
