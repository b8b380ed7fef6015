// Digests of bytes, for naming content by what it holds (the archive's
// identity of a result). OpenSSL's libcrypto computes them.
#pragma once

#include <string>
#include <string_view>

namespace zorm {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

} // namespace zorm
