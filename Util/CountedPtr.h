#pragma once

#include <memory>

namespace Kelto::Util {

// The library's shared handle. Every object that more than one owner holds
// (streams, cameras, camera files, archives, facets, factories) travels in one.
template <class T>
using CountedPtr = std::shared_ptr<T>;

} // namespace Kelto::Util
