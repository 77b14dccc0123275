// What an installation added and changed, as a page to look at and as rows
// for a spreadsheet (Purgr17 --report N [FILE], --report N --csv), written
// from the same value as --show (ShowResult, eraser/report.h).
//
// The page is one HTML document that loads nothing: inline CSS, no script.
// It holds the installation's folders as a tree that opens and closes
// (each with its files, their count and bytes), a bar per top folder for
// where the bytes went, the changed files, the INI lines, the registry's
// keys and values grouped by key, and what is missing or refused. Every
// name and path is text there: "<", ">", "&" and quotes are written as
// character references, and a path reaches the page as UTF-8.
//
// The rows are CSV (RFC 4180, CR LF) with a header row: kind, path, host
// path, size, state. One row per file, folder, other entry, changed file,
// INI copy, INI line, registry key and registry value; a field holding a
// comma, a quote or a line end is quoted, its quotes doubled.
#pragma once

#include <string>

#include "eraser/report.h"

namespace eraser {

std::string HtmlOf(const ShowResult& result);
std::string CsvOf(const ShowResult& result);

// Text as HTML's character data or attribute value: & < > " ' escaped.
std::string HtmlText(const std::string& utf8);

}  // namespace eraser
