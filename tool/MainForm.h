#pragma once

#include <string>

#include "common/ExeVersion.h"
#include "tool/Button.h"
#include "tool/Form.h"
#include "tool/Memo.h"
#include "tool/WindowHandles.h"

// "Преобразование в 7-значный формат v1.0": the form's caption with the major and minor number.
std::string MainFormCaption(const ExeVersionNumbers& version);

// The tool's one window: the log memo and the button that converts the data folder beside
// `exeName`.
class TMainForm : public TForm {
public:
    TMainForm(const ExeVersionNumbers& version, std::string exeName);

    TMemo Memo;
    TButton RenameButton;

    // Clears the memo and converts the data folder on a worker thread, while this (the window)
    // thread keeps handling messages; the button stays disabled meanwhile.
    void RenameButtonClick();

    bool Converting() const noexcept { return converting_; }

protected:
    // The conversion that the worker runs over the data folder (see ConvertDataFolder of
    // DataFolderConversion.h); a test may stand in its own.
    virtual void ConvertDataFolder(const std::string& dataFolder, TStrings& log);

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void AfterMessage() override;

private:
    void LayOut(int clientWidth, int clientHeight);

    std::string exeName_;
    FontHandle font_;
    bool converting_ = false;
    bool closePending_ = false;
};
