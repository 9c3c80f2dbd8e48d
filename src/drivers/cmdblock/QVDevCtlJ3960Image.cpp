// The kT300's page processing. The kT300 reads one face per pass; a document in a carrier
// sheet larger than the feed is read in two passes, one half each. Depending on the
// page-combining setting each half becomes a page of its own, or the first half waits in
// the scan job controller until the second arrives and the two are united. The half state
// spans two sheets (the controller's scan flag and m_iA3FirstSide); the portable page
// processing it shares with the J2180 does the work.
#include "devicectl/imageproc/PortableSheetPage.h"
#include "drivers/cmdblock/QVDevCtlJ3960.h"

namespace qv {

QVResult QVDevCtlJ3960::DoImageProcess(QV_IMAGE_PARAMS* p, bool firstPage)
{
    if (!IsKT300())
        return QVDevCtl::DoImageProcess(p, firstPage);
    return ProcessPortableSheetPage(*this, p, firstPage, &m_iA3FirstSide);
}

void QVDevCtlJ3960::DeleteLastScannedA3SheetImageForKT300WhenStopScan()
{
    DropPendingA3HalfWhenStopScan(*this, m_bA3Flag);
}

void QVDevCtlJ3960::DeleteLastScannedA3SheetImageForkT300() { DropLastA3FirstHalf(*this, m_bA3Flag); }

} // namespace qv
