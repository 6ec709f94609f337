#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "StoreFixture.h"
#include "support/TestSupport.h"
#include "tool/MainForm.h"

// The tool's window converting a large legacy store, some of whose targets are taken already:
// nothing is lost, every failure has its line, and the window answers all the while.
namespace {

using Lines = std::vector<std::string>;

constexpr int kFolderDevices = 40;  // legacy device folders 10001 on; the last one's new name is taken
constexpr int kFilesPerFolder = 150;
constexpr int kLooseDevices = 40;  // devices 20001 on, whose legacy files lie in the data folder
constexpr int kFilesPerLooseDevice = 100;
constexpr int kClashes = 10;  // devices whose first file's new name is taken, in each file step
constexpr DWORD kAnswerLimitMs = 1000;
constexpr DWORD kProbeEveryMs = 20;

std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// File i of a device: a day file, or for every third one a timed one, each on its own day.
struct DayFile {
    int Serial;
    int Index;

    int Day() const { return Index % 28 + 1; }
    int Month() const { return Index / 28 + 1; }
    bool Timed() const { return Index % 3 == 0; }
    std::string Time() const { return Format("%02d%02d%02d", Index % 24, Index % 60, 5); }
    std::string Legacy() const {
        return Format("%05d-%02d%02d03", Serial, Day(), Month()) + (Timed() ? "-" + Time() + ".sbin" : ".bin");
    }
    std::string Current() const {
        return Format("%07d-03%02d%02d", Serial, Month(), Day()) + (Timed() ? "-" + Time() + ".sbin" : ".bin");
    }
};

std::string Folder5(int serial) {
    return Format("%05d", serial);
}
std::string Folder7(int serial) {
    return Format("%07d", serial);
}

bool Clashes(int serial, int index, int firstSerial) {
    return index == 0 && serial < firstSerial + kClashes;
}

// What the window thread answers while the conversion runs, asked from another thread.
class WindowProbe {
public:
    struct Sample {
        DWORD At;  // since the probe began
        DWORD Took;
        bool Answered;
        std::size_t Length;
    };

    explicit WindowProbe(HWND memo) : memo_(memo), thread_([this] { Run(); }) {}
    ~WindowProbe() { Stop(); }

    // Called on the window thread: it keeps answering until the probe has ended, so a probe sent
    // just before the stop is answered rather than left waiting on a thread blocked in the join.
    void Stop() {
        stop_.store(true);
        testing_support::PumpMessagesUntil([this] { return ended_.load(); }, 2 * kAnswerLimitMs);
        if (thread_.joinable()) thread_.join();
    }
    const std::vector<Sample>& Samples() const { return samples_; }

private:
    void Run() {
        const DWORD begun = ::GetTickCount();
        while (!stop_.load()) {
            const DWORD asked = ::GetTickCount();
            DWORD_PTR length = 0;
            const bool answered =
                ::SendMessageTimeoutA(memo_, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, kAnswerLimitMs, &length) != 0;
            samples_.push_back({asked - begun, ::GetTickCount() - asked, answered, static_cast<std::size_t>(length)});
            ::Sleep(kProbeEveryMs);
        }
        ended_.store(true);
    }

    HWND memo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::vector<Sample> samples_;
    std::thread thread_;
};

class ToolLoadTest : public ::testing::Test {
protected:
    // Legacy folders with their files, legacy files in the data folder, and the taken targets:
    // the last legacy folder's 7-digit name, and in each file step the first file's new name
    // for the first kClashes devices. Every file's content is the path it was made at.
    void SetUp() override {
        const DWORD start = ::GetTickCount();
        for (int d = 0; d < kFolderDevices; ++d) {
            const int serial = 10001 + d;
            store_.Folder(Folder5(serial));
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const DayFile file{serial, i};
                const std::string made = Folder5(serial) + "\\" + file.Legacy();
                Put(made, d + 1 == kFolderDevices ? made : FolderFileTarget(file));
                if (Clashes(serial, i, 10001)) {
                    Put(Folder5(serial) + "\\" + file.Current(), Folder7(serial) + "\\" + file.Current());
                }
            }
        }
        const int blocked = 10000 + kFolderDevices;
        store_.Folder(Folder7(blocked));
        const std::string taken = Folder7(blocked) + "\\" + DayFile{blocked, 0}.Current();
        Put(taken, taken);

