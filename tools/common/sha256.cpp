/*
 * Hashes bytes held in memory with one libcrypto call; a file is first read whole by
 * read_whole_file, so that function's size limit and its refusal of anything but regular files
 * hold here too.
 */
#include "tools/common/sha256.h"

#include "tools/common/files.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

namespace zorm {

std::string sha256_of_bytes(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fails only when libcrypto cannot allocate its context.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 could not be computed");
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating null. The format pads with a zero, so 0x0a gives "0a",
        // not "a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

Checked<std::string> sha256_of_file(const std::string& path)
{
    const Checked<std::string> bytes = read_whole_file(path);
    if (!bytes.value)
        return {.problem = bytes.problem};
    return {sha256_of_bytes(*bytes.value)};
}

} // namespace zorm
