/*
 * Maps each request kind to the day-file extension pair that its scan uses.
 */
#include "client/RequestKind.h"

namespace {

const TRequestKindExt kDayDataExt = {{"bin", "sbin"}};
const TRequestKindExt kTripsExt = {{"route", ""}};
const TRequestKindExt kNoExt = {{"", ""}};

}  // namespace

bool IsValidRequestKind(std::uint16_t kind) {
    return kind >= 1 && kind <= 4;
}

const TRequestKindExt& RequestKindExt(std::uint16_t kind) {
    switch (kind) {
        case 1:
        case 2:
            return kDayDataExt;
        case 3:
        case 4:
            return kTripsExt;
        // Kinds outside 1 to 4 get two empty extensions, so no files are searched for them.
        default:
            return kNoExt;
    }
}
