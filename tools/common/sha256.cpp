#include "tools/common/sha256.h"

#include "tools/common/files.h"

#include <openssl/evp.h>

#include <cstdio>

namespace zorm {

Checked<std::string> sha256_of_file(const std::string& path)
{
    const Checked<std::string> bytes = read_whole_file(path);
    if (!bytes.value)
        return {.problem = bytes.problem};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.value->data(), bytes.value->size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {.problem = path + ": cannot take its SHA-256"};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return {hex};
}

} // namespace zorm
