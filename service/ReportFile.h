#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "service/ListReports.h"

// Rewrites a report file of the service folder: a read-only attribute is cleared first, the file
// is created anew read-only, open for writing with only writers let in beside us, and the
// content is written through `write`. Nothing happens when the file cannot be created. A report
// that somebody made hidden or system keeps those attributes.
void RewriteReportFile(const std::string& path, const std::function<void(const ReportWrite& write)>& writeContent);

// The attributes to create a report with, given those of the file in its place
// (INVALID_FILE_ATTRIBUTES when there is none). Windows refuses to overwrite a hidden or system
// file unless those attributes are asked for again.
DWORD ReportFileAttributes(DWORD existing);

// The call that creates the report: ::CreateFileA, or a test's stand-in that refuses as Windows.
using CreateFileFunction = HANDLE(WINAPI*)(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                           DWORD disposition, DWORD attributes, HANDLE templateFile);
extern CreateFileFunction ReportFileCreateCall;
