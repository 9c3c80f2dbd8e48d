// Conversions between the stored page-size codes of keys 26/27 and the positions of the
// page-size popups (which differ only for English, LANG_ID 0), and between an extension
// application's page-size values and the store's codes.
#pragma once

namespace qv::settings {

// Each returns its argument unchanged when langId is not 0 or the value is outside the table.
long convertPaperSizeFromPlistValueToPopupButtonIndex(long code, int langId);
long convertPaperSizeFromPopupButtonIndexToPlistValue(long position, int langId);
long convertPaperSizeFromPlistValueToPopupButtonIndexForW730(long code, int langId);
long convertPaperSizeFromPopupButtonIndexToPlistValueForW730(long position, int langId);

// Independent of the language.
long convertPaperSizeWhenSelectedExtAppForW730(long value);
long convertA3CSPaperSizeFromPlistValueToConfigValueForExtApp(long mode, long value);
// An older carrier-sheet index (key 40) of process mode `mode` (key 39) as a page-size code.
long updateA3OldIndexToPageSize(long index, long mode, int langId);

} // namespace qv::settings
