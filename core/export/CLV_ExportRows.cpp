/*
 * Gives CLV_ExportRows the visiting order by entry address, and prefetch hints for an entry's nine
 * field texts. The rows are then made in that order and gathered in the shown order.
 */
#include "export/CLV_ExportRows.h"

#include <algorithm>
#include <functional>

// Pairs each entry's address with its place and sorts by address. For example, shown entries C, A,
// B lying at addresses A < B < C give [1, 2, 0]. std::less gives a total order even for pointers
// into different blocks.
std::vector<uint32_t> CLV_ExportRows::MemoryOrder(const CLV_Array<CLV_PasswordData>& shown) {
  std::vector<std::pair<const CLV_PasswordData*, uint32_t>> byAddress(shown.Count());
  for (uint32_t i = 0; i < shown.Count(); ++i) byAddress[i] = {shown.ObjectAtIndex(i), i};
  std::sort(byAddress.begin(), byAddress.end(), [](const auto& a, const auto& b) {
    return std::less<const CLV_PasswordData*>()(a.first, b.first);
  });
  std::vector<uint32_t> order(byAddress.size());
  for (size_t k = 0; k < byAddress.size(); ++k) order[k] = byAddress[k].second;
  return order;
}

// Each prefetch is only a hint for the memory at the start of one text. It never changes what is
// read and never fails.
void CLV_ExportRows::PrefetchTexts(const CLV_PasswordData& entry) {
  for (const CLV_String* field :
       {&entry.Title(), &entry.URL(), &entry.UserName(), &entry.Password(), &entry.Notes(), &entry.Category(),
        &entry.Browser(), &entry.UserNameLabel(), &entry.PasswordLabel()}) {
    __builtin_prefetch(field->Bytes());
  }
}
