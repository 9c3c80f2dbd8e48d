// The colours of the multi-feed review's strip and large view.
#pragma once

#include <QColor>

namespace qv::ui {

inline const QColor kPageBackground = QColor::fromRgbF(0.706f, 0.706f, 0.706f, 1.0f);
inline const QColor kKeptSheet = QColor::fromRgbF(0.945f, 0.612f, 0.667f, 0.9f);
inline const QColor kDeletedVeil = QColor::fromRgbF(0.325f, 0.325f, 0.325f, 0.4f);
inline const QColor kOrdinaryCell = QColor::fromRgbF(0.651f, 0.78f, 0.949f, 0.9f);

} // namespace qv::ui
