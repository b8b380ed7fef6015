// SHA-256 against the published test vectors (FIPS 180-2's "abc", and the
// empty message), of bytes past a zero byte, and of a file that cannot be
// read.
#include "harness/files.h"
#include "tools/common/sha256.h"

#include <gtest/gtest.h>

namespace zorm {

TEST(Sha256OfFile, MatchesThePublishedDigests)
{
    ScratchFolder folder;
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [content, digest] : cases) {
        write_file(folder.path / "file", content);
        const Checked<std::string> hash = sha256_of_file((folder.path / "file").string());
        ASSERT_TRUE(hash.value) << hash.problem;
        EXPECT_EQ(*hash.value, digest) << content;
    }
}

TEST(Sha256OfBytes, CountsEveryByte)
{
    EXPECT_EQ(sha256_of_bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_of_bytes(std::string("a\0b", 3)),
              "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

TEST(Sha256OfFile, SaysWhyAFileCannotBeRead)
{
    const Checked<std::string> hash = sha256_of_file("/nonexistent/analyzer-f64");
    EXPECT_FALSE(hash.value);
    EXPECT_EQ(hash.problem.rfind("/nonexistent/analyzer-f64: cannot open", 0), 0u) << hash.problem;
}

} // namespace zorm
