// What a window that shows a QVSheetWndController implements: the sheet reports the button
// pressed with the id its owner gave when opening it.
#pragma once

#include <cstdint>

class QObject;

namespace qv::app {

class QVSheetWndControllerDelegate {
public:
    virtual ~QVSheetWndControllerDelegate() = default;
    // button: 0, 1 or 2. The owner ends the sheet from here when it wants.
    virtual void sheetWindowAction(QObject* sender, int button, uint32_t sheetWindowID) = 0;
};

} // namespace qv::app
