#pragma once
// The JSON listing of ls --json and search --json: for each listed entry, in the list's order,
// its title, category and UUID, and its number among the wallet's entries of its title, counted
// in the wallet's order (the number show --index takes).

#include "CliOutput.h"
#include "runtime/CLV_Array.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

void CliPrintJsonListing(CliOutput& out, const CLV_Document& document,
                         const CLV_Array<CLV_PasswordData>& listed);
