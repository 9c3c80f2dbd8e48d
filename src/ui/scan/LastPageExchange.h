// The one notice that swaps a window's thumbnail page and its enlarged page: any page view,
// frame piece or click area posts it on mouse-up with itself as the sender, and the open
// windows that show such pages listen. Main thread.
#pragma once

#include <QObject>

namespace qv::ui {

class LastPageExchange : public QObject {
    Q_OBJECT

public:
    static LastPageExchange& Instance();
    // Posts "QV_EXCHANGE_LASTPAGEVIEW_NOTIFICATION" with sender as its object.
    static void Post(QObject* sender) { Q_EMIT Instance().exchanged(sender); }

Q_SIGNALS:
    void exchanged(QObject* sender);
};

} // namespace qv::ui
