#pragma once
// A host value: an opaque reference to a Ruby object of the host, passed as a machine word and
// compared by identity. The same type as Ruby's own VALUE, so that this header and ruby.h can
// meet in one translation unit; code outside the host adapter never needs ruby.h for it.
#include <cstdint>

typedef uintptr_t VALUE;

namespace iface {

// Ruby's special constants (64-bit build with flonums, as the host's interpreter is built).
// The host adapter checks them against ruby.h at compile time.
constexpr VALUE host_false = 0x00;
constexpr VALUE host_nil = 0x08;
constexpr VALUE host_true = 0x14;

}  // namespace iface
