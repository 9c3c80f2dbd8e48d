/*
 * Sends one failure to the console and to the level-3 text log, where a null traceText falls back
 * to consoleText.
 */
#include "devicectl/imageproc/ImageProcLog.h"

#include "devicectl/DevCtlLog.h"

namespace qv {

void ImageProcFail(const char* traceName, const char* function, uint32_t code, const char* consoleText,
                   const char* traceText, uint16_t line)
{
    DevCtlConsoleLog(kDevCtlSource, function, code, consoleText, line);
    DevCtlTextLog(3, traceText ? traceText : consoleText, traceName, code);
}

} // namespace qv
