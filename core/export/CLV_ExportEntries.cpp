/*
 * Helps export loops read entries: it uses a stored user name or password in place unless it holds
 * "[:", and otherwise resolves it into a caller-held string. It also requests memory for rows
 * ahead of the one being written.
 */
#include "export/CLV_ExportEntries.h"

#include <string_view>

#include "runtime/CLV_Exception.h"
#include "wallet/CLV_EntryTitles.h"

namespace {

constexpr uint32_t kPrefetchStep = 8;  // rows
constexpr size_t kCacheLine = 64;

}  // namespace

const CLV_String& LVResolvedForExport(const CLV_PasswordData& entry, bool userNameField,
                                      const CLV_EntryTitles& titles, CLV_String& held) {
  const CLV_String& stored = userNameField ? entry.UserName() : entry.Password();
  // Without "[:", the text is returned by reference to the entry itself, so the result lives only
  // as long as the entry does.
  if (stored.AsStringView().find("[:") == std::string_view::npos) return stored;
  try {
    held = entry.ResolveField(userNameField, titles);
  } catch (const CLV_Exception&) {
    return stored;
  }
  return held;
}

void LVPrefetchExportRows(const CLV_Array<CLV_PasswordData>& entries, uint32_t i) {
  const uint32_t count = entries.Count();
  // Example: at i = 0 with 20 entries, entry 16's object is requested in 64-byte steps, and entry
  // 8's text bytes are requested too. Any index past the end is skipped.
  if (i + 2 * kPrefetchStep < count) {
    const auto* further = reinterpret_cast<const char*>(entries.ObjectAtIndex(i + 2 * kPrefetchStep));
    for (size_t line = 0; line < sizeof(CLV_PasswordData); line += kCacheLine)
      __builtin_prefetch(further + line);
  }
  if (i + kPrefetchStep < count) {
    const CLV_PasswordData* ahead = entries.ObjectAtIndex(i + kPrefetchStep);
    for (const CLV_String* field :
         {&ahead->Title(), &ahead->URL(), &ahead->UserName(), &ahead->Password(), &ahead->Notes(),
          &ahead->Category(), &ahead->Browser(), &ahead->UserNameLabel(), &ahead->PasswordLabel()}) {
      __builtin_prefetch(field->Bytes());
    }
  }
}
