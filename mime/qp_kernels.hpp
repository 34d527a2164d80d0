// The quoted-printable kernels, one for each kind of processor they are built for. Plain
// declarations only: this header is also compiled for processors the program may not run on.
#pragma once

namespace mime {

// Whole blocks of quoted-printable text at from, up to end, while nothing is held: each
// escape of two hex digits becomes its byte, every other byte stands for itself, packed
// together at to. It stops before a block that holds a blank or an '=' that starts no
// whole escape, and where fewer than 18 bytes are left (an escape at a block's end takes
// its digits from the next). from and to are moved past what it took. Up to sixteen bytes
// are stored at to; to never gets ahead of from, so they stay within the text's room.
using DecodeQpBlocks = void (*)(const unsigned char*& from, const unsigned char* end, unsigned char*& to);

#if defined(__x86_64__)
void decode_qp_blocks_ssse3(const unsigned char*& from, const unsigned char* end, unsigned char*& to);
#endif

}  // namespace mime
