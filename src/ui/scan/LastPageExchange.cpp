/*
 * Holds the one shared notice object, built on first use.
 */
#include "ui/scan/LastPageExchange.h"

namespace qv::ui {

LastPageExchange& LastPageExchange::Instance()
{
    static LastPageExchange instance;
    return instance;
}

} // namespace qv::ui
