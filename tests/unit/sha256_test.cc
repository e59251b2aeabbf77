// SHA-256 against published vectors and digests of another implementation,
// with the message in one piece and in pieces that cross the blocks.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qs {
namespace {

std::string patterned(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7) & 0xff);
  return s;
}

TEST(Sha256, KnownDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      // Around the end of a block, where the padding takes one or two.
      {patterned(55), "576a1bf8d4478657e6dc4af9398544765c2a92cde28478b019235cfed315fc09"},
      {patterned(56), "9b20501dfd1d99161c257950f3444f3e49230c351c5c8e0943ef369f85f5205d"},
      {patterned(63), "30b345906b493f06f69444b6521113511c242f30e29840462950035043682f1e"},
      {patterned(64), "d8bc63b4fc1156e5e7d95a418b9bf54cd3174bedbc2db40f74895349b229b3c0"},
      {patterned(65), "1ee23b0fbcaecc1aff4a9e8f1645f35ab2c8e13609cd73b68df8b5e3f63ce073"},
      {patterned(119), "7a6589821178918ca8d9edaba5abfc1e9b2669564f4469b66885379c1530b2c8"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(sha256_hex(c.message), c.digest);
    for (std::size_t piece : {1, 3, 63, 64, 65, 4096}) {
      Sha256 h;
      for (std::size_t at = 0; at < c.message.size(); at += piece)
        h.add(c.message.data() + at, std::min(piece, c.message.size() - at));
      EXPECT_EQ(h.hex_digest(), c.digest) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace qs
