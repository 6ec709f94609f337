#pragma once

#include <functional>
#include <string>

#include "service/ListReports.h"

// Rewrites a report file of the service folder: a read-only attribute is cleared first, the file
// is created anew read-only, open for writing with only writers let in beside us, and the
// content is written through `write`. Nothing happens when the file cannot be created.
void RewriteReportFile(const std::string& path, const std::function<void(const ReportWrite& write)>& writeContent);
