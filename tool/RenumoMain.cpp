/*
 * The program starts in RunRenumo and returns its result.
 */
#include <windows.h>

#include "tool/ToolStart.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return RunRenumo();
}
