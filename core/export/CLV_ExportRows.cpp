#include "export/CLV_ExportRows.h"

#include <algorithm>
#include <functional>

namespace {

constexpr size_t kPrefetchStep = 8;  // rows

}  // namespace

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

void CLV_ExportRows::PrefetchTexts(const CLV_Array<CLV_PasswordData>& shown,
                                   const std::vector<uint32_t>& order, size_t k) {
  if (k + kPrefetchStep >= order.size()) return;
  const CLV_PasswordData* ahead = shown.ObjectAtIndex(order[k + kPrefetchStep]);
  for (const CLV_String* field :
       {&ahead->Title(), &ahead->URL(), &ahead->UserName(), &ahead->Password(), &ahead->Notes(),
        &ahead->Category(), &ahead->Browser(), &ahead->UserNameLabel(), &ahead->PasswordLabel()}) {
    __builtin_prefetch(field->Bytes());
  }
}
