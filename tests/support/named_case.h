#pragma once
// Table cases with a `Name` print as that name in test listings and
// failures. A test file brings it in with `using testsupport::PrintTo;`
// inside the namespace of its case structs, where GoogleTest looks for it.

#include <ostream>

namespace testsupport {

template <typename Case>
requires requires(const Case& c) { c.Name; }
void PrintTo(const Case& c, std::ostream* out) { *out << c.Name; }

}  // namespace testsupport
