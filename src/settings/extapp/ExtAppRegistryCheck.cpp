// Validation of the extension-application registry in the open store, run when the store
// is verified: a record whose application or information file is gone or damaged is
// removed; a missing command id or type is supplied.
#include <unistd.h>

#include "platform/plist/PlistValue.h"
#include "settings/extapp/ExtAppRegistry.h"
#include "settings/lists/AppLists.h"
#include "settings/lists/ListsInternal.h"
#include "settings/lists/ListsLog.h"

namespace qv::settings {

using namespace lists;
using platform::PlistArray;
using platform::PlistValue;

// Examines each record until it passes or is removed. The index moves on only after a pass,
// because an erase brings the next record to the same index and a repaired record is examined
// again. Each change is saved at once.
QVResult VerifyValidateExAppList()
{
    if (!gPropertyListJ2XXX)
        return kQVSuccess;
    PlistValue* v = NConfigMethods::GetConfigObject(kExtensionAppList, gPropertyListJ2XXX);
    if (!v)
        return kQVSuccess;
    // A value of the wrong type is removed whole, since it holds no records to examine.
    if (!v->isArray()) {
        NConfigMethods::RemoveConfig(kExtensionAppList, gPropertyListJ2XXX);
        return kQVSuccess;
    }
    PlistValue bundleList;
    platform::ReadPlistFile(CreateExAppListPlistPath(), bundleList);
    auto inBundleList = [&](const std::string& id) {
        const PlistValue* entries = bundleList.find("Extension App List");
        if (!entries || !entries->isArray())
            return false;
        for (const PlistValue& e : *entries->array())
            if (StringField(&e, "Application Bundle") == id)
                return true;
        return false;
    };
    auto nonEmpty = [](const PlistValue* r, const char* key) {
        auto s = StringField(r, key);
        return s && !s->empty();
    };
    PlistArray* list = v->array();
    for (size_t i = 0; i < list->size();) {
        PlistValue& r = (*list)[i];
        bool ok = r.isDictionary() && nonEmpty(&r, "Application Bundle") && nonEmpty(&r, "Application Location");
        const PlistValue* rel = ok ? r.find("Application Plist Location") : nullptr;
        const PlistValue* abs = ok ? r.find("Application Plist Install Location") : nullptr;
        // At least one of the two path keys must be there, and one that is present must hold
        // non-empty text.
        ok = ok && (rel || abs) && (!rel || nonEmpty(&r, "Application Plist Location")) &&
             (!abs || nonEmpty(&r, "Application Plist Install Location"));
        std::string id, loc;
        if (ok) {
            id = *StringField(&r, "Application Bundle");
            loc = *StringField(&r, "Application Location");
            ok = PathExists(loc);
        }
        if (ok && rel) {
            // The relative path is appended to the location as it stands, and the file must be
            // readable. For an absolute path existence is enough at this stage.
            std::string full = loc + *rel->string();
            if (access(full.c_str(), R_OK) != 0) {
                QV_CONSOLE((full + " has no access!").c_str());
                ok = false;
            }
        }
        if (ok && abs)
            ok = PathExists(*abs->string());
        const std::string info = rel ? *rel->string() : (abs ? *abs->string() : std::string());
        // Applications of the bundle's own list must also have an information file that opens and,
        // where it asks for launch bundles, one of them installed. The last argument is
        // absolutePath, true when the record has no relative path.
        if (ok && inBundleList(id))
            ok = CreateExtAppURL(id, loc, info, nullptr, !rel);
        const PlistValue* cmd = ok ? r.find("Application Command") : nullptr;
        // A command id of the wrong type or outside the range costs the record its place; only a
        // missing id is replaced.
        if (ok && cmd)
            ok = cmd->isNumber() && cmd->integer() >= kExtAppIdFirst && cmd->integer() <= kExtAppIdLast;
        const PlistValue* type = ok ? r.find("Application Type") : nullptr;
        // Records of type 1 get the full check as well, whether or not the bundle list names them.
        if (ok && type && type->integer() == 1)
            ok = CreateExtAppURL(id, loc, info, nullptr, !rel);
        if (!ok) {
            list->erase(list->begin() + static_cast<long>(i));
            NConfigMethods::SaveConfig(kExtensionAppList);
            continue;
        }
        // One missing value is supplied in each round. A record with neither gets a command id in
        // the first, type 0 in the second, and passes in the third if its checks still hold.
        // Starting over also looks up cmd and type afresh after the record has changed.
        if (!cmd || !type) {
            long index = Int32Field(gPropertyListJ2XXX, "Extern App Index").value_or(0);
            if (!cmd) {
                // A stale index must not hand out an id that another record holds.
                index = NextCommandId(*list, index);
                // With every id taken the record cannot be given one, so it is removed.
                if (index == 0) {
                    list->erase(list->begin() + static_cast<long>(i));
                    NConfigMethods::SaveConfig(kExtensionAppList);
                    continue;
                }
                r.set("Application Command", PlistValue(static_cast<int>(index)));
            } else {
                index = cmd->integer().value_or(0);
                r.set("Application Type", PlistValue(0));
            }
            NConfigMethods::SetConfigObject(kExternAppIndex, PlistValue(static_cast<int>(index)), gPropertyListJ2XXX);
            NConfigMethods::SaveConfig(kExtensionAppList);
            NConfigMethods::SaveConfig(kExternAppIndex);
            continue; // examined again
        }
        ++i;
    }
    return kQVSuccess;
}

} // namespace qv::settings