        for (int d = 0; d < kLooseDevices; ++d) {
            const int serial = 20001 + d;
            for (int i = 0; i < kFilesPerLooseDevice; ++i) {
                const DayFile file{serial, i};
                const std::string moved = Folder7(serial) + "\\" + file.Current();
                if (Clashes(serial, i, 20001)) {
                    store_.Folder(Folder7(serial));
                    Put(moved, moved);
                    Put(file.Legacy(), file.Legacy());
                } else {
                    Put(file.Legacy(), moved);
                }
            }
        }
        std::printf("[ measured ] %zu files laid out in %lu ms\n", finalPlace_.size(),
                    static_cast<unsigned long>(::GetTickCount() - start));
    }

    // A legacy file inside a renamed folder ends at its new name there, unless that is taken.
    static std::string FolderFileTarget(const DayFile& file) {
        const std::string folder = Folder7(file.Serial) + "\\";
        return folder + (Clashes(file.Serial, file.Index, 10001) ? file.Legacy() : file.Current());
    }

    void Put(const std::string& relative, const std::string& finalPlace) {
        store_.File(relative);
        finalPlace_[relative] = finalPlace;
    }

    std::string ExeName() const { return store_.DataPath().substr(0, store_.DataPath().size() - 5) + "Renumo.exe"; }

    StoreFixture store_;
    std::map<std::string, std::string> finalPlace_;  // by the path a file was made at
};

bool IsHeading(const std::string& line) {
    return line == "Переименование папок…" || line == "Переименование файлов в папках…" ||
           line == "Переименование файлов в Data-папке…";
}

bool IsSummary(const std::string& line) {
    return !IsHeading(line) && (line.rfind("Переименован", 0) == 0 || line.rfind("Не переименован", 0) == 0);
}

// The lines of each step, heading and summary left out, sorted.
std::vector<Lines> StepLines(const Lines& memo) {
    std::vector<Lines> steps;
    for (const std::string& line : memo) {
        if (IsHeading(line)) {
            steps.emplace_back();
        } else if (!steps.empty() && !line.empty() && !IsSummary(line)) {
            steps.back().push_back(line);
        }
    }
    for (Lines& step : steps) std::sort(step.begin(), step.end());
    return steps;
}

Lines Summaries(const Lines& memo) {
    Lines summaries;
    std::copy_if(memo.begin(), memo.end(), std::back_inserter(summaries), IsSummary);
    return summaries;
}

