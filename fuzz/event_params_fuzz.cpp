// The parameters of an event call as another program sends them over the bus: the input
// describes the call's arguments (types, nesting, texts, sizes), which travel as a real
// message between two ends of a private peer connection, so the decoding sees them as the
// bus delivers them. The decoding must refuse what is not a well-formed a{sv} of keywords
// and bounded values, and take the rest. Nothing may crash.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "platform/events/EventWire.h"

namespace {

// Reads the input front to back; past its end every read answers 0.
struct Bytes {
    const uint8_t* p;
    size_t left;
    uint8_t Next()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
    QByteArray Take(size_t n)
    {
        n = std::min(n, left);
        QByteArray out(reinterpret_cast<const char*>(p), qsizetype(n));
        p += n;
        left -= n;
        return out;
    }
};

QVariant Value(Bytes& in, int depth);

// One value wrapped as a variant, as the entries of a{sv} and av carry them.
QVariant Wrapped(Bytes& in, int depth) { return QVariant::fromValue(QDBusVariant(Value(in, depth + 1))); }

QVariant Value(Bytes& in, int depth)
{
    // Deeper than the decoder takes, not so deep that the bus refuses to carry it.
    const uint8_t kind = depth > 12 ? uint8_t(in.Next() % 7) : in.Next();
    switch (kind % 11) {
    case 0: return bool(in.Next() & 1);
    case 1: return int32_t(in.Next() << 24 | in.Next() << 8 | in.Next());
    case 2: return uint32_t(in.Next()) << 16 | in.Next();
    case 3: return qlonglong(int64_t(in.Next()) << 40) - in.Next();
    case 4: return double(int8_t(in.Next())) / (in.Next() | 1);
    case 5: return QString::fromUtf8(in.Take(in.Next()));
    case 6: return in.Take(size_t(in.Next()) * in.Next()); // ay
    case 7: { // av
        QVariantList list;
        for (int n = in.Next() % 6; n > 0 && in.left; --n)
            list.push_back(Wrapped(in, depth));
        return list;
    }
    case 8: { // a{sv}
        QVariantMap map;
        for (int n = in.Next() % 6; n > 0 && in.left; --n)
            map.insert(QString::fromUtf8(in.Take(in.Next() % 9)), Wrapped(in, depth));
        return map;
    }
    case 9: return QStringList{QString::fromUtf8(in.Take(in.Next() % 5)), QString::fromUtf8(in.Take(3))};
    default: return Wrapped(in, depth); // a variant inside a variant
    }
}

// The receiving end: decodes each call that arrives.
class Receiver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        qv::platform::PlistDictionary params;
        std::string why;
        lastTaken = qv::platform::ParamsFromMessage(message, params, &why);
        if (!lastTaken && why.empty())
            std::abort(); // a refusal always says why
        ++received;
        return true;
    }
    int received = 0;
    bool lastTaken = false;
};

struct Peer {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QDBusServer> server;
    Receiver receiver;
    bool serverSide = false;
    std::unique_ptr<QDBusConnection> client;
};
Peer* g_peer = nullptr;

bool TurnUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "event_params_fuzz";
    static char* argv[] = {name, nullptr};
    const std::filesystem::path run = qv::fuzz::FuzzHome() / "run";
    g_peer = new Peer;
    g_peer->app = std::make_unique<QCoreApplication>(argc, argv);
    g_peer->server = std::make_unique<QDBusServer>(QString::fromStdString("unix:dir=" + run.string()));
    if (!g_peer->server->isConnected())
        std::abort();
    QObject::connect(g_peer->server.get(), &QDBusServer::newConnection, [](const QDBusConnection& c) {
        QDBusConnection(c).registerVirtualObject("/fuzz", &g_peer->receiver);
        g_peer->serverSide = true;
    });
    g_peer->client = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToPeer(g_peer->server->address(), "event_params_fuzz"));
    if (!g_peer->client->isConnected() || !TurnUntil([] { return g_peer->serverSide; }, 10000))
        std::abort();
    // The road itself: a well-formed event arrives and is taken.
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), "/fuzz", "com.kyr.Fuzz", "Event");
    call.setArguments({QVariantMap{{"scnm", QVariant::fromValue(QDBusVariant(QString("kT900")))}}});
    if (!g_peer->client->send(call) || !TurnUntil([] { return g_peer->receiver.received == 1; }, 10000) ||
        !g_peer->receiver.lastTaken)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    QVariantList args;
    // Mostly the one a{sv} of an event, sometimes another shape of call.
    const uint8_t shape = in.Next();
    if (shape % 8 == 0) {
        for (int n = in.Next() % 3; n >= 0 && in.left; --n)
            args.push_back(Value(in, 0));
    } else {
        QVariantMap params;
        while (in.left) {
            // Keywords are four characters; the input may give any length.
            const QString key = QString::fromUtf8(in.Take(shape % 4 == 1 ? in.Next() % 9 : 4));
            params.insert(key, Wrapped(in, 0));
        }
        args.push_back(params);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), "/fuzz", "com.kyr.Fuzz", "Event");
    call.setArguments(args);
    const int before = g_peer->receiver.received;
    // A message the bus will not carry is dropped on sending; the wait is bounded.
    if (g_peer->client->send(call))
        TurnUntil([&] { return g_peer->receiver.received > before; }, 2000);
    return 0;
}
