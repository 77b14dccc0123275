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

// more: further sections (HTML), written before the page's end.
std::string HtmlOf(const ShowResult& result, const std::string& more = {});
std::string CsvOf(const ShowResult& result);

// Text as HTML's character data or attribute value: & < > " ' escaped.
std::string HtmlText(const std::string& utf8);

// A page's start, to its <h1> with the title (HTML text) included.
std::string PageStart(const std::string& title);
// Host bytes as UTF-8: a byte outside a UTF-8 sequence becomes U+FFFD.
std::string HostText(const std::string& bytes);
// One CSV row of the report's five columns, quoted where needed.
void CsvRow(std::string& out, const std::string& kind, const std::string& path,
            const std::string& host, const std::string& size, const std::string& state);

}  // namespace eraser
