// Base bodies of the two image operations until the page image processing supplies them
// (src/devicectl/imageproc/ replaces this file).
#include "devicectl/QVDevCtl.h"

namespace qv {

QVResult QVDevCtl::DoImageProcess(QV_IMAGE_PARAMS*, bool) { return kQVErrGeneral; }
QVResult QVDevCtl::CreateSvcImgGlobalParams(QVSVC_IMAGE_GLOBAL_PARAMS*) { return kQVErrGeneral; }

} // namespace qv
