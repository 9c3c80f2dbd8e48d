// Final names of searchable PDFs. Page intake names each result file when its first page
// arrives, but the file itself appears only when the finished PDF is moved into the save
// folder, so two files begun in the same second can carry one name. Plain functions, main
// thread.
#pragma once

#include <filesystem>
#include <vector>

namespace qv {

// Gives entries that name one file distinct names: in each run of entries whose paths are
// equal ignoring case the first keeps its name, each later one takes the path with its
// last four characters (the extension) replaced by a three-digit number and ".pdf", the
// number counting from 0 and skipping names that exist on disk or are already in the list.
// Files are not touched.
void ValidateSearchablePDFNameArray(std::vector<std::filesystem::path>& files);

// The first name path's stem followed by "%.3d.pdf" (from first) that neither exists on disk
// nor is in taken (compared ignoring case); *used (when given) gets its number.
std::filesystem::path FirstFreeNumberedName(const std::filesystem::path& path, int first,
                                            const std::vector<std::filesystem::path>& taken, int* used = nullptr);

// Copies from to the new file *to or, when another file holds that name (made meanwhile by
// someone else), to the first free numbered name after it that is not in taken either, *to
// then naming it. False (errno tells why) when no copy was made.
bool CopyToFreeName(const std::filesystem::path& from, std::filesystem::path* to,
                    const std::vector<std::filesystem::path>& taken = {});
// Copies each working PDF working[i] to its final name finals[i]. A final name that is
// taken on disk by a file the job did not make moves on to the first free numbered name
// (finals is updated). A failed copy is logged "<name> move failed!" and the walk goes on.
// working is emptied afterwards; the working files stay for their folder's removal.
void MoveSearchablePDF2SaveFolder(std::vector<std::filesystem::path>& working,
                                  std::vector<std::filesystem::path>& finals);

} // namespace qv
