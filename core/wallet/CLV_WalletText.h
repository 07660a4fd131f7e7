#pragma once
// Text tests of the wallet's hot loops (search, title lookup, category lists), with the exact
// results of the core's UTF-16 comparisons but without converting the common all-ASCII texts.

#include "runtime/CLV_String.h"

// Case-sensitive equality as CLV_String::Compare() == 0.
bool LVSameText(const CLV_String& a, const CLV_String& b);

// As hay.ContainsString(needle): case-insensitive with A-Z folding only; an empty needle is
// never found.
bool LVContainsText(const CLV_String& hay, const CLV_String& needle);
