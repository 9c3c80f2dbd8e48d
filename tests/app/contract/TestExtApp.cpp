// A small extension application for the contract test. "request <command> [<argument>]"
// sends the 8-byte request to the manager and prints the result code; "sipk <path>" asks
// for the scanner-information file (a loaded test machine may take long to answer); "checked" says that its check has finished. Started by the manager with files, it appends one line
// per argument to $QV_TESTEXT_LOG, then stays $QV_TESTEXT_STAY seconds (a waiting
// application that still runs).
#include <QCoreApplication>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/events/AppEvent.h"
#include "platform/events/EventSend.h"

namespace {

using namespace qv::platform;

int Send(const AppEvent& event)
{
    PlistDictionary reply;
    int rc = SendEventAwaitingReply(EventTargetForName(kApplicationBusName), event, 60000, &reply);
    if (rc != 0) {
        std::printf("send %d\n", rc);
        return 1;
    }
    std::optional<int32_t> code = EventInt32(reply, "rcpk");
    std::printf("%d\n", code ? *code : -1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "request") == 0) {
        uint32_t record[2] = {uint32_t(std::strtoul(argv[2], nullptr, 10)),
                              argc >= 4 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 0u};
        PlistData bytes(sizeof record);
        std::memcpy(bytes.data(), record, sizeof record);
        return Send(AppEvent{"qvec", "qvid", {{"aapk", PlistValue(bytes)}}});
    }
    if (argc == 2 && std::strcmp(argv[1], "checked") == 0)
        // Awaiting the (empty) reply: the manager identifies a sender while it still runs.
        return SendEventAwaitingReply(EventTargetForName(kApplicationBusName), AppEvent{"sfec", "sfid", {}}, 60000,
                                      nullptr) == 0 ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "sipk") == 0)
        return Send(AppEvent{"qvec", "qvid", {{"sipk", PlistValue(std::string(argv[2]))}}});
    if (const char* log = std::getenv("QV_TESTEXT_LOG")) {
        std::ofstream out(log, std::ios::app);
        out << "pid " << ::getpid() << "\n";
        out << "launched " << (argc - 1) << "\n";
        for (int i = 1; i < argc; ++i)
            out << argv[i] << "\n";
    }
    if (const char* stay = std::getenv("QV_TESTEXT_STAY"))
        ::sleep(unsigned(std::atoi(stay)));
    return 0;
}
