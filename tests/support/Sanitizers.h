#pragma once
// Whether this build is the checked one with AddressSanitizer, whose shadow
// memory and quarantine of freed blocks make the process's memory figures
// mean nothing.

namespace mossgate::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace mossgate::testing
