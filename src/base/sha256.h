// SHA-256 (FIPS 180-4), for the digest of the PDF module a program was built
// with: one pass over bytes that arrive in pieces.
#ifndef QS_BASE_SHA256_H
#define QS_BASE_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

class Sha256 {
 public:
  Sha256();
  // Takes the next bytes of the message.
  void add(const void* data, std::size_t size);
  // The digest of everything added, as 64 lowercase hexadecimal digits; the
  // object is spent afterwards.
  std::string hex_digest();

 private:
  void compress(const unsigned char* block);

  std::array<std::uint32_t, 8> state_;
  unsigned char block_[64];
  std::size_t used_ = 0;  // bytes waiting in block_
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of `bytes` in one call.
std::string sha256_hex(std::string_view bytes);

}  // namespace qs

#endif
