#pragma once

#include <windows.h>

#include <string>

class TForm;

// The program's message loop and what goes with it.
namespace Application {

// Loads the common controls the window is made of.
void Initialize();

// The title of the program: the caption of its message boxes.
void SetTitle(const std::string& title);

// The title a program has before it sets one: its executable's file name without folder and
// extension ("Renumo" for "C:\Tools\Renumo.exe").
std::string DefaultTitle(const std::string& exeName);

// The full file name of the running executable.
std::string ExeName();

// Shows the form, then handles messages until the form's window is destroyed.
void Run(TForm& mainForm);

// The form whose destruction ends Run; null outside Run.
TForm* MainForm();

// Handles one message as the loop does: dialog keys (Tab, Enter) for the main form, then dispatch.
void ProcessMessage(MSG& message);

// An error message box with the text, titled by the program's title.
void ShowException(const std::string& text);

}  // namespace Application