TEST_F(ToolLoadTest, TenThousandLegacyFilesWithSomeTargetsTaken) {
    const std::size_t fileCount = finalPlace_.size();
    ASSERT_GE(fileCount, 10000u);
    TMainForm form({1, 0, 0, 0}, ExeName());

    // The window thread has just been busy laying the store out; it answers again from here on.
    testing_support::PumpMessagesUntil([] { return false; }, 100);
    const DWORD start = ::GetTickCount();
    WindowProbe probe(form.Memo.Handle());
    ::SendMessageA(form.RenameButton.Handle(), BM_CLICK, 0, 0);  // returns when the conversion has ended
    const DWORD took = ::GetTickCount() - start;
    probe.Stop();

    // Nothing lost: every file is where the rules put it, and there is no other file.
    const std::map<std::string, std::string> after = store_.Files();
    EXPECT_EQ(after.size(), fileCount);
    std::size_t misplaced = 0;
    for (const auto& [place, content] : after) {
        const auto expected = finalPlace_.find(content);
        if (expected == finalPlace_.end() || expected->second != place) {
            if (++misplaced <= 5) ADD_FAILURE() << "[" << content << "] is at [" << place << "]";
        }
    }
    EXPECT_EQ(misplaced, 0u);

    // A line for every entry tried, a failure line for every taken target.
    const Lines memo = testing_support::SplitCrLfLines(form.Memo.Text());
    Lines folders, folderFiles, looseFiles;
    for (int d = 0; d + 1 < kFolderDevices; ++d) {
        folders.push_back("[" + Folder5(10001 + d) + "] -> [" + Folder7(10001 + d) + "]");
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const DayFile file{10001 + d, i};
            const std::string folder = Folder7(file.Serial) + "\\";
            const bool taken = Clashes(file.Serial, i, 10001);
            folderFiles.push_back(folder + file.Legacy() +
                                  (taken ? " - не переименован" : " -> " + folder + file.Current()));
        }
    }
    folders.push_back("[" + Folder5(10000 + kFolderDevices) + "] - не переименована");
    for (int d = 0; d < kLooseDevices; ++d) {
        for (int i = 0; i < kFilesPerLooseDevice; ++i) {
            const DayFile file{20001 + d, i};
            looseFiles.push_back(file.Legacy() + (Clashes(file.Serial, i, 20001)
                                                      ? " - не переименован"
                                                      : " -> " + Folder7(file.Serial) + "\\" + file.Current()));
        }
    }
    for (Lines* step : {&folders, &folderFiles, &looseFiles}) std::sort(step->begin(), step->end());
    const std::vector<Lines> steps = StepLines(memo);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], folders);
    EXPECT_EQ(steps[1], folderFiles);
    EXPECT_EQ(steps[2], looseFiles);
    EXPECT_EQ(Summaries(memo), (Lines{"Переименовано 39 папок", "Не переименована 1 папка", "Переименовано 5840 файлов",
                                      "Не переименовано 10 файлов", "Переименовано 3990 файлов",
                                      "Не переименовано 10 файлов"}));

    // The window answered all the while, and its memo grew as the lines came.
    const auto& samples = probe.Samples();
    ASSERT_GE(samples.size(), 10u) << "the conversion took " << took << " ms";
    DWORD slowest = 0;
    std::size_t unanswered = 0, growing = 0, previous = 0;
    for (const auto& sample : samples) {
        slowest = std::max(slowest, sample.Took);
        if (!sample.Answered) ++unanswered;
        if (sample.Answered && sample.Length > previous) {
            ++growing;
            previous = sample.Length;
        }
    }
    EXPECT_EQ(unanswered, 0u);
    EXPECT_LT(slowest, kAnswerLimitMs);
    EXPECT_GE(growing, 5u) << "the memo shows the lines while the conversion runs";
    EXPECT_TRUE(form.RenameButton.Enabled());
    // How the pace changes as the memo fills: the time the first and the last quarter of its text took.
    // Its whole length is the last answer's: a probe that got none has no length.
    const auto lastAnswer = std::find_if(samples.rbegin(), samples.rend(), [](const auto& s) { return s.Answered; });
    const std::size_t full = lastAnswer != samples.rend() ? lastAnswer->Length : 0;
    const auto reached = [&](std::size_t length) {
        return std::find_if(samples.begin(), samples.end(), [&](const auto& s) { return s.Length >= length; })->At;
    };
    std::printf("[ measured ] the memo's first quarter of text came in %lu ms, its last quarter in %lu ms\n",
                static_cast<unsigned long>(reached(full / 4)),
                static_cast<unsigned long>(reached(full) - reached(full * 3 / 4)));
    std::printf("[ measured ] %zu files converted in %lu ms, %zu memo lines; %zu probes of the window, "
                "slowest answer %lu ms, the memo seen growing %zu times\n",
                fileCount, static_cast<unsigned long>(took), memo.size(), samples.size(),
                static_cast<unsigned long>(slowest), growing);
}

}  // namespace
