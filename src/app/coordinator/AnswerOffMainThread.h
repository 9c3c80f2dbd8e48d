// Work that may wait on something outside the process (the keychain, say) runs on a thread
// pool of its own; its answer comes back on the main thread.
#pragma once

#include <functional>

class QObject;

namespace qv::app {

// answer(work()) runs on the main thread, through the application object, which outlives the
// context: a context gone by then gets nothing. The context is the object the answer acts on.
void AnswerOffMainThread(QObject* context, std::function<bool()> work, std::function<void(bool)> answer);

} // namespace qv::app
