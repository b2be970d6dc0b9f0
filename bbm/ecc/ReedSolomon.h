// Reed-Solomon codes with eight parity symbols; the generator's roots are alpha^1 to alpha^8.
#pragma once

#include "bbm/ecc/Hamming.h"

namespace ecc {

// Over GF(2^10), a byte to a symbol, for 512 bytes. The parity symbols are packed from the lowest
// coefficient up, low bit first.
Code<10> Rs10Ecc(ConstBytes data);

// The NAND controller's code covers a chunk's 512 data bytes and first seven spare bytes, and fills
// the other nine.
constexpr uint32_t kNfcCoveredBytes = 519;

// Over GF(2^9): the bit stream, low bit first, is cut into symbols, and the parity continues it from
// the highest coefficient down. Both are complemented, so that an erased chunk is a codeword.
// Bytes beyond kNfcCoveredBytes are ignored, so a whole chunk may be passed.
Code<9> NfcRs9Ecc(ConstBytes chunk);

// Stores NfcRs9Ecc in bytes 7 to 15 of the chunk's 16 spare bytes.
void calc_ecc(ConstBytes chunk, Bytes spare);

}  // namespace ecc
