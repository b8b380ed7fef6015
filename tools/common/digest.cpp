/*
 * Hashes the bytes in one libcrypto call and spells the binary digest out as text, two digits a
 * byte.
 */
#include "tools/common/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace zorm {

std::string sha256_hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fails only when libcrypto cannot allocate its context.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 could not be computed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high four bits come first: 0xba gives "b", then "a".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 0x0f];
    }
    return text;
}

} // namespace zorm
