#include "CliJsonListing.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "export/CLV_ExportRows.h"

namespace {

constexpr uint32_t kPrefetchRows = 8;

// A title's hash and the place of its entry in the wallet's order.
struct TitlePlace {
  size_t hash;
  uint32_t position;
};

size_t TitleHash(const CLV_PasswordData& entry) {
  return std::hash<std::string_view>()(entry.Title().AsStringView());
}

// The number of each given entry of the wallet among the entries that share its title, counted
// in the wallet's order, from the hash of its title at its place; every entry of a title given
// must be given. The hashes are sorted with their places, so that entries of one title lie
// together, in the wallet's order; bytes are compared only between titles of equal hash. The
// numbers are at the entries' places (0 for an entry not given).
std::vector<int> NumbersAmongTitles(const CLV_Array<CLV_PasswordData>& all, std::vector<TitlePlace> places) {
  const auto title = [&all](const TitlePlace& place) {
    return all.ObjectAtIndex(place.position)->Title().AsStringView();
  };
  std::sort(places.begin(), places.end(), [&title](const TitlePlace& a, const TitlePlace& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (const int order = title(a).compare(title(b)); order != 0) return order < 0;
    return a.position < b.position;
  });
  std::vector<int> indexAt(all.Count(), 0);
  for (size_t k = 0; k < places.size(); ++k) {
    const bool sameTitle =
        k > 0 && places[k].hash == places[k - 1].hash && title(places[k]) == title(places[k - 1]);
    indexAt[places[k].position] = sameTitle ? indexAt[places[k - 1].position] + 1 : 1;
  }
  return indexAt;
}

// The numbers of the listed entries, a part of the wallet or the wallet in another order (0 for
// an entry the wallet does not hold), from the hashes of their titles. Each of the wallet's
// titles is read once, where its entry keeps it, in the order of the entries' addresses, which
// came about as the file was read; only the entries whose title's hash may be one of the listed
// titles' are numbered (a filter of a bit for each hash value modulo its size, about 32 bits for
// each listed entry, lets through few others), and each listed entry is then found by its address.
std::vector<int> NumbersOfAPart(const CLV_Array<CLV_PasswordData>& all,
                                const CLV_Array<CLV_PasswordData>& listed,
                                const std::vector<size_t>& listedHashes) {
  const size_t filterBits = std::bit_ceil(std::max<size_t>(64, 32 * listedHashes.size()));
  std::vector<uint64_t> filter(filterBits / 64, 0);
  const auto bit = [filterBits](size_t hash) { return hash & (filterBits - 1); };
  for (const size_t hash : listedHashes) filter[bit(hash) / 64] |= uint64_t{1} << (bit(hash) % 64);
  const auto mayBeListed = [&](size_t hash) {
    return ((filter[bit(hash) / 64] >> (bit(hash) % 64)) & 1) != 0;
  };

  const uint32_t count = all.Count();
  std::vector<std::pair<const CLV_PasswordData*, uint32_t>> byAddress(count);
  const auto lowerAddress = [](const auto& a, const auto& b) {
    if (a.first != b.first) return std::less<const CLV_PasswordData*>()(a.first, b.first);
    return a.second < b.second;
  };
  for (uint32_t i = 0; i < count; ++i) byAddress[i] = {all.ObjectAtIndex(i), i};
  std::sort(byAddress.begin(), byAddress.end(), lowerAddress);
  std::vector<TitlePlace> places;
  places.reserve(2 * listedHashes.size());
  for (uint32_t k = 0; k < count; ++k) {
    if (k + kPrefetchRows < count) __builtin_prefetch(byAddress[k + kPrefetchRows].first->Title().Bytes());
    const size_t hash = TitleHash(*byAddress[k].first);
    if (mayBeListed(hash)) places.push_back({hash, byAddress[k].second});
  }
  const std::vector<int> indexAt = NumbersAmongTitles(all, std::move(places));
  std::vector<int> indices(listed.Count(), 0);
  for (uint32_t i = 0; i < listed.Count(); ++i) {
    const CLV_PasswordData* entry = listed.ObjectAtIndex(i);
    const auto found = std::lower_bound(byAddress.begin(), byAddress.end(),
                                        std::make_pair(entry, uint32_t{0}), lowerAddress);
    if (found != byAddress.end() && found->first == entry) indices[i] = indexAt[found->second];
  }
  return indices;
}

bool IsTheWholeWalletInItsOrder(const CLV_Array<CLV_PasswordData>& all,
                                const CLV_Array<CLV_PasswordData>& listed) {
  if (listed.Count() != all.Count()) return false;
  for (uint32_t i = 0; i < all.Count(); ++i) {
    if (listed.ObjectAtIndex(i) != all.ObjectAtIndex(i)) return false;
  }
  return true;
}

}  // namespace

void CliPrintJsonListing(CliOutput& out, const CLV_Document& document,
                         const CLV_Array<CLV_PasswordData>& listed) {
  // Each entry's row, all of it but its number, is made in the order of the entries' memory (a
  // list sorted from a foreign stored order visits that memory at random); the hash of the title
  // is taken there too, while the title is in the cache. The rows, side by side in a few pieces,
  // are then read in the list's order.
  const CLV_Array<CLV_PasswordData>& all = document.AllEntries();
  const bool whole = IsTheWholeWalletInItsOrder(all, listed);
  std::vector<size_t> hashes(listed.Count());
  const CLV_ExportRows rows(
      listed,
      [&hashes](CLV_TextBuilder& text, const CLV_PasswordData& entry, uint32_t position) {
        hashes[position] = TitleHash(entry);
        text.Append("\"title\":");
        CliAppendJsonString(text, entry.Title().AsStringView());
        text.Append(",\"category\":");
        CliAppendJsonString(text, entry.Category().AsStringView());
        text.Append(",\"uuid\":");
        CliAppendJsonString(text, entry.UUID().AsStringView());
        text.Append(",\"index\":");
      },
      [](const CLV_PasswordData& entry) {
        __builtin_prefetch(entry.Title().Bytes());
        __builtin_prefetch(entry.Category().Bytes());
        __builtin_prefetch(entry.UUID().Bytes());
      });
  std::vector<int> indices;
  if (whole) {
    std::vector<TitlePlace> places(hashes.size());
    for (uint32_t i = 0; i < hashes.size(); ++i) places[i] = {hashes[i], i};
    indices = NumbersAmongTitles(all, std::move(places));
  } else {
    indices = NumbersOfAPart(all, listed, hashes);
  }
  out.Raw("{\"entries\":[");
  for (uint32_t i = 0; i < rows.Count(); ++i) {
    if (i + kPrefetchRows < rows.Count()) LVPrefetchRow(rows.Row(i + kPrefetchRows));
    char number[16];
    const char* const end = std::to_chars(number, number + sizeof number, indices[i]).ptr;
    out.Raw(i == 0 ? "{" : ",{").Raw(rows.Row(i)).Raw(std::string_view(number, end)).Raw("}");
  }
  out.Raw("]}\n");
}
