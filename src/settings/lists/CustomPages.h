// The user's custom paper sizes of the settings store: up to ten for the current family
// (key 79 of gPropertyList) and ten for the overhead scanner (key 80 of gPropertyListW730,
// the operations ending in W730). Positions are 1-based; ids are 100 or more and are never
// renumbered. Units: 0 inches, 1 millimetres.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/ResultCodes.h"

namespace qv::settings {

std::optional<std::string> GetCustomPageKeyString(short kind);
std::optional<std::string> GetCustomPageKeyStringW730(short kind);

void SetCustomPageConfig(long n, const std::string* name, double width, double height, int8_t unit);
void SetCustomPageConfigW730(long n, const std::string* name, double width, double height, int8_t unit);
void GetCustomPageConfig(long n, std::string* name, double* width, double* height, int8_t* unit);
void GetCustomPageConfigW730(long n, std::string* name, double* width, double* height, int8_t* unit);
int GetCustomPagesCount();
int GetCustomPagesCountW730();
int GetCustomPageSizeIndexByID(long id);
int GetCustomPageSizeIndexByIDW730(long id);
int GetCustomPageSizeIDByIndex(long n);
int GetCustomPageSizeIDByIndexW730(long n);
void DeleteCustomPage(long n);
void DeleteCustomPageW730(long n);
// Drops damaged sizes, supplies missing ids (saved at once); always 0.
QVResult VerifyValidateCustomPages();
QVResult VerifyValidateCustomPagesW730();

} // namespace qv::settings
