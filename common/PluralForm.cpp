/*
 * Picks the Russian plural form from the last one and two digits of a count.
 */
#include "common/PluralForm.h"

PluralForm GetPluralForm(std::uint64_t count) {
    const std::uint64_t lastDigit = count % 10;
    const std::uint64_t tens = count % 100 - lastDigit;
    // For example, 21 gives One, 12 gives Many (tens 10) and 34 gives Few.
    if (lastDigit == 0 || lastDigit >= 5 || tens == 10) return PluralForm::Many;
    if (lastDigit == 1) return PluralForm::One;
    return PluralForm::Few;
}
