// Signals that end the application reach its loop through a pipe: the handler only writes
// the signal's number to it, which is safe in a handler, and the loop reads it.
#pragma once

#include <initializer_list>

namespace qv::app {

// Main thread: from now on each of signals writes its number (one byte) to fd.
void RouteSignalsTo(int fd, std::initializer_list<int> sigs);
// Any thread: stops writing to fd, if it is the one in use.
void StopRoutingSignalsTo(int fd);

} // namespace qv::app
