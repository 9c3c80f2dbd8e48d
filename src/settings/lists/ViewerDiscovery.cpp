#include "settings/lists/ViewerDiscovery.h"

#include "core/apps/Applications.h"
#include "core/apps/BundlePaths.h"
#include "platform/plist/PlistValue.h"
#include "settings/extapp/ExtAppServices.h"

namespace qv::settings {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> LookupOf(long commandId)
{
    platform::PlistValue rows;
    if (platform::ReadPlistFile(BundleFile("Contents/Resources/PredefinedViewers.plist"), rows) !=
        platform::PlistFileError::None)
        return std::nullopt;
    const platform::PlistValue* v = rows.find(std::to_string(commandId));
    if (!v || !v->isString() || v->string()->empty())
        return std::nullopt;
    return *v->string();
}

} // namespace

const std::vector<QVViewerRow>& ViewerRows()
{
    static const std::vector<QVViewerRow> rows = {
        {57, true, false}, {51, true, false}, {52, true, false}, {53, true, false},
        {54, false, false}, {55, true, false}, {56, false, true}, {58, false, true},
    };
    return rows;
}

std::optional<QVFoundViewer> FindViewer(long commandId)
{
    std::optional<std::string> lookup = LookupOf(commandId);
    if (!lookup)
        return std::nullopt;
    std::string id = *lookup;
    if (id.rfind("mime:", 0) == 0) {
        platform::ApplicationRecord app;
        if (platform::DefaultApplicationForType(id.substr(5), app) != 0)
            return std::nullopt;
        id = app.id;
    }
    platform::ApplicationRecord found;
    fs::path url;
    if (QVFindApplicationForInfo(0, &id, nullptr, &found, &url) != 0)
        return std::nullopt;
    return QVFoundViewer{found.name, url.string(), found.version, found.id};
}

} // namespace qv::settings
