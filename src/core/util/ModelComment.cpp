/*
 * Picks the model comment for a hardware type by a linear walk over a fixed table, and appends
 * such a comment to a text at most once. The type comes from the caller or, failing that, from the
 * scan controller services. The returned strings are literals, so callers keep the pointer without
 * owning it.
 */
#include "core/util/ModelComment.h"

#include "core/ResultCodes.h"
#include "core/services/ScanControllerServices.h"

namespace qv {
namespace {

struct CommentRow {
    uint8_t type;
    const char* comment;
    const char* wifiComment; // when the slot-1 device is on Wi-Fi; null for USB-only models
};

constexpr CommentRow kComments[] = {
    {0, " #zk-7342RTW2M", nullptr}, {1, " #zk-7342RTW3M", nullptr}, {2, " #zk-7342RTWM", nullptr},
    {10, " #J840M", nullptr},       {12, " #J840M", nullptr},       {11, " #J850M", nullptr},
    {13, " #J850M", nullptr},       {14, " #J2740M", nullptr},      {15, " #J2740Mi", nullptr},
    {16, " #kT900", " #kT900 (W)"}, {20, " #J620M", nullptr},       {21, " #J620M", nullptr},
    {22, " #J2460", nullptr},       {23, " #J2460i", nullptr},      {30, " #J2180", nullptr},
    {31, " #J2180i", nullptr},      {32, " #kT300", " #kT300 (W)"},
};
constexpr const char* kDefaultComment = " #HW400";
constexpr int kConnectWifi = 2;

} // namespace

const char* GetCommentWithHardWareType(const uint8_t* hardwareType)
{
    QVScanControllerServices* sc = g_pScanControllerServices;
    // With neither a caller's type nor scan controller services, 0xFF matches no row and the
    // default comment is returned.
    uint8_t type = hardwareType ? *hardwareType : (sc ? sc->hardWareType() : uint8_t(0xFF));
    for (const auto& row : kComments) {
        if (row.type != type)
            continue;
        // The connection is read from the services even when the caller named the type: type 16
        // gives " #kT900 (W)" while slot 1 is on Wi-Fi, else " #kT900".
        if (row.wifiComment && sc && sc->slot1ConnectType() == kConnectWifi)
            return row.wifiComment;
        return row.comment;
    }
    return kDefaultComment;
}

int AppendComment(std::string* text, const std::string* comment)
{
    if (!text || !comment)
        return kParamErr;
    size_t pos = text->find(*comment);
    // Text "Scan #J2180" with comment " #J2180" returns 4 and stays unchanged.
    if (pos != std::string::npos)
        return static_cast<int>(pos);
    text->append(*comment);
    return 0;
}

} // namespace qv
