// How kestrane-scan names folders and reasons in what it writes to standard error.
#pragma once

#include <string>

#include "native_string.h"
#include "scan_folder.h"

namespace kestrane {

// The path in single quotes, made safe to show on a terminal.
std::string Quoted(NativeStringView path);

// Why standard output could not be written: the C library's message for `code`,
// an errno value.
std::string WriteErrorReason(int code);

// Tells on standard error that standard output cannot take the results, and
// why (an errno value); with `nothingRemoved`, that nothing was removed for that.
void ReportCannotWriteResults(int error, bool nothingRemoved);

// Why a folder could not be listed: the system's message, or what the scan refuses.
std::string ReadErrorReason(int code);

// Tells on standard error that the scan could not read `folder`.
void ReportCannotRead(NativeStringView folder, int error);

// 0 when standard output took everything written to it, the reason it did not otherwise.
int FlushStdout();

// Tells on standard error, when the scan of `path` left the start folder itself out
// of its results, why (and what to give instead, where another path would do).
// Nothing otherwise.
void ReportStartLeftOut(NativeStringView path, const ScanSummary& summary);

}  // namespace kestrane
