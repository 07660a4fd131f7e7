#pragma once
// The commands of lockvale-cli. Each returns the program's exit code or raises CliError.

#include <string>

#include "CliCommon.h"

class CLV_Document;
class CLV_PasswordData;
class CliWallet;

int CliInfo(const CliArguments& arguments);
int CliList(const CliArguments& arguments);
int CliSearch(const CliArguments& arguments);
int CliShow(const CliArguments& arguments);
int CliCreate(const CliArguments& arguments);
int CliAdd(const CliArguments& arguments);
int CliEdit(const CliArguments& arguments);
int CliRemove(const CliArguments& arguments);
int CliChangeMasterPassword(const CliArguments& arguments);
int CliGeneratePasswords(const CliArguments& arguments);
int CliExportText(const CliArguments& arguments);
int CliExportHtml(const CliArguments& arguments);
int CliImportText(const CliArguments& arguments);
int CliImportCsv(const CliArguments& arguments);
int CliExportCsv(const CliArguments& arguments);
int CliMerge(const CliArguments& arguments);
int CliSync(const CliArguments& arguments);

// The entry the title names. When several entries share it, --index N (1 for the first in the
// wallet's order) picks one; without it the command lists them and fails with a usage error.
CLV_PasswordData* CliFindEntry(CliWallet& wallet, const std::string& title, const CliArguments& arguments);
// 1-based number of the entry among the entries sharing its title, in the wallet's order.
int CliTitleIndex(const CLV_Document& document, const CLV_PasswordData& entry);
// The long name of a sort field ("title", "url", ...), or "unknown".
std::string CliSortFieldName(int32_t field);
