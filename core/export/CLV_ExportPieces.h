#pragma once
// An export's file handed on while it is made, a few hundred rows at a time, instead of being
// gathered whole first: a file of a hundred thousand entries would otherwise be tens of
// megabytes of fresh memory, touched once to be filled and once more as the file is written.

#include <functional>
#include <span>
#include <string_view>

// Takes the next pieces of the file, in order. The memory of the pieces is the maker's, who
// wipes it; the writer keeps none of it after it returns.
using LVExportPiecesWriter = std::function<void(std::span<const std::string_view> pieces)>;
