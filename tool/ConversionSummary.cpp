/*
 * Builds a conversion step's Russian summary lines. CountLine chooses the noun ending by the
 * count's plural form and the participle ending by whether that form is One, then fills in the
 * pattern. StepSummaryLines gives a single line when nothing was found. Otherwise it gives the
 * renamed count, followed by the not-renamed count when some entries failed.
 */
#include "tool/ConversionSummary.h"

#include <cstdio>

#include "common/PluralForm.h"

namespace {

struct CountTexts {
    const char* nothingFound;
    const char* renamedPattern;     // participle ending, count, noun ending
    const char* notRenamedPattern;  // the same
    const char* nounOne;
    const char* nounFew;
    const char* nounMany;
    const char* participleOne;
};

const CountTexts kFolderTexts = {"Нет папок для преобразования", "Переименован%s %u пап%s",
                                 "Не переименован%s %u пап%s", "ка", "ки", "ок", "а"};
const CountTexts kFileTexts = {"Нет файлов для преобразования", "Переименован%s %u файл%s",
                               "Не переименован%s %u файл%s", "", "а", "ов", ""};
constexpr char kParticipleOther[] = "о";

std::string CountLine(const char* pattern, const CountTexts& texts, std::uint32_t count) {
    const PluralForm form = GetPluralForm(count);
    const char* noun = form == PluralForm::One   ? texts.nounOne
                       : form == PluralForm::Few ? texts.nounFew
                                                 : texts.nounMany;
    // Only the One form has its own participle ending, and Few and Many share "о": 1 reads "Не
    // переименована 1 папка", and 39 reads "Переименовано 39 папок".
    const char* participle = form == PluralForm::One ? texts.participleOne : kParticipleOther;
    char line[128];
    std::snprintf(line, sizeof line, pattern, participle, static_cast<unsigned>(count), noun);
    return line;
}

}  // namespace

std::vector<std::string> StepSummaryLines(CountedEntries entries, std::uint32_t found, std::uint32_t renamed) {
    const CountTexts& texts = entries == CountedEntries::Folders ? kFolderTexts : kFileTexts;
    if (found == 0) return {texts.nothingFound};
    std::vector<std::string> lines{CountLine(texts.renamedPattern, texts, renamed)};
    // The renamed line is written even when nothing was renamed; the failure line appears only
    // when the two counts differ.
    if (found != renamed) lines.push_back(CountLine(texts.notRenamedPattern, texts, found - renamed));
    return lines;
}
