#pragma once

#include <windows.h>

// The local time the daily log reads once per line, for its file name and its stamp alike.
// Tests put a clock of their own here.
using LogClockFunction = SYSTEMTIME (*)();

SYSTEMTIME SystemLocalTime();

extern LogClockFunction LogClock;
