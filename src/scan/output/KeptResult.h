// Result PDFs that their own folder could not take (it went away, turned read-only or
// filled up while the job ran): where they go instead, how the job's file lists follow
// them, and what the user is told. Used at the finish and where a split job closes a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "scan/output/QVPdfContext.h"

namespace qv {

class QVScanController;

// What became of a closed result PDF.
struct QVKeptResult {
    int32_t rc = 0;                      // the failure in its own folder; 0 when written there
    std::filesystem::path file;          // the name it had in the job's lists
    std::filesystem::path keptAs;        // the PDF written elsewhere
    std::filesystem::path pagesKeptIn;   // or, when no place took it, the folder of its page files
    bool Kept() const { return !keptAs.empty() || !pagesKeptIn.empty(); }
};

// Where a result goes when its own folder cannot take it: the default save folder (made
// again when missing, as on first use), then a folder of kept scans in the temporary
// folder, which no clean-up empties.
std::vector<std::filesystem::path> PlacesToKeepAResult();
// Where a result whose folder cannot take it would go now: the first of those places that
// can be written to (or made) and is not on the disk of fullFolder (a save folder whose
// disk is full, or empty), else the temporary folder, where its pages are kept.
std::filesystem::path WhereAResultWouldBeKept(const std::filesystem::path& fullFolder = {});

// Copies a finished file whose own folder cannot take it to the first of those places that
// takes it (made when missing), under name or the first free numbered one; the copy's path,
// or empty when no place took it.
std::filesystem::path KeepFileElsewhere(const std::filesystem::path& file, const std::filesystem::path& name);
// A new result PDF started under name where a result whose folder cannot take it is kept
// (made when missing); empty when no such place takes it.
std::filesystem::path StartWhereKept(const std::filesystem::path& name, QVPdfContext** context);
// Whether a result's folder can take a new file now (it exists and may be written to).
bool FolderTakesResults(const std::filesystem::path& folder);

// Writes and closes the open PDF, keeping it (or, failing all places, its page files in
// the temporary folder) when its own folder cannot take it. Any thread; *context is cleared.
QVKeptResult EndResultKeeping(QVPdfContext** context);

// The job's lists follow a kept result: a PDF written elsewhere takes the file's place,
// a file only kept as pages leaves them. Any thread (takes the lists' lock).
void FollowKeptResult(QVScanController& c, const QVKeptResult& r);
// Main thread: tells the user where the result is now and why. A job that goes on (a split
// file closed while pages still come in) stays a scan while the notice is up.
void TellResultKept(QVScanController& c, const QVKeptResult& r, bool jobGoesOn = false);
// Main thread: whether this job kept a result only as page files (the user has heard of
// it, so an empty finish says nothing more); the next job starts afresh.
bool JobKeptPagesOnly();
void ForgetKeptPages();

} // namespace qv
