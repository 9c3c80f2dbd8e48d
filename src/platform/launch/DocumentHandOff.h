// Handing documents to an application as one: a scan's files reach the viewer in a single
// start, though its desktop entry takes one file (%f, %u, or no file code) and the desktops
// would start it once a file. Any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/launch/ApplicationFinder.h"

namespace qv::platform {

// As LaunchApplicationWithDocuments, but one process takes every document: an entry's
// one-file code is read as its list code ("%f" as "%F", "%u" as "%U", none as a trailing
// "%F"). An entry the session bus starts gets them all in one call already.
int LaunchApplicationOnceWithDocuments(const ApplicationRecord& app, const std::vector<std::string>& documents,
                                       pid_t* pid = nullptr);

} // namespace qv::platform
