#pragma once

namespace Kelto::Util {

// Throws XAssertion with the three values.
[[noreturn]] void ThrowAssertion(const char* expression, const char* file, int line);

} // namespace Kelto::Util

// A precondition check, active in every build. On failure it throws XAssertion
// carrying the condition's source text, the source file and the line.
#define KELTO_CHECK(condition)                                                                               \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::Kelto::Util::ThrowAssertion(#condition, __FILE__, __LINE__);                                   \
    } while (false)

// An operation that a class does not offer.
#define KELTO_UNSUPPORTED() ::Kelto::Util::ThrowAssertion("false", __FILE__, __LINE__)
