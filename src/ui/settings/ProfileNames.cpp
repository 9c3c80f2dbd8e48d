/*
 * Counts UTF-16 units after trimming, so a name made only of blanks is refused.
 */
#include "ui/settings/ProfileNames.h"

#include <QString>

namespace qv::ui {

bool IsValidProfileName(const std::string& name)
{
    const qsizetype n = QString::fromStdString(name).trimmed().size();
    return n >= 1 && n <= kMaxProfileNameLength;
}

} // namespace qv::ui
