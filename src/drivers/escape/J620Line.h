// The J620 class's binding to the shared escape-code command layer.
#pragma once

#include "drivers/escape/EscapeCommandLayer.h"
#include "drivers/escape/QVDevCtlJ620.h"

namespace qv::escape {

inline const EscapeLine kJ620Line{"QVDevCtlJ620", "Manager/QVDeviceCtl/QVDevCtlJ620"};

// The layer around a J620 object for one call.
inline EscapeCommandLayer J620Layer(QVDevCtlJ620& d) { return EscapeCommandLayer(d, kJ620Line, d.m_szFirmRevision); }

} // namespace qv::escape
