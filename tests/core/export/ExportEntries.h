#pragma once
// Entries with every text field set, for the tests of the exports.

#include <memory>
#include <string>

#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

struct ExportFields {
  std::string title, url, userName, password, notes, category, browser, userNameLabel, passwordLabel;
};

// Adds an entry with those fields to the wallet; the wallet owns it.
inline CLV_PasswordData* AddExportEntry(CLV_Document& document, const ExportFields& f) {
  auto entry = std::make_unique<CLV_PasswordData>();
  entry->SetField(kLVFieldTitle, CLV_String(f.title));
  entry->SetField(kLVFieldURL, CLV_String(f.url));
  entry->SetField(kLVFieldUserName, CLV_String(f.userName));
  entry->SetField(kLVFieldPassword, CLV_String(f.password));
  entry->SetField(kLVFieldNotes, CLV_String(f.notes));
  entry->SetField(kLVFieldCategory, CLV_String(f.category));
  entry->SetField(kLVFieldBrowser, CLV_String(f.browser));
  entry->SetField(kLVFieldUserNameLabel, CLV_String(f.userNameLabel));
  entry->SetField(kLVFieldPasswordLabel, CLV_String(f.passwordLabel));
  CLV_PasswordData* raw = entry.get();
  document.AddEntry(std::move(entry));
  return raw;
}
