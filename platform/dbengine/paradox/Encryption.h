#pragma once
// Password protection of Paradox tables: the password check value kept in the header
// and the 256-byte chunk scrambling of data blocks and memo files. The check value is
// also the scrambling key; only its low 16 bits enter the scrambling.

#include <QByteArray>
#include <cstdint>

namespace hv::paradox::Encryption {

// The check value of a password (its exact bytes in the table's code page).
// An empty password gives 0, which means "not protected".
uint32_t checkValue(const QByteArray &password);

// One 256-byte chunk, transformed in place.
void scrambleChunk(unsigned char *chunk, unsigned char a, unsigned char b, unsigned char c,
                   unsigned char d);
void unscrambleChunk(unsigned char *chunk, unsigned char a, unsigned char b, unsigned char c,
                     unsigned char d);

// A whole data block of a .DB/.PX (block header included); blockNumber is 1-based.
void scrambleBlock(unsigned char *block, int blockSize, uint32_t key, int blockNumber);
void unscrambleBlock(unsigned char *block, int blockSize, uint32_t key, int blockNumber);

// Bytes of a .MB file starting at a 256-aligned file offset; length a multiple of 256.
void scrambleMemo(unsigned char *data, int length, uint32_t key);
void unscrambleMemo(unsigned char *data, int length, uint32_t key);

} // namespace hv::paradox::Encryption
