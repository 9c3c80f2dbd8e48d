// Return in any window answers with the push button that has the keyboard focus, the one the
// user moved to with Tab; the window's default button (its own Return shortcut, or a dialog's
// default) takes Return only while no button has the focus. One filter on the application,
// installed by the window and question machinery. Main thread.
#pragma once

#include <QObject>

namespace qv::app {

class ReturnFollowsFocus : public QObject {
public:
    // Installs the filter on the running application once; nothing without one.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace qv::app
