// The two faces of a duplex sheet side by side: the back runs on a kept helper thread
// while the front runs on the caller's, when a second core is free; else one after the
// other. The helper thread is kept, so its scratch buffers of the face step serve every
// sheet of the job. The face step is safe on two threads; what the two faces share beyond
// it is the caller's to guard.
#pragma once

#include <functional>

namespace qv::imaging {

// Whether a second core is free for this process: it may run on two or more, and the
// system's load leaves one of them idle.
bool SecondCoreFree();
// Runs front and back, side by side when sideBySide and the helper thread can be had;
// returns when both are done. Any thread may call it; calls take turns at the helper.
void RunFaces(const std::function<void()>& front, const std::function<void()>& back, bool sideBySide);

} // namespace qv::imaging
